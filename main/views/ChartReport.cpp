/*
 * Turns the chart page into a printable report on one sheet. DataGraf snapshots the page's data,
 * series and axes into a ChartReport and then overrides what print needs differently; the free
 * LayoutPrintCharts derives enabled bands, slots and margins from the active series. TWRGraf holds
 * the report definition and the chart copies side by side, and its own LayoutPrintCharts writes
 * one layout into both. Charts has to be filled before that call, because assigning a fresh
 * DataGraf result afterwards would overwrite the flags and margins. Generate then hands both to a
 * ReportDocument.
 */
#include "main/views/ChartReport.h"

#include "main/views/ProtocolReports.h"
#include "main/views/WellLoad.h"

#include <algorithm>
#include <initializer_list>

namespace info {

namespace {

constexpr std::size_t idx(Chart c) {
    return static_cast<std::size_t>(c);
}

constexpr TColor kGrey = 8421504;
// Geometry of the detail band: the column of the stacked charts, then the time strip.
constexpr double kStripTop = 566, kStripHeight = 36, kDetailHeight = 604;

// The print adjustments of the series: a channel series in black or grey, or hidden.
void Recolour(PrintChart& chart, std::initializer_list<int> channels, TColor colour) {
    // Telemetry series carry channel -1, so no list of channel numbers matches them and they keep
    // their colour.
    for (PrintSeries& s : chart.series)
        for (int m : channels)
            if (s.channel == m)
                s.colour = colour;
}

// A chart as its screen copy: its series with their colours, marks and visibility, its titles
// and its left axis.
PrintChart CopyChart(Chart c, const ChartPage& page, const ScreenCharts& screen) {
    PrintChart chart;
    chart.leftTitle = std::string(kChartTitles[idx(c)]);
    chart.left = screen.left[idx(c)];
    chart.leftGrid = page.Options.Setka;
    for (int m = 0; m < kChannelCount; ++m) {
        const ChannelDef& d = kChannels[m];
        if (d.chart != c)
            continue;
        // A channel that is active on the page still counts as not drawn when the description
        // lacks its parameter. The -1 marks the entry as no telemetry series; the telemetry loop
        // below sets the channel to -1 in the same way.
        chart.series.push_back({std::string(d.title.empty() ? d.series : d.title), m, -1,
                                d.rightAxis, screen.colour[m],
                                page.Active[m] && page.Data().enabled[m], page.ChannelMarks(m)});
    }
    for (int k = 0; k < kTmsCount; ++k) {
        const TmsDef& t = kTms[k];
        if (t.chart == c)
            chart.series.push_back({std::string(t.caption), -1, k, false, t.colour,
                                    page.Options.Tms[k], page.Options.TmsMark[k]});
    }
    if (c == Chart::DBChart1) {
        chart.rightTitle = std::string(kChart1RightTitle);
        chart.right = screen.chart1Right;
    }
    return chart;
}

} // namespace

PrintChartLayout LayoutPrintCharts(const std::array<bool, kChannelCount>& channelActive,
                                   const std::array<bool, kTmsCount>& tmsActive,
                                   bool chart3Visible) {
    // Which bands print follows the screen's rule for which charts show.
    const ChartLayout screen = LayoutCharts(channelActive, tmsActive, chart3Visible);
    PrintChartLayout l;
    for (Chart c : kStackOrder)
        l.enabled[idx(c)] = screen.chart[idx(c)].shown;
    // DBChart8 is not in kStackOrder, so the loop above leaves it off; it prints whatever series
    // are active.
    l.enabled[idx(Chart::DBChart8)] = true;
    // The other way round from the screen: three lower when the main chart is printed.
    const auto slots = StackCharts(l.enabled, l.enabled[idx(Chart::DBChart1)] ? 3 : 0);
    if (!slots)
        return l; // nothing to stack; the margins stay as they are
    l.stacked = true;
    // A chart that is not printed gets no slot: its top and height stay empty, and its band then
    // keeps its position.
    for (Chart c : kStackOrder)
        if (const auto& slot = (*slots)[idx(c)]) {
            l.top[idx(c)] = slot->top;
            l.height[idx(c)] = slot->height;
        }
    // With temperatures only, the right margin is 1, the left 5 and the right grid is on; with
    // main values only, right 5, left 0, grid off; with both, right 1, left 0, grid off.
    const auto [temps, mains] = MainChartSeriesOf(channelActive);
    l.chart1RightMargin = temps ? 1 : 5;
    l.chart1LeftMargin = mains ? 0 : 5;
    l.chart1RightGrid = !mains;
    // With neither group drawn the rules above would give 5 on both sides, so both are reset to 0.
    if (!temps && !mains)
        l.chart1LeftMargin = l.chart1RightMargin = 0;
    return l;
}

ChartReport DataGraf(const ChartPage& page, const ScreenCharts& screen) {
    ChartReport r;
    // The data is copied, so a later SetData on the page does not change a report already taken.
    r.data = std::make_shared<const ChartData>(page.Data());
    r.time = screen.time;
    r.format = SetFormatX(ChartKeyTime(r.time.min), ChartKeyTime(r.time.max));
    r.stepped = page.Options.TipLine;
    for (int c = 0; c < kChartCount; ++c)
        r.charts[static_cast<std::size_t>(c)] = CopyChart(static_cast<Chart>(c), page, screen);

    // Print adjustments: no value grids; dark series where colours would not print well.
    for (PrintChart& chart : r.charts)
        chart.leftGrid = false;
    PrintChart& c1 = r.charts[idx(Chart::DBChart1)];
    Recolour(c1, {8, 9, 10}, tcolor::clBlack);
    Recolour(c1, {11, 12}, kGrey);
    // These two values are what the main chart prints with when no chart is stacked; otherwise
    // TWRGraf::LayoutPrintCharts replaces them.
    c1.rightGrid = false;
    c1.rightMargin = 1;
    Recolour(r.charts[idx(Chart::DBChart3)], {0}, tcolor::clBlack);
    Recolour(r.charts[idx(Chart::DBChart4)], {2, 3, 4}, tcolor::clBlack);
    Recolour(r.charts[idx(Chart::DBChart4)], {1}, kGrey);
    PrintChart& c8 = r.charts[idx(Chart::DBChart8)];
    c8.leftMargin = 5;
    // Chart 1 prints no time labels: the strip under the charts carries them.
    c8.timeLabels = true;
    c8.leftTitle.clear();
    return r;
}

// The order of the tests matters: a default ChartReport has no data, and the pointer has to be
// checked before its rows.
bool HasReportPoints(const ChartReport& report) {
    return report.data && !report.data->x.empty() && report.data->enabled[kReportChannel];
}

std::string ChartPeriodText(const TimeRange& time) {
    return "c " + platform::dateTimeToStr(ChartKeyTime(time.min)) + " по " +
           platform::dateTimeToStr(ChartKeyTime(time.max));
}

// The items are pushed in Chart order, which QRChart relies on to index them. The top 0 and height
// 80 of the first seven are provisional until LayoutPrintCharts gives them slots. The strip of
// DBChart8 runs from 566 to 602, below the 560-unit column and inside the band's 604.
TWRGraf::TWRGraf() : Report(ReportFrame("Графики параметров")) {
    Band detail("DetailBand1", BandKind::Detail, kDetailHeight);
    for (int c = 0; c < kChartCount; ++c) {
        BandItem item;
        item.name = "QRChart" + std::to_string(c + 1);
        item.kind = ItemKind::Chart;
        item.chart = c;
        item.w = 0;
        item.toRightEdge = true;
        item.y = c == static_cast<int>(Chart::DBChart8) ? kStripTop : 0;
        item.h = c == static_cast<int>(Chart::DBChart8) ? kStripHeight : 80;
        detail.items.push_back(std::move(item));
    }
    Report.detail = {std::move(detail)};
}

BandItem& TWRGraf::QRChart(Chart chart) {
    return Report.Detail("DetailBand1").items[idx(chart)];
}

// Applies the layout to the bands in Report and to the copies in Charts, so that a band and its
// chart agree on whether they are enabled.
void TWRGraf::LayoutPrintCharts(const ChartPage& page) {
    // The qualification is needed because the member of the same name hides the free function.
    const PrintChartLayout l =
        info::LayoutPrintCharts(page.Active, page.Options.Tms, page.Chart3Visible);
    for (Chart c : kStackOrder) {
        BandItem& band = QRChart(c);
        band.enabled = l.enabled[idx(c)];
        Charts.charts[idx(c)].enabled = band.enabled;
        if (l.top[idx(c)])
            band.y = *l.top[idx(c)];
        if (l.height[idx(c)])
            band.h = *l.height[idx(c)];
    }
    // Without slots the margins in the layout are only defaults, so the ones set by DataGraf stay.
    if (!l.stacked)
        return;
    PrintChart& c1 = Charts.charts[idx(Chart::DBChart1)];
    c1.leftMargin = l.chart1LeftMargin;
    c1.rightMargin = l.chart1RightMargin;
    c1.rightGrid = l.chart1RightGrid;
}

std::shared_ptr<ReportDocument>
TWRGraf::Generate(std::shared_ptr<const TextMeasure> measure) const {
    // The document gets its own copy of Charts, so relaying the charts later does not reach it;
    // the rows behind the data pointer are shared, not copied.
    return std::make_shared<ReportDocument>(Report, std::make_unique<SingleRowSource>(),
                                            std::move(measure),
                                            std::make_shared<const ChartReport>(Charts));
}

} // namespace info
