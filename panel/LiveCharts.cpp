/*
 * Keeps the data behind the panel's charts and decides which parameter feeds which series, how the
 * axes move and when old points go. A selection comes in through ApplyGraphSet or ReSetGrClick,
 * which fill the chart's feed table; AddGraphPoint then sends each parsed value through that table
 * to a series, trims old points and stretches the axes. The selection sets live in the UnitState
 * given to the constructor, so plotting follows what is stored there. Changes to a chart's data
 * raise its revision, from which a view can tell that it has to redraw.
 */
#include "panel/LiveCharts.h"

#include "panel/Answers.h"
#include "platform/codec.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>

namespace panel {

namespace {

constexpr std::array<TColor, 3> kSeriesColours{platform::clRed, platform::clGreen,
                                               platform::clBlue};

// Numbers outside the set count as not chosen. Without the check a negative number would become a
// huge index in the cast.
bool InSet(const ParamSet& set, int n) {
    return n >= 0 && n < static_cast<int>(set.size()) && set.test(static_cast<std::size_t>(n));
}

// The smallest of 1, 2 and 5 times a power of ten that is at least `v`, and at least 1.
double RoundUp(double v) {
    double scale = 1;
    // The loop ends at the first scale whose fivefold reaches v, so one of the three multiples
    // below fits. For v = 30 the scale becomes 10 and the candidates 10, 20 and 50 give 50; for v
    // = 7 the result is 10.
    while (scale * 5 < v)
        scale *= 10;
    for (double m : {1.0, 2.0, 5.0})
        if (scale * m >= v)
            return scale * m;
    return scale * 10;
}

} // namespace

std::int64_t SystemClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LiveChart::LiveChart(std::string chartName, std::vector<std::string> seriesTitles,
                     std::string format)
    : name(std::move(chartName)), timeFormat(std::move(format)) {
    for (std::size_t i = 0; i < seriesTitles.size(); ++i)
        series.push_back({std::move(seriesTitles[i]),
                          kSeriesColours[i % kSeriesColours.size()],
                          false,
                          false,
                          {}});
    // The array's own initialiser is all zeros, which would send every parameter to series 0.
    feed.fill(kNoSeries);
}

std::size_t LiveChart::ActiveCount() const {
    return static_cast<std::size_t>(
        std::ranges::count_if(series, [](const ChartSeries& s) { return s.active; }));
}

double AxisStep(double min, double max) {
    // The tenth of the size keeps the step from vanishing when the values nearly agree. For 100 to
    // 103 the span is 3 but the floor is 10.3, a fifth of it is 2.06 and the step 5; for 0 to 40 a
    // fifth is 8 and the step 10.
    const double size = std::max(std::fabs(min), std::fabs(max));
    return RoundUp(std::max(max - min, size / 10) / 5);
}

// The characters are checked before parsing because std::from_chars would also take texts such as
// "inf" and "nan". "-12.5" passes; "12.05.24" fails for its two points and "-" for having no
// digit.
std::optional<double> ChartValue(std::string_view text) {
    const std::string_view t = platform::trim(text);
    std::size_t digits = 0;
    std::size_t points = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else if (!(c == '-' && i == 0))
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    // A number too large for a double is refused here through ec.
    if (ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

// The unit state is kept by reference and must outlive the charts.
LiveCharts::LiveCharts(UnitState& unit, std::function<std::int64_t()> clockMs)
    : chGraf("chGraf", {"Nвд", "Iвд", "Uвд"}, "hh:mm:ss"),
      chRej2("chRej2", {"Nвд", "Imin", "Imax"}, "hh.mm.ss"),
      chRej3("chRej3", {"Ax", "Ay", "Az"}, "hh.mm.ss"), unit_(unit), clock_(std::move(clockMs)) {
    Chart1.bottom.title = "Время по АСХ, сек";
    Chart1.left.title = "Ток по АСХ, A";
}

LiveChart& LiveCharts::Chart(GraphPage page) {
    switch (page) {
    case kGraphMode2:
        return chRej2;
    case kGraphMode3:
        return chRej3;
    case kGraphPage0:
        break;
    }
    return chGraf;
}

// The grid row doubles as the parameter number. Series already active on entry count as taken and
// get no feed here, so they must be switched off beforehand if the whole selection is to find
// room.
void LiveCharts::ApplyGraphSet(LiveChart& chart, const ParamSet& selection,
                               TColorStringGrid& grid) {
    ActiveChart = &chart;
    unit_.AppliedGraphSet = selection;
    unit_.EditedGraphSet = selection;
    chart.feed.fill(kNoSeries);
    std::size_t on = chart.ActiveCount();
    // Rows past the grid's end hold no parameter, whatever the selection holds.
    for (int r = 0; r < grid.RowCount() && on < chart.series.size(); ++r) {
        if (InSet(selection, r)) {
            grid.SetFontColorCell(0, r, kChosenColour);
            // The loop condition guarantees an inactive series, so the search cannot end at end().
            // Taking the first free one keeps the active series together at the front, as
            // TrimOldPoints expects.
            const auto next =
                std::ranges::find_if(chart.series, [](const ChartSeries& s) { return !s.active; });
            next->active = true;
            chart.feed[static_cast<std::size_t>(r)] = static_cast<int>(next - chart.series.begin());
            ++on;
        } else {
            grid.SetFontColorCell(0, r, platform::clBlack);
        }
    }
    FeedSeriesCount = SelectedSeriesCount = static_cast<int>(chart.ActiveCount());
    SetAxesAutomatic(chart);
}

// Starts from nothing, unlike ApplyGraphSet: all series are switched off and emptied, then filled
// from series 0 up in the order of the records. Chosen records beyond the number of series are
// left out.
void LiveCharts::ReSetGrClick(LiveChart& chart, std::span<const ParRecord> records) {
    SetSeriesActive(chart, false);
    ClearAllSeries(chart);
    chart.feed.fill(kNoSeries);
    std::string title;
    std::size_t i = 0;
    for (const ParRecord& r : records) {
        if (i >= chart.series.size())
            break;
        // InSet also keeps a negative NumbPar from reaching the index into feed below.
        if (!r.Declare || !InSet(unit_.EditedGraphSet, r.NumbPar))
            continue;
        // A record without a unit still adds its separator, so the places in the title match the
        // series: units "A" and none give "A,  ,  ".
        title += std::string(platform::trim(r.EdIzm.value_or(""))) + ",  ";
        chart.series[i].title = platform::trim(*r.Declare);
        chart.series[i].active = true;
        chart.feed[static_cast<std::size_t>(r.NumbPar)] = static_cast<int>(i);
        ++i;
    }
    chart.left.title = title;
    FeedSeriesCount = static_cast<int>(chart.ActiveCount());
    // Edits to the selection reach the plot through this copy, since AddGraphPoint tests the
    // applied set.
    unit_.AppliedGraphSet = unit_.EditedGraphSet;
    SetAxesAutomatic(chart);
}

void LiveCharts::AddGraphPoint(LiveChart& chart, std::string_view text, int n) {
    if (!chart.plotting || !InSet(unit_.AppliedGraphSet, n))
        return;
    // Each parameter feeds its own series; one that cannot be charted feeds none.
    const int s = chart.feed[static_cast<std::size_t>(n)];
    if (s == kNoSeries || !chart.series[static_cast<std::size_t>(s)].active)
        return;
    const std::optional<double> value = ChartValue(text);
    if (!value)
        return;
    chart.series[static_cast<std::size_t>(s)].points.push_back({clock_(), *value});
    // Once per answer: its values reach the series in turn, series 0 first.
    if (s == 0)
        TrimOldPoints(chart);
    // Wraps round the fed series: with three of them, 2 is followed by 0. The test for zero guards
    // the remainder.
    NextSeries = FeedSeriesCount > 0 ? (s + 1) % FeedSeriesCount : 0;
    FollowValues(chart);
    chart.Changed();
}

// From the second point of series 0 on, the left axis only grows, by one step when a value
// reaches a limit, and the bottom axis shows the last kShownSpanMs.
void LiveCharts::FollowValues(LiveChart& chart) {
    const std::deque<ChartPoint>& first = chart.series.front().points;
    if (first.size() < 2)
        return;
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const ChartSeries& s : chart.series) {
        if (!s.active)
            continue;
        // All kept points count, also those that have left the shown span: about 30 minutes are
        // kept and about 86 seconds shown.
        for (const ChartPoint& p : s.points) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    }
    ChartAxis& left = chart.left;
    if (left.automatic) {
        // The range the automatic axis had: the values themselves.
        left.automatic = false;
        left.min = lo;
        left.max = hi;
        left.step = AxisStep(lo, hi);
    }
    // Just after the axis was fixed, both limits equal the extreme values, so both move at once:
    // values 10 and 20 give step 2 and an axis from 8 to 22. Later a value of 22 moves the upper
    // limit to 24, with the step unchanged.
    if (hi >= left.max)
        left.max = hi + left.step;
    if (lo <= left.min)
        left.min = lo - left.step;
    chart.bottom.automatic = false;
    chart.bottom.max = static_cast<double>(first.back().x);
    chart.bottom.min = chart.bottom.max - static_cast<double>(kShownSpanMs);
}

void LiveCharts::ClearAllSeries(LiveChart& chart) {
    for (ChartSeries& s : chart.series)
        s.points.clear();
    chart.Changed();
}

void LiveCharts::SetAxesAutomatic(LiveChart& chart) {
    chart.left.automatic = true;
    chart.bottom.automatic = true;
    chart.Changed();
}

void LiveCharts::SetSeriesActive(LiveChart& chart, bool active) {
    for (ChartSeries& s : chart.series)
        s.active = active;
    chart.Changed();
}

void LiveCharts::ArmPieRefresh() {
    unit_.PieBudget = unit_.PieBudgetReset;
}

void LiveCharts::BtnMarkClick() {
    if (!ActiveChart)
        return;
    for (ChartSeries& s : ActiveChart->series)
        s.marks = !s.marks;
    ActiveChart->Changed();
}

bool LiveCharts::TrimOldPoints(LiveChart& chart) {
    const std::deque<ChartPoint>& first = chart.series.front().points;
    if (first.empty() || first.back().x - first.front().x <= kKeptSpanMs)
        return false;
    // Takes the active series to be the first k, which holds because selections fill the series
    // from the front and SetSeriesActive switches all of them together.
    const std::size_t k = std::min(chart.ActiveCount(), chart.series.size());
    for (std::size_t i = 0; i < k; ++i)
        if (!chart.series[i].points.empty())
            chart.series[i].points.pop_front();
    chart.Changed();
    return true;
}

// The feed table and the active flags stay as they are. With plotting off, AddGraphPoint ignores
// further values, so the chart stays empty.
void LiveCharts::StopAndClear(LiveChart& chart) {
    chart.plotting = false;
    ClearAllSeries(chart);
}

void LiveCharts::AcxPointsChanged(std::span<const ChartPoint> points) {
    Chart1.points.assign(points.begin(), points.end());
    ++Chart1.revision;
    // The axes are fixed once, at the third point. ClearAcx makes them automatic again and so lets
    // the next curve fix its own.
    if (points.size() != 3 || !Chart1.bottom.automatic)
        return;
    const auto [xLo, xHi] = std::ranges::minmax(points, {}, &ChartPoint::x);
    const auto [yLo, yHi] = std::ranges::minmax(points, {}, &ChartPoint::y);
    const double bottomStep = AxisStep(static_cast<double>(xLo.x), static_cast<double>(xHi.x));
    // The new axis is built in full before it is assigned, so the title read here is still the old
    // one. Times from 1 to 11 give step 2 and an axis from 1 to 13.
    Chart1.bottom = {false, static_cast<double>(xLo.x), static_cast<double>(xHi.x) + bottomStep,
                     bottomStep, Chart1.bottom.title};
    // The left axis drops by the bottom axis's step, as the curve always had it.
    Chart1.left = {false, yLo.y - bottomStep, yHi.y + AxisStep(yLo.y, yHi.y),
                   AxisStep(yLo.y, yHi.y), Chart1.left.title};
}

void LiveCharts::AddPieSlice(std::string_view text, std::string_view label, TColor colour) {
    const std::optional<double> value = ChartValue(text);
    if (!value)
        return;
    chDiagramm.slices.push_back({*value, std::string(label), colour});
    ++chDiagramm.revision;
}

void LiveCharts::ClearPie() {
    chDiagramm.slices.clear();
    ++chDiagramm.revision;
}

void LiveCharts::ClearAcx() {
    Chart1.points.clear();
    Chart1.left.automatic = true;
    Chart1.bottom.automatic = true;
    ++Chart1.revision;
}

} // namespace panel
