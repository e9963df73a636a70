// The chart page of the per-well window offscreen: after a load the timeline, diagrams and
// cursor; the mouse, buttons, scroll bar and options; the event grid and the cursor moving each
// other.
#include "main/views/ui/ChartWidgets.h"
#include "main/views/ui/DiagramViews.h"
#include "main/views/ui/TimelineView.h"
#include "main/views/ui/WSkvag.h"
#include "tests/main/views/wskvag_fixture.h"
#include "tests/support/qt/qt_helpers.h"
#include "view_png.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>

using namespace info;
using platform::DateTime;

namespace {

// A click on a check box's indicator (its middle may lie past its text, which does nothing).
void clickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

class WSkvagCharts : public viewstest::WSkvagFixture {
protected:
    void SetUp() override {
        station();
        openAndLoad();
        w->PageControl->setCurrentWidget(w->TabSheetGraphics);
        w->resize(1100, 760);
        qttest::ProcessPending(); // the layouts after the resize
        w->ReChart();
    }

    QCustomPlot* chart(Chart c) const { return w->DBChart[static_cast<int>(c)]; }
    QCustomPlot* main() const { return chart(Chart::DBChart1); }
    const std::vector<double>& x() const { return w->Charts().Data().x; }
    // A point inside the main chart's plot area at a time.
    QPoint pointAt(double key) const {
        const QRect r = main()->axisRect()->rect();
        return {static_cast<int>(main()->xAxis->coordToPixel(key)), r.center().y()};
    }
    int cursorX(Chart c) const { return static_cast<TimeChart*>(chart(c))->Cursor()->X(); }
    std::string dateShown() const { return w->LValVizir1->text().toStdString(); }
};

TEST_F(WSkvagCharts, ALoadDrawsTheTimelineFillsTheDiagramsAndPutsTheCursorFirst) {
    EXPECT_FALSE(w->TimelineView()->AreaSeries3->Points().empty());
    EXPECT_FALSE(w->TimelineView()->Series12->Points().empty()); // fault records
    EXPECT_FALSE(w->Diagrams->ChartOffOn->Slices().empty());
    EXPECT_FALSE(w->Diagrams->ChartCm->Bars().empty());
    EXPECT_EQ(w->ChartOffOn, w->Diagrams->ChartOffOn);
    EXPECT_EQ(w->TimelineView()->AreaSeries3->valueAxis(), chart(Chart::DBChart3)->yAxis2);
    EXPECT_EQ(chart(Chart::DBChart3)->yAxis2->range(), QCPRange(0, 8));

    EXPECT_EQ(w->Charts().VizirIndex, 0);
    EXPECT_EQ(dateShown(), "01.02.2010 08:00:00");
    EXPECT_EQ(w->SelValVD->GetLines().size(), std::size_t{kChannelCount + 1});
    EXPECT_EQ(w->SelValTMS->GetLines().size(), std::size_t{kTmsCount});
    EXPECT_EQ(w->SelValTMS->GetLines()[0].first, "80 атм.");
    EXPECT_FALSE(w->BtLeftVizir->isEnabled());
    EXPECT_TRUE(w->BtRightVizir->isEnabled());
    EXPECT_FALSE(w->BtUnZoom->isEnabled());
    EXPECT_FALSE(w->BtDelZoom->isEnabled());
    EXPECT_FALSE(w->HorizBar->isEnabled());
    EXPECT_EQ(w->HorizBar->value(), 1000);
    // The whole period: the data with a tenth of its span on each side, on every chart.
    const QCPRange range = main()->xAxis->range();
    for (QCustomPlot* plot : w->DBChart)
        EXPECT_EQ(plot->xAxis->range(), range) << plot->objectName().toStdString();
    // Every plot area on the same columns, the cursor on the same column of each.
    const QRect r = main()->axisRect()->rect();
    for (QCustomPlot* plot : w->DBChart) {
        EXPECT_EQ(plot->axisRect()->left(), r.left()) << plot->objectName().toStdString();
        EXPECT_EQ(plot->axisRect()->right(), r.right()) << plot->objectName().toStdString();
    }
    const int x0 = static_cast<int>(std::lround(main()->xAxis->coordToPixel(x().front())));
    EXPECT_EQ(w->Session().VizirX, x0);
    for (int c = 0; c < kChartCount; ++c)
        EXPECT_EQ(cursorX(static_cast<Chart>(c)), x0) << c;
    viewpng::Save(viewpng::Grab(w.get()), "wskvag_charts_loaded");

    // A period without rows: no telemetry is shown as current.
    w->Charts().SetData(ChartData{}, {0, 60});
    w->ChartsChanged(ChartOrigin::Load);
    EXPECT_TRUE(w->SelValTMS->GetLines().empty());
    EXPECT_EQ(w->Charts().VizirIndex, 0);
    EXPECT_EQ(w->Session().VizirX, -1);
}

TEST_F(WSkvagCharts, RightClickMovesTheCursorLeftClickDoesNot) {
    QTest::mouseClick(main(), Qt::RightButton, {}, pointAt(x()[5]));
    EXPECT_EQ(w->Charts().VizirIndex, 5);
    EXPECT_EQ(dateShown(), "01.02.2010 08:03:00"); // 08:02:30 is a start record: no Par row
    EXPECT_NEAR(cursorX(Chart::DBChart4), main()->xAxis->coordToPixel(x()[5]), 1);
    // On another chart: the same time axis.
    QTest::mouseClick(chart(Chart::DBChart4), Qt::RightButton, {},
                      QPoint(pointAt(x()[40] - 5).x(), 20));
    EXPECT_EQ(w->Charts().VizirIndex, 40);
    QTest::mouseClick(main(), Qt::LeftButton, {}, pointAt(x()[60]));
    EXPECT_EQ(w->Charts().VizirIndex, 40);
    // Outside the plot area (over the time labels): nothing.
    const QRect r = main()->axisRect()->rect();
    QTest::mouseClick(main(), Qt::RightButton, {}, QPoint(pointAt(x()[60]).x(), r.bottom() + 8));
    EXPECT_EQ(w->Charts().VizirIndex, 40);
    EXPECT_TRUE(w->BtLeftVizir->isEnabled());
}

TEST_F(WSkvagCharts, DraggingARectangleZoomsTheTimeAxisOnly) {
    clickBox(w->CheckBoxMaschtY);
    ASSERT_FALSE(w->CheckBoxMaschtY->isChecked());
    EXPECT_EQ(chart(Chart::DBChart3)->yAxis->range(), QCPRange(-100, 3500));
    const QPoint from = pointAt(x()[100]), to = pointAt(x()[200]);
    QTest::mousePress(main(), Qt::LeftButton, {}, from);
    QTest::mouseMove(main(), to);
    QTest::mouseRelease(main(), Qt::LeftButton, {}, to);
    const QCPRange range = main()->xAxis->range();
    EXPECT_NEAR(range.lower, x()[100], 30); // within a pixel's time
    EXPECT_NEAR(range.upper, x()[200], 30);
    EXPECT_EQ(chart(Chart::DBChart5)->xAxis->range(), range);
    EXPECT_EQ(chart(Chart::DBChart3)->yAxis->range(), QCPRange(-100, 3500));
    EXPECT_EQ(main()->yAxis2->range(), QCPRange(-30, 200));
    EXPECT_TRUE(w->BtUnZoom->isEnabled());
    EXPECT_TRUE(w->BtDelZoom->isEnabled());
    EXPECT_TRUE(w->HorizBar->isEnabled());
    // The cursor was left of the view: it comes onto the first visible point.
    EXPECT_GE(x()[w->Charts().VizirIndex], range.lower);
    EXPECT_EQ(w->Charts().Format.labels, "hh:mm:ss");
    EXPECT_EQ(main()->xAxis->label(), "01.02.10");

    QTest::mouseClick(w->BtDelZoom, Qt::LeftButton);
    EXPECT_FALSE(w->BtDelZoom->isEnabled());
    EXPECT_FALSE(w->HorizBar->isEnabled());
}

TEST_F(WSkvagCharts, CursorStepsRepaintOnlyTheCursorLayer) {
    int replots = 0;
    for (QCustomPlot* plot : w->DBChart)
        QObject::connect(plot, &QCustomPlot::afterReplot, [&] { ++replots; });
    QTest::mouseClick(w->BtRightVizir, Qt::LeftButton);
    QTest::mouseClick(w->BtRightVizir, Qt::LeftButton);
    EXPECT_EQ(w->Charts().VizirIndex, 2);
    EXPECT_EQ(dateShown(), "01.02.2010 08:01:00");
    EXPECT_EQ(replots, 0);
    QTest::mouseClick(w->BtLeftVizir, Qt::LeftButton);
    EXPECT_EQ(w->Charts().VizirIndex, 1);
    // The keyboard: the step button in focus, then the space bar.
    w->BtRightVizir->setFocus();
    QTest::keyClick(w->BtRightVizir, Qt::Key_Space);
    EXPECT_EQ(w->Charts().VizirIndex, 2);
    EXPECT_EQ(replots, 0);
    QTest::mouseClick(w->BtZoom, Qt::LeftButton);
    EXPECT_GT(replots, 0);
}

TEST_F(WSkvagCharts, CursorAtAFaultIsRed) {
    const auto& stars = w->Charts().Data().stars;
    ASSERT_FALSE(stars.empty());
    QTest::mouseClick(main(), Qt::RightButton, {}, pointAt(stars.front() - 1));
    ASSERT_EQ(x()[w->Charts().VizirIndex], stars.front());
    EXPECT_EQ(w->Session().VizirXorColor, tcolor::clRed);
    EXPECT_EQ(static_cast<TimeChart*>(main())->Cursor()->Colour(), QColor(Qt::red));
    QTest::mouseClick(w->BtRightVizir, Qt::LeftButton);
    EXPECT_EQ(w->Session().VizirXorColor, tcolor::clWhite);
    EXPECT_EQ(static_cast<TimeChart*>(main())->Cursor()->Colour(), QColor(Qt::black));
}

// The fixture's records come every 30 s from 08:00: the starts (08:02:30, 08:07:30, ...) have
// no parameter row, the faults (08:04:30, 08:09:30, ...) have one. The event grid lists both.
TEST_F(WSkvagCharts, GridClickMovesTheCursorWithoutTheGridJumping) {
    w->PageControl->setCurrentWidget(w->TabSheetEvent);
    qttest::ProcessPending();
    QAbstractItemModel* events = w->DBGridEv->model();
    const std::pair<const char*, const char*> rows[] = {
        {"01.02.2010 8:02:30", "Пуск станции"},
        {"01.02.2010 8:04:30", "Аварийный останов"},
        {"01.02.2010 8:07:30", "Пуск станции"},
        {"01.02.2010 8:09:30", "Аварийный останов"}};
    for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
        EXPECT_EQ(events->index(r, 0).data().toString().toStdString(), rows[r].first) << r;
        EXPECT_EQ(events->index(r, 1).data().toString().toStdString(), rows[r].second) << r;
    }
    auto click = [&](int row) {
        w->DBGridEv->scrollTo(events->index(row, 0));
        const QRect cell = w->DBGridEv->visualRect(events->index(row, 0));
        QTest::mouseClick(w->DBGridEv->viewport(), Qt::LeftButton, {}, cell.center());
    };
    auto gridRow = [&] { return w->DBGridEv->currentIndex().row(); };

