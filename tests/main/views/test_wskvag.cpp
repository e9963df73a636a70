// The per-well window offscreen: opened from the tree, its first load, reload, periods, the
// date pop-up, closing, and what it refuses while a load runs.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/ui/WMain.h"
#include "main/views/ui/WSelData.h"
#include "main/views/ui/WSkvag.h"
#include "main/views/ui/pickdate.h"
#include "platform/qt/messages.h"
#include "tests/main/views/wskvag_fixture.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/well_station.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using platform::DateTime;

namespace {

// In every ten records eight are parameters, one is a fault and one is a start. Starts give no Par
// row, so a full load leaves 400 / 10 * 9 = 360 rows.
constexpr int kRecords = 400; // one every 30 s from 01.02.2010 08:00; 320 parameter rows

// Adds nothing to the shared fixture but a suite name. Each test calls station() itself, so it can
// pass a description of its own.
class WSkvagTest : public viewstest::WSkvagFixture {};

// Goes the operator's way, through the main window's tree. TreeMainDblClick returns only after the
// well window has closed, so everything about the open window is gathered by a queued action and
// checked afterwards.
TEST_F(WSkvagTest, TreeDoubleClickOpensTheWindowAndTheFirstLoadFillsParAndSeries) {
    station();
    TWMain main(InfoSession());
    WMain = &main;
    main.DrawTreeMain();
    main.show();
    QTreeWidgetItem* node = qttest::TreeNode(main.TreeMain, {0, 0, 0});
    ASSERT_TRUE(node);
    main.TreeMain->setCurrentItem(node);

    // Copies taken while the window is open. The starting values match no expected result, so an
    // action that never ran makes the checks fail.
    struct Seen {
        bool shown = false;
        std::int64_t par = -1;
        int points = -1;
        QString title, fromData, fromTime, toData, toTime;
        bool fullTabFirst = false, hiddenTabs = false;
        const TCfg* cfgWhileOpen = nullptr;
    } seen;
    // Looked up anew on each call, as the window does not exist until the double click; null until
    // then.
    auto window = [&]() -> TWSkvag* {
        return main.WSkvag ? dynamic_cast<TWSkvag*>(main.WSkvag->Form()) : nullptr;
    };
    qttest::WhenReady(
        &main,
        [&] {
            // Being visible is not enough: the first load starts after the window shows.
            // LoadPending covers the time before it starts and Busy the time while it runs.
            return window() && window()->isVisible() && !window()->Session().LoadPending &&
                   !window()->Session().Busy;
        },
        [&] {
            TWSkvag* f = window();
            seen.shown = true;
            seen.par = ParCount();
            seen.points = f->ChannelSeries[0]->dataCount();
            seen.title = f->windowTitle();
            seen.fromData = f->FromData->text();
            seen.fromTime = f->FromTime->displayText();
            seen.toData = f->ToData->text();
            seen.toTime = f->ToTime->displayText();
            seen.fullTabFirst = f->PageControl->currentIndex() == 0;
            seen.hiddenTabs = !f->PageControl->isTabVisible(2) && !f->PageControl->isTabVisible(5);
            seen.cfgWhileOpen = Cfg.get();
            // Closes the window, which lets TreeMainDblClick return.
            f->aCloseFormExecute();
        });
    main.TreeMainDblClick();

    EXPECT_TRUE(seen.shown);
    // 400 / 10 * 8 + 400 / 10 = 320 + 40 = 360.
    EXPECT_EQ(seen.par, kRecords / 10 * 8 + kRecords / 10); // parameter and fault records
    EXPECT_EQ(seen.points, seen.par);
    EXPECT_EQ(seen.title.toStdString(),
              "Куст 12. Скважина 3. " + node->text(0).toStdString() + ". ");
    EXPECT_EQ(seen.fromData, "01.02.10");
    EXPECT_EQ(seen.fromTime, "08:00");
    EXPECT_EQ(seen.toData, "01.02.10");
    // 399 * 30 s is 3 h 19 min 30 s after 08:00; the edit shows no seconds.
    EXPECT_EQ(seen.toTime, "11:19"); // 399 steps of 30 s
    EXPECT_TRUE(seen.fullTabFirst);
    EXPECT_TRUE(seen.hiddenTabs);
    EXPECT_NE(Cfg.get(), seen.cfgWhileOpen); // rebuilt at close
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(script.shown.empty());
    // `main` is local, so the global must not keep its address after the test.
    WMain = nullptr;
}

TEST_F(WSkvagTest, LoadedChannelsShowAndCommandsFollowTheRows) {
    station();
    openAndLoad();
    for (int m = 0; m < kChannelCount; ++m) {
        EXPECT_TRUE(w->ChannelSeries[m]->visible()) << m;
        EXPECT_GT(w->ChannelSeries[m]->dataCount(), 0) << m;
    }
    EXPECT_GT(w->TmsSeries[0]->dataCount(), 0);
    EXPECT_TRUE(w->tbtParProtReport->isEnabled());
    EXPECT_TRUE(w->BtPrn->isEnabled());
    EXPECT_TRUE(w->tptClose->isEnabled());
    EXPECT_FALSE(w->BtUnZoom->isEnabled());
    EXPECT_FALSE(w->BtDiap->isEnabled()); // one period so far
    // isHidden looks at the panel's own state, while isVisible would also depend on its parents,
    // such as the tab it is on.
    EXPECT_FALSE(w->PanelGrafik->isHidden());
    // Channel 0 is drawn in the colour its rows carry (black).
    EXPECT_EQ(w->ChannelSeries[0]->pen().color(), QColor(0, 0, 0));
    // Every chart's plot area starts and ends at the same column.
    const int left = w->DBChart[0]->axisRect()->left();
    const int right = w->DBChart[0]->axisRect()->right();
    for (QCustomPlot* plot : w->DBChart) {
        EXPECT_EQ(plot->axisRect()->left(), left) << plot->objectName().toStdString();
        EXPECT_EQ(plot->axisRect()->right(), right) << plot->objectName().toStdString();
    }
}

// Follows two periods: entry 0 of the menu is the whole span of the first load, entry 1 the hour
// typed here. Recalling an entry fills the edits only; the rows change at the next reload.
TEST_F(WSkvagTest, TypedPeriodsAreRecordedAndRecalledFromTheMenu) {
    station();
    openAndLoad();
    w->FromTime->setText("09:00");
    w->ToTime->setText("09:59");
    EXPECT_TRUE(w->BtReDraw->isEnabled());
    w->aReloadDbDataExecute();
    // 120 / 10 * 9 = 108. The end minute counts in full: the record of 09:59:30 is a fault with a
    // row, and without it there would be 107.
    EXPECT_EQ(ParCount(), 60 * 2 / 10 * 9); // 120 records in the hour, nine in ten with rows
    ASSERT_EQ(w->MenuDiap->actions().size(), 2);
    EXPECT_EQ(w->MenuDiap->actions()[1]->text(), "01.02.10 09:00 - 01.02.10 09:59 ");
    EXPECT_TRUE(w->BtDiap->isEnabled());

    // Switched off by hand, so that finding it on below shows that the recall did it.
    w->BtReDraw->setEnabled(false);
    w->MenuDiap->actions()[0]->trigger();
    EXPECT_EQ(w->FromTime->displayText(), "08:00");
    EXPECT_EQ(w->ToTime->displayText(), "11:19");
    EXPECT_TRUE(w->BtReDraw->isEnabled()); // recalled, not loaded
    // Still the rows of the typed hour.
    EXPECT_EQ(ParCount(), 108);

    // The same period again adds no entry.
    w->aReloadDbDataExecute();
    EXPECT_EQ(w->MenuDiap->actions().size(), 2);
    // A repeated period is found among the recorded ones, and the index goes back to its entry.
    EXPECT_EQ(w->Session().PeriodIndex, 0);
    EXPECT_EQ(ParCount(), kRecords / 10 * 9);
}

TEST_F(WSkvagTest, BadEditStopsTheLoadWithItsMessage) {
    station();
    openAndLoad();
    const std::int64_t before = ParCount();
    w->ToTime->setText("25:00");
    w->aReloadDbDataExecute();
    // An ASSERT, because the next lines index the list.
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, " Ошибка времени. ");
    EXPECT_EQ(script.shown[0].caption, "Сообщение");
    // The cursor is put into the edit at fault. focusWidget() reports the window's own focus
    // child, so the window need not be active.
    EXPECT_EQ(w->focusWidget(), w->ToTime);
    // The edits are checked before any row is dropped, so the last good load stays.
    EXPECT_EQ(ParCount(), before);
    EXPECT_FALSE(w->Session().Busy);
}

