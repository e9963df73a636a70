// The controller falls silent while the operator acts, and answers again: what goes out on the
// line at the return, against the simulated controller on a pseudo-terminal.
#include "link/Frame.h"
#include "tests/panel/panel_link_rig.h"
#include "tests/support/editor_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace panel;
using namespace paneltest;
using testsupport::SimFrame;
using Frames = std::vector<SimFrame>;

namespace {

constexpr std::uint8_t kStartCode = 0x80;
constexpr std::uint8_t kSetpointCode = 0x90;
constexpr std::uint8_t kSetpointsRequest = 0x9C;
constexpr std::uint8_t kSpeedCode = 0xA0;
constexpr std::uint8_t kBlockCode = 0x98;
constexpr char kNoAnswer[] = "Нет ответа от внешнего устройства";

// The requests the controller answered, from index `from` of the log on.
Frames AnsweredFrom(const testsupport::SimStation& station, std::size_t from) {
    const Frames all = station.Requests();
    Frames answered;
    for (std::size_t i = from; i < all.size(); ++i)
        if (all[i].verdict == testsupport::SimVerdict::Answered)
            answered.push_back(all[i]);
    return answered;
}

// The set points written (code 0x90), by number.
std::vector<int> Written(const Frames& frames) {
    std::vector<int> numbers;
    for (const SimFrame& f : frames)
        if (f.Code() == kSetpointCode && f.bytes.size() > 4)
            numbers.push_back(f.bytes[4]);
    return numbers;
}

int Count(const Frames& frames, std::uint8_t code) {
    return static_cast<int>(std::ranges::count(frames, code, &SimFrame::Code));
}

void LogIn(PanelLinkRig& rig, const char* code) {
    rig.window->Access().PasswordEdit = code;
    rig.window->Access().PasswordEditDblClick();
}

// Logged in with the second code (set points and the factory restore open), the editor shown.
void OpenEditor(PanelLinkRig& rig) {
    LogIn(rig, "2222");
    ASSERT_TRUE(rig.RunUntil([&] { return rig.controller->LoginLevel() == 3; }));
    ASSERT_TRUE(rig.OperatorShows(kSetupSheet));
}

bool LossShown(const PanelLinkRig& rig) {
    return rig.panel->display.ErrPanel == kNoAnswer && !rig.link.Linked();
}

// The codes the panel logged in with (set point 44).
std::vector<int> LogIns(const Frames& frames) {
    std::vector<int> codes;
    for (const SimFrame& f : frames)
        if (f.Code() == kSetpointCode && f.bytes.size() > 6 && f.bytes[4] == kSetpointLogin)
            codes.push_back(stationlink::ReadWord(f.bytes, 5));
    return codes;
}

bool MotorRuns(const PanelLinkRig& rig) {
    return (rig.controller->State() & 1) != 0;
}

// Logged in with the second code, the insulation channel reading 300, the tarring page shown
// and the controller in its mode 1.
void OpenTarring(PanelLinkRig& rig) {
    LogIn(rig, "2222");
    ASSERT_TRUE(rig.RunUntil([&] { return rig.controller->LoginLevel() == 3; }));
    ASSERT_TRUE(rig.panel->display.RizTab);
    rig.controller->SetRaw(1, {0x01, 0x2C});
    rig.panel->DopControlChange(kRizSheet);
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.controller->DisplayMode() == 1 && rig.panel->display.Riz == "300"; }));
}

// "Сброс системы" asked; while the question is open `meanwhile` runs; then Yes, and what was
// queued goes out.
void SystemResetAnsweredYes(PanelLinkRig& rig, const std::function<void()>& meanwhile) {
    rig.host.confirm = true;
    rig.host.whileAsking = meanwhile;
    rig.window->Commands().BtnSbrosClick();
    rig.host.whileAsking = nullptr;
    ASSERT_EQ(rig.host.questions.size(), 1u);
    EXPECT_EQ(rig.host.beeps, 1);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.queue.Count() == 0; }));
}

