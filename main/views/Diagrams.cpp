/*
 * Works out what the diagram page draws. BuildDiagrams turns the timeline's sums into ordered pie
 * slices, and the counters in the configuration into fault and command bars with the largest count
 * first. Separately, DataExtent and Widen find extents of values, the form in which SetMinMaxY
 * expects each axis's data. Nothing is kept between calls here, but SetMinMaxY changes the axes it
 * is given, and its result depends on the range they had before.
 */
#include "main/views/Diagrams.h"

#include "main/store/O_cfg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace info {

// ---- pie

std::vector<PieSlice> PieSlices(const StateSums& sums) {
    const PieSlice table[] = {
        {"Нет питания", NoPowerColour, sums.noPower},
        {"ВД стоит", StoppedColour, sums.stopped},
        {"ВД работает", RunningColour, sums.running},
        {"Не понятно", UnknownColour, sums.unknown},
    };
    std::vector<PieSlice> slices;
    for (const PieSlice& s : table)
        if (s.value > 0)
            slices.push_back(s);
    return slices;
}

std::vector<PieSlice> PieOrder(std::vector<PieSlice> slices) {
    std::stable_sort(slices.begin(), slices.end(),
                     [](const PieSlice& a, const PieSlice& b) { return a.value > b.value; });
    return slices;
}

std::string PercentText(double percent) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", percent);
    std::string text = buf;
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    // A small negative value such as -0.04 prints as "-0.0" and has just been cut to "-0".
    if (text == "-0")
        text = "0";
    std::replace(text.begin(), text.end(), '.', ',');
    return text + " %";
}

std::string PieLegendText(const PieSlice& slice, double total) {
    // A total of zero gives "0 %" instead of a division by zero.
    const double share = total > 0 ? slice.value * 100.0 / total : 0.0;
    return slice.label + " " + PercentText(share);
}

// ---- bars

void InsertByCount(std::vector<Ev>& list, Ev entry) {
    // Relies on the list being in falling order already. When every count is larger, the search
    // gives end() and the entry is appended.
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const Ev& e) { return e.count <= entry.count; });
    list.insert(at, std::move(entry));
}

std::vector<Ev> FaultBars(const TCfg& cfg) {
    std::vector<Ev> list;
    int index = 0;
    if (!cfg.FindBuf(FaultBufKod, index))
        return list;
    const TBufPar& F = *cfg.Bufs[static_cast<std::size_t>(index)];
    // Member 0 is left out; a buffer with fewer members ends the loop early.
    for (std::size_t i = 1; i <= 9 && i < F.members.size(); ++i) {
        if (!F.members[i])
            continue;
        for (const TPar* P : F.members[i]->links) {
            if (P && P->Shown() && P->gr == FaultGroup && P->counter > 0 && P->msg != 0 &&
                P->inProtocol)
                InsertByCount(list, {P->counter, P->GetShort(), FaultBarColour});
        }
    }
    return list;
}

std::vector<Ev> CommandBars(const TCfg& cfg) {
    std::vector<Ev> list;
    for (const auto& B : cfg.Bufs) {
        // Here member 0 holds the count, the one that FaultBars leaves out. A buffer without
        // members gives no bar.
        const TPar* R = B->members.empty() ? nullptr : B->members[0];
        if (R && R->Shown() && R->counter > 0 && (B->Ftag & ibCommand) && R->inProtocol)
            InsertByCount(list, {R->counter, R->GetShort(), ToTColor(B->color)});
    }
    return list;
}

DiagramData BuildDiagrams(const StateTimeline& timeline, const TCfg& cfg) {
    return {PieOrder(PieSlices(timeline.Sums())), FaultBars(cfg), CommandBars(cfg)};
}

// ---- value ranges

std::optional<AxisRange> DataExtent(std::span<const double> values) {
    std::optional<AxisRange> extent;
    for (double v : values) {
        // Comparisons with NaN are false, so a NaN taken as the first value would stay in the
        // extent.
        if (std::isnan(v))
            continue;
        if (!extent)
            extent = AxisRange{v, v};
        extent->min = std::min(extent->min, v);
        extent->max = std::max(extent->max, v);
    }
    return extent;
}

std::optional<AxisRange> Widen(std::optional<AxisRange> a, std::optional<AxisRange> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return AxisRange{std::min(a->min, b->min), std::max(a->max, b->max)};
}

void SetMinMaxY(ChartAxes& axes) {
    for (std::size_t i = 0; i < axes.size(); ++i) {
        AxisState& axis = axes[i];
        switch (static_cast<ChartAxis>(i)) {
        case ChartAxis::Chart4Right:
            axis.range = {0, 3};
            continue;
        case ChartAxis::Chart3Right:
            axis.range = {0, 8};
            continue;
        default:
            break;
        }
        if (!axis.data)
            continue;
        // The margin comes from the axis as it stands, not from the data, so a repeated call
        // changes the result: data 0 to 10 on an axis of 0 to 100 gives -10 to 20, and a second
        // call gives -3 to 13.
        const double margin = 0.1 * (axis.range.max - axis.range.min);
        AxisRange next{axis.data->min - margin, axis.data->max + margin};
        // A single value 5 on an axis with no span has no margin and would give 5 to 5; it becomes
        // 4 to 6.
        if (!(next.min < next.max))
            next = {axis.data->min - 1, axis.data->max + 1};
        axis.range = next;
    }
}

} // namespace info
