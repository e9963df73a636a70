// The timeline strip and stars on a chart, the pie and the bars, offscreen.
#include "main/views/ui/DiagramViews.h"
#include "main/views/ui/TimelineView.h"
#include "platform/qt/colour.h"
#include "view_png.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace info;
using platform::DateTime;

namespace {

// Puts an "hh:mm" text on one fixed day, 1 March 2024, with zero seconds, so the times in these
// tests compare by hour and minute alone. Text that does not parse leaves 0 and 0, which is
// midnight.
DateTime At(const char* hm) {
    int h = 0, m = 0;
    std::sscanf(hm, "%d:%d", &h, &m);
    return DateTime{2024, 3, 1, h, m, 0, 0};
}

// Chart key for a time: whole seconds since the epoch, with the fields read as UTC. The chart's
// ticker is set to UTC as well, so the labels show the same hours as the texts given to At,
// whatever the machine's time zone.
double Seconds(const DateTime& t) {
    return static_cast<double>(QDateTime(QDate(t.year, t.month, t.day),
                                         QTime(t.hour, t.minute, t.second), QTimeZone::utc())
                                   .toSecsSinceEpoch());
}

constexpr TColor kEventGreen = MakeTColor(0, 153, 0);
constexpr TColor kFaultRed = MakeTColor(204, 0, 0);

// A morning of a station: running, a fault stop, the supply lost and back, running again.
StateTimeline Morning() {
    StateTimeline t;
    // The period is set before the first step; the first record comes half an hour into it, so
    // 08:00 to 08:30 has no record of its own.
    t.Start(At("08:00"), At("14:00"));
    t.Step({At("08:30"), 2, 0x09, kEventGreen});
    t.Step({At("09:30"), 2, 0x04, RunningColour});
    t.Step({At("10:15"), 4, 0x1D, kFaultRed});
    t.Step({At("10:40"), 3, 0x09, kEventGreen});
    // The blue given here is not what the strip shows: at 11:50 the test expects StoppedColour.
    t.Step({At("11:30"), 0, 0x01, MakeTColor(0, 0, 153)});
    t.Step({At("12:10"), 2, 0x09, kEventGreen});
    t.Step({At("13:20"), 4, 0x1D, kFaultRed});
    // Close follows the last step, and the points and sums are read only from the closed timeline.
    t.Close();
    return t;
}

// Compares the sum of the three channel differences with the tolerance, not each channel by
// itself; alpha is ignored. (0, 153, 0) against (10, 160, 5) gives 10 + 7 + 5 = 22 and passes at
// 40, while white against the same green gives 612.
bool Near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           tolerance;
}

struct SpeedChart {
    QCustomPlot plot;
    // Must stay declared after plot: its initialiser takes plot's axes, and members are built in
    // declaration order. It is also destroyed first, while those axes still exist.
    TimelineSeries timeline{plot.xAxis, plot.yAxis2, Seconds};

    SpeedChart() {
        plot.resize(720, 240);
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        ticker->setDateTimeFormat(QStringLiteral("hh:mm"));
        ticker->setTimeZone(QTimeZone::utc());
        plot.xAxis->setTicker(ticker);
        plot.yAxis2->setVisible(true);
        // The strip and the stars are measured on this right axis, the speed on the left one, so a
        // pixel probe at 2 or 7 does not depend on the speed range.
        plot.yAxis2->setRange(0, 8);
        plot.yAxis->setRange(-100, 3500);
        QCPGraph* speed = plot.addGraph(plot.xAxis, plot.yAxis);
        // Each value holds until the next point: 2900 runs level from 08:30 and drops to 0 at
        // 10:15.
        speed->setLineStyle(QCPGraph::lsStepLeft);
        speed->setPen(QPen(Qt::darkGreen, 2));
        // The closing point at 14:00 repeats the 0 so that the step line reaches the right edge.
        for (auto [t, n] :
             {std::pair{"08:30", 2900}, {"10:15", 0}, {"12:10", 2950}, {"13:20", 0}, {"14:00", 0}})
            speed->addData(Seconds(At(t)), n);
        plot.xAxis->setRange(Seconds(At("08:00")), Seconds(At("14:00")));
    }
    // Turns a time and a right-axis value into a pixel through the axes of the strip. The result
    // indexes the image directly, so the image has to be of the plot's own size, with one image
    // pixel to a widget pixel.
    QColor PixelAt(const QImage& image, const char* t, double value) const {
        const QPointF p = timeline.AreaSeries3->coordsToPixels(Seconds(At(t)), value);
        return image.pixelColor(int(std::lround(p.x())), int(std::lround(p.y())));
    }
};

