// The panel's exchange loop: each answer the link announced is decoded once into the grids,
// the state display and the panel's state, and the follow-up commands are queued.
#include "panel/Mekushka.h"
#include "platform/codec.h"

#include "link/Download.h"

#include <utility>

namespace panel {

using stationlink::kAnswerAck;
using stationlink::kAnswerBlock;
using stationlink::kAnswerParameters;
using stationlink::kAnswerPasswords;
using stationlink::kAnswerSetpoints;

namespace {

constexpr TColor kReversLeft = 0x001AFFFF;
constexpr TColor kReversRight = 0x008000FF;

} // namespace

void PanelCore::ApplicationEvents1Idle() {
    if (window.AnswerState != 0) {
        ShowAnswerName();
        switch (window.AnswerState) {
        case kAnswerSetpoints:
            setpointsHeard_ = true;
            ShowSetups();
            if (shownPage_ == kSetupSheet)
                host_.FillSetupEditor();
            break;
        case kAnswerParameters:
            ConsumeParameters();
            break;
        case kAnswerAck:
            if (const auto status = AnswerByte(link_.frame, 4))
                ShowStatus(*status);
            break;
        case kAnswerPasswords:
            ConsumePasswords();
            break;
        case kAnswerBlock:
            ConsumeBlock();
            break;
        default:
            break;
        }
        window.AnswerState = 0;
    }
    if (window.ModeChanged) {
        if (const int page = PageOfMode(window.DisplayMode); page >= 0)
            SelectPage(page);
        window.ModeChanged = 0;
    }
}

void PanelCore::ShowAnswerName() {
    display.InPanelColour = platform::clTeal;
    const std::vector<std::uint8_t>& frame = link_.frame;
    if (frame.size() > 3 && frame[3] != param_.lastShownAnswer) {
        param_.lastShownAnswer = frame[3];
        display.InPanel = param_.GetName(frame[3]);
    }
}

void PanelCore::ConsumeParameters() {
    ShowState();
    switch (shownPage_) {
    case kTabSheet0:
        switch (window.DisplayMode) {
        case 0:
            ShowParams();
            break;
        case 1:
            ShowTarringReading();
            break;
        case 5:
        case 6:
            AlternateModes56(true);
            break;
        default:
            break;
        }
        break;
    case kSetupSheet:
        ShowParams();
        break;
    case kRej2Sheet:
        FillGrid(Par2);
        break;
    case kRej3Sheet:
        FillGrid(Par3);
        break;
    case kRej4Sheet:
        ShowStatusBits(kStationStatusFirst);
        break;
    case kRej56Sheet:
        AlternateModes56(false);
        break;
    default:
        break;
    }
}

// Page 0 asks for modes 5 and 6 once each (the version) and then for mode 0; page 6 keeps
// asking for them in turn.
void PanelCore::AlternateModes56(bool onPage0) {
    const std::uint8_t mode = window.DisplayMode;
    if (mode != 5 && mode != 6)
        return;
    FillGrid(mode == 5 ? Par5 : Par6);
    const std::uint8_t next = mode == 5 ? 6 : (onPage0 ? 0 : 5);
    window.DisplayMode = next;
    queue_.Add(7, kSetpointMode, 12, next);
    unit.ModeRequestPending = 1;
    if (onPage0)
        window.ModeChanged = 0;
}

// Only while the controller is known to be in mode 1: another mode's answer has other words
// at these bytes (mode 0: the motor's speed).
void PanelCore::ShowTarringReading() {
    const auto reading = AnswerWord(link_.frame, kParamsStart);
    if (!reading || !tarringModeHeard_)
        return;
    display.Riz = std::to_string(*reading);
    if (display.BtnStartRizDown) {
        display.BtnStartRizCaption = "Зако&нчить тарировку";
        display.BtnStartRizDown = false;
        unit.TarringReady = 1;
    }
}

void PanelCore::ConsumePasswords() {
    const std::optional<Passwords> codes = DecodePasswords(link_.frame);
    if (!codes)
        return;
    // Other codes after a return: another controller answers, a new station to the panel.
    const bool known = unit.DeviceCode1 != 0 || unit.DeviceCode2 != 0;
    if (std::exchange(codesStale_, false) && known &&
        (codes->first != unit.DeviceCode1 || codes->second != unit.DeviceCode2))
        NewStation();
    // Accepted codes follow the device codes at every check (UnitState::IsValidCode).
    unit.DeviceCode1 = codes->first;
    if (codes->second != unit.DeviceCode2) {
        unit.DeviceCode2 = codes->second;
        queue_.Add(7, kSetpointLogin, 12, unit.DeviceCode2);
    }
    // Until the version is known the panel stays locked, so it is asked for whenever the
    // passwords come, not only when the second code changed (it may well be 0).
    if (window.ControllerVersion == 0) {
        window.DisplayMode = 5;
        queue_.Add(7, kSetpointMode, 12, 5);
    }
}

// The operator's level was granted by the other station's codes; the page and tabs it opened
// close, as after a wrong code.
void PanelCore::NewStation() {
    unit.EnteredCode = 0;
    TarringReset();
    if (newStation_)
        newStation_();
    else
        unit.PanelAccessLevel = 0;
}

void PanelCore::ConsumeBlock() {
    if (writer_)
        writer_->StoreBlock(link_.frame);
    link_.state = stationlink::kReadyToSend;
}

void PanelCore::ShowStatus(std::uint8_t status) {
    const StatusRow row = StatusFor(status);
    display.InPanel = row.text;
    if (row.red)
        display.InPanelColour = platform::clRed;
    const auto dropHead = [this] {
        if (queue_.Count() > 0)
            queue_.DeleteFirst();
    };
    switch (row.action) {
    case StatusAction::None:
        break;
    case StatusAction::DropHead:
        dropHead();
        break;
    case StatusAction::NoData:
        dropHead();
        if (download_)
            download_->NoData();
        else
            queue_.Add(10, stationlink::kSpeedLow, 11, 0);
        break;
    case StatusAction::LoginMissing:
        dropHead();
        if (unit.ModeRequestPending == 1) {
            // A code not read again since a return may be another station's.
            if (!codesStale_)
                queue_.Add(7, kSetpointLogin, 12, unit.DeviceCode2);
            queue_.Add(7, kSetpointMode, 12, window.DisplayMode);
            tarringModeAsked_ = TarringShown();
        } else {
            display.TabVisible[kSetupSheet] = false;
        }
        // Its log-in gone, the controller has restarted: in mode 0.
        if (TarringShown())
            TarringModeLost();
        break;
    case StatusAction::SpeedChanged:
        if (download_)
            download_->SwitchSpeed();
        break;
    }
    ClearTestUnanswered();
    if (status == kStatusTesting) {
        unit.TestIdle = 0;
    } else {
        unit.TestIdle = 1;
        ShowTestState(display, false);
    }
}

void PanelCore::ShowState() {
    const auto state = AnswerByte(link_.frame, kStateByte);
    if (!state)
        return;
    // The first state of this window, or since a loss, is shown whatever was seen before.
    const bool first = TakeFirstState();
    if (first || *state != param_.lastState)
        ShowStateByte(*state);
    const auto fault = AnswerByte(link_.frame, kFaultByte);
    if (fault && *fault != param_.lastError) {
        ShowError(*fault);
        param_.lastError = *fault;
    }
}

bool PanelCore::TakeFirstState() {
    if (std::exchange(stateHeard_, true))
        return false;
    // Writes wait for the set points the station holds now, log-ins for its codes (another
    // controller may answer), and the tarring page for the controller's mode 1 again.
    if (std::exchange(rereadSetpoints_, false)) {
        queue_.Add(kKindPasswords, 0, kExpectPasswords, 0);
        queue_.Add(kKindSetpointsRequest, 0, kExpectSetpoints, 0);
        if (TarringShown())
            AskTarringMode();
    }
    return true;
}

void PanelCore::ShowStateByte(std::uint8_t state) {
    const StateBits bits = DecodeState(state);
    param_.rotation = bits.right;
    param_.motorRunning = bits.running;
    param_.automaticMode = bits.automatic;
    display.AnimateFile = param_.GetRotationText(bits.right ? 1 : 0);
    display.ReversLabel = bits.right ? "Вращение ПРАВОЕ" : "Вращение ЛЕВОЕ";
    display.ReversColour = bits.right ? kReversRight : kReversLeft;
    display.AnimateRunning = bits.running;
    // Only an operator who really logged in with the second code may tar.
    if (bits.running)
        ShowRizTab(false);
    else if (unit.PanelAccessLevel == 3 && unit.EnteredCode == unit.DeviceCode2)
        ShowRizTab(true);
    display.StartBtn = !bits.running;
    display.ReversBtn = !bits.running;
    display.RejLabel = param_.GetModeText(bits.automatic ? 1 : 0);
    display.StopBtn = bits.running || bits.automatic;
    display.TestBtn = !bits.running && !bits.automatic;
    display.BtnSbros = display.TestBtn;
    param_.lastState = state;
}

void PanelCore::ShowError(std::uint8_t number) {
    if (number == 0) {
        display.ErrVisible = false;
        return;
    }
    // A number the table lacks keeps the text shown before.
    if (const ErrRecord* e = tables_ ? tables_->Error(number) : nullptr) {
        display.ErrPanel = platform::trim(e->ErrMsg);
        display.ErrHint = platform::trim(e->PrimErr.value_or(""));
    }
    display.ErrVisible = true;
}

} // namespace panel
