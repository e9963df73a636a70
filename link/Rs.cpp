/*
 * Runs one serial line: opens it with the settings held in public fields, moves blocks in and out,
 * and switches RTS between its sending and receiving levels. With a dispatcher set, Open starts an
 * event thread whose masks come back to HandleCommEvent, which calls the handlers; the
 * transmitter-empty event comes straight from the end of a write instead. Open, Write, Read and
 * RTS changes share one recursive lock, so a handler called under it may use them again. Failures
 * go to a handler if one is set, otherwise they end the program.
 */
#include "link/Rs.h"

#include "link/Mkctimer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stationlink {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The value indexes the table, so the entries keep the order of parities: paEven is 2 and gives
// Even.
platform::Parity toParity(parities p) {
    static constexpr platform::Parity map[] = {platform::Parity::None, platform::Parity::Odd,
                                               platform::Parity::Even, platform::Parity::Mark,
                                               platform::Parity::Space};
    return map[p];
}

platform::StopBits toStopBits(stopbits s) {
    static constexpr platform::StopBits map[] = {
        platform::StopBits::One, platform::StopBits::OnePointFive, platform::StopBits::Two};
    return map[s];
}

// Counters are compared for inequality, so three new parity errors still give one CE_RXPARITY bit.
std::uint32_t errorMask(const platform::LineCounters& was, const platform::LineCounters& now) {
    return (was.bufferOverrun != now.bufferOverrun ? CE_RXOVER : 0) |
           (was.overrun != now.overrun ? CE_OVERRUN : 0) |
           (was.parity != now.parity ? CE_RXPARITY : 0) | (was.frame != now.frame ? CE_FRAME : 0) |
           (was.brk != now.brk ? CE_BREAK : 0);
}

int msUntil(Clock::time_point end) {
    auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

} // namespace

// At 9600 baud a character takes 1041 µs, so 16 bytes give t = 16656 / 1000 = 16 and the pair {16,
// 20}. The product is formed in 64 bits because a long block could overflow an int.
WriteTimeouts WriteTimeoutsFor(int charTimeUs, int count) {
    auto t = static_cast<int>(static_cast<std::int64_t>(charTimeUs) * count / 1000);
    return {t, t + t / 4};
}

// The view need not end in a zero byte, hence the explicit length. _Exit runs no destructors or
// exit handlers, so stderr is flushed first.
void FatalExit(std::string_view reason, int sysError) {
    std::fprintf(stderr, "%.*s (error %d: %s)\n", static_cast<int>(reason.size()), reason.data(),
                 sysError, std::strerror(sysError));
    std::fflush(stderr);
    std::_Exit(1);
}

TRS::TRS() {
    MkcTimer();
}

TRS::~TRS() {
    Close();
}

// 10'000'000 / 9600 gives 1041. An open port keeps its speed until the next Open, while write
// time-outs and the RTS hold time follow the new rate at once.
void TRS::SetBaudRate(int rate) {
    baudRate_ = rate;
    charTime_ = rate > 0 ? 10'000'000 / rate : 0;
}

void TRS::Open() {
    std::lock_guard lock(lock_);
    if (Enabled())
        Close();
    if (!CreateHandle())
        return;
    writeTimeouts_ = {100, 1000};
    if (IsNET)
        Parity = paSpace;
    // A device that refuses the line settings is no serial port: it is not kept open.
    if (const platform::SerialResult r = port_.configure(Settings()); !r.ok()) {
        // No event thread exists yet, so closing the handle is enough.
        DestroyHandle();
        OpenFailed(r, "Error updating DataControlBlock");
        return;
    }
    // Takes the counters as the reference for GetRsErr, so errors from before this Open are not
    // reported.
    errorsSeen_ = port_.lineCounters().value_or(platform::LineCounters{});
    if (dispatch_) {
        thread_ = std::make_unique<TCommThread485>(
            port_, GetEvents(), [this](std::uint32_t mask) { HandleCommEvent(mask); },
            [this] { Fatal(kReadError, EIO); }, dispatch_);
        thread_->Start();
    }
    LineOnReseive();
}

