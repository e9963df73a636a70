#pragma once
// The per-well window "Параметры": one station block of one well, its period, the protocols,
// the eight time charts and the diagrams. A thin form over TWellSession and the load; the pages
// of the protocols, charts and diagrams are filled by their own units.
// Qt first: moc cannot parse the standard headers that come before it otherwise.
#include <QDialog>
#include <QPointer>

#include "main/views/ChartPage.h"
#include "main/views/ChartReport.h"
#include "main/views/CsvExport.h"
#include "main/views/ProtocolReports.h"
#include "main/views/Protocols.h"
#include "main/views/TimelineLoad.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "main/views/ui/PerWellWindow.h"
#include "platform/qt/app_errors.h"
#include "platform/qt/launch.h"

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QCheckBox;
class QCPGraph;
class QCustomPlot;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QModelIndex;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTableView;
class QToolBar;
class QToolButton;
class QWidget;

namespace info {

class ColourLines;
class DiagramPage;
class ReadoutLabel;
class TBrDateForm;
class Session;
class TCfg;
class TimelineSeries;
class TDM;
class TfmProgressBar;
class TWPrev;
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
    void CloseEventTable();
    void SaveParamColumns();
    void SaveFullProtocolColumns();
    // The protocols' rows (exports and reports read them here) and the grids' models: DBGridEv,
    // DBGridFullProtocol, sgDataTable.
    WellProtocols& Protocols() { return protocols_; }
    ProtocolTableModel* EventModel() const { return eventModel_; }
    ProtocolTableModel* FullProtocolModel() const { return fullModel_; }
    ProtocolTableModel* ParamModel() const { return paramModel_; }

    // ---- CSV exports (WSkvagExport.cpp)
    void ExportToCsv();
    void ExportFullProtocolToCsv();
    void aExportEventProtocolToCsvExecute();
    // 0 when the file was written; -1 when the dialog was cancelled or the file could not be
    // opened or written.
    int ExportGridToCsv(QTableView* grid, const std::string& fileName);
    // The suggested file name of an export (no folder), from the window's caption.
    std::string CsvFileName(std::string_view prefix) const;
    // The save dialog: the suggested name in, the chosen file out (nothing when cancelled).
    // Tests put their own in.
    std::function<std::optional<std::filesystem::path>(QWidget*, const std::string&)>
        ExportCsvDialog;

    TWellSession& Session() { return session_; }

    // ---- reports (WSkvagReports.cpp): each refuses while a load runs
    void FullPrt();
    void aShowFullProtBriefExecute();
    void ParPrt();
    void aShowParamProtBriefExecute();
    void ShowFullReport(bool full);
    void ShowParReport(bool full);
    void BtPrnClick(); // the chart report
    void DataGraf();
    // The preview and the report forms, each made at its first use and kept.
    QPointer<TWPrev> WPrev;
    std::unique_ptr<TWRFull> WRFull;
    std::unique_ptr<TWRPar> WRPar;
    std::unique_ptr<TWRGraf> WRGraf;

    // ---- chart page: cursor, zoom and scroll (the model renders through ChartsChanged)
    ChartPage& Charts() { return charts_; }
    // After every change of the model: settles it and shows it once; origin keeps the change
    // from echoing back (the event grid after a grid click, the bar after the bar moved).
    // repaint: the series changed, so every chart is drawn again even at the same range.
    void ChartsChanged(ChartOrigin origin, bool repaint = false);
    bool CheckVizir();
    void ShowVizir();
    void DrawVizir();
    void SetFormatX();
    void SyncHorizBar();
    void SetBt();
    void Zoom(double from, double to);
    void BtZoomClick();
    void BtUnZoomClick();
    void BtDelZoomClick();
    void BtLeftVizirClick();
    void BtRightVizirClick();
    void HorizBarChange(int position);
    void FormMouseDown(Chart chart, Qt::MouseButton button, QPoint pos);
    // Chart options; k is the telemetry channel (CheckBoxDavlOc ... CheckBoxVibrY).
    void ShowLineClick(int row);
    void MarkPointClick(int row);
    void CBMarkClick();
    void CheckBoxTmsClick(int k);
    void CheckBoxTmsMarkClick(int k);
    void CBsetkaClick();
    void CheckBoxTipLineClick();
    void CheckBoxMaschtYClick();
    void LayoutCharts();
    // A click on an event row moves the cursor (SelGridEv moves the grid back).
    void DBGridEvCellClick(const QModelIndex& index);
    // The state timeline the load feeds; its series on DBChart3.
    const TimelineObserver& Timeline() const { return timeline_; }
    TimelineSeries* TimelineView() const { return timelineSeries_.get(); }
    // Attached to every load (timeline and diagrams, ...); not owned.
    std::vector<LoadObserver*> LoadObservers;
    // Starts a program detached (tests put their own in).
    platform::ProgramStarter StartProgram;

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
    ColourLines *SelParVD, *SelValVD;
    QCheckBox* CBMark;
    std::array<QCheckBox*, kTmsCount> TmsBox{}, TmsMarkBox{};
    QCheckBox *CheckBoxMaschtY, *CheckBoxTipLine, *CBsetka;
    QToolButton *BtZoom, *BtUnZoom, *BtDelZoom, *BtLeftVizir, *BtRightVizir, *BtPrn;
    QScrollBar* HorizBar;
    ReadoutLabel *LName, *LValVizir1;
    std::array<ReadoutLabel*, 6> U{}; // set points U1..U6
    ColourLines* SelValTMS;

    // Diagrams page.
    DiagramPage* Diagrams;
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
    void ConnectReports();
    TWPrev& Preview();
    ReportFooter Footer();
    void ShowReport(std::shared_ptr<ReportDocument> document, bool protocol);
    void BuildTopPanel();
    void BuildPages();
    QWidget* BuildChartPage();
    QWidget* BuildOptionPanel();
    QWidget* BuildHiddenPage();
    void BuildLegend();
    void BindChannelSeries();
    void ClearSeries();
    void ConnectChartPage();
    QWidget* BuildReadoutPanel(QWidget* parent);
    void ShowTimelineAndDiagrams(const TCfg& cfg);
    void ApplyChartOptions();
    void ApplyRanges();
    void ApplyLayout(const ChartLayout& layout);
    ReadoutRecord ParRecord(int index);
    ChartData PageData(const ParColumns& columns) const;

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

    void ConnectExports();
    int ExportCsv(const CsvExportKind& kind, const std::string& fileName, QTableView* view,
                  const CsvTable& table);

    info::Session& info_;
    TWellSession session_;
    WellProtocols protocols_;
    ProtocolTableModel *eventModel_ = nullptr, *fullModel_ = nullptr, *paramModel_ = nullptr;
    platform::ErrorListener ApplicationEvents1;
    QPointer<TBrDateForm> dateForm_;
    QPointer<TfmProgressBar> ownProgress_;

    ChartPage charts_;
    TimelineObserver timeline_;
    std::unique_ptr<TimelineSeries> timelineSeries_;
    // What the charts show, to repaint them only when it changes.
    struct ShownRanges {
        TimeRange time;
        std::array<AxisRange, ChartAxisCount> value{};
        std::string labels;
        bool operator==(const ShownRanges&) const = default;
    };
    std::optional<ShownRanges> shown_;
};

} // namespace info
