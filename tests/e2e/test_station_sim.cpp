// The README's roads by hand, with build/tests/station_sim as the station: Plimo downloads the
// information block's day of records and Info's per-well window shows them as charts and
// diagrams; Mek's panel links to the simulated controller, shows changing readings, logs in,
// writes a set point and downloads the three kinds of accumulated information that Info then
// imports.
#include "link/Frame.h"
#include "link/StationFile.h"
#include "link/ui/FormConnect.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/Tree.h"
#include "main/views/Diagrams.h"
#include "main/views/ProtocolReports.h"
#include "main/views/ui/WPrev.h"
#include "main/views/ui/WSelData.h"
#include "main/views/ui/WSkvag.h"
#include "panel/ui/DownloadPageView.h"
#include "panel/ui/Mekushka.h"
#include "platform/codec.h"
#include "platform/serial_port.h"
#include "tests/support/child_program.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/hand_station.h"
#include "tests/support/import_run.h"
#include "tests/support/pty_port.h"
#include "tests/support/qt/panel_window_fixture.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/qt/shots.h"
#include "tests/support/temp_dir.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <set>
#include <stdlib.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const fs::path kBin = std::getenv("SL_BIN_DIR") ? std::getenv("SL_BIN_DIR") : "";

// The simulator's clock in these tests, and two hours later.
constexpr char kFirstRun[] = "2024-03-05 14:00:00.000";
constexpr char kSecondRun[] = "2024-03-05 16:00:00.000";

platform::DateTime At(const char* text) {
    return *platform::DateTime::fromText(text);
}

// The station as a simulator started at kFirstRun with no clock file made it.
const HandClock kClock = HandClock::StartedAt(At(kFirstRun));

std::uintmax_t MemoryBytes(std::uint8_t kind, const char* now = kFirstRun) {
    return HandBlocks(kind, kClock, kClock.Steps(At(now))).size() * stationlink::kDataBlockSize;
}

std::vector<GenRecord> Written(std::uint8_t kind, const char* now = kFirstRun) {
    return HandRecords(kind, kClock, kClock.Steps(At(now)));
}

std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::ranges::sort(texts);
    return texts;
}

