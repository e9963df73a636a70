/*
 * Draws the diagram page, a pie with its legend beside two horizontal bar charts, and fits value
 * axes to the graphs on them. DiagramPage::Show passes one set of data to the three charts, which
 * replace their old content and repaint themselves. The pie is painted by hand from the stored
 * slices, with shares worked out against their total at each paint. The bar charts rebuild their
 * QCustomPlot objects on each new set. SetMinMaxY stands apart from the page: it gathers data
 * extents, has the ranges worked out on plain values, and writes them back to the axes.
 */
#include "main/views/ui/DiagramViews.h"

#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace info {
namespace {

constexpr int kMargin = 8;
// The pie's title stands level with the bar charts' titles (their text elements' margin).
constexpr int kTitleTop = 3;
constexpr int kSwatch = 12;
const QColor kSliceEdge(64, 64, 64);

// Bold and a tenth larger than the given font: 10 points become 11.
QFont TitleFont(QFont font) {
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    return font;
}

} // namespace

// ---- pie

PieChart::PieChart(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    // A child widget does not fill its own background by default; without this the white set in
    // the palette would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
}

// The order of the slices matters: the first one is drawn from twelve o'clock and pulled out, so
// the caller puts the largest first.
void PieChart::SetSlices(std::vector<PieSlice> slices) {
    slices_ = std::move(slices);
    update();
}

double PieChart::Total() const {
    double total = 0;
    for (const PieSlice& s : slices_)
        total += s.value;
    return total;
}

QStringList PieChart::LegendTexts() const {
    QStringList texts;
    for (const PieSlice& s : slices_)
        texts << platform::qtText(PieLegendText(s, Total()));
    return texts;
}

void PieChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.setFont(TitleFont(font()));
    const qreal titleHeight = QFontMetricsF(p.font()).height();
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), kTitleTop, area.width(), titleHeight), Qt::AlignCenter, title_);
    area.setTop(kTitleTop + titleHeight + kMargin);
    p.setFont(font());
    if (slices_.empty())
        return;
    // The legend is laid out before the pie because its height depends on the number of slices;
    // the pie gets the space left above it.
    const QRectF legend = DrawLegend(p, area);
    area.setBottom(legend.top() - kMargin);
    DrawPie(p, area);
}

// The legend box at the bottom, centred; returns where it was drawn.
QRectF PieChart::DrawLegend(QPainter& p, const QRectF& area) const {
    const QFontMetricsF fm(p.font());
    const qreal line = std::max<qreal>(fm.height(), kSwatch) + 4;
    qreal labelWidth = 0, shareWidth = 0;
    // Both columns take the width of their widest text, so the labels line up on the left and the
    // percentages on the right.
    for (const PieSlice& s : slices_) {
        labelWidth = std::max(labelWidth, fm.horizontalAdvance(platform::qtText(s.label)));
        shareWidth = std::max(shareWidth, fm.horizontalAdvance(platform::qtText(
                                              PercentText(s.value * 100.0 / Total()))));
    }
    // The fixed parts add up to 44 pixels: a label column of 60 and a share column of 30 give a
    // box 134 wide.
    const qreal width = 6 + kSwatch + 6 + labelWidth + 14 + shareWidth + 6;
    const qreal height = line * static_cast<qreal>(slices_.size()) + 6;
    const QRectF box(area.center().x() - width / 2, area.bottom() - height, width, height);
    p.setPen(QColor(160, 160, 160));
    p.setBrush(Qt::white);
    p.drawRect(box);
    // Half of the 6 extra pixels of the height go above the first row, the other half stays below
    // the last.
    qreal y = box.top() + 3;
    for (const PieSlice& s : slices_) {
        const qreal mid = y + line / 2;
        p.setPen(kSliceEdge);
        p.setBrush(platform::qtColour(s.colour));
        p.drawRect(QRectF(box.left() + 6, mid - kSwatch / 2.0, kSwatch, kSwatch));
        p.setPen(Qt::black);
        const qreal textLeft = box.left() + 6 + kSwatch + 6;
        p.drawText(QRectF(textLeft, y, labelWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                   platform::qtText(s.label));
        p.drawText(QRectF(box.right() - 6 - shareWidth, y, shareWidth, line),
                   Qt::AlignRight | Qt::AlignVCenter,
                   platform::qtText(PercentText(s.value * 100.0 / Total())));
        y += line;
    }
    return box;
}

// Slices counter-clockwise from twelve o'clock; the first (largest) is pulled out along its
// middle by a share of the radius, so the radius leaves room for it.
void PieChart::DrawPie(QPainter& p, const QRectF& area) const {
    const qreal side = std::min(area.width(), area.height());
    if (side <= 4)
        return;
    const bool explode = slices_.size() > 1;
    // The pulled-out slice reaches radius * (1 + PieExplode) from the centre, and that must equal
    // half the side. With a share of 0.1, a side of 220 gives a radius of 100 and a shift of 10.
    const qreal radius = side / 2 / (explode ? 1 + PieExplode : 1.0);
    const QPointF centre = area.center();
    const double total = Total();
    double start = 90.0;
    for (std::size_t i = 0; i < slices_.size(); ++i) {
        const double span = slices_[i].value * 360.0 / total;
        QPointF c = centre;
        if (i == 0 && explode) {
            const double mid = qDegreesToRadians(start + span / 2);
            // The sine is negated because y grows downwards on the screen. A first slice of one
            // half spans 180 degrees from 90, so its middle is at 180 and it moves straight left.
            c += QPointF(std::cos(mid), -std::sin(mid)) * (PieExplode * radius);
        }
        p.setPen(QPen(kSliceEdge, 1));
        p.setBrush(platform::qtColour(slices_[i].colour));
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        // A full circle is drawn as an ellipse, since drawPie would add a line from the centre to
        // the edge. The limit sits just below 360 to allow for rounding in the division.
        if (span >= 359.999)
            p.drawEllipse(box);
        else
            p.drawPie(box, qRound(start * 16), qRound(span * 16));
        start += span;
    }
}

// ---- bars

HorizBarChart::HorizBarChart(const QString& title, QWidget* parent)
    : QCustomPlot(parent), names_(QSharedPointer<QCPAxisTickerText>::create()) {
    // The plot area occupies the first row of the layout; the inserted row pushes it down and
    // makes room for the title.
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, new QCPTextElement(this, title, TitleFont(font())));
    yAxis->setTicker(names_);
    yAxis->setSubTicks(false);
    yAxis->setTickLength(0, 4);
    yAxis->grid()->setVisible(false);
    auto counts = QSharedPointer<QCPAxisTickerFixed>::create();
    counts->setTickStep(1);
    // When a step of 1 would crowd the axis, the ticker goes over to whole multiples of it, so the
    // labels remain whole counts.
    counts->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
    xAxis->setTicker(counts);
    xAxis->setSubTicks(false);
    SetBars({});
}