    // The start at 08:07:30 lies between the rows of 08:07:00 and 08:08:00: the cursor goes to
    // the earlier one. The last event at or before 08:07:00 is the fault of row 1, yet the grid
    // stays on the row clicked.
    click(2);
    EXPECT_EQ(dateShown(), "01.02.2010 08:07:00");
    EXPECT_EQ(gridRow(), 2);

    // The cursor moved by a button takes the grid to the last event at or before it.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(w->BtRightVizir, Qt::LeftButton);
    EXPECT_EQ(dateShown(), "01.02.2010 08:09:30");
    EXPECT_EQ(gridRow(), 3); // the fault at that very time
    QTest::mouseClick(w->BtLeftVizir, Qt::LeftButton);
    EXPECT_EQ(dateShown(), "01.02.2010 08:09:00");
    EXPECT_EQ(gridRow(), 2);

    // Enter on a row acts as a click.
    w->DBGridEv->setFocus();
    w->DBGridEv->setCurrentIndex(events->index(0, 0));
    QTest::keyClick(w->DBGridEv, Qt::Key_Return);
    EXPECT_EQ(dateShown(), "01.02.2010 08:02:00");
    EXPECT_FALSE(w->Session().GridMoving);
}

TEST_F(WSkvagCharts, MarkRowsNeverTouchTelemetryMarksAndTickTheMarkAllBox) {
    auto marks = [&](int m) { return static_cast<MarkedGraph*>(w->ChannelSeries[m])->Marks(); };
    for (int i = 0; i < kChannelCount; ++i)
        w->MarkPoint->item(i)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->CBMark->isChecked()); // ticked as all rows are, without its action:
    for (QCheckBox* box : w->TmsMarkBox)
        EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(marks(0));
    EXPECT_TRUE(marks(12));

    clickBox(w->CBMark); // the operator: everything off
    EXPECT_FALSE(marks(3));
    EXPECT_EQ(w->MarkPoint->item(3)->checkState(), Qt::Unchecked);
    clickBox(w->CBMark); // everything on, telemetry marks too
    for (QCheckBox* box : w->TmsMarkBox)
        EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(static_cast<MarkedGraph*>(w->TmsSeries[4])->Marks());
    EXPECT_TRUE(marks(3));
    w->MarkPoint->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(w->CBMark->isChecked());
    EXPECT_FALSE(marks(3));
    EXPECT_TRUE(w->TmsMarkBox[0]->isChecked());
    viewpng::Save(viewpng::Grab(w.get()), "wskvag_charts_marks");
}

