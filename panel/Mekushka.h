#pragma once
// Mek's panel for the station controller without its widgets: the window's state, the state
// of its controls as named fields, its six grids, the description tables, and the handlers of
// the window and of its exchange loop. The form (panel/ui/Mekushka.h) lays the controls out,
// copies PanelDisplay and the grids into them after each handler, and forwards the operator's
// actions here.
//
// How answers arrive: the link object sets the answer state on the panel's device window
// (panel/PanelWindow.h), which stores it in `window.AnswerState` and asks the form for an idle
// moment; there ApplicationEvents1Idle runs once, on the same thread; nothing polls.
#include "link/Com_mek.h"
#include "link/LinkState.h"
#include "link/O_param.h"
#include "link/O_prot.h"
#include "panel/Answers.h"
#include "panel/Colorstringgrid.h"
#include "panel/LiveCharts.h"
#include "panel/MekTables.h"
#include "panel/PanelState.h"
#include "panel/StatusBits.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace stationlink {
class Download;
}

namespace panel {

using platform::TColor;

// The link objects the panel works with; all outlive it.
struct PanelLink {
    stationlink::LinkState& link;
    stationlink::tCollectionCmd& queue;
    stationlink::tParam& param;
};

// What the panel's handlers need of the form around them.
class PanelHost {
public:
    virtual ~PanelHost() = default;
    // MekControl shows the page; the form then calls MekControlChange.
    virtual void ShowPage(int index) = 0;
    // Window height 776 and page control height 645.
    virtual void SetMainHeight() {}

    // Heights of the window and of the page control that a page asks for.
    virtual void SetHeights(int /*windowHeight*/, int /*pageHeight*/) {}

    // Places for the mode pages, the charts and the set-point editor.
    virtual void ShowStatusBits(std::uint8_t /*firstByte*/) {}
    virtual void AcxPointAdded(std::size_t /*points*/) {}
    virtual void FillSetupEditor() {}

    // The operator's refused keys and entries.
    virtual void Beep() {}
    // Says why an entry was refused.
    virtual void Tell(std::string_view /*text*/) {}
    // A Yes/No question before a command with a lasting effect; No, the default, stops it.
    virtual bool Confirm(std::string_view /*question*/) { return false; }

    // What the link tells the panel window: an answer waits, to be consumed at the next idle
    // moment (PanelWindowCore::Idle); the status group changed (request, answer, error,
    // exchange indicator); the link unchecked a row of the set-point editor.
    virtual void WantIdle() {}
    virtual void StatusChanged() {}
    virtual void EditorChanged() {}
};

// The state of the panel's controls other than the grids.
struct PanelDisplay {
    std::string OutPanel; // request being sent
    std::string Fish;     // the exchange indicator's picture, turning at each answer
    std::string InPanel;  // last answer or status
    TColor InPanelColour = platform::clBlack;
    std::string ErrPanel; // station fault or link error
    std::string ErrHint;
    bool ErrVisible = false;
    std::string RejLabel;    // station mode
    std::string ReversLabel; // rotation
    TColor ReversColour = platform::clBlack;
    std::string AnimateFile; // AnimateVD: rotation animation
    bool AnimateRunning = false;
    // The motor commands wait for the first state answer: until then nobody knows whether the
    // motor runs or which way it turns.
    bool StartBtn = false;
    bool ReversBtn = false;
    bool StopBtn = false;
    bool TestBtn = false;
    bool BtnSbros = false;
    std::string TestCaption;
    std::string TestHint;
    std::string Kust; // pad number (set point 42)
    std::string Skv;  // well number (set point 43)
    std::string DopN; // package number (set point 61)
    bool LCycle = false;
    bool LTMS = false;
    std::string Riz;     // raw insulation reading while tarring
    std::string RizNote; // why "Начать тарировку" was refused
    std::string BtnStartRizCaption;
    bool BtnStartRizDown = false;
    bool PasswordPanel = false;
    std::string DateF; // the controller's date and time from mode 0, for the set-point editor
    std::string TimeF;
    std::vector<std::string> vdBox; // motor types, filled while page 6 is shown
    std::vector<std::string> suBox; // station types
    std::optional<std::size_t> vdIndex;
    std::optional<std::size_t> suIndex;
    std::array<bool, kPageCount> TabVisible{}; // tabs of MekControl
    bool RizTab = false;                       // inner page "Р&1. Тар Rиз"
    bool MestoUstTab = true; // the editor's page "Параметры месторождения"
    int DopPage = kBtnSheet; // page of DopControl
    // Page 0's layout: the chart page widens DopControl below both grids.
    int GroupBox5Height = 615;
    int DopControlWidth = 486;
    int Panel21Width = 497;

