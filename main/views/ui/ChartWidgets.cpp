#include "main/views/ui/ChartWidgets.h"

#include "main/views/ChartText.h"
#include "main/views/WellLoad.h"
#include "platform/qt/text.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>

namespace info {

namespace {
constexpr int kMinZoomWidth = 4; // pixels: a narrower rectangle is a click
}

TimeChart::TimeChart(QWidget* parent) : QCustomPlot(parent) {
    setSelectionRectMode(QCP::srmCustom);
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent*) { RectAccepted(rect); });
    // The cursor repaints alone on its own buffer, above the graphs and below the axes.
    addLayer(QString::fromLatin1(kCursorLayer), layer(QStringLiteral("main")), limAbove);
    layer(QString::fromLatin1(kCursorLayer))->setMode(QCPLayer::lmBuffered);
    cursor_ = new CursorLine(this);
}

void TimeChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        emit rightPressed(event->pos());
        return;
    }
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mousePressEvent(event);
}

void TimeChart::wheelEvent(QWheelEvent* event) {
    event->ignore(); // no wheel zoom
}

void TimeChart::RectAccepted(const QRect& rect) {
    const QRect plot = axisRect()->rect();
    const QRect r = rect.normalized().intersected(plot);
    if (r.width() < kMinZoomWidth)
        return;
    emit zoomRequested(xAxis->pixelToCoord(r.left()), xAxis->pixelToCoord(r.right()));
}

// ---- cursor line

CursorLine::CursorLine(QCustomPlot* plot)
    : QCPLayerable(plot, QString::fromLatin1(kCursorLayer)) {}

void CursorLine::Set(double key, const QColor& colour) {
    key_ = key;
    colour_ = colour;
}

int CursorLine::X() const {
    if (std::isnan(key_))
        return -1;
    return static_cast<int>(std::lround(parentPlot()->xAxis->coordToPixel(key_)));
}

void CursorLine::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false);
}

void CursorLine::draw(QCPPainter* painter) {
    const QRect r = parentPlot()->axisRect()->rect();
    const int x = X();
    if (x < r.left() || x > r.right())
        return;
    painter->setPen(QPen(colour_, 1, Qt::DotLine));
    painter->drawLine(QPoint(x, r.top()), QPoint(x, r.bottom()));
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
    int lastRight = std::numeric_limits<int>::min();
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
    return platform::qtText(FormatPattern(ChartKeyTime(tick), pattern_));
}

// ---- text boxes beside the charts

int ChartRowHeight(const QWidget* w) {
    return std::max(18, w->fontMetrics().height() + 2);
}

void SetTextLines(QTextEdit* box, const std::vector<std::pair<QString, QColor>>& lines,
                  int height) {
    box->clear();
    QTextCursor cursor(box->document());
    QTextBlockFormat row;
    row.setLineHeight(height, QTextBlockFormat::FixedHeight);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.setBlockFormat(row);
        QTextCharFormat f;
        f.setForeground(lines[i].second);
        cursor.insertText(lines[i].first, f);
    }
}

} // namespace info
