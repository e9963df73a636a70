#pragma once
// The operator's commands to the station controller: each handler only queues commands for
// the link (which sends them one per request) and changes what the panel shows at once. Link
// and access are checked where a command is queued, after any question: a motor command needs
// the controller's state heard over a live link, a set-point write its set points as well.
#include "panel/Access.h"
#include "panel/SetupEditor.h"

#include <cstdint>

namespace panel {

// Set points written as commands.
enum CommandSetpoint : std::uint8_t {
    kSetpointFactory = 70,      // factory set points
    kSetpointResetMotor = 71,   // the motor's start count and running time
    kSetpointResetStation = 72, // the station's running time and energy
};

// Asked before "Сброс системы" goes out: the controller takes it as the plain start command.
inline constexpr char kSystemResetQuestion[] =
    "Команда будет передана как пуск двигателя. Продолжить?";

class PanelCommands {
public:
    PanelCommands(PanelCore& core, SetupEditor& editor, const AccessCheck& access);

    void StartBtnClick();
    void ReversBtnClick();
    void StopBtnClick();
    void TestBtnClick();
    void BtnSbrosClick();
    void BitBtn2Click();
    void BtnUstavkyClick();
    // Page 0's popup menu.
    void ResetSetupClick();
    void ResetVDClick();
    void ResetNORKClick();
    // The speed buttons of the editor's page "Команды сброса".
    void ReSetupClick();
    void NullParVDClick();
    void NullParNorkClick();
    // The download page: empties the place's name, the pad and the well.
    void BitBtn3Click();

private:
    void Add(std::uint8_t kind, std::uint8_t param, std::uint8_t answer, std::uint16_t value = 0);
    // A reset the access level opened (`opened`: the control's state it left), on a link whose
    // set points are heard; a refused one beeps.
    bool ResetOpen(bool opened);
    bool SbrosOpen();

    PanelCore& core_;
    SetupEditor& editor_;
    const AccessCheck& access_;
};

} // namespace panel