std::uintmax_t FileSize(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

const fs::path kSimulator = kBin.parent_path() / "tests" / "station_sim";

// Waits until `file` holds `text`, the event loop running meanwhile.
bool WaitForText(const fs::path& file, std::string_view text) {
    return qttest::PollUntil([&] { return ReadText(file).find(text) != std::string::npos; }, 10000);
}

// station_sim run with `args` until it ends by itself: its exit code (nullopt when it still ran
// after 10 s) and what it printed.
std::pair<std::optional<int>, std::string> RunToEnd(const fs::path& dir,
                                                    const std::vector<std::string>& args) {
    const fs::path output = dir / "station_sim.out";
    std::optional<int> code;
    {
        ChildProgram sim(kSimulator, dir, {}, false, args, output);
        code = sim.WaitExit(10s);
    }
    return {code, ReadText(output)};
}

// The simulator on COM5 of a port map of its own, its description written beside Info first,
// what it prints in a file; ended at the end.
class HandStation : public ::testing::Test {
protected:
    // The simulator with its clock at `now`.
    void StartSimulator(std::vector<std::string> args, const char* now = kFirstRun) {
        const auto [described, said] =
            RunToEnd(temp.path(), {"--describe", (info.dir() / "info.cfg").string()});
        ASSERT_EQ(described, 0) << said;
        args.insert(args.begin(), "COM5");
        sim = std::make_unique<ChildProgram>(
            kSimulator, temp.path(),
            std::vector<std::string>{std::string("STATION_SIM_NOW=") + now}, false, args,
            temp.path() / "station_sim.log");
        ASSERT_TRUE(WaitForText(temp.path() / "station_sim.log", "Ctrl+C"))
            << ReadText(temp.path() / "station_sim.log");
    }
    void StopSimulator() {
        sim->Terminate();
        sim.reset();
    }

    // Plimo's download of the information block into the drive root's MailMEK, as Info starts
    // Plimo; returns once the file holds the whole memory.
    void PlimoDownload(std::uintmax_t bytes) {
        const fs::path prog = temp.path() / "prog";
        if (!fs::exists(prog)) {
            fs::create_directories(prog / "run");
            fs::permissions(prog / "run", fs::perms::owner_all);
            for (const char* file : {"plimo", "libkvint.so"})
                fs::copy_file(kBin / file, prog / file);
            WriteText(prog / "PLIMO.ini", "[port]\r\nname=COM5\r\n");
        }
        const fs::path file = info.driveDir() / "MailMEK" / "Par_1234.0";
        ChildProgram plimo(prog / "plimo", prog,
                           {"QT_QPA_PLATFORM=offscreen",
                            "XDG_RUNTIME_DIR=" + (prog / "run").string(),
                            "STATIONLOG_MESSAGE_LOG=" + (prog / "messages.log").string()});
        ASSERT_TRUE(qttest::PollUntil([&] { return FileSize(file) == bytes; }, 30000))
            << ReadText(temp.path() / "station_sim.log");
        plimo.Terminate();
        EXPECT_FALSE(fs::exists(prog / "messages.log")) << ReadText(prog / "messages.log");
    }
    void TearDown() override {
        if (sim)
            sim->Terminate();
        info::FreeWSelData();
        w.reset();
        session.reset();
        info::DM.reset();
        info::Cfg.reset();
    }

    // The per-well window of the imported block, as the main window opens it, its first load
    // run (the block's whole period).
    void OpenWindow() {
        StartInfoGlobals(info.programPath());
        ASSERT_TRUE(ImportFolder(*info::DM, *info::Cfg));
        session = std::make_unique<info::Session>(info.programPath().string());
        w = std::make_unique<info::TWSkvag>(*session);
        ASSERT_TRUE(w->InitScv(FirstBlockFilter(*info::DM), MainWindowTitle()));
        w->show();
        ASSERT_TRUE(qttest::PollUntil(
            [&] { return !w->Session().LoadPending && !w->Session().Busy; }, 20000));
    }

    // The window's title as the main window gives it for the first block of the tree.
    static std::string MainWindowTitle() {
        const info::KustRow pad = info::DM->Pads().at(0);
        const info::SkvagRow well = info::DM->Wells(pad.Id_kust).at(0);
        const int block = info::DM->BlocksOfWell(well.Id_skv).at(0);
        return info::PadText(pad) + ". " + info::WellText(well) + ". " +
               info::BlockText(info::DM->Blok(block), info::DM->Period(block, well.Id_skv)) + ". ";
    }

    TempDir temp;
    ProgramFolder info{""}; // its drive root is the one the link programs write into
    PortMap map;
    std::unique_ptr<ChildProgram> sim;
    std::unique_ptr<info::Session> session;
    std::unique_ptr<info::TWSkvag> w;
    platform::ScriptedMessages script;
};

// --describe writes the description and ends, with or without a port named beside it;
// --help prints the usage and ends; a wrong word ends with code 2. None starts a station.
TEST(StationSimCommandLine, DescribeAndHelpEndWithoutAStation) {
    TempDir temp;
    PortMap map;
    const fs::path file = temp.path() / "info.cfg";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string printed; // the start of it
        bool described;
    };
    const Case cases[] = {
        {{"--describe", file.string()}, 0, "Station description written to " + file.string(), true},
        {{"COM5", "--controller", "--describe", file.string()}, 0, "Station description", true},
        {{"--help"}, 0, "Usage: station_sim [COMn]", false},
        {{"-h"}, 0, "Usage: station_sim [COMn]", false},
        {{"--describe"}, 2, "", false},
        {{"--descibe", file.string()}, 2, "", false},
        {{"COMX"}, 2, "", false},
        {{"--describe", "/no/dir/x"},
         1,
         "station_sim: cannot write /no/dir/x: No such file or directory",
         false},
        {{"COM5", "--controller", "--tables", (temp.path() / "none.db").string()},
         1,
         "station_sim: no description tables of Mek at " + (temp.path() / "none.db").string(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        fs::remove(file);
        const auto [code, printed] = RunToEnd(temp.path(), c.args);
        EXPECT_EQ(code, c.code) << printed;
        EXPECT_TRUE(printed.starts_with(c.printed)) << printed;
        EXPECT_EQ(fs::exists(file), c.described);
        if (c.described) {
            EXPECT_EQ(ReadText(file), platform::utf8ToCp1251(HandDescription()));
        }
        EXPECT_TRUE(fs::is_empty(map.dir())) << "a station was started";
    }
}

// The simulator's COM link in the port map: a closed terminal (SIGHUP) ends the simulator and
// takes the link away; a simulator killed with -9 leaves nothing but its link, and that link is
// replaced at the next start, also when
// the system has given its pseudo-terminal's number to another terminal; a second simulator on
// a served port, and a link of the user's own, are refused and nothing changes.
TEST(StationSimPort, ALinkLeftBehindIsReplacedAndOthersAreLeftAlone) {
    TempDir temp;
    PortMap map;
    const fs::path com5 = map.dir() / "COM5";
    const auto start = [&](const std::string& log) {
        return std::make_unique<ChildProgram>(kSimulator, temp.path(), std::vector<std::string>{},
                                              false, std::vector<std::string>{"COM5"},
                                              temp.path() / log);
    };
    const auto serving = [&](const std::string& log) {
        return waitUntil(
            [&] { return ReadText(temp.path() / log).find("Ctrl+C") != std::string::npos; }, 10s);
    };
    const auto linkTarget = [&] {
        std::error_code ec;
        return fs::read_symlink(com5, ec);
    };

    auto killed = start("killed.log");
    ASSERT_TRUE(serving("killed.log")) << ReadText(temp.path() / "killed.log");
    ::kill(killed->Pid(), SIGKILL);
    killed->WaitExit(5s);
    ASSERT_TRUE(fs::is_symlink(com5));
    // Of the killed one only its link is left: nothing in the temporary folder.
    std::set<fs::path> temporary;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path()))
        temporary.insert(e.path());
    EXPECT_EQ(temporary, (std::set<fs::path>{temp.path(), map.dir()}));

    auto second = start("second.log");
    ASSERT_TRUE(serving("second.log")) << ReadText(temp.path() / "second.log");
    EXPECT_NE(ReadText(temp.path() / "second.log").find("which a simulator left behind"),
              std::string::npos);
    const fs::path served = linkTarget();
    EXPECT_TRUE(fs::exists(served));

    const auto [refused, said] = RunToEnd(temp.path(), {"COM5"});
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(said, "station_sim: " + com5.string() + " is served by another station_sim\n");
    EXPECT_EQ(linkTarget(), served);

    ::kill(second->Pid(), SIGHUP);
    EXPECT_EQ(second->WaitExit(5s), 0);
    EXPECT_FALSE(fs::is_symlink(com5));

    // A link left behind whose pseudo-terminal number another terminal now holds.
    const int other = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_TRUE(other >= 0 && ::grantpt(other) == 0 && ::unlockpt(other) == 0);
    fs::create_symlink(::ptsname(other), com5);
    auto third = start("third.log");
    ASSERT_TRUE(serving("third.log")) << ReadText(temp.path() / "third.log");
    EXPECT_NE(linkTarget(), fs::path(::ptsname(other)));
    third->Terminate();
    ::close(other);
    EXPECT_FALSE(fs::is_symlink(com5));

    fs::create_symlink("/dev/null", com5);
    const auto [own, ownSaid] = RunToEnd(temp.path(), {"COM5"});
    EXPECT_EQ(own, 1);
    EXPECT_EQ(ownSaid, "station_sim: " + com5.string() +
                           " exists already and is no simulator's link: remove it or name "
                           "another port\n");
    EXPECT_EQ(linkTarget(), fs::path("/dev/null"));
}

