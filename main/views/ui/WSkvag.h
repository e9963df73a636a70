#pragma once
// The per-well window "Параметры": one station block of one well, its period, the protocols,
// the eight time charts and the diagrams. A thin form over TWellSession and the load; the pages
// of the protocols, charts and diagrams are filled by their own units.
// Qt first: moc cannot parse the standard headers that come before it otherwise.
#include <QDialog>
#include <QPointer>

#include "main/views/Protocols.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "main/views/ui/PerWellWindow.h"
#include "platform/qt/app_errors.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QCPGraph;
class QCustomPlot;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTableView;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;

namespace info {

class TBrDateForm;
class Session;
class TCfg;
class TDM;
class TfmProgressBar;
class ProtocolTableModel;

class TWSkvag : public QDialog, public IWSkvag {
    Q_OBJECT
public:
    // The window of Info's session, which outlives it: the description is rebuilt through it.
    explicit TWSkvag(info::Session& session, QWidget* owner = nullptr);
    ~TWSkvag() override;

    // IWSkvag
    bool InitScv(const platform::sql::Filter& filter, const std::string& title) override;
    QDialog* Form() override { return this; }

    // Lifecycle.
    void FormCreate();
    void FormShow();
    void FormClose();
    void ApplicationEvents1Idle();
    void ApplicationEvents1Exception(const std::exception& error);

    // Commands.
    void aReloadDbDataExecute();
    void aCloseFormExecute();
    void aShowHelpExecute();

    // Periods.
    void FromCalendClick();
    void ToCalendClick();
    void MenuDiapClick(int tag);
    void NextPeriod();
    void PreviousPeriod();
    void TimeChange();

    // The load and what it switches around it. reload: through "Обновить" (the description is
    // rebuilt and the channel options reset first) rather than the first load of a block.
    void LoadScv(bool reload);
    void HideViews();
    void ShowViews();
    void DisableCommands();
    void EnableCommands();
    void BindGrids(bool on);
    void BindFullProtocolGrid();
    void UnbindFullProtocolGrid();
    void DetachTmsSeries();
    void ApplyLineType();
    void SetMinMaxY();
    void ReChart();

    // ---- protocols and the parameter table (WSkvagProtocols.cpp)
    // Rebuilds the event table when stale and opens the full protocol (with the Par rows that
    // ParFilter admits when IsPar).
    void BtData(bool IsPar);
    PeriodBound GetFiltr() const;
    // Positions the event grid on the last event at or before dt_ (the first of several at
    // dt_), with GridMoving set; it is the grid's current row then, and no click is emitted.
    void SelGridEv(const platform::DateTime& dt_);
    void SetupReportFullProtocol();
    void FillDataTable();
    void FilterEvents(const PeriodBound& bound);
    void CloseEventTable();
    void SaveParamColumns();
    void SaveFullProtocolColumns();
    // The protocols' rows (exports and reports read them here) and the grids' models: DBGridEv,
    // DBGridFullProtocol, sgDataTable.
    WellProtocols& Protocols() { return protocols_; }
    ProtocolTableModel* EventModel() const { return eventModel_; }
    ProtocolTableModel* FullProtocolModel() const { return fullModel_; }
    ProtocolTableModel* ParamModel() const { return paramModel_; }

    TWellSession& Session() { return session_; }
    // Attached to every load (timeline and diagrams, ...); not owned.
    std::vector<LoadObserver*> LoadObservers;
    // Starts a program detached (tests put their own in).
    std::function<bool(const std::string&, const std::vector<std::string>&, const std::string&)>
        StartProgram;

    // Top panel.
    QWidget* PanelMainTop;
    QLineEdit *FromData, *FromTime, *ToData, *ToTime;
    QToolButton *FromCalend, *ToCalend;
    QToolBar *ToolBarProtocol, *ToolBarHelp;
    QToolButton *BtDiap, *BtReDraw, *tptClose;
    QMenu* MenuDiap;

    // Pages.
    QTabWidget* PageControl;
    QWidget *TabSheetFullProtocol, *TabSheetEvent, *TabSheetParam, *TabSheetGraphics,
        *TabSheetDiagram, *TabSheet4;
    QTableView *DBGridFullProtocol, *DBGridEv, *sgDataTable;
    QToolButton *tbtFullProtExport, *tbtFullProtReport, *tbtFullReportBrief, *tbtEventProtExport,
        *tbtParProtExport, *tbtParProtReport, *tbtParReportBreif;

    // Charts page.
    QWidget *PanelGrafik, *PanelUprPar;
    std::array<QCustomPlot*, kChartCount> DBChart{}; // indexed by Chart
    std::array<QCPGraph*, kChannelCount> ChannelSeries{};
    std::array<QCPGraph*, kTmsCount> TmsSeries{};
    QListWidget *ShowLine, *MarkPoint;
    QTextEdit *SelParVD, *SelValVD;
    QCheckBox* CBMark;
    std::array<QCheckBox*, kTmsCount> TmsBox{}, TmsMarkBox{};
    QCheckBox *CheckBoxMaschtY, *CheckBoxTipLine, *CBsetka;
    QToolButton *BtZoom, *BtUnZoom, *BtDelZoom, *BtLeftVizir, *BtRightVizir, *BtPrn;
    QScrollBar* HorizBar;

    // Diagrams page.
    QWidget* ChartOffOn;
    QCustomPlot *ChartCm, *ChartErr;

    // Hidden page.
    QToolBar* ToolBarPeriods;
    QToolButton *BtBack, *BtGo;
    QCheckBox *Period, *cbBriefProtocol;
    QPushButton* btReportFullProtocol;
    QGroupBox* GroupPeriod;

    // Actions.
    QAction *aReloadDbData, *aCloseForm, *aShowHelp, *aNextPeriod, *aPreviousPeriod,
        *aSetupReportFullProtocol, *aShowFullProtocol, *aShowFullProtBrief, *aShowParamProtocol,
        *aShowParamProtBrief, *aExportToCsv, *aExoprtFullProtocol, *aExportEventProtocolToCsv,
        *aShowEventProtocol;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildActions();
    void BuildTopPanel();
    void BuildPages();
    QWidget* BuildChartPage();
    QWidget* BuildOptionPanel();
    QWidget* BuildHiddenPage();
    void BuildLegend();
    void BindChannelSeries();
    void ClearSeries();

    void PullEdits();
    void PushEdits();
    void RebuildMenuDiap();
    void ShowHistoryStep(bool moved);
    void ShowBadEdit(PeriodEdit edit);
    void PickDate(QLineEdit* edit, const char* caption);
    void ReloadPreparation();
    void EnterLoadState();
    void LeaveLoadState();
    void FinishLoad();

    TDM& Dm() const;
    TCfg* Desc() const;
    void RebuildDescription();
    TfmProgressBar& Progress();

    void BuildProtocolGrids();
    void DetachProtocolGrids();
    std::filesystem::path ColumnFile(std::string_view name) const;

    info::Session& info_;
    TWellSession session_;
    WellProtocols protocols_;
    ProtocolTableModel *eventModel_ = nullptr, *fullModel_ = nullptr, *paramModel_ = nullptr;
    platform::ErrorListener ApplicationEvents1;
    QPointer<TBrDateForm> dateForm_;
    QPointer<TfmProgressBar> ownProgress_;
};

} // namespace info
