// The main window: layout, actions and menus, the station tree and its click handlers.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Tree.h"
#include "main/store/ui/WMain.h"
#include "platform/qt/messages.h"
#include "tests/main/store/wmain_fixture.h"
#include "tests/support/qt/layout_checks.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/qt/shots.h"
#include "tests/support/station_db.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace info;
using platform::sql::Filter;
using ::testing::IsEmpty;

namespace {

// Records what the main window asks of the per-well window.
struct SkvagLog {
    // What InitScv returns. False stands for a block without data, so the main window shows its
    // message and no dialog.
    bool answer = false;
    std::vector<std::pair<Filter, std::string>> calls;
    // Starts as true, the opposite of what the test expects, so the check cannot pass unless the
    // dialog really ran. The two flags below start as false for the same reason.
    bool mainVisibleWhileShown = true;
    bool maximized = false;
    bool waitCursor = false;
    int shows = 0;
};

// Stands in for the per-well window: it notes each request and answers as the log says. It keeps
// only a reference, so the test can change the answer after the main window has been made.
class FakeSkvag : public IWSkvag {
public:
    explicit FakeSkvag(SkvagLog& log) : log_(log) {}
    bool InitScv(const Filter& filter, const std::string& title) override {
        log_.calls.emplace_back(filter, title);
        return log_.answer;
    }
    QDialog* Form() override {
        // The zero timer fires once an event loop runs, which is after the caller has received the
        // dialog, prepared it and started it. The state noted here is therefore what the operator
        // would see, not what held when Form was called.
        QTimer::singleShot(0, &dialog_, [this] {
            ++log_.shows;
            log_.mainVisibleWhileShown = WMain && WMain->isVisible();
            log_.maximized = dialog_.windowState().testFlag(Qt::WindowMaximized);
            log_.waitCursor = dialog_.cursor().shape() == Qt::WaitCursor;
            // Ends the dialog's own loop; without this the test would wait for an operator for
            // ever.
            dialog_.accept();
        });
        // The dialog remains a member of this object; the caller gets a pointer to use, not to
        // delete.
        return &dialog_;
    }

private:
    SkvagLog& log_;
    QDialog dialog_;
};

class MainWindowTest : public uitest::WMainFixture {
protected:
    // The order matters: the database is filled before the tree is drawn from it, and the factory
    // is replaced before any click, because the per-well window is made on the first one.
    void open(bool withStation) {
        DM = testsupport::startDm(dir.path() / "Data");
        if (withStation)
            station = testsupport::buildStation(*DM);
        makeWindow(dir.path() / "info");
        w->MakeWSkvag = [this](Session&) { return std::make_unique<FakeSkvag>(skvag); };
        w->DrawTreeMain();
        w->show();
    }
    // Makes the row current without a mouse event, so the open command keeps its state. Tests use
    // it before calling a handler that works on the current row.
    void select(QTreeWidgetItem* n) const { w->TreeMain->setCurrentItem(n); }
    void click(QTreeWidgetItem* n) const {
        // The event goes to the viewport, whose coordinates visualItemRect uses. A row under a
        // collapsed parent has no valid rectangle, so its parents must be expanded before the
        // click.
        QTest::mouseClick(w->TreeMain->viewport(), Qt::LeftButton, {},
                          w->TreeMain->visualItemRect(n).center());
    }
    // Press, release, double click, release: what a real double click delivers.
    void doubleClick(QTreeWidgetItem* n) const {
        // Read once, so that all the events of the double click land on the same point.
        const QPoint at = w->TreeMain->visualItemRect(n).center();
        QTest::mouseClick(w->TreeMain->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w->TreeMain->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(w->TreeMain->viewport(), Qt::LeftButton, {}, at);
    }

    testsupport::TempDir dir;
    // The drive root where the start makes the incoming folder: never the user's home.
    testsupport::TempDir drive;
    // Members are initialised in the order they are declared, so drive has to stand above this
    // line, which takes its path.
    testsupport::ScopedEnv driveEnv{"STATIONLOG_DRIVE", drive.path().string()};
    SkvagLog skvag;
};

// Texts in menu order, hidden entries marked with a prefix. One comparison thus checks presence,
// order and visibility together.
std::vector<std::string> menuTexts(QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* a : menu->actions())
        texts.push_back((a->isVisible() ? "" : "hidden:") + a->text().toStdString());
    return texts;
}

// Compares the whole text of the entry, including an ampersand if it had one. Gives null when no
// entry matches.
QMenu* menuNamed(QMenuBar* bar, const char* title) {
    for (QAction* a : bar->actions())
        if (a->text() == QString::fromUtf8(title))
            return a->menu();
    return nullptr;
}

} // namespace

