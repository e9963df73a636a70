#pragma once
// The connection state machine of the link programs: finds a station device by polling its
// addresses, keeps the link with retries, cuts answer frames out of the byte stream and hands
// them to the link object. No GUI: the window wires its timer, idle moments and port events to
// it, and tests drive it with a timer whose clock they hold.
#include "link/Com_mek.h"
#include "link/DeviceWindow.h"
#include "link/LinkPort.h"
#include "link/LinkState.h"
#include "link/O_mek.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace stationlink {

// A window timer as the state machine uses it: a changed interval restarts a running timer,
// enabling a stopped one starts the count from now; ticks repeat every interval.
class ConnectTimer {
public:
    virtual ~ConnectTimer() = default;
    virtual void SetInterval(int ms) = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual int Interval() const = 0;
    virtual bool Enabled() const = 0;
};

// A ConnectTimer for drivers without an event loop: the owner supplies the clock (ms) and
// takes the ticks that are due.
class ManualTimer : public ConnectTimer {
public:
    explicit ManualTimer(std::function<std::int64_t()> clockMs) : clock_(std::move(clockMs)) {}

    void SetInterval(int ms) override;
    void SetEnabled(bool on) override;
    int Interval() const override { return interval_; }
    bool Enabled() const override { return enabled_; }

    // Clock time of the next tick; nullopt while stopped or with interval 0.
    std::optional<std::int64_t> NextTick() const;
    // True when a tick is due now; the count then starts again from its due time.
    bool TakeTick();

private:
    std::function<std::int64_t()> clock_;
    int interval_ = 0;
    bool enabled_ = false;
    std::int64_t startedAt_ = 0;
};

// What the state machine asks of the connection window.
class ConnectHost {
public:
    virtual ~ConnectHost() = default;
    virtual bool Visible() const = 0;
    // The status line.
    virtual void ShowStatus(std::string_view text) = 0;
    virtual void HideWindow() = 0;
    // Opens that kind of device window unless it exists; the other kind is closed first.
    virtual void OpenDeviceWindow(WindowKind kind) = 0;
    // Closes the connection window, which ends the program.
    virtual void CloseMainWindow() = 0;
    // The line went back from 115200 to 9600 baud after a lost link.
    virtual void SpeedRestored() {}
    // The search starts again (at creation, after a lost link, with new port settings).
    virtual void LinkRestarted() {}
};

// Where the programs' state machines differ.
struct ConnectRules {
    int pollPeriodMs = 600;
    int restartDelayMs = 1000;
    int firstAnswerDelayMs = 100;
    // Polled addresses in search order; a reception must start with one of them.
    std::vector<std::uint8_t> addresses;
    // Each restart moves on to the next address; otherwise the address stays as it is.
    bool cycleAddresses = true;
    // Bytes buffered before a frame is looked for.
    std::size_t minFrameBytes = 3;
    DefaultRequest deviceRequest;
    // Device window by linked address; nullopt opens nothing.
    std::function<std::optional<WindowKind>(std::uint8_t address)> windowFor;
    // A lost link makes the device window name the next answer again.
    bool lossRenamesAnswer = false;
};

ConnectRules MekConnectRules();
ConnectRules PlimoConnectRules();

inline constexpr std::size_t kReceiveBufferSize = 600;

class ConnectCore {
public:
    ConnectCore(LinkState& link, tCollectionCmd& queue, ConnectPort& port, ConnectTimer& timer,
                ConnectHost& host, ConnectRules rules = MekConnectRules());

    // The port as the link object must see it: writes are remembered to recognise their echo.
    LinkPort& RequestPort() { return requestPort_; }
    // The link object; until it is attached every handler does nothing.
    void Attach(tMEK* mek) { mek_ = mek; }
    tMEK* Mek() const { return mek_; }

    void StartConnect();
    void InitCommand();
    void ConnectAppIdle();
    void TimerConnectTimer();
    void rs485RxChar();
    void rs485Error(std::uint32_t errors);
    // The new link state: 7 when a frame was taken, the old state otherwise.
    std::uint8_t ExtractFrame();
    void ClosePort();
    // The port failed under the link (the device unplugged).
    void LineBroken();
    std::uint8_t GetAddress(std::size_t index) const { return rules_.addresses.at(index); }

    int AddressIndex() const { return addressIndex_; }
    std::size_t FillCount() const { return fill_; }
    std::size_t ReadOffset() const { return readOffset_; }
    const ConnectRules& Rules() const { return rules_; }

private:
    // Forwards the link object's writes and keeps the last one.
    class RecordingPort : public LinkPort {
    public:
        explicit RecordingPort(ConnectPort& port) : port_(port) {}
        void Purge(bool input, bool output) override { port_.Purge(input, output); }
        bool Write(std::span<const std::uint8_t> bytes) override;
        std::vector<std::uint8_t> last;

    private:
        ConnectPort& port_;
    };

    bool Polled(std::uint8_t byte) const;
    bool WindowClosing() const;
    void FirstAnswer();
    void RequestUnanswered();
    void LinkLost();
    bool WindowLosesLink(std::string_view text);
    void NextAddress();
    void OpenWindowIfLinked();
    bool IsEcho(std::size_t frameSize) const;
    std::optional<std::size_t> FindFrameStart(std::size_t start) const;
    std::uint8_t KeepWaiting();

    LinkState& link_;
    tCollectionCmd& queue_;
    ConnectPort& port_;
    ConnectTimer& timer_;
    ConnectHost& host_;
    ConnectRules rules_;
    RecordingPort requestPort_;
    tMEK* mek_ = nullptr;
    int addressIndex_ = -1;
    std::array<std::uint8_t, kReceiveBufferSize> buffer_{};
    std::size_t fill_ = 0;
    std::size_t readOffset_ = 0;
};

} // namespace stationlink
