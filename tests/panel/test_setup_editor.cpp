// The set-point editor: its rows, the check of a value and what it queues, the batch, the
// rows filled from the controller's answers, and a set point written to the simulated
// controller and read back.
#include "link/Frame.h"
#include "tests/panel/operator_rig.h"
#include "tests/support/editor_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace panel;
using namespace paneltest;

TEST(EditorRows, TheTableOfThePage) {
    // The set points in the order of the page, which is the order a batch is sent in.
    const std::vector<int> order{31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                 43, 46, 47, 62, 63, 64, 66, 65, 50, 49, 54, 52,
                                 53, 48, 55, 56, 57, 58, 59, 60, 61, 67, 68};
    std::vector<int> page;
    for (const EditorRowLayout& r : kEditorRows)
        page.push_back(r.number);
    EXPECT_EQ(page, order);
    std::set<int> numbers;
    for (const EditorRowLayout& r : kEditorRows) {
        EXPECT_TRUE(numbers.insert(r.number).second) << r.number;
        EXPECT_FALSE(r.label.empty()) << r.number;
        if (r.kind == EditorKind::Spin) {
            EXPECT_LT(r.min, r.max) << r.number;
        }
        if (r.kind == EditorKind::List) {
            EXPECT_FALSE(r.items[1].empty()) << r.number;
        }
    }
    EXPECT_EQ(kEditorRows[Row(31)].label, "Скорость вращения ВД");
    EXPECT_EQ(kEditorRows[Row(50)].label, "Дата (Число. Месяц.Год)");
    EXPECT_EQ(kEditorRows[Row(49)].label, "Время (Часы:Минуты)");
    EXPECT_EQ(kEditorRows[Row(67)].label, "Инженера");
    EXPECT_EQ(kEditorRows[Row(68)].label, "Инженера - наладчика");
    EXPECT_EQ(kEditorRows[Row(54)].items[1], " защита отключена  ");
    EXPECT_EQ(kEditorRows[Row(59)].label, "Дисбаланс по Дисбаланс по Iвых. фаз.");
}

// Every set point the editor fills in has its row in the shipped description.
TEST(EditorRows, TheDescriptionHoldsEveryEditedSetPoint) {
    const MekTables tables = testsupport::ShippedMekTables();
    for (const EditorRowLayout& r : kEditorRows) {
        const bool described = std::ranges::any_of(
            tables.setup, [&](const SetupRecord& s) { return s.NumbSetup == r.number; });
        const bool fromElsewhere = r.number == 49 || r.number == 50 || IsStationCode(r.number);
        EXPECT_EQ(described, !fromElsewhere) << r.number;
    }
}

TEST(EditorText, DatesAndTimes) {
    EXPECT_EQ(ShortYearDate("05.03.2024"), "05.03.24");
    EXPECT_EQ(ShortYearDate("99.99.99"), "99.99.99");
    struct DateCase {
        const char* text;
        std::optional<int> day, month, year;
    };
    const DateCase dates[] = {
        {"01.01.03", 1, 1, 2003},    {"01.01.2003", 1, 1, 2003},
        {" 5.03.24", 5, 3, 2024},    {"05.03.24 ", 5, 3, 2024},
        {"1.1.03", {}, {}, {}},      {"01..03", {}, {}, {}},
        {"01.01.", {}, {}, {}},      {"", {}, {}, {}},
        {"  .  .  ", {}, {}, {}},    {"01.01.203", {}, {}, {}},
        {"01.01.03.04", {}, {}, {}}, {"0a.01.03", {}, {}, {}},
    };
    for (const DateCase& c : dates) {
        const auto d = ParseEditorDate(c.text);
        ASSERT_EQ(d.has_value(), c.day.has_value()) << c.text;
        if (d) {
            EXPECT_EQ((std::array{d->day, d->month, d->year}),
                      (std::array{*c.day, *c.month, *c.year}))
                << c.text;
        }
    }
    struct TimeCase {
        const char* text;
        std::optional<int> hour, minute;
    };
    const TimeCase times[] = {{"23:59", 23, 59},  {" 9:05", 9, 5},  {"12:", {}, {}},
                              {":30", {}, {}},    {"", {}, {}},     {"1230", {}, {}},
                              {"12:3:4", {}, {}}, {"1 :30", {}, {}}};
    for (const TimeCase& c : times) {
        const auto t = ParseEditorTime(c.text);
        ASSERT_EQ(t.has_value(), c.hour.has_value()) << c.text;
        if (t) {
            EXPECT_EQ((std::array{t->hour, t->minute}), (std::array{*c.hour, *c.minute})) << c.text;
        }
    }
}

