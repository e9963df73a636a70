#pragma once
// The state timeline on the motor-speed chart: a strip painted one colour per stretch up to
// height 4 of the right axis, and fault stars at height 7.
#include "main/views/Timeline.h"

#include <qcustomplot.h>

#include <functional>
#include <map>
#include <vector>

namespace info {

// A chart's key for a date-time; by default the day serial.
using TimelineKeyOf = std::function<double(const platform::DateTime&)>;
double DaySerialKey(const platform::DateTime& t);

// Keys and colours of a series of points, as the chart holds them.
struct KeyedColour {
    double key = 0;
    QColor colour;
};

// Points with a colour each, drawn by the kinds below; not selectable.
class ColouredPoints : public QCPAbstractPlottable {
public:
    ColouredPoints(QCPAxis* keyAxis, QCPAxis* valueAxis);

    void SetPoints(std::vector<KeyedColour> points) { points_ = std::move(points); }
    const std::vector<KeyedColour>& Points() const { return points_; }
    void Clear() { points_.clear(); }

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;

protected:
    std::vector<KeyedColour> points_;
};

// Area drawn as steps: the stretch from point i - 1 to point i in point i's colour.
class TimelineStrip : public ColouredPoints {
public:
    using ColouredPoints::ColouredPoints;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;
};

// Star markers, each in its own colour, at one height.
class FaultStars : public ColouredPoints {
public:
    using ColouredPoints::ColouredPoints;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    // A star of each colour painted once and stamped at every marker.
    const QPixmap& Stamp(const QColor& colour);
    std::map<QRgb, QPixmap> stamps_;
};

// The two timeline series of the motor-speed chart (AreaSeries3 and Series12), owned by the
// chart. The value axis is the chart's right axis (0 to 8).
class TimelineSeries {
public:
    TimelineSeries(QCPAxis* keyAxis, QCPAxis* valueAxis, TimelineKeyOf keyOf = DaySerialKey);

    // Loader step 4: both series emptied.
    void Clear();
    // After the load: the closed timeline's points and markers.
    void Show(const StateTimeline& timeline);
    // No strip point: the loader then shows the period on the time axis.
    bool Empty() const { return AreaSeries3->Points().empty(); }

    TimelineStrip* AreaSeries3;
    FaultStars* Series12;

private:
    TimelineKeyOf keyOf_;
};

} // namespace info
