#pragma once
// The chart page of the per-well window without its widgets: the time axis that the eight charts
// share, their value axes, the cursor on the Par rows, zoom, scroll and the step buttons, the
// option flags and the stacking of the charts. The form renders it and forwards input; every
// change ends in one Settle with the origin of the change, so nothing echoes back to it.
#include "main/views/Channels.h"
#include "main/views/ChartText.h"
#include "main/views/Diagrams.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace info {

// Keys are chart keys (ChartKey: seconds); the scroll bar's integer steps go by days.
constexpr double kSecondsPerDay = 86400.0;
// The narrowest axis range (a ten-billionth of a day).
constexpr double kMinAxisSpan = 1e-10 * kSecondsPerDay;

struct TimeRange {
    double min = 0;
    double max = 0;
    double Span() const { return max - min; }
    bool Contains(double x) const { return min <= x && x <= max; }
    bool operator==(const TimeRange&) const = default;
};

// [a, b] as an axis takes it: swapped when given in reverse, at least kMinAxisSpan wide.
TimeRange MakeTimeRange(double a, double b);
// The percentage zoom: [min + d, max - d] with d = span * (percent - 100) / 100.
TimeRange ZoomPercent(const TimeRange& r, double percent);

// Where a change came from: the read-out does not move the event grid after a grid click, and
// the scroll bar is not set back after the operator moved it.
enum class ChartOrigin { Load, Grid, ScrollBar, Buttons, Mouse, Options };

// What a load gives the page. Point k of every series is Par row k.
struct ChartData {
    std::vector<double> x;                     // DT of the rows, ascending
    std::vector<int> id;                       // Id_data of the rows
    std::array<bool, kChannelCount> enabled{}; // the description has the channel's parameter
    std::array<std::vector<double>, kChannelCount> channel; // NaN: no value
    std::array<std::vector<double>, kTmsCount> tms;
    std::vector<double> timeline; // keys of the state strip on DBChart3
    std::vector<double> stars;    // keys of the fault markers on DBChart3
};

struct ChartOptions {
    std::array<bool, kChannelCount> ShowLine;
    std::array<bool, kChannelCount> MarkPoint{};
    bool CBMark = false;
    std::array<bool, kTmsCount> Tms;
    std::array<bool, kTmsCount> TmsMark{};
    bool MaschtY = true; // "Автомасштаб ости Y"
    bool TipLine = true; // stair lines
    bool Setka = true;   // value grids
    ChartOptions() {
        ShowLine.fill(true);
        Tms.fill(true);
    }
};

struct ChartButtons {
    bool BtZoom = true, BtUnZoom = false, BtDelZoom = true;
    bool BtLeftVizir = false, BtRightVizir = false;
    bool HorizBar = false;
};

// The stacking of the charts in the 560-pixel column. A chart without a slot keeps its place.
constexpr int kChartColumn = 560;
struct ChartPlace {
    bool visible = true;
    bool shown = false; // counted as shown (has a slot or would have one)
    std::optional<int> top, height;
};
struct ChartLayout {
    std::array<ChartPlace, kChartCount> chart; // by Chart
    bool stacked = false;                      // slots were given
    int chart1LeftMargin = 0, chart1RightMargin = 0;
    bool chart1RightGrid = true;
};
// The stacking order of the seven main charts in their column (DBChart8 is not stacked).
inline constexpr std::array<Chart, 7> kStackOrder = {
    Chart::DBChart3, Chart::DBChart4, Chart::DBChart7, Chart::DBChart5,
    Chart::DBChart6, Chart::DBChart2, Chart::DBChart1};
struct ChartSlot {
    int top = 0, height = 0;
};
// The shown charts in the stacking order share the column equally, the first slot at `offset`;
// nullopt when none is shown.
std::optional<std::array<std::optional<ChartSlot>, kChartCount>>
StackCharts(const std::array<bool, kChartCount>& shown, int offset);
// Which series the main chart (DBChart1) carries: temperatures on its right axis, the main
// values on its left; its margins on screen and in print follow them.
struct MainChartSeries {
    bool temps = false;
    bool mains = false;
};
MainChartSeries MainChartSeriesOf(const std::array<bool, kChannelCount>& channelActive);
// The series drawn decide which charts are shown; chart3Visible is row 0 of ShowLine.
ChartLayout LayoutCharts(const std::array<bool, kChannelCount>& channelActive,
                         const std::array<bool, kTmsCount>& tmsActive, bool chart3Visible);