    // The operator's side: commands, access check and set-point editor.
    bool DateFFocused = false; // the operator types in DateF or TimeF: answers leave it alone
    bool TimeFFocused = false;
    bool SetupTabHighlighted = false; // the editor's tab after a log-in
    std::string Mesto;                // download page: the place's name
};

// TestBtn's caption and hint: a stop button while the test runs, a start button otherwise.
void ShowTestState(PanelDisplay& display, bool running);

// A page of the page control that brings its own handlers (the set-point editor, the download
// page): the panel runs them when the page is shown or hidden, and asks it before it is left.
class PanelPage {
public:
    virtual ~PanelPage() = default;
    virtual void PageShow() = 0;
    virtual void PageHide() = 0;
    // False while the page must not be left.
    virtual bool CanLeave() const { return true; }
    // The page is about to be left (it may be): before its hide handler runs.
    virtual void PageLeaving() {}
};

// A point of the current-limit curve: time in seconds, current.
struct AcxPoint {
    std::uint32_t seconds = 0;
    std::uint32_t current = 0;
};

inline constexpr std::size_t kAcxPoints = 3;

class PanelCore {
public:
    // The constructor's steps: the window state from scratch, the unit's access state reset.
    // `fullAccessCode`: the setting (never shown or logged).
    PanelCore(const PanelLink& link, UnitState& unit, PanelHost& host,
              std::uint16_t fullAccessCode = kDefaultFullAccessCode);

    // Queues the controller's current information and the passwords, shows page 0 and opens
    // the description tables; returns the message to show when they could not be read.
    std::optional<std::string> FormCreate(std::variant<MekTables, std::string> tables);
    void FormDestroy();
    // Page `index` is shown now: runs the hide handler of the old page and the show handler.
    void MekControlChange(int index);
    int ShownPage() const { return shownPage_; }
    void TabSheet0Show();
    void TabSheet0Hide();
    void Rej2SheetShow();
    void Rej2SheetHide();
    void Rej3SheetShow();
    void Rej3SheetHide();
    void Rej4SheetShow();
    void Rej56SheetShow();
    void Rej56SheetHide();

    // The guard of every page change, whoever asks for it (the operator's click or key, the
    // exchange loop, the access check): false when the shown page may not be left now.
    bool MekControlChanging(int target);
    // The panel's own page changes: through the guard, then the form shows the page.
    bool SelectPage(int index);
    // `page` brings the handlers of page `index` (nullptr: none).
    void AttachPage(int index, PanelPage* page);
    void SetHeights(int windowHeight, int pageHeight) {
        host_.SetHeights(windowHeight, pageHeight);
    }

    // The mode pages' status lights and charts.
    void ShowStatusBits(std::uint8_t firstByte);
    void AddGraphPoint(GraphPage page, std::string_view text, int n);

    // The exchange loop: consumes the answer state once.
    void ApplicationEvents1Idle();
    void ShowStatus(std::uint8_t status);
    void ShowState();
    void ShowError(std::uint8_t number);
    void ShowSetups();
    void ShowParams();
    void FillGrid(TColorStringGrid& grid);

