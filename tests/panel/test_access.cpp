// The access-code check: what each code opens, the controller's log-in, the lock after a wrong
// code, and the password field's key filter.
#include "tests/panel/operator_rig.h"
#include "tests/support/editor_rows.h"

#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;

namespace {

// What the panel shows and allows after an attempt.
struct Opened {
    int level;
    bool resets;     // NullParVD, NullParNork
    bool voltage;    // set point 52
    bool package;    // set point 61
    bool factory;    // ReSetup
    bool operPar;    // set point 67
    bool superPar;   // set point 68
    bool menuVdNork; // ResetVD, ResetNORK
    bool menuSetup;  // ResetSetup
    bool captions;   // of NullParVD, NullParNork
    bool riz;        // the tarring tab
    bool editorTab;
    bool operator==(const Opened&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Opened& o) {
        return os << "level " << o.level << " resets " << o.resets << " 52 " << o.voltage << " 61 "
                  << o.package << " factory " << o.factory << " 67 " << o.operPar << " 68 "
                  << o.superPar << " menu " << o.menuVdNork << o.menuSetup << " captions "
                  << o.captions << " riz " << o.riz << " tab " << o.editorTab;
    }
};

Opened Seen(const OperatorRig& rig) {
    const SetupEditor& e = rig.editor;
    return {rig.unit->PanelAccessLevel,
            e.NullParVD.enabled && e.NullParNork.enabled,
            e.controls[Row(52)].enabled,
            e.controls[Row(61)].enabled,
            e.ReSetup.enabled,
            e.controls[Row(67)].enabled,
            e.controls[Row(68)].enabled,
            rig.access.ResetMemu.ResetVD && rig.access.ResetMemu.ResetNORK,
            rig.access.ResetMemu.ResetSetup,
            !e.NullParVD.caption.empty() && !e.NullParNork.caption.empty(),
            rig.core->display.RizTab,
            rig.core->display.TabVisible[kSetupSheet]};
}

constexpr Opened kLocked{0,     false, false, false, false, false,
                         false, false, false, false, false, false};
constexpr Opened kFirst{2,     false, false, false, false, true,
                        false, false, false, false, false, true};
constexpr Opened kFull{4, true, true, true, true, true, true, true, true, true, true, true};
constexpr Opened kSecond{3, false, true, true, true, false, true, false, true, false, true, true};

// A rig whose version and codes are known without an exchange.
void Known(OperatorRig& rig, std::uint16_t code1, std::uint16_t code2, std::uint16_t full) {
    rig.core->window.ControllerVersion = 105;
    rig.unit->DeviceCode1 = code1;
    rig.unit->DeviceCode2 = code2;
    rig.unit->FullAccessCode = full;
}

constexpr std::size_t kCreated = 2; // FormCreate's current information and passwords

} // namespace

TEST(AccessCheck, EachCodeOpensItsLevelAndLogsIn) {
    struct Case {
        std::uint16_t code1, code2, full;
        const char* entered;
        Opened opened;
        bool logsIn;
    };
    const Case cases[] = {
        {1111, 2222, 7354, "1111", kFirst, true},
        {1111, 2222, 7354, "7354", kFull, true},
        {1111, 2222, 7354, "2222", kSecond, true},
        {1111, 2222, 7354, "01111", kFirst, true}, // five characters, the value 1111
        {3333, 3333, 7354, "3333", kSecond, true}, // equal codes: the second code's column last
        {7354, 2222, 7354, "7354", kFull, true},   // first code and full code: full
        {1111, 7354, 7354, "7354", kSecond, true}, // full code and second code: second
        {1111, 2222, 7354, "4321", kLocked, false},
        {1111, 2222, 7354, "0", kLocked, false},
        {1111, 2222, 7354, "12345", kLocked, false},
        {1111, 2222, 0, "0", kLocked, false},         // no full code: 0 is not one
        {1111, 2222, 12345, "12345", kLocked, false}, // a full code above 9999 opens nothing
        {1111, 2222, 12345, "1111", kFirst, true},    // the device codes still do
        {0, 0, 7354, "0", kLocked, false},            // two zero codes open nothing
    };
    for (const Case& c : cases) {
        OperatorRig rig;
        Known(rig, c.code1, c.code2, c.full);
        rig.access.PasswordEdit = c.entered;
        rig.access.PasswordEditDblClick();
        const std::string what = std::string(c.entered) + " with " + std::to_string(c.code1) + "/" +
                                 std::to_string(c.code2) + "/" + std::to_string(c.full);
        EXPECT_EQ(Seen(rig), c.opened) << what;
        EXPECT_EQ(rig.unit->EnteredCode, static_cast<std::uint32_t>(std::stoul(c.entered))) << what;
        const auto queued = Queued(rig.queue, kCreated);
        if (c.logsIn)
            EXPECT_EQ(queued, (std::vector{Setpoint(44, std::stoi(c.entered))})) << what;
        else
            EXPECT_TRUE(queued.empty()) << what;
        EXPECT_EQ(rig.core->display.SetupTabHighlighted, c.logsIn) << what;
        EXPECT_TRUE(rig.access.PasswordEdit.empty()) << what;
        EXPECT_EQ(rig.host.beeps, 0) << what;
    }
}

