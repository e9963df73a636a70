/*
 * Times the import engine on many small generated files and reports the figures round by round.
 * One measurement sets the import's rate against bare inserts of rows scanned beforehand; the
 * other sets one further download into a filled database against the same download into an empty
 * one. In both, a batch of files is written once and hard-linked into a fresh program folder for
 * each run, so a run starts without the rows of the one before. Preparation stays outside the
 * timed spans, and the order of the two sides alternates between rounds.
 */
#include "bench/import/many_files.h"

#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "platform/file.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"

#include <array>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace benchimport {

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The generated files, kept in a folder of their own and linked into each run's incoming folder.
struct Batch {
    ProgramFolder scratch{ControllerDescription()};
    std::vector<fs::path> files;
    std::size_t bytes = 0;
};

void WriteBatch(Batch& batch, int files, int blocksPerFile) {
    // With the month left at zero this is 1 January 2012, 00:00. The day has to be set because
    // tm_mday counts from 1, and timegm reads the fields as UTC, so the machine's time zone does
    // not shift the generated data.
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mday = 1;
    std::time_t clock = timegm(&t);
    for (int i = 0; i < files; ++i) {
        const std::vector<GenBlock> blocks =
            StationHistory(static_cast<std::size_t>(blocksPerFile) * 528, clock);
        const fs::path file = batch.scratch.dir() / ("Par_" + std::to_string(1000 + i) + ".0");
        WriteBlocks(file, blocks);
        batch.files.push_back(file);
        // Counted from the blocks actually generated, which need not match the number asked for.
        batch.bytes += blocks.size() * 528;
    }
}

// The import engine over an incoming folder holding every file of the batch.
double ImportRun(const Batch& batch, std::int64_t& stored) {
    ProgramFolder folder{ControllerDescription()};
    InfoDatabase store(folder.programPath());
    // A hard link writes no file data, and if the incoming name is moved or removed, the batch's
    // own name remains for later rounds. Both folders must lie on one file system.
    for (const fs::path& file : batch.files)
        fs::create_hard_link(file, fs::path(store.cfg.InDir) / file.filename());
    const auto start = Clock::now();
    if (!ImportFolder(store.dm, store.cfg))
        throw std::runtime_error("the import reported a missing folder or description");
    const double seconds = Seconds(start);
    // Counted after the clock has been read, so the query does not lower the rate.
    stored = store.dm.CountEd(platform::sql::Filter());
    return static_cast<double>(stored) / seconds;
}

// The rows of every file, recognised beforehand, inserted by one prepared statement in one
// transaction; only the inserts and the commit are timed.
double CeilingRun(const Batch& batch) {
    CodeTable codes;
    codes.Set(0x10, {100, 10, 10});
    codes.Set(0x11, {101, 20, 20});
    Collect collect;
    // The one object serves as both record sink and scan control; its Stopped() always returns
    // false, so it never asks the scan to end early.
    BlockScanner scanner(codes, collect, collect);
    std::array<std::uint8_t, kBlockSize> block{};
    for (const fs::path& file : batch.files) {
        scanner.BeginFile();
        std::ifstream in(file, std::ios::binary);
        // A read shorter than kBlockSize ends the loop, so an incomplete block at the end of a
        // file is not scanned. Offsets are in bytes and restart at 0 for each file.
        for (long offset = 0; in.read(reinterpret_cast<char*>(block.data()), kBlockSize);
             offset += kBlockSize)
            scanner.ScanBlock(DecodeHeader(std::span(block).first<kHeaderSize>()),
                              std::span(block).subspan<kHeaderSize>(), offset);
    }
    ProgramFolder folder{ControllerDescription()};
    InfoDatabase store(folder.programPath());
    auto& db = store.dm.Db();
    const auto start = Clock::now();
    platform::sql::Transaction transaction(db);
    InsertRows(db, collect.rows);
    transaction.commit();
    return static_cast<double>(collect.rows.size()) / Seconds(start);
}

// The last file of the batch imported alone into the database `from` (an empty one when `from`
// is empty); the seconds of the import run.
double OneMoreRun(const Batch& batch, const fs::path& from) {
    ProgramFolder folder{ControllerDescription()};
    InfoDatabase store(folder.programPath());
    if (!from.empty()) {
        // The file is replaced while the database is closed, since an open connection must not
        // have its file overwritten beneath it; it is reopened before the clock starts.
        store.dm.Close();
        const fs::path copy = fs::path(store.cfg.DataDir) / kDatabaseFile;
        fs::copy_file(from, copy, fs::copy_options::overwrite_existing);
        // On disk before the clock starts: the import's first sync would write the copy too.
        const platform::UniqueFd written = platform::openForReading(copy);
        if (!written.valid() || ::fsync(written.get()) != 0)
            throw std::runtime_error("the copied database could not be synced");
        store.dm.Open(store.cfg.DataDir);
    }
    const fs::path& file = batch.files.back();
    fs::create_hard_link(file, fs::path(store.cfg.InDir) / file.filename());
    const auto start = Clock::now();
    if (!ImportFolder(store.dm, store.cfg))
        throw std::runtime_error("the import reported a missing folder or description");
    return Seconds(start);
}

} // namespace

