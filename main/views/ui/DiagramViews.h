#pragma once
// The diagram page's charts: the pie "Наработка" (ChartOffOn) and the horizontal bars
// "Неисправности" (ChartErr) and "Команды" (ChartCm); and the automatic value ranges of the
// time charts.
#include "main/views/Diagrams.h"

#include <qcustomplot.h>

#include <QStringList>
#include <QWidget>

#include <array>
#include <vector>

namespace info {

// Pie painted with QPainter: title on top, slices largest first with the largest pulled out,
// the legend below ("label  share %").
class PieChart : public QWidget {
    Q_OBJECT
public:
    explicit PieChart(const QString& title, QWidget* parent = nullptr);

    // Slices in the order to draw them (PieOrder); empty clears the chart.
    void SetSlices(std::vector<PieSlice> slices);
    const std::vector<PieSlice>& Slices() const { return slices_; }
    QStringList LegendTexts() const;
    QSize sizeHint() const override { return {320, 320}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF DrawLegend(QPainter& p, const QRectF& area) const;
    void DrawPie(QPainter& p, const QRectF& area) const;
    double Total() const;

    QString title_;
    std::vector<PieSlice> slices_;
};

// Horizontal bars: entry k at position k, its count as value, its name on the bar axis, its
// own colour.
class HorizBarChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit HorizBarChart(const QString& title, QWidget* parent = nullptr);

    void SetBars(const std::vector<Ev>& bars);
    void Clear() { SetBars({}); }
    const std::vector<Ev>& Bars() const { return bars_; }

private:
    std::vector<Ev> bars_;
    QSharedPointer<QCPAxisTickerText> names_;
};

// The page "Диаграммы": the pie, the command bars and the fault bars side by side.
class DiagramPage : public QWidget {
    Q_OBJECT
public:
    explicit DiagramPage(QWidget* parent = nullptr);

    // After the diagram build of a load.
    void Show(const DiagramData& data);
    void Clear() { Show({}); }

    PieChart* ChartOffOn;
    HorizBarChart* ChartCm;
    HorizBarChart* ChartErr;
};

// SetMinMaxY on the charts: axes in ChartAxis order (a null entry is an axis the page lacks).
// Data of each axis: the visible graphs whose value axis it is.
void SetMinMaxY(const std::array<QCPAxis*, ChartAxisCount>& axes);

} // namespace info
