/*
 * Turns the queue's head command into a request frame and lets the received frame decide when that
 * command leaves the queue. SendCommand picks the head, fills its data by the layout table and
 * writes it to the port. The caller then puts the answer into the shared LinkState and calls
 * ReceiveAnswer, which hands it to CheckAnswer once the search has found a device. A command stays
 * at the head, and so is sent again, until its expected answer comes or its retries run out.
 * LinkRules holds what differs between the two programs, so its kind numbers must belong to the
 * dictionary in use.
 */
#include "link/O_mek.h"

#include "link/Frame.h"

#include <algorithm>
#include <string>

namespace stationlink {

namespace {

// Acknowledgement status of a controller busy with its station test.
constexpr std::uint8_t kStatusTesting = 99;

template <typename T>
std::optional<T> Lookup(const std::vector<std::pair<std::uint8_t, T>>& table, std::uint8_t kind) {
    auto it = std::ranges::find(table, kind, &std::pair<std::uint8_t, T>::first);
    return it == table.end() ? std::nullopt : std::optional<T>(it->second);
}

} // namespace

// The numbers are kinds of MekDictionary, not wire codes. A request kind missing from the layouts,
// such as 5, goes out with its code alone.
LinkRules MekRules() {
    return LinkRules{
        .layouts = {{3, RequestLayout::Block},
                    {4, RequestLayout::Parameter},
                    {10, RequestLayout::Parameter},
                    {7, RequestLayout::SetpointChange}},
        .actions = {{11, AnswerAction::Acknowledge},
                    {12, AnswerAction::Setpoints},
                    {13, AnswerAction::Parameters},
                    {14, AnswerAction::DataBlock},
                    {15, AnswerAction::Passwords}},
        .linkKind = 11,
        .controllerDefault = DefaultRequest{2, 13},
        .otherDefault = {0, 11},
        .fixedAddress = std::nullopt,
        .crcFirst = false,
    };
}

// The same number means another command here: kind 5 changes the speed, while in MekDictionary it
// starts the motor. These rules therefore need a tParam built on PlimoDictionary.
LinkRules PlimoRules() {
    return LinkRules{
        .layouts = {{3, RequestLayout::Block}, {5, RequestLayout::Parameter}},
        .actions = {{6, AnswerAction::Acknowledge}, {7, AnswerAction::DataBlock}},
        .linkKind = 6,
        .controllerDefault = std::nullopt,
        .otherDefault = {0, 6},
        .fixedAddress = kInfoBlockAddress,
        .crcFirst = true,
    };
}

tMEK::tMEK(LinkState& link, tCollectionCmd& queue, LinkPort& port, std::unique_ptr<tParam> param,
           std::uint8_t formOpened, std::uint8_t increase, LinkRules rules)
    : formOpened(formOpened), increase(increase), link_(link), queue_(queue), port_(port),
      param_(std::move(param)), rules_(std::move(rules)) {
    // The default tParam holds MekDictionary, so a null param suits MekRules.
    if (!param_)
        param_ = std::make_unique<tParam>();
    // A new link object begins unlinked: until kLinked is set again, CheckAnswer passes sound
    // answers to Link and none reaches the queue matching.
    link_.deviceAddress = 0;
    link_.flags = 0;
    link_.state = kRequestSent;
}

RequestLayout tMEK::LayoutOf(std::uint8_t kind) const {
    return Lookup(rules_.layouts, kind).value_or(RequestLayout::None);
}

std::optional<AnswerAction> tMEK::ActionOf(std::uint8_t kind) const {
    return Lookup(rules_.actions, kind);
}

QueuedCommand tMEK::Head() {
    // A block request whose writer is gone (the panel's download page was left) has no
    // position to send and no file to go to.
    while (queue_.Count() > 0 && !link_.writer &&
           LayoutOf(queue_.GetCommand(0)) == RequestLayout::Block)
        queue_.DeleteFirst();
    // A toggle sent once and answered otherwise than expected: the controller took it.
    while (OnceAtHead()) {
        // The next command starts with its own full count of retries, not with what this one left
        // over.
        queue_.DeleteFirst();
        link_.retries = kRetries;
    }
    if (queue_.Count() == 0) {
        // With MekRules an idle link asks the controller for kind 2 and expects 13; at another
        // address it asks for kind 0 and expects 11. The default is queued like any command, so
        // the answer is matched the same way.
        const bool controller = address_ == kControllerAddress && rules_.controllerDefault;
        const DefaultRequest d = controller ? *rules_.controllerDefault : rules_.otherDefault;
        queue_.Add(d.kind, 0, d.answer, 0);
    }
    return queue_.Get(0);
}

void tMEK::FillData(const QueuedCommand& head, std::span<std::uint8_t> data) {
    // Only what the dictionary's length leaves room for goes out: a start command has no data.
    switch (LayoutOf(head.kind)) {
    case RequestLayout::None:
        return;
    case RequestLayout::Block:
        // Kind 3 has length 10, which leaves nine data bytes; the six written here are followed by
        // zeros from BuildRequest.
        if (data.size() >= 6) {
            const BlockRequest at = link_.writer ? link_.writer->GetRequest() : BlockRequest{};
            data[0] = head.param;
            data[1] = at.pzu;
            WriteWord(data, 2, at.base);
            WriteWord(data, 4, at.rest);
        }
        return;
    case RequestLayout::Parameter:
        if (!data.empty())
            data[0] = head.param;
        return;
    case RequestLayout::SetpointChange:
        if (data.size() >= 3) {
            data[0] = head.param;
            WriteWord(data, 1, head.value);
        }
        // The editor is told while the request is being built, not when the answer arrives, so a
        // repeated request tells it again.
        if (DeviceWindow* panel = link_.Panel(); panel && panel->SetpointEditorActive())
            panel->UncheckSetpoint(std::to_string(head.param));
        return;
    }
}

std::vector<std::uint8_t> tMEK::BuildRequest(const QueuedCommand& head, std::uint16_t n,
                                             std::uint8_t code) {
    // The length n counts the code byte too: n = 4 for a set-point change leaves three bytes, the
    // number and a two-byte value. The maximum keeps n = 0 from turning into a huge size.
    std::vector<std::uint8_t> data(std::max<std::uint16_t>(n, 1) - 1, 0);
    FillData(head, data);
    return BuildFrame(rules_.fixedAddress.value_or(address_), code, data, increase);
}

std::uint16_t tMEK::SendCommand(std::uint8_t& lastRequestCode) {
    const QueuedCommand head = Head();
    // A kind the dictionary lacks leaves these as they are: an empty request with code 0.
    std::uint16_t n = 1;
    std::uint8_t code = 0;
    std::string name;
    param_->GetCommand(head.kind, n, name, code);
    param_->lastRequestCode = code;
    lastRequestCode = code;
    const std::vector<std::uint8_t> frame = BuildRequest(head, n, code);
    if (DeviceWindow* w = link_.window; w && w->ModalResult() != kModalClosed)
        w->ShowCommand(name);
    link_.state = kRequestSent;
    link_.sent = head;
    // `head` is a copy, so the mark has to go on the queue's own entry, where OnceAtHead reads it
    // later.
    if (head.once)
        queue_.MarkHeadSent();
    // The purge has to precede the write; afterwards it could discard this request or its answer.
    port_.Purge(true, true);
    // A write that fails goes unanswered, and the poll timer repeats the request.
    port_.Write(frame);
    // The word returned lies just ahead of the last `increase` bytes: in a 12-byte frame with
    // increase 3 it is read at offset 7.
    return ReadWord(frame, frame.size() - increase - 2);
}

// Works in two phases. Until `initialised` is set, a frame serves to learn the device's address,
// and the first code that is not a request ends the search with kEarlyAnswer. From then on
// CheckAnswer decides between kAnswerDone and kRequestSent.
std::uint8_t tMEK::ReceiveAnswer() {
    if (initialised) {
        link_.state = CheckAnswer() ? kAnswerDone : kRequestSent;
        return link_.state;
    }
    const std::vector<std::uint8_t>& f = link_.frame;
    // The code sits at offset 3, so a shorter frame tells nothing and the state stays as it was.
    if (f.size() < 4)
        return link_.state;
    address_ = f[0];
    if (!param_->IsRequestKind(param_->GetKind(f[3]))) {
        link_.state = kEarlyAnswer;
        initialised = 1;
    }
    link_.retries = kRetries;
    return link_.state;
}

void tMEK::ToggleIndicator() {
    DeviceWindow* panel = link_.Panel();
    if (!panel || !panel->HasExchangeIndicator())
        return;
    indicatorLeft_ = !indicatorLeft_;
    panel->ShowExchangeIndicator(
        param_->InStartFolder(indicatorLeft_ ? "\\Ico\\FishLeft.BMP" : "\\Ico\\Fish.BMP"));
}

// frame[3] may be read when `judged` is set, because CheckAnswer sets it only for a kind found in
// a frame longer than three bytes. As an example, code 0x6C passes when its length field is 46.
bool tMEK::FrameSound(std::span<const std::uint8_t> frame, bool judged) const {
    if (!FrameIntact(frame))
        return false;
    // An answer must have its dictionary length, or its data would be read past its end.
    return !judged || ReadWord(frame, 1) == param_->LengthOf(frame[3]);
}

void tMEK::ShowError(std::string_view text) {
    if (link_.window)
        link_.window->ShowError(text);
}

// The result becomes CheckAnswer's own: with crcFirst it is false and the state returns to
// kRequestSent, otherwise the exchange counts as done. Neither way is the queue matched.
bool tMEK::Garbled() {
    ShowError("Ошибка контрольной суммы");
    param_->lastError = kShowAgain;
    return !rules_.crcFirst;
}

// Another kind of answer is accepted but changes nothing, so the search goes on. The link answer's
// first byte becomes the address in both places, which keeps the window's copy in step.
bool tMEK::Link(std::span<const std::uint8_t> frame, std::uint8_t kind) {
    if (kind != rules_.linkKind)
        return true;
    link_.flags |= kLinked;
    address_ = frame[0];
    link_.deviceAddress = frame[0];
    queue_.DeleteFirst();
    link_.retries = kRetries;
    link_.state = kAnswerDone;
    return true;
}

// False means that the command must stay queued: CheckAnswer then skips MatchQueue, so waiting out
// a station test costs no retry.
bool tMEK::Tell(AnswerAction action, std::span<const std::uint8_t> frame) {
    DeviceWindow* panel = link_.Panel();
    switch (action) {
    case AnswerAction::Acknowledge:
        if (panel) {
            panel->SetAnswerState(kAnswerAck);
            // The controller is testing the station: the command waits at the head.
            return !(frame.size() > 4 && frame[4] == kStatusTesting);
        }
        if (DeviceWindow* download = link_.DownloadWindow())
            download->SetAnswerState(kAnswerAck);
        return true;
    case AnswerAction::Setpoints:
        link_.flags |= kSetpointsReceived;
        if (panel)
            panel->SetAnswerState(kAnswerSetpoints);
        return true;
    case AnswerAction::Parameters:
        if (panel) {
            panel->SetAnswerState(kAnswerParameters);
            // Parameters arriving while the panel shows its download page end a running transfer;
            // StopTransfer checks the page itself.
            StopTransfer();
        }
        return true;
    case AnswerAction::DataBlock:
        if (link_.window)
            link_.window->SetAnswerState(kAnswerBlock);
        return true;
    case AnswerAction::Passwords:
        if (panel)
            panel->SetAnswerState(kAnswerPasswords);
        return true;
    }
    return true;
}

bool tMEK::MatchQueue(std::uint8_t kind) {
    if (queue_.Count() == 0)
        return true;
    if (queue_.GetAnswer(0) == kind) {
        queue_.DeleteFirst();
        DeviceWindow* download = link_.DownloadWindow();
        if (download && download->ModalResult() != kModalClosed && download->ErrorShown())
            download->ShowError({});
        link_.retries = kRetries;
        return true;
    }
    // The old value is tested before the decrement. Starting from 3, wrong answers find 3, 2, 1
    // and 0, so three are tolerated and the fourth drops the command.
    if (link_.retries-- != 0)
        return true;
    queue_.DeleteFirst();
    if (queue_.Count() == 0)
        return false;
    link_.retries = kRetries;
    ShowError("Неверный ожидаемый ответ");
    param_->lastError = kShowAgain;
    return true;
}

bool tMEK::CheckAnswer() {
    ToggleIndicator();
    const std::span<const std::uint8_t> frame = link_.frame;
    const std::uint8_t kind = frame.size() > 3 ? param_->GetKind(frame[3]) : param_->UnknownKind();
    link_.lastAnswerKind = kind;
    const bool ignored = param_->IsUnknownKind(kind) || param_->IsRequestKind(kind);
    // Without crcFirst a request kind or an unknown code is passed over before its checksum is
    // looked at; with it, a damaged frame of such a kind still counts as lost.
    if (ignored && !rules_.crcFirst)
        return true;
    if (!FrameSound(frame, !ignored)) {
        AnswerLost();
        return Garbled();
    }
    if (ignored)
        return true;
    if (!link_.Linked())
        return Link(frame, kind);
    if (const auto action = ActionOf(kind); action && !Tell(*action, frame))
        return true;
    return MatchQueue(kind);
}

bool tMEK::OnceAtHead() const {
    return queue_.Count() > 0 && queue_.Get(0).once && queue_.Get(0).sent;
}

void tMEK::AnswerLost() {
    if (!OnceAtHead())
        return;
    // Copied before the deletion, because the window is told about the command after it has left
    // the queue.
    const QueuedCommand command = queue_.Get(0);
    const std::uint8_t retries = link_.retries; // the silence still counts towards a loss
    queue_.DeleteFirst();
    link_.retries = retries;
    if (DeviceWindow* w = link_.window; w && w->ModalResult() != kModalClosed)
        w->CommandUnanswered(command);
}

// An open panel decides by its active page; without a panel, a download window must be open.
// Otherwise the writer is left running.
void tMEK::StopTransfer() {
    if (DeviceWindow* panel = link_.Panel()) {
        if (!panel->DownloadPageActive())
            return;
    } else if (!link_.DownloadWindow()) {
        return;
    }
    if (link_.writer)
        link_.writer->StopTransfer();
}

} // namespace stationlink