// After the return the motor stands and the tarring page keeps mode 1, showing no mode-0 word
// (the motor's speed, 2910) as a reading.
void TarringKeptItsMode(PanelLinkRig& rig) {
    EXPECT_FALSE(MotorRuns(rig));
    EXPECT_EQ(rig.panel->window.DisplayMode, 1);
    EXPECT_TRUE(rig.RunUntil([&] { return rig.controller->DisplayMode() == 1; }));
    EXPECT_NE(rig.panel->display.Riz, "2910");
}

struct LostLinkCase {
    const char* name;
    // While the controller answers (it may fall silent meanwhile).
    std::function<void(PanelLinkRig&)> before;
    // Once the panel shows the loss.
    std::function<void(PanelLinkRig&)> whileLost;
    // Once the controller answered again.
    std::function<void(PanelLinkRig&)> back;
    // The requests answered since the loss was shown.
    std::function<void(PanelLinkRig&, const Frames&)> check;
};

const LostLinkCase kCases[] = {
    {"QuestionOpenAcrossTheLossThenYes",
     [](PanelLinkRig& rig) {
         // "Сброс системы" asks; the station falls silent and the loss is shown while the
         // question is open; then Yes.
         rig.host.confirm = true;
         rig.host.whileAsking = [&rig] {
             rig.station.Inject(testsupport::StationFault::Silence);
             ASSERT_TRUE(rig.RunUntil([&] { return LossShown(rig); }));
         };
         rig.window->Commands().BtnSbrosClick();
         rig.host.whileAsking = nullptr;
         EXPECT_EQ(rig.host.questions.size(), 1u);
         EXPECT_EQ(rig.host.beeps, 1);
     },
     nullptr, nullptr,
     [](PanelLinkRig& rig, const Frames& since) {
         EXPECT_EQ(Count(since, kStartCode), 0);
         EXPECT_EQ(rig.controller->State() & 1, 0); // the motor stands
     }},
    {"EnterOnASetPointWhileLost", OpenEditor,
     [](PanelLinkRig& rig) {
         SetupEditor& editor = rig.window->Editor();
         editor.Text(Row(35)) = "70";
         editor.CSpinEdit1KeyDown(Row(35), 13);
         EXPECT_EQ(rig.host.beeps, 1);
     },
     nullptr,
     [](PanelLinkRig& rig, const Frames& since) {
         EXPECT_EQ(Written(since), std::vector<int>{});
         EXPECT_NE(rig.controller->Setpoint(35), 70);
     }},
    {"FactoryRestoreWhileLost", OpenEditor,
     [](PanelLinkRig& rig) {
         rig.window->Commands().ResetSetupClick();
         rig.window->Commands().ReSetupClick();
         EXPECT_EQ(rig.host.beeps, 2);
     },
     nullptr,
     [](PanelLinkRig&, const Frames& since) { EXPECT_EQ(Written(since), std::vector<int>{}); }},
    {"DownloadStartWhileLost",
     [](PanelLinkRig& rig) { ASSERT_TRUE(rig.OperatorShows(kTabSheetSave)); },
     [](PanelLinkRig& rig) {
         rig.page->bbStartClick();
         EXPECT_EQ(rig.host.beeps, 1);
     },
     nullptr,
     [](PanelLinkRig& rig, const Frames& since) {
         EXPECT_EQ(Count(since, kSpeedCode) + Count(since, kBlockCode), 0);
         EXPECT_EQ(rig.rs.BaudRate(), 9600);
     }},
    {"TimeRowEnterAfterTheReturnWritesOnce", OpenEditor, nullptr,
     [](PanelLinkRig& rig) {
         rig.panel->display.TimeF = "23:59";
         rig.window->Editor().CSpinEdit1KeyDown(kRowTime, 13);
     },
     [](PanelLinkRig& rig, const Frames& since) {
         EXPECT_EQ(Written(since), std::vector<int>{49});
         const auto time = std::ranges::find(since, kSetpointCode, &SimFrame::Code);
         ASSERT_NE(time, since.end());
         EXPECT_EQ(stationlink::ReadWord(time->bytes, 5), 0x173B); // 23:59
         EXPECT_EQ(rig.host.beeps, 0);
     }},
    {"RotationLightsOnPageP2FollowTheStation",
     [](PanelLinkRig& rig) {
         ASSERT_TRUE(rig.OperatorShows(kRej2Sheet));
         const StatusLights& lights = rig.panel->statusLights;
         ASSERT_TRUE(rig.RunUntil([&] { return lights.Redraws(3) > 0; }));
         EXPECT_EQ(rig.panel->display.ReversLabel, "Вращение ЛЕВОЕ");
         EXPECT_FALSE(lights.Lit(3, 0)); // "Вращение вправо"
         EXPECT_TRUE(lights.Lit(3, 1));  // "Вращение влево"
     },
     [](PanelLinkRig& rig) { rig.controller->SetState(0x05); }, // turned right and runs
     nullptr,
     [](PanelLinkRig& rig, const Frames&) {
         const StatusLights& lights = rig.panel->statusLights;
         ASSERT_TRUE(rig.RunUntil([&] { return lights.Lit(3, 0); }));
         EXPECT_FALSE(lights.Lit(3, 1));
         EXPECT_TRUE(lights.Lit(3, 5)); // "Обороты в допуске"
         EXPECT_EQ(rig.panel->display.ReversLabel, "Вращение ПРАВОЕ");
     }},
    {"TarringStartAfterTheControllerRestartedInTheLoss", OpenTarring,
     [](PanelLinkRig& rig) { rig.controller->Restart(); }, // back in mode 0
     [](PanelLinkRig& rig) { rig.panel->BtnStartRizClick(); },
     [](PanelLinkRig& rig, const Frames&) { TarringKeptItsMode(rig); }},
    {"TarringPageOpenedWhileTheLinkRetries",
     [](PanelLinkRig& rig) {
         LogIn(rig, "2222");
         ASSERT_TRUE(rig.RunUntil([&] { return rig.controller->LoginLevel() == 3; }));
         rig.controller->SetRaw(1, {0x01, 0x2C});
         rig.station.Inject(testsupport::StationFault::Silence);
         ASSERT_TRUE(rig.RunUntil([&] { return rig.link.unanswered; }));
         rig.panel->DopControlChange(kRizSheet); // its mode-1 request goes with the loss
     },
     nullptr, [](PanelLinkRig& rig) { rig.panel->BtnStartRizClick(); },
     [](PanelLinkRig& rig, const Frames&) { TarringKeptItsMode(rig); }},
    {"TarringZeroAfterARestartAndANewLogIn",
     [](PanelLinkRig& rig) {
         OpenTarring(rig);
         ASSERT_FALSE(::testing::Test::HasFatalFailure());
         rig.panel->BtnStartRizClick();
         ASSERT_TRUE(rig.RunUntil([&] { return rig.unit.TarringReady == 1; }));
     },
     [](PanelLinkRig& rig) { rig.controller->Restart(); },
     [](PanelLinkRig& rig) {
         LogIn(rig, "2222");
         ASSERT_TRUE(rig.RunUntil([&] { return rig.controller->LoginLevel() == 3; }));
         rig.panel->BtnStartRizClick(); // "Закончить тарировку" before the loss
     },
     [](PanelLinkRig& rig, const Frames& since) {
         EXPECT_EQ(std::ranges::count(Written(since), 1), 0); // no zero of the channel
         EXPECT_NE(rig.controller->Setpoint(1), 2910);
         EXPECT_FALSE(MotorRuns(rig));
     }},
    {"SystemResetYesAfterTheStationTurnedAutomatic",
     [](PanelLinkRig& rig) {
         SystemResetAnsweredYes(rig, [&rig] {
             rig.controller->SetState(0x02);
             ASSERT_TRUE(rig.RunUntil([&] { return !rig.panel->display.BtnSbros; }));
         });
     },
     nullptr, nullptr, [](PanelLinkRig& rig, const Frames&) { EXPECT_FALSE(MotorRuns(rig)); }},
    {"SystemResetYesAfterAReturnIntoAutomatic",
     [](PanelLinkRig& rig) {
         SystemResetAnsweredYes(rig, [&rig] {
             rig.station.Inject(testsupport::StationFault::Silence);
             ASSERT_TRUE(rig.RunUntil([&] { return LossShown(rig); }));
             rig.controller->SetState(0x02);
             rig.station.Clear(testsupport::StationFault::Silence);
             ASSERT_TRUE(rig.RunUntil(
                 [&] { return rig.panel->StateHeard() && !rig.panel->display.BtnSbros; }));
         });
     },
     nullptr, nullptr, [](PanelLinkRig& rig, const Frames&) { EXPECT_FALSE(MotorRuns(rig)); }},
    {"LogInTypedInTheLossThenAnotherControllerAnswers", OpenEditor,
     [](PanelLinkRig& rig) {
         LogIn(rig, "2222");
         EXPECT_EQ(rig.host.beeps, 1);
         rig.controller->SetCodes(3333, 4444);
         rig.controller->Restart();
     },
     nullptr,
     [](PanelLinkRig& rig, const Frames& since) {
         for (int code : LogIns(since))
             EXPECT_TRUE(code != 1111 && code != 2222) << code;
         EXPECT_EQ(rig.unit.DeviceCode2, 4444);
         EXPECT_EQ(rig.unit.PanelAccessLevel, 0);
         EXPECT_EQ(rig.panel->ShownPage(), kTabSheet0);
         EXPECT_FALSE(rig.panel->display.TabVisible[kSetupSheet]);
         EXPECT_FALSE(rig.panel->display.RizTab);
         EXPECT_FALSE(rig.window->Access().ResetMemu.ResetSetup);
     }},
    {"StationTestAnswerCutOnce",
     [](PanelLinkRig& rig) {
         // Nothing in flight: the next request is the test, and its answer is cut.
         ASSERT_TRUE(rig.RunUntil([&] {
             return rig.queue.Count() == 0 && rig.link.state != stationlink::kRequestSent;
         }));
         rig.station.Inject(testsupport::StationFault::CutLine, 1);
         rig.window->Commands().TestBtnClick();
         ASSERT_TRUE(rig.RunUntil([&] { return rig.link.unanswered; }));
         ASSERT_TRUE(rig.RunUntil([&] { return !rig.link.unanswered && rig.queue.Count() == 0; }));
         EXPECT_EQ(rig.panel->display.ErrPanel, "Нет ответа на тест станции: команда не повторена");
     },
     nullptr, nullptr,
     [](PanelLinkRig& rig, const Frames&) {
         EXPECT_EQ(std::ranges::count(Written(rig.station.Requests()), 69), 1); // sent once
         EXPECT_TRUE(rig.controller->TestRunning());
     }},
};

