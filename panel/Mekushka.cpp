/*
 * Sets up the panel's state, takes the description tables, lays out and fills the grids, and
 * tracks whether the station's answers are recent enough to act on. The constructor sets defaults
 * and shapes the grids; FormCreate then queues the first requests, stores the tables and shows the
 * first page. The page and grid methods ask DatabaseActive first and do little or nothing without
 * tables. Received values lie in vectors that run parallel to the table records, and flags reset
 * by LinkLost decide whether commands, writes and a login are let through.
 */
#include "panel/Mekushka.h"

#include "platform/ini.h"

#include <charconv>

namespace panel {

namespace {

constexpr TColor kParEven = 0xFFA6A6;
constexpr TColor kParOdd = 0xFFBBBB;
constexpr TColor kSetupEven = 0xCC9797;
constexpr TColor kSetupOdd = 0xFFB3B3;
constexpr TColor kParSelected = 0xCC9797;
constexpr TColor kSpacer = 0xCC9797;
constexpr TColor kSpacerText = 0x073809;
constexpr TColor kReversLeft = 0x001AFFFF;

// The records of mode 0 that the place file takes (counting from 0).
constexpr std::size_t kSetupParamFirst = 15;

struct GridLayout {
    std::vector<int> widths;
    int rowHeight;
};

void Layout(TColorStringGrid& grid, const GridLayout& layout) {
    grid.SetColCount(static_cast<int>(layout.widths.size()));
    grid.SetRowCount(2);
    grid.SetFixedCols(0);
    grid.SetFixedRows(1);
    grid.SetColWidths(layout.widths);
    grid.SetDefaultRowHeight(layout.rowHeight);
}

void ColourColumns(TColorStringGrid& grid, TColor even, TColor odd) {
    for (int c = 0; c < grid.ColCount(); ++c)
        grid.SetColorCol(c, c % 2 == 0 ? even : odd, platform::clBlack);
}

// The records a grid shows, and the grid made ready for them: the header, a row for each,
// the column colours.
template <typename Record>
std::vector<const Record*> StartGrid(TColorStringGrid& grid, std::span<const Record> records,
                                     const char* nameHeader, TColor even, TColor odd) {
    // The pointers lead into the caller's records, which must stay in place while the result is in
    // use.
    std::vector<const Record*> shown;
    for (const Record& r : records)
        if (r.ToShow)
            shown.push_back(&r);
    grid.ClearCells();
    // One row more than the records, for the header; with nothing to show, the header alone
    // remains.
    grid.SetRowCount(static_cast<int>(shown.size()) + 1);
    const char* header[] = {"№", nameHeader, "Значение", "Ед.Изм"};
    // Bounded by the grid's own columns too, because Par6 is laid out with three and has no place
    // for the unit header.
    for (int c = 0; c < grid.ColCount() && c < 4; ++c)
        grid.SetCell(c, 0, header[c]);
    ColourColumns(grid, even, odd);
    return shown;
}

std::uint32_t DecimalOrZero(const std::optional<std::string>& text) {
    std::uint32_t v = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

} // namespace

// Modes 0 and 1 share a page, as do 5 and 6, so a page does not tell its mode. Unknown modes give
// -1.
int PageOfMode(int mode) {
    switch (mode) {
    case 0:
    case 1:
        return kTabSheet0;
    case 2:
        return kRej2Sheet;
    case 3:
        return kRej3Sheet;
    case 4:
        return kRej4Sheet;
    case 5:
    case 6:
        return kRej56Sheet;
    default:
        return -1;
    }
}

UnitState::UnitState(const std::filesystem::path& startFolder)
    : IconUp((startFolder / "Ico" / "Hand.BMP").string()),
      IconDown((startFolder / "Ico" / "A_noerr.BMP").string()) {}

bool UnitState::IsValidCode(std::uint32_t code) const {
    // The lower limit matters: the PanelCore constructor sets both device codes to 0, and
    // ReadFullAccessCode gives 0 for an unusable entry. Without this test an entered 0 would match
    // them.
    if (code < 1 || code > 9999)
        return false;
    return code == FullAccessCode || code == DeviceCode1 || code == DeviceCode2;
}

PanelCore::PanelCore(const PanelLink& link, UnitState& unitState, PanelHost& host,
                     std::uint16_t fullAccessCode)
    : unit(unitState), charts(unitState, SystemClockMs), link_(link.link), queue_(link.queue),
      param_(link.param), host_(host) {
    window.DeviceAddress = link_.deviceAddress;
    unit.ModeRequestPending = 0;
    unit.PanelAccessLevel = 0;
    unit.FullAccessCode = fullAccessCode;
    unit.DeviceCode1 = 0;
    unit.DeviceCode2 = 0;
    display.TabVisible.fill(true);
    display.TabVisible[kSetupSheet] = false;
    display.TabVisible[kRej3Sheet] = window.TmsPresent != 0;
    display.RizTab = false;
    // The numbers are added to whatever the caller's sets already hold. FormDestroy empties the
    // sets when tables are loaded, so a later panel on the same unit state starts from these
    // numbers alone.
    for (int n : {1, 2, 3})
        unit.PageGraphSet[kGraphPage0].set(n);
    for (int n : {1, 5, 6})
        unit.PageGraphSet[kGraphMode2].set(n);
    for (int n : {3, 5, 7})
        unit.PageGraphSet[kGraphMode3].set(n);
    for (int n : {19, 21, 23})
        unit.PieParams.set(n);
    unit.PieColours = {platform::clRed, platform::clBlue, platform::clYellow, platform::clGreen};
    ShowTestState(display, false);
    display.BtnStartRizCaption = "&Начать тарировку";
    SetupGrids();
}

// Has to run before a grid is filled, because StartGrid takes the number of columns for its header
// and colours from the grid. The number of widths sets that count.
void PanelCore::SetupGrids() {
    Layout(Ustavky, {{25, 315, 75, 60}, 20});
    Layout(Par0, {{45, 285, 80, 60}, 20});
    Layout(Par2, {{35, 310, 75, 60}, 20});
    Layout(Par3, {{45, 285, 80, 60}, 20});
    Layout(Par5, {{30, 275, 80, 60}, 21});
    Layout(Par6, {{30, 360, 90}, 20});
}

// Returns the load message when there are no tables and nothing on success. The requests and
// display defaults ahead of that test are set in both cases; showing the first page needs the
// tables.
std::optional<std::string> PanelCore::FormCreate(std::variant<MekTables, std::string> tables) {
    // The flags live in the unit state passed in, while the grids belong to this panel. A flag
    // left set would make TabSheet0Show skip a grid that is still empty.
    unit.GridPrepared.fill(0);
    queue_.Add(2, 0, 13, 0); // current information of the controller
    queue_.Add(8, 0, 15, 0); // passwords
    display.OutPanel.clear();
    display.InPanel.clear();
    display.AnimateFile = param_.GetRotationText(0);
    display.AnimateRunning = false;
    display.ReversLabel = "Вращение ЛЕВОЕ";
    display.ReversColour = kReversLeft;
    display.StopBtn = false;
    display.RejLabel = param_.GetModeText(0);
    display.ErrPanel.clear();
    if (auto* error = std::get_if<std::string>(&tables))
        return *error;
    tables_ = std::move(std::get<MekTables>(tables));
    setup_ = tables_->setup;
    // Entry i here belongs to record i of setup_, and likewise for parValues_ and tables_->par.
    // ParValue and SetupSource rely on this, so the vectors must be sized again whenever the
    // records change; nullopt stands for no value yet.
    setupValues_.assign(setup_.size(), std::nullopt);
    parValues_.assign(tables_->par.size(), std::nullopt);
    host_.ShowPage(kTabSheet0);
    TabSheet0Show();
    return std::nullopt;
}

void PanelCore::FormDestroy() {
    if (!DatabaseActive())
        return;
    for (ParamSet& s : unit.PageGraphSet)
        s.reset();
    unit.EditedGraphSet.reset();
    unit.AppliedGraphSet.reset();
    unit.PieParams.reset();
    charts.ClearPie();
}

void PanelCore::TabSheet0Show() {
    host_.SetMainHeight();
    if (!DatabaseActive())
        return;
    // Comes before the grids are prepared, because PrepareParamGrid reads window.DisplayMode when
    // it decides on spacer colours.
    RequestDisplayMode(0);
    if (!unit.GridPrepared[kPreparedPar0]) {
        PrepareParamGrid(Par0, 0);
        PrepareSetupGrid(Ustavky);
        unit.GridPrepared[kPreparedPar0] = 1;
    }
    ArmChart(kGraphPage0, Par0, 0);
    // Showing the page leaves the budget at 0; ArmPieRefresh later copies the 3 into it.
    unit.PieBudget = 0;
    unit.PieBudgetReset = 3;
    charts.ClearPie();
    DopControlChange(kBtnSheet);
}

void PanelCore::TabSheet0Hide() {
    if (!DatabaseActive())
        return;
    LiveCharts::StopAndClear(charts.chGraf);
    charts.ClearPie();
}

void PanelCore::PreparePage(int prepared, TColorStringGrid& grid, int mode) {
    if (unit.GridPrepared[prepared])
        return;
    PrepareParamGrid(grid, mode);
    unit.GridPrepared[prepared] = 1;
}

void ShowTestState(PanelDisplay& display, bool running) {
    if (running) {
        display.TestCaption = "С&топ тест                  ";
        display.TestHint = "Остановить тест станции";
    } else {
        display.TestCaption = "&Тест станции            ";
        display.TestHint = "Запустить тест станции";
    }
}

// Asks only on a change, so showing a page of the current mode again queues nothing.
// QueueDisplayMode asks in any case.
void PanelCore::RequestDisplayMode(std::uint8_t mode) {
    if (mode != window.DisplayMode)
        QueueDisplayMode(mode);
}

void PanelCore::QueueDisplayMode(std::uint8_t mode) {
    // Set when the request is queued, not when the station answers, so meanwhile this is the mode
    // asked for.
    window.DisplayMode = mode;
    queue_.Add(kKindSetpoint, kSetpointMode, kExpectSetpoints, mode);
    window.AnswerState = 0;
    unit.ModeRequestPending = 1;
}

void PanelCore::PrepareParamGrid(TColorStringGrid& grid, int mode) {
    if (!DatabaseActive())
        return;
    const auto shown =
        StartGrid(grid, tables_->Mode(mode), "Наименование параметра", kParEven, kParOdd);
    grid.SetColorSelected(kParSelected);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const ParRecord& r = *shown[i];
        // Row 0 is the header. Hidden records were dropped by StartGrid, so a row number does not
        // give the record's index in the table.
        const int row = static_cast<int>(i) + 1;
        if (r.Spacer()) {
            // The spacers of modes 5 and 6 get a row colour; in lower modes they keep the column
            // colours. The test reads the window's mode, not the argument.
            if (window.DisplayMode > 4)
                grid.SetColorRow(row, kSpacer, kSpacerText);
        } else {
            grid.SetCell(0, row, *r.NomPar);
        }
        grid.SetCell(1, row, r.NamePar);
        if (r.EdIzm)
            grid.SetCell(3, row, *r.EdIzm);
    }
}

void PanelCore::PrepareSetupGrid(TColorStringGrid& grid) {
    if (!DatabaseActive())
        return;
    const auto shown = StartGrid(grid, std::span<const SetupRecord>(setup_), "Наименование уставки",
                                 kSetupEven, kSetupOdd);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const SetupRecord& r = *shown[i];
        const int row = static_cast<int>(i) + 1;
        // Headings are coloured in every display mode here. A heading has no NumbSetup, so the
        // number is read in the other branch alone.
        if (r.Spacer())
            grid.SetColorRow(row, kSpacer, kSpacerText);
        else
            grid.SetCell(0, row, std::to_string(*r.NumbSetup));
        grid.SetCell(1, row, r.NameSetup);
        grid.SetCell(3, row, r.ImenSetup);
    }
}