    // Helpers the pages share.
    void RequestDisplayMode(std::uint8_t mode);
    void PrepareParamGrid(TColorStringGrid& grid, int mode);
    void PrepareSetupGrid(TColorStringGrid& grid);
    // The parameter records the charts and hints go through: those of display mode `mode`
    // (page 0 lists its shown ones only).
    void SetTableFilter(int mode);
    int TableFilter() const { return parFilter_; }
    std::vector<ParRecord> FilteredPar() const;

    // Page 0's inner pages: DopControl shows page `index` (hide of the old, show of the new).
    void DopControlChange(int index);
    // The tab of the tarring page; hiding it while it is shown leaves it first.
    void ShowRizTab(bool visible);

    // Insulation tarring (RizSheet).
    void RizSheetShow();
    void RizSheetHide();
    void BtnStartRizClick();
    void BtnOutRizClick();
    // The tarring page is on screen.
    bool TarringShown() const;
    // The controller said it is in display mode 1 since the tarring page last asked for it.
    bool TarringModeHeard() const { return tarringModeHeard_; }
    // A reading waiting to be stored goes (a loss, a restart, a new log-in).
    void TarringReset();

    // The chart buttons of pages 0, 3 and 4, their grids' clicks and page 0's diagram.
    void GrafSheetShow();
    void GrafSheetHide();
    // GrOn, GrOn2, GrOn3 (`starting`) or GrOff, GrOff2, GrOff3.
    void GrOnClick(bool starting);
    void BtnClearClick();
    // Applies the edited selection to the active chart.
    void ReSetGrClick();
    // A double click on row `row` of Par0, Par2 or Par3: the parameter joins or leaves the
    // edited selection.
    void Par0DblClick(TColorStringGrid& grid, int row);
    // The hint of a parameter grid's row; nullopt without the tables.
    std::optional<std::string> Par0SelectCell(int row) const;
    bool AnyChartPlotting() const;
    void TabSheet1Show();
    void TabSheet1Hide();
    void BitBtn6Click();

    // What the link shows in the panel.
    void ShowCommand(std::string_view name) { display.OutPanel = name; }
    void ShowLinkError(std::string_view text);
    void ClearAnswer() { display.InPanel.clear(); }
    // The controller stopped answering: the operator's commands close until a state answer
    // comes over the link found again, and the writes until the set points read again after it.
    void LinkLost();
    // The link stands, its last request was answered, and the controller's state has come over
    // it since it (re)started; SetpointsHeard: its set points as well.
    bool StateHeard() const;
    bool SetpointsHeard() const;
    // The checks where the operator's commands are queued, whatever a control let through (a
    // refused press beeps): motor commands and a download's start need the state heard,
    // set-point writes the set points too.
    bool CommandsOpen();
    bool WritesOpen();
    // A log-in may go out: the link stands, and after a return the station's codes were read
    // again (another controller may answer there).
    bool LoginOpen() const;
    // Another controller answered after a return (other codes): `drop` takes the access level
    // back, as the access check does for a wrong code.
    void OnNewStation(std::function<void()> drop) { newStation_ = std::move(drop); }
    // A command sent once went unanswered; the station test is not repeated but read.
    void CommandUnanswered(const stationlink::QueuedCommand& command);
    // The word about an unanswered station test goes (its status came, or a new press).
    void ClearTestUnanswered();

    // The download page's writer while the page is shown (none otherwise).
    void SetWriter(stationlink::TParProt* writer) { writer_ = writer; }
    // The download page's job: the controller's speed acknowledgements and its "no data" go
    // there (none without the page).
    void SetDownload(stationlink::Download* download) { download_ = download; }
    stationlink::TParProt* Writer() const { return writer_; }
    // Station settings for the writer's place file; none without the tables.
    std::optional<stationlink::SetupValues> SetupSource() const;

