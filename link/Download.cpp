/*
 * Runs a download as commands queued for the device and answers handed back. The window core notes
 * the answer state the link reports, and Idle later acts on the frame held in the link: a speed
 * acknowledgement reopens the port, a data block goes to the writer. Download owns the writer and
 * keeps the speed flag, which follows the speed asked for rather than the one the port runs at. A
 * writer must exist before Start or Continue, which otherwise do nothing.
 */
#include "link/Download.h"

#include "link/Frame.h"

#include <algorithm>
#include <string>

namespace stationlink {

namespace {

constexpr std::uint8_t kStatusSpeedChanged = 128;

// Any value but kSpeedLow counts as fast.
int BaudOf(std::uint8_t speed) {
    return speed == kSpeedLow ? kSlowBaud : kFastBaud;
}

} // namespace

// With total 200 and rest 50 the position is 150; with rest 210 the difference is -10 and the bar
// stays at 0.
Progress ProgressOf(std::uint16_t total, std::uint16_t rest) {
    Progress p;
    p.rest = rest;
    p.percent = std::clamp(PercentDone(total, rest), 0, 100);
    p.position = std::max(0, static_cast<int>(total) - static_cast<int>(rest));
    return p;
}

DownloadVariant MekDownloadVariant() {
    DownloadVariant v;
    v.rules = MekProtRules();
    return v;
}

DownloadVariant PlimoDownloadVariant() {
    DownloadVariant v;
    v.rules = PlimoProtRules();
    v.guardedSpeedChange = true;
    v.eraseAlwaysVisible = true;
    return v;
}

DownloadVariant PanelDownloadVariant() {
    DownloadVariant v;
    v.rules = PanelProtRules();
    return v;
}

// ---------------------------------------------------------------- Download

Download::Download(const DownloadLink& link, DownloadVariant variant, ProtView& view)
    : link_(link), variant_(std::move(variant)), view_(view) {}

Download::~Download() = default;

TParProt& Download::NewWriter() {
    // The number lives in the writer, so it is read before the reset; with no writer, number_
    // keeps what an earlier one left.
    if (writer_)
        number_ = writer_->Number();
    // Assigning over the old writer instead would run its destructor after the new one's
    // constructor.
    writer_.reset(); // the link's writer reference goes with it
    writer_ = std::make_unique<TParProt>(
        link_.link, link_.queue, variant_.rules,
        variant_.folder.empty() ? DownloadFolder() : variant_.folder, number_);
    writer_->SetView(&view_);
    // The captured this stays valid: Download owns the writer and can be neither copied nor moved.
    writer_->SetFinishedHandler([this] { Finished(); });
    return *writer_;
}

void Download::DropWriter() {
    if (writer_)
        number_ = writer_->Number();
    writer_.reset();
}

// The speed flag drops with the last kind, unless the program stays fast (Plimo).
void Download::Finished() {
    if (variant_.rules.speedBackAtEnd)
        speedFlag_ = kSpeedLow;
}

// The flag rises on queueing, before the device acknowledges, so with guardedSpeedChange a second
// Start during a fast download adds no second command.
void Download::QueueSpeedChange() {
    if (!(variant_.guardedSpeedChange && speedFlag_ == kSpeedHigh))
        link_.queue.Add(variant_.rules.speedKind, kSpeedHigh, variant_.rules.ackKind, 0);
    speedFlag_ = kSpeedHigh;
}

bool Download::Start(const DataKinds& kinds) {
    if (!writer_)
        return true;
    const bool counted = writer_->NextIndex();
    writer_->SetState(kWriterStarting);
    // Comes before NextKind so that the speed command is queued ahead of the data request, and so
    // that Finished has the last word on the flag should NextKind end the download at once.
    QueueSpeedChange();
    writer_->SelectKinds(kinds.system, kinds.technological, kinds.parameters);
    writer_->NextKind(kNextKindStart);
    return counted;
}

// Takes no new run counter, unlike Start.
void Download::Continue(const DataKinds& kinds) {
    if (!writer_)
        return;
    writer_->ResumeKinds(kinds.system, kinds.technological, kinds.parameters);
    QueueSpeedChange();
    writer_->NextKind(kNextKindContinue);
}

void Download::Stop() {
    if (writer_)
        writer_->Stop();
}

void Download::Erase() {
    link_.queue.Add(variant_.rules.eraseKind, 0, variant_.rules.ackKind, 0);
}

void Download::SaveMesto(std::string_view field, std::string_view pad, std::string_view well) {
    if (writer_)
        writer_->SaveMesto(field, pad, well); // the writer reports a failure
}

void Download::StoreBlock(std::span<const std::uint8_t> frame) {
    if (writer_)
        writer_->StoreBlock(frame);
}

// The acknowledgement answers the speed change last sent, whatever the flag says by now: a Start
// pressed while the return to 9600 baud was under way has already set it for the next one.
void Download::SwitchSpeed() {
    const QueuedCommand& sent = link_.link.sent;
    // If the last request sent asked for kSpeedLow while the flag already says kSpeedHigh, the
    // port reopens at 9600.
    ReopenAt(link_.port, BaudOf(sent.kind == variant_.rules.speedKind ? sent.param : speedFlag_));
}

void Download::NoData() {
    // The port keeps its present speed here; it is reopened when the acknowledgement reaches
    // SwitchSpeed.
    if (!writer_) {
        speedFlag_ = kSpeedLow;
        link_.queue.Add(variant_.rules.speedKind, kSpeedLow, variant_.rules.ackKind, 0);
        return;
    }
    // The front entry is the kind that had no data. With two kinds listed, the second stays
    // selected; with one, all three selections become false and NextKind ends the download.
    std::vector<std::uint8_t> rest = writer_->Kinds();
    if (!rest.empty())
        rest.erase(rest.begin());
    const auto has = [&rest](std::uint8_t kind) { return std::ranges::count(rest, kind) > 0; };
    writer_->SelectKinds(has(kSystemProtocol), has(kTechProtocol), has(kParameters));
    writer_->SetState(kWriterStarting);
    // Requests the next kind, or ends the download, which goes back to 9600 baud.
    writer_->NextKind(kNextKindStart);
}

// ---------------------------------------------------------------- DownloadWindowCore

DownloadWindowCore::DownloadWindowCore(const BsiLink& link, DownloadVariant variant,
                                       DownloadView& view)
    : link_(link), view_(view),
      job_(DownloadLink{link.link, link.queue, link.port}, std::move(variant), view) {
    link_.link.window = this;
}

DownloadWindowCore::~DownloadWindowCore() {
    job_.DropWriter();
    // Another window may have registered itself since, and its pointer must stay.
    if (link_.link.window == this)
        link_.link.window = nullptr;
}

// Holds one state, not a queue: a second answer before Idle replaces the first.
void DownloadWindowCore::SetAnswerState(std::uint8_t state) {
    answerState_ = state;
    if (state != kAnswerNone)
        view_.WantIdle();
}

bool DownloadWindowCore::EraseAvailable() const {
    return job_.Variant().eraseAlwaysVisible || deviceAddress_ != kConverterAddress;
}

void DownloadWindowCore::Activate() {
    link_.link.window = this;
    // The download starts once, when the window first becomes active; later activations
    // (switching between windows) must not start another pass into the same file.
    if (started_)
        return;
    started_ = true;
    deviceAddress_ = link_.link.deviceAddress;
    // Must precede Start, which returns without doing anything when there is no writer.
    job_.NewWriter();
    job_.Start(); // the window opens as the device answers
}

bool DownloadWindowCore::LinkOpen() {
    if (link_.link.Linked() && !link_.link.unanswered)
        return true;
    view_.Beep();
    return false;
}

void DownloadWindowCore::Start() {
    if (LinkOpen())
        job_.Start(); // the writer reports a counter it could not write
}

void DownloadWindowCore::Continue() {
    if (LinkOpen())
        job_.Continue();
}

// Has no link check, so a transfer can be ended on a lost link too.
void DownloadWindowCore::Stop() {
    job_.Stop();
}

void DownloadWindowCore::Erase() {
    if (LinkOpen())
        job_.Erase();
}

void DownloadWindowCore::SaveMesto(std::string_view field, std::string_view pad,
                                   std::string_view well) {
    job_.SaveMesto(field, pad, well);
}

void DownloadWindowCore::Idle() {
    if (answerState_ == kAnswerNone)
        return;
    // Refers to the link's own buffer, so it has to be used before another frame replaces it.
    const std::vector<std::uint8_t>& frame = link_.link.frame;
    view_.MarkAnswer();
    // A code equal to the last one shown is skipped, so a run of data blocks is named once.
    if (frame.size() > 3 && frame[3] != link_.param.lastShownAnswer) {
        link_.param.lastShownAnswer = frame[3];
        view_.ShowAnswer(link_.param.GetName(frame[3]));
    }
    if (answerState_ == kAnswerAck && frame.size() > 4 && frame[4] == kStatusSpeedChanged) {
        job_.SwitchSpeed();
        view_.ShowAnswer("Скорость обмена по RS изменена");
        // Forgets the remembered code, so that the next answer's name replaces this text even if
        // it is another acknowledgement.
        link_.param.lastShownAnswer = kShowAgain;
    }
    if (answerState_ == kAnswerBlock) {
        job_.StoreBlock(frame);
        // Set after storing, because it lets the next request go out while StoreBlock reads the
        // link's frame.
        link_.link.state = kReadyToSend;
    }
    answerState_ = kAnswerNone;
    view_.AnswerConsumed();
}

} // namespace stationlink
