/*
 * Draws three kinds of chart from data objects held by reference: live series over time, a single
 * curve and a pie. Each view's Sync compares the chart's revision with the one last shown and does
 * nothing when they match, so a change to the data must come with a new revision to be seen. The
 * two plots copy points into QCustomPlot graphs and then set the axes from them; the pie reads its
 * slices afresh at each paint. The charts must outlive their views.
 */
#include "panel/ui/LiveChartView.h"

#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QPainter>

#include <numeric>

namespace panel {

namespace {

// Marks are written beside the points that the time axis shows, at most this many a series.
constexpr int kMostMarks = 200;

// The chart keeps time in milliseconds, while QCustomPlot's date axis counts seconds: 1500 becomes
// 1.5.
double Seconds(std::int64_t ms) {
    return static_cast<double>(ms) / 1000.0;
}

void SmallFonts(QCustomPlot* plot) {
    QFont small = plot->font();
    small.setPointSize(7);
    small.setBold(false);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) {
        axis->setTickLabelFont(small);
        axis->setLabelFont(small);
    }
    plot->legend->setFont(small);
}

// The range of an axis that follows its data: the data, or a unit around a single value.
void Follow(QCPAxis* axis, bool keys, const QCustomPlot* plot) {
    // Joins the ranges of the visible graphs that have data: 2 to 5 and 4 to 9 give 2 to 9. With
    // no such graph the axis keeps its present range.
    bool found = false;
    QCPRange range;
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph* g = plot->graph(i);
        if (!g->visible() || g->data()->isEmpty())
            continue;
        bool ok = false;
        const QCPRange r = keys ? g->getKeyRange(ok) : g->getValueRange(ok);
        if (!ok)
            continue;
        range =
            found ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
        found = true;
    }
    if (!found)
        return;
    // A range of no width cannot be drawn, so a lone value of 7 gets 6 to 8; on the time axis that
    // is a second either way.
    if (range.size() <= 0)
        range = QCPRange(range.lower - 1, range.upper + 1);
    axis->setRange(range);
}

// An axis as the chart has it: following the data, or fixed, its values in the plot's units
// (`scale` of the chart's).
void ApplyAxis(QCPAxis* axis, const ChartAxis& a, bool keys, double scale,
               const QCustomPlot* plot) {
    // Only fixed limits need the scale, as followed data is already in the plot's units: a minimum
    // of 60000 ms at 1/1000 becomes 60 s.
    if (a.automatic)
        Follow(axis, keys, plot);
    else
        axis->setRange(a.min * scale, a.max * scale);
}

} // namespace

LiveChartView::LiveChartView(LiveChart& chart, QWidget* parent)
    : QCustomPlot(parent), chart_(chart) {
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(platform::qtText(chart.timeFormat));
    xAxis->setTicker(ticker);
    // Graph i belongs to series i from here on. SyncSeries looks graphs up by that index, so the
    // list of series must not grow afterwards.
    for (const ChartSeries& s : chart.series) {
        QCPGraph* g = addGraph();
        g->setPen(QPen(platform::qtColour(s.colour), 1.5));
        g->setVisible(false);
    }
    legend->setVisible(true);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    SmallFonts(this);
    setMinimumHeight(120);
}

void LiveChartView::Sync() {
    if (chart_.revision == revision_)
        return;
    revision_ = chart_.revision;
    // The order matters: automatic axes are measured from the graphs that SyncSeries fills, and
    // SyncMarks picks its points by the range that SyncAxes sets.
    SyncSeries();
    SyncAxes();
    SyncMarks();
    replot();
}

void LiveChartView::SyncSeries() {
    // The legend is rebuilt each time, so it lists just the active series, in the order of the
    // chart.
    legend->clearItems();
    for (std::size_t i = 0; i < chart_.series.size(); ++i) {
        const ChartSeries& s = chart_.series[i];
        QCPGraph* g = graph(static_cast<int>(i));
        g->setName(platform::qtText(s.title));
        g->setVisible(s.active);
        if (s.active)
            g->addToLegend();
        QVector<double> keys;
        QVector<double> values;
        keys.reserve(static_cast<qsizetype>(s.points.size()));
        values.reserve(static_cast<qsizetype>(s.points.size()));
        for (const ChartPoint& p : s.points) {
            keys.push_back(Seconds(p.x));
            values.push_back(p.y);
        }
        // The last argument says the keys are already sorted, which spares a sort on each update;
        // the points must therefore stand in ascending time.
        g->setData(keys, values, true);
        g->setScatterStyle(s.marks ? QCPScatterStyle(QCPScatterStyle::ssCircle, 4)
                                   : QCPScatterStyle());
    }
    // Without entries the legend would remain as an empty frame.
    legend->setVisible(legend->itemCount() > 0);
}

void LiveChartView::SyncAxes() {
    yAxis->setLabel(platform::qtText(chart_.left.title));
    ApplyAxis(yAxis, chart_.left, false, 1, this);
    ApplyAxis(xAxis, chart_.bottom, true, 1 / 1000.0, this);
}