void PanelCore::ShowLinkError(std::string_view text) {
    display.ErrPanel = text;
    display.ErrHint.clear();
    // An empty text clears the message but leaves the panel's visibility as it was.
    if (!text.empty())
        display.ErrVisible = true;
}

// The station may have been changed by hand meanwhile, or restarted.
void PanelCore::LinkLost() {
    stateHeard_ = false; // the next state is shown whatever it is, and opens the commands
    setpointsHeard_ = false;
    rereadSetpoints_ = true;
    // Closes LoginOpen, since the codes held may not be those of the station that answers next.
    codesStale_ = true;
    // The queue goes with the loss, the tarring page's mode request too.
    tarringModeAsked_ = false;
    tarringModeHeard_ = false;
    TarringReset();
    if (TarringShown())
        display.Riz.clear();
    param_.lastError = stationlink::kShowAgain; // the fault, or none, replaces the link's text
    // Clearing these flags turns off the matching Alt shortcuts too, because KeyContextOf copies
    // them.
    display.StartBtn = false;
    display.ReversBtn = false;
    display.StopBtn = false;
    display.TestBtn = false;
    display.BtnSbros = false;
}

bool PanelCore::StateHeard() const {
    // A state heard earlier does not count while the link is down or a request is unanswered.
    return stateHeard_ && link_.Linked() && !link_.unanswered;
}

