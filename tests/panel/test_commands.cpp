// The operator's commands: what each control queues and what it changes at once, and the
// motor and the station test driven against the simulated controller.
#include "link/Frame.h"
#include "tests/panel/operator_rig.h"
#include "tests/support/editor_rows.h"

#include <gtest/gtest.h>

#include <functional>

using namespace panel;
using namespace paneltest;
using Bytes = std::vector<std::uint8_t>;

namespace {

using Handler = void (PanelCommands::*)();

} // namespace

// On a live link whose state and set points came, after a log-in with the full-access code.
TEST(PanelCommands, EachControlQueuesItsCommands) {
    struct Case {
        const char* name;
        Handler handler;
        std::vector<QueuedCommand> queued;
    };
    const Case cases[] = {
        {"StartBtn", &PanelCommands::StartBtnClick, {{5, 0, 0, 11}}},
        {"ReversBtn", &PanelCommands::ReversBtnClick, {{4, 4, 0, 11}}}, // left now: asks right
        {"StopBtn", &PanelCommands::StopBtnClick, {{6, 0, 0, 11}}},
        {"TestBtn", &PanelCommands::TestBtnClick, {{7, 69, 1, 12}}},
        {"BtnSbros", &PanelCommands::BtnSbrosClick, {{5, 16, 0, 11}}},
        {"BitBtn2", &PanelCommands::BitBtn2Click, {{8, 0, 0, 15}}},
        {"BtnUstavky", &PanelCommands::BtnUstavkyClick, {{1, 0, 0, 12}}},
        {"ResetSetup", &PanelCommands::ResetSetupClick, {Setpoint(70, 0)}},
        {"ResetVD", &PanelCommands::ResetVDClick, {Setpoint(71, 0)}},
        {"ResetNORK", &PanelCommands::ResetNORKClick, {Setpoint(72, 0)}},
        {"ReSetup", &PanelCommands::ReSetupClick, {Setpoint(70, 0), {8, 0, 0, 15}}},
        {"NullParVD", &PanelCommands::NullParVDClick, {Setpoint(71, 0)}},
        {"NullParNork", &PanelCommands::NullParNorkClick, {Setpoint(72, 0)}},
        {"BitBtn3", &PanelCommands::BitBtn3Click, {}},
    };
    for (const Case& c : cases) {
        OperatorRig rig;
        rig.OpenEditor(7354);
        const std::size_t before = rig.queue.Count();
        (rig.commands.*c.handler)();
        EXPECT_EQ(Queued(rig.queue, before), c.queued) << c.name;
        EXPECT_EQ(rig.host.beeps, 0) << c.name;
    }
}

// The counter resets and the factory restore are checked against the access level where they
// are queued, whatever a menu item or button let through: each needs the level that opens its
// control.
TEST(PanelCommands, ResetsNeedTheirAccessLevel) {
    struct Case {
        const char* name;
        Handler handler;
        std::uint32_t code; // the lowest level that opens it
    };
    const Case cases[] = {
        {"ResetSetup", &PanelCommands::ResetSetupClick, 2222},
        {"ReSetup", &PanelCommands::ReSetupClick, 2222},
        {"ResetVD", &PanelCommands::ResetVDClick, 7354},
        {"ResetNORK", &PanelCommands::ResetNORKClick, 7354},
        {"NullParVD", &PanelCommands::NullParVDClick, 7354},
        {"NullParNork", &PanelCommands::NullParNorkClick, 7354},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OperatorRig rig;
        rig.OpenEditor(1111);
        for (std::uint32_t code : {0u, 1111u, 2222u, 7354u}) {
            if (code == 0) {
                rig.access.PasswordEdit = "1";
                rig.access.PasswordEditDblClick(); // a wrong code locks the panel
            } else {
                rig.LogIn(code);
            }
            rig.Drain();
            const bool opens = code == c.code || (code == 7354 && c.code == 2222);
            const int beeps = rig.host.beeps;
            (rig.commands.*c.handler)();
            EXPECT_EQ(rig.queue.Count() != 0, opens) << code;
            EXPECT_EQ(rig.host.beeps, beeps + (opens ? 0 : 1)) << code;
            rig.queue.Clear();
        }
    }
}

