#pragma once
// Mek's panel window for the station controller: lays out the status group, the seven pages
// and the six colour grids, runs the idle moment its core asks for and shows the core's state
// after each handler, and forwards the operator's actions to the core. The link talks to the
// core (panel/PanelWindow.h), not to the form. The connection window creates it when the
// controller answers; closing it (modal result 99) ends the program.
#include "link/DeviceLinks.h"
#include "link/Rs.h"
#include "panel/Keyboard.h"
#include "panel/PanelWindow.h"
#include "panel/ui/ColorGridView.h"
#include "panel/ui/GuardedTabs.h"

#include <QList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;

namespace panel {

class SetupSheetPage;
class AcxChartView;
class DownloadPageView;
class LiveChartView;
class PieChartView;
class StatusGroupsView;

class TSaveForm : public QWidget, public stationlink::DeviceForm, private PanelHost {
    Q_OBJECT
public:
    // Builds the window, whose core registers itself as the link's device window, and runs
    // FormCreate. `unit` is the panel unit's state, shared by every panel of the program run.
    TSaveForm(const stationlink::DeviceLinks& links, std::shared_ptr<UnitState> unit,
              QWidget* parent = nullptr);
    ~TSaveForm() override;

    // DeviceForm
    void ShowForm() override { show(); }
    void HideForm() override { hide(); }

    // The device window that the link talks to.
    PanelWindowCore& WindowCore() { return window_; }
    int ModalResult() const { return window_.ModalResult(); }

    // Handlers.
    void FormCreate();
    void FormDestroy();
    void FormClose();
    void TimerDateTimer();
    void ApplicationEvents1Idle();
    void MekControlChange(int index);
    void SetMainHeight() override;
    static void SetControlsEnabled(const QList<QWidget*>& list, bool enabled);

    PanelCore& Core() { return core_; }
    const PanelCore& Core() const { return core_; }
    // Copies the core's state into the controls.
    void Refresh();

    // Controls, for the later pages and for tests.
    GuardedTabs* MekControl = nullptr;
    QTabWidget* DopControl = nullptr;
    QLabel* RejLabel = nullptr;
    QLabel* ReversLabel = nullptr;
    QLabel* AnimateVD = nullptr;
    QLabel* Fish = nullptr;
    QLabel* OutPanel = nullptr;
    QLabel* InPanel = nullptr;
    QLabel* ErrPanel = nullptr;
    QLineEdit* EditDate = nullptr;
    QLineEdit* EditTime = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* ReversBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QWidget* PasswordPanel = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QLabel* DopN = nullptr;
    QPushButton* TestBtn = nullptr;
    QPushButton* BtnSbros = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BtnUstavky = nullptr;
    QLabel* LCycle = nullptr;
    QLabel* LTMS = nullptr;
    QLabel* Riz = nullptr;
    QLabel* RizNote = nullptr; // why the tarring start was refused
    QPushButton* BtnStartRiz = nullptr;
    QPushButton* BtnOutRiz = nullptr;
    QComboBox* vdBox = nullptr;
    QComboBox* suBox = nullptr;
    ColorGridView* Ustavky = nullptr;
    ColorGridView* Par0 = nullptr;
    ColorGridView* Par2 = nullptr;
    ColorGridView* Par3 = nullptr;
    ColorGridView* Par5 = nullptr;
    ColorGridView* Par6 = nullptr;
    QTimer* TimerDate = nullptr;
    // The mode pages' status groups and charts, and the download page.
    StatusGroupsView* FCGroups = nullptr; // FC1..FC4 on Rej2Sheet
    StatusGroupsView* SUGroups = nullptr; // SU1..SU10 on Rej4Sheet
    LiveChartView* chGraf = nullptr;
    LiveChartView* chRej2 = nullptr;
    LiveChartView* chRej3 = nullptr;
    AcxChartView* Chart1 = nullptr;
    DownloadPageView* TabSheetSave = nullptr;
    DownloadPage& SavePage() { return window_.SavePage(); }
    // The controls that the access level enables (the set-point editor fills them).
    QList<QWidget*> LevelControls;
    QList<QWidget*> ResetControls;

