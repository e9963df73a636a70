// The panel's Alt shortcuts: key, layout letter, page and enabled controls to the action.
#include "panel/Keyboard.h"
#include "panel/PanelState.h"

#include <gtest/gtest.h>

#include <string>

using namespace panel;

namespace {

// Cyrillic capitals on the keys of the Russian layout.
constexpr std::uint32_t kPe = 0x41F;   // П on G
constexpr std::uint32_t kEr = 0x420;   // Р on H
constexpr std::uint32_t kEs = 0x421;   // С on C
constexpr std::uint32_t kTe = 0x422;   // Т on N
constexpr std::uint32_t kEm = 0x41C;   // М on V
constexpr std::uint32_t kZe = 0x417;   // З on P
constexpr std::uint32_t kEn = 0x41D;   // Н on Y
constexpr std::uint32_t kVe = 0x412;   // В on D
constexpr std::uint32_t kDe = 0x414;   // Д on L
constexpr std::uint32_t kO = 0x41E;    // О on J
constexpr std::uint32_t kA = 0x410;    // А on F
constexpr std::uint32_t kKa = 0x41A;   // К on R
constexpr std::uint32_t kU = 0x423;    // У on E
constexpr std::uint32_t kSmall = 0x20; // the small letter's offset

enum Enabled : unsigned {
    kNone = 0,
    kStart = 1,
    kRevers = 2,
    kStop = 4,
    kTest = 8,
    kSbros = 16,
    kRiz = 32, // both tarring buttons
    kBbStart = 64,
    kBbReStart = 128,
    kBbStop = 256,
    kSaveMesto = 512,
    kSetupTab = 1024,
    kRizTab = 2048,
    kAll = 4095,
};

struct Case {
    std::uint32_t key;
    int page;
    unsigned enabled;
    KeyAction action;
    int mode = 0;
    bool keypad = false;
    int shownPage = -1;
    int dopPage = -1;
};

KeyContext Context(const Case& c) {
    KeyContext k;
    k.page = c.page;
    k.displayMode = static_cast<std::uint8_t>(c.mode);
    k.StartBtn = c.enabled & kStart;
    k.ReversBtn = c.enabled & kRevers;
    k.StopBtn = c.enabled & kStop;
    k.TestBtn = c.enabled & kTest;
    k.BtnSbros = c.enabled & kSbros;
    k.BtnStartRiz = k.BtnOutRiz = c.enabled & kRiz;
    k.bbStart = c.enabled & kBbStart;
    k.bbReStart = c.enabled & kBbReStart;
    k.bbStop = c.enabled & kBbStop;
    k.SaveMesto = c.enabled & kSaveMesto;
    k.setupTab = c.enabled & kSetupTab;
    k.rizTab = c.enabled & kRizTab;
    return k;
}

std::string Name(std::uint32_t key) {
    return key < 0x80 ? std::string(1, static_cast<char>(key)) : "U+" + std::to_string(key);
}

} // namespace

