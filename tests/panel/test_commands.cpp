// The operator's commands: what each control queues and what it changes at once, and the
// motor and the station test driven against the simulated controller.
#include "link/Frame.h"
#include "tests/panel/operator_rig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace panel;
using namespace paneltest;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::size_t kCreated = 2; // FormCreate's current information and passwords

using Handler = void (PanelCommands::*)();

} // namespace

TEST(PanelCommands, EachControlQueuesItsCommands) {
    struct Case {
        const char* name;
        Handler handler;
        std::vector<QueuedCommand> queued;
    };
    const Case cases[] = {
        {"StartBtn", &PanelCommands::StartBtnClick, {{5, 0, 0, 11}}},
        {"ReversBtn", &PanelCommands::ReversBtnClick, {{4, 4, 0, 11}}}, // no answer yet: left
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
        (rig.commands.*c.handler)();
        EXPECT_EQ(Queued(rig.queue, kCreated), c.queued) << c.name;
    }
}

// "Сброс системы" goes out as the plain start command: the operator is asked first, and No
// sends nothing.
TEST(PanelCommands, SystemResetAsksFirst) {
    for (const bool yes : {false, true}) {
        OperatorRig rig;
        rig.host.confirm = yes;
        rig.commands.BtnSbrosClick();
        EXPECT_EQ(
            rig.host.questions,
            std::vector<std::string>{"Команда будет передана как пуск двигателя. Продолжить?"});
        const std::vector<QueuedCommand> start{{5, 16, 0, 11}};
        EXPECT_EQ(Queued(rig.queue, kCreated), yes ? start : std::vector<QueuedCommand>{});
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
    const std::string stop = "С&топ тест                  ";
    const std::string start = "&Тест станции            ";
    rig.commands.TestBtnClick();
    rig.commands.TestBtnClick(); // before any status: the same request again
    EXPECT_EQ(Queued(rig.queue, kCreated), (std::vector{Setpoint(69, 1), Setpoint(69, 1)}));
    EXPECT_EQ(rig.core->display.TestCaption, stop);
    EXPECT_EQ(rig.core->display.TestHint, "Остановить тест станции");
    rig.unit->TestIdle = 0;
    rig.commands.TestBtnClick();
    EXPECT_EQ(Queued(rig.queue, kCreated + 2), (std::vector<QueuedCommand>{{7, 69, 1, 11}}));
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
        rig.core->window.ControllerVersion = 105;
        rig.unit->DeviceCode1 = 1111;
        rig.unit->DeviceCode2 = 2222;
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

// The motor commands (start, reverse, station test, system reset, tarring start) take a press
// only while the controller answers: not while the link repeats an unanswered request, and
// after a lost link not before a state answer has come over the link found again. Until then
// their buttons are off and a press queues nothing and beeps.
TEST(PanelCommands, MotorCommandsWaitForALiveLinkAndTheMotorState) {
    struct Press {
        const char* name;
        std::function<void(OperatorRig&)> press;
        QueuedCommand queued;
    };
    const Press presses[] = {
        {"StartBtn", [](OperatorRig& r) { r.commands.StartBtnClick(); }, {5, 0, 0, 11}},
        {"ReversBtn", [](OperatorRig& r) { r.commands.ReversBtnClick(); }, {4, 4, 0, 11}},
        {"TestBtn", [](OperatorRig& r) { r.commands.TestBtnClick(); }, Setpoint(69, 1)},
        {"BtnSbros", [](OperatorRig& r) { r.commands.BtnSbrosClick(); }, {5, 16, 0, 11}},
        {"BtnStartRiz", [](OperatorRig& r) { r.core->BtnStartRizClick(); }, {5, 1, 0, 11}},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        OperatorRig rig;
        rig.StartUp();
        const PanelDisplay& d = rig.core->display;
        ASSERT_TRUE(d.StartBtn && d.ReversBtn && d.TestBtn && d.BtnSbros);

        rig.link.unanswered = true; // a request is being repeated
        p.press(rig);
        EXPECT_EQ(rig.queue.Count(), 0u);
        EXPECT_EQ(rig.host.beeps, 1);
        EXPECT_EQ(d.TestCaption, "&Тест станции            ");
        EXPECT_FALSE(d.BtnStartRizDown);

        rig.editorWindow.LinkLost();
        EXPECT_FALSE(d.StartBtn || d.ReversBtn || d.TestBtn || d.BtnSbros);
        rig.link.unanswered = false; // the device answers again, its state not yet known
        p.press(rig);
        EXPECT_EQ(rig.queue.Count(), 0u);
        EXPECT_EQ(rig.host.beeps, 2);

        rig.Step(); // the state: the motor stands
        EXPECT_TRUE(d.StartBtn && d.ReversBtn && d.TestBtn && d.BtnSbros);
        p.press(rig);
        EXPECT_EQ(Queued(rig.queue), std::vector{p.queued});
        EXPECT_EQ(rig.host.beeps, 2);
    }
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
