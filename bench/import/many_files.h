#pragma once
// The daily load of the import: many small files, one per station download, against the same
// rows inserted in one transaction.
#include "main/store/Import.h"
#include "platform/sqlite.h"
#include "tests/support/aifile_gen.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

namespace benchimport {

// Keeps the rows a scan finds, for the ceiling runs.
struct Collect : info::RecordSink, info::ScanControl {
    std::vector<info::FoundRecord> rows;
    void Store(const info::FoundRecord& r) override { rows.push_back(r); }
    bool Stopped() const override { return false; }
    void Pump() override {}
};

// The ceiling's work: the rows inserted into ed_blok by one prepared statement, inside the
// caller's transaction.
void InsertRows(platform::sql::Database& db, const std::vector<info::FoundRecord>& rows);

struct ManyFilesFigures {
    int files = 0;
    std::size_t bytes = 0;                      // all files together
    std::int64_t stored = 0;                    // records the import stored
    std::vector<double> import, ceiling, ratio; // records/s per round, and their ratio
};

// `files` files of `blocksPerFile` blocks each, imported by the import engine in one run, and
// the same rows inserted by one prepared statement in one transaction; `rounds` times, the
// order of the two turning with the round.
ManyFilesFigures MeasureManyFiles(int files, int blocksPerFile, int rounds);

struct GrownFigures {
    int downloads = 0;
    std::vector<double> empty, grown, ratio; // seconds of the one import per round, and grown/empty
};

// One more download of `blocksPerFile` blocks imported into a database that holds `downloads`
// earlier ones of ten stations (each imported in a run of its own, as daily downloads are),
// against the same download into an empty database; `rounds` times.
GrownFigures MeasureGrown(int downloads, int blocksPerFile, int rounds);

} // namespace benchimport
