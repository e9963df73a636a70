// Renders the per-well window offscreen with a loaded generated block, for looking at it:
//   wskvag_shot <folder>   writes charts.png, top.png, datepick.png there.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/ui/WSkvag.h"
#include "main/views/ui/pickdate.h"
#include "platform/qt/application.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/well_station.h"

#include <QTabWidget>
#include <QTest>

#include <cstdio>
#include <filesystem>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wskvag_shot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    platform::Application app(argc, argv);
    ProgramFolder folder(WellDescription());
    Cfg = std::make_unique<TCfg>(folder.programPath().string());
    DM = std::make_unique<TDM>();
    DM->Start(Cfg->DataDir, Cfg->DataExists);
    WriteWellFiles(Cfg->InDir, WellRecords(3000, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3));
    ImportFolder(*DM, *Cfg);
    const auto first = DM->FirstEd({});
    const auto filter = platform::sql::Filter()
                            .eq("Id_skv", std::int64_t{first->Id_skv})
                            .eq("Id_blok", std::int64_t{first->Id_blok})
                            .ne("Id_buf", std::int64_t{255});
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
        w.PageControl->setCurrentWidget(w.TabSheetFullProtocol);
        QTest::qWait(20);
        w.grab().save(QString::fromStdString((out / "top.png").string()));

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