TEST(AccessCheck, CaptionsOfTheCounterResetsAtFullAccess) {
    OperatorRig rig;
    Known(rig, 1111, 2222, 7354);
    rig.LogIn(7354);
    EXPECT_EQ(rig.editor.NullParVD.caption, "Обнуление количества пусков и наработки ВД");
    EXPECT_EQ(rig.editor.NullParNork.caption, "Обнуление наработки станции и расхода энергии");
    rig.LogIn(1111);
    EXPECT_EQ(rig.editor.NullParVD.caption, "");
}

// A wrong code takes back everything a level opened, the popup menu's resets included, shows
// page 0 and clears the password fields.
TEST(AccessCheck, WrongCodeAfterFullAccessRevokesEverything) {
    OperatorRig rig;
    rig.OpenEditor(7354);
    ASSERT_EQ(Seen(rig), kFull);
    ASSERT_EQ(rig.core->ShownPage(), kSetupSheet);
    rig.editor.controls[Row(67)].text = "4444";
    rig.editor.controls[Row(68)].text = "5555";
    const std::size_t before = rig.queue.Count();
    rig.LogIn(9);
    EXPECT_EQ(Seen(rig), kLocked);
    EXPECT_EQ(rig.core->ShownPage(), kTabSheet0);
    EXPECT_EQ(rig.editor.EditorRowCount(), 0u); // the editor's page was left
    EXPECT_EQ(rig.queue.Count(), before);
    EXPECT_EQ(rig.editor.controls[Row(67)].text, "");
    EXPECT_EQ(rig.editor.controls[Row(68)].text, "");
    EXPECT_EQ(rig.unit->EnteredCode, 9u);
}

TEST(AccessCheck, ValidCodeTwiceLogsInTwice) {
    OperatorRig rig;
    Known(rig, 1111, 2222, 7354);
    rig.LogIn(2222);
    rig.LogIn(2222);
    EXPECT_EQ(Queued(rig.queue, kCreated), (std::vector{Setpoint(44, 2222), Setpoint(44, 2222)}));
}

// Until the controller's version is known the field takes nothing and checks nothing.
TEST(AccessCheck, VersionZeroOnlyBeeps) {
    OperatorRig rig;
    Known(rig, 1111, 2222, 7354);
    rig.core->window.ControllerVersion = 0;
    for (char32_t key : {U'1', U'\b', U'\r', U'x'})
        EXPECT_FALSE(rig.access.PasswordEditKeyPress(key));
    EXPECT_EQ(rig.host.beeps, 4);
    EXPECT_FALSE(rig.access.PasswordEditChanged("1111"));
    rig.access.PasswordEdit = "1111";
    rig.access.PasswordEditDblClick();
    EXPECT_EQ(rig.host.beeps, 6);
    EXPECT_EQ(rig.access.PasswordEdit, "1111"); // kept
    EXPECT_EQ(rig.unit->PanelAccessLevel, 0);
    EXPECT_EQ(rig.queue.Count(), kCreated);
}