// "Сброс системы" goes out as the plain start command: the operator is asked first, and No
// sends nothing.
TEST(PanelCommands, SystemResetAsksFirst) {
    for (const bool yes : {false, true}) {
        OperatorRig rig;
        rig.StartUp();
        rig.Drain();
        rig.host.confirm = yes;
        rig.commands.BtnSbrosClick();
        EXPECT_EQ(
            rig.host.questions,
            std::vector<std::string>{"Команда будет передана как пуск двигателя. Продолжить?"});
        const std::vector<QueuedCommand> start{{5, 16, 0, 11}};
        EXPECT_EQ(Queued(rig.queue), yes ? start : std::vector<QueuedCommand>{});
    }
}

TEST(PanelCommands, SpeedButtonsInvertTheirDownState) {
    OperatorRig rig;
    for (int i = 0; i < 3; ++i)
        rig.commands.ReSetupClick();
    rig.commands.NullParVDClick();
    rig.commands.NullParNorkClick();
    rig.commands.NullParNorkClick();
    EXPECT_TRUE(rig.editor.ReSetup.down); // odd number of presses
    EXPECT_TRUE(rig.editor.NullParVD.down);
    EXPECT_FALSE(rig.editor.NullParNork.down);
}

TEST(PanelCommands, ClearingThePlaceEmptiesItsThreeFields) {
    OperatorRig rig;
    rig.core->display.Mesto = "Самотлор";
    rig.core->display.Kust = "12";
    rig.core->display.Skv = "345";
    rig.commands.BitBtn3Click();
    EXPECT_EQ(rig.core->display.Mesto + rig.core->display.Kust + rig.core->display.Skv, "");
}

// The test button's command and caption follow the idle flag, which only a status changes.
TEST(PanelCommands, StationTestButton) {
    OperatorRig rig;
    rig.StartUp();
    rig.Drain();
    const std::string stop = "С&топ тест                  ";
    const std::string start = "&Тест станции            ";
    rig.commands.TestBtnClick();
    rig.commands.TestBtnClick(); // before any status: the same request again
    EXPECT_EQ(Queued(rig.queue), (std::vector{Setpoint(69, 1), Setpoint(69, 1)}));
    EXPECT_EQ(rig.core->display.TestCaption, stop);
    EXPECT_EQ(rig.core->display.TestHint, "Остановить тест станции");
    rig.unit->TestIdle = 0;
    rig.commands.TestBtnClick();
    EXPECT_EQ(Queued(rig.queue, 2), (std::vector<QueuedCommand>{{7, 69, 1, 11}}));
    EXPECT_EQ(rig.core->display.TestCaption, start);
    EXPECT_EQ(rig.core->display.TestHint, "Запустить тест станции");
}

// A start hides the tarring tab; a stop shows it again only after a log-in with the second
// code.
TEST(PanelCommands, StartAndStopAndTheTarringTab) {
    struct Case {
        const char* entered;
        bool shownAfterStop;
    };
    for (const Case c : {Case{"2222", true}, Case{"1111", false}, Case{"7354", false}}) {
        OperatorRig rig;
        rig.StartUp(); // the codes 1111 and 2222
        rig.access.PasswordEdit = c.entered;
        rig.access.PasswordEditDblClick();
        const bool before = rig.core->display.RizTab;
        rig.commands.StartBtnClick();
        EXPECT_FALSE(rig.core->display.RizTab) << c.entered;
        rig.core->display.RizTab = before;
        rig.commands.StopBtnClick();
        EXPECT_EQ(rig.core->display.RizTab, c.shownAfterStop || before) << c.entered;
        rig.core->display.RizTab = false;
        rig.commands.StopBtnClick();
        EXPECT_EQ(rig.core->display.RizTab, c.shownAfterStop) << c.entered;
    }
    OperatorRig zero; // two zero codes compare equal, but nobody logged in
    zero.StartUp();
    zero.unit->DeviceCode2 = 0;
    zero.commands.StopBtnClick();
    EXPECT_FALSE(zero.core->display.RizTab);
}

