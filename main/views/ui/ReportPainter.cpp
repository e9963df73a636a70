/*
 * Draws laid-out report pages through QPainter and prints whole documents. Text is measured and
 * drawn with the same ReportFont, so lines broken by the measured widths fit when painted. Chart
 * bands become off-screen QCustomPlot objects, built on first use and drawn again on later paints.
 * PrintReport has the layout count the pages, then scales each one from report units to the paper
 * and passes it to ReportPainter.
 */
#include "main/views/ui/ReportPainter.h"

#include "main/views/ChartReport.h"
#include "main/views/ui/ChartWidgets.h"
#include "platform/qt/colour.h"
#include "platform/qt/text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <qcustomplot.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

namespace info {

namespace {

// Texts are drawn ten times finer than report units, so that fractional point sizes keep their
// size on every device.
constexpr double kFine = 10.0;

// Points become report units through kReportDpi, then fine units through kFine, because
// setPixelSize takes whole numbers only. If kReportDpi were 100, 7.5 points would be 10.42 units:
// stored as 104 fine pixels, where whole units would leave just 10.
QFont ReportFont(const TextStyle& style) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStretch(QFont::SemiCondensed);
    f.setPixelSize(static_cast<int>(std::lround(style.size * kReportDpi / 72.0 * kFine)));
    f.setBold(style.bold);
    return f;
}

// The layout has broken every text into lines that fit their boxes; a text that still does not
// fit runs past its box rather than losing a character.
int TextFlags(const TextStyle& style) {
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    switch (style.align) {
    case Align::Left:
        return flags | Qt::AlignLeft;
    case Align::Center:
        return flags | Qt::AlignHCenter;
    case Align::Right:
        return flags | Qt::AlignRight;
    }
    return flags;
}

QCPAxis* ValueAxis(QCustomPlot& plot, bool right) {
    return right ? plot.yAxis2 : plot.yAxis;
}

// A channel number of 0 or more picks from d.channel, a negative one picks from d.tms by s.tms;
// the index used must lie within its container.
void AddSeries(QCustomPlot& plot, const ChartReport& report, const PrintSeries& s) {
    if (!s.visible || !report.data)
        return;
    const ChartData& d = *report.data;
    const std::vector<double>& y = s.channel >= 0 ? d.channel[static_cast<std::size_t>(s.channel)]
                                                  : d.tms[static_cast<std::size_t>(s.tms)];
    // The graph registers itself with the plot of its axes, which then owns and deletes it.
    auto* g = new MarkedGraph(plot.xAxis, ValueAxis(plot, s.rightAxis));
    g->setPen(QPen(platform::qtColour(s.colour), 1));
    g->setName(platform::qtText(s.name));
    g->setLineStyle(report.stepped ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    g->SetMarks(s.marks);
    QVector<QCPGraphData> points;
    points.reserve(static_cast<qsizetype>(std::min(d.x.size(), y.size())));
    // Stops at the shorter of the two series, so every point has both a time and a value.
    for (std::size_t i = 0; i < d.x.size() && i < y.size(); ++i)
        points.push_back({d.x[i], y[i]});
    // The flag declares the points already sorted, so d.x must be ascending: QCustomPlot searches
    // the keys by bisection.
    g->data()->set(points, true);
}

// A plot made from the copy of one chart. All bands share the same axis margins, so the plot
// areas line up down the page.
std::unique_ptr<QCustomPlot> MakePlot(const ChartReport& report, Chart c) {
    const PrintChart& chart = report.charts[static_cast<std::size_t>(c)];
    auto plot = std::make_unique<QCustomPlot>();
    plot->setBackground(Qt::white);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(9);
    auto* rect = plot->axisRect();
    // Automatic margins would grow with each chart's own labels and break the alignment between
    // bands.
    rect->setAutoMargins(QCP::msNone);
    rect->setMargins(QMargins(62, 3, 54, c == Chart::DBChart8 ? 32 : 3));
    QSharedPointer<PatternTicker> ticker(new PatternTicker);
    ticker->setDateTimeSpec(Qt::UTC); // keys are naive local times read as UTC
    ticker->SetPattern(report.format.labels);
    plot->xAxis->setTicker(ticker);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->yAxis2}) {
        axis->setTickLabelFont(small);
        axis->setLabelFont(small);
    }
    plot->xAxis->setRange(report.time.min, report.time.max);
    plot->xAxis->setTickLabels(chart.timeLabels);
    if (chart.timeLabels)
        plot->xAxis->setLabel(platform::qtText(report.format.title));
    plot->yAxis->setLabel(platform::qtText(chart.leftTitle));
    plot->yAxis->setRange(chart.left.min, chart.left.max);
    plot->yAxis->grid()->setVisible(chart.leftGrid);
    // This chart loses the tick marks and numbers of its left axis; the title stays, and so do the
    // grid lines where the chart asks for them.
    if (c == Chart::DBChart8) {
        plot->yAxis->setTickLabels(false);
        plot->yAxis->setTicks(false);
    }
    // QCustomPlot hides the second value axis by default, so it appears only for a chart that has
    // a right range.
    if (chart.right) {
        plot->yAxis2->setVisible(true);
        plot->yAxis2->setLabel(platform::qtText(chart.rightTitle));
        plot->yAxis2->setRange(chart.right->min, chart.right->max);
        plot->yAxis2->grid()->setVisible(chart.rightGrid);
    }
    for (const PrintSeries& s : chart.series)
        AddSeries(*plot, report, s);
    return plot;
}

