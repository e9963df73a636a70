#pragma once
// The access-code check of the panel's password field: the key filter, the check of an entered
// code against the station's two codes and the full-access code, the three access levels and
// what each opens, and the controller's log-in with the code entered.
#include "panel/SetupEditor.h"

#include <string>
#include <string_view>
#include <vector>

namespace panel {

// The reset items of page 0's popup menu.
struct ResetMenu {
    bool ResetVD = false;
    bool ResetNORK = false;
    bool ResetSetup = false;
};

// Sets the enabled state of every control of a list.
void SetControlsEnabled(const std::vector<bool*>& list, bool enabled);
// Sets a speed button's caption only when it differs.
void SetCaptionIfChanged(SpeedButton& button, std::string_view text);

class AccessCheck {
public:
    AccessCheck(PanelCore& core, SetupEditor& editor);
    ~AccessCheck();
    AccessCheck(const AccessCheck&) = delete;
    AccessCheck& operator=(const AccessCheck&) = delete;

    // Key filter of PasswordEdit: true when the key goes on to the field. Enter also runs the
    // check.
    bool PasswordEditKeyPress(char32_t key);
    // The check of the code in the field; the field is empty afterwards.
    void PasswordEditDblClick();
    // Text put into the field otherwise (pasted, dropped): kept when it is at most five digits,
    // else refused with a beep; true when kept.
    bool PasswordEditChanged(std::string_view text);

    std::string PasswordEdit; // the field's text (shown as "$" signs)
    std::string PasswordNote; // why the last code was not sent; empty when it was
    // The note while its reason lasts: gone once the station answers with its codes.
    std::string_view NoteShown() const;
    ResetMenu ResetMemu;
    // The controls the levels open: the set points 52, 61, 67 and 68 and the factory reset;
    // the counter resets.
    std::vector<bool*> LevelControls;
    std::vector<bool*> ResetControls;

private:
    struct Column;
    void Apply(const Column& column);
    void Lock();

    PanelCore& core_;
    SetupEditor& editor_;
};

} // namespace panel
