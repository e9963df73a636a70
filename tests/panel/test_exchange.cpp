// The panel's exchange loop behind the real link object, against the simulated controller:
// the start-up handshake, the set points and parameters as they arrive, the acknowledgement
// statuses, the access codes and the panel's life across windows.
#include "link/Frame.h"
#include "link/O_prot.h"
#include "tests/panel/exchange_rig.h"
#include "tests/panel/golden_frames.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace panel;
using namespace paneltest;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Ack(std::uint8_t status) {
    const std::uint8_t data[] = {status};
    return stationlink::BuildFrame(54, 0x0B, data);
}

} // namespace

TEST(PanelExchange, StartUpLogsInLearnsTheVersionAndShowsModeZero) {
    ExchangeRig rig;
    EXPECT_FALSE(rig.created);
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{2, 0, 0, 13}, {8, 0, 0, 15}}));
    rig.Step();
    EXPECT_EQ(rig.port.requests[0], Hex(kCurrentRequest));
    rig.Step(); // passwords: log in with the second code, then ask for mode 5
    EXPECT_EQ(rig.port.requests[1][3], 0xA4);
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{Setpoint(44, 2222), Setpoint(45, 5)}));
    rig.Steps(2);
    EXPECT_EQ(rig.sim.LoginLevel(), 3);
    // Set points before the version is known change nothing.
    EXPECT_EQ(SetpointCell(rig, 31), "");
    EXPECT_EQ(rig.core->window.ControllerVersion, 0);
    rig.StartUp();
    ASSERT_EQ(rig.port.requests.size(), 9u);
    const Bytes modes = {rig.port.requests[3][6], rig.port.requests[5][6], rig.port.requests[7][6]};
    EXPECT_EQ(modes, (Bytes{5, 6, 0})); // set point 45: modes 5, 6, then 0
    EXPECT_EQ(rig.core->window.ControllerVersion, 105);
    EXPECT_EQ(rig.core->window.DisplayMode, 0);
    EXPECT_TRUE(rig.core->display.PasswordPanel);
    EXPECT_EQ(rig.core->Par0.Cell(2, 1), PadLeft("2910"));
    EXPECT_EQ(rig.core->Par0.Cell(2, 14), PadLeft("05.03.2024"));
    EXPECT_EQ(SetpointCell(rig, 31), PadLeft("2910"));
    EXPECT_EQ(rig.core->ParValue(5, 1), "1");   // the motor type on the way
    EXPECT_EQ(rig.core->ParValue(6, 2), "105"); // the version on the way
    EXPECT_EQ(rig.core->window.MotorTypeCode, 1);
    EXPECT_EQ(rig.core->ShownPage(), kTabSheet0);
    EXPECT_TRUE(rig.host.pages.size() == 1); // page 0 only, at creation
    // The version is learned once: a later mode-6 answer with another version changes nothing.
    rig.sim.SetParam(6, 2, 99);
    rig.core->window.DisplayMode = 6;
    rig.Deliver(rig.sim.ParameterFrame()); // the controller still reports mode 0's layout
    EXPECT_EQ(rig.core->window.ControllerVersion, 105);
}

TEST(PanelExchange, SecondCodeZeroStillLearnsTheVersion) {
    ExchangeRig rig({.code2 = 0});
    rig.StartUp();
    EXPECT_EQ(rig.core->window.ControllerVersion, 105);
    EXPECT_EQ(rig.core->window.DisplayMode, 0);
    EXPECT_TRUE(rig.ModeZeroShown());
}