// A reload resets what the operator hid on the charts, but keeps the choice of protocol events,
// although the description holding those flags is built anew.
TEST_F(WSkvagTest, ReloadTicksEveryChannelAndRebuildsTheDescription) {
    station();
    openAndLoad();
    w->ShowLine->item(3)->setCheckState(Qt::Unchecked);
    w->TmsBox[2]->setChecked(false);
    // The operator leaves "E01 Перегрузка" (group 6) out of the protocol.
    TWSelData& choice = EnsureWSelData();
    QTreeWidgetItem* faults = choice.TreeOut->topLevelItem(3);
    for (int i = 0; i < faults->childCount(); ++i)
        if (faults->child(i)->text(0) == "E01 Перегрузка")
            choice.TreeOut->setCurrentItem(faults->child(i));
    // BtDelClick works on the current item, so the test stops here if the loop selected nothing.
    ASSERT_TRUE(choice.TreeOut->currentItem());
    choice.BtDelClick();
    // Called directly because the window is not run modally here, and the flags are otherwise
    // written only when it is left.
    choice.StoreProtocolFlags();
    const TCfg* before = Cfg.get();
    w->aReloadDbDataExecute();
    EXPECT_NE(Cfg.get(), before);
    EXPECT_EQ(w->ShowLine->item(3)->checkState(), Qt::Checked);
    EXPECT_TRUE(w->TmsBox[2]->isChecked());
    EXPECT_TRUE(w->ChannelSeries[3]->visible());
    unsigned idx = 0;
    ASSERT_TRUE(Cfg->FindPar(61, idx));
    EXPECT_FALSE(Cfg->Params[idx]->inProtocol); // the choice survives the rebuild
    // Parameter 50 was not moved out, so it shows that the rebuild clears only the chosen event.
    ASSERT_TRUE(Cfg->FindPar(50, idx));
    EXPECT_TRUE(Cfg->Params[idx]->inProtocol);
}

