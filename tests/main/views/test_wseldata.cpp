// The event choice window offscreen: trees, buttons, the modal run, the main window's access
// switch re-creating it.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/store/Session.h"
#include "main/store/ui/WMain.h"
#include "main/views/ui/WPsw.h"
#include "main/views/ui/WSelData.h"
#include "platform/qt/messages.h"
#include "seldata_fixture.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/qt/qt_helpers.h"
#include "view_png.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace info;
using qttest::WhenReady;

namespace {

// The tests work on three globals: AccessLevel, Cfg and WSelData. SetUp builds the description
// from a folder the fixture owns but makes no window, so a test decides when the trees are filled.
// TearDown undoes all three.
class WSelDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Level 1 is the user's, where some events are hidden; the developer's is 0. Tests that
        // change it rely on TearDown to put it back.
        AccessLevel = 1;
        Cfg = std::make_unique<TCfg>(folder.programPath().string());
    }
    void TearDown() override {
        // The window is global and made once, so without this the next test would find the trees
        // as this one left them.
        FreeWSelData();
        Cfg.reset();
        AccessLevel = 1;
    }

    // Reads the flag from the current Cfg, not from the trees, so it shows what has really been
    // written. The number must exist in the description, since a failed lookup does not end the
    // function.
    bool InProtocol(int number) const {
        unsigned i = 0;
        EXPECT_TRUE(Cfg->FindPar(number, i));
        return Cfg->Params[i]->inProtocol;
    }
    // Counts events only: the groups are the top level, and they stay in both trees even when
    // empty.
    static int Children(QTreeWidget* tree) {
        int n = 0;
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            n += tree->topLevelItem(g)->childCount();
        return n;
    }
    // The index is the event's present place in that tree and shifts with each move: "Пуск" starts
    // at {1, 0} and is at {1, 1} once moved out and back.
    static QTreeWidgetItem* Event(QTreeWidget* tree, int group, int index) {
        return qttest::TreeNode(tree, {group, index});
    }
    // Runs the window modally; `act` runs once it shows, then it is closed with "Закрыть".
    static int RunModal(std::function<void(TWSelData&)> act = {}) {
        // Queued before the window is shown, because ShowWSelData returns only after the window
        // closes. WSelData is tested first as it may still be null at that point.
        WhenReady(
            qApp, [] { return WSelData && WSelData->isVisible(); },
            [act] {
                // The default `act` is empty, and calling an empty std::function throws.
                if (act)
                    act(*WSelData);
                // Ends the modal run; without it ShowWSelData would not return and the test would
                // hang.
                WSelData->BitBtn1->click();
            });
        return ShowWSelData();
    }

    // Kept for the whole test, as several tests read the description from it a second time.
    testsupport::ProgramFolder folder{seldata::Description()};
};

TEST_F(WSelDataTest, FreshWindow) {
    TWSelData& w = EnsureWSelData();
    EXPECT_EQ(&w, WSelData.data());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("События для протокола"));
    ASSERT_EQ(w.TreeData->topLevelItemCount(), 6);
    ASSERT_EQ(w.TreeOut->topLevelItemCount(), 6);
    EXPECT_EQ(w.TreeOut->topLevelItem(3)->text(0), QStringLiteral("Неисправности"));
    EXPECT_EQ(w.TreeData->headerItem()->text(0), QStringLiteral("События не вошедшие в протокол"));
    EXPECT_EQ(w.TreeOut->headerItem()->text(0), QStringLiteral("События в протоколе"));
    EXPECT_EQ(Children(w.TreeData), 0);
    EXPECT_EQ(Children(w.TreeOut), seldata::kVisibleEvents);
    EXPECT_EQ(Event(w.TreeOut, 1, 1)->text(0), QStringLiteral("Стоп"));
    EXPECT_FALSE(w.BtAdd->isEnabled());
    EXPECT_FALSE(w.BtAllAdd->isEnabled());
    EXPECT_TRUE(w.BtDel->isEnabled());
    EXPECT_TRUE(w.BtAllDel->isEnabled());
    EXPECT_EQ(w.BtAdd->toolTip(),
              QStringLiteral("Добавить текущее событие (группу событий) в протокол"));
    EXPECT_FALSE(w.Panel->isVisible());
    EXPECT_EQ(&EnsureWSelData(), &w); // made once
}

