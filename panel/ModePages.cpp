// The mode pages of the panel: their show and hide handlers, the status lights and the charts
// they feed, and the guard every page change goes through.
#include "panel/Mekushka.h"

#include <algorithm>

namespace panel {

namespace {

// Window and page control heights the pages ask for.
constexpr int kRej3Window = 430;
constexpr int kRej3Page = 300;
constexpr int kRej56Window = 730;
constexpr int kRej56Page = 600;

} // namespace

// ---------------------------------------------------------------- page changes

bool PanelCore::MekControlChanging(int target) {
    if (target == shownPage_)
        return true;
    // Nothing may change before the controller's version is known.
    if (window.ControllerVersion == 0)
        return false;
    const PanelPage* page = pages_[static_cast<std::size_t>(shownPage_)];
    if (page && !page->CanLeave())
        return false;
    LeavePage(shownPage_);
    window.AnswerState = 0;
    return true;
}

// What leaving a page that may be left does before the change.
void PanelCore::LeavePage(int page) {
    switch (page) {
    case kTabSheet0:
    case kRej2Sheet:
    case kRej3Sheet: {
        // The page's selection is applied again at its next show.
        const GraphPage graphs =
            page == kTabSheet0 ? kGraphPage0 : (page == kRej2Sheet ? kGraphMode2 : kGraphMode3);
        unit.PageGraphSet[static_cast<std::size_t>(graphs)] = unit.EditedGraphSet;
        if (charts.ActiveChart)
            LiveCharts::ClearAllSeries(*charts.ActiveChart);
        break;
    }
    case kRej56Sheet:
        // The page's own requests for modes 5 and 6 go; a command the operator gave stays.
        queue_.Remove(kKindSetpoint, kSetpointMode);
        break;
    default:
        break;
    }
    if (PanelPage* own = pages_[static_cast<std::size_t>(page)])
        own->PageLeaving();
}

bool PanelCore::SelectPage(int index) {
    if (index < 0 || index >= kPageCount)
        return false;
    if (index == shownPage_)
        return true;
    if (!MekControlChanging(index))
        return false;
    host_.ShowPage(index);
    return true;
}

void PanelCore::AttachPage(int index, PanelPage* page) {
    if (index >= 0 && index < kPageCount)
        pages_[static_cast<std::size_t>(index)] = page;
}

void PanelCore::MekControlChange(int index) {
    if (index == shownPage_ || index < 0 || index >= kPageCount)
        return;
    switch (shownPage_) {
    case kTabSheet0:
        TabSheet0Hide();
        break;
    case kRej2Sheet:
        Rej2SheetHide();
        break;
    case kRej3Sheet:
        Rej3SheetHide();
        break;
    case kRej56Sheet:
        Rej56SheetHide();
        break;
    default:
        break;
    }
    if (PanelPage* old = pages_[static_cast<std::size_t>(shownPage_)])
        old->PageHide();
    shownPage_ = index;
    switch (index) {
    case kTabSheet0:
        TabSheet0Show();
        break;
    case kRej2Sheet:
        Rej2SheetShow();
        break;
    case kRej3Sheet:
        Rej3SheetShow();
        break;
    case kRej4Sheet:
        Rej4SheetShow();
        break;
    case kRej56Sheet:
        Rej56SheetShow();
        break;
    default:
        break;
    }
    if (PanelPage* page = pages_[static_cast<std::size_t>(index)])
        page->PageShow();
}

// ---------------------------------------------------------------- the pages

// The page's chart gets the page's selection: its numbers coloured in the grid, a series for
// each parameter that can be charted, empty and not plotting.
void PanelCore::ArmChart(GraphPage page, TColorStringGrid& grid, int mode) {
    LiveChart& chart = charts.Chart(page);
    SetTableFilter(mode);
    LiveCharts::SetSeriesActive(chart, false);
    charts.ApplyGraphSet(chart, unit.PageGraphSet[static_cast<std::size_t>(page)], grid);
    charts.ReSetGrClick(chart, FilteredPar());
}

void PanelCore::Rej2SheetShow() {
    if (!DatabaseActive())
        return;
    host_.SetMainHeight();
    statusLights.Show(StatusPage::Converter);
    RequestDisplayMode(2);
    PreparePage(kPreparedPar2, Par2, 2);
    ArmChart(kGraphMode2, Par2, 2);
}

void PanelCore::Rej2SheetHide() {
    LiveCharts::StopAndClear(charts.chRej2);
}

void PanelCore::Rej3SheetShow() {
    if (!DatabaseActive())
        return;
    host_.SetHeights(kRej3Window, kRej3Page);
    RequestDisplayMode(3);
    PreparePage(kPreparedPar3, Par3, 3);
    ArmChart(kGraphMode3, Par3, 3);
}

void PanelCore::Rej3SheetHide() {
    LiveCharts::StopAndClear(charts.chRej3);
}

void PanelCore::Rej4SheetShow() {
    window.AnswerState = 0; // an answer for the previous page is dropped
    host_.SetMainHeight();
    if (!DatabaseActive())
        return;
    statusLights.Show(StatusPage::Station);
    RequestDisplayMode(4);
}

void PanelCore::Rej56SheetShow() {
    if (!DatabaseActive())
        return;
    window.AnswerState = 0;
    host_.SetHeights(kRej56Window, kRej56Page);
    RequestDisplayMode(5);
    PreparePage(kPreparedPar6, Par6, 6);
    PreparePage(kPreparedPar5, Par5, 5);
    // A type number selects its entry, so the motor types go in the order of their numbers.
    std::vector<VdRecord> motors = tables_->motorTypes;
    std::ranges::stable_sort(motors, {}, &VdRecord::TypeVD);
    display.vdBox.clear();
    for (const VdRecord& vd : motors)
        display.vdBox.push_back(vd.NameVD);
    display.suBox = tables_->stationTypes;
    ClearAcx();
    charts.ClearAcx();
}

void PanelCore::Rej56SheetHide() {
    display.vdBox.clear();
    display.suBox.clear();
    display.vdIndex.reset();
    display.suIndex.reset();
}

// ---------------------------------------------------------------- what the loop feeds

void PanelCore::ShowStatusBits(std::uint8_t firstByte) {
    statusLights.ShowStatusBits(link_.frame, firstByte);
    host_.ShowStatusBits(firstByte);
}

void PanelCore::AddGraphPoint(GraphPage page, std::string_view text, int n) {
    charts.AddGraphPoint(charts.Chart(page), text, n);
}

void PanelCore::AcxPointAdded() {
    std::vector<ChartPoint> points;
    for (const AcxPoint& p : acx_)
        points.push_back({static_cast<std::int64_t>(p.seconds), static_cast<double>(p.current)});
    charts.AcxPointsChanged(points);
    host_.AcxPointAdded(acx_.size());
}

} // namespace panel
