#pragma once
// The diagram page's data: operating time by state (pie "Наработка"), fault counts and command
// counts (bars), and the automatic value ranges of the time charts.
#include "main/views/Timeline.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace info {

class TCfg;

// ---- pie "Наработка"

struct PieSlice {
    std::string label;
    TColor colour = UnknownColour;
    double value = 0; // days
    bool operator==(const PieSlice&) const = default;
};

// A slice per sum above zero, in the order no power, stopped, running, unclear.
std::vector<PieSlice> PieSlices(const StateSums& sums);
// As the chart shows them: largest first; equal values keep their order.
std::vector<PieSlice> PieOrder(std::vector<PieSlice> slices);
// A share in per cent as "##0.# %" with the decimal comma: 50 -> "50 %", 33.333 -> "33,3 %".
std::string PercentText(double percent);
// Legend entry: the label, then its share of the total.
std::string PieLegendText(const PieSlice& slice, double total);
// Share of the largest slice's radius by which it is pulled out of the pie.
constexpr double PieExplode = 0.15;

// ---- bars "Неисправности" and "Команды"

struct Ev {
    int count = 0;
    std::string name;
    TColor colour = 0; // used by the command bars only
    bool operator==(const Ev&) const = default;
};

// Inserts before the first entry whose count is less than or equal: largest count first, and
// among equal counts the one inserted later first.
void InsertByCount(std::vector<Ev>& list, Ev entry);

constexpr TColor FaultBarColour = MakeTColor(255, 128, 128);
constexpr int FaultBufKod = 11; // record code of the buffer whose bits are the faults
constexpr int FaultGroup = 6;   // "Неисправности"

// Entry k is bar k (position k on the bar axis).
std::vector<Ev> FaultBars(const TCfg& cfg);
std::vector<Ev> CommandBars(const TCfg& cfg);

// Everything the diagram page shows after a load.
struct DiagramData {
    std::vector<PieSlice> pie; // in PieOrder
    std::vector<Ev> faults;
    std::vector<Ev> commands;
};

// Diagram build, once after the record loop (the timeline closed).
DiagramData BuildDiagrams(const StateTimeline& timeline, const TCfg& cfg);

// ---- value ranges of the time charts

// The ten value axes, in the order they are set.
enum class ChartAxis : std::size_t {
    Chart1Left,
    Chart2Left,
    Chart3Left,
    Chart4Left,
    Chart4Right, // fixed 0 to 3
    Chart3Right, // fixed 0 to 8: the timeline and the fault markers
    Chart1Right,
    Chart5Left,
    Chart6Left,
    Chart7Left,
};
constexpr std::size_t ChartAxisCount = 10;

struct AxisRange {
    double min = 0;
    double max = 0;
    bool operator==(const AxisRange&) const = default;
};

struct AxisState {
    AxisRange range;               // as the axis stands
    std::optional<AxisRange> data; // smallest and largest value of its series; none: no points
};
using ChartAxes = std::array<AxisState, ChartAxisCount>;

// Smallest and largest of the values, gaps (NaN) left out; nullopt when there is none.
std::optional<AxisRange> DataExtent(std::span<const double> values);
// Merges two extents.
std::optional<AxisRange> Widen(std::optional<AxisRange> a, std::optional<AxisRange> b);

// Each free axis is set to its data widened by a tenth of its current span on both sides; the
// two fixed axes get their ranges. An axis without points keeps its range; data that would give
// an empty range is widened by 1 on both sides.
void SetMinMaxY(ChartAxes& axes);

} // namespace info