TEST_F(WSelDataTest, MovesByButtonsAndDoubleClicks) {
    TWSelData& w = EnsureWSelData();
    w.show();
    w.TreeOut->setCurrentItem(Event(w.TreeOut, 1, 0)); // "Пуск"
    w.BtDel->click();
    ASSERT_NE(Event(w.TreeData, 1, 0), nullptr);
    EXPECT_EQ(Event(w.TreeData, 1, 0)->text(0), QStringLiteral("Пуск"));
    EXPECT_TRUE(w.TreeData->topLevelItem(1)->isExpanded());
    EXPECT_EQ(w.TreeOut->currentItem(), nullptr);
    EXPECT_TRUE(InProtocol(4)); // written only when the window is left

    // One event left out: both buttons of that tree stay off until it is selected.
    EXPECT_FALSE(w.BtAdd->isEnabled());
    EXPECT_FALSE(w.BtAllAdd->isEnabled());
    w.TreeData->setCurrentItem(Event(w.TreeData, 1, 0));
    EXPECT_TRUE(w.BtAdd->isEnabled());
    EXPECT_FALSE(w.BtAllAdd->isEnabled());
    // The handler moves the current item, so it needs the selection made above.
    w.TreeDataDblClick();
    EXPECT_EQ(Children(w.TreeData), 0);
    EXPECT_EQ(Event(w.TreeOut, 1, 1)->text(0), QStringLiteral("Пуск")); // at the group's end

    // A whole group, then everything.
    w.TreeOut->setCurrentItem(w.TreeOut->topLevelItem(1));
    // With a group node current the button moves all the group's events, while the group itself
    // stays in the tree, empty.
    w.BtDel->click();
    EXPECT_EQ(w.TreeOut->topLevelItem(1)->childCount(), 0);
    // Two at the user level; the developer level has a third in this group, which Picture uses.
    EXPECT_EQ(w.TreeData->topLevelItem(1)->childCount(), 2);
    w.BtAllDel->click();
    EXPECT_EQ(Children(w.TreeOut), 0);
    EXPECT_FALSE(w.BtDel->isEnabled());
    // With a single event left out this button stayed off even once that event was selected; with
    // all of them out it is on.
    EXPECT_TRUE(w.BtAllAdd->isEnabled());
    w.BtAllAdd->click();
    EXPECT_EQ(Children(w.TreeOut), seldata::kVisibleEvents);
}

TEST_F(WSelDataTest, FlagsReachTheCallerWhenTheModalWindowEnds) {
    RunModal([this](TWSelData& w) {
        w.TreeOut->setCurrentItem(Event(w.TreeOut, 3, 0)); // "E01 Перегрузка"
        w.BtDel->click();
        // Still the old value: the move has changed the trees, but the window has not ended yet.
        EXPECT_TRUE(InProtocol(7));
    });
    EXPECT_FALSE(InProtocol(7));
    EXPECT_TRUE(InProtocol(4));
    EXPECT_FALSE(InProtocol(10)); // hidden at the user level: never in the protocol tree
    // Shown again: the trees keep the last choice.
    EXPECT_EQ(WSelData->TreeData->topLevelItem(3)->childCount(), 1);
}

// Event 10 is hidden at the user level, so writing the flags clears it, as the test above shows.
// If it is still set after the window was shown and closed, nothing was written.
TEST_F(WSelDataTest, ShowingWithoutAMoveTouchesNoFlag) {
    unsigned i = 0;
    ASSERT_TRUE(Cfg->FindPar(10, i));
    Cfg->Params[i]->inProtocol = true; // as a fresh description has it
    EXPECT_EQ(RunModal(), QDialog::Rejected);
    EXPECT_TRUE(InProtocol(10));
}

