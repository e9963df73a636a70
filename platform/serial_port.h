#pragma once
// POSIX serial port shared by the station link and the instrument library: port names "COMn"
// resolved through the port map, exclusive open, raw line settings, RTS/DTR, queues, purges.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Folder of the port map: $STATIONLOG_PORTS, else ~/.config/stationlog/ports.
std::filesystem::path portMapDir();

// Device behind a port name "COM1".."COM256" (letters in any case): the map's link of that
// name when there is one, else /dev/ttyS(n-1). Any other name has no device.
std::optional<std::filesystem::path> portDevicePath(std::string_view name);

enum class SerialError {
    None,
    NotFound,      // no such device (also a serial node with no hardware behind it)
    AccessDenied,  // permissions, or the port is held by another program
    NotCharDevice, // the name leads to something that is not a terminal device
    OpenFailed,    // any other failure of the open
    GetSettings,   // the line settings could not be read
    SetSettings,   // the line settings were refused
    Io,            // read, write, drain or wait failed; also a device that has gone away
    Closed,        // the port is not open
};

// Outcome of a call; `count` holds the bytes moved by read and write.
struct SerialResult {
    SerialError error = SerialError::None;
    int sysError = 0; // errno behind the error
    std::size_t count = 0;
    bool ok() const { return error == SerialError::None; }
};

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OnePointFive, Two };

struct LineSettings {
    int baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    std::uint8_t xonChar = 17;
    std::uint8_t xoffChar = 19;
};

// False for the combinations a UART refuses: data bits outside 5..8, 1.5 stop bits with more
// than 5 data bits, 2 stop bits with 5 data bits, a speed of 0 or less.
bool lineSettingsValid(const LineSettings& s);

struct ModemLines {
    bool cts = false, dsr = false, rlsd = false, ring = false;
    bool operator==(const ModemLines&) const = default;
};

// Running totals of line errors kept by the driver.
struct LineCounters {
    std::uint32_t frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
    bool operator==(const LineCounters&) const = default;
};

enum class WaitResult { Ready, TimedOut, Failed };

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens a port name through the port map, exclusively (flock and TIOCEXCL), non-blocking,
    // without controlling terminal. The line is left as found until configure().
    SerialResult open(std::string_view name);
    // Same for a device path given directly.
    SerialResult openDevice(const std::filesystem::path& device);
    // Restores the line settings found at open and releases the port.
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Raw mode (no echo, no translation, no flow control, receiver on, modem lines ignored)
    // with the given frame and speed; any speed the driver takes, standard or not.
    SerialResult configure(const LineSettings& s);
    // Speed the driver reports now.
    std::optional<int> currentBaud() const;

    // Modem control lines; false when the device has none (a pseudo-terminal) or is closed.
    bool setRts(bool on);
    bool setDtr(bool on);
    bool clearBreak();

    // Never block: `count` is what went through, 0 when the queue is full or empty.
    // A read of a device that has gone away is an Io error.
    SerialResult write(std::span<const std::uint8_t> data);
    SerialResult read(std::span<std::uint8_t> data);
    WaitResult waitReadable(int timeoutMs) const;
    WaitResult waitWritable(int timeoutMs) const;
    // Waits until every queued byte has left the transmitter.
    SerialResult drain();

    bool purgeInput();
    bool purgeOutput();
    // Bytes in the driver queues; -1 when closed or unknown.
    int inputQueued() const;
    int outputQueued() const;

    // Empty where the driver keeps no such state (pseudo-terminals).
    std::optional<ModemLines> modemLines() const;
    std::optional<LineCounters> lineCounters() const;

private:
    void release() noexcept;

    int fd_ = -1;
    // The line settings found at open, restored at close (kernel termios layout).
    alignas(8) std::array<std::byte, 64> saved_{};
    bool hasSaved_ = false;
};

// Waits on an open port for arriving input, a hang-up, a wake-up from another thread or a
// time-out. Input is reported once per arrival (edge-triggered): bytes left unread do not
// report again until more come, so a waiter never spins on a full queue.
class SerialWaiter {
public:
    explicit SerialWaiter(const SerialPort& port);
    ~SerialWaiter();
    SerialWaiter(const SerialWaiter&) = delete;
    SerialWaiter& operator=(const SerialWaiter&) = delete;

    struct Events {
        bool input = false;
        bool hungUp = false; // the device has gone (or its other side closed)
        bool woken = false;
        bool failed = false; // the wait itself failed, or the waiter could not be set up
    };
    // timeoutMs < 0 waits without limit.
    Events wait(int timeoutMs);
    // Safe from any thread; wakes the current or the next wait.
    void wake();

private:
    int epoll_ = -1;
    int event_ = -1;
};

// Text for a result, for messages: "Error accessing ..." belongs to the callers.
std::string describe(const SerialResult& r);

} // namespace platform
