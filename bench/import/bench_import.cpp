// Import speed against the storage ceiling, and memory against file size.
//
// A generated accumulated-information file of at least 10 MB goes through the real import
// (folder, description, database, archive); the same rows are then inserted into the same
// schema by one prepared statement in one transaction. Records per second of both and their
// ratio are printed. Each import runs in a child process so that its peak memory can be read;
// a file twice the size must not need more memory.
#include "bench/import/many_files.h"
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Station memory of about `bytes`, from 1 January 2012 on.
std::vector<GenBlock> StationMemory(std::size_t bytes) {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mday = 1;
    std::time_t clock = timegm(&t);
    return benchimport::StationMemory(bytes, clock);
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The same rows by one prepared insert in one transaction.
double CeilingRun(const std::vector<GenBlock>& blocks) {
    CodeTable codes;
    codes.Set(0x10, {100, 10, 10});
    codes.Set(0x11, {101, 20, 20});
    benchimport::Collect collect;
    BlockScanner scanner(codes, collect, collect);
    scanner.BeginFile();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto bytes = blocks[i].Bytes();
        scanner.ScanBlock(
            DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize)),
            std::span(bytes).subspan(kHeaderSize), static_cast<long>(i) * 528);
    }
    ProgramFolder folder{ControllerDescription()};
    InfoDatabase store(folder.programPath());
    const auto start = Clock::now();
    auto& db = store.dm.Db();
    platform::sql::Transaction transaction(db);
    benchimport::InsertRows(db, collect.rows);
    transaction.commit();
    return static_cast<double>(collect.rows.size()) / Seconds(start);
}

struct ChildResult {
    double rate = 0;
    std::int64_t records = 0;
    long maxRssKb = 0;
};

// Imports a file of `bytes` in a fresh process of this program and reads back its speed and
// peak memory. The file is written first, so that the process holds nothing but the import.
ChildResult ImportInChild(std::size_t bytes) {
    ProgramFolder folder{ControllerDescription()};
    {
        const TCfg cfg(folder.programPath().string()); // makes the incoming folder
        WriteBlocks(fs::path(cfg.InDir) / "mek0001.dat", StationMemory(bytes));
    }
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        throw std::runtime_error("pipe");
    const std::string program = folder.programPath().string();
    const std::string out = std::to_string(pipeFd[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::execl("/proc/self/exe", "bench_import", "--import", program.c_str(), out.c_str(),
                nullptr);
        std::_Exit(127);
    }
    ::close(pipeFd[1]);
    ChildResult r;
    const bool got = ::read(pipeFd[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    ::close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("import run failed");
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

// The child's side: import, then write the result to the inherited pipe.
int ImportMain(const char* programPath, int outFd) {
    ChildResult r;
    InfoDatabase store(programPath);
    const auto start = Clock::now();
    if (!ImportFolder(store.dm, store.cfg))
        return 1;
    const double seconds = Seconds(start);
    r.records = store.dm.CountEd(platform::sql::Filter());
    r.rate = static_cast<double>(r.records) / seconds;
    return ::write(outFd, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--import")
        return ImportMain(argv[2], std::atoi(argv[3]));
    if (argc > 1 && std::string_view(argv[1]) == "--many-files") {
        // bench_import --many-files [FILES [BLOCKS [ROUNDS]]]
        const int files = argc > 2 ? std::atoi(argv[2]) : 1200;
        const int blocks = argc > 3 ? std::atoi(argv[3]) : 8;
        const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
        PrintManyFiles(benchimport::MeasureManyFiles(files, blocks, rounds));
        return 0;
    }
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    const std::size_t bytes = megabytes * 1024 * 1024;
    try {
        const ChildResult one = ImportInChild(bytes);
        const ChildResult two = ImportInChild(2 * bytes);
        const double ceiling = CeilingRun(StationMemory(bytes));
        std::printf("file %zu MB: %lld records, import %.0f records/s, peak memory %ld KiB\n",
                    megabytes, static_cast<long long>(one.records), one.rate, one.maxRssKb);
        std::printf("file %zu MB: %lld records, import %.0f records/s, peak memory %ld KiB\n",
                    2 * megabytes, static_cast<long long>(two.records), two.rate, two.maxRssKb);
        std::printf("ceiling (one prepared insert, one transaction): %.0f records/s\n", ceiling);
        std::printf("import / ceiling: %.2f\n", one.rate / ceiling);
        PrintManyFiles(benchimport::MeasureManyFiles(1200, 8, 3));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_import: %s\n", e.what());
        return 1;
    }
    return 0;
}