TEST(TimelineView, StripStretchesInTheirColoursAndStars) {
    SpeedChart chart;
    const StateTimeline morning = Morning();
    chart.timeline.Show(morning);
    EXPECT_FALSE(chart.timeline.Empty());
    EXPECT_EQ(chart.timeline.AreaSeries3->Points().size(), morning.Points().size());
    // One star for each of the two fault steps in Morning, at 10:15 and 13:20. The check is fatal
    // because the pixel probes below count on them.
    ASSERT_EQ(chart.timeline.Series12->Points().size(), 2u);
    chart.plot.replot();
    // The same 720 by 240 as in SpeedChart; another size would move the probes off their places.
    const QImage image = chart.plot.toPixmap(720, 240).toImage();
    viewpng::Save(image, "timeline");
    // The stretch from 10:40 to 11:30 is the no-power record's colour; after the supply is back
    // it is drawn stopped; the last stretch runs in the fault's colour to the period end.
    EXPECT_TRUE(Near(chart.PixelAt(image, "11:05", 2), QColor(0, 153, 0)));
    EXPECT_TRUE(Near(chart.PixelAt(image, "11:50", 2), platform::qtColour(StoppedColour)));
    EXPECT_TRUE(Near(chart.PixelAt(image, "13:45", 2), platform::qtColour(kFaultRed)));
    // Above the strip the chart is empty; the stars sit at 7.
    EXPECT_TRUE(Near(chart.PixelAt(image, "11:05", 5.5), Qt::white));
    // A star is small and its edges blend with the background, hence the wider tolerance. It still
    // tells red from white: 51 + 255 + 255 = 561, far above 120.
    EXPECT_TRUE(Near(chart.PixelAt(image, "10:15", 7), platform::qtColour(kFaultRed), 120));
    chart.timeline.Clear();
    EXPECT_TRUE(chart.timeline.Empty());
    EXPECT_TRUE(chart.timeline.Series12->Points().empty());
}

TEST(DiagramViews, PieLegendAndSlices) {
    PieChart pie(QStringLiteral("Наработка"));
    pie.resize(360, 360);
    // The same path as on the page: the timeline's sums become slices in table order, then
    // PieOrder puts the largest first.
    const std::vector<PieSlice> slices = PieOrder(PieSlices(Morning().Sums()));
    pie.SetSlices(slices);
    ASSERT_EQ(pie.LegendTexts().size(), static_cast<qsizetype>(slices.size()));
    for (const QString& text : pie.LegendTexts())
        EXPECT_TRUE(text.endsWith(QStringLiteral(" %"))) << text.toStdString();
    const QImage image = viewpng::Grab(&pie);
    viewpng::Save(image, "pie");
    for (const PieSlice& s : slices) {
        int pixels = 0;
        // The match is exact, unlike Near: blended edge pixels do not count, and rgb() carries
        // full alpha, so the drawn pixel must be opaque. More than 100 such pixels show that the
        // colour fills an area and not just a line.
        const QRgb want = platform::qtColour(s.colour).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels += image.pixel(x, y) == want;
        EXPECT_GT(pixels, 100) << s.label;
    }
    // An empty list is valid input and takes the old legend away.
    pie.SetSlices({});
    EXPECT_TRUE(pie.LegendTexts().isEmpty());
}

