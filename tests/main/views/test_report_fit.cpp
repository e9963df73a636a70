// The protocols as the painter draws them: with its fonts, the widest value of every field fits
// its place in both protocols and both orientations, nothing is drawn over anything else, and a
// printed PDF file holds every digit.
#include "main/views/ProtocolReports.h"
#include "main/views/ui/ReportPainter.h"
#include "tests/main/views/report_fixture.h"
#include "tests/support/output_files.h"
#include "tests/support/temp_dir.h"

#include <QPrinter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace info;
using namespace viewstest;

namespace {

// Rows of every kind the rules print differently, each with the widest values.
ReportRows WidestRows() {
    std::string faults;
    for (int i = 1; i <= 24; ++i)
        faults += "  E" + std::to_string(i) + "Перегрев";
    ReportRows rows = ProtocolReportRows();
    rows.Add(WidestRow(0, 312, "Стоп: неисправность (работа с ТМС)", faults));
    rows.Add(WidestRow(30, 301, "Пуск", "ручной"));
    rows.Add(WidestRow(60, 405, "Параметры"));
    rows.Add(WidestRow(90, 311, "Стоп: неисправность", ""));
    return rows;
}

// The bands the launcher sets, with a long caption and organisation.
template <class Form> void Frame(Form& form) {
    form.LPeriod().text =
        ProtocolPeriodText({2010, 12, 31, 23, 59, 59, 0}, {2010, 12, 31, 23, 59, 59, 0});
    form.LPage().text =
        "Резерв. Куст 12345. Резерв.  Скважина 12345. ? Блок не найден №65535 версия "
        "2.FF          ";
    SetFooter(form.Report, {platform::DateTime{2010, 12, 31, 23, 59, 59, 0},
                            "Общество с ограниченной ответственностью «Нефтесервисная компания "
                            "Западной Сибири и Крайнего Севера»"});
}

void ExpectNoFaults(ReportDocument& document, const TextMeasure& measure) {
    const int pages = document.Layout().CountPages();
    for (int n = 1; n <= pages; ++n)
        EXPECT_EQ(TextFaults(document.Layout().Page(n), measure), std::vector<std::string>{})
            << document.Title() << ", page " << n;
}

} // namespace

TEST(ReportFit, TheWidestValuesFitInBothProtocolsAndOrientations) {
    const auto measure = ReportTextMeasure();
    for (const bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        TWRFull full;
        full.SetLandscape(landscape);
        full.QRLabel25().x = landscape ? 734 : 800;
        full.QRDBText23().x = landscape ? 742 : 800;
        Frame(full);
        ExpectNoFaults(*full.Generate(WidestRows(), measure), *measure);
        TWRPar par;
        par.SetLandscape(landscape);
        par.QRLabel10().x = landscape ? 734 : 800;
        par.QRDBText10().enabled = true;
        Frame(par);
        ExpectNoFaults(*par.Generate(WidestRows(), measure), *measure);
    }
}

// A station description without the set-point parameters gives 10000 for each; the longest
// regime text takes a second line.
TEST(ReportFit, SetPointsAndRegimesPrintWholeInThePdfFile) {
    testsupport::TempDir dir;
    ReportRows rows = ProtocolReportRows();
    WorkRow stop = ReportRow(0, 311, "Стоп", "");
    stop.Regim = "4.Байты состояния станции";
    for (const char* field : {"UN", "I%", "U2", "UIp", "UZp", "UIn", "UZn"})
        stop.NumAt(WorkField(field)) = 10000;
    rows.Add(stop);
    TWRFull form;
    form.SetLandscape(false);
    auto document = form.Generate(std::move(rows), ReportTextMeasure());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const auto pdf = dir.path() / "report.pdf";
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(PrintReport(*document, printer));
    const std::string text = testsupport::PdfPageText(pdf, 1);
    EXPECT_NE(text.find("Уставки: N,об/мин= 10000 I,%= 10000 Uвт,В= 10000 Перегруз: 10000 A, "
                        "10000 % Недогруз: 10000 A, 10000 %"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("4.Байты состояния"), std::string::npos) << text;
    EXPECT_NE(text.find("\nстанции"), std::string::npos) << text;
    EXPECT_EQ(text.find("…"), std::string::npos) << text;
}
