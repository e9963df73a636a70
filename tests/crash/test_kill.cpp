// Imports killed with SIGKILL, at points the child passes (one kind of point in each phase of the
// run) and at random moments: after every kill the database passes SQLite's integrity check and
// every incoming file is still in the incoming folder or in the archive; the next import then
// ends with exactly the rows of imports that were never interrupted. The files come in two
// deliveries, and records that the first cuts wait in the database for the second.
// The per-well load with its CSV export and text report, killed the same way: the database stays
// whole with its stored rows unchanged, and under the chosen names lies either the whole file or
// what lay there before.
#include "platform/sqlite.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/differences.h"
#include "tests/support/station_file.h"
#include "tests/support/well_station.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

namespace {

struct IncomingFile {
    std::string name;
    Bytes bytes;
};
using Delivery = std::vector<IncomingFile>;

// Blocks `from` to `to` (not included) of a file of blocks.
Bytes Blocks(const Bytes& file, std::size_t from, std::size_t to) {
    return Bytes(file.begin() + static_cast<long>(from * 528),
                 file.begin() + static_cast<long>(to * 528));
}

// Two deliveries. The first: one big file, so that most kills fall inside a file's transaction,
// two small ones, and the first half of a download, whose last blocks cut records; the second
// brings the other half, which ends them.
const std::array<Delivery, 2>& Deliveries() {
    static const std::array<Delivery, 2> deliveries = [] {
        using testsupport::StationFile;
        // 12 controller blocks, then 4 converter blocks.
        const Bytes split =
            StationFile({.seed = 13, .controllerBlocks = 12, .converterBlocks = 4, .firstDay = 5});
        Bytes first = Blocks(split, 0, 6), second = Blocks(split, 6, 12);
        const Bytes firstConverter = Blocks(split, 12, 14), secondConverter = Blocks(split, 14, 16);
        first.insert(first.end(), firstConverter.begin(), firstConverter.end());
        second.insert(second.end(), secondConverter.begin(), secondConverter.end());
        return std::array<Delivery, 2>{
            Delivery{
                {"mek0001.dat",
                 StationFile(
                     {.seed = 11, .controllerBlocks = 240, .converterBlocks = 80, .firstDay = 1})},
                {"mek0002.dat", StationFile({.seed = 12,
                                             .controllerBlocks = 6,
                                             .converterBlocks = 2,
                                             .firstDay = 3,
                                             .shuffled = true})},
                {"Par_0005.0", first},
                {"Setup_", {'C', 'O', 'M', '1'}}, // what else lies in the folder is read as blocks
            },
            Delivery{{"Par_0005.1", second}},
        };
    }();
    return deliveries;
}

// One file date for every copy, as the files of one download would have.
fs::file_time_type Date() {
    static const fs::file_time_type date = fs::file_time_type::clock::now();
    return date;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A child process of the test's environment with STATIONLOG_DRIVE at "<folder>/drive", TMPDIR
// at "<folder>/systmp" (what a child killed midway leaves there, such as SQLite's temporary
// files, goes with the folder) and the variables of `extra` ("NAME=value"); -1 when it could not
// start.
pid_t Spawn(const char* program, const std::vector<std::string>& args, const fs::path& folder,
            const std::vector<std::string>& extra = {}) {
    const std::string drive = "STATIONLOG_DRIVE=" + (folder / "drive").string();
    fs::create_directories(folder / "systmp");
    const std::string tmp = "TMPDIR=" + (folder / "systmp").string();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var(*e);
        if (!var.starts_with("STATIONLOG_DRIVE=") && !var.starts_with("TMPDIR=") &&
            !var.starts_with("CRASH_"))
            env.push_back(*e);
    }
    env.push_back(const_cast<char*>(drive.c_str()));
    env.push_back(const_cast<char*>(tmp.c_str()));
    for (const std::string& e : extra)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv.data(), env.data()) != 0)
        return -1;
    return pid;
}

