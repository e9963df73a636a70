// Renders Info's main window and its import window offscreen over a small imported database,
// for looking at them:
//   info_shot <folder>   writes import.png (the import window during its run) and main.png
//   (the main window with the station tree) there.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/ui/WDekod.h"
#include "main/store/ui/WMain.h"
#include "platform/qt/application.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/well_station.h"

#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

bool Save(QWidget& w, const fs::path& file) {
    return w.grab().save(QString::fromStdString(file.string()));
}

// The import window over a few files, grabbed once its bar has moved; true when grabbed.
bool ShootImport(const fs::path& out) {
    WriteWellFiles(Cfg->InDir, WellRecords(9000, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3));
    auto* w = new TWDekod;
    WDekod = w;
    w->PumpInterval = 0;
    bool shot = false;
    qttest::WhenReady(
        w, [w] { return w->PBarObr->value() > w->PBarObr->maximum() / 3; },
        [&] { shot = Save(*w, out / "import.png"); });
    OpenWDekod(nullptr, Cfg->InDir);
    delete w;
    return shot;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: info_shot <folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    platform::Application app(argc, argv);
    ProgramFolder folder(WellDescription());
    StartInfoGlobals(folder.programPath());
    bool ok = ShootImport(out);
    // A second pad with two wells, imported without a window.
    WriteWellFiles(Cfg->InDir, WellRecords(200, {2010, 3, 1, 8, 0, 0, 0}, 60, 7, 21));
    ImportFolder(*DM, *Cfg);
    WriteWellFiles(Cfg->InDir, WellRecords(200, {2010, 3, 2, 8, 0, 0, 0}, 60, 7, 22));
    ImportFolder(*DM, *Cfg);
    {
        Session session(folder.programPath().string());
        TWMain w(session);
        WMain = &w;
        w.DrawTreeMain();
        w.TreeMain->expandAll();
        w.show();
        QTest::qWait(50);
        ok &= Save(w, out / "main.png");
    }
    DM.reset();
    Cfg.reset();
    if (!ok)
        std::fprintf(stderr, "info_shot: a window was not grabbed\n");
    return ok ? 0 : 1;
}
