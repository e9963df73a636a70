// The option panel of the chart page: channels and telemetry drawn, marks, value scales, and
// the stacking of the charts that follows from the series drawn.
#include "main/views/ChartPage.h"

#include <algorithm>

namespace info {

namespace {

constexpr int idx(Chart c) {
    return static_cast<int>(c);
}

// Flags are read by position without a bounds check, so the lists below must follow the row order
// of kChannels and kTms. An empty list gives false.
template <std::size_t N>
bool anyOf(const std::array<bool, N>& flags, std::initializer_list<int> which) {
    return std::any_of(which.begin(), which.end(), [&](int i) { return flags[i]; });
}

} // namespace

// Rows 11 and 12 (Т1, Т2) use the right axis of DBChart1, rows 8 to 10 (mains voltages) its left
// one. LayoutCharts unpacks the two flags in this order.
MainChartSeries MainChartSeriesOf(const std::array<bool, kChannelCount>& channelActive) {
    return {anyOf(channelActive, {11, 12}), anyOf(channelActive, {8, 9, 10})};
}

std::optional<std::array<std::optional<ChartSlot>, kChartCount>>
StackCharts(const std::array<bool, kChartCount>& shown, int offset) {
    const int n = static_cast<int>(std::count_if(kStackOrder.begin(), kStackOrder.end(),
                                                 [&](Chart c) { return shown[idx(c)]; }));
    if (n == 0)
        return std::nullopt;
    std::array<std::optional<ChartSlot>, kChartCount> slots{};
    // Integer division: a remainder stays unused below the last chart. k counts only the charts
    // drawn, which closes the gaps: three charts with offset 3 get the tops 3, h + 3 and 2h + 3.
    const int h = kChartColumn / n;
    int k = 0;
    for (Chart c : kStackOrder)
        if (shown[idx(c)])
            slots[idx(c)] = ChartSlot{k++ * h + offset, h};
    return slots;
}

ChartLayout LayoutCharts(const std::array<bool, kChannelCount>& ch,
                         const std::array<bool, kTmsCount>& tms, bool chart3Visible) {
    ChartLayout l;
    auto place = [&](Chart c, bool shown) {
        l.chart[idx(c)].visible = shown;
        l.chart[idx(c)].shown = shown;
    };
    place(Chart::DBChart3, chart3Visible);
    place(Chart::DBChart4, anyOf(ch, {2, 3, 4, 1}));
    place(Chart::DBChart7, anyOf(tms, {0, 1}));
    place(Chart::DBChart5, anyOf(tms, {2, 3}));
    place(Chart::DBChart6, anyOf(tms, {4, 5}));
    place(Chart::DBChart2, anyOf(ch, {5, 6, 7}));
    ChartPlace& main = l.chart[idx(Chart::DBChart1)];
    main.visible = true; // the main chart always stays, with its time axis
    main.shown = anyOf(ch, {8, 9, 10, 11, 12});
    // A slot given below overwrites this top; 615 stays when the chart has no series, since it
    // then gets no slot.
    main.top = main.shown ? 513 : 615;

    std::array<bool, kChartCount> shown{};
    for (int c = 0; c < kChartCount; ++c)
        shown[static_cast<std::size_t>(c)] = l.chart[static_cast<std::size_t>(c)].shown;
    const auto slots = StackCharts(shown, main.shown ? 0 : 3);
    if (!slots)
        return l; // nothing to stack: every chart keeps its place
    l.stacked = true;
    for (int c = 0; c < kChartCount; ++c)
        if (const auto& slot = (*slots)[static_cast<std::size_t>(c)]) {
            l.chart[static_cast<std::size_t>(c)].top = slot->top;
            l.chart[static_cast<std::size_t>(c)].height = slot->height;
        }
    // An axis without series leaves a margin on its side: temperatures alone give left 6 and the
    // grid on the right axis, mains alone give right 5. With neither, both margins go back to 0.
    const auto [temps, mains] = MainChartSeriesOf(ch);
    l.chart1RightMargin = temps ? 0 : 5;
    l.chart1LeftMargin = mains ? 0 : 6;
    l.chart1RightGrid = !mains;
    if (!temps && !mains)
        l.chart1LeftMargin = l.chart1RightMargin = 0;
    return l;
}

ChartAxis AxisOfChannel(int m) {
    const ChannelDef& c = kChannels[m];
    switch (c.chart) {
    case Chart::DBChart1:
        return c.rightAxis ? ChartAxis::Chart1Right : ChartAxis::Chart1Left;
    case Chart::DBChart2:
        return ChartAxis::Chart2Left;
    case Chart::DBChart3:
        return ChartAxis::Chart3Left;
    // Of the charts in kChannels only DBChart4 is left for the default. A channel moved to another
    // chart in that table needs its own case, or it would widen the scale of the currents.
    default:
        return ChartAxis::Chart4Left;
    }
}

ChartAxis AxisOfTms(int k) {
    switch (kTms[k].chart) {
    case Chart::DBChart5:
        return ChartAxis::Chart5Left;
    case Chart::DBChart6:
        return ChartAxis::Chart6Left;
    default:
        return ChartAxis::Chart7Left;
    }
}

AxisRange FixedValueRange(ChartAxis axis) {
    switch (axis) {
    case ChartAxis::Chart1Left:
        return {-50, 500};
    case ChartAxis::Chart1Right:
        return {-30, 200};
    case ChartAxis::Chart2Left:
        return {-50, 600};
    case ChartAxis::Chart3Left:
        return {-100, 3500};
    case ChartAxis::Chart3Right:
        return {0, 8};
    case ChartAxis::Chart4Left:
        return {-5, 50};
    case ChartAxis::Chart4Right:
        return {0, 3};
    case ChartAxis::Chart5Left:
    case ChartAxis::Chart7Left:
        return {-20, 200};
    case ChartAxis::Chart6Left:
        return {-1, 50};
    }
    return {};
}

// Merges the extents of the drawn series axis by axis, has the free function work on all axes
// together, then stores the ranges it leaves. Hidden series do not affect the scale.
void ChartPage::SetMinMaxY() {
    ChartAxes axes;
    for (int m = 0; m < kChannelCount; ++m)
        if (Active[m]) {
            auto& d = axes[static_cast<std::size_t>(AxisOfChannel(m))].data;
            d = Widen(d, channelExtent_[m]);
        }
    for (int k = 0; k < kTmsCount; ++k)
        if (Options.Tms[k]) {
            auto& d = axes[static_cast<std::size_t>(AxisOfTms(k))].data;
            d = Widen(d, tmsExtent_[k]);
        }
    for (std::size_t i = 0; i < ChartAxisCount; ++i) {
        // An axis that still fits itself stands at its data.
        axes[i].range = ValueAutomatic[i] && axes[i].data ? *axes[i].data : Value[i];
    }
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    info::SetMinMaxY(axes);
    for (std::size_t i = 0; i < ChartAxisCount; ++i) {
        const auto a = static_cast<ChartAxis>(i);
        // No channel or telemetry row maps to these two right axes, so they never have data here
        // and must be named to take their range. Other axes without data keep their old range and
        // automatic flag.
        if (axes[i].data || a == ChartAxis::Chart3Right || a == ChartAxis::Chart4Right) {
            Value[i] = axes[i].range;
            ValueAutomatic[i] = false;
        }
    }
}

void ChartPage::ApplyFixedRanges() {
    for (std::size_t i = 0; i < ChartAxisCount; ++i) {
        // Later calls of SetMinMaxY start from these ranges, as no axis is automatic any more.
        Value[i] = FixedValueRange(static_cast<ChartAxis>(i));
        ValueAutomatic[i] = false;
    }
}

void ChartPage::ShowLineClick(int row, bool ticked) {
    Options.ShowLine[row] = ticked;
    if (row == 0)
        Chart3Visible = ticked; // the motor speed row shows or hides its whole chart
    // Row 0 draws its series again too: a block opened while it was off would stay blank.
    Active[row] = ticked && data_.enabled[row];
    ZoomBy(100); // no change of range; its zoom event makes every chart take it
}

void ChartPage::MarkPointClick(int row, bool ticked) {
    Options.MarkPoint[row] = ticked;
    // Telemetry marks do not count here, although CBMarkClick sets them too.
    Options.CBMark =
        std::all_of(Options.MarkPoint.begin(), Options.MarkPoint.end(), [](bool b) { return b; });
}

void ChartPage::CBMarkClick(bool on) {
    Options.CBMark = on;
    Options.MarkPoint.fill(on);
    Options.TmsMark.fill(on);
}

ChartLayout ChartPage::Layout() const {
    return LayoutCharts(Active, Options.Tms, Chart3Visible);
}

} // namespace info