TEST_F(MainWindowTest, LayoutActionsAndMenus) {
    open(false);
    EXPECT_EQ(w->windowTitle().toStdString(),
              "Cбор, накопление, анализ рабочей информации станций управления двигателем - "
              "НОРКВД, Брисел-01, Брисел-03");
    EXPECT_EQ(w->windowTitle().at(0), QChar('C')); // a Latin C
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
    // Everything lies inside the window, the parts one beside or under the other.
    EXPECT_THAT(qttest::Outside(w.get()), IsEmpty());
    const QWidget* strip = w->ToolBarTop->parentWidget();
    EXPECT_THAT(qttest::Overlapping({w->menuBar(), strip, w->TreeMain, w->PrBar, w->statusBar()}),
                IsEmpty());
    // The tree takes the rest of the width beside the strip.
    EXPECT_EQ(w->TreeMain->mapTo(w.get(), QPoint(w->TreeMain->width(), 0)).x(), w->width());

    const std::tuple<QAction*, const char*, const char*> actions[] = {
        {w->aRunPlimo, "Чтение информации из БСИ", "Чтение информации из БСИ"},
        {w->aCheckNewData, "Проверить новые поступления", "Проверить поступление новых данных"},
        {w->aShowData, "Открыть", "Открыть выбранные данные"},
        {w->aDeleteFromDb, "Удалить", "Удалить выбранные данные"},
        {w->aSetName, "Организация", "Наименование организации"},
        {w->aExit, "Выход", "Выйти из программы"},
        {w->aShowHelp, "Помощь", "Помощь"},
    };
    for (auto [a, caption, hint] : actions) {
        EXPECT_EQ(a->text().toStdString(), caption);
        EXPECT_EQ(a->toolTip().toStdString(), hint);
    }
    // Nothing has been clicked yet, and only a click on a block turns this command on.
    EXPECT_FALSE(w->aShowData->isEnabled());
    EXPECT_EQ(w->MLoad->toolTip().toStdString(), "Восстановить данные из резервной копии");
    EXPECT_EQ(w->MStory->toolTip().toStdString(), "Сохранить данные в резервной копии");

    QMenuBar* bar = w->menuBar();
    EXPECT_EQ(menuTexts(menuNamed(bar, "Файл")),
              (std::vector<std::string>{"Чтение информации из БСИ", "Проверить новые поступления",
                                        "hidden:Восстановить информацию",
                                        "hidden:Сохранить информацию", "Выход"}));
    EXPECT_EQ(menuTexts(menuNamed(bar, "Информация")),
              (std::vector<std::string>{"Открыть", "Удалить"}));
    EXPECT_EQ(menuTexts(menuNamed(bar, "Помощь")),
              (std::vector<std::string>{"Руководство пользователя", "О программе"}));
    ASSERT_TRUE(menuNamed(bar, "Настройки"));
    // The menu is on the bar but its entry is hidden, so its contents are checked through the menu
    // itself.
    EXPECT_FALSE(w->MSettings->menuAction()->isVisible());
    EXPECT_EQ(menuTexts(w->MSettings), (std::vector<std::string>{"Организация"}));
    EXPECT_EQ(menuTexts(w->PopupMenu), (std::vector<std::string>{"Открыть", "Удалить"}));

    // Compares pointers: the tool bar must hold these very actions, so that disabling one greys
    // its button as well.
    EXPECT_EQ(w->ToolBarTop->actions(),
              (QList<QAction*>{w->aRunPlimo, w->aCheckNewData, w->aShowData}));
    EXPECT_EQ(w->ToolBarBottom->actions(), (QList<QAction*>{w->aDeleteFromDb}));
    // Each command's button shows whole in the narrow strip beside the tree: none is pushed
    // into an overflow menu.
    for (QToolBar* bar : {w->ToolBarTop, w->ToolBarBottom})
        for (QAction* a : bar->actions()) {
            const QWidget* button = bar->widgetForAction(a);
            ASSERT_TRUE(button) << a->text().toStdString();
            // A tool bar hides the buttons that do not fit and offers them in its extension menu,
            // so a hidden button here means the strip is too narrow.
            EXPECT_TRUE(button->isVisibleTo(w.get())) << a->text().toStdString();
            EXPECT_THAT(qttest::Outside(strip, {button}), IsEmpty());
        }

    EXPECT_EQ(w->StatusPanels[0]->text().toStdString(), "ИНФО");
    EXPECT_EQ(w->StatusPanels[1]->text().toStdString(), "Обработка информации");
    EXPECT_TRUE(w->StatusPanels[2]->text().isEmpty());
    EXPECT_THAT(qttest::CutTexts(w->statusBar()), IsEmpty());
    // The progress bar: a thin line under the tree, as wide as the window.
    EXPECT_LT(w->PrBar->height(), w->statusBar()->height());
    EXPECT_EQ(w->PrBar->width(), w->width());
    EXPECT_EQ(w->PrBar->maximum(), 55);
}