TEST(PanelExchange, VersionDecidesPadAndWellNumbers) {
    struct Case {
        std::uint16_t version;
        std::uint16_t learned;
        const char* pad;
        const char* well;
        bool word;
        std::int16_t limit;
    };
    for (const Case& c : {Case{0, 104, "Номер куста", "Номер скважины", true, 9999},
                          Case{104, 104, "Номер куста", "Номер скважины", true, 9999},
                          Case{103, 103, "Резерв", "Резерв", false, 255}}) {
        SCOPED_TRACE(c.version);
        ExchangeRig rig({.version = c.version});
        rig.sim.SetSetpoint(42, 200);
        rig.sim.SetSetpoint(43, 17);
        rig.StartUp();
        ASSERT_EQ(rig.core->window.ControllerVersion, c.learned);
        EXPECT_EQ(rig.core->window.PadWellPending, 0);
        for (const SetupRecord& r : rig.core->SetupRecords()) {
            if (r.NumbSetup != 42 && r.NumbSetup != 43)
                continue;
            EXPECT_EQ(r.NameSetup, r.NumbSetup == 42 ? c.pad : c.well);
            EXPECT_EQ(r.SizeSetup, c.word);
            EXPECT_EQ(r.MaxSetup, c.limit);
        }
        EXPECT_EQ(rig.core->display.MestoUstTab, c.word);
        EXPECT_EQ(rig.core->display.Kust, "200");
        EXPECT_EQ(rig.core->display.Skv, "17");
        EXPECT_EQ(SetpointCell(rig, 66), PadLeft("2000")); // the rest of the layout follows
        EXPECT_EQ(rig.core->Ustavky.Cell(1, 15), c.pad);
    }
}

TEST(PanelExchange, SetPointsDriveModeCyclogramTelemetryAndPackage) {
    ExchangeRig rig;
    rig.StartUp();
    EXPECT_FALSE(rig.core->display.LCycle);
    EXPECT_FALSE(rig.core->display.TabVisible[kRej3Sheet]);

    rig.sim.SetSetpoint(46, 256); // low byte 0: no cyclogram
    rig.sim.SetSetpoint(47, 30);
    rig.sim.SetSetpoint(48, 40000);
    rig.sim.SetSetpoint(61, 7);
    rig.sim.SetSetpoint(62, 1);
    rig.Deliver(rig.sim.SetpointFrame());
    EXPECT_FALSE(rig.core->display.LCycle);
    EXPECT_EQ(SetpointCell(rig, 48), PadLeft("40000")); // its true value, not "9999"
    EXPECT_EQ(rig.core->display.DopN, "7");
    EXPECT_TRUE(rig.core->display.TabVisible[kRej3Sheet]);
    EXPECT_TRUE(rig.core->display.LTMS);
    rig.sim.SetSetpoint(46, 5);
    rig.Deliver(rig.sim.SetpointFrame());
    EXPECT_TRUE(rig.core->display.LCycle);

    // The controller reports mode 3: the telemetry page comes up and asks for nothing more.
    rig.sim.SetSetpoint(45, 3);
    rig.Deliver(rig.sim.SetpointFrame());
    EXPECT_EQ(rig.host.pages.back(), kRej3Sheet);
    EXPECT_EQ(rig.core->ShownPage(), kRej3Sheet);
    EXPECT_EQ(rig.core->window.ModeChanged, 0);
    EXPECT_EQ(rig.core->Par3.Cell(1, 3), "Вибрация по оси X");
    // No telemetry any more while its page is shown: back to page 0, which asks for mode 0.
    rig.sim.SetSetpoint(62, 0);
    rig.Deliver(rig.sim.SetpointFrame());
    EXPECT_EQ(rig.core->ShownPage(), kTabSheet0);
    EXPECT_FALSE(rig.core->display.TabVisible[kRej3Sheet]);
    EXPECT_EQ(Queued(rig.queue).back(), Setpoint(45, 0));

    // Last values live in memory only.
    const auto& values = rig.core->SetupValues();
    const auto& setup = rig.core->SetupRecords();
    for (std::size_t i = 0; i < setup.size(); ++i) {
        if (setup[i].NumbSetup == 48) {
            EXPECT_EQ(values[i], 40000);
        }
    }
}

