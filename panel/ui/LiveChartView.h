#pragma once
// Draws the panel's charts (panel/LiveCharts.h) with QCustomPlot: a live chart against the
// time of day, and the current-limit curve of the motor page.
#include "panel/LiveCharts.h"

#include <qcustomplot.h>

namespace panel {

class LiveChartView : public QCustomPlot {
    Q_OBJECT
public:
    explicit LiveChartView(LiveChart& chart, QWidget* parent = nullptr);
    // Draws the chart's changes since the last call; a chart that has plotted long enough
    // loses its oldest point at each redraw.
    void Sync();
    LiveChart& Chart() const { return chart_; }

private:
    void SyncSeries();
    void SyncAxes();
    void SyncMarks();

    LiveChart& chart_;
    unsigned revision_ = ~0U;
};

class AcxChartView : public QCustomPlot {
    Q_OBJECT
public:
    explicit AcxChartView(const AcxChart& chart, QWidget* parent = nullptr);
    void Sync();

private:
    const AcxChart& chart_;
    unsigned revision_ = ~0U;
};

} // namespace panel
