/*
 * Runs Info from the single-copy check to the end of its event loop and holds the main window, a
 * tree of pads, wells and blocks with commands for the selected node. RunInfo takes the lock,
 * runStarted shows the splash, and InfoForms starts the data module before it makes the main
 * window, because the first drawing of the tree depends on how that start went. Opening a block,
 * importing and deleting go through ReopenDatabase while the database is closed. DrawTreeMain
 * rebuilds all rows, so node and key pointers taken before it are dead afterwards. A background
 * backup copy shares the data folder with these commands, so a restore or another copy waits for
 * it first.
 */
#include "main/store/ui/WMain.h"

#include "main/store/Actions.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/StartFailure.h"
#include "main/store/Tree.h"
#include "main/store/ui/InfoStart.h"
#include "main/store/ui/WDekod.h"
#include "main/views/ui/FmMessage.h"
#include "main/views/ui/FmProgressBar.h"
#include "main/views/ui/FormPech.h"
#include "main/views/ui/WAbout.h"
#include "main/views/ui/WBoss.h"
#include "main/views/ui/WPsw.h"
#include "platform/paths.h"
#include "platform/qt/launch.h"
#include "platform/qt/messages.h"
#include "platform/qt/pump.h"
#include "platform/qt/window_util.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iostream>

namespace info {

// Set by InfoForms once the window exists. A QPointer turns null by itself when the window is
// destroyed.
QPointer<TWMain> WMain;

namespace {

constexpr int kClientWidth = 589;
constexpr int kClientHeight = 370;
constexpr int kStripWidth = 41;
// Upper end of the copy progress bar. CopyFolder adds 1 for each step it is told of and stops
// here, so from step 55 on the bar stays full until the copy ends.
constexpr int kProgressMax = 55;

// A tree node that owns its record.
class TreeItem : public QTreeWidgetItem {
public:
    // The UserType tag is what KeyOf tests before it casts a node to this class, so no other item
    // class in the tree may carry it. The key is copied, because the StationTree it came from
    // lives only as long as DrawTreeMain runs.
    TreeItem(const TreeNode& node) : QTreeWidgetItem(UserType), key(node.key) {
        setText(0, QString::fromStdString(node.text));
    }
    // Empty for a row that stands for no record; KeyOf then gives null and the commands leave such
    // a row alone.
    std::optional<MyKey> key;
};

// The owner deletes the action as its child. An empty hint falls back to the caption, so the
// tooltip is set either way.
QAction* makeAction(QObject* owner, const char* name, const QString& caption, const QString& hint) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    return a;
}

// The label is made without a parent; the status bar takes ownership when the panel is added to
// it.
QLabel* statusPanel(const QString& text, int width) {
    auto* l = new QLabel(text);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(width);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

// Writes to the error stream and touches no widget, so the background copy's callback can use it
// as well as CopyFolder.
void ReportRefused(const CopyFolderResult& result, const std::string& target) {
    for (const auto& refused : result.refused)
        std::cerr << "info: " << refused.file.string() << " fails the integrity check ("
                  << refused.problem << "); the copy in " << target << " is kept\n";
}

} // namespace

// Only builds the window; the description, the backup copy and the tree come later in FormCreate,
// after InfoForms has handed over the reason of a failed start.
TWMain::TWMain(Session& session, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      StartProgram(platform::startDetached), session_(session),
      App([this](const std::exception& e) { AppException(e); }),
      DamageFilter([this](const std::exception& e) { return TakeDamage(e); }) {
    setWindowTitle(QStringLiteral("Cбор, накопление, анализ рабочей информации станций "
                                  "управления двигателем - НОРКВД, Брисел-01, Брисел-03"));
    // The order is fixed by TreeMainGetImageIndex: 0 is a row without children, 1 an expanded one,
    // 2 a collapsed one.
    images_ = {style()->standardIcon(QStyle::SP_FileIcon),
               style()->standardIcon(QStyle::SP_DirOpenIcon),
               style()->standardIcon(QStyle::SP_DirClosedIcon)};
    // Actions come first because the menus and the tool bars add the same action objects; one
    // setEnabled then shows in all of them.
    BuildActions();
    BuildMenus();
    BuildClientArea();
    BuildStatusBar();
    // The menu bar's height is added to the client height, so this must follow BuildMenus. A menu
    // 22 pixels high gives a window of 589 x 392.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

TWMain::~TWMain() {
    WSkvag.reset(); // created after this window, so it goes first
    FormDestroy();
}

void TWMain::BuildActions() {
    aRunPlimo = makeAction(this, "aRunPlimo", QStringLiteral("Чтение информации из БСИ"),
                           QStringLiteral("Чтение информации из БСИ"));
    aCheckNewData = makeAction(this, "aCheckNewData", QStringLiteral("Проверить новые поступления"),
                               QStringLiteral("Проверить поступление новых данных"));
    aShowData = makeAction(this, "aShowData", QStringLiteral("Открыть"),
                           QStringLiteral("Открыть выбранные данные"));
    // Opening stays disabled until TreeMainClick finds a block selected.
    aShowData->setEnabled(false);
    aDeleteFromDb = makeAction(this, "aDeleteFromDb", QStringLiteral("Удалить"),
                               QStringLiteral("Удалить выбранные данные"));
    aSetName = makeAction(this, "aSetName", QStringLiteral("Организация"),
                          QStringLiteral("Наименование организации"));
    aExit =
        makeAction(this, "aExit", QStringLiteral("Выход"), QStringLiteral("Выйти из программы"));
    aShowHelp = makeAction(this, "aShowHelp", QStringLiteral("Помощь"), {});

    aRunPlimo->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    aCheckNewData->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    aShowData->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    aDeleteFromDb->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));

    connect(aRunPlimo, &QAction::triggered, this, [this] { aRunPlimoExecute(); });
    connect(aCheckNewData, &QAction::triggered, this, [this] { aCheckNewDataExecute(); });
    connect(aShowData, &QAction::triggered, this, [this] { TreeMainDblClick(); });
    connect(aDeleteFromDb, &QAction::triggered, this, [this] { DeleteDataFromDB(); });
    connect(aSetName, &QAction::triggered, this, [this] { aSetNameExecute(); });
    connect(aExit, &QAction::triggered, this, [this] { aExitExecute(); });
    connect(aShowHelp, &QAction::triggered, this, [this] { aShowHelpExecute(); });
}

void TWMain::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(aRunPlimo);
    file->addAction(aCheckNewData);
    MLoad = makeAction(this, "MLoad", QStringLiteral("Восстановить информацию"),
                       QStringLiteral("Восстановить данные из резервной копии"));
    MStory = makeAction(this, "MStory", QStringLiteral("Сохранить информацию"),
                        QStringLiteral("Сохранить данные в резервной копии"));
    // Both actions are connected but start hidden, as the settings menu below does; Qt does not
    // let an invisible action be triggered from the menu.
    MLoad->setVisible(false);
    MStory->setVisible(false);
    connect(MLoad, &QAction::triggered, this, [this] { MLoadClick(); });
    connect(MStory, &QAction::triggered, this, [this] { MStoryClick(); });
    file->addAction(MLoad);
    file->addAction(MStory);
    file->addAction(aExit);

