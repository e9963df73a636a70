#pragma once
// What the link needs of the serial line: drop buffered bytes, write a request; and what the
// connection state machine and the download need besides: read, and reopen at another speed.
#include <cstdint>
#include <span>

namespace stationlink {

// The line's two speeds: the link's own, and the one a download asks for.
inline constexpr int kSlowBaud = 9600;
inline constexpr int kFastBaud = 115200;

class LinkPort {
public:
    virtual ~LinkPort() = default;
    virtual void Purge(bool input, bool output) = 0;
    // False when the bytes could not be handed to the line.
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

class ConnectPort : public LinkPort {
public:
    // Bytes read into `buffer`, -1 when the read failed.
    virtual int Read(std::span<std::uint8_t> buffer) = 0;
    virtual int BaudRate() const = 0;
    virtual void SetBaudRate(int rate) = 0;
    virtual void Open() = 0;
    virtual void Close() = 0;
    // False while the port could not be opened: nothing is written then.
    virtual bool IsOpen() const { return true; }
};

// Reopens the line at another speed, dropping what either direction still holds (the device
// acknowledged a speed change).
inline void ReopenAt(ConnectPort& port, int baud) {
    port.Purge(true, true);
    port.Close();
    port.SetBaudRate(baud);
    port.Open();
}

} // namespace stationlink
