// Renders one page of each report of the per-well window for looking at it:
//   report_shot <folder>   prints each report to <name>.pdf there (the script turns their first
//   pages into PNG files) and saves the preview window showing it as <name>-preview.png.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/ui/ReportPainter.h"
#include "main/views/ui/WPrev.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/application.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/well_station.h"

#include <QPrinter>
#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <functional>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Runs one report command, then takes its result twice, as an image of the preview window and as a
// PDF. The command has to leave a visible preview in w.WPrev; without one the function returns
// false before it writes a file. Otherwise the result is that of the printing.
bool Shoot(TWSkvag& w, const std::function<void()>& launch, const fs::path& out, const char* name) {
    launch();
    if (!w.WPrev || !w.WPrev->isVisible()) {
        std::fprintf(stderr, "report_shot: %s shows no preview\n", name);
        return false;
    }
    w.WPrev->resize(1280, 900);
    // qWait runs the event loop between the checks, so the window keeps working while its pages
    // are counted; a plain sleep would hold it up.
    while (!w.WPrev->PagesCounted)
        QTest::qWait(20);
    w.WPrev->ToolButton2Click();
    QTest::qWait(50);
    w.WPrev->grab().save(
        QString::fromStdString((out / (std::string(name) + "-preview.png")).string()));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(
        QString::fromStdString((out / (std::string(name) + ".pdf")).string()));
    // The printed document is the preview's own, so this comes before BtExitClick.
    const bool printed = PrintReport(*w.WPrev->Prev->Document(), printer);
    w.WPrev->BtExitClick();
    return printed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_shot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    platform::Application app(argc, argv);
    ProgramFolder folder(DiagramDescription());
    StartInfoGlobals(folder.programPath());
    DM->SetBossName("ООО «Нефтесервис»");
    DM->PostBoss();
    // 600 records 30 s apart end 599 * 30 = 17970 s after 8:00:00, at 12:59:30, the end time in
    // the caption below. The files must be in place before the import, and the filter is taken
    // after it.
    WriteWellFiles(Cfg->InDir, DiagramRecords(600, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3));
    ImportFolder(*DM, *Cfg);
    const auto filter = FirstBlockFilter(*DM);
    bool ok = true;
    {
        // The inner block ends the window and then the session before DM and Cfg are reset.
        Session session(folder.programPath().string());
        TWSkvag w(session);
        w.InitScv(filter, "Куст 12. Скважина 3. КСУ №1 версия 2.05          : от 01.02.2010 "
                          "8:00:00 по 01.02.2010 12:59:30. ");
        w.resize(1280, 900);
        w.show();
        while (w.Session().LoadPending || w.Session().Busy)
            QTest::qWait(20);
        w.PageControl->setCurrentWidget(w.TabSheetGraphics);
        QTest::qWait(50);
        // &= calls Shoot whatever came before, so one failed report does not stop the others, yet
        // it still makes the exit code 1.
        ok &= Shoot(
            w, [&] { w.FullPrt(); }, out, "full");
        ok &= Shoot(
            w, [&] { w.aShowFullProtBriefExecute(); }, out, "full-brief");
        ok &= Shoot(
            w, [&] { w.ParPrt(); }, out, "par");
        ok &= Shoot(
            w, [&] { w.aShowParamProtBriefExecute(); }, out, "par-brief");
        ok &= Shoot(
            w, [&] { w.BtPrnClick(); }, out, "charts");
    }
    DM.reset();
    Cfg.reset();
    return ok ? 0 : 1;
}