    QMenu* information = menuBar()->addMenu(QStringLiteral("Информация"));
    information->addAction(aShowData);
    information->addAction(aDeleteFromDb);

    MSettings = menuBar()->addMenu(QStringLiteral("Настройки"));
    MSettings->setObjectName(QStringLiteral("MSettings"));
    MSettings->addAction(aSetName);
    MSettings->menuAction()->setVisible(false);

    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    MHelp = makeAction(this, "MHelp", QStringLiteral("Руководство пользователя"), {});
    // MHelp has its own caption but no handler: it triggers aShowHelp and follows its enabled
    // state. Only changes are passed on, which is enough because both start enabled.
    connect(MHelp, &QAction::triggered, aShowHelp, &QAction::trigger);
    connect(aShowHelp, &QAction::enabledChanged, MHelp, &QAction::setEnabled);
    N9 = makeAction(this, "N9", QStringLiteral("О программе"), QStringLiteral("О программе"));
    connect(N9, &QAction::triggered, this, [this] { N9Click(); });
    help->addAction(MHelp);
    help->addAction(N9);
}

void TWMain::BuildClientArea() {
    auto* strip = new QWidget;
    strip->setFixedWidth(kStripWidth);
    auto* stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    // Each bar becomes a child of the strip, so the strip must exist before the first call.
    auto makeBar = [&](const char* name) {
        auto* bar = new QToolBar(strip);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setOrientation(Qt::Vertical);
        bar->setIconSize(QSize(32, 32));
        bar->setMovable(false);
        bar->setFloatable(false);
        return bar;
    };
    ToolBarTop = makeBar("ToolBarTop");
    ToolBarTop->addAction(aRunPlimo);
    ToolBarTop->addAction(aCheckNewData);
    ToolBarTop->addAction(aShowData);
    ToolBarBottom = makeBar("ToolBarBottom");
    ToolBarBottom->addAction(aDeleteFromDb);
    stripLayout->addWidget(ToolBarTop);
    stripLayout->addStretch(1);
    stripLayout->addWidget(ToolBarBottom);

    TreeMain = new QTreeWidget;
    TreeMain->setObjectName(QStringLiteral("TreeMain"));
    TreeMain->setHeaderHidden(true);
    TreeMain->setIndentation(19);
    // The window keeps its size; a row longer than the tree (a block with its period) is
    // reached by scrolling sideways, never cut.
    TreeMain->header()->setStretchLastSection(false);
    TreeMain->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TreeMain->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeMain->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeMain->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette pal = TreeMain->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, QColor(0, 0, 128));
    TreeMain->setPalette(pal);
    TreeMain->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu = new QMenu(this);
    PopupMenu->addAction(aShowData);
    PopupMenu->addAction(aDeleteFromDb);
    // For a scroll area the requested position is in viewport coordinates, so it is the viewport,
    // not the tree, that maps it to the screen.
    connect(TreeMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(TreeMain->viewport()->mapToGlobal(at)); });
    connect(TreeMain, &QTreeWidget::itemDoubleClicked, this, [this] { TreeMainDblClick(); });
    // The picture depends on whether the row is open, so it is chosen again at each expanding and
    // collapsing.
    connect(TreeMain, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* n) { ApplyImages(n); });
    connect(TreeMain, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* n) { ApplyImages(n); });
    // Two filters are needed: mouse events arrive at the viewport, key events at the tree itself.
    // eventFilter tells them apart by the watched object.
    TreeMain->viewport()->installEventFilter(this);
    TreeMain->installEventFilter(this);

    PrBar = new QProgressBar;
    PrBar->setObjectName(QStringLiteral("PrBar"));
    PrBar->setFixedHeight(8);
    PrBar->setRange(0, kProgressMax);
    PrBar->setValue(0);
    PrBar->setTextVisible(false);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(strip);
    top->addWidget(TreeMain, 1);
    // The widgets above were made without a parent; they get one through the layouts and
    // setCentralWidget, and the window then deletes them.
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(top, 1);
    column->addWidget(PrBar);
    setCentralWidget(central);
}