// Two runs of the simulator two hours apart: the second download holds the records of those
// hours besides the day the first one read, and the import stores each record once. The
// per-well window then shows the station's day: changing values, idle time, faults, the set
// points and the telemetry.
TEST_F(HandStation, EachRunServesTheRecordsWrittenSinceAndTheViewsShowThem) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    ASSERT_NO_FATAL_FAILURE(PlimoDownload(MemoryBytes(1)));
    StopSimulator();
    {
        InfoDatabase db(info.programPath());
        ASSERT_TRUE(ImportFolder(db.dm, db.cfg));
        EXPECT_EQ(Sorted(StoredBufs(db.dm)), Sorted(StoredHexes(Written(1))));
    }
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}, kSecondRun));
    EXPECT_NE(
        ReadText(temp.path() / "station_sim.log")
            .find("has written " + std::to_string(Written(1, kSecondRun).size()) + " records"),
        std::string::npos);
    ASSERT_GT(MemoryBytes(1, kSecondRun), MemoryBytes(1));
    ASSERT_NO_FATAL_FAILURE(PlimoDownload(MemoryBytes(1, kSecondRun)));
    StopSimulator();

    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Sorted(StoredBufs(*info::DM)), Sorted(StoredHexes(Written(1, kSecondRun))));
    EXPECT_TRUE(FileNames(info.driveDir() / "MailMEK").empty());

    // The speed changes from record to record, and the faults are marked.
    const info::ChartData& data = w->Charts().Data();
    ASSERT_GT(data.x.size(), 500u);
    std::set<double> speeds;
    for (double v : data.channel[0])
        if (!std::isnan(v))
            speeds.insert(v);
    EXPECT_GT(speeds.size(), 15u);
    EXPECT_FALSE(data.stars.empty());
    // The motor runs, stands and goes without supply; the faults and commands have bars.
    const info::StateTimeline& timeline = w->Timeline().Timeline();
    EXPECT_GT(timeline.Sums().running, timeline.Sums().stopped);
    EXPECT_GT(timeline.Sums().stopped, 0.2);
    EXPECT_GT(timeline.Sums().noPower, 0.0);
    EXPECT_LT(timeline.Sums().unknown, 0.05);
    const info::DiagramData diagrams = info::BuildDiagrams(timeline, *info::Cfg);
    EXPECT_EQ(diagrams.faults.size(), 4u);
    EXPECT_GE(diagrams.commands.size(), 3u);
    // Fault rows carry the set points, telemetry rows their values: none reads 10000.
    int faults = 0, telemetry = 0;
    info::DM->ForEachWork(info::WorkTable::Data, {}, [&](const info::WorkRow& row) {
        if (row.Id == 311) {
            ++faults;
            EXPECT_EQ(row.NumAt(info::WorkField("UIp")), 30);
            EXPECT_EQ(row.NumAt(info::WorkField("UZp")), 120);
            EXPECT_EQ(row.NumAt(info::WorkField("UN")), 2910);
        }
    });
    info::DM->ForEachWork(info::WorkTable::Par, {}, [&](const info::WorkRow& row) {
        if (row.Id == 301) {
            ++telemetry;
            for (const char* field : {"Ax", "Fx", "Az", "Fz", "Kalibr"})
                EXPECT_LT(row.NumAt(info::WorkField(field)).value_or(10000), 10000) << field;
        }
    });
    EXPECT_GT(faults, 5);
    EXPECT_GT(telemetry, 100);

    // The pages and the full report, for a person to look at, and the report's file name that
    // the README gives.
    for (auto [page, shot] : {std::pair{w->TabSheetGraphics, "sim_charts.png"},
                              std::pair{w->TabSheetDiagram, "sim_diagrams.png"},
                              std::pair{w->TabSheetFullProtocol, "sim_full_protocol.png"}}) {
        w->PageControl->setCurrentWidget(page);
        qttest::ProcessPending();
        EXPECT_TRUE(qttest::SaveShot(w.get(), shot));
    }
    w->FullPrt();
    ASSERT_TRUE(w->WPrev && w->WPrev->isVisible());
    ASSERT_TRUE(qttest::PollUntil([&] { return w->WPrev->PagesCounted; }, 20000));
    EXPECT_EQ(info::ReportFileName(w->WPrev->Prev->Document()->Definition(), ".pdf"),
              "Протокол_работы__Куст_12_Скважина_3_КСУ_№1234_версия_205.pdf");
    w->WPrev->resize(1280, 900);
    w->WPrev->ToolButton2Click();
    qttest::ProcessPending();
    EXPECT_TRUE(qttest::SaveShot(w->WPrev, "sim_full_report.png"));
    w->WPrev->BtExitClick();
    EXPECT_TRUE(script.shown.empty());
}