// A value mark is the point's value written above it.
void LiveChartView::SyncMarks() {
    // Removes every item on the plot, not just marks, so an item added elsewhere would not last
    // past the next change.
    clearItems();
    for (std::size_t i = 0; i < chart_.series.size(); ++i) {
        const ChartSeries& s = chart_.series[i];
        if (!s.active || !s.marks)
            continue;
        int written = 0;
        // Runs from the last point backwards, so the limit drops the oldest marks: of 250 points
        // in range the latest 200 are written. Points out of range do not count.
        for (auto p = s.points.rbegin(); p != s.points.rend() && written < kMostMarks; ++p) {
            if (!xAxis->range().contains(Seconds(p->x)))
                continue;
            // The plot owns the item from its construction, and clearItems deletes it.
            auto* text = new QCPItemText(this);
            text->position->setCoords(Seconds(p->x), p->y);
            text->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
            text->setText(QString::number(p->y));
            text->setColor(platform::qtColour(s.colour));
            ++written;
        }
    }
}

AcxChartView::AcxChartView(const AcxChart& chart, QWidget* parent)
    : QCustomPlot(parent), chart_(chart) {
    QCPGraph* g = addGraph();
    g->setName(QStringLiteral("АСХ"));
    g->setPen(QPen(Qt::red, 1.5));
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 5));
    // The new row at the top moves the axes down and makes room for the title.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0,
                             new QCPTextElement(this, QStringLiteral("Кривая ограничения тока"),
                                                QFont(font().family(), 9, QFont::Bold)));
    // Both titles are read once, here; Sync does not refresh them.
    xAxis->setLabel(platform::qtText(chart.bottom.title));
    yAxis->setLabel(platform::qtText(chart.left.title));
    SmallFonts(this);
    setMinimumHeight(150);
}

void AcxChartView::Sync() {
    if (chart_.revision == revision_)
        return;
    revision_ = chart_.revision;
    QVector<double> keys;
    QVector<double> values;
    for (const ChartPoint& p : chart_.points) {
        keys.push_back(static_cast<double>(p.x));
        values.push_back(p.y);
    }
    // Here false makes QCustomPlot sort the points by key, so they may come in any order.
    graph(0)->setData(keys, values, false);
    // The axes come after setData, since an automatic one is measured from the graph.
    ApplyAxis(xAxis, chart_.bottom, true, 1, this);
    ApplyAxis(yAxis, chart_.left, false, 1, this);
    replot();
}

PieChartView::PieChartView(const PieChart& chart, QWidget* parent)
    : QWidget(parent), chart_(chart) {
    setMinimumSize(200, 120);
}

void PieChartView::Sync() {
    if (chart_.revision == revision_)
        return;
    revision_ = chart_.revision;
    update();
}

// The slices from the top clockwise, each with its legend line: colour, name and value.
void PieChartView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Negative values count as zero here and in the slice angles, though the legend still prints
    // them as they are.
    const double total =
        std::accumulate(chart_.slices.begin(), chart_.slices.end(), 0.0,
                        [](double sum, const PieSlice& s) { return sum + std::max(s.value, 0.0); });
    // The pie keeps to the left half and the legend gets the rest: a widget of 200 by 120 gives
    // min(100, 120) - 8 = 92.
    const int side = std::min(width() / 2, height()) - 8;
    if (side <= 0)
        return;
    const QRect pie(4, (height() - side) / 2, side, side);
    // With nothing to divide, a grey outline stands in for the slices and the legend is still
    // drawn.
    if (total <= 0) {
        painter.setPen(Qt::gray);
        painter.drawEllipse(pie);
    }
    // Qt measures pie angles in sixteenths of a degree, anticlockwise from three o'clock, so 90 *
    // 16 is the top.
    int start = 90 * 16;
    const int lineHeight = painter.fontMetrics().height() + 2;
    int y = (height() - lineHeight * static_cast<int>(chart_.slices.size())) / 2;
    for (const PieSlice& s : chart_.slices) {
        const QColor colour = platform::qtColour(s.colour);
        painter.setPen(Qt::black);
        painter.setBrush(colour);
        if (total > 0) {
            // A full circle is 360 * 16 = 5760, and a negative span runs clockwise. A value of 1
            // in a total of 4 gives -1440, taking the slice from the top to three o'clock.
            const int span = -static_cast<int>(std::lround(std::max(s.value, 0.0) / total * 5760));
            painter.drawPie(pie, start, span);
            // Adding the rounded span makes the next slice begin exactly where this one ends.
            start += span;
        }
        painter.drawRect(side + 16, y + 3, 10, 10);
        painter.drawText(side + 32, y + lineHeight - 4,
                         platform::qtText(s.label) + QStringLiteral(": ") +
                             QString::number(s.value));
        y += lineHeight;
    }
}

} // namespace panel