void InsertRows(platform::sql::Database& db, const std::vector<FoundRecord>& rows) {
    auto insert = db.prepare("INSERT INTO ed_blok (Id_blok, Id_skv, DT, ValDT, Buf, AdrSrc, "
                             "Id_file, Id_buf, Pzu, Tag, AdrPzu) VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    for (const FoundRecord& r : rows) {
        // Eight ids are set aside per pad: pad 2, well 3 gives 1 + 16 + 3 = 20. Ids stay distinct
        // as long as well numbers run from 0 to 7.
        insert.bind(1, 1).bind(2, 1 + r.pad * 8 + r.well).bind(3, r.dt).bind(4, ValDT(r.dt));
        insert.bind(5, r.buf).bind(6, r.adrSrc).bind(7, 1).bind(8, r.bufId);
        insert.bind(9, r.pzu).bind(10, r.well == 0 ? 1 : 0).bind(11, r.adrPzu);
        // All eleven parameters are bound anew for each row, so no value carries over from the row
        // before.
        insert.run();
    }
}

ManyFilesFigures MeasureManyFiles(int files, int blocksPerFile, int rounds) {
    Batch batch;
    WriteBatch(batch, files, blocksPerFile);
    ManyFilesFigures f;
    f.files = files;
    f.bytes = batch.bytes;
    for (int round = 0; round < rounds; ++round) {
        double import = 0, ceiling = 0;
        if (round % 2 == 0) {
            import = ImportRun(batch, f.stored);
            ceiling = CeilingRun(batch);
        } else {
            ceiling = CeilingRun(batch);
            import = ImportRun(batch, f.stored);
        }
        f.import.push_back(import);
        f.ceiling.push_back(ceiling);
        // Both figures are records per second, so 50,000 against 100,000 gives 0.5, and a higher
        // ratio means a faster import.
        f.ratio.push_back(import / ceiling);
    }
    return f;
}

// Daily downloads of ten stations in turn, each station one well's cabinet; the last is the
// first station's next download.
void WriteStationDownloads(Batch& batch, int files, int blocksPerFile) {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mday = 1;
    std::time_t clock = timegm(&t);
    constexpr int kStations = 10;
    for (int i = 0; i < files; ++i) {
        // With 36 files, indexes 0 to 34 go through stations 0 to 9 in turn; index 35 would fall
        // to station 5 but is forced to station 0.
        const int station = i == files - 1 ? 0 : i % kStations;
        const std::vector<GenBlock> blocks = WellHistory(
            static_cast<std::size_t>(blocksPerFile) * 528, clock, 1 + station, 10 + station, 1);
        const fs::path file = batch.scratch.dir() / ("Par_" + std::to_string(1000 + i) + ".0");
        WriteBlocks(file, blocks);
        batch.files.push_back(file);
        batch.bytes += blocks.size() * 528;
    }
}

GrownFigures MeasureGrown(int downloads, int blocksPerFile, int rounds) {
    Batch batch;
    // The extra file is the download that gets timed; the loop below leaves it out of the grown
    // database.
    WriteStationDownloads(batch, downloads + 1, blocksPerFile);
    ProgramFolder folder{ControllerDescription()};
    InfoDatabase store(folder.programPath());
    for (int i = 0; i < downloads; ++i) {
        const fs::path& file = batch.files[static_cast<std::size_t>(i)];
        fs::create_hard_link(file, fs::path(store.cfg.InDir) / file.filename());
        if (!ImportFolder(store.dm, store.cfg))
            throw std::runtime_error("the import reported a missing folder or description");
    }
    const fs::path grown = batch.scratch.dir() / "grown.db";
    // VACUUM INTO writes a complete, compacted copy while the store is still open, so each round
    // can copy this single file. The target must not already hold data.
    store.dm.Db().exec("VACUUM INTO '" + grown.string() + "'");
    GrownFigures f;
    f.downloads = downloads;
    for (int round = 0; round < rounds; ++round) {
        const bool emptyFirst = round % 2 == 0;
        const double first = OneMoreRun(batch, emptyFirst ? fs::path() : grown);
        const double second = OneMoreRun(batch, emptyFirst ? grown : fs::path());
        // The results are put back under their own names, whichever side ran first.
        f.empty.push_back(emptyFirst ? first : second);
        f.grown.push_back(emptyFirst ? second : first);
        // These are seconds, so here a higher ratio means a slower import: 0.3 s grown against 0.2
        // s empty gives 1.5.
        f.ratio.push_back(f.grown.back() / f.empty.back());
    }
    return f;
}

} // namespace benchimport