// "Очистить БСИ" empties the information block: the next download holds only what the station
// wrote after it, also in a later run.
TEST_F(HandStation, AnErasedBlockServesOnlyWhatWasWrittenAfterItAlsoInALaterRun) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}));
    {
        platform::SerialPort port;
        ASSERT_TRUE(port.open("COM5").ok());
        ASSERT_TRUE(port.configure({}).ok());
        const std::uint8_t none[] = {0};
        ASSERT_TRUE(port.write(stationlink::BuildFrame(154, 0x8A, none)).ok());
        ASSERT_TRUE(WaitForText(map.dir() / "station_sim-1234.clock", "erased="))
            << ReadText(temp.path() / "station_sim.log");
    }
    StopSimulator();
    ASSERT_NO_FATAL_FAILURE(StartSimulator({}, kSecondRun));
    const std::int64_t erasedAt = kClock.Steps(At(kFirstRun));
    const std::int64_t now = kClock.Steps(At(kSecondRun));
    ASSERT_NO_FATAL_FAILURE(
        PlimoDownload(HandBlocks(1, kClock, now, erasedAt).size() * stationlink::kDataBlockSize));
    StopSimulator();
    InfoDatabase db(info.programPath());
    ASSERT_TRUE(ImportFolder(db.dm, db.cfg));
    EXPECT_EQ(Sorted(StoredBufs(db.dm)),
              Sorted(StoredHexes(HandRecords(1, kClock, now, erasedAt))));
    EXPECT_GT(db.dm.CountEd({}), 60);
}