void TWMain::BuildStatusBar() {
    auto* bar = new QStatusBar;
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    StatusPanels = {statusPanel(QStringLiteral("ИНФО"), 50),
                    statusPanel(QStringLiteral("Обработка информации"), 250),
                    statusPanel(QString(), 50)};
    // Fixed widths keep the panels in place when SetStatusText changes the text of the middle one;
    // the last panel takes the rest of the bar.
    StatusPanels[0]->setFixedWidth(50);
    StatusPanels[1]->setFixedWidth(250);
    bar->addWidget(StatusPanels[0]);
    bar->addWidget(StatusPanels[1]);
    bar->addWidget(StatusPanels[2], 1);
    setStatusBar(bar);
}

// ---- creation, destruction, errors

void TWMain::FormCreate() {
    aShowData->setEnabled(false);
    // The description comes first because it names the folders that the copy reads and writes.
    const TCfg& cfg = session_.EnsureDescription();
    // Starting the copy also sets the busy wait on an open database, so the wait is in force
    // before OpenBoss and the tree reading below.
    StartBackupCopy(cfg.DataDir, cfg.ArcdataDir);
    if (DatabaseOpen())
        session_.Data().OpenBoss();
    DrawTreeMain();
}

bool TWMain::DatabaseOpen() const {
    return session_.DatabaseOpen();
}

bool TWMain::ReopenDatabase() {
    // The wait is handed over as `beforeRestore`: a backup copy still running must end before a
    // restore exchanges the files it works with. The new reason goes into databaseFailure_, which
    // the tree shows.
    if (!EnsureDatabase(
            session_, [this] { WaitForBackupCopy(); }, &databaseFailure_)) {
        DrawTreeMain(); // the reason may have changed
        return false;
    }
    DatabaseBack();
    return true;
}

void TWMain::DatabaseBack() {
    // The wait is set on the connection open now, so it has to be set again after each reopening,
    // before anything is read through it.
    ApplyBusyWait();
    session_.Data().OpenBoss();
    DrawTreeMain();
}