// Start, stop and reverse against the simulated controller; the start goes out without data.
TEST(PanelCommands, MotorAgainstTheController) {
    OperatorRig rig;
    rig.StartUp();
    rig.commands.StartBtnClick();
    rig.Drain();
    ASSERT_TRUE(rig.port.requests.back().size() == 6u);
    const Bytes start = rig.port.requests.back();
    EXPECT_EQ(start[2], 1); // N = 1: the code alone
    rig.Step();             // parameters: the motor runs
    EXPECT_FALSE(rig.core->display.StartBtn);
    EXPECT_TRUE(rig.core->display.StopBtn);
    EXPECT_EQ(rig.core->display.InPanel.empty(), false);

    rig.commands.ReversBtnClick(); // left now: asks for right
    rig.Drain();
    rig.Step();
    EXPECT_EQ(rig.core->display.ReversLabel, "Вращение ПРАВОЕ");
    rig.commands.ReversBtnClick(); // right now: asks for left
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{4, 0, 0, 11}}));
    rig.Drain();
    rig.Step();
    EXPECT_EQ(rig.core->display.ReversLabel, "Вращение ЛЕВОЕ");

    rig.commands.StopBtnClick();
    rig.Drain();
    rig.Step();
    EXPECT_TRUE(rig.core->display.StartBtn);
    EXPECT_FALSE(rig.core->display.StopBtn);

    // The system reset is the same start command on the line.
    rig.commands.BtnSbrosClick();
    rig.Drain();
    EXPECT_EQ(rig.port.requests.back(), start);
}

// The station test: the controller runs it, refuses motor commands meanwhile (which tells the
// panel the test runs), and ends it at the next press.
TEST(PanelCommands, StationTestAgainstTheController) {
    OperatorRig rig;
    rig.StartUp();
    rig.commands.TestBtnClick();
    rig.Drain();
    EXPECT_TRUE(rig.sim.TestRunning());
    EXPECT_EQ(rig.core->display.TestCaption, "С&топ тест                  ");
    rig.commands.StartBtnClick();
    rig.Step(); // "Идет тест станции": the start is dropped
    EXPECT_EQ(rig.core->display.InPanel, "Идет тест станции");
    EXPECT_EQ(rig.unit->TestIdle, 0);
    EXPECT_EQ(rig.queue.Count(), 0u);
    rig.commands.TestBtnClick();
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{7, 69, 1, 11}}));
    rig.Drain();
    EXPECT_FALSE(rig.sim.TestRunning());
    EXPECT_EQ(rig.unit->TestIdle, 1);
    EXPECT_EQ(rig.core->display.TestCaption, "&Тест станции            ");
}

