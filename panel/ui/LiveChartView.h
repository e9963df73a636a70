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
    // Draws the chart's changes since the last call.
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

// Page 0's pie diagram of the motor's, the idle and the fault hours.
class PieChartView : public QWidget {
    Q_OBJECT
public:
    explicit PieChartView(const PieChart& chart, QWidget* parent = nullptr);
    void Sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PieChart& chart_;
    unsigned revision_ = ~0U;
};

} // namespace panel