void PrintTo(const LostLinkCase& c, std::ostream* os) {
    *os << c.name;
}

class LostLink : public ::testing::TestWithParam<LostLinkCase> {};

} // namespace

// The station falls silent and comes back; the case acts before, during or after the loss. At
// the return the panel reads the set points again before anything is written.
TEST_P(LostLink, NothingGoesOutBlindAtTheReturn) {
    const LostLinkCase& c = GetParam();
    PanelLinkRig rig;
    ASSERT_TRUE(rig.Connect());
    if (c.before)
        c.before(rig);
    ASSERT_FALSE(HasFatalFailure());
    rig.station.Inject(testsupport::StationFault::Silence);
    ASSERT_TRUE(rig.RunUntil([&] { return LossShown(rig); }));
    const std::size_t lost = rig.station.Requests().size();
    if (c.whileLost)
        c.whileLost(rig);
    rig.station.Clear(testsupport::StationFault::Silence);
    const auto answeredSince = [&](std::size_t n) {
        return rig.link.Linked() && AnsweredFrom(rig.station, lost).size() >= n;
    };
    ASSERT_TRUE(rig.RunUntil([&] { return answeredSince(3) && rig.panel->SetpointsHeard(); }));
    if (c.back)
        c.back(rig);
    const std::size_t settled = AnsweredFrom(rig.station, lost).size() + 4;
    ASSERT_TRUE(rig.RunUntil([&] { return answeredSince(settled) && rig.queue.Count() == 0; }));
    const Frames since = AnsweredFrom(rig.station, lost);
    const auto reread = std::ranges::find(since, kSetpointsRequest, &SimFrame::Code);
    const auto written = std::ranges::find(since, kSetpointCode, &SimFrame::Code);
    EXPECT_NE(reread, since.end());
    EXPECT_LT(reread - since.begin(), written - since.begin());
    c.check(rig, since);
}

INSTANTIATE_TEST_SUITE_P(Cases, LostLink, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