// The operator's commands take a press only while the controller answers: not while the link
// repeats an unanswered request, and after a lost link not before a state answer has come over
// the link found again; the set-point writes wait further for the set points, which the panel
// asks for with that first state. Until then the motor's buttons are off, and a press queues
// nothing and beeps.
TEST(PanelCommands, CommandsWaitForALiveLinkTheStateAndTheSetPoints) {
    struct Press {
        const char* name;
        std::function<void(OperatorRig&)> press;
        std::vector<QueuedCommand> queued;
        bool write; // waits for the set points too
    };
    const auto enter = [](OperatorRig& r) {
        r.editor.Text(Row(35)) = "45";
        r.editor.CSpinEdit1KeyDown(Row(35), 13);
    };
    const auto batch = [](OperatorRig& r) {
        r.editor.controls[Row(36)].checked = true;
        r.editor.Text(Row(36)) = "5";
        r.editor.BitBtn1Click();
    };
    const auto tarringZero = [](OperatorRig& r) {
        r.unit->TarringReady = 1;
        r.core->display.Riz = "123";
        r.core->BtnStartRizClick();
    };
    const Press presses[] = {
        {"StartBtn", [](OperatorRig& r) { r.commands.StartBtnClick(); }, {{5, 0, 0, 11}}, false},
        {"ReversBtn", [](OperatorRig& r) { r.commands.ReversBtnClick(); }, {{4, 4, 0, 11}}, false},
        {"StopBtn", [](OperatorRig& r) { r.commands.StopBtnClick(); }, {{6, 0, 0, 11}}, false},
        {"TestBtn", [](OperatorRig& r) { r.commands.TestBtnClick(); }, {Setpoint(69, 1)}, false},
        {"BtnSbros", [](OperatorRig& r) { r.commands.BtnSbrosClick(); }, {{5, 16, 0, 11}}, false},
        {"ResetSetup",
         [](OperatorRig& r) { r.commands.ResetSetupClick(); },
         {Setpoint(70, 0)},
         true},
        {"NullParVD", [](OperatorRig& r) { r.commands.NullParVDClick(); }, {Setpoint(71, 0)}, true},
        {"Enter in the editor", enter, {Setpoint(35, 45)}, true},
        {"Batch", batch, {Setpoint(36, 5)}, true},
        {"Tarring's zero", tarringZero, {Setpoint(1, 123)}, true},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        OperatorRig rig;
        rig.OpenEditor(7354);
        rig.queue.Clear();
        const PanelDisplay& d = rig.core->display;
        ASSERT_TRUE(d.StartBtn && d.ReversBtn && d.TestBtn && d.BtnSbros);

        rig.link.unanswered = true; // a request is being repeated
        p.press(rig);
        EXPECT_EQ(rig.queue.Count(), 0u);
        EXPECT_EQ(rig.host.beeps, 1);
        EXPECT_EQ(d.TestCaption, "&Тест станции            ");
        EXPECT_FALSE(d.BtnStartRizDown);

        rig.editorWindow.LinkLost();
        EXPECT_FALSE(d.StartBtn || d.ReversBtn || d.StopBtn || d.TestBtn || d.BtnSbros);
        rig.link.unanswered = false; // the device answers again, its state not yet known
        p.press(rig);
        EXPECT_EQ(rig.queue.Count(), 0u);
        EXPECT_EQ(rig.host.beeps, 2);

        // The state: the motor stands; the passwords and the set points are asked for again.
        rig.Step();
        EXPECT_TRUE(d.StartBtn && d.ReversBtn && d.TestBtn && d.BtnSbros);
        EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{8, 0, 0, 15}, {1, 0, 0, 12}}));
        if (p.write) {
            p.press(rig);
            EXPECT_EQ(rig.queue.Count(), 2u);
            EXPECT_EQ(rig.host.beeps, 3);
            rig.Drain(); // the set points
        }
        const std::size_t before = rig.queue.Count();
        p.press(rig);
        EXPECT_EQ(Queued(rig.queue, before), p.queued);
        EXPECT_EQ(rig.host.beeps, p.write ? 3 : 2);
        EXPECT_TRUE(rig.host.told.empty());
    }
}

// The station test goes out once: its answer lost, it is not repeated (each write toggles the
// test) but the station's state is read, and the panel says so until the test's next answer.
TEST(PanelCommands, AStationTestWithoutAnswerIsReadNotRepeated) {
    OperatorRig rig;
    rig.StartUp();
    rig.commands.TestBtnClick();
    std::uint8_t code = 0;
    rig.mek.SendCommand(code);
    rig.mek.AnswerLost();
    const PanelDisplay& d = rig.core->display;
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{2, 0, 0, 13}}));
    EXPECT_EQ(d.ErrPanel, kTestUnanswered);
    EXPECT_TRUE(d.ErrVisible);
    EXPECT_EQ(d.TestCaption, "&Тест станции            ");
    rig.Drain();
    EXPECT_EQ(d.ErrPanel, kTestUnanswered); // the state read leaves it

    rig.commands.TestBtnClick(); // the operator decides: the word goes
    EXPECT_FALSE(d.ErrVisible);
    EXPECT_EQ(Queued(rig.queue), std::vector{Setpoint(69, 1)});
}

TEST(PanelCommands, CounterResetsAndFactorySetPointsReachTheController) {
    OperatorRig rig;
    rig.OpenEditor(2222);
    rig.commands.ReSetupClick();
    rig.commands.NullParVDClick();
    rig.Drain();
    // Each reset is answered with the set points, the passwords come again.
    EXPECT_EQ(rig.queue.Count(), 0u);
    EXPECT_EQ(rig.core->display.InPanel.empty(), false);
    EXPECT_NE(rig.core->display.InPanelColour, platform::clRed);
}