bool PanelCore::SetpointsHeard() const {
    // Builds on StateHeard, so whenever writes are open, commands are open as well.
    return setpointsHeard_ && StateHeard();
}

// Beeps when it refuses, so it suits an operator's action; StateHeard is the silent test.
// WritesOpen works the same way for SetpointsHeard.
bool PanelCore::CommandsOpen() {
    if (StateHeard())
        return true;
    host_.Beep();
    return false;
}

bool PanelCore::WritesOpen() {
    if (SetpointsHeard())
        return true;
    host_.Beep();
    return false;
}

// Needs no heard state, just a working link and codes that are not stale, and refuses without a
// beep.
bool PanelCore::LoginOpen() const {
    return link_.Linked() && !link_.unanswered && !codesStale_;
}

// The station test starts or stops with the same write: sent again it would undo itself. What
// the station does now is read instead, and the operator decides.
void PanelCore::CommandUnanswered(const stationlink::QueuedCommand& command) {
    if (command.kind != kKindSetpoint || command.param != kSetpointTest)
        return;
    ShowLinkError(kTestUnanswered); // until the test's next answer or press
    unit.TestIdle = 1;
    ShowTestState(display, false);
    queue_.Add(kKindCurrentInfo, 0, kExpectParameters, 0);
}

void PanelCore::ClearTestUnanswered() {
    // Comparing the text makes sure that just this message is removed; any other error stays on
    // the panel.
    if (display.ErrPanel != kTestUnanswered)
        return;
    display.ErrPanel.clear();
    display.ErrVisible = false;
    param_.lastError = stationlink::kShowAgain; // the station's fault, if any, comes back
}

