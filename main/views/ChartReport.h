#pragma once
// The chart report TWRGraf ("Графики параметров"): copies of the eight charts of the chart page
// as bands of one landscape page, taken when the report is launched, with the print adjustments
// (white backgrounds, dark series, no value grids) and the stacking of the printed charts.
#include "main/views/ChartPage.h"
#include "main/views/ReportModel.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace info {

// The stacking of the chart bands QRChart1 .. QRChart7 in their 560-unit column (QRChart8 keeps
// its place), as LayoutCharts stacks the screen charts.
struct PrintChartLayout {
    std::array<bool, kChartCount> enabled{}; // by Chart
    std::array<std::optional<double>, kChartCount> top{}, height{};
    bool stacked = false; // slots were given
    int chart1LeftMargin = 0, chart1RightMargin = 0;
    bool chart1RightGrid = true;
};
PrintChartLayout LayoutPrintCharts(const std::array<bool, kChannelCount>& channelActive,
                                   const std::array<bool, kTmsCount>& tmsActive,
                                   bool chart3Visible);

struct PrintSeries {
    std::string name;
    int channel = -1; // the series of channel m, or
    int tms = -1;     // of telemetry channel k
    bool rightAxis = false;
    TColor colour = 0;
    bool visible = true; // drawn (active on the page and not hidden for print)
    bool marks = false;  // value marks at its points
};

struct PrintChart {
    bool enabled = true;
    std::string leftTitle, rightTitle;
    AxisRange left;
    std::optional<AxisRange> right; // a right axis with labels
    bool timeLabels = false;        // this chart labels the time axis
    bool leftGrid = true, rightGrid = false;
    int leftMargin = 0, rightMargin = 0;
    std::vector<PrintSeries> series;
};

// The copies of the charts: their data as the page holds it, one time range for all.
struct ChartReport {
    std::shared_ptr<const ChartData> data;
    TimeRange time;
    TimeAxisFormat format;                      // of the time range
    bool stepped = true;                        // stair lines
    std::array<PrintChart, kChartCount> charts; // by Chart
};

// What the launcher reads off the screen charts besides the page model.
struct ScreenCharts {
    TimeRange time;                            // DBChart1's time axis
    std::array<AxisRange, kChartCount> left{}; // left axes, by Chart
    AxisRange chart1Right;
    std::array<TColor, kChannelCount> colour{}; // channel series as drawn
};

// DataGraf: the copies of the eight charts with the print adjustments.
ChartReport DataGraf(const ChartPage& page, const ScreenCharts& screen);
// Whether the report may run: the second series of the first chart (Uвс) has points.
bool HasReportPoints(const ChartReport& report);
// LPeriod of the chart report: "c " + start + " по " + end in the system's date-time text.
std::string ChartPeriodText(const TimeRange& time);

class TWRGraf {
public:
    TWRGraf();
    ReportDefinition Report;
    ChartReport Charts;

    BandItem& LPeriod() { return Report.titleBand.Item("LPeriod"); }
    BandItem& LPage() { return Report.pageHeader.Item("LPage"); }
    // QRChart1 .. QRChart8 by Chart.
    BandItem& QRChart(Chart chart);
    // Enables and stacks the chart bands by what the copies draw (LayoutPrintCharts).
    void LayoutPrintCharts(const ChartPage& page);
    std::shared_ptr<ReportDocument> Generate(std::shared_ptr<const TextMeasure> measure) const;
};

} // namespace info
