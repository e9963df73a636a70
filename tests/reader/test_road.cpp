// The main road with the real programs: `plimo` downloads the simulated information block over
// a pseudo-terminal into the incoming folder, then Info's import files what came under its
// pads, wells and block and archives the files. Also how the program refuses to start.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "platform/single_instance.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/pty_port.h"
#include "tests/support/road_fixture.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;
using testsupport::FileNames;
using testsupport::ReadText;
using testsupport::SimDirection;
using testsupport::SimFrame;
using testsupport::WriteText;

namespace {

// A program started with the test's environment; killed if it still runs at the end.
class Child {
public:
    Child(const fs::path& program, const fs::path& cwd, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string path = program.string();
        char* argv[] = {path.data(), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (!status_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }

    // The wait status once the program ended within the deadline.
    std::optional<int> Wait(std::chrono::milliseconds deadline) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!status_ && pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = status;
            else if (std::chrono::steady_clock::now() > end)
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
        return status_;
    }

    std::optional<int> Terminate() {
        if (!status_ && pid_ > 0)
            ::kill(pid_, SIGTERM);
        return Wait(5s);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Info's program folder and drive root (ProgramFolder), plimo's program folder with a copy of
// the program, the port library and PLIMO.ini, and COM7 with the information block behind it.
struct Road : ::testing::Test {
    Road() {
        const char* bin = std::getenv("SL_BIN_DIR");
        binDir = bin ? bin : "";
        InstallPlimo(root / "prog", true);
        WriteText(root / "prog" / "PLIMO.ini", "[port]\r\nname=COM7\r\n");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        station.SetBlocks(testsupport::kRoadDevice, 1, memory.blocks);
    }

    void InstallPlimo(const fs::path& dir, bool withLibrary) const {
        fs::copy_file(binDir / "plimo", dir / "plimo", fs::copy_options::overwrite_existing);
        if (withLibrary)
            fs::create_symlink(binDir / "libkvint.so", dir / "libkvint.so");
    }

    Child Start(const fs::path& program) {
        return Child(program, root / "work", root / "plimo.out");
    }

    // One unattended run of plimo, stopped once the download is stored.
    void Download() {
        station.ClearLog();
        Child plimo = Start(root / "prog" / "plimo");
        ASSERT_TRUE(plimo.Started());
        const bool stored = station.WaitFor(testsupport::LastBlockStored, 20s);
        const std::optional<int> status = plimo.Terminate();
        ASSERT_TRUE(stored) << ReadText(root / "plimo.out") << ReadText(root / "messages.log");
        ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
            << "plimo ended by itself: " << ReadText(root / "plimo.out");
    }

    // One import run; `copies`: the files are copies of files read before, which the window
    // names, staying open.
    void Import(bool copies = false) {
        const info::TCfg cfg(info.programPath().string());
        EXPECT_EQ(testsupport::ImportFolder(dm, cfg), !copies);
    }

    std::vector<info::EdRow> Rows() {
        std::vector<info::EdRow> rows;
        dm.ForEachEd({}, [&](const info::EdRow& r) { rows.push_back(r); });
        return rows;
    }

    // (pad, well) of each well's key.
    std::map<int, std::pair<int, int>> Wells() {
        std::map<int, std::pair<int, int>> wells;
        for (const info::KustRow& pad : dm.Pads())
            for (const info::SkvagRow& well : dm.Wells(pad.Id_kust))
                wells[well.Id_skv] = {pad.N_kust, well.N_skv};
        return wells;
    }

    testsupport::TempDir temp{"prog", "run", "work"};
    const fs::path& root = temp.path();
    // Apart from every other run of Mek or Plimo on this machine (a runtime folder is the
    // user's alone), until the test ends.
    bool runPrivate = (fs::permissions(root / "run", fs::perms::owner_all), true);
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (root / "run").string()};
    testsupport::ScopedEnv messages{"STATIONLOG_MESSAGE_LOG", (root / "messages.log").string()};
    fs::path binDir;
    testsupport::ProgramFolder info{testsupport::RoadDescription()};
    info::TDM dm;
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 7};
    testsupport::RoadMemory memory = testsupport::MakeRoadMemory();
    testsupport::SimStation station{pty, {.devices = {testsupport::kRoadDevice}}};
};

} // namespace

TEST_F(Road, DownloadedRecordsReachTheDatabaseOnce) {
    {
        info::TCfg cfg(info.programPath().string()); // Info ran before: Mailmek exists
        dm.Start(cfg.DataDir, cfg.DataExists);
    }
    const fs::path in = info.driveDir() / "Mailmek";
    const fs::path arcin = info.dir() / "Arcin";
    const std::vector<std::uint8_t> bytes = testsupport::JoinBlocks(memory.blocks);
    const std::string content(bytes.begin(), bytes.end());

    ASSERT_NO_FATAL_FAILURE(Download());
    EXPECT_EQ(FileNames(in), (std::set<std::string>{"Index.dat", "Par_1234.0"}));
    EXPECT_EQ(ReadText(in / "Par_1234.0"), content);
    Import();

    // Exactly the records of the memory, under their pads and wells, in the block's name.
    std::vector<std::string> expected;
    std::multiset<std::pair<int, int>> expectedPlaces;
    for (const testsupport::GenRecord& r : memory.records) {
        expected.push_back(testsupport::StoredHex(r));
        expectedPlaces.insert({r.pad, r.well});
    }
    const std::optional<int> block =
        dm.FindBlok(testsupport::kRoadBlockDev, testsupport::kRoadStation);
    ASSERT_TRUE(block);
    const std::map<int, std::pair<int, int>> wells = Wells();
    std::vector<std::string> stored;
    std::multiset<std::pair<int, int>> places;
    for (const info::EdRow& row : Rows()) {
        stored.push_back(row.Buf);
        EXPECT_EQ(row.Id_blok, *block);
        places.insert(wells.at(row.Id_skv));
    }
    EXPECT_THAT(stored, UnorderedElementsAreArray(expected));
    EXPECT_EQ(places, expectedPlaces);

    // Both files went to the archive, so the next download counts from 0 again.
    EXPECT_TRUE(FileNames(in).empty());
    std::map<std::string, std::string> archived;
    for (const info::FileRow& f : dm.FilesWithTag(0))
        archived[f.Name] = ReadText(arcin / f.Arc);
    EXPECT_EQ(archived, (std::map<std::string, std::string>{{"Index.dat", std::string(1, '\1')},
                                                            {"Par_1234.0", content}}));

    // A second download of the same memory adds nothing: its files are copies.
    const std::size_t rows = Rows().size();
    ASSERT_NO_FATAL_FAILURE(Download());
    EXPECT_EQ(ReadText(in / "Par_1234.0"), content);
    Import(true);
    EXPECT_EQ(Rows().size(), rows);
    EXPECT_TRUE(FileNames(in).empty());
    EXPECT_EQ(FileNames(arcin).size(), 2u); // the same bytes again: their copies hold them
    EXPECT_FALSE(fs::exists(root / "messages.log")) << ReadText(root / "messages.log");
}

// The program ends at once, sending nothing, when another copy (of Mek or Plimo) runs, when
// its settings are missing, or when the port library is missing.
TEST_F(Road, RefusesToStart) {
    struct Case {
        const char* what;
        std::function<fs::path()> prepare;
        int exitCode;
        std::string message;
    };
    std::optional<platform::SingleInstanceLock> other;
    const Case cases[] = {
        {"another copy runs",
         [&] {
             other.emplace("TFormConnect");
             return root / "prog" / "plimo";
         },
         0, ""},
        {"no PLIMO.ini",
         [&] {
             other.reset();
             fs::remove(root / "prog" / "PLIMO.ini");
             return root / "prog" / "plimo";
         },
         0,
         "ВНИМАНИЕ! ОШИБКА!\t  Ошибка чтения файла PLIMO.ini! \nИнсталлируйте систему заново!\n"},
        {"no libkvint.so",
         [&] {
             fs::create_directory(root / "bare");
             InstallPlimo(root / "bare", false);
             return root / "bare" / "plimo";
         },
         127, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root / "messages.log");
        const fs::path program = c.prepare();
        Child plimo = Start(program);
        const std::optional<int> status = plimo.Wait(10s);
        ASSERT_TRUE(status) << "still running";
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.exitCode);
        EXPECT_EQ(ReadText(root / "messages.log"), c.message);
        EXPECT_TRUE(station.Log().empty());
    }
}

