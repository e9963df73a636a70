// Import speed against the storage ceiling, through the import window against the engine alone,
// and the memory of the import alone against the file size; then the daily load of many small
// files against the same ceiling, and one more download into a database that holds many.
//
//   bench_import [--rounds N] [MB ...]      default: 10 and 20 MB, 5 rounds, then many files
//   bench_import --rounds 3 50 200          the long run
//   bench_import --many-files [FILES [BLOCKS [ROUNDS]]]
//   bench_import --grown [DOWNLOADS [BLOCKS [ROUNDS]]]
//
// For each size a generated accumulated-information file goes, in each round, through three
// child processes of this program, in an order that turns with the round: the import engine
// (folder, description, database, archive) with nobody watching; the same rows inserted into the
// same schema by one prepared statement in one transaction (the ceiling); and the import through
// Info's own import window, offscreen. Each child times its own work and reads its own peak
// memory (VmHWM, which starts afresh at exec). Ratios are the medians of the rounds' ratios.
#include "bench/import/many_files.h"
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/ui/WDekod.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

enum class Run { Engine, Ceiling, Window };
constexpr const char* kRunNames[] = {"engine", "ceiling", "window"};

struct ChildResult {
    double rate = 0; // records per second
    std::int64_t records = 0;
    long startKib = 0; // resident before the run
    long peakKib = 0;
};

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// A memory figure of this process from /proc/self/status: VmHWM is the peak since its program
// started (exec starts it afresh, unlike the rusage figures, which keep what the parent had
// before the fork), VmRSS what it holds now.
long StatusKib(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- the children

// Inserts and clears a batch of rows; returns the seconds the inserts took.
double InsertBatch(platform::sql::Database& db, std::vector<FoundRecord>& rows) {
    const auto start = Clock::now();
    benchimport::InsertRows(db, rows);
    const double seconds = Seconds(start);
    rows.clear();
    return seconds;
}

// The file's rows, recognised in batches beforehand, inserted by one prepared statement in one
// transaction; only the inserts are timed.
ChildResult CeilingRun(TDM& dm, const fs::path& file) {
    CodeTable codes;
    codes.Set(0x10, {100, 10, 10});
    codes.Set(0x11, {101, 20, 20});
    benchimport::Collect batch;
    BlockScanner scanner(codes, batch, batch);
    scanner.BeginFile();
    auto& db = dm.Db();
    platform::sql::Transaction transaction(db);
    std::ifstream in(file, std::ios::binary);
    std::array<std::uint8_t, kBlockSize> block{};
    double seconds = 0;
    ChildResult r;
    for (long offset = 0; in.read(reinterpret_cast<char*>(block.data()), kBlockSize);
         offset += kBlockSize) {
        scanner.ScanBlock(DecodeHeader(std::span(block).first<kHeaderSize>()),
                          std::span(block).subspan<kHeaderSize>(), offset);
        if (batch.rows.size() >= 100000) {
            r.records += static_cast<std::int64_t>(batch.rows.size());
            seconds += InsertBatch(db, batch.rows);
        }
    }
    r.records += static_cast<std::int64_t>(batch.rows.size());
    seconds += InsertBatch(db, batch.rows);
    const auto start = Clock::now();
    transaction.commit();
    seconds += Seconds(start);
    r.rate = static_cast<double>(r.records) / seconds;
    return r;
}

ChildResult EngineRun(TDM& dm, const TCfg& cfg) {
    const auto start = Clock::now();
    if (!ImportFolder(dm, cfg))
        throw std::runtime_error("the import reported a missing folder");
    const double seconds = Seconds(start);
    ChildResult r;
    r.records = dm.CountEd(platform::sql::Filter());
    r.rate = static_cast<double>(r.records) / seconds;
    return r;
}

// Info's import window on the incoming folder, offscreen, from opening until it closes itself.
ChildResult WindowRun(int argc, char** argv, const std::string& programPath) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    Cfg = std::make_unique<TCfg>(programPath);
    DM = std::make_unique<TDM>();
    DM->Start(Cfg->DataDir, Cfg->DataExists);
    const long startKib = StatusKib("VmRSS");
    const auto start = Clock::now();
    OpenWDekod(nullptr, Cfg->InDir);
    const double seconds = Seconds(start);
    ChildResult r;
    r.startKib = startKib;
    r.records = DM->CountEd(platform::sql::Filter());
    r.rate = static_cast<double>(r.records) / seconds;
    delete WDekod.data();
    DM.reset();
    Cfg.reset();
    return r;
}