TEST_F(WSkvagTest, MissingChannelParameterIsADisabledChannel) {
    std::string desc = WellDescription();
    const auto from = desc.find("[164]");
    // Cuts from the header [164] up to, but not including, [300]. Both headers must be in the
    // description.
    desc.erase(from, desc.find("[300]") - from);
    station(desc);
    openAndLoad();
    EXPECT_FALSE(w->ShowLine->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(w->ChannelSeries[1]->dataCount(), 0);
    EXPECT_FALSE(w->ChannelSeries[1]->visible());
    // The next channel still gets its own data: a missing parameter does not shift the others.
    EXPECT_GT(w->ChannelSeries[2]->dataCount(), 0);
    EXPECT_TRUE(script.shown.empty());
}

// Tries to start a second load and to close the window from inside a running load.
struct Intruder : LoadObserver {
    TWSkvag* w = nullptr;
    int records = 0;
    bool visibleAfterClose = false;
    void LoadRecord(const LoadedRecord&) override {
        // The counter grows on every call but the rest runs once, at the eleventh record, when the
        // load is well under way. A second load would add its records to the same counter.
        if (records++ != 10)
            return;
        w->close();
        w->aReloadDbDataExecute();
        // Tries the other way in as well: a pending load is what the idle handler starts.
        w->Session().LoadPending = true;
        w->ApplicationEvents1Idle();
        // Read while the load still runs, since this is when the close has to be refused.
        visibleAfterClose = w->isVisible();
    }
};

TEST_F(WSkvagTest, ALoadRefusesASecondLoadAndTheClose) {
    station();
    openAndLoad();
    Intruder intruder;
    intruder.w = w.get();
    w->LoadObservers.push_back(&intruder);
    w->aReloadDbDataExecute();
    EXPECT_EQ(intruder.records, kRecords); // one load: no second pass over the records
    EXPECT_TRUE(intruder.visibleAfterClose);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->Session().Busy);
    // The window outlives the local observer, so its pointer must not stay in the list.
    w->LoadObservers.clear();
    // Intruder set this and the refused idle call left it so; clearing it keeps an idle moment
    // from starting another load.
    w->Session().LoadPending = false;
    // The same window closes now, so the refusal lasted only as long as the load.
    w->aCloseFormExecute();
    EXPECT_FALSE(w->isVisible());
}