TEST_F(HandStation, MeksPanelOnTheSimulatedController) {
    ASSERT_NO_FATAL_FAILURE(
        StartSimulator({"--controller", "--tables", (kBin / "Tables" / "mek.db").string()}));
    paneltest::ProgramFolder mek; // Mek's folder: its settings name COM5
    InFolder cwd(mek.root / "work");
    stationlink::ConnectVariant variant = stationlink::MekVariant();
    variant.panel = panel::MekPanelFactory();
    auto form = std::make_unique<stationlink::TFormConnect>(variant, mek.root / "prog" / "mek",
                                                            mek.root / "work");
    form->show();
    ASSERT_TRUE(
        qttest::RunEventsUntil([&] { return paneltest::WindowFixture::Filled(*form); }, 15s))
        << ReadText(temp.path() / "station_sim.log");
    panel::TSaveForm* p = paneltest::MekFormFixture::Panel(*form);

    // The readings change while the panel looks.
    const std::string speed = paneltest::Cell(p->Par0, 2, 1);
    EXPECT_TRUE(
        qttest::RunEventsUntil([&] { return paneltest::Cell(p->Par0, 2, 1) != speed; }, 10s));

    // Log-in with the commissioning engineer's code, one set point written and read back.
    paneltest::TypeInto(p->PasswordEdit, "2222");
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return p->Core().unit.PanelAccessLevel == 3; }, 10s));
    paneltest::ClickTab(p, panel::kSetupSheet);
    ASSERT_EQ(p->MekControl->currentIndex(), panel::kSetupSheet);
    QLineEdit* overload = p->SetupSheet->rows[paneltest::Row(35)].edit;
    paneltest::TypeInto(overload, "45");
    QTest::keyClick(overload, Qt::Key_Return);
    EXPECT_TRUE(qttest::RunEventsUntil(
        [&] { return paneltest::SetpointCell(*p, 35) == panel::PadLeft("45"); }, 10s));

    // The three kinds of accumulated information.
    paneltest::ClickTab(p, panel::kTabSheetSave);
    ASSERT_EQ(p->MekControl->currentIndex(), panel::kTabSheetSave);
    panel::DownloadPageView* page = p->TabSheetSave;
    const fs::path mail = info.driveDir() / "MailMEK";
    const std::pair<const char*, std::uint8_t> files[] = {
        {"Par_1234.0", 1}, {"Tex_1234.0", 2}, {"Sys_1234.0", 3}};
    page->bbStart->click();
    ASSERT_TRUE(qttest::RunEventsUntil(
        [&] {
            return std::ranges::all_of(files, [&](const auto& f) {
                return FileSize(mail / f.first) == MemoryBytes(f.second);
            });
        },
        60s))
        << ReadText(temp.path() / "station_sim.log");
    EXPECT_TRUE(script.shown.empty());
    form.reset();

    InfoDatabase db(info.programPath());
    ASSERT_TRUE(ImportFolder(db.dm, db.cfg));
    std::vector<GenRecord> all;
    for (std::uint8_t kind : {1, 2, 3})
        std::ranges::copy(Written(kind), std::back_inserter(all));
    EXPECT_EQ(Sorted(StoredBufs(db.dm)), Sorted(StoredHexes(all)));
}

} // namespace