TEST(DiagramViews, BarsOneColourEach) {
    HorizBarChart bars(QStringLiteral("Команды"));
    bars.resize(360, 300);
    // The fields are count, name and colour; the bars must keep the order given here.
    const std::vector<Ev> commands = {{7, "Пуск", kEventGreen},
                                      {4, "Стоп", MakeTColor(0, 0, 153)},
                                      {1, "Сброс защит", MakeTColor(204, 204, 204)}};
    bars.SetBars(commands);
    // Each bar is a plottable of its own, which lets it have its own brush. Fatal, since the loop
    // fetches the plottables by index.
    ASSERT_EQ(bars.plottableCount(), 3);
    for (int k = 0; k < 3; ++k) {
        auto* bar = qobject_cast<QCPBars*>(bars.plottable(k));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->brush().color(), platform::qtColour(commands[std::size_t(k)].colour));
        // The key is the bar's index in the list. The text ticker uses the same keys, so "Пуск"
        // labels key 0 and "Сброс защит" key 2.
        EXPECT_EQ(bar->data()->at(0)->key, k);
        EXPECT_EQ(bar->data()->at(0)->value, commands[std::size_t(k)].count);
    }
    auto names = bars.yAxis->ticker().dynamicCast<QCPAxisTickerText>();
    ASSERT_TRUE(names);
    EXPECT_EQ(names->ticks().value(0), QStringLiteral("Пуск"));
    EXPECT_EQ(names->ticks().value(2), QStringLiteral("Сброс защит"));
    bars.Clear();
    EXPECT_EQ(bars.plottableCount(), 0);
    // Clearing must remove the plot items as well as the bars; removing plottables alone does not
    // touch items.
    EXPECT_EQ(bars.itemCount(), 0);
}

// The diagram page as the per-well window shows it after a load.
TEST(DiagramViews, PagePicture) {
    DiagramPage page;
    page.resize(1100, 380);
    DiagramData data;
    data.pie = PieOrder(PieSlices(Morning().Sums()));
    data.commands = {{7, "Пуск", kEventGreen}, {4, "Стоп", MakeTColor(0, 0, 153)}};
    data.faults = {{5, "E02Недогрузка", FaultBarColour},
                   {3, "E10Обрыв фазы", FaultBarColour},
                   {3, "E01Перегрузка", FaultBarColour},
                   {1, "E12Перегрев двигателя", FaultBarColour}};
    page.Show(data);
    page.show();
    viewpng::Save(viewpng::Grab(&page), "diagram_page");
    EXPECT_EQ(page.ChartErr->plottableCount(), 4);
    EXPECT_EQ(page.ChartCm->plottableCount(), 2);
    // A state with no time gets no slice, so the 4 also says that Morning spends time in four
    // different states.
    EXPECT_EQ(page.ChartOffOn->Slices().size(), 4u);
    page.Clear();
    EXPECT_EQ(page.ChartErr->plottableCount(), 0);
    EXPECT_TRUE(page.ChartOffOn->Slices().empty());
}

TEST(DiagramViews, SetMinMaxYOverChartAxes) {
    QCustomPlot chart1, chart3;
    QCPGraph* shown = chart1.addGraph(chart1.xAxis, chart1.yAxis);
    // The NaN is a gap and takes no part in the extent, which is 10 to 20. On an axis of 0 to 50
    // the margin is a tenth of the span, 5 on each side, giving 5 to 25.
    shown->setData({1, 2, 3}, {10, std::nan(""), 20});
    QCPGraph* hidden = chart1.addGraph(chart1.xAxis, chart1.yAxis);
    hidden->setData({1}, {1000});
    // A hidden graph does not stretch the axis; with its 1000 counted, the upper end would lie far
    // above 25.
    hidden->setVisible(false);
    chart1.yAxis->setRange(0, 50);
    chart1.yAxis2->setRange(-1, 1); // no graph: kept
    chart3.yAxis2->setRange(-5, 5);
    // Value-initialised, so the charts not set below stay null, and SetMinMaxY is called with
    // those null entries in place.
    std::array<QCPAxis*, ChartAxisCount> axes{};
    axes[std::size_t(ChartAxis::Chart1Left)] = chart1.yAxis;
    axes[std::size_t(ChartAxis::Chart1Right)] = chart1.yAxis2;
    axes[std::size_t(ChartAxis::Chart3Right)] = chart3.yAxis2;
    SetMinMaxY(axes);
    EXPECT_EQ(chart1.yAxis->range(), QCPRange(5, 25));
    EXPECT_EQ(chart1.yAxis2->range(), QCPRange(-1, 1));
    // This axis has no graph either, yet it does not keep its -5 to 5: it is fixed at 0 to 8, the
    // range SpeedChart uses for the strip.
    EXPECT_EQ(chart3.yAxis2->range(), QCPRange(0, 8));
}

} // namespace