// Throws at the very start of a load, before any record, and counts the attempts so that a retry
// would show.
struct Failing : LoadObserver {
    int runs = 0;
    void LoadBegin(const PeriodBound&) override {
        ++runs;
        throw std::runtime_error("Сбой загрузки");
    }
};

TEST_F(WSkvagTest, FailingFirstLoadWarnsOnceAndLeavesTheWindowUsable) {
    station();
    // Built by hand instead of with openAndLoad(), because the observer has to be in the list
    // before the first load.
    w = std::make_unique<TWSkvag>(InfoSession());
    Failing failing;
    w->LoadObservers.push_back(&failing);
    ASSERT_TRUE(w->InitScv(block, "t"));
    w->show();
    // The first load starts from the event loop; the flag drops once it has been taken up, even
    // though it fails.
    ASSERT_TRUE(qttest::PollUntil([&] { return !w->Session().LoadPending; }));
    ASSERT_TRUE(qttest::ProcessPending()); // every idle moment queued since
    w->ApplicationEvents1Idle();
    // Had the failure left the load pending, the idle moments above would have run it again and
    // shown the message again.
    EXPECT_EQ(failing.runs, 1);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Сбой загрузки");
    EXPECT_EQ(script.shown[0].caption, "Warning");
    // The exception must not leave the window in its loading state: Busy is cleared, and the
    // commands and the chart panel are back.
    EXPECT_FALSE(w->Session().Busy);
    EXPECT_TRUE(w->tptClose->isEnabled());
    EXPECT_TRUE(w->BtReDraw->isEnabled());
    EXPECT_FALSE(w->PanelGrafik->isHidden());
    EXPECT_TRUE(w->FromCalend->isEnabled());
}

TEST_F(WSkvagTest, ClosingRebuildsTheDescriptionEvenWithoutALoad) {
    station();
    w = std::make_unique<TWSkvag>(InfoSession());
    ASSERT_TRUE(w->InitScv(block, "t"));
    const TCfg* before = Cfg.get();
    // Ends the dialog with no event loop run in between, so the first load never gets its idle
    // moment.
    w->done(0);
    EXPECT_NE(Cfg.get(), before);
}

