#pragma once
// TKvCOM: one serial port and the exchanges with instruments on it, including the port probe
// and the search over device addresses. Blocking; one thread at a time, except StopSearch.
#include "platform/serial_port.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvint {

class TKvCOM {
public:
    // Posts a progress message (message, wParam, lParam); must queue, never wait.
    using Poster = std::function<void(std::uint32_t, std::uintptr_t, std::intptr_t)>;

    TKvCOM();
    ~TKvCOM() = default;
    TKvCOM(const TKvCOM&) = delete;
    TKvCOM& operator=(const TKvCOM&) = delete;

    int SetBaudRate(std::uint16_t rate);
    std::uint16_t GetBaudRate() const { return BaudRate; }
    int SetTimeout(std::uint16_t milliseconds);
    std::uint16_t GetTimeout() const { return Timeout; }
    int AutoConfigTimeout(std::uint16_t deviceType);
    int CheckPortName(std::string_view name);
    const std::string& GetPortName() const { return PortName; }

    int Open(std::string_view name);
    int Close();
    bool IsOpen() const { return PortHandle.isOpen(); }

    int TransmitParcel(std::string_view parcel);
    int ReciveParcel(std::string& answer);
    // data: request data in; the payload out once the answer was analysed.
    int Exchange(std::uint16_t deviceType, std::uint8_t address, std::uint8_t command,
                 std::string& data);
    int GetDeviceData(std::uint16_t deviceType, std::uint8_t address, std::uint16_t channel,
                      double& value);

    int SearchPorts(bool notify, const Poster& post, std::string& list);
    int SearchDevices(bool notify, const Poster& post, std::uint16_t deviceType, std::uint8_t first,
                      std::uint8_t last, std::string& list);
    // Safe from another thread while SearchDevices runs.
    int StopSearch();

    const std::uint32_t PortsMessage;
    const std::uint32_t DevicesMessage;

private:
    int ApplyLineSettings();
    int ApplyTimeouts();
    int ReceiveByte(std::uint8_t& byte);

    std::atomic<bool> SearchActive{true};
    platform::SerialPort PortHandle;
    std::string PortName = "COM1";
    std::uint16_t BaudRate = 9600;
    std::uint16_t Timeout = 1000;
};

} // namespace kvint