// bench_import --child RUN PROGRAM FILE FD
int ChildMain(int argc, char** argv) {
    const std::string run = argv[2];
    const std::string programPath = argv[3];
    ChildResult r;
    if (run == kRunNames[static_cast<int>(Run::Window)]) {
        r = WindowRun(argc, argv, programPath);
    } else {
        InfoDatabase store(programPath);
        const long startKib = StatusKib("VmRSS");
        r = run == kRunNames[static_cast<int>(Run::Ceiling)] ? CeilingRun(store.dm, argv[4])
                                                             : EngineRun(store.dm, store.cfg);
        r.startKib = startKib;
    }
    r.peakKib = StatusKib("VmHWM");
    const int out = std::atoi(argv[5]);
    return ::write(out, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
}

// ---- the parent

// Runs one child on a fresh program folder whose incoming folder holds the file.
ChildResult RunChild(Run run, const fs::path& file) {
    ProgramFolder folder{ControllerDescription()};
    {
        const TCfg cfg(folder.programPath().string()); // makes the incoming folder
        fs::create_hard_link(file, fs::path(cfg.InDir) / file.filename());
    }
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        throw std::runtime_error("pipe");
    const std::string program = folder.programPath().string();
    const std::string out = std::to_string(pipeFd[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::execl("/proc/self/exe", "bench_import", "--child", kRunNames[static_cast<int>(run)],
                program.c_str(), file.c_str(), out.c_str(), nullptr);
        std::_Exit(127);
    }
    ::close(pipeFd[1]);
    ChildResult r;
    const bool got = ::read(pipeFd[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(kRunNames[static_cast<int>(run)]) + " run failed");
    return r;
}

struct SizeFigures {
    std::size_t records = 0;
    std::vector<double> engine, ceiling, window, engineToCeiling, windowToEngine;
    long enginePeakKib = 0, windowPeakKib = 0, engineStartKib = 0, windowStartKib = 0;
    std::int64_t stored = 0;
};

SizeFigures MeasureSize(std::size_t megabytes, int rounds) {
    SizeFigures f;
    ProgramFolder scratch{ControllerDescription()};
    const fs::path file = scratch.dir() / "mek0001.dat";
    WriteBlocks(file, StationHistory(megabytes * 1024 * 1024, &f.records));
    for (int round = 0; round < rounds; ++round) {
        double rate[3] = {};
        for (int k = 0; k < 3; ++k) {
            const Run run = static_cast<Run>((round + k) % 3);
            const ChildResult r = RunChild(run, file);
            rate[static_cast<int>(run)] = r.rate;
            if (run == Run::Engine) {
                f.enginePeakKib = std::max(f.enginePeakKib, r.peakKib);
                f.engineStartKib = r.startKib;
                f.stored = r.records;
            } else if (run == Run::Window) {
                f.windowPeakKib = std::max(f.windowPeakKib, r.peakKib);
                f.windowStartKib = r.startKib;
            }
        }
        f.engine.push_back(rate[0]);
        f.ceiling.push_back(rate[1]);
        f.window.push_back(rate[2]);
        f.engineToCeiling.push_back(rate[0] / rate[1]);
        f.windowToEngine.push_back(rate[2] / rate[0]);
    }
    return f;
}

void Print(std::size_t megabytes, int rounds, const SizeFigures& f) {
    std::printf("file %zu MB: %zu records generated, %lld stored\n", megabytes, f.records,
                static_cast<long long>(f.stored));
    std::printf("  engine  %8.0f records/s, peak memory %ld KiB (%ld KiB before the run)\n",
                Median(f.engine), f.enginePeakKib, f.engineStartKib);
    std::printf("  ceiling %8.0f records/s (one prepared insert, one transaction)\n",
                Median(f.ceiling));
    std::printf("  window  %8.0f records/s, peak memory %ld KiB (%ld KiB before the run)\n",
                Median(f.window), f.windowPeakKib, f.windowStartKib);
    std::printf("  engine / ceiling: %.2f (median of %d rounds)\n", Median(f.engineToCeiling),
                rounds);
    std::printf("  window / engine:  %.2f (median of %d rounds; goal at least 0.80)\n",
                Median(f.windowToEngine), rounds);
    std::fflush(stdout);
}

void PrintManyFiles(const benchimport::ManyFilesFigures& f) {
    std::printf("many files: %d files, %zu bytes, %lld records, import %.0f records/s "
                "(%.1f ms per file), ceiling %.0f records/s\n",
                f.files, f.bytes, static_cast<long long>(f.stored), Median(f.import),
                1000.0 * static_cast<double>(f.stored) / Median(f.import) / f.files,
                Median(f.ceiling));
    std::printf("many files / ceiling: %.2f (median of %zu rounds)\n", Median(f.ratio),
                f.ratio.size());
}

void PrintGrown(const benchimport::GrownFigures& f) {
    std::printf("one more download: into %d downloads %.1f ms, into an empty database %.1f ms\n",
                f.downloads, 1000.0 * Median(f.grown), 1000.0 * Median(f.empty));
    std::printf("grown / empty: %.2f (median of %zu rounds; goal at most 2)\n", Median(f.ratio),
                f.ratio.size());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string_view(argv[1]) == "--child")
        return ChildMain(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "--many-files") {
        // bench_import --many-files [FILES [BLOCKS [ROUNDS]]]
        const int files = argc > 2 ? std::atoi(argv[2]) : 1200;
        const int blocks = argc > 3 ? std::atoi(argv[3]) : 8;
        const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
        PrintManyFiles(benchimport::MeasureManyFiles(files, blocks, rounds));
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "--grown") {
        // bench_import --grown [DOWNLOADS [BLOCKS [ROUNDS]]]
        const int downloads = argc > 2 ? std::atoi(argv[2]) : 200;
        const int blocks = argc > 3 ? std::atoi(argv[3]) : 8;
        const int rounds = argc > 4 ? std::atoi(argv[4]) : 9;
        PrintGrown(benchimport::MeasureGrown(downloads, blocks, rounds));
        return 0;
    }
    int rounds = 5;
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    const bool defaults = sizes.empty();
    if (defaults)
        sizes = {10, 20};
    try {
        for (std::size_t megabytes : sizes)
            Print(megabytes, rounds, MeasureSize(megabytes, rounds));
        if (defaults) {
            PrintManyFiles(benchimport::MeasureManyFiles(1200, 8, 3));
            PrintGrown(benchimport::MeasureGrown(200, 8, 9));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
        return 1;
    }
    return 0;
}