TEST_F(MainWindowTest, EmptyDatabaseShowsNoInformation) {
    open(false);
    ASSERT_EQ(w->TreeMain->topLevelItemCount(), 1);
    QTreeWidgetItem* none = node({0});
    EXPECT_EQ(none->text(0).toStdString(), "Нет информации");
    // The placeholder has no record behind it; a null key is how it differs from pads, wells and
    // blocks.
    EXPECT_EQ(TWMain::KeyOf(none), nullptr);
    EXPECT_FALSE(w->aDeleteFromDb->isEnabled());
    EXPECT_EQ(w->TreeMainGetImageIndex(none), 0);

    // Clicking and double-clicking it changes nothing and says nothing.
    w->aShowData->setEnabled(true);
    click(none);
    EXPECT_TRUE(w->aShowData->isEnabled());
    doubleClick(none);
    EXPECT_TRUE(skvag.calls.empty());
    EXPECT_TRUE(script.shown.empty());
    EXPECT_TRUE(w->WSkvag); // made on the first click all the same
}

TEST_F(MainWindowTest, TreeFromTheStation) {
    open(true);
    EXPECT_TRUE(w->aDeleteFromDb->isEnabled());
    ASSERT_EQ(w->TreeMain->topLevelItemCount(), 4);
    EXPECT_EQ(node({0})->text(0).toStdString(), "Резерв. Куст 0");
    EXPECT_EQ(node({3})->text(0).toStdString(), "Куст 12");
    EXPECT_EQ(node({3, 0})->text(0).toStdString(), "Скважина 3");
    EXPECT_EQ(node({3, 0, 0})->text(0).toStdString(),
              PadRight("КСУ №1 версия 1.05", 30) + ": " +
                  PadRight(" от 01.02.2010 12:30:05 по 03.02.2010", 30));
    // The first pad is expanded with everything below it; the others are not.
    EXPECT_TRUE(node({0})->isExpanded());
    EXPECT_TRUE(node({0, 0})->isExpanded());
    EXPECT_FALSE(node({3})->isExpanded());
    // Images: leaf 0, expanded 1, collapsed 2.
    EXPECT_EQ(w->TreeMainGetImageIndex(node({0})), 1);
    EXPECT_EQ(w->TreeMainGetImageIndex(node({1})), 0); // a pad without wells is a leaf
    EXPECT_EQ(w->TreeMainGetImageIndex(node({3})), 2);
    EXPECT_EQ(w->TreeMainGetImageIndex(node({0, 0, 0})), 0);
    EXPECT_EQ(w->TreeMainGetSelectedIndex(node({3})), 2);
    // Each level stands indented under the one above it.
    auto left = [&](std::initializer_list<int> path) {
        return w->TreeMain->visualItemRect(node(path)).left();
    };
    EXPECT_GT(left({0, 0}), left({0}));
    EXPECT_GT(left({0, 0, 0}), left({0, 0}));

    // Redrawing starts from scratch: nothing of the old tree survives.
    node({3})->setExpanded(true);
    select(node({3, 0}));
    w->DrawTreeMain();
    EXPECT_FALSE(node({3})->isExpanded());
    EXPECT_EQ(w->TreeMain->currentItem(), nullptr);
}