// One row's value: corrected, red, not sent and its range told when it is out of range or
// malformed, otherwise queued once (the date as 50 and 51, a password with the passwords
// request after it).
TEST(SetupEditor, ClickChecksAndQueuesOneRow) {
    struct Case {
        int setpoint;
        const char* text; // spin edits, DateF, TimeF
        std::optional<int> item;
        std::vector<QueuedCommand> queued;
        const char* textAfter;
        platform::TColor font;
    };
    const platform::TColor red = platform::clRed, navy = platform::clNavy;
    const Case cases[] = {
        {32, "31", {}, {}, "30", red},
        {32, "25", {}, {Setpoint(32, 25)}, "25", navy},
        {32, "0", {}, {Setpoint(32, 0)}, "0", navy},
        {39, "3", {}, {}, "15", red},
        {39, "007", {}, {}, "15", red},
        {31, "99999999999", {}, {}, "3500", red},
        {32, "", {}, {}, "", red},
        {32, " ", {}, {}, " ", red},
        {32, "1a", {}, {}, "1a", red},
        {42, "9999", {}, {Setpoint(42, 9999)}, "9999", navy},
        {49, "23:59", {}, {Setpoint(49, 5947)}, "23:59", navy},
        {49, "24:00", {}, {}, "24:00", red},
        {49, "12:60", {}, {}, "12:60", red},
        {49, "99:99", {}, {}, "99:99", red}, // what the panel shows for a refused value
        {49, "12:", {}, {}, "12:", red},
        {49, "", {}, {}, "", red},
        {50, "01.01.03", {}, {Setpoint(50, 257), Setpoint(51, 2003)}, "01.01.03", navy},
        {50, "05.03.2024", {}, {Setpoint(50, 1283), Setpoint(51, 2024)}, "05.03.2024", navy},
        {50, "31.12.02", {}, {}, "31.12.02", red},
        {50, "01.02.2024", {}, {Setpoint(50, 258), Setpoint(51, 2024)}, "01.02.2024", navy},
        {50, "31.02.24", {}, {}, "31.02.24", red}, // a day February does not have
        {50, "29.02.24", {}, {Setpoint(50, 7426), Setpoint(51, 2024)}, "29.02.24", navy},
        {50, "29.02.2023", {}, {}, "29.02.2023", red},
        {50, "31.04.24", {}, {}, "31.04.24", red},
        {50, "00.04.24", {}, {}, "00.04.24", red},
        {50, "32.01.03", {}, {}, "32.01.03", red},
        {50, "01.13.03", {}, {}, "01.13.03", red},
        {50, "1.1.03", {}, {}, "1.1.03", red},
        {50, "", {}, {}, "", red},
        {54, nullptr, 1, {Setpoint(54, 1)}, nullptr, navy},
        {62, nullptr, 0, {Setpoint(62, 0)}, nullptr, navy},
        {62, nullptr, {}, {Setpoint(62, 0)}, nullptr, navy},
        {67, "1234", {}, {Setpoint(67, 1234), {8, 0, 0, 15}}, "1234", navy},
        {68, "0", {}, {}, "1", red},
    };
    OperatorRig rig;
    rig.OpenEditor(7354);
    for (const Case& c : cases) {
        const std::size_t row = Row(c.setpoint);
        rig.editor.controls[row].font = platform::clBlack;
        if (c.text)
            rig.editor.Text(row) = c.text;
        rig.editor.controls[row].item = c.item;
        const std::size_t before = rig.queue.Count();
        rig.editor.Click_Dbl(row);
        const std::string what = std::to_string(c.setpoint) + " " + (c.text ? c.text : "list");
        EXPECT_EQ(Queued(rig.queue, before), c.queued) << what;
        if (c.textAfter) {
            EXPECT_EQ(rig.editor.Text(row), c.textAfter) << what;
        }
        if (kEditorRows[row].kind != EditorKind::List) {
            EXPECT_EQ(rig.editor.controls[row].font, c.font) << what;
        }
        const std::vector<std::string> told{RangeText(kEditorRows[row])};
        EXPECT_EQ(rig.host.told, c.font == red ? told : std::vector<std::string>{}) << what;
        rig.host.told.clear();
        rig.queue.Clear();
    }
}