// The event thread uses port_, so it is stopped and joined before the handle closes. Stop also
// releases a thread that waits for its job, so a handler in the main thread can call Close without
// a deadlock.
void TRS::Close() {
    if (!Enabled())
        return;
    if (thread_) {
        thread_->Stop();
        thread_->WaitFor();
        thread_.reset();
    }
    DestroyHandle();
}

bool TRS::CreateHandle() {
    platform::SerialResult r = port_.open(DeviceName);
    if (r.ok())
        return true;
    OpenFailed(r, r.error == platform::SerialError::NotCharDevice
                      ? "Invalid device handle, access denied"
                      : "Error accessing specified device");
    return false;
}

void TRS::DestroyHandle() {
    port_.close();
}

platform::LineSettings TRS::Settings() const {
    platform::LineSettings s;
    s.baud = baudRate_;
    s.dataBits = Databits;
    s.parity = toParity(Parity);
    s.stopBits = toStopBits(Stopbits);
    s.xonChar = static_cast<std::uint8_t>(XOnChar());
    s.xoffChar = static_cast<std::uint8_t>(XOffChar());
    return s;
}

int TRS::Write(const std::uint8_t* buffer, int count) {
    std::lock_guard lock(lock_);
    LineOnSend();
    writeTimeouts_ = WriteTimeoutsFor(charTime_, count);
    return WriteCore({buffer, static_cast<std::size_t>(std::max(count, 0))}, WriteTimeout);
}

// Writes within `waitMs` (else -1) or within the driver time-out (else a short count), lets
// the line empty and then reports the transmitter empty, which turns an RS-485 line around.
int TRS::WriteCore(std::span<const std::uint8_t> bytes, int waitMs) {
    const auto start = Clock::now();
    const auto waitEnd = start + milliseconds(waitMs);
    // Two limits run side by side. At 9600 baud 16 bytes get 16 × 16 + 20 = 276 ms here, so with a
    // wait of 1000 ms a stalled line ends in a short count; 40 bytes get 41 × 40 + 51 = 1691 ms,
    // so the wait ends first and the result is -1.
    const bool driverLimit = writeTimeouts_.Multiplier != 0 || writeTimeouts_.Constant != 0;
    const auto driverEnd =
        start + milliseconds(writeTimeouts_.Multiplier * bytes.size() + writeTimeouts_.Constant);
    std::size_t done = 0;
    bool timedOut = false;
    while (done < bytes.size()) {
        platform::SerialResult r = port_.write(bytes.subspan(done));
        if (!r.ok()) {
            Fatal(kWriteError, r.sysError);
            return -1;
        }
        done += r.count;
        if (done == bytes.size() || (driverLimit && Clock::now() >= driverEnd))
            break;
        if (Clock::now() >= waitEnd) {
            timedOut = true;
            break;
        }
        auto end = driverLimit ? std::min(waitEnd, driverEnd) : waitEnd;
        if (port_.waitWritable(msUntil(end)) == platform::WaitResult::Failed) {
            Fatal(kWriteError, errno);
            return -1;
        }
    }
    if (timedOut)
        port_.purgeOutput(); // the write is abandoned, not left to finish later
    else
        port_.drain();
    // Called directly in the writing thread with lock_ held. Without evTxEmpty in MonitorEvents
    // RTS stays at the sending level until LineOnReseive is called.
    if (MonitorEvents.Contains(evTxEmpty))
        HandleCommEvent(EV_TXEMPTY);
    return timedOut ? -1 : static_cast<int>(done);
}

int TRS::Read(std::uint8_t* buffer, int count) {
    std::lock_guard lock(lock_);
    if (count <= 0)
        return 0;
    // The time-outs make a read return at once with what has arrived.
    platform::SerialResult r = port_.read({buffer, static_cast<std::size_t>(count)});
    if (!r.ok()) {
        Fatal(kReadError, r.sysError);
        return -1;
    }
    return static_cast<int>(r.count);
}

void TRS::PurgeIn() {
    if (Enabled())
        port_.purgeInput();
}

void TRS::PurgeOut() {
    if (Enabled())
        port_.purgeOutput();
}

int TRS::InQueCount() const {
    return port_.inputQueued();
}

