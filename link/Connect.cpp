/*
 * Drives a station link as a state machine fed by timer ticks, idle passes and port events. A tick
 * makes the link ready, an idle pass then sends the request, and received bytes are gathered until
 * ExtractFrame puts a whole frame into the link state, from where the next idle pass gives it to
 * the link object. A tick that finds the request still unanswered uses up a retry; with none left
 * the search goes on to another address or starts again. The handlers share the state, retries and
 * flags in LinkState, and do nothing until a link object is attached.
 */
#include "link/Connect.h"

#include "link/Frame.h"
#include "link/Rs.h"

#include <algorithm>
#include <string>

namespace stationlink {

namespace {

// Mek's device windows by linked address.
std::optional<WindowKind> MekWindowFor(std::uint8_t address) {
    static constexpr std::pair<std::uint8_t, WindowKind> table[] = {
        {kControllerAddress, WindowKind::Panel},
        {kConverterAddress, WindowKind::Download},
        {kInfoBlockAddress, WindowKind::Download},
    };
    for (auto [a, kind] : table)
        if (a == address)
            return kind;
    return std::nullopt;
}

} // namespace

ConnectRules MekConnectRules() {
    return ConnectRules{
        .pollPeriodMs = 600,
        .restartDelayMs = 1000,
        .firstAnswerDelayMs = 100,
        .addresses = {kControllerAddress, kConverterAddress, kInfoBlockAddress},
        .cycleAddresses = true,
        .minFrameBytes = 3,
        .deviceRequest = {0, 11},
        .windowFor = MekWindowFor,
        .lossRenamesAnswer = false,
    };
}

ConnectRules PlimoConnectRules() {
    return ConnectRules{
        .pollPeriodMs = 1000,
        .restartDelayMs = 1000,
        .firstAnswerDelayMs = 100,
        .addresses = {kInfoBlockAddress},
        .cycleAddresses = false,
        .minFrameBytes = 6,
        .deviceRequest = {0, 6},
        .windowFor = [](std::uint8_t) { return std::optional(WindowKind::Download); },
        .lossRenamesAnswer = true,
    };
}

// ---- ManualTimer

void ManualTimer::SetInterval(int ms) {
    // The tick handler sets the poll period every time; restarting the count for an unchanged
    // value would push each next tick later.
    if (ms == interval_)
        return;
    interval_ = ms;
    startedAt_ = clock_();
}

void ManualTimer::SetEnabled(bool on) {
    // Enabling a running timer keeps its count, which is why ConnectAppIdle switches it off first,
    // to measure the wait from the request.
    if (on && !enabled_)
        startedAt_ = clock_();
    enabled_ = on;
}

std::optional<std::int64_t> ManualTimer::NextTick() const {
    if (!enabled_ || interval_ <= 0)
        return std::nullopt;
    return startedAt_ + interval_;
}

bool ManualTimer::TakeTick() {
    const std::optional<std::int64_t> due = NextTick();
    if (!due || clock_() < *due)
        return false;
    // Counts from the due time, so a late take does not shift the schedule: started at 0 with 600
    // ms and taken at 650, the next tick is due at 1200.
    startedAt_ = *due;
    return true;
}

// ---- ConnectCore

bool ConnectCore::RecordingPort::Write(std::span<const std::uint8_t> bytes) {
    // Stored before the write, so an echo can be recognised as soon as it arrives.
    last.assign(bytes.begin(), bytes.end());
    return port_.Write(bytes);
}

ConnectCore::ConnectCore(LinkState& link, tCollectionCmd& queue, ConnectPort& port,
                         ConnectTimer& timer, ConnectHost& host, ConnectRules rules)
    : link_(link), queue_(queue), port_(port), timer_(timer), host_(host), rules_(std::move(rules)),
      requestPort_(port) {}

bool ConnectCore::Polled(std::uint8_t byte) const {
    return std::ranges::find(rules_.addresses, byte) != rules_.addresses.end();
}

bool ConnectCore::WindowClosing() const {
    return link_.window && link_.window->ModalResult() == kModalClosed;
}

void ConnectCore::StartConnect() {
    if (!mek_)
        return;
    link_.retries = kRetries;
    link_.state = kRestartPending;
    // Minus one makes NextAddress begin with the first address, and the cleared formOpened lets a
    // device window open again. The next tick, after the restart delay, starts the search.
    addressIndex_ = -1;
    link_.flags = 0;
    mek_->initialised = 0;
    mek_->formOpened = 0;
    timer_.SetInterval(rules_.restartDelayMs);
    timer_.SetEnabled(true);
    host_.LinkRestarted();
}

void ConnectCore::InitCommand() {
    queue_.Clear();
    queue_.Add(rules_.deviceRequest.kind, 0, rules_.deviceRequest.answer, 0);
}

void ConnectCore::ClosePort() {
    port_.Close();
    port_.Purge(true, false);
    port_.Purge(false, true);
}

// An answer came while the search was restarting: ask for the device at once.
void ConnectCore::FirstAnswer() {
    timer_.SetEnabled(false);
    timer_.SetInterval(rules_.firstAnswerDelayMs);
    timer_.SetEnabled(true);
    InitCommand();
    link_.state = kAnswerDone;
}

void ConnectCore::ConnectAppIdle() {
    if (!mek_)
        return;
    // A port that could not be opened takes no requests; the link waits for new settings.
    if (link_.state == kReadyToSend && mek_->ready && port_.IsOpen()) {
        timer_.SetEnabled(false);
        // Bytes left from an earlier reception must not stand in front of the new answer.
        fill_ = 0;
        readOffset_ = 0;
        std::uint8_t code = 0;
        link_.lastRequestCrc = mek_->SendCommand(code);
        timer_.SetInterval(rules_.pollPeriodMs);
        timer_.SetEnabled(true);
    }
    if (link_.state == kFrameReceived) {
        link_.state = mek_->ReceiveAnswer();
        mek_->ready = 1;
        if (link_.state == kAnswerDone)
            link_.unanswered = false;
    }
    // Just now, or left from an earlier pass.
    if (link_.state == kEarlyAnswer && mek_->initialised)
        FirstAnswer();
    // The program closes only between exchanges, once the answer is handled. RequestUnanswered
    // sets the same state when no answer comes, so a silent device does not hold up closing.
    if (WindowClosing() && link_.state == kAnswerDone) {
        timer_.SetEnabled(false);
        host_.CloseMainWindow();
    }
}

void ConnectCore::TimerConnectTimer() {
    timer_.SetInterval(rules_.pollPeriodMs);
    if (!mek_)
        return;
    switch (link_.state) {
    case kAnswerDone:
        mek_->ready = 1;
        link_.state = kReadyToSend;
        OpenWindowIfLinked();
        return;
    case kRequestSent:
        RequestUnanswered();
        return;
    case kRestartPending:
        NextAddress();
        return;
    case kReadyToSend:
        // A stray fragment cleared the ready flag: without this the link would stall.
        mek_->ready = 1;
        return;
    default:
        return;
    }
}

void ConnectCore::OpenWindowIfLinked() {
    if (mek_->formOpened || link_.flags != kLinked)
        return;
    // Set even if windowFor returns nullopt, so an address without a window is not tried again on
    // each tick.
    mek_->formOpened = 1;
    host_.HideWindow();
    if (const std::optional<WindowKind> kind = rules_.windowFor(mek_->GetAddress()))
        host_.OpenDeviceWindow(*kind);
}

void ConnectCore::RequestUnanswered() {
    if (WindowClosing()) {
        link_.state = kAnswerDone;
        return;
    }
    link_.unanswered = true;
    mek_->AnswerLost();
    // Starting from 2, the request is repeated twice, with 1 and then 0 shown, and the third
    // silence ends the attempts.
    if (link_.retries > 0) {
        --link_.retries;
        if (host_.Visible())
            host_.ShowStatus("Попытка № ... " + std::to_string(link_.retries));
        mek_->ready = 1;
        link_.state = kReadyToSend;
        return;
    }
    // During a search, with no device window opened, just the address moves on. A link in use is
    // taken down first, and StartConnect then makes NextAddress begin at the first address with a
    // new device request.
    if (mek_->formOpened)
        LinkLost();
    link_.retries = kRetries;
    link_.state = kRestartPending;
    NextAddress();
}

// Tells the device window, with `text`, that the link is gone: no motor command until a state
// answer comes again, and a download under way ends. False when no window is open.
bool ConnectCore::WindowLosesLink(std::string_view text) {
    DeviceWindow* w = link_.window;
    if (!w)
        return false;
    w->ShowError(text);
    w->ClearAnswer();
    w->LinkLost();
    mek_->StopTransfer();
    return true;
}

void ConnectCore::LinkLost() {
    if (WindowLosesLink("Нет ответа от внешнего устройства") && rules_.lossRenamesAnswer)
        mek_->Param().lastShownAnswer = kShowAgain;
    if (port_.BaudRate() == kFastBaud) {
        ClosePort();
        port_.SetBaudRate(kSlowBaud);
        port_.Open();
        host_.SpeedRestored();
    }
    StartConnect();
    // Commands meant for the lost link are dropped; NextAddress queues the device request again
    // because StartConnect cleared initialised.
    if (queue_.Count() != 0)
        queue_.Clear();
}

// The port failed under the link: as after a lost link, but the port stays closed until the
// operator opens one again.
void ConnectCore::LineBroken() {
    WindowLosesLink("Связь с портом прервана");
    ClosePort();
    port_.SetBaudRate(kSlowBaud);
    // The search state is reset although the port is closed: ConnectAppIdle sends nothing until
    // IsOpen is true.
    StartConnect();
    queue_.Clear();
}

void ConnectCore::NextAddress() {
    if (!mek_->initialised) {
        mek_->initialised = 1;
        InitCommand();
    }
    if (rules_.cycleAddresses && !rules_.addresses.empty()) {
        const auto count = static_cast<int>(rules_.addresses.size());
        // With three addresses the index runs -1, 0, 1, 2, 0.
        addressIndex_ = addressIndex_ < 0 ? 0 : (addressIndex_ + 1) % count;
        mek_->SetAddress(rules_.addresses[static_cast<std::size_t>(addressIndex_)]);
    }
    link_.retries = kRetries;
    mek_->ready = 1;
    link_.state = kReadyToSend;
}

void ConnectCore::rs485RxChar() {
    if (!mek_)
        return;
    // Keeps the idle pass from sending a request while a frame is still coming in.
    mek_->ready = 0;
    const int n = port_.Read(std::span(buffer_).subspan(readOffset_));
    if (n > 0)
        fill_ += static_cast<std::size_t>(n);
    // Only the start of a reception is checked; once bytes are kept, readOffset_ is above 0 and
    // later chunks are simply appended.
    if (readOffset_ == 0 && !Polled(buffer_[0])) {
        fill_ = 0;
        mek_->ready = 1;
        port_.Purge(true, false);
        return;
    }
    if (fill_ < rules_.minFrameBytes) {
        readOffset_ = fill_;
        return;
    }
    link_.state = ExtractFrame();
    mek_->ready = 1;
}

void ConnectCore::rs485Error(std::uint32_t errors) {
    if (errors != 0)
        port_.Purge(true, true);
}

std::uint8_t ConnectCore::KeepWaiting() {
    readOffset_ = fill_;
    return link_.state;
}

// The request just written, coming back from a half-duplex line: every byte of it, not just
// its CRC, or an answer that happens to carry the request's CRC could never be received.
bool ConnectCore::IsEcho(std::size_t frameSize) const {
    const std::vector<std::uint8_t>& request = requestPort_.last;
    // The last two bytes of a frame hold its CRC. The size test keeps the comparison below within
    // the stored request.
    if (link_.lastRequestCrc != ReadWord(buffer_, frameSize - 2) || request.size() < frameSize)
        return false;
    return std::equal(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(frameSize),
                      buffer_.begin());
}

// Up to `increase` foreign bytes may precede the answer; only received bytes are looked at.
std::optional<std::size_t> ConnectCore::FindFrameStart(std::size_t start) const {
    // With start 8 and increase 2, bytes 8, 9 and 10 are tried; if none is a polled address, the
    // result is 11.
    const std::size_t last = start + mek_->increase;
    for (std::size_t i = start; i <= last; ++i) {
        if (i >= fill_)
            return std::nullopt; // the rest of the window has not arrived yet
        if (Polled(buffer_[i]))
            return i;
    }
    return last + 1;
}

std::uint8_t ConnectCore::ExtractFrame() {
    const std::span<const std::uint8_t> got = std::span(buffer_).first(fill_);
    if (FrameBytesNeeded(got) != 0)
        return KeepWaiting();
    const std::size_t first = *FrameLength(got);
    std::size_t start = 0;
    const tParam& param = mek_->Param();
    // The first frame is skipped when it is the echo or, before initialisation, when its kind is a
    // request. After an 8-byte echo the answer is looked for from byte 8, once at least 12 bytes
    // are in.
    if (IsEcho(first) || (!mek_->initialised && param.IsRequestKind(param.GetKind(got[3]))))
        start = first;
    if (fill_ < start + 4)
        return KeepWaiting();
    const std::optional<std::size_t> begin = FindFrameStart(start);
    if (!begin)
        return KeepWaiting();
    const std::span<const std::uint8_t> frame = got.subspan(*begin);
    if (FrameBytesNeeded(frame) != 0)
        return KeepWaiting();
    link_.SetFrame(frame.first(*FrameLength(frame)));
    fill_ = 0;
    readOffset_ = 0;
    // With the request forgotten, the next frame cannot be taken for its echo.
    link_.lastRequestCrc = 0;
    requestPort_.last.clear();
    port_.Purge(true, false);
    return kFrameReceived;
}

} // namespace stationlink