TEST(SetupEditor, EnterInAFieldIsADoubleClick) {
    OperatorRig rig;
    rig.OpenEditor(7354);
    rig.queue.Clear();
    rig.editor.Text(Row(35)) = "45";
    rig.editor.CSpinEdit1KeyDown(Row(35), 'A');
    EXPECT_EQ(rig.queue.Count(), 0u);
    rig.editor.CSpinEdit1KeyDown(Row(35), 13);
    EXPECT_EQ(Queued(rig.queue), (std::vector{Setpoint(35, 45)}));
}

TEST(SetupEditor, SpinEditsTakeDigitsOnly) {
    OperatorRig rig;
    EXPECT_TRUE(rig.editor.TrueKeyPress(U'7'));
    EXPECT_TRUE(rig.editor.TrueKeyPress(U'\b'));
    EXPECT_FALSE(rig.editor.TrueKeyPress(U'-'));
    EXPECT_FALSE(rig.editor.TrueKeyPress(U'\x16'));
    EXPECT_EQ(rig.host.beeps, 2);
    rig.editor.Text(Row(35)) = "12";
    EXPECT_FALSE(rig.editor.SpinTextEdited(Row(35), "12x"));
    EXPECT_EQ(rig.editor.Text(Row(35)), "12");
    EXPECT_TRUE(rig.editor.SpinTextEdited(Row(35), "120"));
    EXPECT_EQ(rig.editor.Text(Row(35)), "120");
    EXPECT_EQ(rig.host.beeps, 3);
}

// The checked rows go in row order; the link unchecks each box as it sends the set point.
TEST(SetupEditor, BatchSendsTheCheckedRowsInOrder) {
    OperatorRig rig;
    rig.OpenEditor(7354);
    rig.queue.Clear();
    rig.editor.controls[Row(67)].checked = true;
    rig.editor.controls[Row(32)].checked = true;
    rig.editor.controls[Row(50)].checked = true;
    rig.editor.Text(Row(67)) = "4321";
    rig.editor.Text(Row(32)) = "12";
    rig.editor.Text(Row(50)) = "02.01.24";
    rig.editor.BitBtn1Click();
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{Setpoint(32, 12),
                                                             Setpoint(50, 513),
                                                             Setpoint(51, 2024),
                                                             Setpoint(67, 4321),
                                                             {8, 0, 0, 15}}));
    rig.Step(); // set point 32 goes out
    EXPECT_FALSE(rig.editor.controls[Row(32)].checked);
    EXPECT_TRUE(rig.editor.controls[Row(50)].checked);
    rig.Drain();
    EXPECT_FALSE(rig.editor.controls[Row(50)].checked);
    EXPECT_FALSE(rig.editor.controls[Row(67)].checked);
    EXPECT_EQ(rig.sim.Setpoint(32), 12);
}

// Off the page there are no rows: a double click corrects a spin edit but sends nothing.
TEST(SetupEditor, NoRowsWhileThePageIsHidden) {
    OperatorRig rig;
    rig.OpenEditor(7354);
    rig.host.ShowPage(kTabSheet0);
    EXPECT_EQ(rig.editor.EditorRowCount(), 0u);
    EXPECT_TRUE(rig.editor.EditorRowsExist());
    EXPECT_FALSE(rig.core->display.SetupTabHighlighted);
    rig.queue.Clear();
    rig.editor.Text(Row(32)) = "31";
    rig.editor.Click_Dbl(Row(32));
    rig.editor.Text(Row(35)) = "40";
    rig.editor.Click_Dbl(Row(35));
    EXPECT_EQ(rig.queue.Count(), 0u);
    EXPECT_EQ(rig.editor.Text(Row(32)), "30");
    EXPECT_EQ(rig.editor.FindEditorRow(Row(35)), -1);
    rig.host.ShowPage(kSetupSheet);
    EXPECT_EQ(rig.editor.FindEditorRow(Row(35)), static_cast<int>(Row(35)));
    EXPECT_EQ(rig.editor.FindEditorRow(kEditorRowCount), -1);
}

