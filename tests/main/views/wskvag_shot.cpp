// Renders the per-well window offscreen with a loaded generated block, for looking at it:
//   wskvag_shot <folder>   writes charts.png, charts-page.png, charts-zoomed.png, top.png,
//   events.png, params.png, diagrams.png and datepick.png there.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/Diagrams.h"
#include "main/views/ui/WSkvag.h"
#include "main/views/ui/pickdate.h"
#include "platform/qt/application.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/well_station.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The README's two pictures of the chart page: the whole period with the cursor on a fault,
// and half an hour around it with the values marked.
void ChartPictures(TWSkvag& w, const fs::path& out) {
    const ChartData& data = w.Charts().Data();
    if (data.stars.empty())
        return;
    const double fault = data.stars[data.stars.size() / 2];
    const auto at = std::lower_bound(data.x.begin(), data.x.end(), fault);
    w.Charts().NewVizirIndex = static_cast<int>(at - data.x.begin());
    w.ChartsChanged(ChartOrigin::Mouse);
    QTest::qWait(20);
    w.grab().save(QString::fromStdString((out / "charts-page.png").string()));
    w.Zoom(fault - 900, fault + 900);
    w.CBMark->setChecked(true);
    w.CBMarkClick();
    QTest::qWait(20);
    w.grab().save(QString::fromStdString((out / "charts-zoomed.png").string()));
    w.CBMark->setChecked(false);
    w.CBMarkClick();
    w.BtDelZoomClick();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wskvag_shot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    platform::Application app(argc, argv);
    // The fault records under the record code and buffer whose fault bits the diagram page
    // counts.
    static_assert(kDiagramFaultKod == FaultBufKod);
    const std::vector<GenRecord> records =
        DiagramRecords(3000, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3);
    ProgramFolder folder(DiagramDescription());
    StartInfoGlobals(folder.programPath());
    WriteWellFiles(Cfg->InDir, records);
    ImportFolder(*DM, *Cfg);
    // The column files as an installation brings them.
    for (const char* name : {"export.ini", "export2.ini"})
        fs::copy_file(fs::path(SL_DEFAULTS_DIR) / name, folder.dir() / name);
    const auto filter = FirstBlockFilter(*DM);
    {
        Session session(folder.programPath().string());
        TWSkvag w(session);
        w.InitScv(filter, "Куст 12. Скважина 3. КСУ  № 1 версия 205         : 01.02.2010 8:00:00 "
                          "- 02.02.2010 8:59:30. ");
        w.resize(1280, 900);
        w.show();
        while (w.Session().LoadPending || w.Session().Busy)
            QTest::qWait(20);
        w.PageControl->setCurrentWidget(w.TabSheetGraphics);
        QTest::qWait(50);
        w.ReChart();
        w.grab().save(QString::fromStdString((out / "charts.png").string()));
        ChartPictures(w, out);
        w.PageControl->setCurrentWidget(w.TabSheetFullProtocol);
        QTest::qWait(20);
        w.grab().save(QString::fromStdString((out / "top.png").string()));
        w.PageControl->setCurrentWidget(w.TabSheetEvent);
        w.SelGridEv({2010, 2, 1, 8, 7, 40, 0});
        QTest::qWait(20);
        w.grab().save(QString::fromStdString((out / "events.png").string()));
        // The parameter page's tab is hidden; it is shown here only to look at the table.
        w.PageControl->setTabVisible(w.PageControl->indexOf(w.TabSheetParam), true);
        w.PageControl->setCurrentWidget(w.TabSheetParam);
        QTest::qWait(20);
        w.grab().save(QString::fromStdString((out / "params.png").string()));
        w.PageControl->setCurrentWidget(w.TabSheetDiagram);
        QTest::qWait(20);
        w.grab().save(QString::fromStdString((out / "diagrams.png").string()));

        TBrDateForm pick;
        pick.SetDate({2010, 1, 15, 0, 0, 0, 0});
        pick.setWindowTitle(QStringLiteral("Временной диапазон с ... "));
        pick.show();
        QTest::qWait(20);
        pick.grab().save(QString::fromStdString((out / "datepick.png").string()));
    }
    DM.reset();
    Cfg.reset();
    return 0;
}
