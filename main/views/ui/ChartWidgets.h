#pragma once
// The pieces of the chart page on top of QCustomPlot: a time chart that turns the mouse into
// zoom and cursor requests, the cursor line on its own buffered layer, a graph that prints its
// values as marks, and a time axis labelled through the page's own date patterns.
#include <qcustomplot.h>

#include <QColor>
#include <QString>
#include <QWidget>

#include <limits>
#include <string>
#include <utility>
#include <vector>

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

// The vertical cursor line: dotted, one pixel wide, over the chart's whole plot rectangle. It is
// a thin surface of its own above the chart, so moving it repaints two pixel columns of the
// chart and none of its graphs. It stands at a time and follows the chart's layout.
class CursorLine : public QWidget {
public:
    explicit CursorLine(QCustomPlot* plot);
    // key: the time on the chart's time axis; NaN for no line.
    void Set(double key, const QColor& colour);
    // The pixel column of the line on the chart, -1 when there is none.
    int X() const;
    QColor Colour() const { return colour_; }
    // Placed again after the chart was drawn (its range or size may have changed).
    void Follow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCustomPlot* plot_;
    double key_ = std::numeric_limits<double>::quiet_NaN();
    QColor colour_ = Qt::black;
};

// A line of read-out text that changes with every cursor move. Unlike a label it never asks for
// a new size, so a new text repaints the line alone and not the page around it.
class ReadoutLabel : public QWidget {
public:
    explicit ReadoutLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {1, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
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

// One row per channel: rows of equal height in the check lists and the line boxes beside them.
int ChartRowHeight(const QWidget* w);

// Read-only lines of text, each in its own colour, one row each, on a plain background: the
// legend and the read-outs beside the check lists. Painted directly, so a new set of lines
// costs a repaint of the box alone.
class ColourLines : public QWidget {
public:
    using Lines = std::vector<std::pair<QString, QColor>>;
    ColourLines(int rows, int rowHeight, const QColor& background, QWidget* parent = nullptr);
    void SetLines(Lines lines);
    void Clear() { SetLines({}); }
    const Lines& GetLines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Lines lines_;
    int rowHeight_;
    QColor background_;
};

} // namespace info
