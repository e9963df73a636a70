// The mek program itself, copied with the port library into a temporary program folder and run
// offscreen against the simulated station on a pseudo-terminal of a temporary port map.
#include "platform/single_instance.h"
#include "tests/support/child_program.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ReadText;
using testsupport::SimDirection;
using testsupport::SimFrame;
using testsupport::SimStation;
using testsupport::WriteText;

namespace {

// A program folder holding copies of mek and libkvint.so, with its own drive root, current
// folder, lock folder and message log.
struct ProgramFixture : ::testing::Test {
    ProgramFixture() {
        const fs::path bin = std::getenv("SL_BIN_DIR");
        fs::copy_file(bin / "mek", root / "prog" / "mek");
        fs::copy_file(bin / "libkvint.so", root / "prog" / "libkvint.so");
        WriteText(root / "prog" / "MEK.INI", "[port]\r\nname=COM5\r\nincrease=1\r\n");
        env = {"QT_QPA_PLATFORM=offscreen", "STATIONLOG_DRIVE=" + (root / "drive").string(),
               "XDG_RUNTIME_DIR=" + (root / "run").string(),
               "STATIONLOG_MESSAGE_LOG=" + (root / "messages.log").string()};
    }
    std::unique_ptr<testsupport::ChildProgram> Start(bool cwdGone = false) {
        return std::make_unique<testsupport::ChildProgram>(root / "prog" / "mek", root / "work",
                                                           env, cwdGone);
    }
    std::string Messages() const { return ReadText(root / "messages.log"); }

    testsupport::TempDir temp{"prog", "drive", "work", "run"};
    const fs::path& root = temp.path();
    bool runPrivate = (fs::permissions(root / "run", fs::perms::owner_all), true);
    std::vector<std::string> env;
    testsupport::PortMap map; // set in this process, inherited by the program
    testsupport::PtyPort pty{map, 5};
};

} // namespace

TEST_F(ProgramFixture, FindsTheInformationBlockAndDownloadsItsRecords) {
    SimStation station(pty, {.devices = {154}});
    auto mek = Start();
    // Search 54 and 77 in vain, link with 154, then the download window's speed change.
    ASSERT_TRUE(station.WaitFor(
        [](const std::vector<SimFrame>& log) {
            for (const SimFrame& f : log)
                if (f.direction == SimDirection::Answer && f.Code() == 0x68 && f.baud == 115200)
                    return true;
            return false;
        },
        15s));
    const std::vector<SimFrame> requests = station.Requests();
    ASSERT_GE(requests.size(), 10u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(requests[i].Address(), i < 4 ? 54 : 77) << i;
    EXPECT_EQ(requests[8].Address(), 154);
    EXPECT_EQ(requests[8].Code(), 0x88);
    EXPECT_EQ(requests[9].bytes,
              (std::vector<std::uint8_t>{0x9A, 0x00, 0x02, 0xA0, 0x04, requests[9].bytes[5],
                                         requests[9].bytes[6]}));
    EXPECT_TRUE(testsupport::waitUntil([&] { return fs::exists(root / "drive" / "MailMEK"); }, 3s));
    EXPECT_TRUE(fs::exists(root / "work" / "Index.dat"));
    ASSERT_TRUE(station.WaitFor(testsupport::LastBlockStored, 5s));
    EXPECT_EQ(Messages(), "");
    mek->Terminate();

    // Info's import files every record of the block's memory.
    const testsupport::ProgramFolder info(SimStation::SampleDescription());
    testsupport::InfoDatabase db(info.programPath());
    EXPECT_TRUE(testsupport::ImportFolder(db.dm, db.cfg, root / "drive" / "MailMEK"));
    EXPECT_THAT(testsupport::StoredBufs(db.dm),
                ::testing::UnorderedElementsAreArray(
                    testsupport::StoredHexes(SimStation::SampleRecords(154, 3))));
}

// An error while the window is built (here the current folder has gone) is shown in the
// standard error box, and the program ends with exit code 0.
TEST_F(ProgramFixture, ErrorWhileStartingIsShownAndEndsTheProgram) {
    SimStation station(pty, {});
    auto mek = Start(true);
    EXPECT_EQ(mek->WaitExit(10s), 0);
    EXPECT_THAT(Messages(), HasSubstr("current path"));
    EXPECT_TRUE(station.Log().empty());
}

TEST_F(ProgramFixture, SecondCopyEndsAtOnceAndShowsNothing) {
    const testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", (root / "run").string());
    platform::SingleInstanceLock running("TFormConnect");
    ASSERT_TRUE(running.acquired());
    SimStation station(pty, {});
    auto mek = Start();
    EXPECT_EQ(mek->WaitExit(5s), 0);
    EXPECT_EQ(Messages(), "");
    EXPECT_TRUE(station.Log().empty());
}

// A lock folder that cannot be used says nothing about another copy: Mek runs and polls.
TEST_F(ProgramFixture, UnusableLockFolderDoesNotStopTheProgram) {
    for (std::string& e : env)
        if (e.rfind("XDG_RUNTIME_DIR=", 0) == 0)
            e = "XDG_RUNTIME_DIR=" + (root / "run" / "missing" / "deeper").string();
    // Qt then keeps its runtime folder in the temporary folder: the test's own.
    env.push_back("TMPDIR=" + (root / "work").string());
    SimStation station(pty, {.devices = {54}});
    auto mek = Start();
    EXPECT_TRUE(
        station.WaitFor([](const std::vector<SimFrame>& log) { return !log.empty(); }, 10s));
    mek->Terminate();
}

TEST_F(ProgramFixture, MissingSettingsAreReportedAndEndTheProgram) {
    fs::remove(root / "prog" / "MEK.INI");
    auto mek = Start();
    EXPECT_EQ(mek->WaitExit(10s), 0);
    EXPECT_EQ(Messages(), "ВНИМАНИЕ! ОШИБКА!\t  Ошибка чтения файла MEK.ini! \n"
                          "Инсталлируйте систему заново!\n");
}

TEST_F(ProgramFixture, MissingLibraryIsReportedAndTheWindowStaysIdle) {
    SimStation station(pty, {});
    fs::remove(root / "prog" / "libkvint.so");
    auto mek = Start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !Messages().empty(); }, 10s));
    EXPECT_THAT(Messages(), HasSubstr("libkvint.so"));
    EXPECT_EQ(mek->WaitExit(1500ms), std::nullopt); // still running
    EXPECT_TRUE(station.Log().empty());
    mek->Terminate();
}