// The exit code of a child run to its end, -1 when it did not run or a signal ended it.
int Finish(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void KillAfter(pid_t pid, std::chrono::microseconds delay) {
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay); // the kill point itself
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// True when the child died of SIGKILL, as it does at the point CRASH_KILL_AT names.
bool Killed(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

std::vector<std::string> ReadLines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A kill at a point the child passes (counted from 1): one of the points named `names`, from
// `from` on up to the point named `until` (when given), chosen by `rng`; 0 when there is none.
long ChoosePoint(const std::vector<std::string>& points, std::initializer_list<const char*> names,
                 std::size_t from, const char* until, std::mt19937& rng) {
    std::vector<long> candidates;
    for (std::size_t i = from; i < points.size(); ++i) {
        if (until != nullptr && points[i] == until)
            break;
        for (const char* name : names) {
            if (points[i] == name)
                candidates.push_back(static_cast<long>(i) + 1);
        }
    }
    if (candidates.empty())
        return 0;
    return candidates[std::uniform_int_distribution<std::size_t>(0, candidates.size() - 1)(rng)];
}

// SQLite's full integrity check of the database in `data`, on a copy so that the next run meets
// the database (and its journal) just as the kill left them.
std::string IntegrityOfCopy(const fs::path& data, const fs::path& scratch) {
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    for (const auto& e : fs::directory_iterator(data))
        fs::copy_file(e.path(), scratch / e.path().filename());
    if (!fs::exists(scratch / "info.db"))
        return "ok"; // killed before the database was made
    platform::sql::Database db(scratch / "info.db");
    auto q = db.prepare("PRAGMA integrity_check");
    std::string result;
    while (q.step())
        result += q.getText(0);
    return result;
}

// Every row that an import leaves, without the keys the database hands out.
std::vector<std::string> StoredRows(const fs::path& database) {
    platform::sql::Database db(database, platform::sql::Database::Mode::ReadOnly);
    std::vector<std::string> rows;
    auto collect = [&](std::string_view table, std::string_view sql) {
        auto q = db.prepare(sql);
        while (q.step()) {
            std::string row(table);
            for (int c = 0; c < q.columnCount(); ++c)
                row += "|" + q.getText(c);
            rows.push_back(std::move(row));
        }
    };
    collect("ed_blok", "SELECT k.N_kust, s.N_skv, b.Dev, b.Log, e.Id_buf, e.Pzu, e.AdrPzu, "
                       "e.DT, e.ValDT, e.AdrSrc, e.Buf, e.Tag, f.Name FROM ed_blok e "
                       "JOIN dskvag s ON s.Id_skv = e.Id_skv "
                       "JOIN dkust k ON k.Id_kust = s.Id_kust "
                       "JOIN dblok b ON b.Id_blok = e.Id_blok "
                       "JOIN dfile f ON f.Id_file = e.Id_file");
    collect("ed_blok rows", "SELECT count(*) FROM ed_blok");
    collect("ed_period", "SELECT k.N_kust, s.N_skv, b.Dev, b.Log, p.Records, p.NullDates, "
                         "p.First, p.Last FROM ed_period p "
                         "JOIN dskvag s ON s.Id_skv = p.Id_skv "
                         "JOIN dkust k ON k.Id_kust = s.Id_kust "
                         "JOIN dblok b ON b.Id_blok = p.Id_blok");
    collect("ed_fragment", "SELECT Dev, Log, Pzu, Typ, Kind, Adr, Bytes, AdrFirst, AdrSrc, "
                           "f.Name FROM ed_fragment g LEFT JOIN dfile f ON f.Id_file = g.Id_file");
    collect("dfile", "SELECT Name, Size, ValDT, Tag, Arc = Id_file || '.arc' FROM dfile");
    collect("dkust", "SELECT N_kust FROM dkust");
    collect("dskvag", "SELECT k.N_kust, s.N_skv FROM dskvag s "
                      "JOIN dkust k ON k.Id_kust = s.Id_kust");
    collect("dblok", "SELECT Dev, Log, Skaf, PO FROM dblok");
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A program folder with the description and an empty Data folder, to which the deliveries come
// one after the other.
class Station {
public:
    explicit Station(const fs::path& dir) : dir_(dir) {
        fs::create_directories(dir_ / "Data");
        fs::create_directories(Incoming());
        const std::string desc = testsupport::StationDescription();
        WriteAll(dir_ / "info.cfg", Bytes(desc.begin(), desc.end()));
    }

    // The next delivery into the incoming folder.
    void Deliver() {
        for (const IncomingFile& f : Deliveries().at(delivered_)) {
            WriteAll(Incoming() / f.name, f.bytes);
            fs::last_write_time(Incoming() / f.name, Date());
        }
        ++delivered_;
        filedBefore_ = Filed(Database());
        archivedBefore_ = Archived();
    }

    fs::path Incoming() const { return dir_ / "drive" / "Mailmek"; }
    fs::path Archive() const { return dir_ / "Arcin"; }
    fs::path Database() const { return dir_ / "Data" / "info.db"; }

    pid_t StartImport(const std::vector<std::string>& env = {}) const {
        return Spawn(CRASH_IMPORT, {(dir_ / "info").string()}, dir_, env);
    }

    // Exit code of a complete import, -1 when it could not run.
    int Import() const { return Finish(StartImport()); }

    // The points a complete import passes.
    std::vector<std::string> ImportPoints() const {
        const fs::path file = dir_ / "points";
        const int code = Finish(StartImport({"CRASH_POINTS=" + file.string()}));
        EXPECT_EQ(code, 0);
        return ReadLines(file);
    }

    void KillImportAt(long point) const {
        EXPECT_TRUE(Killed(StartImport({"CRASH_KILL_AT=" + std::to_string(point)})))
            << "point " << point;
    }

    void KillImportAfter(std::chrono::microseconds delay) const { KillAfter(StartImport(), delay); }

    std::string Integrity(const fs::path& scratch) const {
        return IntegrityOfCopy(dir_ / "Data", scratch);
    }

    // Incoming files that are neither in the incoming folder nor in the archive.
    std::vector<std::string> MissingFiles() const {
        std::vector<Bytes> archived;
        if (fs::exists(Archive())) {
            for (const auto& e : fs::directory_iterator(Archive()))
                archived.push_back(ReadAll(e.path()));
        }
        std::vector<std::string> missing;
        for (std::size_t d = 0; d < delivered_; ++d) {
            for (const IncomingFile& f : Deliveries()[d]) {
                const bool incoming =
                    fs::exists(Incoming() / f.name) && ReadAll(Incoming() / f.name) == f.bytes;
                if (!incoming &&
                    std::find(archived.begin(), archived.end(), f.bytes) == archived.end())
                    missing.push_back(f.name);
            }
        }
        return missing;
    }

    // Where a kill fell in the import of the latest delivery, read from the copy that Integrity
    // made: 0 before any of its files was filed, 1 after one was filed, 2 after one was archived.
    int Phase(const fs::path& scratch) const {
        if (Archived() > archivedBefore_)
            return 2;
        return Filed(scratch / "info.db") > filedBefore_ ? 1 : 0;
    }

    // After a finished import: every file delivered archived exactly once, nothing left incoming.
    void ExpectAllArchived() const {
        EXPECT_TRUE(fs::is_empty(Incoming()));
        std::multiset<Bytes> archived;
        for (const auto& e : fs::directory_iterator(Archive()))
            archived.insert(ReadAll(e.path()));
        std::multiset<Bytes> expected;
        for (std::size_t d = 0; d < delivered_; ++d) {
            for (const IncomingFile& f : Deliveries()[d])
                expected.insert(f.bytes);
        }
        EXPECT_TRUE(archived == expected) << "the archive does not hold each file once";
    }

    std::vector<std::string> Rows() const { return StoredRows(Database()); }

    // Halves waiting for their partner (joined ones stay for a twin).
    std::int64_t Waiting() const {
        platform::sql::Database db(Database(), platform::sql::Database::Mode::ReadOnly);
        auto q = db.prepare("SELECT count(*) FROM ed_fragment WHERE Joined IS NULL");
        return q.step() ? q.getInt(0) : 0;
    }

private:
    // Files registered in the database at `file`.
    static std::int64_t Filed(const fs::path& file) {
        if (!fs::exists(file))
            return 0;
        platform::sql::Database db(file);
        if (!db.tableExists("dfile"))
            return 0;
        auto q = db.prepare("SELECT count(*) FROM dfile");
        return q.step() ? q.getInt(0) : 0;
    }
    std::size_t Archived() const {
        std::size_t n = 0;
        if (fs::exists(Archive())) {
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(Archive()))
                ++n;
        }
        return n;
    }

    fs::path dir_;
    std::size_t delivered_ = 0;
    std::int64_t filedBefore_ = 0;
    std::size_t archivedBefore_ = 0;
};

class KillTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sl_crash_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

// What an import of a delivery looks like when nothing interrupts it.
struct CleanImport {
    std::vector<std::string> points; // the points the child passes
    std::chrono::microseconds time{};
    std::vector<std::string> rows; // what the database holds afterwards
    std::int64_t waiting = 0;      // fragments waiting afterwards
};

// A point of the given phase of an import: 0 a block of the first file (nothing filed yet),
// 1 once every file is filed and committed, 2 after a file was archived.
long PhasePoint(const std::vector<std::string>& points, int phase, std::mt19937& rng) {
    if (phase == 0) {
        const auto first = std::find(points.begin(), points.end(), "file");
        const auto from = static_cast<std::size_t>(first - points.begin()) + 1;
        return ChoosePoint(points, {"block"}, from, "file", rng);
    }
    return ChoosePoint(points, {phase == 1 ? "filed" : "archived"}, 0, nullptr, rng);
}

TEST_F(KillTest, AnImportKilledAnywhereLosesNothingAndTheNextOneFinishesIt) {
    // The reference: each delivery imported once, never interrupted, the points counted and
    // the imports timed on a second station (the first warms the caches).
    {
        Station warm(root_ / "warm");
        warm.Deliver();
        ASSERT_EQ(warm.Import(), 0);
    }
    Station clean(root_ / "clean");
    Station counted(root_ / "counted");
    std::array<CleanImport, 2> reference;
    for (std::size_t d = 0; d < reference.size(); ++d) {
        counted.Deliver();
        reference[d].points = counted.ImportPoints();
        clean.Deliver();
        const auto started = Clock::now();
        ASSERT_EQ(clean.Import(), 0);
        reference[d].time =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
        clean.ExpectAllArchived();
        reference[d].rows = clean.Rows();
        reference[d].waiting = clean.Waiting();
        ASSERT_EQ(counted.Rows(), reference[d].rows);
    }
    ASSERT_GT(reference[1].rows.size(), 1000u);
    // The first delivery leaves cut records waiting, and the second completes some of them.
    ASSERT_GT(reference[0].waiting, reference[1].waiting);

    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> randomKills(0, 2);
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    int rounds = 0;
    int kills = 0;
    std::array<int, 3> phases{};
    for (; rounds < 120 && Clock::now() < deadline; ++rounds) {
        Station station(root_ / ("run" + std::to_string(rounds)));
        for (std::size_t d = 0; d < reference.size(); ++d) {
            SCOPED_TRACE(::testing::Message() << "round " << rounds << ", delivery " << d + 1);
            const CleanImport& ref = reference[d];
            station.Deliver();
            // One kill at a point of a phase, turning with the round and the delivery, then
            // kills at random moments spread over the whole run.
            const long point = PhasePoint(ref.points, (rounds + static_cast<int>(d)) % 3, rng);
            const int random = randomKills(rng);
            std::uniform_int_distribution<long> delay(0, ref.time.count() * 11 / 10);
            for (int k = -1; k < random; ++k, ++kills) {
                if (k < 0 && point > 0)
                    station.KillImportAt(point);
                else
                    station.KillImportAfter(std::chrono::microseconds(delay(rng)));
                ASSERT_EQ(station.Integrity(root_ / "scratch"), "ok");
                ASSERT_EQ(station.MissingFiles(), std::vector<std::string>{});
                ++phases[static_cast<std::size_t>(station.Phase(root_ / "scratch"))];
            }
            ASSERT_EQ(station.Import(), 0);
            station.ExpectAllArchived();
            ASSERT_EQ(testsupport::Differences(ref.rows, station.Rows()), "");
        }
        fs::remove_all(root_ / ("run" + std::to_string(rounds)));
    }
    EXPECT_GE(rounds, 10);
    for (int phase = 0; phase < 3; ++phase)
        EXPECT_GT(phases[static_cast<std::size_t>(phase)], 0) << "no kill in phase " << phase;
    std::printf("%d rounds, %d kills (%d before a file was filed, %d after, %d after one was "
                "archived); uninterrupted imports take %lld and %lld ms, %lld fragments wait "
                "between the deliveries\n",
                rounds, kills, phases[0], phases[1], phases[2],
                static_cast<long long>(reference[0].time.count() / 1000),
                static_cast<long long>(reference[1].time.count() / 1000),
                static_cast<long long>(reference[0].waiting));
}

} // namespace

namespace {

// A program folder whose database holds one well's imported records, and the names chosen for
// the exports.
class WellFolder {
public:
    // The template: the records imported once, uninterrupted.
    static void MakeTemplate(const fs::path& dir) {
        fs::create_directories(dir / "Data");
        fs::create_directories(dir / "drive" / "Mailmek");
        testsupport::writeDescription(dir / "info.cfg", testsupport::WellDescription());
        testsupport::WriteWellFiles(
            dir / "drive" / "Mailmek",
            testsupport::WellRecords(6000, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3));
        ASSERT_EQ(Finish(Spawn(CRASH_IMPORT, {(dir / "info").string()}, dir)), 0);
    }

    WellFolder(const fs::path& templateDir, const fs::path& dir) : dir_(dir) {
        fs::copy(templateDir, dir, fs::copy_options::recursive);
        fs::create_directories(dir / "out");
    }

    fs::path Csv() const { return dir_ / "out" / "Полный__Куст_12_Скважина_3_КСУ.csv"; }
    fs::path Text() const { return dir_ / "out" / "протокол.txt"; }
    fs::path Database() const { return dir_ / "Data" / "info.db"; }

    pid_t Start(const std::vector<std::string>& env = {}) const {
        return Spawn(CRASH_WELL, {(dir_ / "info").string(), Csv().string(), Text().string()}, dir_,
                     env);
    }
    int Run() const { return Finish(Start()); }
    // The points a complete run passes.
    std::vector<std::string> Points() const {
        const fs::path file = dir_ / "points";
        EXPECT_EQ(Finish(Start({"CRASH_POINTS=" + file.string()})), 0);
        return ReadLines(file);
    }
    void KillAt(long point) const {
        EXPECT_TRUE(Killed(Start({"CRASH_KILL_AT=" + std::to_string(point)}))) << "point " << point;
    }

    std::string Integrity(const fs::path& scratch) const {
        return IntegrityOfCopy(dir_ / "Data", scratch);
    }
    // Hidden files that a killed export left beside the chosen names.
    int Leftovers() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_ / "out"))
            n += e.path().filename().string().starts_with(".");
        return n;
    }