void HorizBarChart::SetBars(const std::vector<Ev>& bars) {
    bars_ = bars;
    clearPlottables();
    // The count labels are items, not plottables, so clearing the bars alone would leave the old
    // numbers standing.
    clearItems();
    names_->clear();
    int most = 0;
    for (std::size_t k = 0; k < bars.size(); ++k) {
        const double at = static_cast<double>(k);
        const QColor colour = platform::qtColour(bars[k].colour);
        // Passing the vertical axis as the key axis lays the bars on their side. The new bar
        // registers with the plot, which owns it and deletes it in clearPlottables.
        auto* bar = new QCPBars(yAxis, xAxis);
        bar->setWidth(0.6);
        bar->setPen(QPen(colour.darker(160)));
        bar->setBrush(colour);
        bar->addData(at, bars[k].count);
        names_->addTick(at, platform::qtText(bars[k].name));
        auto* count = new QCPItemText(this);
        // Item coordinates are x then y, so the count comes first here, while addData above takes
        // the bar's place first.
        count->position->setCoords(bars[k].count, at);
        count->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        count->setPadding(QMargins(4, 0, 0, 0));
        count->setText(QString::number(bars[k].count));
        most = std::max(most, bars[k].count);
    }
    // Half a unit is left around the outer bars: three bars give -0.5 to 2.5. With no bars the
    // lower limit of 0.5 keeps the range from collapsing.
    yAxis->setRange(-0.5, std::max<double>(0.5, static_cast<double>(bars.size()) - 0.5));
    // The extra length leaves room for the number behind the longest bar: a highest count of 20
    // gives an axis up to 23.5.
    xAxis->setRange(0, most > 0 ? most * 1.15 + 0.5 : 1);
    xAxis->setTickLabels(!bars.empty());
    replot();
}

// ---- the page

DiagramPage::DiagramPage(QWidget* parent)
    : QWidget(parent), ChartOffOn(new PieChart(QStringLiteral("Наработка"), this)),
      ChartCm(new HorizBarChart(QStringLiteral("Команды"), this)),
      ChartErr(new HorizBarChart(QStringLiteral("Неисправности"), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ChartOffOn, 1);
    layout->addWidget(ChartCm, 1);
    layout->addWidget(ChartErr, 1);
}

void DiagramPage::Show(const DiagramData& data) {
    ChartOffOn->SetSlices(data.pie);
    ChartCm->SetBars(data.commands);
    ChartErr->SetBars(data.faults);
}

// ---- value ranges

void SetMinMaxY(const std::array<QCPAxis*, ChartAxisCount>& axes) {
    // Entries of `state` match `axes` by index. A null axis leaves its entry at the default and is
    // passed over again when the ranges are written back.
    ChartAxes state;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        QCPAxis* axis = axes[i];
        if (!axis)
            continue;
        state[i].range = {axis->range().lower, axis->range().upper};
        for (QCPGraph* graph : axis->graphs()) {
            // graphs() also returns graphs that use the axis as their key axis; their values
            // belong to another scale. Hidden graphs do not influence the range either.
            if (graph->valueAxis() != axis || !graph->visible())
                continue;
            std::vector<double> values;
            values.reserve(static_cast<std::size_t>(graph->data()->size()));
            for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
                values.push_back(it->value);
            // The extent grows over the graphs sharing the axis and covers their whole data, not
            // just the visible time span.
            state[i].data = Widen(state[i].data, DataExtent(values));
        }
    }
    SetMinMaxY(state);
    // Setting a range does not redraw the chart; the caller has to replot for the new ranges to
    // show.
    for (std::size_t i = 0; i < axes.size(); ++i)
        if (axes[i])
            axes[i]->setRange(state[i].range.min, state[i].range.max);
}

} // namespace info
