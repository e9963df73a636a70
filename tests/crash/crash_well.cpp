// Runs what the per-well window does with no window, for the kill test to kill at random points:
// the first block's records of the whole data range loaded into the work tables, the full
// protocol exported to a CSV file and its report saved as text.
// Usage: crash_well <program path> <CSV file> <text file>
#include "main/views/CsvExport.h"
#include "main/views/ProtocolReports.h"
#include "main/views/Protocols.h"
#include "main/views/ReportModel.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "tests/support/import_run.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr const char* kCaption = "Куст 12. Скважина 3. КСУ. ";

bool ExportCsv(info::TDM& dm, const info::WellProtocols& protocols, const char* file) {
    info::CsvFile out;
    if (!out.Open(file))
        return false;
    const info::CsvTable table{info::EventGridColumns(), 0,
                               [&](const info::CsvTable::RowFn& row, info::WorkFieldSet fields) {
                                   protocols.ForEachFullProtocolRow(dm, row, fields);
                               }};
    return info::WriteCsvTable(out, kCaption, table);
}

bool SaveReport(info::TDM& dm, const info::WellProtocols& protocols, const char* file) {
    info::TWRFull form;
    info::ReportRows rows = info::ProtocolReportRows();
    protocols.ForEachFullProtocolRow(dm, [&](const info::WorkRow& row) { rows.Add(row); });
    if (rows.Empty())
        return false;
    form.LPeriod().text = info::ProtocolPeriodText(*rows.DT(0), *rows.DT(rows.Size() - 1));
    form.LPage().text = info::PageCaption(kCaption);
    // A fixed print time, so that every run writes the same text.
    info::SetFooter(form.Report, {platform::DateTime{2010, 2, 3, 10, 11, 12, 0}, "ООО Нефть"});
    return info::SaveReportText(*form.Generate(std::move(rows)), file).empty();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <program path> <CSV file> <text file>\n", argv[0]);
        return 2;
    }
    try {
        testsupport::InfoDatabase info(argv[1]);
        info::TWellSession session;
        if (session.InitScv(info.dm, testsupport::FirstBlockFilter(info.dm), kCaption) != 1 ||
            session.AddDiap())
            return 1;
        info::NullLoadProgress progress;
        info::WellProtocols protocols;
        info::LoadWell(info.dm, info.cfg, session, protocols, progress);
        return ExportCsv(info.dm, protocols, argv[2]) && SaveReport(info.dm, protocols, argv[3])
                   ? 0
                   : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_well: %s\n", e.what());
        return 1;
    }
}
