#include "panel/Commands.h"

namespace panel {

namespace {

constexpr std::uint8_t kRotateRight = 4; // the rotation bit's position in the state byte
constexpr std::uint8_t kRotateLeft = 0;
constexpr std::uint8_t kSystemReset = 16;

} // namespace

PanelCommands::PanelCommands(PanelCore& core, SetupEditor& editor, const AccessCheck& access)
    : core_(core), editor_(editor), access_(access) {}

void PanelCommands::Add(std::uint8_t kind, std::uint8_t param, std::uint8_t answer,
                        std::uint16_t value) {
    core_.Queue().Add(kind, param, answer, value);
}

bool PanelCommands::ResetOpen(bool opened) {
    if (core_.unit.PanelAccessLevel != 0 && opened)
        return core_.WritesOpen();
    core_.Host().Beep();
    return false;
}

void PanelCommands::StartBtnClick() {
    if (!core_.CommandsOpen())
        return;
    Add(kKindStart, 0, kExpectStatus);
    core_.ShowRizTab(false);
}

// Asks for the direction opposite to the one last reported.
void PanelCommands::ReversBtnClick() {
    if (!core_.CommandsOpen())
        return;
    Add(kKindRotation, core_.Param().rotation ? kRotateLeft : kRotateRight, kExpectStatus);
}

// A stop queued while the link is lost would go out blind at its return.
void PanelCommands::StopBtnClick() {
    if (!core_.CommandsOpen())
        return;
    Add(kKindStop, 0, kExpectStatus);
    // Only an operator who logged in with the second code may tar.
    const UnitState& unit = core_.unit;
    if (unit.PanelAccessLevel == 3 && unit.EnteredCode == unit.DeviceCode2)
        core_.ShowRizTab(true);
}

// The test state changes only when the controller's status arrives.
void PanelCommands::TestBtnClick() {
    if (!core_.CommandsOpen())
        return;
    core_.ClearTestUnanswered();
    const std::uint8_t idle = core_.unit.TestIdle;
    // A toggle: repeated after a lost answer it would undo itself, so it goes out once.
    core_.Queue().AddOnce(kKindSetpoint, kSetpointTest,
                          idle == 1 ? kExpectSetpoints : kExpectStatus, 1);
    ShowTestState(core_.display, idle == 1); // the press starts an idle test
}

// Kind 5 goes out without its parameter, as the plain start command: the motor starts. Only
// an operator who knows that and answers Yes sends it, and only if the button would still be
// enabled when he answers: the question keeps the event loop running, and meanwhile the link
// may go and come back, or the station turn to automatic or start at the cabinet.
void PanelCommands::BtnSbrosClick() {
    if (SbrosOpen() && core_.Host().Confirm(kSystemResetQuestion) && SbrosOpen())
        Add(kKindStart, kSystemReset, kExpectStatus);
}

// The rule that enables BtnSbros (neither running nor automatic, by the last state heard) on
// a link that stands.
bool PanelCommands::SbrosOpen() {
    if (!core_.CommandsOpen())
        return false;
    if (core_.display.BtnSbros)
        return true;
    core_.Host().Beep();
    return false;
}

void PanelCommands::BitBtn2Click() {
    Add(kKindPasswords, 0, kExpectPasswords);
}

void PanelCommands::BtnUstavkyClick() {
    Add(kKindSetpointsRequest, 0, kExpectSetpoints);
}

void PanelCommands::ResetSetupClick() {
    if (ResetOpen(access_.ResetMemu.ResetSetup))
        Add(kKindSetpoint, kSetpointFactory, kExpectSetpoints);
}

void PanelCommands::ResetVDClick() {
    if (ResetOpen(access_.ResetMemu.ResetVD))
        Add(kKindSetpoint, kSetpointResetMotor, kExpectSetpoints);
}

void PanelCommands::ResetNORKClick() {
    if (ResetOpen(access_.ResetMemu.ResetNORK))
        Add(kKindSetpoint, kSetpointResetStation, kExpectSetpoints);
}

// The down state follows every press, as the speed button does on its own.
void PanelCommands::ReSetupClick() {
    editor_.ReSetup.down = !editor_.ReSetup.down;
    if (!ResetOpen(editor_.ReSetup.enabled))
        return;
    Add(kKindSetpoint, kSetpointFactory, kExpectSetpoints);
    Add(kKindPasswords, 0, kExpectPasswords);
}

void PanelCommands::NullParVDClick() {
    editor_.NullParVD.down = !editor_.NullParVD.down;
    if (ResetOpen(editor_.NullParVD.enabled))
        Add(kKindSetpoint, kSetpointResetMotor, kExpectSetpoints);
}

void PanelCommands::NullParNorkClick() {
    editor_.NullParNork.down = !editor_.NullParNork.down;
    if (ResetOpen(editor_.NullParNork.enabled))
        Add(kKindSetpoint, kSetpointResetStation, kExpectSetpoints);
}

void PanelCommands::BitBtn3Click() {
    core_.display.Mesto.clear();
    core_.display.Kust.clear();
    core_.display.Skv.clear();
}

} // namespace panel
