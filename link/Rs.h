#pragma once
// The serial-port component of the link programs: one port, its line settings, RTS direction
// control for half-duplex RS-485 adapters, an event thread and locked reads and writes.
#include "link/LinkPort.h"
#include "link/Rsthr.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace stationlink {

enum parities { paNone, paOdd, paEven, paMark, paSpace };
enum stopbits { sb10, sb15, sb20 };
enum commevents { evRxChar, evRxFlag, evTxEmpty, evCTS, evDSR, evRLSD, evBreak, evError, evRing };
enum TSend { crHigh, crLow };

// A set of commevents; member n is the event bit 1 << n.
class TCommEvents {
public:
    constexpr TCommEvents() = default;
    constexpr TCommEvents(std::initializer_list<commevents> events) {
        for (commevents e : events)
            bits_ |= Bit(e);
    }
    static constexpr TCommEvents All() { return FromMask(0x1FF); }
    static constexpr TCommEvents FromMask(std::uint32_t mask) {
        TCommEvents s;
        s.bits_ = mask & 0x1FF;
        return s;
    }
    constexpr bool Contains(commevents e) const { return (bits_ & Bit(e)) != 0; }
    constexpr std::uint32_t Mask() const { return bits_; }
    constexpr bool operator==(const TCommEvents&) const = default;

private:
    static constexpr std::uint32_t Bit(commevents e) { return 1u << static_cast<int>(e); }
    std::uint32_t bits_ = 0;
};

// Line error bits returned by GetRsErr.
inline constexpr std::uint32_t CE_RXOVER = 0x0001;
inline constexpr std::uint32_t CE_OVERRUN = 0x0002;
inline constexpr std::uint32_t CE_RXPARITY = 0x0004;
inline constexpr std::uint32_t CE_FRAME = 0x0008;
inline constexpr std::uint32_t CE_BREAK = 0x0010;

// Driver write time-outs of one write: total = Multiplier × count + Constant ms, none when
// both are 0.
struct WriteTimeouts {
    int Multiplier = 0;
    int Constant = 0;
    bool operator==(const WriteTimeouts&) const = default;
};

// Reasons the component passes to its fatal routine when the open line fails.
inline constexpr char kReadError[] = "Read error"; // also: the device vanished
inline constexpr char kWriteError[] = "Write error";

// t = character time × count / 1000 ms; Multiplier t, Constant t + t / 4.
WriteTimeouts WriteTimeoutsFor(int charTimeUs, int count);

class TRS : public LinkPort {
public:
    using TNotifyEvent = std::function<void(TRS& sender)>;
    using TErrorEvent = std::function<void(TRS& sender, std::uint32_t errors)>;
    using TRxCharEvent = std::function<void(TRS& sender, int count)>;
    // A read or write of the open line failed, or its device vanished: reason text and the
    // system error code. Without a handler the program ends (FatalExit).
    using FatalHandler = std::function<void(std::string_view reason, int sysError)>;
    // The port could not be opened or refused its line settings; it stays closed.
    using OpenFailedHandler = std::function<void(platform::SerialError error, int sysError)>;
    // Sets the RTS line; false when the device refused.
    using RtsHook = std::function<bool(bool on)>;

    TRS();
    ~TRS() override;
    TRS(const TRS&) = delete;
    TRS& operator=(const TRS&) = delete;

    std::string DeviceName = "COM2";
    int ReadTimeout = 1000;
    int WriteTimeout = 1000;
    int ReadBufSize = 4096;
    int WriteBufSize = 2048;
    parities Parity = paNone;
    stopbits Stopbits = sb10;
    std::uint8_t Databits = 8;
    TCommEvents MonitorEvents = TCommEvents::All();
    bool Is485 = false;
    bool IsNET = false;
    TSend RTSSEND = crHigh;

    TNotifyEvent OnBreak, OnCts, OnDsr, OnRing, OnRlsd, OnRxFlag, OnTxEmpty;
    TErrorEvent OnError;
    TRxCharEvent OnRxChar;

    int BaudRate() const { return baudRate_; }
    void SetBaudRate(int rate);
    // Microseconds of ten bit cells at BaudRate; 0 until SetBaudRate first ran.
    int CharTime() const { return charTime_; }
    char XOnChar() const { return 17; }
    char XOffChar() const { return 19; }

    void Open();
    void Close();
    bool Enabled() const { return port_.isOpen(); }
    int Write(const std::uint8_t* buffer, int count);
    int Read(std::uint8_t* buffer, int count);
    void PurgeIn();
    void PurgeOut();
    int InQueCount() const;
    std::uint32_t GetRsErr();
    void SetRTSState(bool state);
    void LineOnSend();
    void LineOnReseive();
    std::uint32_t GetEvents() const { return MonitorEvents.Mask(); }
    // Dispatches one port event; runs in the main thread.
    void HandleCommEvent(std::uint32_t mask);
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    // Platform wiring. Without a dispatcher no event thread runs.
    void SetDispatcher(EventDispatcher dispatch) { dispatch_ = std::move(dispatch); }
    void SetFatalHandler(FatalHandler handler) { fatal_ = std::move(handler); }
    // A failure of Open goes here instead of to the fatal routine.
    void SetOpenFailedHandler(OpenFailedHandler handler) { openFailed_ = std::move(handler); }
    void SetRtsHook(RtsHook hook) { rtsHook_ = std::move(hook); }

    // LinkPort
    void Purge(bool input, bool output) override;
    bool Write(std::span<const std::uint8_t> bytes) override;

protected:
    virtual bool CreateHandle();
    void DestroyHandle();

private:
    int WriteCore(std::span<const std::uint8_t> bytes, int waitMs);
    void TxEmptyTurnAround();
    void EscapeComm(bool rtsOn);
    platform::LineSettings Settings() const;
    void Fatal(std::string_view reason, int sysError);
    void OpenFailed(const platform::SerialResult& result, std::string_view reason);

    platform::SerialPort port_;
    std::recursive_mutex lock_;
    std::unique_ptr<TCommThread485> thread_;
    int baudRate_ = 9600;
    int charTime_ = 0;
    WriteTimeouts writeTimeouts_;
    platform::LineCounters errorsSeen_;
    EventDispatcher dispatch_;
    FatalHandler fatal_;
    OpenFailedHandler openFailed_;
    RtsHook rtsHook_;
};

// The serial-port component as the state machine's port.
class TrsConnectPort : public ConnectPort {
public:
    explicit TrsConnectPort(TRS& rs) : rs_(rs) {}
    void Purge(bool input, bool output) override;
    bool Write(std::span<const std::uint8_t> bytes) override;
    int Read(std::span<std::uint8_t> buffer) override;
    int BaudRate() const override;
    void SetBaudRate(int rate) override;
    void Open() override;
    void Close() override;
    bool IsOpen() const override { return rs_.Enabled(); }

private:
    TRS& rs_;
};

// The component's default fatal routine: reason and error on stderr, exit code 1 at once.
[[noreturn]] void FatalExit(std::string_view reason, int sysError);

} // namespace stationlink