TEST(AccessCheck, KeyFilterTakesDigitsUpToFive) {
    OperatorRig rig;
    Known(rig, 1111, 2222, 7354);
    struct Case {
        const char* field;
        char32_t key;
        bool passes;
    };
    const Case cases[] = {
        {"", U'7', true},       {"1234", U'5', true},   {"12345", U'6', false},
        {"123", U'\b', true},   {"12345", U'\b', true}, {"12", U'a', false},
        {"12", U'-', false},    {"12", U'\x16', false}, // Ctrl+V
        {"12", U'\x1b', false}, {"12", U'٣', false},    // not an ASCII digit
    };
    int beeps = 0;
    for (const Case& c : cases) {
        rig.access.PasswordEdit = c.field;
        EXPECT_EQ(rig.access.PasswordEditKeyPress(c.key), c.passes)
            << c.field << " " << static_cast<int>(c.key);
        beeps += c.passes ? 0 : 1;
        EXPECT_EQ(rig.host.beeps, beeps) << c.field << " " << static_cast<int>(c.key);
    }
    // Pasted text: digits only, at most five.
    rig.access.PasswordEdit = "12";
    EXPECT_FALSE(rig.access.PasswordEditChanged("12ab"));
    EXPECT_FALSE(rig.access.PasswordEditChanged("123456"));
    EXPECT_EQ(rig.access.PasswordEdit, "12");
    EXPECT_TRUE(rig.access.PasswordEditChanged("54321"));
    EXPECT_EQ(rig.access.PasswordEdit, "54321");
    EXPECT_EQ(rig.host.beeps, beeps + 2);
}

TEST(AccessCheck, EnterChecksAndAnEmptyFieldBeeps) {
    OperatorRig rig;
    Known(rig, 1111, 2222, 7354);
    rig.access.PasswordEdit = "";
    EXPECT_TRUE(rig.access.PasswordEditKeyPress(U'\r')); // not swallowed
    EXPECT_EQ(rig.host.beeps, 1);
    EXPECT_EQ(rig.unit->PanelAccessLevel, 0);
    rig.access.PasswordEdit = "1111";
    EXPECT_TRUE(rig.access.PasswordEditKeyPress(U'\r'));
    EXPECT_EQ(rig.unit->PanelAccessLevel, 2);
    EXPECT_EQ(rig.access.PasswordEdit, "");
}

// Against the simulated controller: the log-in reaches it, and its level decides what it
// accepts beyond the panel's own level.
TEST(AccessCheck, LogInReachesTheController) {
    OperatorRig rig;
    rig.StartUp();
    EXPECT_EQ(rig.sim.LoginLevel(), 3); // the start-up logs in with the second code
    rig.LogIn(1111);
    rig.Drain();
    EXPECT_EQ(rig.sim.LoginLevel(), 2);
    EXPECT_EQ(rig.unit->PanelAccessLevel, 2);
    EXPECT_TRUE(rig.core->display.TabVisible[kSetupSheet]);
    EXPECT_FALSE(rig.core->display.RizTab);
    rig.LogIn(2222);
    rig.Drain();
    EXPECT_EQ(rig.sim.LoginLevel(), 3);
    EXPECT_TRUE(rig.core->display.RizTab);
}

// A batch sends only the rows open at the operator's level: check marks on the rows that the
// level keeps closed (here the first device code's: all but set point 67) send nothing.
TEST(AccessCheck, BatchLeavesTheRowsTheLevelKeepsClosed) {
    OperatorRig rig;
    rig.OpenEditor(1111);
    ASSERT_EQ(rig.unit->PanelAccessLevel, 2);
    rig.queue.Clear();
    const std::pair<int, const char*> rows[] = {
        {32, "12"}, {52, "400"}, {61, "5"}, {67, "1234"}, {68, "1234"}};
    for (const auto& [n, text] : rows) {
        std::size_t row = 0;
        while (kEditorRows[row].number != n)
            ++row;
        rig.editor.controls[row].checked = true;
        rig.editor.Text(row) = text;
    }
    rig.editor.BitBtn1Click();
    EXPECT_EQ(Queued(rig.queue),
              (std::vector<QueuedCommand>{Setpoint(32, 12), Setpoint(67, 1234), {8, 0, 0, 15}}));
}

