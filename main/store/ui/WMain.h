#pragma once
// Info's main window: the station tree with the commands around it, and the program's start-up.
#include "main/views/ui/PerWellWindow.h"
#include "main/views/ui/WSelData.h"
#include "platform/qt/app_errors.h"
#include "platform/qt/launch.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace info {

class BackgroundCopy;
struct MyKey;
struct TreeNode;
class Session;
struct StartFailure;

class TWMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window of the session, which outlives it; the creation handler FormCreate runs
    // separately (start-up calls it).
    explicit TWMain(Session& session, QWidget* parent = nullptr);
    ~TWMain() override;

    void FormCreate();
    void FormDestroy();
    // Listener of uncaught errors while the window exists: drops them.
    void AppException(const std::exception& error);

    // Why the database is not open (the start's error), for the tree to say.
    void SetDatabaseFailure(std::exception_ptr why) { databaseFailure_ = std::move(why); }

    // Station tree.
    void DrawTreeMain();
    void TreeMainClick();
    void TreeMainDblClick();
    int TreeMainGetImageIndex(QTreeWidgetItem* node) const;
    int TreeMainGetSelectedIndex(QTreeWidgetItem* node) const;
    // The record of a node; null for a node without one.
    static const MyKey* KeyOf(QTreeWidgetItem* node);

    // Commands of the window.
    void aRunPlimoExecute();
    void aCheckNewDataExecute();
    void DeleteDataFromDB();
    void aSetNameExecute();
    void aExitExecute();
    void aShowHelpExecute();
    void N9Click();
    void MStoryClick();
    void MLoadClick();
    void CopyFolder(const std::string& source, const std::string& target);
    // The backup copy at start runs beside the window; writes meanwhile wait for it.
    void StartBackupCopy(const std::string& source, const std::string& target);
    void WaitForBackupCopy();
    void ShowDekod(const std::string& folder);
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // Actions.
    QAction* aRunPlimo;
    QAction* aCheckNewData;
    QAction* aShowData;
    QAction* aDeleteFromDb;
    QAction* aSetName;
    QAction* aExit;
    QAction* aShowHelp;
    // Menu entries that are no actions of their own.
    QAction* MLoad;
    QAction* MStory;
    QAction* MHelp; // aShowHelp under the caption "Руководство пользователя"
    QAction* N9;
    QMenu* MSettings;
    QMenu* PopupMenu;

    QToolBar* ToolBarTop;
    QToolBar* ToolBarBottom;
    QTreeWidget* TreeMain;
    QProgressBar* PrBar;
    std::array<QLabel*, 3> StatusPanels;

    // Starts a program detached (program, arguments, working folder); tests put their own in.
    platform::ProgramStarter StartProgram;
    // Re-creates the event-choice window, when it exists, after a change of access level.
    std::function<void()> RecreateWSelData = ReplaceWSelData;

    // Makes the per-well window of the session on first use (tests put their own in).
    std::function<std::unique_ptr<IWSkvag>(Session&)> MakeWSkvag = CreateWSkvag;
    std::unique_ptr<IWSkvag> WSkvag;

signals:
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildClientArea();
    void BuildStatusBar();
    void EnsureWSkvag();
    bool DatabaseOpen() const;
    // The database once more when the start gave it up: true when it is open now (the tree is
    // drawn again then); a failure is said.
    bool ReopenDatabase();
    // After the database was opened again or restored: the copy's busy wait, the organisation
    // row and the tree.
    void DatabaseBack();
    void ApplyBusyWait();
    // A damaged database met anywhere: the box that offers the restore. False for other errors.
    bool TakeDamage(const std::exception& error);
    void SayDamage(const StartFailure& failure);
    // The backup copy at start refused the database: said unless a damage was said meanwhile.
    void SayRefusedCopy(const std::string& problem);
    void AddNodes(QTreeWidgetItem* parent, const std::vector<TreeNode>& nodes);
    void ApplyImages(QTreeWidgetItem* node);
    QTreeWidgetItem* SelectedNode() const;
    void DeleteNode(const MyKey& key);
    bool AccessPasswordAccepted();
    void SwitchAccessLevel();
    void SetStatusText(const QString& text);

    Session& session_;
    std::unique_ptr<BackgroundCopy> backupCopy_;
    bool damageSaid_ = false; // since the backup copy started
    bool sayingDamage_ = false;
    std::exception_ptr databaseFailure_;
    std::array<QIcon, 3> images_;
    platform::ErrorListener App;
    platform::ErrorFilter DamageFilter;
};

extern QPointer<TWMain> WMain;

// A Yes/No box with the caption "Сообщение"; true on Yes.
bool AskYesNo(std::string_view text);

// Info from start to end: single copy, splash, data module, windows, message loop, shutdown.
// Returns the exit code (1 when another copy runs; a single-copy lock that cannot be made is
// reported on stderr and Info runs). Needs the application object.
int RunInfo(const std::string& programPath);

} // namespace info
