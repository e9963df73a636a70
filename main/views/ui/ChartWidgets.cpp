/*
 * Widgets that draw the chart page and report mouse requests on it without acting on them. A drag
 * or a right click on a chart leaves as a signal, and the receiver decides on the new range or
 * cursor time. The cursor line keeps a time, not a pixel, and is placed again after each replot,
 * so it stays right when the range or size changes. The text widgets compare new content with the
 * old and skip the repaint when nothing changed.
 */
#include "main/views/ui/ChartWidgets.h"

#include "main/views/ChartText.h"
#include "main/views/WellLoad.h"
#include "platform/qt/text.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace info {

namespace {
constexpr int kMinZoomWidth = 4; // pixels: a narrower rectangle is a click
}

TimeChart::TimeChart(QWidget* parent) : QCustomPlot(parent) {
    // In custom mode QCustomPlot only draws the rectangle and reports it; it neither zooms nor
    // selects by itself.
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { RectAccepted(rect); });
    cursor_ = new CursorLine(this);
    connect(this, &QCustomPlot::afterReplot, cursor_, &CursorLine::Follow);
}

void TimeChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The base class does not see the right button, so it cannot start a rectangle with it.
        event->accept();
        emit rightPressed(event->pos());
        return;
    }
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mousePressEvent(event);
}

void TimeChart::wheelEvent(QWheelEvent* event) {
    // An ignored event goes on to the parent widget, so a scrolling parent can still use the
    // wheel.
    event->ignore(); // no wheel zoom
}

void TimeChart::RectAccepted(const QRect& rect) {
    const QRect plot = axisRect()->rect();
    // A drag to the left or upwards gives a negative size, hence normalized(). The part outside
    // the plot is cut off before the width is tested.
    const QRect r = rect.normalized().intersected(plot);
    if (r.width() < kMinZoomWidth)
        return;
    emit zoomRequested(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
}

// ---- cursor line

CursorLine::CursorLine(QCustomPlot* plot) : QWidget(plot), plot_(plot) {
    setAttribute(Qt::WA_TransparentForMouseEvents); // the chart takes the clicks
    hide();
}

void CursorLine::Set(double key, const QColor& colour) {
    const bool recolour = colour != colour_;
    key_ = key;
    colour_ = colour;
    Follow();
    // Moving the widget does not ensure that its content is painted again, so a new colour needs
    // its own update.
    if (recolour)
        update();
}

int CursorLine::X() const {
    if (std::isnan(key_))
        return -1;
    return static_cast<int>(std::lround(plot_->xAxis->coordToPixel(key_)));
}

void CursorLine::Follow() {
    const QRect r = plot_->axisRect()->rect();
    const int x = X();
    // The -1 that X() returns for no line falls left of the plot, so this test hides it together
    // with times outside the visible range.
    if (x < r.left() || x > r.right() || r.height() <= 0) {
        hide();
        return;
    }
    setGeometry(x, r.top(), 1, r.height());
    show();
}

void CursorLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(colour_, 1, Qt::DotLine));
    p.drawLine(0, 0, 0, height() - 1);
}

// ---- read-out line

ReadoutLabel::ReadoutLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ReadoutLabel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    update();
}

QSize ReadoutLabel::sizeHint() const {
    // The size depends on the font and never on the text, which is why setText has no need to
    // start a new layout.
    return {fontMetrics().averageCharWidth() * 16, fontMetrics().height()};
}

void ReadoutLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

// ---- value marks

MarkedGraph::MarkedGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void MarkedGraph::draw(QCPPainter* painter) {
    QCPGraph::draw(painter);
    if (!marks_ || data()->isEmpty())
        return;
    const QCPRange keys = keyAxis()->range();
    const QFontMetrics fm(painter->font());
    painter->setPen(pen().color());
    // Points come in key order, so remembering the right edge of the last printed label is enough.
    // If it is 120, a label starting at 122 is left out and one starting at 123 is printed.
    int lastRight = std::numeric_limits<int>::min();
    // With false, the search leaves out the neighbouring points just beyond the visible range.
    for (auto it = data()->findBegin(keys.lower, false), end = data()->findEnd(keys.upper, false);
         it != end; ++it) {
        if (std::isnan(it->value))
            continue;
        const QPointF p = coordsToPixels(it->key, it->value);
        const QString text = platform::qtText(MarkText(it->value));
        const int w = fm.horizontalAdvance(text);
        const int left = static_cast<int>(p.x()) - w / 2;
        if (left <= lastRight + 2)
            continue; // would overlap the previous label
        painter->drawText(QPoint(left, static_cast<int>(p.y()) - 3), text);
        lastRight = left + w;
    }
}

// ---- time labels

QString PatternTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    // The base class still chooses where the ticks stand; only their text is replaced.
    return platform::qtText(FormatPattern(ChartKeyTime(tick), pattern_));
}

// ---- text boxes beside the charts

int ChartRowHeight(const QWidget* w) {
    return std::max(18, w->fontMetrics().height() + 2);
}

ColourLines::ColourLines(int rows, int rowHeight, const QColor& background, QWidget* parent)
    : QWidget(parent), rowHeight_(rowHeight), background_(background) {
    setFixedHeight(rows * rowHeight);
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ColourLines::SetLines(Lines lines) {
    if (lines == lines_)
        return;
    lines_ = std::move(lines);
    update();
}

void ColourLines::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const QRect row(2, static_cast<int>(i) * rowHeight_, width() - 2, rowHeight_);
        p.setPen(lines_[i].second);
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(lines_[i].first, Qt::ElideRight, row.width()));
    }
}

} // namespace info