TEST(PanelExchange, PageSixAlternatesModesFiveAndSix) {
    ExchangeRig rig({.motorType = 0});
    rig.StartUp();
    rig.host.ShowPage(kRej56Sheet);
    EXPECT_EQ(Queued(rig.queue).back(), Setpoint(45, 5));
    EXPECT_EQ(rig.core->display.vdBox.size(), 6u);
    std::vector<int> asked;
    for (int i = 0; i < 8; ++i) {
        rig.Step();
        if (rig.port.written[3] == 0x90)
            asked.push_back(rig.port.written[6]);
    }
    EXPECT_EQ(asked, (std::vector<int>{5, 6, 5, 6}));
    EXPECT_FALSE(rig.core->display.vdIndex); // motor type 0 names no motor
    EXPECT_EQ(rig.core->display.suIndex, 1u);
    EXPECT_EQ(rig.core->AcxPoints().size(), 3u);
    EXPECT_EQ(rig.core->AcxPoints()[1].seconds, 20u);
    EXPECT_EQ(rig.core->AcxPoints()[1].current, 45u);
    EXPECT_EQ(rig.host.acx, 3u);
    // Leaving the page empties the lists; coming back lists each type once.
    rig.host.ShowPage(kTabSheet0);
    EXPECT_TRUE(rig.core->display.vdBox.empty());
    rig.host.ShowPage(kRej56Sheet);
    EXPECT_EQ(rig.core->display.vdBox.size(), 6u);
}

TEST(PanelExchange, ModeTwoHexadecimalAndStatusBits) {
    ExchangeRig rig({.displayMode = 0});
    rig.StartUp();
    rig.host.ShowPage(kRej2Sheet);
    rig.sim.SetParam(2, 18, 0x1F);
    rig.Steps(2); // set point 45 = 2, then the parameters
    EXPECT_EQ(rig.core->Par2.Cell(2, 18), PadLeft("0x1F"));
    EXPECT_EQ(rig.core->Par2.Cell(2, 1), PadLeft("2910"));
    EXPECT_EQ(rig.core->Par2.Cell(2, 17), ""); // the heading row
    EXPECT_EQ(rig.host.statusBits, (std::vector<int>{31}));
}

// The motor commands wait for the station's state: a panel opens with Start, Reverse, Test and
// "Сброс системы" disabled, and the first state answer enables them by the enabling rules, even
// when it repeats the state an earlier panel of the run saw.
TEST(PanelExchange, MotorCommandsWaitForTheFirstState) {
    struct Case {
        std::uint8_t state;
        bool start, stop, test;
    };
    const Case cases[] = {
        {0x00, true, false, true},  // stopped, manual
        {0x05, false, true, false}, // running, right
        {0x02, true, true, false},  // stopped, automatic
    };
    for (const Case& c : cases) {
        ExchangeRig rig;
        rig.mek.Param().lastState = c.state; // an earlier panel saw this state
        const PanelDisplay& d = rig.core->display;
        EXPECT_FALSE(d.StartBtn || d.ReversBtn || d.StopBtn || d.TestBtn || d.BtnSbros);
        rig.sim.SetState(c.state);
        rig.Step(); // the current information: the first state answer
        EXPECT_EQ(d.StartBtn, c.start) << int(c.state);
        EXPECT_EQ(d.ReversBtn, c.start) << int(c.state);
        EXPECT_EQ(d.StopBtn, c.stop) << int(c.state);
        EXPECT_EQ(d.TestBtn, c.test) << int(c.state);
        EXPECT_EQ(d.BtnSbros, c.test) << int(c.state);
    }
}