TEST_F(MainWindowTest, OnlyAMouseClickSetsTheOpenCommand) {
    open(true);
    // The rows have to be visible before they can be clicked.
    node({3})->setExpanded(true);
    node({3, 0})->setExpanded(true);
    // Block, well, block, pad: the command is seen going on and off twice, so neither result can
    // be left over from the start.
    click(node({3, 0, 0}));
    EXPECT_TRUE(w->aShowData->isEnabled());
    click(node({3, 0}));
    EXPECT_FALSE(w->aShowData->isEnabled());
    click(node({3, 0, 1}));
    EXPECT_TRUE(w->aShowData->isEnabled());
    click(node({3}));
    EXPECT_FALSE(w->aShowData->isEnabled());
    // Moving with the keyboard onto a block leaves the command as the last click set it.
    w->TreeMain->setFocus();
    select(node({3, 0}));
    // The well is expanded, so the next row down is its first block.
    QTest::keyClick(w->TreeMain, Qt::Key_Down);
    EXPECT_EQ(w->TreeMain->currentItem(), node({3, 0, 0}));
    // Still off from the click on the pad; had the keyboard counted, the block would have turned
    // it on.
    EXPECT_FALSE(w->aShowData->isEnabled());
}

TEST_F(MainWindowTest, DoubleClickOnPadOrWellAsksForADevice) {
    // The box takes its caption from the application title, so the title is set to a known value
    // first.
    platform::setApplicationTitle("Info");
    open(true);
    // One pad and one well: neither level names a device, so each call must give one message and
    // never reach the per-well window.
    for (QTreeWidgetItem* n : {node({0}), node({0, 0})}) {
        select(n);
        w->TreeMainDblClick();
    }
    ASSERT_EQ(script.shown.size(), 2u);
    for (const auto& m : script.shown) {
        EXPECT_EQ(m.text, "Не выбрано устройство");
        EXPECT_EQ(m.caption, "Info");
    }
    EXPECT_TRUE(skvag.calls.empty());
}

TEST_F(MainWindowTest, BlockWithoutDataSaysSo) {
    open(true);
    QTreeWidgetItem* block = node({3, 0, 0});
    node({3})->setExpanded(true);
    node({3, 0})->setExpanded(true);
    // skvag.answer is still false, so the request is made but refused.
    doubleClick(block);
    ASSERT_EQ(skvag.calls.size(), 1u);
    EXPECT_EQ(skvag.calls[0].first, Filter()
                                        .eq("Id_skv", std::int64_t{station.well3})
                                        .eq("Id_blok", std::int64_t{station.ksu})
                                        .ne("Id_buf", std::int64_t{255}));
    // The title joins the texts from pad to block, each followed by ". ". The block's text goes in
    // with its padding blanks, hence the comparison with the row itself.
    EXPECT_EQ(skvag.calls[0].second, "Куст 12. Скважина 3. " + block->text(0).toStdString() + ". ");
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "  Нет данных  ");
    EXPECT_EQ(script.shown[0].caption, "Данные");
    EXPECT_EQ(script.shown[0].buttons, platform::MsgButtons::Ok);
    // No dialog ran, and the main window was not left hidden.
    EXPECT_EQ(skvag.shows, 0);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWindowTest, BlockWithDataOpensThePerWellWindow) {
    open(true);
    skvag.answer = true;
    QTreeWidgetItem* block = node({0, 0, 0});
    select(block);
    // Selecting a row does not enable the command, and trigger() does nothing on a disabled
    // action.
    w->aShowData->setEnabled(true);
    w->aShowData->trigger(); // the command "Открыть" does what the double click does
    ASSERT_EQ(skvag.calls.size(), 1u);
    EXPECT_EQ(skvag.calls[0].second,
              "Резерв. Куст 0. Резерв.  Скважина 0. " + block->text(0).toStdString() + ". ");
    EXPECT_EQ(skvag.shows, 1);
    // The main window gives way while the dialog runs and must be back once it has closed, as
    // checked below.
    EXPECT_FALSE(skvag.mainVisibleWhileShown);
    EXPECT_TRUE(skvag.maximized);
    EXPECT_TRUE(skvag.waitCursor);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(MainWindowTest, PerWellWindowReportsNoDataForAnUnrecognisedBlock) {
    open(true);
    // Puts the real per-well window in place of the fake. This has to come before the double
    // click, which makes the window.
    w->MakeWSkvag = CreateWSkvag;
    // This block has rows of type 255 only, and the filter for the per-well window leaves those
    // out.
    select(node({0, 0, 0}));
    w->TreeMainDblClick();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "  Нет данных  ");
}