TEST_F(WSkvagCharts, OptionsSwitchSeriesAndRestackTheCharts) {
    w->ShowLine->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(chart(Chart::DBChart3)->isHidden());
    for (int i : {1, 2, 3, 4})
        w->ShowLine->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(chart(Chart::DBChart4)->isHidden());
    EXPECT_FALSE(w->ChannelSeries[2]->visible());
    for (int k : {0, 1})
        clickBox(w->TmsBox[k]);
    EXPECT_TRUE(chart(Chart::DBChart7)->isHidden());
    EXPECT_FALSE(w->TmsSeries[0]->visible());
    qttest::ProcessPending(); // the charts restacked
    // The charts left share the column alike and line up.
    const int h = chart(Chart::DBChart5)->height();
    for (Chart c : {Chart::DBChart6, Chart::DBChart2, Chart::DBChart1})
        EXPECT_NEAR(chart(c)->height(), h, 2);
    for (Chart c : {Chart::DBChart5, Chart::DBChart6, Chart::DBChart2})
        EXPECT_EQ(chart(c)->axisRect()->left(), main()->axisRect()->left());

    clickBox(w->CheckBoxTipLine);
    for (QCPGraph* g : w->ChannelSeries)
        EXPECT_EQ(g->lineStyle(), QCPGraph::lsLine);
    for (QCPGraph* g : w->TmsSeries)
        EXPECT_EQ(g->lineStyle(), QCPGraph::lsLine);
    clickBox(w->CBsetka);
    EXPECT_FALSE(chart(Chart::DBChart5)->yAxis->grid()->visible());
    EXPECT_FALSE(main()->yAxis->grid()->visible());

    // The main chart without its series keeps only its time axis.
    for (int i = 8; i < kChannelCount; ++i)
        w->ShowLine->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(main()->isVisible());
    EXPECT_LT(main()->height(), h);
    viewpng::Save(viewpng::Grab(w.get()), "wskvag_charts_options");

    // "Обновить" ticks everything again and stacks all seven.
    w->aReloadDbDataExecute();
    for (Chart c : {Chart::DBChart3, Chart::DBChart4, Chart::DBChart7})
        EXPECT_FALSE(chart(c)->isHidden());
    EXPECT_TRUE(w->TmsBox[0]->isChecked());
    EXPECT_TRUE(w->ChannelSeries[2]->visible());
}