// A configured port that opens but is no serial device: a box names the port and its device,
// and the connection window stays (the program runs on) without sending anything.
TEST_F(ProgramFixture, PortThatIsNoSerialDeviceIsShownAndTheWindowStays) {
    map.link("COM6", "/dev/null");
    WriteText(root / "prog" / "MEK.INI", "[port]\r\nname=COM6\r\nincrease=1\r\n");
    SimStation station(pty, {.devices = {54}});
    auto mek = Start();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return Messages().find("Изменить настройки") != std::string::npos; }, 10s));
    EXPECT_THAT(Messages(), ::testing::StartsWith("ВНИМАНИЕ! ОШИБКА!\tПорт COM6 (/dev/null) не "
                                                  "является последовательным портом"));
    EXPECT_EQ(mek->WaitExit(1500ms), std::nullopt); // still running
    EXPECT_TRUE(station.Log().empty());
    mek->Terminate();
}

// The controller links: Mek opens its panel, which logs in, learns the controller's version
// through modes 5 and 6 and then keeps polling mode 0, with the set points in between.
TEST_F(ProgramFixture, ControllerOpensThePanelWhichPollsModeZero) {
    fs::create_directory(root / "prog" / "Tables");
    fs::copy_file(fs::path(std::getenv("SL_BIN_DIR")) / "Tables" / "mek.db",
                  root / "prog" / "Tables" / "mek.db");
    auto controller = std::make_shared<testsupport::SimController>(
        testsupport::ShippedMekTables(), testsupport::SimControllerOptions{.code2 = 2468});
    SimStation station(pty, {.devices = {54}, .controller = controller});
    auto mek = Start();
    // Two mode-0 answers after the display mode went back to 0.
    const auto polledModeZero = [](const std::vector<SimFrame>& log) {
        int afterMode0 = -1;
        for (const SimFrame& f : log) {
            if (f.direction != SimDirection::Request)
                continue;
            if (f.Code() == 0x90 && f.bytes[4] == 45 && f.bytes[6] == 0)
                afterMode0 = 0;
            else if (afterMode0 >= 0 && f.Code() == 0x94)
                ++afterMode0;
        }
        return afterMode0 >= 2;
    };
    ASSERT_TRUE(station.WaitFor(polledModeZero, 20s));
    std::vector<std::string> requests;
    for (const SimFrame& f : station.Requests()) {
        std::string r = std::to_string(f.Code());
        if (f.Code() == 0x90)
            r += ":" + std::to_string(f.bytes[4]) + "=" +
                 std::to_string(f.bytes[5] << 8 | f.bytes[6]);
        requests.push_back(r);
    }
    requests.resize(11);
    EXPECT_EQ(requests,
              (std::vector<std::string>{"136", "148", "164", "144:44=2468", "144:45=5", "148",
                                        "144:45=6", "148", "144:45=0", "148", "148"}));
    EXPECT_EQ(controller->LoginLevel(), 3);
    EXPECT_EQ(Messages(), "");
    mek->Terminate();
}