    bool DatabaseActive() const { return tables_.has_value(); }
    const MekTables* Tables() const { return tables_ ? &*tables_ : nullptr; }
    // The set-point records as they stand (set points 42 and 43 follow the version).
    std::span<const SetupRecord> SetupRecords() const { return setup_; }
    // Last values, unknown until an answer brings them: one per set-point record, one per
    // parameter record (in the order of MekTables::par).
    const std::vector<std::optional<std::uint16_t>>& SetupValues() const { return setupValues_; }
    const std::vector<std::optional<std::string>>& ParValues() const { return parValues_; }
    std::optional<std::string> ParValue(int mode, int numbPar) const;
    const std::vector<AcxPoint>& AcxPoints() const { return acx_; }
    void ClearAcx() { acx_.clear(); }

    // For the operator's handlers (commands, access check, set-point editor).
    stationlink::tCollectionCmd& Queue() { return queue_; }
    const stationlink::tParam& Param() const { return param_; }
    PanelHost& Host() { return host_; }

    WindowState window;
    UnitState& unit;
    PanelDisplay display;
    StatusLights statusLights;
    LiveCharts charts;
    TColorStringGrid Ustavky;
    TColorStringGrid Par0;
    TColorStringGrid Par2;
    TColorStringGrid Par3;
    TColorStringGrid Par5;
    TColorStringGrid Par6;

private:
    void ConsumeParameters();
    // True for the first state answer since the window opened or the link was lost.
    bool TakeFirstState();
    void ShowStateByte(std::uint8_t state);
    void ConsumePasswords();
    void ConsumeBlock();
    void ShowAnswerName();
    void ApplyPadWellLabels();
    void ApplySetpoint(std::int16_t n, std::uint16_t value, const std::string& text);
    void ShowTms(bool present);
    void AfterGridValue(int mode, int n, std::uint32_t value, const std::string& text);
    void LearnVersion(std::uint16_t value);
    void AlternateModes56(bool onPage0);
    void StoreParValue(int mode, std::size_t index, const std::optional<std::string>& text);
    void ShowTarringReading();
    // The display mode request, whatever mode the panel believes the controller is in.
    void QueueDisplayMode(std::uint8_t mode);
    void AskTarringMode();
    void TarringModeReported(std::uint16_t mode);
    void TarringModeLost();
    void NewStation();
    void PreparePage(int prepared, TColorStringGrid& grid, int mode);
    void LeavePage(int page);
    void SetupGrids();
    void ArmChart(GraphPage page, TColorStringGrid& grid, int mode);
    void AcxPointAdded();

    stationlink::LinkState& link_;
    stationlink::tCollectionCmd& queue_;
    stationlink::tParam& param_;
    PanelHost& host_;
    std::optional<MekTables> tables_;
    std::vector<SetupRecord> setup_;
    std::vector<std::optional<std::uint16_t>> setupValues_;
    std::vector<std::optional<std::string>> parValues_;
    std::vector<AcxPoint> acx_;
    std::uint32_t acxCurrent_ = 0;
    stationlink::TParProt* writer_ = nullptr;
    stationlink::Download* download_ = nullptr;
    int shownPage_ = kTabSheet0;    // the form's first page
    bool stateHeard_ = false;       // a state answer came since the window opened or the last loss
    bool setpointsHeard_ = false;   // so did a set-point answer
    bool rereadSetpoints_ = false;  // lost: the set points are asked for with the first state
    bool codesStale_ = false;       // lost: the station's codes are not known to hold
    bool tarringModeAsked_ = false; // the tarring page's mode-1 request waits for its answer
    bool tarringModeHeard_ = false; // a set-point answer said mode 1 since it was asked
    std::function<void()> newStation_;
    int parFilter_ = 0; // the display mode of TblPar's filter
    std::array<PanelPage*, kPageCount> pages_{};
};

// Frees every object the list holds; the list itself stays, empty.
template <typename T> void FreeListObjects(std::vector<std::unique_ptr<T>>& list) {
    list.clear();
}

// Mek's full-access code: section [access], key "code" of its ini file; 7354 when the file,
// the key or its value is missing, 0 (no full access) for a value that is no number in
// 0..65535.
std::uint16_t ReadFullAccessCode(const std::filesystem::path& iniFile);

} // namespace panel
