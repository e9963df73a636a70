// Info with years of data: start-up to the main window with its tree, the backup copy made at
// every start, the tree alone, and deleting a block, a well and a pad.
//
//   bench_startup [MB ...]      default 50; the long run: bench_startup 50 200
//
// For each size of generated input, Data/info.db is built through the import. Then, in one run:
// - a plain copy of info.db into a new file, synced to disk: the floor of the backup copy;
// - three starts of Info up to its main window with the tree drawn, each with the copy of the
//   previous start in Arcdata (the data module, the main window and its creation handler, as
//   the program makes them, offscreen), and when the backup copy of that start is done; the
//   goal is a start of at most twice the plain copy;
// - the tree read alone;
// - deleting the largest block, then a well, then a pad, as the main window deletes them,
//   against a bare DELETE of the same rows on a copy of the same database (goal at most twice
//   the bare one), and the tree read after each.
// The files are in the page cache throughout: they were just written.
#include "main/store/Actions.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/Tree.h"
#include "main/store/ui/WMain.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"

#include <QApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::sql::Filter;

namespace {

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double Timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return Seconds(start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::int64_t Scalar(platform::sql::Database& db, const std::string& sql, std::int64_t arg = 0) {
    auto q = db.prepare(sql);
    if (sql.find('?') != std::string::npos)
        q.bind(1, arg);
    q.step();
    return q.getInt(0);
}

void Sync(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        throw std::runtime_error("cannot sync " + file.string());
    ::close(fd);
}

// A plain copy into a new file, on disk when it returns.
double PlainCopy(const fs::path& from, const fs::path& to) {
    fs::remove(to);
    return Timed([&] {
        fs::copy_file(from, to);
        Sync(to);
    });
}

// Builds the program folder's database from a generated file of `megabytes` through the import.
void BuildDatabase(const ProgramFolder& folder, std::size_t megabytes) {
    InfoDatabase store(folder.programPath());
    std::size_t records = 0;
    WriteBlocks(fs::path(store.cfg.InDir) / "mek0001.dat",
                StationHistory(megabytes * 1024 * 1024, &records));
    const double seconds = Timed([&] {
        if (!ImportFolder(store.dm, store.cfg))
            throw std::runtime_error("the import reported a missing folder");
    });
    for (const auto& archived : fs::directory_iterator(store.cfg.ArcinDir))
        fs::remove(archived.path()); // the input is not needed any more
    std::printf("input %zu MB: %zu records, imported in %.1f s, database %.0f MB\n", megabytes,
                records, seconds,
                static_cast<double>(fs::file_size(fs::path(store.cfg.DataDir) / kDatabaseFile)) /
                    1e6);
    std::fflush(stdout);
}

struct StartFigures {
    double window = 0; // start to the main window with its tree
    double backup = 0; // start to the end of the backup copy
};

// One start of Info as the program makes it, up to the drawn main window; then its end.
StartFigures StartInfo(const std::string& programPath) {
    StartFigures f;
    const auto start = Clock::now();
    Session session(programPath);
    if (const std::exception_ptr error = session.Start())
        std::rethrow_exception(error);
    auto window = std::make_unique<TWMain>(session);
    WMain = window.get();
    window->FormCreate();
    window->show();
    QApplication::processEvents();
    f.window = Seconds(start);
    window->WaitForBackupCopy();
    f.backup = Seconds(start);
    window.reset(); // also drops the description
    session.End();
    return f;
}

// The deletions to compare, each as the window makes it and as a bare statement.
struct Deletion {
    const char* what;
    std::function<void(TDM&)> ours;
    std::function<void(platform::sql::Database&)> bare;
};

void Bare(platform::sql::Database& db, const std::vector<std::string>& statements,
          std::int64_t key) {
    platform::sql::Transaction tx(db);
    for (const std::string& sql : statements) {
        auto q = db.prepare(sql);
        q.bind(1, key).run();
    }
    tx.commit();
}

std::vector<Deletion> ChooseDeletions(TDM& dm) {
    auto& db = dm.Db();
    // The largest block of a well, a well of another pad with the most records, and a pad
    // that holds neither.
    auto q = db.prepare("SELECT p.Id_skv, p.Id_blok, s.Id_kust FROM ed_period p "
                        "JOIN dskvag s USING (Id_skv) ORDER BY p.Records DESC LIMIT 1");
    q.step();
    const std::int64_t blockWell = q.getInt(0), block = q.getInt(1), blockPad = q.getInt(2);
    const std::int64_t well = Scalar(db,
                                     "SELECT p.Id_skv FROM ed_period p JOIN dskvag s USING "
                                     "(Id_skv) WHERE s.Id_kust <> ? GROUP BY p.Id_skv "
                                     "ORDER BY sum(p.Records) DESC LIMIT 1",
                                     blockPad);
    const std::int64_t wellPad = Scalar(db, "SELECT Id_kust FROM dskvag WHERE Id_skv = ?", well);
    auto p = db.prepare("SELECT Id_kust FROM dkust WHERE Id_kust NOT IN (?, ?) "
                        "ORDER BY (SELECT count(*) FROM dskvag s WHERE s.Id_kust = dkust.Id_kust) "
                        "DESC LIMIT 1");
    p.bind(1, blockPad).bind(2, wellPad);
    const std::int64_t pad = p.step() ? p.getInt(0) : wellPad;
    return {
        {"largest block",
         [=](TDM& d) {
             DeleteFormTableEd_blok(d, Filter().eq("Id_skv", blockWell).eq("Id_blok", block));
         },
         [=](platform::sql::Database& b) {
             auto del = b.prepare("DELETE FROM ed_blok WHERE Id_skv = ? AND Id_blok = ?");
             del.bind(1, blockWell).bind(2, block).run();
         }},
        {"a well", [=](TDM& d) { DeleteFormTableDskvag(d, Filter().eq("Id_skv", well)); },
         [=](platform::sql::Database& b) {
             Bare(b,
                  {"DELETE FROM ed_blok WHERE Id_skv = ?", "DELETE FROM dskvag WHERE Id_skv = ?"},
                  well);
         }},
        {"a pad", [=](TDM& d) { DeleteFormTableDkust(d, Filter().eq("Id_kust", pad)); },
         [=](platform::sql::Database& b) {
             Bare(b,
                  {"DELETE FROM ed_blok WHERE Id_skv IN (SELECT Id_skv FROM dskvag WHERE "
                   "Id_kust = ?)",
                   "DELETE FROM dskvag WHERE Id_kust = ?", "DELETE FROM dkust WHERE Id_kust = ?"},
                  pad);
         }},
    };
}

void MeasureDeletions(const fs::path& database, const fs::path& work, double treeAtStart) {
    fs::create_directories(work / "ours");
    fs::create_directories(work / "bare");
    fs::copy_file(database, work / "ours" / kDatabaseFile);
    fs::copy_file(database, work / "bare" / kDatabaseFile);
    {
        TDM ours;
        ours.Open(work / "ours");
        platform::sql::Database bare(work / "bare" / kDatabaseFile);
        const std::vector<Deletion> deletions = ChooseDeletions(ours);
        for (std::size_t i = 0; i < deletions.size(); ++i) {
            const Deletion& d = deletions[i];
            const std::int64_t before = Scalar(ours.Db(), "SELECT count(*) FROM ed_blok");
            double oursSeconds = 0, bareSeconds = 0;
            // The one that goes first turns, so that neither always meets the colder cache.
            if (i % 2 == 0)
                oursSeconds = Timed([&] { d.ours(ours); });
            bareSeconds = Timed([&] { d.bare(bare); });
            if (i % 2 == 1)
                oursSeconds = Timed([&] { d.ours(ours); });
            const std::int64_t gone = before - Scalar(ours.Db(), "SELECT count(*) FROM ed_blok");
            const double tree = Timed([&] { ReadStationTree(ours); });
            std::printf("  delete %-13s %9lld records: %6.2f s, bare DELETE %6.2f s, ratio %.2f "
                        "(goal at most 2); tree after %.3f s (at start %.3f s)\n",
                        d.what, static_cast<long long>(gone), oursSeconds, bareSeconds,
                        oursSeconds / bareSeconds, tree, treeAtStart);
            std::fflush(stdout);
        }
    }
    fs::remove_all(work);
}

void MeasureSize(std::size_t megabytes) {
    ProgramFolder folder{ControllerDescription()};
    BuildDatabase(folder, megabytes);
    const std::string programPath = folder.programPath().string();
    const TCfg cfg(programPath);
    const fs::path database = fs::path(cfg.DataDir) / kDatabaseFile;

    StartInfo(programPath); // leaves the copy that the starts measured below replace
    std::vector<double> copies, windows, backups;
    for (int run = 0; run < 3; ++run) {
        copies.push_back(PlainCopy(database, folder.dir() / "plain.db"));
        const StartFigures f = StartInfo(programPath);
        windows.push_back(f.window);
        backups.push_back(f.backup);
    }
    fs::remove(folder.dir() / "plain.db");
    const double copy = Median(copies);
    std::printf("  plain copy of info.db %.2f s; start to the main window %.2f s, ratio %.2f "
                "(goal at most 2); backup copy done %.2f s after the start (medians of 3)\n",
                copy, Median(windows), Median(windows) / copy, Median(backups));

    double tree = 0;
    {
        TDM dm;
        dm.Open(cfg.DataDir);
        std::size_t nodes = 0;
        tree = Timed([&] {
            for (const TreeNode& pad : ReadStationTree(dm).pads) {
                nodes += 1 + pad.children.size();
                for (const TreeNode& well : pad.children)
                    nodes += well.children.size();
            }
        });
        std::printf("  tree of %zu nodes read in %.3f s\n", nodes, tree);
    }
    std::fflush(stdout);
    MeasureDeletions(database, folder.dir() / "deletions", tree);
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {50};
    try {
        for (std::size_t megabytes : sizes)
            MeasureSize(megabytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