TEST(PanelExchange, StateAndFaultDisplay) {
    ExchangeRig rig;
    rig.StartUp();
    const PanelDisplay& d = rig.core->display;
    EXPECT_EQ(d.ReversLabel, "Вращение ЛЕВОЕ");
    EXPECT_FALSE(d.StopBtn);
    rig.sim.SetState(0x07); // running, automatic, right
    rig.sim.SetFault(59);
    rig.Step();
    EXPECT_EQ(d.ReversLabel, "Вращение ПРАВОЕ");
    EXPECT_EQ(d.ReversColour, 0x008000FFu);
    EXPECT_EQ(d.RejLabel, "АВТОМАТИЧЕСКИЙ режим работы НОРК");
    EXPECT_TRUE(d.AnimateRunning);
    EXPECT_THAT(d.AnimateFile, ::testing::EndsWith("Clock_r.avi"));
    EXPECT_FALSE(d.StartBtn);
    EXPECT_TRUE(d.StopBtn);
    EXPECT_FALSE(d.TestBtn);
    EXPECT_FALSE(d.BtnSbros);
    EXPECT_TRUE(d.ErrVisible);
    EXPECT_EQ(d.ErrPanel, "E59 Сопротивление изоляции ниже допуска");
    EXPECT_EQ(d.ErrHint, "Проверьте изоляцию кабеля и двигателя");
    EXPECT_EQ(rig.mek.Param().rotation, 1);
    rig.sim.SetFault(200); // not in the table: the text stays
    rig.Step();
    EXPECT_EQ(d.ErrPanel, "E59 Сопротивление изоляции ниже допуска");
    EXPECT_TRUE(d.ErrVisible);
    rig.sim.SetFault(0);
    rig.Step();
    EXPECT_FALSE(d.ErrVisible);
}

// Tarring is open only to an operator who really logged in with the second code, not when an
// untouched entry (0) equals a second code of 0.
TEST(PanelExchange, TarringTabOnlyAfterARealLogIn) {
    ExchangeRig rig({.code2 = 0});
    rig.StartUp();
    rig.sim.SetState(0x02);
    rig.Step();
    rig.sim.SetState(0x00);
    rig.Step();
    EXPECT_FALSE(rig.core->display.RizTab);

    ExchangeRig logged;
    logged.StartUp();
    logged.unit->EnteredCode = 2222;
    logged.unit->PanelAccessLevel = 3;
    logged.sim.SetState(0x01);
    logged.Step();
    EXPECT_FALSE(logged.core->display.RizTab);
    logged.sim.SetState(0x00);
    logged.Step();
    EXPECT_TRUE(logged.core->display.RizTab);
}

TEST(PanelExchange, TarringReadingInModeOne) {
    ExchangeRig rig;
    rig.StartUp();
    rig.core->DopControlChange(kRizSheet); // asks for mode 1
    rig.sim.SetRaw(1, {0x01, 0x2C});
    rig.core->display.BtnStartRizDown = true;
    rig.Steps(2);
    EXPECT_EQ(rig.core->display.Riz, "300");
    EXPECT_EQ(rig.core->display.BtnStartRizCaption, "Зако&нчить тарировку");
    EXPECT_FALSE(rig.core->display.BtnStartRizDown);
    EXPECT_EQ(rig.unit->TarringReady, 1);
}

TEST(PanelExchange, AcknowledgementStatuses) {
    ExchangeRig rig;
    rig.StartUp();
    const auto refuse = [&](std::uint8_t status) {
        rig.queue.Clear();
        rig.queue.Add(7, 52, 12, 900);
        rig.core->window.AnswerState = stationlink::kAnswerAck;
        rig.link.SetFrame(Ack(status));
        rig.core->ApplicationEvents1Idle();
    };
    for (std::uint8_t status : {20, 22, 99}) {
        refuse(status);
        EXPECT_EQ(rig.queue.Count(), 0u) << int(status);
    }
    EXPECT_EQ(rig.unit->TestIdle, 0);
    EXPECT_EQ(rig.core->display.InPanel, "Идет тест станции");

    // Not logged in while a mode request is pending: log in again, ask again.
    rig.unit->ModeRequestPending = 1;
    rig.core->window.DisplayMode = 3;
    rig.core->display.TabVisible[kSetupSheet] = true;
    refuse(21);
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{Setpoint(44, 2222), Setpoint(45, 3)}));
    EXPECT_TRUE(rig.core->display.TabVisible[kSetupSheet]);
    EXPECT_EQ(rig.unit->TestIdle, 1);
    EXPECT_EQ(rig.core->display.TestCaption, "&Тест станции            ");
    EXPECT_EQ(rig.core->display.InPanelColour, platform::clRed);
    // Without a pending request: the editor's tab goes, nothing is queued.
    rig.unit->ModeRequestPending = 0;
    refuse(21);
    EXPECT_EQ(rig.queue.Count(), 0u);
    EXPECT_FALSE(rig.core->display.TabVisible[kSetupSheet]);

    // The speed changed (the download page reopens the port): nothing dropped.
    refuse(128);
    EXPECT_EQ(rig.queue.Count(), 1u);
    EXPECT_EQ(rig.core->display.InPanelColour, platform::clTeal);

    // No data and no download page: back to 9600 baud.
    refuse(2);
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{{10, 0, 0, 11}}));
    refuse(77);
    EXPECT_EQ(rig.core->display.InPanel, "");
    EXPECT_EQ(rig.core->display.InPanelColour, platform::clRed);
}