    // The operator's side: commands, access check, set-point editor (MekushkaOperator.cpp).
    void StartBtnClick();
    void ReversBtnClick();
    void StopBtnClick();
    void TestBtnClick();
    void BtnSbrosClick();
    void BitBtn2Click();
    void BtnUstavkyClick();
    void ResetSetupClick();
    void ResetVDClick();
    void ResetNORKClick();
    void BitBtn3Click();
    void PasswordEditDblClick();
    void UstavkySelectCell(int col, int row);
    // The beep of refused keys and entries (the system's by default).
    void SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }
    SetupEditor& Editor() { return editor_; }
    AccessCheck& Access() { return access_; }
    PanelCommands& Commands() { return commands_; }
    SetupSheetPage* SetupSheet = nullptr;
    QMenu* ResetMemu = nullptr; // page 0's popup menu

    // Tarring, charts, diagram and keyboard (MekushkaGraphs.cpp).
    struct ChartButtons {
        QPushButton* GrOn = nullptr;
        QPushButton* GrOff = nullptr;
        QPushButton* BtnClear = nullptr;
        QPushButton* BtnMark = nullptr;
        QPushButton* ReSetGr = nullptr;
    };
    // The buttons of chGraf (page 0), chRej2 and chRej3.
    std::array<ChartButtons, 3> GraphButtons;
    PieChartView* chDiagramm = nullptr;
    QPushButton* BitBtn6 = nullptr;
    void DopControlChange(int index);
    void BtnStartRizClick();
    void BtnOutRizClick();
    void GrOnClick(bool starting);
    void BtnClearClick();
    void BtnMarkClick();
    void ReSetGrClick();
    void Par0DblClick(ColorGridView* grid);
    void Par0SelectCell(ColorGridView* grid, int row);
    void BitBtn6Click();
    // The key-down handler of the window and its controls: true when the key was a shortcut.
    bool FormKeyDown(const KeyPress& key);
    QAction* ResetVD = nullptr;
    QAction* ResetNORK = nullptr;
    QAction* ResetSetup = nullptr;

signals:
    // The window closed itself with this modal result.
    void closedWith(int modalResult);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // PanelHost
    void ShowPage(int index) override;
    void SetHeights(int windowHeight, int pageHeight) override;
    void WantIdle() override;
    void StatusChanged() override { RefreshStatus(); }
    void EditorChanged() override;

    void BuildForm();
    QGroupBox* BuildStatusGroup();
    QGroupBox* BuildDialogGroup();
    QWidget* BuildPage0();
    QWidget* BuildDopControl();
    QWidget* BuildRej56Page();
    // The mode pages and the download page (ModePagesForm.cpp).
    QWidget* BuildRej2Page();
    QWidget* BuildRej3Page();
    QWidget* BuildRej4Page();
    QWidget* BuildGrafSheet();
    QWidget* BuildDiagramSheet();
    // Page 0 as the chart page wants it: DopControl beside Ustavky or wide below it.
    void ApplyPage0Layout();
    QWidget* BuildSavePage();
    void RefreshModePages();
    QWidget* ChartButtonRow(GraphPage page, QWidget* parent);
    void ConnectGraphs();
    void RefreshGraphs();
    void RunKey(const KeyCommand& command);
    void RefreshStatus();
    void RefreshPages();
    void RefreshGrids();

    stationlink::DeviceLinks links_;
    std::shared_ptr<UnitState> unit_;
    stationlink::TrsConnectPort linePort_;
    PanelWindowCore window_;
    PanelCore& core_ = window_.Core();
    QTimer* ApplicationEvents1 = nullptr; // one pass of the exchange loop per announced answer
    std::string fishShown_;               // the exchange indicator's picture as drawn
    bool programmaticPage_ = false;
    bool guardPassed_ = false; // the tab bar asked the guard for the change under way
    bool syncingDop_ = false;  // DopControl follows the core, no handler runs
    QGridLayout* page0Layout_ = nullptr;
    QWidget* Panel21 = nullptr; // holds DopControl
    int page0Wide_ = -1;
    bool shown_ = false;
    std::optional<std::string> tablesError_;

    // The operator's side.
    QWidget* BuildSetupSheet();
    void ConnectOperator();
    void RefreshOperator();
    void FillSetupEditor() override;
    void Beep() override;
    bool Confirm(std::string_view question) override;
    void Tell(std::string_view text) override;
    SetupEditor& editor_ = window_.Editor();
    AccessCheck& access_ = window_.Access();
    PanelCommands& commands_ = window_.Commands();
    std::function<void()> beep_;
};

// The panel of Mek: one TSaveForm for each link to the controller; every panel of the run
// shares one unit state.
stationlink::PanelFactory MekPanelFactory();

} // namespace panel
