// Runs what the per-well window does with no window, for the kill test to kill at its points
// (kill_points.h) or at random moments: the first block's records of the whole data range loaded
// into the work tables, the full protocol exported to a CSV file and its report saved as text.
// Usage: crash_well <program path> <CSV file> <text file>
// Points: "load" as the load starts, "record" after each 500th record loaded, "loaded", "csv
// row" after each 10,000th row exported, "csv" once the CSV file is in place, "report row" after
// each 10,000th row of the report, "text" once the text is in place.
#include "main/views/CsvExport.h"
#include "main/views/ProtocolReports.h"
#include "main/views/Protocols.h"
#include "main/views/ReportModel.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "tests/crash/kill_points.h"
#include "tests/support/import_run.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr const char* kCaption = "Куст 12. Скважина 3. КСУ. ";

// Passes `name` at every `every`-th call.
class EveryNth {
public:
    EveryNth(crashtest::KillPoints& points, const char* name, int every)
        : points_(points), name_(name), every_(every) {}
    void operator()() {
        if (++n_ % every_ == 0)
            points_.Pass(name_);
    }

private:
    crashtest::KillPoints& points_;
    const char* name_;
    int every_;
    int n_ = 0;
};

class PointsProgress : public info::NullLoadProgress {
public:
    explicit PointsProgress(crashtest::KillPoints& points) : points_(points) {}
    void LoadStarted(std::int64_t) override { points_.Pass("load"); }
    void RecordDone() override { record_(); }

private:
    crashtest::KillPoints& points_;
    EveryNth record_{points_, "record", 500};
};

bool ExportCsv(info::TDM& dm, const info::WellProtocols& protocols, const char* file,
               crashtest::KillPoints& points) {
    info::CsvFile out;
    if (!out.Open(file))
        return false;
    const info::CsvTable table{info::EventGridColumns(), 0,
                               [&](const info::CsvTable::RowFn& row, info::WorkFieldSet fields) {
                                   protocols.ForEachFullProtocolRow(dm, row, fields);
                               }};
    EveryNth point(points, "csv row", 10000);
    return info::WriteCsvTable(out, kCaption, table, [&] { point(); });
}

bool SaveReport(info::TDM& dm, const info::WellProtocols& protocols, const char* file,
                crashtest::KillPoints& points) {
    info::TWRFull form;
    info::ReportRows rows = info::ProtocolReportRows();
    EveryNth point(points, "report row", 10000);
    protocols.ForEachFullProtocolRow(dm, [&](const info::WorkRow& row) {
        rows.Add(row);
        point();
    });
    if (rows.Empty())
        return false;
    form.LPeriod().text = info::ProtocolPeriodText(*rows.DT(0), *rows.DT(rows.Size() - 1));
    form.LPage().text = info::PageCaption(kCaption);
    // A fixed print time, so that every run writes the same text.
    info::SetFooter(form.Report, {platform::DateTime{2010, 2, 3, 10, 11, 12, 0}, "ООО Нефть"});
    return info::SaveReportText(
               *form.Generate(std::move(rows), std::make_shared<info::NominalTextMeasure>()), file)
        .empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <program path> <CSV file> <text file>\n", argv[0]);
        return 2;
    }
    try {
        crashtest::KillPoints points;
        testsupport::InfoDatabase info(argv[1]);
        info::TWellSession session;
        if (session.InitScv(info.dm, testsupport::FirstBlockFilter(info.dm), kCaption) != 1 ||
            session.AddDiap())
            return 1;
        PointsProgress progress(points);
        info::WellProtocols protocols;
        info::LoadWell(info.dm, info.cfg, session, protocols, progress);
        points.Pass("loaded");
        if (!ExportCsv(info.dm, protocols, argv[2], points))
            return 1;
        points.Pass("csv");
        if (!SaveReport(info.dm, protocols, argv[3], points))
            return 1;
        points.Pass("text");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_well: %s\n", e.what());
        return 1;
    }
}