TEST(PanelExchange, DataBlockWithoutWriterIsDroppedAndTheLinkGoesOn) {
    ExchangeRig rig;
    rig.StartUp();
    rig.link.state = stationlink::kAnswerDone;
    rig.core->window.AnswerState = stationlink::kAnswerBlock;
    rig.core->ApplicationEvents1Idle();
    EXPECT_EQ(rig.link.state, stationlink::kReadyToSend);
    EXPECT_EQ(rig.core->window.AnswerState, 0);
}

TEST(PanelExchange, ParametersOnTheDownloadPageOnlyShowTheState) {
    ExchangeRig rig;
    rig.StartUp();
    rig.host.ShowPage(kTabSheetSave);
    rig.sim.SetParam(0, 1, 1234);
    rig.sim.SetState(0x01);
    rig.Step();
    EXPECT_EQ(rig.core->Par0.Cell(2, 1), PadLeft("2910"));
    EXPECT_TRUE(rig.core->display.AnimateRunning);
}

TEST(PanelExchange, AccessCodesAreCheckedAgainstTheCurrentCodes) {
    ExchangeRig rig({.code1 = 5, .code2 = 5});
    rig.StartUp();
    UnitState& u = *rig.unit;
    EXPECT_TRUE(u.IsValidCode(7354));
    EXPECT_TRUE(u.IsValidCode(5));
    for (std::uint32_t code : {0u, 1u, 10000u, 99999u})
        EXPECT_FALSE(u.IsValidCode(code)) << code;
    // The first code changes; the second, equal to the old first, still opens the panel.
    rig.Deliver(stationlink::BuildFrame(54, 0x70, Bytes{0, 6, 0, 5}));
    EXPECT_TRUE(u.IsValidCode(5));
    EXPECT_TRUE(u.IsValidCode(6));
    // An unchanged second code queues nothing once the version is known.
    rig.queue.Clear();
    rig.Deliver(stationlink::BuildFrame(54, 0x70, Bytes{0, 6, 0, 5}));
    EXPECT_EQ(rig.queue.Count(), 0u);
    rig.Deliver(stationlink::BuildFrame(54, 0x70, Bytes{0, 6, 0, 9}));
    EXPECT_EQ(Queued(rig.queue), (std::vector<QueuedCommand>{Setpoint(44, 9)}));
    EXPECT_FALSE(u.IsValidCode(5));

    for (std::uint16_t setting : {std::uint16_t{0}, std::uint16_t{10000}}) {
        ExchangeRig other({}, nullptr);
        other.unit->FullAccessCode = setting;
        EXPECT_FALSE(other.unit->IsValidCode(setting)) << setting;
        EXPECT_FALSE(other.unit->IsValidCode(7354));
    }
}

