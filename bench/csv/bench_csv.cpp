// The full protocol's CSV export against writing the same bytes with one buffered write loop.
//
// A work database holds 100,000 full-protocol rows (90,000 parameter rows, 10,000 event rows)
// shown in eight columns. The export runs as the window runs it, without the progress window:
// the query's rows read in order, each cell's text, the "=" rule, quoting, Windows-1251, checked
// writes to a temporary file beside the target, synced and renamed over it. In the same run the
// exported bytes are written again by one stdio loop (one fwrite per row), synced and renamed
// the same way. Also shown: the writer alone over rows already in memory, and the reading of
// the rows alone, so that the export can be set against reading plus writing.
#include "main/store/O_dm.h"
#include "main/views/CsvExport.h"
#include "main/views/Protocols.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace info;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 100'000;
constexpr int kEventEvery = 10; // every tenth row is an event
constexpr int kRuns = 7;
const platform::DateTime kStart{2012, 3, 1, 0, 0, 0, 0};

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Rows as the load and the event table make them: every 10 s, parameter rows with their values
// and a buffer text holding "=", events with a name and a short text.
void FillWork(TDM& dm) {
    platform::sql::Transaction tx(dm.Db());
    for (int i = 0; i < kRows; ++i) {
        WorkRow r;
        r.DT = platform::DateTime::fromMsecs(kStart.msecs() + std::int64_t{i} * 10'000);
        if (i % kEventEvery == 0) {
            r.Id = 203;
            r.Name = i % 20 == 0 ? "Пуск станции" : "Останов станции";
            r.Par = "E01П";
            r.NumAt(WorkField("Cl1")) = 0x009900;
            dm.AddWork(WorkTable::Data, r);
            continue;
        }
        r.Id = 400;
        r.Name = "Параметры станции";
        r.Par = "N=" + std::to_string(2800 + i % 50) + " I=" + std::to_string(12 + i % 7);
        r.Regim = "Работа";
        r.NumAt(WorkField("N")) = 2800 + i % 50;
        r.NumAt(WorkField("I")) = 12 + i % 7;
        r.NumAt(WorkField("UinAB")) = 370 + i % 11;
        r.NumAt(WorkField("Riz")) = 9999;
        dm.AddWork(WorkTable::Par, r);
    }
    tx.commit();
}

ColumnMap Columns() {
    ColumnMap map;
    int n = 0;
    for (const auto& [field, desc] :
         std::initializer_list<std::pair<const char*, const char*>>{{"DT", "Дата, время"},
                                                                    {"Name", "Событие"},
                                                                    {"Par", "Параметры"},
                                                                    {"Regim", "Режим"},
                                                                    {"N", "N, об/мин"},
                                                                    {"I", "Iвд, А"},
                                                                    {"UinAB", "Uab, В"},
                                                                    {"Riz", "Rиз, кОм"}})
        map.Set({field, desc, "Field_" + std::to_string(++n), 1, 80});
    return map;
}

const std::string kCaption = "Куст 12. Скважина 3. КСУ №1 версия 205         : 01.03.2012 0:00:00";

struct Export {
    double seconds = 0;
    std::size_t rows = 0;
};

// The window's export of the table, from the file's opening on.
Export ExportFile(const CsvTable& table, const fs::path& file) {
    Export e;
    const auto start = Clock::now();
    CsvFile out;
    if (!out.Open(file))
        throw std::runtime_error("cannot open " + file.string());
    if (!WriteCsvTable(out, kCaption, table, [&] { ++e.rows; }))
        throw std::runtime_error("export failed");
    e.seconds = Seconds(start);
    return e;
}

// The same bytes, one fwrite per row, synced and renamed as the export does.
double WriteLoop(const std::vector<std::string>& pieces, const fs::path& file) {
    const fs::path temp = file.string() + ".tmp";
    const auto start = Clock::now();
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot open " + temp.string());
    bool ok = true;
    for (const std::string& p : pieces)
        ok = std::fwrite(p.data(), 1, p.size(), f) == p.size() && ok;
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok)
        throw std::runtime_error("write loop failed");
    return Seconds(start);
}