private:
    fs::path dir_;
};

// Under the chosen name lies the whole export, or what lay there before (nothing or `older`).
::testing::AssertionResult WholeOrAsBefore(const fs::path& file, const Bytes& whole,
                                           const std::optional<Bytes>& older) {
    if (!fs::exists(file)) {
        if (!older)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << file << " was removed";
    }
    const Bytes bytes = ReadAll(file);
    if (bytes == whole || (older && bytes == *older))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << file << " holds " << bytes.size() << " bytes of " << whole.size();
}

// A point of the given phase of a per-well run: 0 before the CSV file is in place, 1 once it is
// and before the text is, 2 once both are.
long WellPhasePoint(const std::vector<std::string>& points, int phase, std::mt19937& rng) {
    if (phase == 0)
        return ChoosePoint(points, {"load", "record", "loaded", "csv row"}, 0, "csv", rng);
    if (phase == 1)
        return ChoosePoint(points, {"csv", "report row"}, 0, "text", rng);
    return ChoosePoint(points, {"text"}, 0, nullptr, rng);
}

TEST_F(KillTest, AWellLoadAndItsExportsKilledAnywhereLeaveNothingHalfDone) {
    const fs::path templateDir = root_ / "template";
    ASSERT_NO_FATAL_FAILURE(WellFolder::MakeTemplate(templateDir));
    const std::vector<std::string> stored = StoredRows(templateDir / "Data" / "info.db");
    ASSERT_GT(stored.size(), 6000u);

    // The reference: a run never interrupted, its points counted on the first run and timed on
    // the second.
    const std::vector<std::string> points = WellFolder(templateDir, root_ / "warm").Points();
    const WellFolder clean(templateDir, root_ / "clean");
    const auto started = Clock::now();
    ASSERT_EQ(clean.Run(), 0);
    const auto cleanTime =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    const Bytes csv = ReadAll(clean.Csv()), text = ReadAll(clean.Text());
    ASSERT_GT(csv.size(), 100000u);
    ASSERT_GT(text.size(), 100000u);
    EXPECT_EQ(StoredRows(clean.Database()), stored);

    std::mt19937 rng(20240602);
    std::uniform_int_distribution<long> delay(0, cleanTime.count() * 11 / 10);
    const Bytes older{'o', 'l', 'd'};
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    int rounds = 0, kills = 0, leftovers = 0;
    std::array<int, 3> done{}; // kills after which no file, the CSV file, both files were whole
    for (; rounds < 100 && Clock::now() < deadline; ++rounds) {
        const WellFolder run(templateDir, root_ / ("well" + std::to_string(rounds)));
        // Every other round an older file of each name waits to be replaced.
        std::optional<Bytes> before;
        if (rounds % 2 == 1) {
            before = older;
            WriteAll(run.Csv(), older);
            WriteAll(run.Text(), older);
        }
        // One kill at a point of a phase, turning with the round, then kills at random moments.
        const long point = WellPhasePoint(points, rounds % 3, rng);
        for (int k = 1 + rounds % 2; k >= 0; --k, ++kills) {
            if (k == 1 + rounds % 2 && point > 0)
                run.KillAt(point);
            else
                KillAfter(run.Start(), std::chrono::microseconds(delay(rng)));
            ASSERT_EQ(run.Integrity(root_ / "scratch"), "ok") << "round " << rounds;
            // Read from the checked copy: the database may hold a journal to roll back.
            ASSERT_EQ(StoredRows(root_ / "scratch" / "info.db"), stored) << "round " << rounds;
            ASSERT_TRUE(WholeOrAsBefore(run.Csv(), csv, before)) << "round " << rounds;
            ASSERT_TRUE(WholeOrAsBefore(run.Text(), text, before)) << "round " << rounds;
            const bool csvDone = fs::exists(run.Csv()) && ReadAll(run.Csv()) == csv;
            const bool textDone = fs::exists(run.Text()) && ReadAll(run.Text()) == text;
            ++done[static_cast<std::size_t>(csvDone + textDone)];
        }
        leftovers += run.Leftovers();
        ASSERT_EQ(run.Run(), 0) << "round " << rounds;
        // The next run removes what the killed ones left beside its files.
        EXPECT_EQ(run.Leftovers(), 0) << "round " << rounds;
        EXPECT_EQ(ReadAll(run.Csv()), csv);
        EXPECT_EQ(ReadAll(run.Text()), text);
        ASSERT_EQ(StoredRows(run.Database()), stored) << "round " << rounds;
        fs::remove_all(root_ / ("well" + std::to_string(rounds)));
    }
    EXPECT_GE(rounds, 10);
    for (int phase = 0; phase < 3; ++phase)
        EXPECT_GT(done[static_cast<std::size_t>(phase)], 0) << "no kill in phase " << phase;
    std::printf("%d rounds, %d kills (%d before the CSV file was in place, %d after it, %d after "
                "the text too; %d hidden files left by kills while writing); an uninterrupted "
                "run takes %lld ms\n",
                rounds, kills, done[0], done[1], done[2], leftovers,
                static_cast<long long>(cleanTime.count() / 1000));
}

} // namespace