bool TWMain::TakeDamage(const std::exception& error) {
    // False leaves the error to the caller, as when DeleteDataFromDB shows its own message. True
    // means it was damage and has been dealt with here, even if the operator refused the restore
    // or another box was already up.
    if (!IsDatabaseDamage(error))
        return false;
    SayDamage(DescribeDatabaseError(error, session_.Folders().data));
    return true;
}

// One box at a time: what the restore itself meets is not asked about again.
void TWMain::SayDamage(const StartFailure& failure) {
    // The box runs an event loop of its own, so a second damage report can arrive while the first
    // is still on the screen; it is dropped here.
    if (sayingDamage_)
        return;
    // The flag goes back to false on each way out, also when the restore throws; otherwise no
    // later damage would be said.
    const QScopedValueRollback<bool> saying(sayingDamage_, true);
    // Keeps SayRefusedCopy from repeating the news when the background check reports the same
    // damage later. StartBackupCopy clears it for the next check.
    damageSaid_ = true;
    if (SayDatabaseFailure(session_, failure, [this] { WaitForBackupCopy(); }))
        DatabaseBack();
}

// A database that could not even be opened was said at start already.
void TWMain::SayRefusedCopy(const std::string& problem) {
    if (!damageSaid_ && DatabaseOpen())
        SayDamage(DescribeFailedCheck(problem, session_.Folders().data));
}

void TWMain::FormDestroy() {
    WaitForBackupCopy(); // an exit never cuts the copy short
    session_.ReleaseDescription();
}

void TWMain::AppException(const std::exception&) {}

