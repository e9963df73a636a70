/*
 * Keeps the state of the chart page: the time window, the cursor over the data points and which
 * buttons are enabled. Clicks, zooms and scrolling change the window or propose a cursor in
 * NewVizirIndex; Settle then brings the rest into line, making the proposal the current VizirIndex
 * and updating the time format and scroll bar. Settle must therefore follow a change before
 * VizirIndex is relied on. The searches need the point times in data_.x in ascending order.
 */
#include "main/views/ChartPage.h"

#include "main/views/WellLoad.h"

#include <algorithm>
#include <cmath>

namespace info {

TimeRange MakeTimeRange(double a, double b) {
    if (b < a)
        std::swap(a, b);
    // Written as a negation so that a NaN span also takes this branch; a plain "less than" would
    // let it through.
    if (!(b - a >= kMinAxisSpan))
        b = a + kMinAxisSpan;
    return {a, b};
}

TimeRange ZoomPercent(const TimeRange& r, double percent) {
    // Each end moves by d, so 115 turns a span of 100 into 70 and 85 turns that 70 into 91:
    // zooming out does not exactly undo zooming in. Above 150 the ends cross and MakeTimeRange
    // swaps them.
    const double d = r.Span() * (percent - 100.0) / 100.0;
    return MakeTimeRange(r.min + d, r.max - d);
}

ChartPage::ChartPage() {
    Active.fill(true);
    ValueAutomatic.fill(true);
}

void ChartPage::SetData(ChartData data, TimeRange period) {
    data_ = std::move(data);
    period_ = period;
    for (int m = 0; m < kChannelCount; ++m)
        channelExtent_[m] = DataExtent(data_.channel[m]);
    for (int k = 0; k < kTmsCount; ++k)
        tmsExtent_[k] = DataExtent(data_.tms[k]);
    for (int m = 0; m < kChannelCount; ++m)
        Active[m] = Options.ShowLine[m] && data_.enabled[m];
    extent3_.reset(); // the rows, the state strip and the fault markers of DBChart3
    for (const auto* keys : {&data_.x, &data_.timeline, &data_.stars})
        extent3_ = Widen(extent3_, DataExtent(*keys));
    NewVizirIndex = 0;
}

void ChartPage::DetachTms() {
    for (auto& v : data_.tms)
        v.clear();
    tmsExtent_.fill(std::nullopt);
}

void ChartPage::Shift(double by) {
    Time = MakeTimeRange(Time.min + by, Time.max + by);
    TimeAutomatic = false;
}

// ---- cursor

bool ChartPage::CheckVizir() {
    const auto& x = data_.x;
    if (x.empty()) {
        NewVizirIndex = 0;
        Buttons.BtZoom = true;
        return false;
    }
    // A cursor still inside the window stays where it is; otherwise it jumps to the first visible
    // point.
    if (NewVizirIndex >= 0 && NewVizirIndex < PointCount() && Time.Contains(x[NewVizirIndex]))
        return true;
    const auto first = std::lower_bound(x.begin(), x.end(), Time.min);
    if (first != x.end() && *first <= Time.max) {
        NewVizirIndex = static_cast<int>(first - x.begin());
        Buttons.BtZoom = true;
        return true;
    }
    Buttons.BtZoom = false;
    if (zoomedIn_) { // the last zoom-in left no point to show: taken back once
        // Cleared before zooming out, so one zoom-in is taken back at most once.
        zoomedIn_ = false;
        ZoomBy(85);
    }
    NewVizirIndex = std::clamp(NewVizirIndex, 0, PointCount() - 1);
    return true;
}

bool ChartPage::SettleCursor() {
    const bool points = CheckVizir();
    VizirIndex = NewVizirIndex;
    Buttons.BtLeftVizir = VizirIndex > 0;
    Buttons.BtRightVizir = PointCount() >= VizirIndex;
    return points;
}

bool ChartPage::BtLeftVizirClick() {
    Buttons.BtRightVizir = true;
    if (VizirIndex <= 0 || data_.x.empty()) {
        Buttons.BtLeftVizir = false;
        return false;
    }
    // The upper bound matters when VizirIndex still comes from longer, earlier data.
    const int k = std::min(VizirIndex - 1, PointCount() - 1);
    const double m = 0.1 * Time.Span();
    // A point left of the window is brought in with a tenth of the span to spare: for window
    // 100..200 and point 90 the shift is -20, giving 80..180.
    if (data_.x[k] < Time.min)
        Shift(-(Time.min - data_.x[k] + m));
    NewVizirIndex = k;
    Buttons.BtZoom = true;
    return true;
}

bool ChartPage::BtRightVizirClick() {
    const int n = PointCount();
    if (VizirIndex >= n - 1) {
        Buttons.BtRightVizir = false;
        return false;
    }
    const int k = std::min(VizirIndex + 1, n - 1);
    const double m = 0.1 * Time.Span();
    if (data_.x[k] > Time.max)
        Shift(data_.x[k] - Time.max + m);
    NewVizirIndex = k;
    Buttons.BtZoom = true;
    return true;
}

bool ChartPage::RightClick(double key) {
    const auto& x = data_.x;
    const auto at = std::lower_bound(x.begin(), x.end(), key);
    if (at == x.end())
        return false;
    NewVizirIndex = static_cast<int>(at - x.begin());
    return true;
}

bool ChartPage::GridClick(double eventKey) {
    const auto& x = data_.x;
    // Last point at or before the event: with points 10, 20, 30 and event 25 this gives index 1.
    // An event before the first point, or no points, gives -1.
    const int k = static_cast<int>(std::upper_bound(x.begin(), x.end(), eventKey) - x.begin()) - 1;
    if (k < 0)
        return false;
    const double m = 0.2 * Time.Span();
    if (x[k] < Time.min)
        Shift(-(Time.min - x[k] + m));
    else if (x[k] > Time.max)
        Shift(x[k] - Time.max + m);
    NewVizirIndex = k;
    return true;
}

// One step away and one back, so the cursor ends on its old point. Each step must be settled
// before the next, because the clicks count from VizirIndex.
void ChartPage::NudgeCursor() {
    if (Buttons.BtLeftVizir) {
        if (BtLeftVizirClick())
            SettleCursor();
        if (BtRightVizirClick())
            SettleCursor();
    } else {
        if (BtRightVizirClick())
            SettleCursor();
        if (BtLeftVizirClick())
            SettleCursor();
    }
}

// ---- zoom

void ChartPage::ZoomBy(double percent) {
    Zoom(ZoomPercent(Time, percent));
}

void ChartPage::Zoom(TimeRange range) {
    if (Options.MaschtY)
        SetMinMaxY();
    Time = MakeTimeRange(range.min, range.max);
    TimeAutomatic = false;
    Buttons.BtUnZoom = true;
    Buttons.BtDelZoom = true;
}

void ChartPage::BtZoomClick() {
    // Lets CheckVizir undo this zoom if it leaves no point in the window.
    zoomedIn_ = true;
    ZoomBy(115);
    Buttons.BtUnZoom = true;
}

void ChartPage::BtUnZoomClick() {
    ZoomBy(85);
    Buttons.BtZoom = true;
    const auto e = DataExtent3();
    if (!e) {
        Buttons.BtUnZoom = false;
        return;
    }
    const double m = 0.1 * (e->max - e->min);
    // Zooming out stays possible until the window passes the data by over a tenth on both sides.
    // For data 0..100, window -15..105 keeps the button and -15..115 disables it.
    Buttons.BtUnZoom = e->max + m >= Time.max || e->min - m <= Time.min;
}

void ChartPage::BtDelZoomClick() {
    const auto e = DataExtent3();
    if (e && e->max > e->min) {
        const double m = 0.1 * (e->max - e->min);
        Time = MakeTimeRange(e->min - m, e->max + m);
    } else { // nothing or a single moment to show: the period
        Time = MakeTimeRange(period_.min, period_.max);
    }
    TimeAutomatic = false;
    Buttons.HorizBar = false;
    Buttons.BtDelZoom = false;
    Buttons.BtUnZoom = false;
    Buttons.BtZoom = true;
}

// ---- scroll bar

bool ChartPage::HorizBarEnabled() const {
    const auto& x = data_.x;
    if (x.empty())
        return false;
    const double F = x.front(), L = x.back(), A = Time.min, B = Time.max;
    // Data lies beyond the left edge only; the next test is its mirror image. Otherwise the bar is
    // needed only if the window is narrower than the data.
    if (L < B && F < A)
        return true;
    if (L > B && F > A)
        return true;
    return B - A < L - F;
}

BarSteps ChartPage::HorizBarSteps() const {
    const auto e = DataExtent3();
    const double S = Time.Span();
    if (!e || !(S > 0))
        return {};
    const double D = e->max - e->min;
    // Clamping before the cast keeps a huge ratio within int.
    auto whole = [](double v) { return static_cast<int>(std::clamp(v, 1.0, 1000.0)); };
    return {whole(D / S), whole(S / kSecondsPerDay)};
}

void ChartPage::HorizBarChange(int position) {
    const auto e = DataExtent3();
    if (!Buttons.HorizBar || !e)
        return;
    BarPosition = std::clamp(position, 0, 1000);
    const double S = Time.Span();
    const double T = (e->max - e->min) + 0.1 * S;
    // The position sets the right edge and the span is kept. For data 0..1000, span 100 and
    // position 500, T is 1010 and the window becomes 415..515.
    const double max = e->min + 0.1 * S + BarPosition * T / 1000.0;
    Time = MakeTimeRange(max - S, max);
    TimeAutomatic = false;
}

void ChartPage::SyncHorizBar() {
    if (!Buttons.HorizBar)
        return;
    if (TimeAutomatic) {
        Buttons.HorizBar = false;
        return;
    }
    const auto& x = data_.x;
    const double D = x.empty() ? 0 : x.back() - x.front();
    if (!(D > 0))
        return;
    const double p = 1000.0 * (Time.max - x.front()) / D;
    BarPosition = static_cast<int>(std::clamp(p, 0.0, 1000.0));
}

// ---- settle

ChartPage::Settled ChartPage::Settle(ChartOrigin origin) {
    Settled s;
    Buttons.HorizBar = HorizBarEnabled();
    Format = SetFormatX(ChartKeyTime(Time.min), ChartKeyTime(Time.max));
    s.points = SettleCursor();
    if (s.points && origin != ChartOrigin::Grid)
        s.gridTime = data_.x[VizirIndex];
    // HorizBarChange and SyncHorizBar use different scales: window 415..515 over points 0..1000
    // came from position 500 but syncs to 515. Syncing after a scroll would move the bar away from
    // where it was put.
    if (origin != ChartOrigin::ScrollBar) {
        SyncHorizBar();
        s.barSynced = true;
    }
    // Cleared only after SettleCursor has read it, so a later change of window cannot trigger the
    // undo.
    zoomedIn_ = false;
    return s;
}

CursorValues ChartPage::ValuesAt(int index) const {
    CursorValues v;
    if (index < 0 || index >= PointCount())
        return v;
    auto at = [index](const std::vector<double>& series) -> std::optional<double> {
        // A series shorter than the time axis, such as telemetry emptied by DetachTms, reads as
        // having no value, just like NaN.
        if (index >= static_cast<int>(series.size()) || std::isnan(series[index]))
            return std::nullopt;
        return series[index];
    };
    for (int m = 0; m < kChannelCount; ++m) {
        v.enabled[m] = data_.enabled[m];
        v.channel[m] = at(data_.channel[m]);
    }
    for (int k = 0; k < kTmsCount; ++k)
        v.tms[k] = at(data_.tms[k]);
    const double key = data_.x[index];
    v.time = ChartKeyTime(key);
    // Exact comparison: a fault marker counts only if its time equals that of the point.
    v.faultAt = std::find(data_.stars.begin(), data_.stars.end(), key) != data_.stars.end();
    return v;
}

} // namespace info
