#pragma once
// The pieces of the chart page on top of QCustomPlot: a time chart that turns the mouse into
// zoom and cursor requests, the cursor line on its own buffered layer, a graph that prints its
// values as marks, and a time axis labelled through the page's own date patterns.
#include <qcustomplot.h>

#include <QColor>
#include <QString>

#include <limits>
#include <string>
#include <utility>
#include <vector>

class QTextEdit;

namespace info {

class CursorLine;

// One of the eight stacked charts. The left button drags a zoom rectangle over the time axis,
// the right button asks for the cursor; the wheel does nothing.
class TimeChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TimeChart(QWidget* parent = nullptr);
    // The chart's cursor line (owned by the chart).
    CursorLine* Cursor() const { return cursor_; }

signals:
    // A rectangle dragged over the plot area: its time span.
    void zoomRequested(double from, double to);
    // The right button pressed at a point of the widget.
    void rightPressed(QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void RectAccepted(const QRect& rect);

    CursorLine* cursor_;
};

// Name of the layer the cursor line is drawn on; it repaints without the graphs.
inline constexpr const char* kCursorLayer = "cursor";

// The vertical cursor line: dotted, one pixel wide, over the whole plot rectangle. It stands
// at a time, so a chart that is laid out anew draws it at the right column.
class CursorLine : public QCPLayerable {
public:
    explicit CursorLine(QCustomPlot* plot);
    // key: the time on the chart's time axis; NaN for no line.
    void Set(double key, const QColor& colour);
    // The pixel column of the line, -1 when there is none.
    int X() const;
    QColor Colour() const { return colour_; }

    double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    double key_ = std::numeric_limits<double>::quiet_NaN();
    QColor colour_ = Qt::black;
};

// A graph that can print each point's value beside it. Only the points of the visible range are
// labelled, and a label that would overlap the previous one is left out.
class MarkedGraph : public QCPGraph {
public:
    MarkedGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);
    void SetMarks(bool on) { marks_ = on; }
    bool Marks() const { return marks_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    bool marks_ = false;
};

// Date-time labels in the page's pattern ("dd.mm hh:mm", "ss:zzz", ...); keys are chart keys.
class PatternTicker : public QCPAxisTickerDateTime {
public:
    void SetPattern(std::string pattern) { pattern_ = std::move(pattern); }
    const std::string& Pattern() const { return pattern_; }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

private:
    std::string pattern_ = "dd.mm hh:mm";
};

} // namespace info

namespace info {

// One row per channel: rows of equal height in the check lists and the text boxes beside them.
int ChartRowHeight(const QWidget* w);
// Lines of a read-only text box, each in its colour, one row each.
void SetTextLines(QTextEdit* box, const std::vector<std::pair<QString, QColor>>& lines,
                  int height);

} // namespace info