TEST(FormKeyDownTest, ShortcutTable) {
    using A = KeyAction;
    const Case cases[] = {
        // G, H, C on every page, when their buttons are enabled; Latin or Russian, either case.
        {'G', kTabSheet0, kAll, A::StartBtn},
        {kPe, kRej2Sheet, kStart, A::StartBtn},
        {kPe + kSmall, kRej56Sheet, kStart, A::StartBtn},
        {'g', kTabSheetSave, kStart, A::StartBtn},
        {'G', kTabSheet0, kAll & ~kStart, A::None},
        {'H', kRej3Sheet, kRevers, A::ReversBtn},
        {kEr, kSetupSheet, kRevers, A::ReversBtn},
        {kEr, kSetupSheet, kNone, A::None},
        {'C', kRej4Sheet, kStop, A::StopBtn},
        {kEs, kTabSheet0, kStop, A::StopBtn},
        {kEs + kSmall, kTabSheet0, kNone, A::None},
        // Page 0.
        {'N', kTabSheet0, kTest, A::TestBtn},
        {kTe, kTabSheet0, kNone, A::None},
        {'V', kTabSheet0, kSbros, A::BtnSbros},
        {kEm, kTabSheet0, kSbros, A::BtnSbros},
        {'E', kTabSheet0, kNone, A::BitBtn2},
        {kU, kTabSheet0, kNone, A::BitBtn2},
        {'P', kTabSheet0, kNone, A::BtnUstavky}, // even while BtnUstavky is disabled
        {kZe + kSmall, kTabSheet0, kNone, A::BtnUstavky},
        {'Y', kTabSheet0, kRiz, A::BtnStartRiz},
        {kEn, kTabSheet0, kNone, A::None},
        {'D', kTabSheet0, kRiz, A::BtnOutRiz},
        {kVe, kTabSheet0, kRiz, A::BtnOutRiz},
        // Page 2, the download page.
        {'P', kTabSheetSave, kBbStart, A::bbStart},
        {kZe, kTabSheetSave, kNone, A::None}, // only when bbStart is enabled
        {'L', kTabSheetSave, kBbReStart, A::bbReStart},
        {kDe, kTabSheetSave, kNone, A::None},
        {'J', kTabSheetSave, kBbStop, A::bbStop},
        {kO, kTabSheetSave, kBbStop, A::bbStop},
        {'V', kTabSheetSave, kSaveMesto, A::SaveMesto},
        {kEm, kTabSheetSave, kSbros, A::None},
        {'F', kTabSheetSave, kNone, A::BitBtn3},
        {kA, kTabSheetSave, kNone, A::BitBtn3},
        {'Y', kTabSheetSave, kNone, A::sbInfo1},
        {kTe, kTabSheetSave, kNone, A::sbInfo2},
        {kKa, kTabSheetSave, kNone, A::sbInfo3},
        // Letters of pages 0 and 2 do nothing elsewhere; keys outside the table nothing at all.
        {'P', kRej2Sheet, kAll, A::None},
        {'E', kTabSheetSave, kAll, A::None},
        {'F', kTabSheet0, kAll, A::None},
        {'K', kTabSheet0, kAll, A::None},
        {0x419, kTabSheet0, kAll, A::None}, // Й on Q
        {0x401, kTabSheet0, kAll, A::None}, // Ё
        // Digits of the main row select pages; the display mode's own digit does nothing.
        {'0', kRej2Sheet, kNone, A::ShowPage, 2, false, kTabSheet0},
        {'0', kTabSheet0, kNone, A::None, 0},
        {'2', kTabSheet0, kNone, A::ShowPage, 0, false, kRej2Sheet},
        {'2', kRej2Sheet, kNone, A::None, 2},
        {'3', kTabSheet0, kSetupTab, A::ShowPage, 0, false, kSetupSheet},
        {'3', kTabSheet0, kNone, A::None, 0},
        {'3', kRej3Sheet, kSetupTab, A::None, 3},
        {'4', kTabSheet0, kNone, A::ShowPage, 0, false, kRej4Sheet},
        {'5', kTabSheet0, kNone, A::ShowPage, 0, false, kRej56Sheet},
        {'5', kRej56Sheet, kNone, A::None, 5},
        {'6', kRej56Sheet, kNone, A::None, 6},
        {'6', kRej56Sheet, kNone, A::ShowPage, 5, false, kTabSheetSave},
        {'1', kRej2Sheet, kRizTab, A::ShowPage, 2, false, kTabSheet0, kRizSheet},
        {'1', kTabSheet0, kNone, A::None, 0},
        {'1', kTabSheet0, kRizTab, A::None, 1},
        {'2', kTabSheet0, kNone, A::None, 0, true}, // keypad digits are no shortcuts
        {'7', kTabSheet0, kAll, A::None},
        {'9', kTabSheet0, kAll, A::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.key) + " on page " + std::to_string(c.page));
        const KeyCommand got = FormKeyDown({c.key, true, c.keypad}, Context(c));
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.page, c.action == A::ShowPage ? c.shownPage : -1);
        EXPECT_EQ(got.dopPage, c.dopPage);
        // Without Alt no key is a shortcut.
        EXPECT_EQ(FormKeyDown({c.key, false, c.keypad}, Context(c)).action, A::None);
    }
}

TEST(FormKeyDownTest, EveryCyrillicLetterFindsTheLatinLetterOfItsKey) {
    const std::string russian = "ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ";
    const std::string latin = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // "ФИСВУАПРШОЛДЬТЩЗЙКЫЕГМЦЧНЯ" stand on A..Z; each is two bytes in UTF-8.
    for (std::size_t i = 0; i < latin.size(); ++i) {
        const auto hi = static_cast<unsigned char>(russian[2 * i]);
        const auto lo = static_cast<unsigned char>(russian[2 * i + 1]);
        const std::uint32_t code = ((hi & 0x1Fu) << 6) | (lo & 0x3Fu);
        SCOPED_TRACE(latin[i]);
        EXPECT_EQ(PhysicalLetter(code), latin[i]);
        EXPECT_EQ(PhysicalLetter(code + kSmall), latin[i]);
        EXPECT_EQ(PhysicalLetter(static_cast<std::uint32_t>(latin[i])), latin[i]);
    }
    EXPECT_EQ(PhysicalLetter('1'), 0);
    EXPECT_EQ(PhysicalLetter(0x42D), 0); // Э stands on the quote key
}