// Gives nullopt in three cases: no tables, no such record, or no value received yet. Of several
// matching records the first in table order decides.
std::optional<std::string> PanelCore::ParValue(int mode, int numbPar) const {
    if (!tables_)
        return std::nullopt;
    for (std::size_t i = 0; i < tables_->par.size(); ++i) {
        const ParRecord& r = tables_->par[i];
        if (r.Rejime == mode && r.NumbPar == numbPar)
            return parValues_[i];
    }
    return std::nullopt;
}

std::optional<stationlink::SetupValues> PanelCore::SetupSource() const {
    if (!tables_)
        return std::nullopt;
    stationlink::SetupValues v;
    const std::span<const ParRecord> mode0 = tables_->Mode(0);
    // Mode returns a span into tables_->par, so the distance between the two pointers is the index
    // of the first record of mode 0, and the same index holds in parValues_. For k = 2 the value
    // read is parValues_[base + 17].
    const std::size_t base = static_cast<std::size_t>(mode0.data() - tables_->par.data());
    for (std::size_t k = 0; k < v.params.size(); ++k) {
        const std::size_t index = kSetupParamFirst + k;
        // If mode 0 has too few records, the remaining parameters keep the defaults of
        // SetupValues.
        if (index < mode0.size())
            v.params[k] = DecimalOrZero(parValues_[base + index]);
    }
    // A heading keeps its place as nullopt, so positions in the result match setup_. A set point
    // without a value yet is written as 0.
    for (std::size_t i = 0; i < setup_.size(); ++i) {
        if (setup_[i].Spacer())
            v.setpoints.emplace_back(std::nullopt);
        else
            v.setpoints.emplace_back(setupValues_[i].value_or(0));
    }
    return v;
}

std::uint16_t ReadFullAccessCode(const std::filesystem::path& iniFile) {
    const std::optional<std::string> text =
        platform::IniFile::load(iniFile).value("access", "code");
    // A missing or empty entry gives the default code, while one that is present but unusable
    // gives 0, which IsValidCode refuses. A number above 9999 is returned as it stands but cannot
    // match there either.
    if (!text || text->empty())
        return kDefaultFullAccessCode;
    const std::optional<std::int32_t> v = platform::parseIniInteger(*text);
    // The range is checked before the cast, which would otherwise turn 65537 into 1.
    if (!v || *v < 0 || *v > 0xFFFF)
        return 0;
    return static_cast<std::uint16_t>(*v);
}

} // namespace panel
