// Page 0's inner pages (tarring, charts, diagram) and the chart buttons and grid clicks that
// pages 0, 3 and 4 share.
#include "panel/Mekushka.h"
#include "platform/codec.h"

#include <charconv>
#include <utility>

namespace panel {

namespace {

// Page 0's layout while the chart page is shown and otherwise.
constexpr int kGroupBox5Wide = 451;
constexpr int kGroupBox5Narrow = 615;
constexpr int kDopWide = 1000;
constexpr int kDopNarrow = 486;
constexpr int kPanel21Wide = 1010;
constexpr int kPanel21Narrow = 497;

constexpr char kStartTarring[] = "&Начать тарировку";
constexpr char kTarringModeUnknown[] = "Станция не подтвердила режим тарировки: пуск не передан";

} // namespace

// ---------------------------------------------------------------- helpers

void PanelCore::SetTableFilter(int mode) {
    parFilter_ = mode;
}

// The rows of the mode's grid, in order.
std::vector<ParRecord> PanelCore::FilteredPar() const {
    std::vector<ParRecord> records;
    if (!tables_)
        return records;
    for (const ParRecord& r : tables_->Mode(parFilter_))
        if (r.ToShow)
            records.push_back(r);
    return records;
}

// ---------------------------------------------------------------- DopControl

void PanelCore::DopControlChange(int index) {
    if (index < 0 || index >= kDopPageCount || index == display.DopPage)
        return;
    switch (display.DopPage) {
    case kRizSheet:
        RizSheetHide();
        break;
    case kGrafSheet:
        GrafSheetHide();
        break;
    case kDiagramSheet:
        TabSheet1Hide();
        break;
    default:
        break;
    }
    display.DopPage = index;
    switch (index) {
    case kRizSheet:
        RizSheetShow();
        break;
    case kGrafSheet:
        GrafSheetShow();
        break;
    case kDiagramSheet:
        TabSheet1Show();
        break;
    default:
        break;
    }
}

void PanelCore::ShowRizTab(bool visible) {
    if (!visible && display.DopPage == kRizSheet)
        DopControlChange(kBtnSheet);
    display.RizTab = visible;
}

// ---------------------------------------------------------------- tarring

void PanelCore::RizSheetShow() {
    display.BtnStartRizCaption = kStartTarring;
    display.BtnStartRizDown = false;
    display.RizNote.clear();
    display.Riz.clear(); // a reading of an earlier visit is no reading now
    AskTarringMode();
    unit.TarringReady = 0;
}

void PanelCore::RizSheetHide() {
    unit.TarringReady = 0;
    tarringModeAsked_ = false;
    tarringModeHeard_ = false;
    display.RizNote.clear();
    RequestDisplayMode(0);
}

bool PanelCore::TarringShown() const {
    return shownPage_ == kTabSheet0 && display.DopPage == kRizSheet;
}

void PanelCore::TarringReset() {
    unit.TarringReady = 0;
    display.BtnStartRizDown = false;
    display.BtnStartRizCaption = kStartTarring;
}

// Asked whatever the panel believes: the controller may have come back in mode 0.
void PanelCore::AskTarringMode() {
    QueueDisplayMode(1);
    tarringModeAsked_ = true;
    tarringModeHeard_ = false;
}

// A set-point answer on the tarring page: the controller's own word on its display mode.
void PanelCore::TarringModeReported(std::uint16_t mode) {
    if (mode != 1) {
        TarringModeLost();
        return;
    }
    tarringModeAsked_ = false;
    if (!std::exchange(tarringModeHeard_, true))
        display.RizNote.clear();
}

// Not in mode 1 (restarted): no reading counts until it is, and mode 1 is asked for again.
void PanelCore::TarringModeLost() {
    tarringModeHeard_ = false;
    TarringReset();
    display.Riz.clear();
    if (!tarringModeAsked_)
        AskTarringMode();
}

void PanelCore::BtnStartRizClick() {
    if (unit.TarringReady == 0) {
        // The start of a reading, the plain start command on the line; the next mode-1 answer
        // releases the button. In any other mode the controller starts the motor.
        if (!CommandsOpen())
            return;
        if (!tarringModeHeard_) {
            host_.Beep();
            display.RizNote = kTarringModeUnknown;
            return;
        }
        queue_.Add(kKindStart, 1, kExpectStatus, 0);
        display.BtnStartRizDown = true;
        return;
    }
    if (!WritesOpen())
        return;
    unit.TarringReady = 0;
    display.BtnStartRizDown = false;
    // Set point 1 is the zero of the insulation channel: the reading shown.
    std::uint16_t reading = 0;
    const std::string_view riz = platform::trim(display.Riz);
    const auto [end, ec] = std::from_chars(riz.data(), riz.data() + riz.size(), reading);
    if (ec == std::errc() && end == riz.data() + riz.size())
        queue_.Add(kKindSetpoint, 1, kExpectSetpoints, reading);
    display.BtnStartRizCaption = kStartTarring;
}

void PanelCore::BtnOutRizClick() {
    DopControlChange(kBtnSheet);
}

// ---------------------------------------------------------------- charts

void PanelCore::GrafSheetShow() {
    display.GroupBox5Height = kGroupBox5Wide;
    display.DopControlWidth = kDopWide;
    display.Panel21Width = kPanel21Wide;
}

void PanelCore::GrafSheetHide() {
    display.GroupBox5Height = kGroupBox5Narrow;
    display.DopControlWidth = kDopNarrow;
    display.Panel21Width = kPanel21Narrow;
}

void PanelCore::GrOnClick(bool starting) {
    if (starting) {
        if (!charts.ActiveChart || charts.ActiveChart->ActiveCount() == 0)
            return;
        charts.ResetNextSeries();
    }
    switch (window.DisplayMode) {
    case 0:
        charts.chGraf.plotting = starting;
        break;
    case 2:
        charts.chRej2.plotting = starting;
        break;
    case 3:
        charts.chRej3.plotting = starting;
        break;
    default:
        return;
    }
    if (charts.ActiveChart)
        charts.ActiveChart->Changed();
}

void PanelCore::BtnClearClick() {
    if (charts.ActiveChart)
        LiveCharts::ClearAllSeries(*charts.ActiveChart);
}

void PanelCore::ReSetGrClick() {
    if (charts.ActiveChart)
        charts.ReSetGrClick(*charts.ActiveChart, FilteredPar());
}

bool PanelCore::AnyChartPlotting() const {
    return charts.chGraf.plotting || charts.chRej2.plotting || charts.chRej3.plotting;
}

void PanelCore::Par0DblClick(TColorStringGrid& grid, int row) {
    if (AnyChartPlotting() || !charts.ActiveChart)
        return;
    if (row < grid.FixedRows() || row >= grid.RowCount())
        return;
    ParamSet& edited = unit.EditedGraphSet;
    const auto r = static_cast<std::size_t>(row);
    if (edited.test(r)) {
        edited.reset(r);
        if (charts.SelectedSeriesCount > 0)
            --charts.SelectedSeriesCount;
        grid.SetFontColorCell(0, row, platform::clBlack);
    } else if (charts.SelectedSeriesCount < static_cast<int>(charts.ActiveChart->series.size())) {
        edited.set(r);
        ++charts.SelectedSeriesCount;
        grid.SetFontColorCell(0, row, kChosenColour);
    }
}

std::optional<std::string> PanelCore::Par0SelectCell(int row) const {
    if (!DatabaseActive())
        return std::nullopt;
    const std::vector<ParRecord> records = FilteredPar();
    if (records.empty())
        return std::nullopt;
    // The record of the row; past either end the nearest one.
    const std::size_t index =
        std::min(static_cast<std::size_t>(std::max(row - 1, 0)), records.size() - 1);
    const ParRecord& r = records[index];
    if (!r.Declare)
        return std::string("Для данного параметра построение графика не предусмотрено!");
    return "Наименование в графике - " + std::string(platform::trim(*r.Declare));
}

// ---------------------------------------------------------------- diagram

void PanelCore::TabSheet1Show() {
    charts.ArmPieRefresh();
}

void PanelCore::TabSheet1Hide() {
    charts.ClearPie();
}

void PanelCore::BitBtn6Click() {
    charts.ArmPieRefresh();
    charts.ClearPie();
}

} // namespace panel