// Each successful call moves the reference, so an error is reported once. If the counters can't be
// read, the old reference stays and a later call shows the change.
std::uint32_t TRS::GetRsErr() {
    std::optional<platform::LineCounters> now = port_.lineCounters();
    if (!now)
        return 0;
    std::uint32_t mask = errorMask(errorsSeen_, *now);
    errorsSeen_ = *now;
    return mask;
}

void TRS::SetRTSState(bool state) {
    EscapeComm(state);
}

void TRS::EscapeComm(bool rtsOn) {
    if (!Enabled())
        return;
    std::lock_guard lock(lock_);
    if (rtsHook_)
        rtsHook_(rtsOn);
    else
        port_.setRts(rtsOn); // a device without modem lines (a pty) just refuses
}

// With RTSSEND at crHigh RTS is on while sending and off while receiving; crLow swaps the two.
void TRS::LineOnSend() {
    SetRTSState(RTSSEND == crHigh);
}
void TRS::LineOnReseive() {
    SetRTSState(RTSSEND != crHigh);
}

// Errors and input count are taken before any handler runs. Taking the errors uses them up, also
// for a mask without EV_ERR, so OnError can get 0 when an earlier event took them.
void TRS::HandleCommEvent(std::uint32_t mask) {
    const std::uint32_t errors = GetRsErr();
    const int count = InQueCount();
    MkcTimer().Start(true);
    auto notify = [&](std::uint32_t bit, const TNotifyEvent& handler) {
        if ((mask & bit) && handler)
            handler(*this);
    };
    notify(EV_BREAK, OnBreak);
    notify(EV_CTS, OnCts);
    notify(EV_DSR, OnDsr);
    if ((mask & EV_ERR) && OnError)
        OnError(*this, errors);
    notify(EV_RING, OnRing);
    notify(EV_RLSD, OnRlsd);
    // The input may have been read between the posting of the event and this call; then there is
    // nothing to announce.
    if ((mask & EV_RXCHAR) && OnRxChar && count > 0)
        OnRxChar(*this, count);
    notify(EV_RXFLAG, OnRxFlag);
    // An OnTxEmpty handler replaces the turn-around, so it has to bring RTS back to the receiving
    // level itself.
    if (mask & EV_TXEMPTY) {
        if (OnTxEmpty)
            OnTxEmpty(*this);
        else
            TxEmptyTurnAround();
    }
}

// The last character has left; keep the sending level one character time longer.
void TRS::TxEmptyTurnAround() {
    // A busy wait of charTime_, 1041 at 9600 baud: a sleep could last longer and hold RTS at the
    // sending level into the reply.
    TMkcTimer& timer = MkcTimer();
    timer.Start(true);
    while (timer.Elapsed() < charTime_) {
    }
    LineOnReseive();
}

void TRS::Purge(bool input, bool output) {
    if (input)
        PurgeIn();
    if (output)
        PurgeOut();
}

// A short count and -1 both give false; an empty span gives true.
bool TRS::Write(std::span<const std::uint8_t> bytes) {
    return Write(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

void TRS::OpenFailed(const platform::SerialResult& result, std::string_view reason) {
    if (openFailed_)
        openFailed_(result.error, result.sysError);
    else
        Fatal(reason, result.sysError);
}

void TRS::Fatal(std::string_view reason, int sysError) {
    if (fatal_)
        fatal_(reason, sysError);
    else
        FatalExit(reason, sysError);
}

// ---- TrsConnectPort

void TrsConnectPort::Purge(bool input, bool output) {
    rs_.Purge(input, output);
}

bool TrsConnectPort::Write(std::span<const std::uint8_t> bytes) {
    return static_cast<LinkPort&>(rs_).Write(bytes);
}

int TrsConnectPort::Read(std::span<std::uint8_t> buffer) {
    return rs_.Read(buffer.data(), static_cast<int>(buffer.size()));
}

int TrsConnectPort::BaudRate() const {
    return rs_.BaudRate();
}

void TrsConnectPort::SetBaudRate(int rate) {
    rs_.SetBaudRate(rate);
}

void TrsConnectPort::Open() {
    rs_.Open();
}

void TrsConnectPort::Close() {
    rs_.Close();
}

} // namespace stationlink
