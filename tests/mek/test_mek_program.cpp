// The mek program itself, copied with the port library into a temporary program folder and run
// offscreen against the simulated station on a pseudo-terminal of a temporary port map.
#include "platform/single_instance.h"
#include "tests/mek/link_files.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using linktest::ReadFile;
using linktest::WriteFile;
using ::testing::HasSubstr;
using testsupport::SimDirection;
using testsupport::SimFrame;
using testsupport::SimStation;

extern char** environ;

namespace {

// One run of the program; killed at the end of the test if it is still running.
class Program {
public:
    // `cwdGone`: the current folder is removed once the program is in it.
    Program(const fs::path& exe, const fs::path& cwd, const std::vector<std::string>& env,
            bool cwdGone = false) {
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e)
            vars.emplace_back(*e);
        vars.insert(vars.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string path = exe.string();
        char* argv[] = {path.data(), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) == 0 && (!cwdGone || ::rmdir(cwd.c_str()) == 0))
                ::execve(path.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // The exit code once the program ended within the deadline.
    std::optional<int> WaitExit(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!status_ && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else
                std::this_thread::sleep_for(10ms);
        }
        return status_;
    }
    void Terminate() {
        ::kill(pid_, SIGTERM);
        WaitExit(5s);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// A program folder holding copies of mek and libkvint.so, with its own drive root, current
// folder, lock folder and message log.
struct ProgramFixture : ::testing::Test {
    ProgramFixture() {
        const fs::path bin = std::getenv("SL_BIN_DIR");
        fs::copy_file(bin / "mek", root / "prog" / "mek");
        fs::copy_file(bin / "libkvint.so", root / "prog" / "libkvint.so");
        WriteFile(root / "prog" / "MEK.INI", "[port]\r\nname=COM5\r\nincrease=1\r\n");
        env = {"QT_QPA_PLATFORM=offscreen", "STATIONLOG_DRIVE=" + (root / "drive").string(),
               "XDG_RUNTIME_DIR=" + (root / "run").string(),
               "STATIONLOG_MESSAGE_LOG=" + (root / "messages.log").string()};
    }
    std::unique_ptr<Program> Start(bool cwdGone = false) {
        return std::make_unique<Program>(root / "prog" / "mek", root / "work", env, cwdGone);
    }
    std::string Messages() const { return ReadFile(root / "messages.log"); }

    linktest::TempDir temp{"prog", "drive", "work", "run"};
    const fs::path& root = temp.path;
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
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    platform::SingleInstanceLock running("TFormConnect");
    ::unsetenv("XDG_RUNTIME_DIR");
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