// The value axis a channel or telemetry series is drawn against.
ChartAxis AxisOfChannel(int m);
ChartAxis AxisOfTms(int k);
// The value ranges when automatic scaling is off.
AxisRange FixedValueRange(ChartAxis axis);

// Scroll-bar steps.
struct BarSteps {
    int small = 1;
    int large = 1;
};

class ChartPage {
public:
    // A load: the rows and timeline of the period. The cursor goes back to the first row.
    void SetData(ChartData data, TimeRange period);
    const ChartData& Data() const { return data_; }
    int PointCount() const { return static_cast<int>(data_.x.size()); }
    // The telemetry series lose their points.
    void DetachTms();

    // ---- state the form renders
    TimeRange Time;                                    // the time axis of all eight charts
    bool TimeAutomatic = true;                         // no range given yet
    std::array<AxisRange, ChartAxisCount> Value{};     // value axes
    std::array<bool, ChartAxisCount> ValueAutomatic{}; // no range given yet: fit the data
    ChartOptions Options;
    std::array<bool, kChannelCount> Active{}; // channel series drawn
    bool Chart3Visible = true;
    ChartButtons Buttons;
    int NewVizirIndex = 0; // requested point
    int VizirIndex = 0;    // point the read-out shows
    int BarPosition = 1000;
    TimeAxisFormat Format;

    ChartPage();

    // ---- cursor, zoom and scroll
    // Keeps NewVizirIndex on a visible point; false when there are no points.
    bool CheckVizir();
    // The percentage zoom of the charts' time axis, then the zoom event.
    void ZoomBy(double percent);
    // The zoom event (also after a mouse rectangle): every chart takes the range.
    void Zoom(TimeRange range);
    void BtZoomClick();
    void BtUnZoomClick();
    void BtDelZoomClick();
    // Step buttons; false when the cursor did not move.
    bool BtLeftVizirClick();
    bool BtRightVizirClick();
    // Right button at a time on a chart; false after the last point.
    bool RightClick(double key);
    // The operator moved the scroll bar to a position 0..1000.
    void HorizBarChange(int position);
    BarSteps HorizBarSteps() const;
    // Whether the scroll bar may be used with the range as it stands.
    bool HorizBarEnabled() const;
    // A click on an event row at that time; false (nothing changed) when the event precedes
    // every row.
    bool GridClick(double eventKey);
    // Step 6 of the layout: the cursor nudged by the step buttons so that it is shown again.
    void NudgeCursor();

    // ---- options
    void SetMinMaxY();
    void ApplyFixedRanges();
    void ShowLineClick(int row, bool ticked);
    // The marks shown on channel series m.
    bool ChannelMarks(int m) const { return Options.MarkPoint[m] || Options.CBMark; }
    // MarkPoint row changed: CBMark follows (ticked exactly when every row is).
    void MarkPointClick(int row, bool ticked);
    void CBMarkClick(bool on);
    ChartLayout Layout() const;

    // ---- after every change
    struct Settled {
        bool points = false;            // the cursor stands on a point
        std::optional<double> gridTime; // the event grid moves to this time
        bool barSynced = false;         // BarPosition was set from the axis
    };
    Settled Settle(ChartOrigin origin);
    // The values at the shown cursor (only when there are points).
    CursorValues ValuesAt(int index) const;

private:
    std::optional<AxisRange> DataExtent3() const { return extent3_; } // DBChart3's time extent
    bool SettleCursor(); // CheckVizir, the shown index, SetBt
    void SyncHorizBar();
    void Shift(double by);

    ChartData data_;
    TimeRange period_;
    bool zoomedIn_ = false; // a zoom-in waits for the next settle
    std::optional<AxisRange> extent3_;
    std::array<std::optional<AxisRange>, kChannelCount> channelExtent_{};
    std::array<std::optional<AxisRange>, kTmsCount> tmsExtent_{};
};

} // namespace info
