/*
 * Draws a timeline of coloured states and fault markers as two QCustomPlot plottables that share a
 * base class holding their points. TimelineSeries converts the timeline's points once, through its
 * key function and a colour conversion, and hands each plottable its own vector. On a replot the
 * draw methods read those vectors and the current axis range. Setting or clearing points does not
 * request a replot, so the caller has to do that. The strip needs its points in ascending key
 * order.
 */
#include "main/views/ui/TimelineView.h"

#include "platform/qt/colour.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace info {
namespace {

constexpr double kStarSize = 11;

// Fills from `from` to `to` in one colour up to the strip's height, on whole pixels so that
// neighbouring stretches meet without a seam.
void FillStretch(QCPPainter* painter, const QCPAbstractPlottable& p, double from, double to,
                 const QColor& colour) {
    // Pixel rows grow downwards, so the corner for the strip's height lies above the one for zero;
    // normalized() below turns the pair into a rectangle of positive height.
    const QPointF a = p.coordsToPixels(from, 0);
    const QPointF b = p.coordsToPixels(to, TimelineHeight);
    const QRectF r = QRectF(a, b).normalized();
    // QRect's right column is inclusive, hence the minus one: a stretch from 10.2 to 20.4 fills
    // columns 10 to 19, and the next one starts at 20. A stretch whose ends round to the same
    // column has zero width and paints nothing.
    const QRect pixels(QPoint(int(std::lround(r.left())), int(std::lround(r.top()))),
                       QPoint(int(std::lround(r.right())) - 1, int(std::lround(r.bottom()))));
    painter->fillRect(pixels, colour);
}

} // namespace

double DaySerialKey(const platform::DateTime& t) {
    return t.serial();
}

// ---- coloured points

ColouredPoints::ColouredPoints(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis) {
    setSelectable(QCP::stNone);
}

double ColouredPoints::selectTest(const QPointF&, bool, QVariant*) const {
    // A negative distance is QCustomPlot's answer for "not hit", so clicks pass through to
    // whatever lies beneath.
    return -1;
}

QCPRange ColouredPoints::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    // An empty series reports no range, which keeps it from pulling a rescaled axis towards zero.
    foundRange = !points_.empty();
    if (!foundRange)
        return {};
    const auto [lo, hi] = std::minmax_element(
        points_.begin(), points_.end(),
        [](const KeyedColour& a, const KeyedColour& b) { return a.key < b.key; });
    return {lo->key, hi->key};
}

// ---- strip

QCPRange TimelineStrip::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = !points_.empty();
    // The full strip height is reported whatever the points are, so a rescale never cuts the
    // strip.
    return {0, TimelineHeight};
}

void TimelineStrip::draw(QCPPainter* painter) {
    // A stretch needs two ends, so a single point draws nothing.
    if (points_.size() < 2 || !keyAxis() || !valueAxis())
        return;
    const QCPRange visible = keyAxis()->range();
    painter->setAntialiasing(false);
    painter->setPen(Qt::NoPen);
    // Runs of one colour are painted as one rectangle.
    std::size_t runStart = 0;
    // A run ends at the last point or where the next point's colour differs. With keys 0, 1, 2, 3
    // coloured red, red, red, green, i = 2 paints 0 to 2 in red and i = 3 paints 2 to 3 in green.
    // The colour of point 0 is not used, as no stretch ends there.
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const bool last = i + 1 == points_.size();
        if (!last && points_[i + 1].colour == points_[i].colour)
            continue;
        const double from = points_[runStart].key;
        const double to = points_[i].key;
        // Drops runs wholly outside the visible keys, and those whose end does not lie after their
        // start.
        if (to > from && to >= visible.lower && from <= visible.upper)
            FillStretch(painter, *this, from, to, points_[i].colour);
        // The end of this run is the start of the next, also when the run was not painted;
        // otherwise the next one would reach back over it.
        runStart = i;
    }
}

void TimelineStrip::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    painter->fillRect(rect, points_.empty() ? QColor(Qt::gray) : points_.back().colour);
}

// ---- stars

QCPRange FaultStars::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = !points_.empty();
    return {FaultMarkHeight, FaultMarkHeight};
}

// Returns a reference into the map; std::map keeps it valid when stamps for further colours are
// added.
const QPixmap& FaultStars::Stamp(const QColor& colour) {
    auto it = stamps_.find(colour.rgba());
    if (it != stamps_.end())
        return it->second;
    // Four pixels beyond the star's size leave room for the 2-pixel pen: the stamp is 15 by 15
    // with the star centred at 7.5.
    const int side = static_cast<int>(kStarSize) + 4;
    QPixmap stamp(side, side);
    stamp.fill(Qt::transparent);
    QCPPainter p(&stamp);
    p.setAntialiasing(true);
    const QCPScatterStyle style(QCPScatterStyle::ssStar, QPen(colour, 2), Qt::NoBrush, kStarSize);
    style.applyTo(&p, style.pen());
    style.drawShape(&p, QPointF(side / 2.0, side / 2.0));
    // Painting has to end before the pixmap is copied into the map.
    p.end();
    return stamps_.emplace(colour.rgba(), stamp).first->second;
}

void FaultStars::draw(QCPPainter* painter) {
    if (!keyAxis() || !valueAxis())
        return;
    const QCPRange visible = keyAxis()->range();
    // A star on the column and in the colour of the one drawn last would cover it exactly: a
    // long period has thousands of faults on a few hundred columns.
    long lastColumn = std::numeric_limits<long>::min();
    QRgb lastColour = 0;
    for (const KeyedColour& p : points_) {
        if (!visible.contains(p.key))
            continue;
        const QPointF at = coordsToPixels(p.key, FaultMarkHeight);
        const long column = std::lround(at.x());
        // Compares with the last star drawn only, so alternating colours on one column are all
        // painted.
        if (column == lastColumn && p.colour.rgba() == lastColour)
            continue;
        const QPixmap& stamp = Stamp(p.colour);
        // drawPixmap takes the top left corner: for column 100 the 15-pixel stamp covers 93 to
        // 107.
        painter->drawPixmap(QPoint(static_cast<int>(column) - stamp.width() / 2,
                                   static_cast<int>(std::lround(at.y())) - stamp.height() / 2),
                            stamp);
        lastColumn = column;
        lastColour = p.colour.rgba();
    }
}

void FaultStars::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    const QCPScatterStyle style(QCPScatterStyle::ssStar, QPen(Qt::red, 2), Qt::NoBrush,
                                rect.height());
    style.applyTo(painter, style.pen());
    style.drawShape(painter, rect.center());
}

// ---- the pair on the chart

TimelineSeries::TimelineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, TimelineKeyOf keyOf)
    : AreaSeries3(new TimelineStrip(keyAxis, valueAxis)),
      Series12(new FaultStars(keyAxis, valueAxis)), keyOf_(std::move(keyOf)) {
    AreaSeries3->setName(QStringLiteral("Состояние"));
    Series12->setName(QStringLiteral("Неисправности"));
}

void TimelineSeries::Clear() {
    AreaSeries3->Clear();
    Series12->Clear();
}

void TimelineSeries::Show(const StateTimeline& timeline) {
    const auto keyed = [&](const std::vector<TimelinePoint>& points) {
        std::vector<KeyedColour> out;
        out.reserve(points.size());
        for (const TimelinePoint& p : points)
            out.push_back({keyOf_(p.t), platform::qtColour(p.colour)});
        return out;
    };
    AreaSeries3->SetPoints(keyed(timeline.Points()));
    Series12->SetPoints(keyed(timeline.Stars()));
}

} // namespace info