// The file cut where its rows begin: the head, then each row with the line break before it.
std::vector<std::string> Pieces(const std::string& bytes) {
    std::vector<std::string> pieces;
    const std::size_t head = bytes.find("\r\n\r\n") + 4;
    pieces.push_back(bytes.substr(0, head));
    for (std::size_t pos = head; pos < bytes.size();) {
        const std::size_t next = bytes.find("\r\n", pos + 2);
        pieces.push_back(bytes.substr(pos, next - pos));
        pos = next;
    }
    return pieces;
}

} // namespace

int main() {
    try {
        testsupport::TempDir dir;
        TDM dm;
        dm.Start(dir / "Data", false);
        FillWork(dm);
        const FullProtocolQuery query{
            PeriodBound{kStart.msecs(), kStart.msecs() + std::int64_t{kRows} * 10'000}, {}, true};
        const std::vector<ProtocolColumn> columns = FullProtocolCsvColumns(Columns(), kWorkFields);
        const std::vector<int> fields = CsvFields(columns);

        std::vector<double> exports, loops, writers, reads;
        std::size_t rows = 0;
        std::uintmax_t bytes = 0;
        for (int run = 0; run < kRuns; ++run) {
            const CsvTable table{columns, 0, [&](const CsvTable::RowFn& row, WorkFieldSet read) {
                                     query.ForEach(dm, row, read);
                                 }};
            const Export e = ExportFile(table, dir / "export.csv");
            exports.push_back(e.seconds);
            rows = e.rows;
            const std::string text = testsupport::ReadText(dir / "export.csv");
            bytes = text.size();
            const std::vector<std::string> pieces = Pieces(text);
            loops.push_back(WriteLoop(pieces, dir / "loop.csv"));
            if (testsupport::ReadText(dir / "loop.csv") != text)
                throw std::runtime_error("the write loop wrote other bytes");

            std::size_t read = 0;
            const auto start = Clock::now();
            query.ForEach(
                dm, [&](const WorkRow&) { ++read; }, fields);
            reads.push_back(Seconds(start));
            std::vector<WorkRow> held;
            held.reserve(read);
            query.ForEach(dm, [&](const WorkRow& r) { held.push_back(r); });
            const CsvTable heldTable{columns, held.size(),
                                     [&](const CsvTable::RowFn& row, WorkFieldSet) {
                                         for (const WorkRow& r : held)
                                             row(r);
                                     }};
            writers.push_back(ExportFile(heldTable, dir / "writer.csv").seconds);
        }
        const double exportS = Median(exports), loopS = Median(loops), writerS = Median(writers),
                     readS = Median(reads);
        const double mb = static_cast<double>(bytes) / 1e6;
        std::printf("full protocol: %zu rows, %zu columns, %.1f MB (median of %d runs)\n", rows,
                    columns.size(), mb, kRuns);
        std::printf("write loop of the same bytes (one fwrite per row, synced, renamed): %.0f "
                    "rows/s, %.1f MB/s\n",
                    rows / loopS, mb / loopS);
        std::printf("CSV writer over the rows (cell texts, \"=\" rule, quoting, Windows-1251, "
                    "checked writes, synced, renamed): %.0f rows/s; writer / write loop: %.2f\n",
                    rows / writerS, loopS / writerS);
        std::printf("whole export, rows read from the database: %.0f rows/s, %.1f MB/s; "
                    "export / write loop: %.2f\n",
                    rows / exportS, mb / exportS, loopS / exportS);
        std::printf("reading the rows alone: %.0f rows/s; export / (reading + write loop): "
                    "%.2f\n",
                    rows / readS, (readS + loopS) / exportS);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_csv: %s\n", e.what());
        return 1;
    }
}