// A configured port that opens but is no serial device: a box names the port and its device,
// and Plimo keeps its connection window (it runs on) without sending anything.
TEST_F(Road, PortThatIsNoSerialDeviceIsShownAndTheWindowStays) {
    map.link("COM8", "/dev/null");
    WriteText(root / "prog" / "PLIMO.ini", "[port]\r\nname=COM8\r\n");
    Child plimo = Start(root / "prog" / "plimo");
    ASSERT_TRUE(plimo.Started());
    const fs::path log = root / "messages.log";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return fs::exists(log) && ReadText(log).find("Изменить настройки") != std::string::npos;
        },
        10s));
    EXPECT_THAT(ReadText(log), ::testing::StartsWith("ВНИМАНИЕ! ОШИБКА!\tПорт COM8 (/dev/null) не "
                                                     "является последовательным портом"));
    EXPECT_EQ(plimo.Wait(1500ms), std::nullopt); // still running
    EXPECT_TRUE(station.Log().empty());
    plimo.Terminate();
}

// The information block unplugged after the first block of a download: plimo says so in a box
// that names the port, the error and the file, and runs on; the file holds that whole block,
// and Info's import files exactly its records.
TEST_F(Road, UnpluggedMidDownloadKeepsAFileThatInfoImports) {
    {
        info::TCfg cfg(info.programPath().string());
        dm.Start(cfg.DataDir, cfg.DataExists);
    }
    const fs::path file = info.driveDir() / "Mailmek" / "Par_1234.0";
    const std::vector<std::uint8_t> first =
        testsupport::JoinBlocks(std::span(memory.blocks).first(1));
    station.SilenceAfterBlocks(1);
    Child plimo = Start(root / "prog" / "plimo");
    ASSERT_TRUE(plimo.Started());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return fs::exists(file) && fs::file_size(file) == first.size(); }, 20s))
        << ReadText(root / "plimo.out");
    station.Unplug();
    pty.closeMaster();
    const fs::path log = root / "messages.log";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return fs::exists(log) && ReadText(log).find("Изменить настройки") != std::string::npos;
        },
        10s))
        << ReadText(root / "plimo.out");
    EXPECT_THAT(ReadText(log), ::testing::StartsWith("ВНИМАНИЕ! ОШИБКА!\tСвязь через порт COM7 ("));
    EXPECT_THAT(ReadText(log), HasSubstr("(код 5: ошибка ввода-вывода)"));
    EXPECT_THAT(ReadText(log), HasSubstr("сохранены в файле " + file.string() + ": "));
    EXPECT_EQ(plimo.Wait(1500ms), std::nullopt); // still running
    const std::optional<int> status = plimo.Terminate();
    EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
        << ReadText(root / "plimo.out");
    EXPECT_EQ(ReadText(file), std::string(first.begin(), first.end()));

    // The records of the memory's first block, as many as it holds whole, and no others.
    Import();
    std::vector<std::string> stored;
    for (const info::EdRow& row : Rows())
        stored.push_back(row.Buf);
    ASSERT_GT(stored.size(), 0u);
    ASSERT_LT(stored.size(), memory.records.size());
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < stored.size(); ++i)
        expected.push_back(testsupport::StoredHex(memory.records[i]));
    EXPECT_THAT(stored, UnorderedElementsAreArray(expected));
    EXPECT_TRUE(FileNames(info.driveDir() / "Mailmek").empty());
}