// In a low window every value-axis title stays whole: the main chart, whose share of the column
// also holds the time axis, keeps the height its right axis's "T радиатора" needs.
TEST_F(WSkvagCharts, AxisTitlesStayWholeInALowWindow) {
    w->resize(1024, 680);
    for (int pass = 0; pass < 3; ++pass)
        qttest::ProcessPending(); // the charts laid out, then given the heights they ask for
    for (QCustomPlot* plot : w->DBChart) {
        if (!plot->isVisible())
            continue;
        plot->replot(QCustomPlot::rpImmediateRefresh);
        for (QCPAxis* axis : {plot->yAxis, plot->yAxis2}) {
            if (axis->visible() && !axis->label().isEmpty()) {
                EXPECT_LE(QFontMetrics(axis->labelFont()).horizontalAdvance(axis->label()),
                          plot->axisRect()->height())
                    << plot->objectName().toStdString() << ": " << axis->label().toStdString();
            }
        }
    }
    viewpng::Save(viewpng::Grab(w.get()), "wskvag_charts_low");
}

TEST_F(WSkvagCharts, ScrollBarMovesTheViewAndStaysWhereItWasMoved) {
    QTest::mouseClick(w->BtZoom, Qt::LeftButton);
    QTest::mouseClick(w->BtZoom, Qt::LeftButton);
    ASSERT_TRUE(w->HorizBar->isEnabled());
    const int synced = w->HorizBar->value();
    EXPECT_LT(synced, 1000);
    const double span = main()->xAxis->range().size();
    w->HorizBar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(w->HorizBar->value(), 0);
    const QCPRange range = main()->xAxis->range();
    EXPECT_NEAR(range.size(), span, 1e-6);
    EXPECT_LT(range.upper, x().front() + span * 0.11); // the start of the data
    EXPECT_EQ(chart(Chart::DBChart6)->xAxis->range(), range);
    w->HorizBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(main()->xAxis->range().lower, range.lower);
}

} // namespace
