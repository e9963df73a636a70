#pragma once
// The panel's Alt shortcuts: which action a key stands for on the shown page. A shortcut is the
// letter key that carries the underlined letter of a control's caption on a Russian layout, so
// a key counts by its place on the keyboard: the Latin letter or the Cyrillic letter of that
// key, whatever the Shift state. The window runs the action it is given.
#include <cstdint>

namespace panel {

class PanelCore;
struct DownloadPageDisplay;

// A key as the keyboard reports it: the key code (a Latin letter 'A'..'Z', a Cyrillic letter as
// its code point, a digit '0'..'9', anything else), Alt held, and whether the key is on the
// numeric keypad.
struct KeyPress {
    std::uint32_t code = 0;
    bool alt = false;
    bool keypad = false;
};

// The Latin letter ('A'..'Z') of the key that types `code` on a Latin or a Russian (ЙЦУКЕН)
// layout, in either case; 0 for any other key.
char PhysicalLetter(std::uint32_t code);

enum class KeyAction {
    None,
    StartBtn,
    ReversBtn,
    StopBtn,
    TestBtn,
    BtnSbros,
    BitBtn2,
    BtnUstavky,
    BtnStartRiz,
    BtnOutRiz,
    bbStart,
    bbReStart,
    bbStop,
    SaveMesto,
    BitBtn3,
    sbInfo1,
    sbInfo2,
    sbInfo3,
    ShowPage, // MekControl shows `page` (through the page guard), DopControl `dopPage` if set
};

// What a shortcut depends on: the shown page, the display mode, tabs and enabled controls.
struct KeyContext {
    int page = 0;
    std::uint8_t displayMode = 0;
    bool setupTab = false; // the tab of SetupSheet is visible
    bool rizTab = false;   // the tab of RizSheet is visible
    bool StartBtn = false;
    bool ReversBtn = false;
    bool StopBtn = false;
    bool TestBtn = false;
    bool BtnSbros = false;
    bool BtnStartRiz = false;
    bool BtnOutRiz = false;
    bool bbStart = false;
    bool bbReStart = false;
    bool bbStop = false;
    bool SaveMesto = false;
};

struct KeyCommand {
    KeyAction action = KeyAction::None;
    int page = -1;
    int dopPage = -1;
    bool operator==(const KeyCommand&) const = default;
};

// The window's key-down handler: the action of an Alt shortcut, None for any other key.
KeyCommand FormKeyDown(const KeyPress& key, const KeyContext& context);

// The context as the panel and its download page stand. The tarring buttons count as enabled
// only while the tarring page is shown.
KeyContext KeyContextOf(const PanelCore& core, const DownloadPageDisplay& download);

} // namespace panel