// Remembers each text's width per font: a report's values repeat from row to row.
class PainterMeasure final : public TextMeasure {
public:
    double Width(std::string_view utf8, const TextStyle& style) const override {
        Font& font = FontOf(style);
        if (const auto it = font.widths.find(utf8); it != font.widths.end())
            return it->second;
        const double width = font.metrics.horizontalAdvance(platform::qtText(utf8)) / kFine;
        font.widths.emplace(std::string(utf8), width);
        return width;
    }
    double LineSpacing(const TextStyle& style) const override {
        return FontOf(style).metrics.lineSpacing() / kFine;
    }

private:
    // The transparent hash lets find take a string_view directly, so a std::string is built only
    // for a text not met before.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    struct Font {
        QFontMetricsF metrics;
        std::unordered_map<std::string, double, Hash, std::equal_to<>> widths;
    };
    // The key leaves out colour and alignment because ReportFont does not use them. The returned
    // reference stays valid as more fonts are added, since std::map does not move its entries.
    Font& FontOf(const TextStyle& style) const {
        const auto key = std::pair(style.size, style.bold);
        auto it = fonts_.find(key);
        if (it == fonts_.end())
            it = fonts_.emplace(key, Font{QFontMetricsF(ReportFont(style)), {}}).first;
        return it->second;
    }

    // Filled from const methods and without a lock, so one measure must not be used from two
    // threads at once.
    mutable std::map<std::pair<double, bool>, Font> fonts_;
};

} // namespace

std::shared_ptr<const TextMeasure> ReportTextMeasure() {
    return std::make_shared<PainterMeasure>();
}

ReportPainter::ReportPainter(std::shared_ptr<const ReportDocument> document)
    : document_(std::move(document)) {}

// Defined here, where QCustomPlot is a complete type, because the unique_ptrs in plots_ need that
// to delete their plots.
ReportPainter::~ReportPainter() = default;

// Charts go first because each plot fills its box with white and would cover lines or texts drawn
// before it. The outer save and restore give the caller back its own scale, pen and font.
void ReportPainter::Paint(QCPPainter& painter, const ReportPage& page) {
    painter.save();
    for (const PageChart& chart : page.charts) {
        if (QCustomPlot* plot = Plot(chart.chart)) {
            painter.save();
            painter.translate(chart.box.x, chart.box.y);
            // The size is cut to whole units, so a box 150.7 wide gets a plot 150 wide.
            plot->toPainter(&painter, static_cast<int>(chart.box.w), static_cast<int>(chart.box.h));
            painter.restore();
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PageLine& line : page.lines) {
        painter.setPen(QPen(platform::qtColour(line.colour), 0.8));
        painter.drawLine(QLineF(line.x1, line.y1, line.x2, line.y2));
    }
    // From here coordinates are in fine units. Boxes are multiplied by the same factor, so a text
    // at x 12.5 is drawn at 125 and lands on 12.5 again, while its font keeps the finer size.
    painter.scale(1 / kFine, 1 / kFine);
    for (const PageText& t : page.texts) {
        painter.setFont(ReportFont(t.style));
        painter.setPen(platform::qtColour(t.style.colour));
        const QRectF box(t.box.x * kFine, t.box.y * kFine, t.box.w * kFine, t.box.h * kFine);
        painter.drawText(box, TextFlags(t.style), platform::qtText(t.text));
    }
    painter.restore();
}

// Builds the plot on first use and keeps it, so later changes to the chart report do not show in
// it. Without chart data the entry stays null, Paint leaves the band out and the next call tries
// again. The number must be a valid Chart, as MakePlot indexes with it unchecked.
QCustomPlot* ReportPainter::Plot(int chart) {
    std::unique_ptr<QCustomPlot>& plot = plots_[chart];
    if (!plot && document_->Charts())
        plot = MakePlot(*document_->Charts(), static_cast<Chart>(chart));
    return plot.get();
}

bool PrintReport(ReportDocument& document, QPrinter& printer) {
    ReportLayout& layout = document.Layout();
    const int pages = layout.CountPages();
    // Report units count from the paper's corner, and the report keeps its own margins.
    const PageGeometry& geometry = document.Definition().page;
    // Size and orientation are set before begin, which already starts the first page.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(geometry.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    QCPPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Each call adds its flag to the earlier ones. Non-cosmetic mode gives zero-width pens a real
    // width, so they scale with the page instead of staying one device pixel thin.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNonCosmetic);
    // The empty deleter makes this a mere view of the document: the caller owns it, and it
    // outlives the local painter.
    ReportPainter report(std::shared_ptr<const ReportDocument>(&document, [](auto*) {}));
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    for (int n = 1; n <= pages; ++n) {
        // The first page is already open after begin; asking for a new one there would put out a
        // blank sheet.
        if (n > 1 && !printer.newPage())
            return false;
        const ReportPage page = layout.Page(n);
        painter.save();
        // The smaller ratio keeps the whole page on the paper in its proportions. Paper of 4960 by
        // 7016 pixels and a page of 800 by 1100 units give 6.2 and about 6.38, so 6.2 is used.
        const double scale =
            std::min(paper.width() / page.geometry.width, paper.height() / page.geometry.height);
        painter.scale(scale, scale);
        report.Paint(painter, page);
        painter.restore();
    }
    // The painter is ended first because finishing the last page can itself fail, and the state
    // read afterwards then shows it.
    return painter.end() && printer.printerState() != QPrinter::Error;
}

} // namespace info