// The rows a level opens are the rows the editor writes at that level; with no level it
// writes none.
TEST(AccessCheck, RowsWrittenAreTheRowsTheLevelOpens) {
    for (const char* code : {"1111", "2222", "7354", "9"}) {
        SCOPED_TRACE(code);
        OperatorRig rig;
        Known(rig, 1111, 2222, 7354);
        rig.core->window.MotorTypeCode = 1;
        rig.access.PasswordEdit = code;
        rig.access.PasswordEditDblClick();
        rig.host.ShowPage(kSetupSheet);
        for (std::size_t i = 0; i < kEditorRowCount; ++i) {
            const bool open = rig.unit->PanelAccessLevel != 0 && rig.editor.controls[i].enabled;
            EXPECT_EQ(rig.editor.RowOpen(i), open) << kEditorRows[i].number;
        }
    }
}

// After the level drops (the first code after the second) the rows it closed write nothing
// by any path, whatever was typed into them before; the row the lower level opens still does.
TEST(AccessCheck, LevelDropClosesTheWritesOfItsRows) {
    OperatorRig rig;
    rig.OpenEditor(2222);
    rig.editor.Text(Row(52)) = "900";
    rig.editor.Text(Row(61)) = "7";
    rig.editor.Text(Row(68)) = "4321";
    const auto before =
        std::vector{rig.sim.Setpoint(52), rig.sim.Setpoint(61), rig.sim.Setpoint(68)};
    rig.LogIn(1111);
    rig.Drain();
    ASSERT_EQ(rig.unit->PanelAccessLevel, 2);
    ASSERT_EQ(rig.core->ShownPage(), kSetupSheet);
    for (int n : {52, 61, 68}) {
        rig.editor.Click_Dbl(Row(n));
        rig.editor.CSpinEdit1KeyDown(Row(n), 13);
        rig.editor.controls[Row(n)].checked = true;
    }
    rig.editor.BitBtn1Click();
    EXPECT_EQ(rig.queue.Count(), 0u);
    rig.editor.Text(Row(67)) = "1234";
    rig.editor.Click_Dbl(Row(67));
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{Setpoint(67, 1234), {8, 0, 0, 15}}));
    rig.Drain();
    EXPECT_EQ(before,
              (std::vector{rig.sim.Setpoint(52), rig.sim.Setpoint(61), rig.sim.Setpoint(68)}));
}

// A code entered while the link is lost or repeats a request is refused like a command: a beep,
// the field emptied and saying why, nothing queued. After a return the station's codes are read
// first: the same codes keep the level, other codes (another controller) take it back.
TEST(AccessCheck, LogInWaitsForTheStationAndItsCodes) {
    OperatorRig rig;
    rig.StartUp();
    rig.LogIn(2222);
    rig.Drain();
    ASSERT_EQ(rig.unit->PanelAccessLevel, 3);
    const auto refused = [&rig](int beeps) {
        rig.queue.Clear();
        rig.LogIn(2222);
        EXPECT_EQ(rig.queue.Count(), 0u);
        EXPECT_EQ(rig.host.beeps, beeps);
        EXPECT_EQ(rig.access.PasswordNote, "Нет связи");
        EXPECT_TRUE(rig.access.PasswordEdit.empty());
        EXPECT_EQ(rig.unit->PanelAccessLevel, 3); // what was opened stays until the codes come
    };
    rig.link.unanswered = true;
    refused(1);
    rig.link.unanswered = false;
    rig.window->LinkLost();
    refused(2); // the link answers again, the codes not yet read

    rig.Step(); // the first state asks for the passwords and the set points
    rig.Drain();
    EXPECT_EQ(Seen(rig), kSecond); // the same station
    rig.LogIn(2222);
    EXPECT_TRUE(rig.access.PasswordNote.empty());
    EXPECT_EQ(Queued(rig.queue), std::vector{Setpoint(44, 2222)});
    rig.Drain();

    rig.window->LinkLost();
    rig.sim.SetCodes(3333, 4444);
    rig.Step();
    rig.Step(); // the passwords: another controller
    EXPECT_EQ(Seen(rig), kLocked);
    EXPECT_EQ(rig.unit->EnteredCode, 0u);
    EXPECT_EQ(Queued(rig.queue).back(), Setpoint(44, 4444)); // its own code, as a new panel
}