void TWMain::closeEvent(QCloseEvent* event) {
    // The base class comes first because it may decide whether the close is accepted; only an
    // accepted one emits Closed, which runStarted ties to the end of the program.
    QMainWindow::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

// Keys typed in the tree reach FormKeyDown through the tree's filter; those it leaves
// unhandled come up here as well and must not be handled twice.
void TWMain::keyPressEvent(QKeyEvent* event) {
    // With no focus widget at all, isAncestorOf(null) is false and the key is handled here.
    QWidget* focus = focusWidget();
    if (focus != TreeMain && !TreeMain->isAncestorOf(focus))
        FormKeyDown(event->key(), event->modifiers());
    QMainWindow::keyPressEvent(event);
}

bool TWMain::eventFilter(QObject* watched, QEvent* event) {
    // The release is watched, not the press: by then the press has already moved the selection,
    // and TreeMainClick reads the new one.
    if (watched == TreeMain->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        TreeMainClick();
    else if (watched == TreeMain && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        FormKeyDown(key->key(), key->modifiers());
    }
    // The filter only listens; the event still goes on to the tree, so selection and arrow keys
    // work as usual.
    return QMainWindow::eventFilter(watched, event);
}

// ---- station tree

const MyKey* TWMain::KeyOf(QTreeWidgetItem* node) {
    // The pointer leads into the node itself and dies with it at the next redraw. Who needs the
    // key for longer must copy it, as DeleteDataFromDB does.
    if (!node || node->type() != QTreeWidgetItem::UserType)
        return nullptr;
    const auto& key = static_cast<TreeItem*>(node)->key;
    return key ? &*key : nullptr;
}

int TWMain::TreeMainGetImageIndex(QTreeWidgetItem* node) const {
    if (node->childCount() == 0)
        return 0;
    return node->isExpanded() ? 1 : 2;
}

int TWMain::TreeMainGetSelectedIndex(QTreeWidgetItem* node) const {
    return TreeMainGetImageIndex(node);
}

void TWMain::ApplyImages(QTreeWidgetItem* node) {
    // Works down the whole subtree, since new items come without an icon and each row's picture
    // follows its own state.
    node->setIcon(0, images_[static_cast<std::size_t>(TreeMainGetImageIndex(node))]);
    for (int i = 0; i < node->childCount(); ++i)
        ApplyImages(node->child(i));
}

void TWMain::AddNodes(QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes) {
    // A null parent means top level. Children are added depth first in the order given, and the
    // tree widget owns the items from then on.
    for (const TreeNode& node : nodes) {
        auto* item = new TreeItem(node);
        if (parent)
            parent->addChild(item);
        else
            TreeMain->addTopLevelItem(item);
        AddNodes(item, node.children);
    }
}

void TWMain::DrawTreeMain() {
    TreeMain->setUpdatesEnabled(false);
    // Turns painting on again on each way out, including the rethrow of a read error below;
    // without it the tree would stay frozen.
    struct Resume {
        QTreeWidget* tree;
        ~Resume() { tree->setUpdatesEnabled(true); }
    } resume{TreeMain};
    // Deletes all items together with their keys, and with them the selection.
    TreeMain->clear();
    // Without a database (the start said why) the tree has nothing to show.
    StationTree tree = DatabaseOpen() ? ReadStationTree(session_.Data()) : StationTree{};
    AddNodes(nullptr, tree.pads);
    for (int i = 0; i < TreeMain->topLevelItemCount(); ++i)
        ApplyImages(TreeMain->topLevelItem(i));
    // A read error is passed on only after the rows that could be read are in the tree, so the
    // operator keeps what there is. The delete action then stays as it was.
    if (tree.error)
        std::rethrow_exception(tree.error);
    if (TreeMain->topLevelItemCount() > 0) {
        // Only the first pad is opened, down to its blocks; the others stay collapsed. Its icons
        // are set again because the opening changes which picture fits.
        TreeMain->expandRecursively(TreeMain->model()->index(0, 0));
        ApplyImages(TreeMain->topLevelItem(0));
        aDeleteFromDb->setEnabled(true);
    } else {
        // Without a database the tree says why, not that there is nothing.
        AddNodes(nullptr,
                 {DatabaseOpen() ? NoInformationNode() : NoDatabaseNode(databaseFailure_)});
        ApplyImages(TreeMain->topLevelItem(0));
        aDeleteFromDb->setEnabled(false);
    }
}

QTreeWidgetItem* TWMain::SelectedNode() const {
    // The current item may be unselected, for example when it only has the keyboard focus; such a
    // row must not be opened or deleted.
    QTreeWidgetItem* node = TreeMain->currentItem();
    return node && node->isSelected() ? node : nullptr;
}

void TWMain::EnsureWSkvag() {
    // Made at the first need and then kept; the destructor drops it before the rest of this
    // window.
    if (!WSkvag)
        WSkvag = MakeWSkvag(session_);
}

void TWMain::TreeMainClick() {
    EnsureWSkvag();
    // A row without a key leaves the action as it was. With a key, only a block enables it, so
    // choosing a pad or a well disables it again.
    if (const MyKey* key = KeyOf(SelectedNode()))
        aShowData->setEnabled(key->level == kLevelBlock);
}

void TWMain::TreeMainDblClick() {
    // The tree is drawn anew when the database comes back, so there is nothing to open yet.
    if (!DatabaseOpen()) {
        ReopenDatabase();
        return;
    }
    EnsureWSkvag();
    QTreeWidgetItem* node = SelectedNode();
    const MyKey* key = KeyOf(node);
    if (!key)
        return;
    // The title below takes the texts of the block's parent and grandparent, so a block without
    // both is refused like a pad or a well.
    if (key->level != kLevelBlock || !node->parent() || !node->parent()->parent()) {
        platform::showMessage("Не выбрано устройство");
        return;
    }
    QTreeWidgetItem* well = node->parent();
    // Pad, well and block, each followed by a dot and a space: the texts "4", "101" and "B2" give
    // "4. 101. B2. ".
    const QString title =
        well->parent()->text(0) + ". " + well->text(0) + ". " + node->text(0) + ". ";
    if (WSkvag->InitScv(BlockRecordsFilter(*key), title.toStdString())) {
        QDialog* form = WSkvag->Form();
        form->setCursor(Qt::WaitCursor);
        hide();
        // The main window is hidden while the modal form is open. The destructor brings it back
        // also when exec throws, so the program cannot go on without a visible window.
        struct ShowAgain {
            QWidget* window;
            ~ShowAgain() { platform::bringToFront(window); }
        } showAgain{this};
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
        form->exec();
    } else {
        platform::messageBox("  Нет данных  ", "Данные");
    }
    TreeMain->expandRecursively(TreeMain->indexFromItem(node));
    ApplyImages(node);
}

// ---- commands

namespace {

// The message for a deletion that failed and was rolled back: the statement, then the reason.
std::string DeletionFailure(const std::exception& error) {
    // Only the platform's SQL error carries a statement. For "DELETE FROM t" refused with "locked"
    // the message has two lines, the statement and then "locked"; other errors give their text
    // alone.
    const auto* sqlError = dynamic_cast<const platform::sql::Error*>(&error);
    if (!sqlError || sqlError->sql().empty())
        return error.what();
    return sqlError->sql() + "\n" + error.what();
}

// Puts the status panel's text back when it goes out of scope.
class KeepStatusText {
public:
    explicit KeepStatusText(QLabel* panel) : panel_(panel), text_(panel->text()) {}
    ~KeepStatusText() { panel_->setText(text_); }
    // A copy would put the text back a second time, at a moment nobody chose.
    KeepStatusText(const KeepStatusText&) = delete;
    KeepStatusText& operator=(const KeepStatusText&) = delete;

private:
    QLabel* panel_;
    QString text_;
};

} // namespace

bool AskYesNo(std::string_view text) {
    // Anything but Yes counts as a refusal, closing the box included.
    return platform::messageBox(text, "Сообщение", platform::MsgButtons::YesNo) == platform::mrYes;
}

void TWMain::SetStatusText(const QString& text) {
    StatusPanels[1]->setText(text);
}

// Plimo inherits Info's current folder, as it does when started by name.
void TWMain::aRunPlimoExecute() {
    platform::startProgramFile(platform::besideProgram(session_.ProgramPath(), "plimo"),
                               QDir::currentPath().toStdString(), StartProgram);
}

void TWMain::aShowHelpExecute() {
    platform::openHelpFile(session_.HelpFile(), StartProgram);
}

void TWMain::aCheckNewDataExecute() {
    const std::string folder = session_.Description().InDir;
    if (!HasNewFiles(folder)) {
        platform::messageBox("Нет новых поступлений", "Сообщение", platform::MsgButtons::Ok);
        return;
    }
    if (AskYesNo("Есть новое поступление информации. Обработать? "))
        ShowDekod(folder);
}

void TWMain::ShowDekod(const std::string& folder) {
    // The import window refuses to run without an open database, so the import goes on only if it
    // is open or could be reopened just now.
    if (!DatabaseOpen() && !ReopenDatabase())
        return;
    // Returns when the modal window closes, so the redraw after it already shows what the import
    // brought, also after a run that was stopped.
    OpenWDekod(this, folder); // made on first use and kept; this window owns it
    DrawTreeMain();
}

void TWMain::DeleteDataFromDB() {
    // The command ends here even if the reopening succeeds: the tree has been redrawn and nothing
    // is selected any more, so the operator has to choose again.
    if (!DatabaseOpen()) {
        ReopenDatabase();
        return;
    }
    if (platform::messageBox("Удалить выбранные данные?", "Сообщение",
                             platform::MsgButtons::YesNo) != platform::mrYes)
        return;
    // The selection is read after the question, not before: the box runs an event loop in which
    // the tree may be redrawn, and a key taken earlier could be gone.
    const MyKey* key = KeyOf(SelectedNode());
    if (!key)
        return;
    const MyKey chosen = *key; // the node dies with the redraw
    try {
        DeleteNode(chosen);
    } catch (const std::exception& e) {
        // Damage has its own box with the offer to restore; any other error is shown as a failed
        // deletion. Either way the tree is read again afterwards.
        if (!TakeDamage(e))
            platform::showMessage(DeletionFailure(e));
    }
    DrawTreeMain();
}

void TWMain::DeleteNode(const MyKey& key) {
    // The level picks the table to delete from. Blocks and wells use the filter stored in the key,
    // while a pad is found by its number: id 7 gives the condition Id_kust = 7. Other levels
    // delete nothing.
    switch (key.level) {
    case kLevelBlock:
        DeleteFormTableEd_blok(session_.Data(), key.filter);
        break;
    case kLevelWell:
        DeleteFormTableDskvag(session_.Data(), key.filter);
        break;
    case kLevelPad:
        DeleteFormTableDkust(session_.Data(),
                             platform::sql::Filter().eq("Id_kust", std::int64_t{key.id}));
        break;
    default:
        break;
    }
}

void TWMain::aSetNameExecute() {
    // The form gets null in place of the data when the session has none. It lives for one showing,
    // as the unique_ptr deletes it on return.
    std::unique_ptr<TWBoss> form(
        WBoss ? WBoss.data() : new TWBoss(session_.HasData() ? &session_.Data() : nullptr, this));
    WBoss = form.get();
    form->exec();
}

void TWMain::aExitExecute() {
    close();
}

void TWMain::N9Click() {
    std::unique_ptr<TWAbout> about(WAbout ? WAbout.data() : new TWAbout(this));
    WAbout = about.get();
    about->SetAboutLook();
    about->exec();
}

void TWMain::MStoryClick() {
    SetStatusText(QStringLiteral("Сохранение информации.. "));
    CopyFolder(session_.Description().DataDir, session_.Description().ArcdataDir);
    SetStatusText(QStringLiteral("Обработка информации"));
    platform::messageBox("Информация сохранена", "Сообщение");
}

// The database is closed while its file is replaced and opened again afterwards, so nothing
// read before the restore is kept, and the tree shows the restored pads instead of keys that
// may now name other rows.
void TWMain::MLoadClick() {
    SetStatusText(QStringLiteral("Восстановление информации.. "));
    if (session_.HasData())
        session_.Data().Close();
    // The reverse of MStoryClick: Arcdata is the source here and the data folder is overwritten.
    CopyFolder(session_.Description().ArcdataDir, session_.Description().DataDir);
    if (session_.HasData()) {
        session_.Data().Open(session_.Description().DataDir);
        session_.Data().OpenBoss();
    }
    DrawTreeMain();
    SetStatusText(QStringLiteral("Обработка информации"));
    platform::messageBox("Информация восстановлена", "Сообщение");
}

// The copy checks the database first: a damaged one is not copied, and is said once the copy
// is done (in the window's thread).
void TWMain::StartBackupCopy(const std::string& source, const std::string& target) {
    // Only one background copy exists at a time; an earlier one has to finish before its object is
    // replaced.
    WaitForBackupCopy();
    damageSaid_ = false;
    // The callback takes `target` by value because it runs after this call has returned and its
    // arguments may be gone.
    backupCopy_ =
        std::make_unique<BackgroundCopy>(source, target, [this, target](const CopyFolderResult& r) {
            ReportRefused(r, target);
            // Each refusal is logged, but only real damage gets a box. The queued call carries the
            // text by value, waits for the window's event loop, and is dropped by Qt if the window
            // is destroyed first.
            for (const auto& refused : r.refused)
                if (refused.damaged)
                    QMetaObject::invokeMethod(
                        this, [this, problem = refused.problem] { SayRefusedCopy(problem); },
                        Qt::QueuedConnection);
        });
    // Must follow the creation of the copy, whose running test it hands to the database.
    ApplyBusyWait();
}

// Writes wait for the backup copy's read while it runs, and for another program's lock as long
// as any connection does.
void TWMain::ApplyBusyWait() {
    // Called both after a copy starts and after the database comes back, because either may be the
    // one that was missing; with only one of them there is nothing to join.
    if (DatabaseOpen() && backupCopy_)
        session_.Data().Db().setBusyWait(backupCopy_->RunningTest());
}

void TWMain::WaitForBackupCopy() {
    // Null until FormCreate has started the first copy, and the destructor may come here before
    // that.
    if (backupCopy_)
        backupCopy_->Wait();
}

void TWMain::CopyFolder(const std::string& source, const std::string& target) {
    // The background copy works on the same two folders, so the two must not overlap.
    WaitForBackupCopy();
    PrBar->setRange(0, kProgressMax);
    PrBar->setValue(0);
    // An open database is passed along with its folder; null says that none is open, as when the
    // start gave it up.
    platform::sql::Database* live = DatabaseOpen() ? &session_.Data().Db() : nullptr;
    const CopyFolderResult result = CopyFolderFiles(source, target, live, [this] {
        // Keeps the window painted during the copy, which runs in the window's own thread.
        platform::processPendingEvents();
        PrBar->setValue(std::min(PrBar->value() + 1, PrBar->maximum()));
    });
    ReportRefused(result, target);
    PrBar->setValue(0);
}

void TWMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // Alt only has to be among the modifiers, so Ctrl+Alt+F2 acts as well.
    if (key == Qt::Key_F2 && modifiers.testFlag(Qt::AltModifier))
        SwitchAccessLevel();
}

void TWMain::SwitchAccessLevel() {
    // Level 1 is the user and 0 the developer. From 1 the question names the developer and a
    // password follows; from 0 the way back to the user needs only the Yes.
    const bool toDeveloper = session_.Level() == 1;
    if (!AskYesNo(std::string("Открыть уровень доступа ") +
                  (toDeveloper ? "разработчика" : "пользователя") + "?"))
        return;
    if (toDeveloper && !AccessPasswordAccepted()) {
        platform::messageBox("Пароль не верен.", "");
        return;
    }
    {
        // Must be made before the text changes, since it remembers the text it finds. The block
        // ends before the final message, so the panel is already restored when the box opens.
        KeepStatusText keep(StatusPanels[1]);
        SetStatusText(QStringLiteral("Подождите идет смена уровня ..."));
        session_.SwitchAccessLevel();
        // An optional hook, called after the switch so that whatever it rebuilds sees the new
        // level.
        if (RecreateWSelData)
            RecreateWSelData();
    }
    platform::messageBox(std::string("Уровень доступа ") +
                             (session_.Level() == 0 ? "разработчика" : "пользователя") +
                             " успешно открыт.",
                         "Сообщение");
}

bool TWMain::AccessPasswordAccepted() {
    // InfoForms normally provides the window; if it is missing, one is made here and owned by the
    // main window.
    if (!WPsw)
        WPsw = new TWPsw(this);
    WPsw->ExpectedText = DeveloperPassword(session_.ProgramPath());
    // Clears what was typed at an earlier prompt, as the same window is used again.
    WPsw->EPsw->clear();
    const int result = WPsw->exec();
    WPsw->ExpectedText.clear(); // the password stays in memory no longer than needed
    return result == platform::mrYes;
}

// ---- start-up and shutdown

namespace {

// A creation handler that fails stops where it failed; the error goes to the listeners.
template <class F> void creationHandler(F&& handler) {
    try {
        handler();
    } catch (...) {
        platform::handleUncaught(std::current_exception());
    }
}

// The session and the windows of a run, destroyed newest first, the session (and with it the
// data module) last.
struct InfoForms {
    // Must stay the first member: members are destroyed in reverse order, and TWMain keeps a
    // reference to the session that its destructor still uses.
    Session session;
    std::unique_ptr<TWMain> main;
    std::unique_ptr<TWPsw> psw;
    std::unique_ptr<TFormPech> pech;
    std::unique_ptr<TfmProgressBar> progress;
    std::unique_ptr<TfmMessage> message;

    explicit InfoForms(const std::string& programPath) : session(programPath) {
        // A data module that cannot start is reported with its reason (and a damaged database
        // may be restored from its backup copy) before the main window exists.
        const std::exception_ptr failure = StartDataModule(session);
        main = std::make_unique<TWMain>(session);
        // Has to come before FormCreate, whose first drawing of the tree shows this reason when
        // there is no database.
        main->SetDatabaseFailure(failure);
        WMain = main.get();
        // An error while the tree is read is caught by the wrapper, so the windows below are still
        // made and the program comes up.
        creationHandler([&] { main->FormCreate(); });
        psw = std::make_unique<TWPsw>();
        WPsw = psw.get();
        pech = std::make_unique<TFormPech>();
        FormPech = pech.get();
        progress = std::make_unique<TfmProgressBar>();
        fmProgressBar = progress.get();
        message = std::make_unique<TfmMessage>();
        fmMessage = message.get();
    }
};

int runStarted(const std::string& programPath) {
    auto splash = std::make_unique<TWAbout>();
    WAbout = splash.get();
    splash->ShowAsSplash();
    QCoreApplication::setApplicationName(QStringLiteral("Info"));
    // The main window hides itself while a block is open, so Qt's own rule could end the program
    // when another window closes. Closed is connected to quit below instead.
    QApplication::setQuitOnLastWindowClosed(false);

    // The whole start happens in this constructor, behind the splash and before the event loop;
    // the forms are destroyed when this function returns.
    InfoForms forms(programPath);

    splash->SetAboutLook();
    splash->hide();
    splash.reset();

    // Queued, so the quit is handled after closeEvent has returned and not in the middle of it.
    QObject::connect(forms.main.get(), &TWMain::Closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    platform::centreOnScreen(forms.main.get());
    forms.main->show();
    QApplication::exec();
    return 0;
}

} // namespace

int RunInfo(const std::string& programPath) {
    platform::setApplicationTitle("Info");
    // Held until this function returns, so a second copy is turned away until the windows and the
    // session of this one are gone.
    platform::SingleInstanceLock lock("OneOnly");
    if (lock.heldElsewhere()) {
        platform::showMessage("Программа INFO уже работает");
        return 1;
    }
    // A lock that cannot even be checked says nothing about another copy: Info runs unguarded.
    if (!lock.acquired())
        std::cerr << "info: no single-copy check: " << lock.problem() << '\n';
    try {
        return runStarted(programPath);
    } catch (...) {
        return 0; // a window that cannot even be built ends the program without a word
    }
}

} // namespace info
