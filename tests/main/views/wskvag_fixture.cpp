/*
 * Builds the window's data by a real import, then opens the window on the first block found. The
 * station step must come first: it sets the folder, the globals and the block filter that both
 * ways of opening rely on.
 */
#include "tests/main/views/wskvag_fixture.h"

#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/views/ui/WSelData.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"

#include <QLineEdit>

namespace viewstest {

using namespace info;
using namespace testsupport;

void WSkvagFixture::TearDown() {
    // The windows go first, while DM and Cfg still exist.
    FreeWSelData();
    w.reset();
    DM.reset();
    Cfg.reset();
}

void WSkvagFixture::station(const std::string& description, int records) {
    folder = std::make_unique<ProgramFolder>(description);
    StartInfoGlobals(folder->programPath());
    // The default 400 records at 30 s steps run from 8:00:00 to 11:19:30.
    WriteWellFiles(Cfg->InDir, WellRecords(records, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3));
    ASSERT_TRUE(ImportFolder(*DM, *Cfg));
    // A failed ASSERT leaves only this function; the test body goes on, with the block filter
    // unset.
    ASSERT_TRUE(DM->FirstEd({}));
    block = FirstBlockFilter(*DM);
}

void WSkvagFixture::openAndLoad() {
    w = std::make_unique<TWSkvag>(InfoSession());
    ASSERT_TRUE(w->InitScv(block, "Куст 12. Скважина 3. КСУ. "));
    w->show();
    // Both flags are needed: LoadPending covers a load not yet started, Busy one that is running.
    ASSERT_TRUE(qttest::PollUntil([&] { return !w->Session().LoadPending && !w->Session().Busy; }));
}

void WSkvagFixture::openPeriod(int fromMinute, int toMinute) {
    w = std::make_unique<TWSkvag>(InfoSession());
    ASSERT_TRUE(w->InitScv(block, "Куст 12. Скважина 3. КСУ. "));
    w->Session().LoadPending = false; // the first load runs below, with this period
    w->show();
    w->FromTime->setText(QString::asprintf("08:%02d", fromMinute));
    w->ToTime->setText(QString::asprintf("08:%02d", toMinute));
    w->LoadScv(false);
}

Session& WSkvagFixture::InfoSession() {
    // Made late because the folder exists only after the station step; later windows in the test
    // share it.
    if (!info)
        info = std::make_unique<Session>(folder->programPath().string());
    return *info;
}

std::int64_t WSkvagFixture::ParCount() {
    std::int64_t n = 0;
    DM->ForEachWork(WorkTable::Par, {}, [&](const WorkRow&) { ++n; });
    return n;
}

} // namespace viewstest
