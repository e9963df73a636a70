#include "panel/Access.h"

#include <charconv>

namespace panel {

namespace {

constexpr char32_t kKeyBackspace = 8;
constexpr char32_t kKeyEnter = 13;
constexpr std::size_t kMaxDigits = 5;
constexpr char kNoLinkNote[] = "Нет связи";

constexpr std::string_view kNullParVDCaption = "Обнуление количества пусков и наработки ВД";
constexpr std::string_view kNullParNorkCaption = "Обнуление наработки станции и расхода энергии";

} // namespace

// What a level opens, applied when the entered code equals the level's code.
struct AccessCheck::Column {
    std::uint8_t level;
    bool resetControls; // the counter resets
    bool levelControls;
    bool operPar; // set point 67, after the level controls
    bool resetVdNork;
    bool resetSetup;
    bool captions; // of the counter resets
    bool riz;      // the tarring tab
};

void SetControlsEnabled(const std::vector<bool*>& list, bool enabled) {
    for (bool* control : list)
        *control = enabled;
}

void SetCaptionIfChanged(SpeedButton& button, std::string_view text) {
    if (button.caption != text)
        button.caption = text;
}

AccessCheck::AccessCheck(PanelCore& core, SetupEditor& editor) : core_(core), editor_(editor) {
    auto& rows = editor_.controls;
    LevelControls = {&rows[kRowVoltage].enabled, &rows[kRowPackage].enabled,
                     &editor_.ReSetup.enabled, &rows[kRowOperPar].enabled,
                     &rows[kRowSuperPar].enabled};
    ResetControls = {&editor_.NullParVD.enabled, &editor_.NullParNork.enabled};
    core_.OnNewStation([this] { Lock(); });
}

AccessCheck::~AccessCheck() {
    core_.OnNewStation(nullptr);
}

bool AccessCheck::PasswordEditKeyPress(char32_t key) {
    if (core_.window.ControllerVersion == 0) {
        core_.Host().Beep();
        return false;
    }
    if (key == kKeyBackspace)
        return true;
    if (key == kKeyEnter) {
        PasswordEditDblClick();
        return true;
    }
    if (key >= U'0' && key <= U'9' && PasswordEdit.size() < kMaxDigits)
        return true;
    core_.Host().Beep();
    return false;
}

bool AccessCheck::PasswordEditChanged(std::string_view text) {
    if (core_.window.ControllerVersion == 0 || text.size() > kMaxDigits || !AllDigits(text)) {
        core_.Host().Beep();
        return false;
    }
    PasswordEdit = text;
    return true;
}

void AccessCheck::PasswordEditDblClick() {
    if (PasswordEdit.empty() || !AllDigits(PasswordEdit) || PasswordEdit.size() > kMaxDigits ||
        core_.window.ControllerVersion == 0) {
        core_.Host().Beep();
        return;
    }
    // Refused like a command while the station does not answer: typed in a loss it would go
    // out at the return, perhaps to another controller.
    if (!core_.LoginOpen()) {
        core_.Host().Beep();
        PasswordNote = kNoLinkNote;
        PasswordEdit.clear();
        return;
    }
    PasswordNote.clear();
    std::uint32_t n = 0;
    std::from_chars(PasswordEdit.data(), PasswordEdit.data() + PasswordEdit.size(), n);
    UnitState& unit = core_.unit;
    unit.EnteredCode = n;
    if (unit.IsValidCode(n)) {
        core_.TarringReset(); // a reading taken before this log-in is not stored by it
        core_.display.TabVisible[kSetupSheet] = true;
        // One after the other: with equal codes the last matching column decides.
        if (n == unit.DeviceCode1)
            Apply({2, false, false, true, false, false, false, false});
        if (n == unit.FullAccessCode)
            Apply({4, true, true, true, true, true, true, true});
        if (n == unit.DeviceCode2)
            Apply({3, false, true, false, false, true, false, true});
        core_.Queue().Add(7, kSetpointLogin, 12, static_cast<std::uint16_t>(n));
        core_.display.SetupTabHighlighted = true;
    } else {
        Lock();
    }
    editor_.controls[kRowOperPar].text.clear();
    editor_.controls[kRowSuperPar].text.clear();
    PasswordEdit.clear();
}

std::string_view AccessCheck::NoteShown() const {
    return core_.LoginOpen() ? std::string_view() : std::string_view(PasswordNote);
}

void AccessCheck::Apply(const Column& c) {
    SetControlsEnabled(ResetControls, c.resetControls);
    SetControlsEnabled(LevelControls, c.levelControls);
    editor_.controls[kRowOperPar].enabled = c.operPar;
    ResetMemu.ResetVD = c.resetVdNork;
    ResetMemu.ResetNORK = c.resetVdNork;
    ResetMemu.ResetSetup = c.resetSetup;
    SetCaptionIfChanged(editor_.NullParVD, c.captions ? kNullParVDCaption : "");
    SetCaptionIfChanged(editor_.NullParNork, c.captions ? kNullParNorkCaption : "");
    core_.ShowRizTab(c.riz);
    core_.unit.PanelAccessLevel = c.level;
}

// A wrong code takes back whatever any level opened.
void AccessCheck::Lock() {
    SetControlsEnabled(ResetControls, false);
    SetControlsEnabled(LevelControls, false);
    ResetMemu = {};
    SetCaptionIfChanged(editor_.NullParVD, "");
    SetCaptionIfChanged(editor_.NullParNork, "");
    core_.SelectPage(kTabSheet0); // through the page guard, like every page change
    core_.display.TabVisible[kSetupSheet] = false;
    core_.ShowRizTab(false);
    core_.unit.PanelAccessLevel = 0;
}

} // namespace panel