// The trees outlive the description. A description read anew has its flags as the file gives them,
// and ApplyEventChoice carries the window's choice over to it.
TEST_F(WSelDataTest, ChoiceAppliedToARebuiltDescription) {
    RunModal([](TWSelData& w) {
        w.TreeOut->setCurrentItem(w.TreeOut->topLevelItem(1)); // "События"
        w.BtDel->click();
    });
    Cfg = std::make_unique<TCfg>(folder.programPath().string());
    EXPECT_TRUE(InProtocol(4));
    ApplyEventChoice(*Cfg);
    // Events 4 and 5 are the two of the group moved out; 3 stayed in the protocol.
    EXPECT_FALSE(InProtocol(4));
    EXPECT_FALSE(InProtocol(5));
    EXPECT_TRUE(InProtocol(3));
}

TEST_F(WSelDataTest, AccessSwitchOfTheMainWindowStartsAfresh) {
    platform::ScriptedMessages script;
    Session session(folder.programPath().string());
    auto main = std::make_unique<TWMain>(session);
    RunModal([](TWSelData& w) { w.BtAllDel->click(); });
    // A QPointer turns null when its window is destroyed, which is what the check after the switch
    // relies on.
    const QPointer<TWSelData> before = WSelData;

    // The answer and the password entry are both prepared before the key press, since FormKeyDown
    // handles the whole dialogue before it returns.
    script.answer(platform::mrYes); // "Открыть уровень доступа разработчика?"
    WhenReady(
        qApp, [] { return WPsw && WPsw->isVisible(); },
        [] {
            QTest::keyClicks(WPsw->EPsw, QStringLiteral("7354"));
            QTest::keyClick(WPsw->EPsw, Qt::Key_Return);
        });
    main->FormKeyDown(Qt::Key_F2, Qt::AltModifier);
    ASSERT_EQ(AccessLevel, 0);
    ASSERT_TRUE(WSelData);
    EXPECT_FALSE(before); // the old window is gone, a new one stands
    // The earlier "remove all" went with the old window, and the developer level also lists the
    // events hidden before.
    EXPECT_EQ(Children(WSelData->TreeData), 0);
    EXPECT_EQ(Children(WSelData->TreeOut), seldata::kAllEvents);
    ApplyEventChoice(*Cfg); // nothing chosen in the new window: flags stay
    EXPECT_TRUE(InProtocol(4));
    // Done by hand because, left to the end of the scope, it would come after Cfg is filled again.
    main.reset(); // frees the description
    Cfg = std::make_unique<TCfg>(folder.programPath().string());
}

// Neither call makes a window: replacing does nothing when there is none, and applying leaves the
// flags alone.
TEST_F(WSelDataTest, NoWindowNothingMade) {
    ReplaceWSelData();
    EXPECT_FALSE(WSelData);
    ApplyEventChoice(*Cfg);
    EXPECT_TRUE(InProtocol(4));
}

TEST_F(WSelDataTest, Picture) {
    AccessLevel = 0;
    Cfg = std::make_unique<TCfg>(folder.programPath().string());
    TWSelData& w = EnsureWSelData();
    w.show();
    w.FormActivate();
    w.TreeOut->setCurrentItem(w.TreeOut->topLevelItem(3));
    w.BtDel->click();
    w.TreeOut->setCurrentItem(Event(w.TreeOut, 1, 2));
    w.BtDel->click();
    w.TreeOut->expandAll();
    w.TreeOut->setCurrentItem(Event(w.TreeOut, 0, 0));
    viewpng::Save(viewpng::Grab(&w), "event_choice");
    // Two events from group 3, moved as a whole, and one from group 1.
    EXPECT_EQ(Children(w.TreeData), 3);
}

} // namespace
