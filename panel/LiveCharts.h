#pragma once
// The panel's charts without drawing: the live charts of pages 0, 3 and 4, which plot chosen
// parameters against the time as the answers deliver them, and the current-limit curve of the
// motor page. panel/ui/LiveChartView draws them.
//
// Time is absolute, in milliseconds since the epoch, so that the time axis and the trimming of
// old points go on across midnight.
#include "panel/Colorstringgrid.h"
#include "panel/MekTables.h"
#include "panel/PanelState.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panel {

struct ChartPoint {
    std::int64_t x = 0; // ms since the epoch (the curve: seconds)
    double y = 0;
};

struct ChartSeries {
    std::string title;
    TColor colour = platform::clBlack;
    bool active = false;
    bool marks = false; // value marks shown beside the points
    std::deque<ChartPoint> points;
};

struct ChartAxis {
    bool automatic = true; // follows the data; min and max hold only while it is not
    double min = 0;
    double max = 0;
    double step = 1; // the growth step, fixed when the axis stops being automatic
    std::string title;
};

// The number (column 0) of a parameter chosen for a chart.
inline constexpr TColor kChosenColour = 0xA703E4;

// Series of a parameter number: none.
inline constexpr int kNoSeries = -1;

struct LiveChart {
    LiveChart(std::string chartName, std::vector<std::string> seriesTitles, std::string timeFormat);

    std::string name;
    std::vector<ChartSeries> series;
    ChartAxis left;
    ChartAxis bottom;
    std::string timeFormat; // of the bottom axis
    bool plotting = false;  // the chart's start button is disabled: values are plotted
    // The series each parameter number feeds; kNoSeries for parameters not charted.
    std::array<int, 256> feed{};
    unsigned revision = 0; // counts changes, for the view

    std::size_t ActiveCount() const;
    void Changed() { ++revision; }
};

// The bottom axis of a plotting chart spans the last 0.001 day.
inline constexpr std::int64_t kShownSpanMs = 86'400;
// A chart that has plotted longer than 0.0208 day loses its oldest points.
inline constexpr std::int64_t kKeptSpanMs = 1'797'120;

// The step an axis grows by: a round number (1, 2 or 5 times a power of ten, at least 1) near a
// fifth of the values' span, or of a tenth of their size when they hardly vary.
double AxisStep(double min, double max);

// The value a point takes from a value text: a decimal number, nothing for other texts
// ("0x1F", a date, a time).
std::optional<double> ChartValue(std::string_view text);

// A point of the current-limit curve: x time in seconds, y current.
struct AcxChart {
    std::vector<ChartPoint> points;
    ChartAxis left;
    ChartAxis bottom;
    unsigned revision = 0;
};

// A slice of page 0's pie diagram: a counter of mode 0 with its name.
struct PieSlice {
    double value = 0;
    std::string label;
    TColor colour = platform::clBlack;
};

struct PieChart {
    std::vector<PieSlice> slices;
    unsigned revision = 0;
};

// The chart state of one panel window.
class LiveCharts {
public:
    LiveCharts(UnitState& unit, std::function<std::int64_t()> clockMs);

    LiveChart chGraf;
    LiveChart chRej2;
    LiveChart chRej3;
    AcxChart Chart1;
    PieChart chDiagramm;

    LiveChart& Chart(GraphPage page);
    void SetClock(std::function<std::int64_t()> clockMs) { clock_ = std::move(clockMs); }
    LiveChart* ActiveChart = nullptr;
    int FeedSeriesCount = 0;
    int SelectedSeriesCount = 0;
    int NextSeries = 0;

    // Makes `chart` the active one with `selection`: colours the numbers of the selected rows
    // of `grid` and switches a series on for each, in row order.
    void ApplyGraphSet(LiveChart& chart, const ParamSet& selection, TColorStringGrid& grid);
    // Applies the edited selection to `chart`: a series, titled with the short name, for each
    // selected parameter of `records` that can be charted; the units make the left axis title.
    void ReSetGrClick(LiveChart& chart, std::span<const ParRecord> records);
    // A value of parameter n, as the answer delivers it, while the chart plots.
    void AddGraphPoint(LiveChart& chart, std::string_view text, int n);
    static void ClearAllSeries(LiveChart& chart);
    static void SetAxesAutomatic(LiveChart& chart);
    static void SetSeriesActive(LiveChart& chart, bool active);
    void ResetNextSeries() { NextSeries = 0; }
    // The next mode-0 answers add three slices to the diagram.
    void ArmPieRefresh();
    // The value marks of the active chart's series on or off.
    void BtnMarkClick();
    // Drops the oldest point of each active series once the chart spans more than
    // kKeptSpanMs; at most one point per series each time. True when points went. Runs as
    // each answer's first value reaches the chart, so the chart keeps a sliding window.
    static bool TrimOldPoints(LiveChart& chart);
    // Stops plotting and empties the chart (the page is left).
    static void StopAndClear(LiveChart& chart);

    // The curve takes the points the motor page decoded; with the third, its axes are fixed
    // one step beyond the points.
    void AcxPointsChanged(std::span<const ChartPoint> points);
    void ClearAcx();

    // A slice of the diagram; a value text that is no number adds none.
    void AddPieSlice(std::string_view text, std::string_view label, TColor colour);
    void ClearPie();

private:
    void FollowValues(LiveChart& chart);

    UnitState& unit_;
    std::function<std::int64_t()> clock_;
};

// The system clock in ms since the epoch.
std::int64_t SystemClockMs();

} // namespace panel