// Leaving the page through the page control sets both code fields to 1 and fills the rows
// from the stored values again: a value typed and not sent is gone. Nothing is queued.
TEST(SetupEditor, LeavingThePageResetsTheCodesAndRefillsTheRows) {
    OperatorRig rig;
    rig.OpenEditor(7354);
    const std::string stored = rig.editor.Text(Row(35));
    ASSERT_FALSE(stored.empty());
    rig.editor.Text(Row(35)) = "45";
    rig.editor.Text(Row(67)) = "4444";
    rig.editor.Text(Row(68)) = "5555";
    rig.queue.Clear();
    ASSERT_TRUE(rig.core->SelectPage(kRej4Sheet));
    EXPECT_EQ(rig.core->ShownPage(), kRej4Sheet);
    EXPECT_EQ(rig.editor.Text(Row(67)), "1");
    EXPECT_EQ(rig.editor.Text(Row(68)), "1");
    EXPECT_EQ(rig.editor.Text(Row(35)), stored);
    EXPECT_EQ(Queued(rig.queue), (std::vector{Setpoint(45, 4)})); // the new page's mode only
    rig.host.ShowPage(kSetupSheet);
    EXPECT_EQ(rig.editor.Text(Row(67)), "");
    EXPECT_EQ(rig.editor.Text(Row(68)), "");
}

// Showing the page fills the rows from the last set points, the date and the time from the
// parameters; the station's codes stay empty.
TEST(SetupEditor, ShowFillsTheRows) {
    OperatorRig rig({.displayMode = 0, .motorType = 1});
    rig.sim.SetSetpoint(54, 1);
    rig.OpenEditor(2222);
    rig.Step(); // a mode-0 answer on the editor's page brings the date and the time
    const SetupEditor& e = rig.editor;
    EXPECT_EQ(rig.editor.Text(Row(31)), "2910");
    EXPECT_EQ(rig.editor.Text(Row(46)), "0");
    EXPECT_EQ(e.controls[Row(54)].item, 1);
    EXPECT_EQ(e.controls[Row(62)].item, 0);
    EXPECT_EQ(rig.editor.Text(Row(50)), "05.03.24");
    EXPECT_EQ(rig.editor.Text(Row(49)), "14:07");
    EXPECT_EQ(rig.editor.Text(Row(67)), "");
    EXPECT_EQ(rig.editor.Text(Row(68)), "");
    // Hints: the description's note where it has one, else the page's own.
    EXPECT_EQ(e.controls[Row(33)].hint,
              "% от установившегося значения тока; блокируется, если уставка 32 не равна нулю");
    EXPECT_EQ(e.controls[Row(35)].hint, "");
    EXPECT_EQ(e.controls[Row(65)].hint,
              "Изменение скорости вращения ВД при регулировании по Рж на приеме насоса");
    EXPECT_TRUE(e.controls[Row(31)].enabled);
    EXPECT_EQ(e.DopSetupPage, kMestoUstSheet);
    EXPECT_EQ(rig.core->window.DisplayMode, 0);

    // A value that is no item of its list shows no item.
    rig.sim.SetSetpoint(62, 7);
    rig.commands.BtnUstavkyClick();
    rig.Drain();
    EXPECT_EQ(e.controls[Row(62)].item, std::nullopt);
}

TEST(SetupEditor, TheDateFieldKeepsWhatTheOperatorTypes) {
    OperatorRig rig;
    rig.OpenEditor(2222);
    rig.core->display.DateFFocused = true;
    rig.editor.Text(Row(50)) = "07.0";
    rig.Step();
    EXPECT_EQ(rig.editor.Text(Row(50)), "07.0");
    rig.core->display.DateFFocused = false;
    rig.Step();
    EXPECT_EQ(rig.editor.Text(Row(50)), "05.03.24");
    // Sent back unchanged it is the same date.
    rig.queue.Clear();
    rig.editor.Click_Dbl(Row(50));
    EXPECT_EQ(Queued(rig.queue), (std::vector{Setpoint(50, 5 * 256 + 3), Setpoint(51, 2024)}));
}