TEST_F(MainWindowTest, ReadErrorLeavesThePartialTreeRepainted) {
    open(true);
    // Breaks the reading at the first well's blocks, after one pad and one well have been read.
    DM->Db().exec("DROP TABLE ed_period");
    // The error reaches the caller, but only after the part that was read has been put into the
    // tree.
    EXPECT_ANY_THROW(w->DrawTreeMain());
    // If painting stayed off after the exception, the partial tree would never show on screen.
    EXPECT_TRUE(w->TreeMain->updatesEnabled());
    ASSERT_EQ(w->TreeMain->topLevelItemCount(), 1);
    EXPECT_EQ(node({0})->text(0).toStdString(), "Резерв. Куст 0");
    EXPECT_TRUE(w->aDeleteFromDb->isEnabled()); // left as it was
}

TEST_F(MainWindowTest, FormCreateBuildsTheDescriptionAndTheTree) {
    open(true);
    // Emptied so that the four pads found later can only come from FormCreate.
    w->TreeMain->clear();
    ASSERT_FALSE(Cfg);
    // On beforehand, so that the check below proves FormCreate turns it off.
    w->aShowData->setEnabled(true);
    w->FormCreate();
    ASSERT_TRUE(Cfg);
    // The data folder lies beside the program path given to makeWindow.
    EXPECT_EQ(Cfg->DataDir, (dir.path() / "Data").string());
    // The incoming folder is made under the root named by STATIONLOG_DRIVE, here a temporary one.
    EXPECT_TRUE(std::filesystem::is_directory(drive.path() / "Mailmek"));
    EXPECT_FALSE(w->aShowData->isEnabled());
    EXPECT_EQ(w->TreeMain->topLevelItemCount(), 4);
    w->FormDestroy();
    EXPECT_FALSE(Cfg);
}

// A block row longer than the tree (a long number, two-digit hours) is reached by scrolling
// sideways, never cut: the column is as wide as its widest row.
TEST_F(MainWindowTest, Screenshot) {
    open(true);
    // Version 10512 has the low byte 16, which is 10 in hex, so the row reads 0.10.
    const int blok = DM->AddBlok(54, 123456, "", 10512);
    testsupport::addRecord(*DM, station.well7, blok, 1, testsupport::at(2013, 12, 24, 18, 27, 45));
    testsupport::addRecord(*DM, station.well7, blok, 1, testsupport::at(2013, 12, 25, 18, 27, 47));
    // The records were added after the window had drawn its tree, so it has to be drawn again. The
    // well had no blocks before, which makes the new one its child 0.
    w->DrawTreeMain();
    node({3})->setExpanded(true);
    node({3, 0})->setExpanded(true);
    node({3, 1})->setExpanded(true);
    select(node({3, 0, 0}));
    QApplication::processEvents();
    const QTreeWidgetItem* longRow = node({3, 1, 0});
    ASSERT_TRUE(longRow);
    // The device text is 23 characters, so 7 blanks follow it. The period is 46 characters, beyond
    // its 30, and stays whole.
    EXPECT_EQ(longRow->text(0).toStdString(),
              "КСУ №123456 версия 0.10       :  от 24.12.2013 18:27:45 по 25.12.2013 18:27:47");
    // Indent, icon and text without any margins: the least width at which the row is not cut.
    const int needed = w->TreeMain->visualItemRect(longRow).x() +
                       w->TreeMain->style()->pixelMetric(QStyle::PM_SmallIconSize) +
                       w->TreeMain->fontMetrics().horizontalAdvance(longRow->text(0));
    EXPECT_GT(needed, w->TreeMain->viewport()->width()); // the row is long indeed
    EXPECT_GE(w->TreeMain->columnWidth(0), needed);
    EXPECT_GT(w->TreeMain->horizontalScrollBar()->maximum(), 0);
    EXPECT_TRUE(qttest::SaveShot(w.get(), "info_main_window.png"));
}