TEST_F(WSkvagTest, CalendarButtonWritesThePickedDateOnlyOnOk) {
    station();
    openAndLoad();
    // Cancel after stepping a month: the edit stays.
    qttest::WhenReady(
        w.get(), [] { return dynamic_cast<TBrDateForm*>(QApplication::activeModalWidget()); },
        [] {
            auto* f = dynamic_cast<TBrDateForm*>(QApplication::activeModalWidget());
            f->PrevMonthBtnClick();
            f->CancelBtn->click();
        });
    // Returns only when the pop-up closes, so the action that closes it is queued beforehand.
    w->FromCalendClick();
    EXPECT_EQ(w->FromData->text(), "01.02.10");

    QString caption, title;
    qttest::WhenReady(
        w.get(), [] { return dynamic_cast<TBrDateForm*>(QApplication::activeModalWidget()); },
        [&] {
            auto* f = dynamic_cast<TBrDateForm*>(QApplication::activeModalWidget());
            caption = f->windowTitle();
            // Read before the month step, so it shows the month the edit held, February.
            title = f->TitleLabel->text();
            f->NextMonthBtnClick();
            f->OkBtn->click();
        });
    // Off by hand, so that the check below shows the picked date switching it on.
    w->BtReDraw->setEnabled(false);
    w->ToCalendClick();
    EXPECT_EQ(caption, "Временной диапазон по ...");
    EXPECT_EQ(title, "Февраль, 2010");
    // One month on from 01.02.10.
    EXPECT_EQ(w->ToData->text(), "01.03.10");
    EXPECT_TRUE(w->BtReDraw->isEnabled());
    EXPECT_EQ(w->ToTime->displayText(), "11:19"); // the time is not touched

    // An edit that is no date gets the message and no pop-up.
    w->FromData->setText("32.01.10");
    // No closing action is queued this time: if a pop-up opened, this call would not return.
    w->FromCalendClick();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, " Ошибка в дате. ");
    EXPECT_EQ(w->FromData->text(), "32.01.10");
}

// "?" opens the help file beside the program by its absolute path; a missing one is said.
TEST_F(WSkvagTest, HelpOpensTheFileBesideTheProgram) {
    station(WellDescription(), 40);
    openAndLoad();
    std::vector<std::vector<std::string>> opened;
    // Stands in for the real start of a program: nothing is launched, and the arguments are kept
    // in `opened` for the checks.
    w->StartProgram = [&](const std::string& program, const std::vector<std::string>& arguments,
                          const std::string&) {
        EXPECT_EQ(program, "xdg-open");
        opened.push_back(arguments);
        return true;
    };
    const fs::path help = fs::absolute(folder->dir() / "info.chm");
    w->aShowHelp->trigger();
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Файл справки не найден: " + help.string());
    // The file appears between two presses of the same command, so its presence has to be looked
    // up at each press.
    WriteText(help, "help");
    w->aShowHelp->trigger();
    EXPECT_EQ(opened, (std::vector<std::vector<std::string>>{{help.string()}}));
    // The second press added no message.
    EXPECT_EQ(script.shown.size(), 1u);
}

// Steps from 31 January to 31 December 2009, back to 31 January 2010 and on to 28 February, so
// both the change of year and the shorter month are covered.
TEST(BrDateForm, TitleFollowsTheMonthSteps) {
    TBrDateForm f;
    f.SetDate({2010, 1, 31, 0, 0, 0, 0});
    EXPECT_EQ(f.TitleLabel->text(), "Январь, 2010");
    f.PrevMonthBtnClick();
    EXPECT_EQ(f.TitleLabel->text(), "Декабрь, 2009");
    f.NextMonthBtnClick();
    f.NextMonthBtnClick();
    EXPECT_EQ(f.TitleLabel->text(), "Февраль, 2010");
    EXPECT_EQ(f.GetDate(), DateTime({2010, 2, 28, 0, 0, 0, 0})); // the day clamps to the month
    // A date set in the calendar itself updates the title too, not only the step buttons.
    f.Calendar1->setSelectedDate(QDate(2010, 3, 15));
    EXPECT_EQ(f.TitleLabel->text(), "Март, 2010");
    // In a Qt button text, & marks the letter used as the keyboard shortcut.
    EXPECT_EQ(f.OkBtn->text(), "&Установить");
    EXPECT_EQ(f.CancelBtn->text(), "&Закрыть");
    EXPECT_EQ(f.windowTitle(), "Выбор даты");
}

} // namespace