TEST(SetupEditor, RowOneWaitsForTheMotorType) {
    OperatorRig rig({.motorType = 0});
    rig.OpenEditor(7354);
    EXPECT_EQ(rig.core->window.MotorTypeCode, 0);
    EXPECT_FALSE(rig.editor.controls[Row(31)].enabled);
    rig.core->window.MotorTypeCode = 2;
    rig.host.ShowPage(kTabSheet0);
    rig.host.ShowPage(kSetupSheet);
    EXPECT_TRUE(rig.editor.controls[Row(31)].enabled);
}

TEST(SetupEditor, OlderControllersOpenOnTheResetCommands) {
    OperatorRig rig({.version = 103});
    rig.OpenEditor(7354);
    EXPECT_EQ(rig.editor.DopSetupPage, kResetSheet);
    EXPECT_FALSE(rig.core->display.MestoUstTab);
}

TEST(SetupEditor, GridHintNamesTheSetPoint) {
    OperatorRig rig;
    EXPECT_EQ(rig.editor.UstavkySelectCell(2), "Примечание к уставке №  31\nДля ВД-482К7");
    EXPECT_EQ(rig.editor.UstavkySelectCell(1), ""); // a heading
    EXPECT_EQ(rig.editor.UstavkySelectCell(6), ""); // no note
    EXPECT_EQ(rig.editor.UstavkySelectCell(0), ""); // the header row: the first record
    EXPECT_EQ(rig.editor.UstavkySelectCell(1000),
              "Примечание к уставке №  66\nПредел снижения скорости вращения ВД");
    ExchangeRig bare({}, nullptr, false);
    SetupEditor none(*bare.core);
    EXPECT_EQ(none.UstavkySelectCell(2), std::nullopt);
    none.SetupSheetShow();
    EXPECT_FALSE(none.EditorRowsExist());
}

// Log in, write a set point, read it back in the next set-point answer.
TEST(SetupEditor, SetPointWrittenAndReadBack) {
    OperatorRig rig;
    rig.OpenEditor(1111);
    rig.editor.Text(Row(35)) = "45";
    rig.editor.Click_Dbl(Row(35));
    rig.Drain();
    EXPECT_EQ(rig.sim.Setpoint(35), 45);
    EXPECT_EQ(SetpointCell(rig, 35), PadLeft("45"));
    EXPECT_EQ(rig.editor.Text(Row(35)), "45");
    // At the first code's level set point 52 is closed: nothing goes out.
    rig.editor.Text(Row(52)) = "900";
    rig.editor.Click_Dbl(Row(52));
    EXPECT_EQ(rig.queue.Count(), 0u);
    rig.Step();
    EXPECT_EQ(rig.sim.Setpoint(52), 1000);
}

// A description that lists a station code: its value is neither kept, shown nor filled in.
TEST(SetupEditor, StationCodesAreNeverShown) {
    MekTables tables = testsupport::ShippedMekTables();
    SetupRecord code;
    code.NumbSetup = 67;
    code.NameSetup = "Пароль инженера";
    code.DefSetup = 77;
    code.PrimSetup = "Код";
    tables.setup.push_back(code); // one byte: the 45th of the answer
    OperatorRig rig;
    rig.OpenEditor(7354);
    rig.core->FormCreate(tables);
    rig.host.ShowPage(kTabSheet0);
    rig.host.ShowPage(kSetupSheet);
    testsupport::SimController listing(tables);
    rig.Deliver(listing.SetpointFrame());
    EXPECT_EQ(SetpointCell(rig, 67), "");
    EXPECT_EQ(SetpointCell(rig, 31), PadLeft("2910"));
    EXPECT_EQ(rig.core->SetupValues().back(), std::nullopt);
    EXPECT_EQ(rig.editor.Text(Row(67)), "");
    EXPECT_EQ(rig.editor.controls[Row(67)].hint, "");
}
