/*
 * Turns a key press with Alt held into the command the window should run, without touching any
 * control itself. A key code is first reduced to the Latin letter of its key, so both layouts
 * reach the same shortcut, and that letter is looked up in a table by shown page; digits take a
 * separate path that selects pages. What the decision depends on arrives in a KeyContext, a
 * snapshot taken from the panel core and the download page, so the lookup keeps no state between
 * presses.
 */
#include "panel/Keyboard.h"

#include "panel/DownloadPage.h"
#include "panel/Mekushka.h"

#include <array>

namespace panel {

namespace {

constexpr std::uint32_t kCyrillicA = 0x410; // "А"; "Я" is 31 later, the small letters 32 later
constexpr std::uint32_t kCyrillicSmallA = 0x430;

// The Latin letter on the key of each Cyrillic letter "А".."Я" of the Russian layout; 0 where
// that key carries no Latin letter.
constexpr std::array<char, 32> kRussianKeys{'F', 0,   'D', 'U', 'L', 'T', 0,   'P', 'B', 'Q', 'R',
                                            'K', 'V', 'Y', 'J', 'G', 'H', 'C', 'N', 'E', 'A', 0,
                                            'W', 'X', 'I', 'O', 0,   'S', 'M', 0,   0,   'Z'};

struct LetterShortcut {
    char key;
    int page; // -1: any page
    KeyAction action;
    bool KeyContext::*enabled; // nullptr: acts whatever the control's state
};

// The table of letter shortcuts, by page.
constexpr std::array<LetterShortcut, 17> kLetterShortcuts{{
    {'G', -1, KeyAction::StartBtn, &KeyContext::StartBtn},
    {'H', -1, KeyAction::ReversBtn, &KeyContext::ReversBtn},
    {'C', -1, KeyAction::StopBtn, &KeyContext::StopBtn},
    {'N', kTabSheet0, KeyAction::TestBtn, &KeyContext::TestBtn},
    {'V', kTabSheet0, KeyAction::BtnSbros, &KeyContext::BtnSbros},
    {'E', kTabSheet0, KeyAction::BitBtn2, nullptr},
    {'P', kTabSheet0, KeyAction::BtnUstavky, nullptr},
    {'Y', kTabSheet0, KeyAction::BtnStartRiz, &KeyContext::BtnStartRiz},
    {'D', kTabSheet0, KeyAction::BtnOutRiz, &KeyContext::BtnOutRiz},
    {'P', kTabSheetSave, KeyAction::bbStart, &KeyContext::bbStart},
    {'L', kTabSheetSave, KeyAction::bbReStart, &KeyContext::bbReStart},
    {'J', kTabSheetSave, KeyAction::bbStop, &KeyContext::bbStop},
    {'V', kTabSheetSave, KeyAction::SaveMesto, &KeyContext::SaveMesto},
    {'F', kTabSheetSave, KeyAction::BitBtn3, nullptr},
    {'Y', kTabSheetSave, KeyAction::sbInfo1, nullptr},
    {'N', kTabSheetSave, KeyAction::sbInfo2, nullptr},
    {'R', kTabSheetSave, KeyAction::sbInfo3, nullptr},
}};

// Alt with a digit of the main row selects a page; the display mode's own digit does nothing.
KeyCommand DigitKey(int d, const KeyContext& context) {
    // The digit is compared with the display mode, not with the shown page: in mode 2, Alt+2 gives
    // an empty command even if the download page is in front.
    if (d == context.displayMode)
        return {};
    switch (d) {
    case 0:
        return {KeyAction::ShowPage, kTabSheet0};
    case 1: // the tarring page lies inside page 0
        if (!context.rizTab)
            return {};
        return {KeyAction::ShowPage, kTabSheet0, kRizSheet};
    case 2:
        return {KeyAction::ShowPage, kRej2Sheet};
    case 3:
        if (!context.setupTab)
            return {};
        return {KeyAction::ShowPage, kSetupSheet};
    case 4:
        return {KeyAction::ShowPage, kRej4Sheet};
    case 5:
        return {KeyAction::ShowPage, kRej56Sheet};
    case 6:
        return {KeyAction::ShowPage, kTabSheetSave};
    default:
        return {};
    }
}

} // namespace

// Small "п" is 0x43F, 15 past 0x430, and entry 15 is 'G', the same result as for Latin 'g'. "Ё"
// lies outside both Cyrillic ranges and gives 0.
char PhysicalLetter(std::uint32_t code) {
    if (code >= 'A' && code <= 'Z')
        return static_cast<char>(code);
    if (code >= 'a' && code <= 'z')
        return static_cast<char>(code - 'a' + 'A');
    if (code >= kCyrillicA && code < kCyrillicA + kRussianKeys.size())
        return kRussianKeys[code - kCyrillicA];
    if (code >= kCyrillicSmallA && code < kCyrillicSmallA + kRussianKeys.size())
        return kRussianKeys[code - kCyrillicSmallA];
    return 0;
}

KeyCommand FormKeyDown(const KeyPress& key, const KeyContext& context) {
    if (!key.alt)
        return {};
    // Digits 7 to 9 pass this test, get no letter from PhysicalLetter and end as an empty command
    // too.
    if (key.code >= '0' && key.code <= '6')
        return key.keypad ? KeyCommand{} : DigitKey(static_cast<int>(key.code - '0'), context);
    const char letter = PhysicalLetter(key.code);
    if (letter == 0)
        return {};
    for (const LetterShortcut& s : kLetterShortcuts) {
        // 'P', 'V', 'Y' and 'N' stand in the table once for each of two pages, so a row of another
        // page must be skipped, not end the search.
        if (s.key != letter || (s.page >= 0 && s.page != context.page))
            continue;
        // The search can end at a disabled control, because no letter has two rows that apply to
        // the same page. A new row must keep that so.
        if (s.enabled && !(context.*s.enabled))
            return {};
        return {s.action};
    }
    return {};
}

KeyContext KeyContextOf(const PanelCore& core, const DownloadPageDisplay& download) {
    const PanelDisplay& d = core.display;
    const bool tarring = d.RizTab && d.DopPage == kRizSheet;
    // The values go by position and must follow the field order of KeyContext. Nearly all of them
    // are bool, so a swapped pair would still compile and tie a shortcut to the wrong control.
    return {core.ShownPage(),
            core.window.DisplayMode,
            d.TabVisible[kSetupSheet],
            d.RizTab,
            d.StartBtn,
            d.ReversBtn,
            d.StopBtn,
            d.TestBtn,
            d.BtnSbros,
            tarring,
            tarring,
            download.bbStart,
            download.bbReStart,
            download.bbStop,
            download.SaveMesto};
}

} // namespace panel