TEST(PanelExchange, SecondPanelStartsFromTheDefaults) {
    auto unit = std::make_shared<UnitState>();
    {
        ExchangeRig first({}, unit);
        first.StartUp();
        unit->PageGraphSet[kGraphPage0].reset(1);
        unit->PageGraphSet[kGraphPage0].set(9);
        unit->PanelAccessLevel = 4;
        unit->EnteredCode = 1111;
        first.core->FormDestroy();
        EXPECT_TRUE(unit->PageGraphSet[kGraphPage0].none());
        EXPECT_TRUE(unit->PieParams.none());
    }
    ExchangeRig second({.code1 = 3, .code2 = 4}, unit);
    EXPECT_EQ(unit->PageGraphSet[kGraphPage0], ParamSet().set(1).set(2).set(3));
    EXPECT_EQ(unit->PageGraphSet[kGraphMode2], ParamSet().set(1).set(5).set(6));
    EXPECT_EQ(unit->PageGraphSet[kGraphMode3], ParamSet().set(3).set(5).set(7));
    EXPECT_EQ(unit->PieParams, ParamSet().set(19).set(21).set(23));
    EXPECT_EQ(unit->PanelAccessLevel, 0);
    EXPECT_EQ(unit->DeviceCode1, 0);
    EXPECT_EQ(unit->EnteredCode, 1111u); // kept across windows
    EXPECT_FALSE(unit->IsValidCode(1111));
    EXPECT_EQ(unit->GridPrepared[kPreparedPar0], 1); // prepared again by this window
    second.StartUp();
    EXPECT_EQ(second.core->Par0.Cell(1, 2), "Ток двигателя");
    EXPECT_TRUE(second.ModeZeroShown());
}

// Without the description the panel says so and every consumer goes on without it.
TEST(PanelExchange, MissingDescriptionIsHandledEverywhere) {
    ExchangeRig rig({}, nullptr, false);
    ASSERT_TRUE(rig.created);
    EXPECT_FALSE(rig.core->DatabaseActive());
    rig.Steps(12);
    for (const Bytes& f : {Hex(kMode0), Hex(kSetpoints), Hex(kPasswords), Ack(2), Ack(21)})
        rig.Deliver(f);
    rig.core->window.AnswerState = stationlink::kAnswerBlock;
    rig.core->ApplicationEvents1Idle();
    for (int page = 0; page < kPageCount; ++page)
        rig.host.ShowPage(page);
    rig.sim.SetFault(56);
    rig.Step();
    EXPECT_TRUE(rig.core->display.ErrVisible);
    EXPECT_EQ(rig.core->window.ControllerVersion, 0);
    EXPECT_EQ(rig.core->Par0.RowCount(), 2);
    EXPECT_FALSE(rig.core->SetupSource());
    EXPECT_FALSE(rig.core->ParValue(0, 1));
}

TEST(PanelExchange, PlaceFileValuesComeFromTheLastAnswers) {
    ExchangeRig rig;
    EXPECT_FALSE(rig.core->ParValue(0, 17)); // unknown until an answer brings it
    rig.StartUp();
    EXPECT_EQ(rig.core->ParValue(0, 17), "123456");
    const auto values = rig.core->SetupSource();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->params, (std::array<std::uint32_t, 4>{42, 123456, 15321, 9876}));
    ASSERT_EQ(values->setpoints.size(), rig.core->SetupRecords().size());
    EXPECT_FALSE(values->setpoints[0]); // heading
    EXPECT_EQ(values->setpoints[1], 2910);
}

TEST(PanelSettings, FullAccessCodeFromTheIniFile) {
    testsupport::TempDir dir;
    const auto ini = dir.path() / "mek.INI";
    EXPECT_EQ(ReadFullAccessCode(ini), 7354); // no file
    struct Case {
        const char* text;
        std::uint16_t code;
    };
    for (const Case& c :
         {Case{"[port]\r\nname=COM1\r\n", 7354}, Case{"[access]\r\ncode=\r\n", 7354},
          Case{"[ACCESS]\r\nCode=1234\r\n", 1234}, Case{"[access]\r\ncode=0\r\n", 0},
          Case{"[access]\r\ncode=12000\r\n", 12000}, Case{"[access]\r\ncode=70000\r\n", 0},
          Case{"[access]\r\ncode=abc\r\n", 0}, Case{"[access]\r\ncode=-5\r\n", 0}}) {
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << c.text;
        EXPECT_EQ(ReadFullAccessCode(ini), c.code) << c.text;
    }
}
