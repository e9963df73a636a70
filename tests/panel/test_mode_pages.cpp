// The mode pages without a display: status lights from live answers of the simulated
// controller, the live charts' series, axes and trimming, the motor page's lists and curve.
#include "tests/panel/exchange_rig.h"
#include "tests/support/sim_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

using namespace panel;
using namespace paneltest;

namespace {

constexpr TColor kChosen = 0xA703E4;

std::vector<double> Ys(const ChartSeries& s) {
    std::vector<double> ys;
    for (const ChartPoint& p : s.points)
        ys.push_back(p.y);
    return ys;
}

// Local time 2024-03-05 hh:mm in ms since the epoch.
std::int64_t LocalMs(int hour, int minute) {
    std::tm tm{};
    tm.tm_year = 124;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

struct Charts : ::testing::Test {
    UnitState unit;
    std::int64_t now = LocalMs(12, 0);
    LiveCharts charts{unit, [this] { return now; }};
    MekTables tables = testsupport::ShippedMekTables();
    TColorStringGrid grid;

    Charts() {
        grid.SetColCount(4);
        grid.SetFixedCols(0);
        grid.SetRowCount(static_cast<int>(tables.Mode(2).size()) + 1);
    }
    // The chart of mode 2 with `numbers` chosen, plotting.
    LiveChart& Armed(std::initializer_list<int> numbers) {
        ParamSet selection;
        for (int n : numbers)
            selection.set(static_cast<std::size_t>(n));
        LiveChart& c = charts.chRej2;
        LiveCharts::SetSeriesActive(c, false);
        charts.ApplyGraphSet(c, selection, grid);
        charts.ReSetGrClick(c, tables.Mode(2));
        c.plotting = true;
        return c;
    }
    void Answer(LiveChart& c, std::initializer_list<std::pair<int, const char*>> values) {
        now += 600;
        for (const auto& [n, text] : values)
            charts.AddGraphPoint(c, text, n);
    }
};

} // namespace

// Unchanged bytes leave their group alone; a new show redraws every group from the next answer,
// the groups whose byte is 0 too.
TEST(StatusLightsTest, OnlyChangedBytesAreRedrawnAndAShowRedrawsAll) {
    ExchangeRig rig;
    rig.StartUp();
    std::vector<std::uint8_t> bytes(10, 0);
    bytes[0] = 0x05;
    bytes[2] = 0x80;
    rig.sim.SetRaw(4, bytes);
    rig.host.ShowPage(kRej4Sheet);
    rig.Steps(2); // set point 45 = 4, then a mode-4 answer
    const StatusLights& lights = rig.core->statusLights;
    ASSERT_EQ(lights.Page(), StatusPage::Station);
    ASSERT_EQ(lights.StatusGroups().size(), 10u);
    EXPECT_EQ(lights.StatusGroups()[8].caption, "Рестарты по сторожевому таймеру (09)");
    EXPECT_TRUE(lights.Lit(0, 0));
    EXPECT_FALSE(lights.Lit(0, 1));
    EXPECT_TRUE(lights.Lit(0, 2));
    EXPECT_TRUE(lights.Lit(2, 7));
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lights.Redraws(i), 1u) << "group " << i;

    rig.Step(); // the same bytes
    bytes[1] = 0x01;
    rig.sim.SetRaw(4, bytes);
    rig.Step();
    EXPECT_TRUE(lights.Lit(1, 0));
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lights.Redraws(i), i == 1 ? 2u : 1u) << "group " << i;

    rig.host.ShowPage(kTabSheet0);
    rig.Steps(2);
    rig.host.ShowPage(kRej4Sheet);
    EXPECT_FALSE(lights.Lit(0, 0)); // dark until the next answer
    rig.Steps(2);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(lights.Redraws(i), 1u) << "group " << i;
    EXPECT_TRUE(lights.Lit(0, 0));
}

TEST(StatusLightsTest, ModeTwoLightsTheConverterGroups) {
    ExchangeRig rig;
    rig.StartUp();
    rig.host.ShowPage(kRej2Sheet);
    rig.sim.SetParam(2, 19, 0x81); // Код2: bits 0 and 7
    rig.Steps(2);
    const StatusLights& lights = rig.core->statusLights;
    ASSERT_EQ(lights.Page(), StatusPage::Converter);
    ASSERT_EQ(lights.StatusGroups().size(), 4u);
    EXPECT_EQ(lights.StatusGroups()[1].bits[7], "U сети выше нормы");
    EXPECT_TRUE(lights.Lit(1, 0));
    EXPECT_TRUE(lights.Lit(1, 7));
    EXPECT_FALSE(lights.Lit(1, 1));
}

TEST(ChartValueTest, OnlyDecimalNumbersArePlotted) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2910", 2910}, {"   12", 12}, {"-3", -3}, {"1.5", 1.5},  {"0x1F", {}}, {"05.03.2024", {}},
        {"14:07", {}},  {"", {}},      {"-", {}},  {"1.2.3", {}}, {"12a", {}},  {"inf", {}},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ChartValue(text), value) << text;
}

// Two of three series chosen, a third choice that cannot be charted: each value goes to the
// series of its own parameter, the third series stays off.
TEST_F(Charts, EachParameterFeedsItsOwnSeries) {
    LiveChart& c = Armed({1, 9, 5}); // 9 has no short name
    EXPECT_EQ(grid.GetFontColorCell(0, 1), kChosen);
    EXPECT_EQ(grid.GetFontColorCell(0, 5), kChosen);
    EXPECT_EQ(grid.GetFontColorCell(0, 2), platform::clBlack);
    EXPECT_EQ(c.series[0].title, "Nвд");
    EXPECT_EQ(c.series[1].title, "Imin");
    EXPECT_TRUE(c.series[1].active);
    EXPECT_FALSE(c.series[2].active);
    EXPECT_EQ(c.left.title, "об/мин,  А,  ");
    EXPECT_EQ(charts.FeedSeriesCount, 2);

    Answer(c, {{1, "2910"}, {5, "12"}, {9, "50"}});
    Answer(c, {{1, "2900"}, {5, "0x1F"}, {9, "51"}});
    Answer(c, {{1, "05.03.2024"}, {5, "13"}, {9, "52"}});
    EXPECT_EQ(Ys(c.series[0]), (std::vector<double>{2910, 2900}));
    EXPECT_EQ(Ys(c.series[1]), (std::vector<double>{12, 13}));
    EXPECT_TRUE(c.series[2].points.empty());

    c.plotting = false; // the start button is enabled again
    Answer(c, {{1, "2800"}});
    EXPECT_EQ(c.series[0].points.size(), 2u);
}

// A selection longer than the grid stops at the grid's last row.
TEST_F(Charts, TheSelectionStopsAtTheGridsEnd) {
    grid.SetRowCount(4);
    LiveChart& c = charts.chRej2;
    ParamSet selection;
    selection.set(2);
    selection.set(200);
    charts.ApplyGraphSet(c, selection, grid);
    EXPECT_EQ(c.ActiveCount(), 1u);
    EXPECT_EQ(c.feed[200], kNoSeries);
}

TEST_F(Charts, AxesGrowByOneStepAndShowTheLastSpan) {
    LiveChart& c = Armed({1});
    Answer(c, {{1, "100"}});
    EXPECT_TRUE(c.left.automatic); // one point: no rescale
    EXPECT_TRUE(c.bottom.automatic);

    Answer(c, {{1, "100"}});
    ASSERT_FALSE(c.left.automatic);
    EXPECT_EQ(c.left.step, 2); // a fifth of a tenth of 100
    EXPECT_EQ(c.left.min, 98);
    EXPECT_EQ(c.left.max, 102);
    EXPECT_FALSE(c.bottom.automatic);
    EXPECT_EQ(c.bottom.max, static_cast<double>(now));
    EXPECT_EQ(c.bottom.min, static_cast<double>(now - 86'400));

    Answer(c, {{1, "101"}}); // inside: nothing moves
    EXPECT_EQ(c.left.min, 98);
    EXPECT_EQ(c.left.max, 102);
    Answer(c, {{1, "102"}}); // reaches the maximum: one step above it
    EXPECT_EQ(c.left.max, 104);
    Answer(c, {{1, "90"}}); // below: one step below it, the top stays
    EXPECT_EQ(c.left.min, 88);
    EXPECT_EQ(c.left.max, 104);
    EXPECT_EQ(c.bottom.max, static_cast<double>(now));
}

// Absolute time keeps the oldest points first across midnight, so that the trimming goes on:
// once the chart spans more than 30 minutes, each answer's first value takes the oldest point
// of every active series, and the chart keeps a sliding window.
TEST_F(Charts, OldPointsAreTrimmedAcrossMidnight) {
    LiveChart& c = Armed({1, 5});
    now = LocalMs(23, 45);
    for (int minute = 0; minute < 30; ++minute) {
        charts.AddGraphPoint(c, "10", 1);
        charts.AddGraphPoint(c, "20", 5);
        if (minute < 29)
            now += 60'000;
    }
    EXPECT_EQ(c.series[0].points.size(), 30u); // 29 minutes: nothing went
    now += 60'000;                             // 00:15 the next day
    const std::int64_t second = c.series[0].points[1].x;
    charts.AddGraphPoint(c, "10", 1);
    EXPECT_EQ(c.series[0].points.front().x, second);
    EXPECT_EQ(c.series[0].points.size(), 30u);
    EXPECT_EQ(c.series[1].points.size(), 29u); // its point of this answer is still to come
    charts.AddGraphPoint(c, "20", 5);
    EXPECT_EQ(c.series[1].points.size(), 30u);
    EXPECT_FALSE(LiveCharts::TrimOldPoints(c)); // back inside the window
    for (int minute = 0; minute < 60; ++minute) {
        now += 60'000;
        charts.AddGraphPoint(c, "10", 1);
        charts.AddGraphPoint(c, "20", 5);
    }
    EXPECT_EQ(c.series[0].points.size(), 30u);
    EXPECT_EQ(c.series[1].points.size(), 30u);
    EXPECT_LE(c.series[0].points.back().x - c.series[0].points.front().x, kKeptSpanMs);
}

TEST_F(Charts, MarksToggleOnTheActiveChart) {
    LiveChart& c = Armed({1});
    charts.BtnMarkClick();
    EXPECT_TRUE(c.series[0].marks);
    EXPECT_TRUE(c.series[2].marks);
    charts.BtnMarkClick();
    EXPECT_FALSE(c.series[0].marks);
    unit.PieBudget = 0;
    charts.ArmPieRefresh();
    EXPECT_EQ(unit.PieBudget, 3);
}

// Page 3 charts its selection when shown; leaving it stops and empties the chart.
TEST(ModePagesTest, PagesArmAndClearTheirCharts) {
    ExchangeRig rig;
    rig.StartUp();
    LiveChart& c = rig.core->charts.chRej2;
    rig.host.ShowPage(kRej2Sheet);
    EXPECT_EQ(rig.core->charts.ActiveChart, &c);
    EXPECT_EQ(c.series[0].title, "Nвд");
    EXPECT_EQ(c.series[2].title, "Imax");
    EXPECT_EQ(rig.core->Par2.GetFontColorCell(0, 6), kChosen);
    c.plotting = true;
    rig.Steps(3);
    EXPECT_EQ(c.series[0].points.size(), 2u);
    EXPECT_EQ(c.series[1].points.size(), 2u);
    rig.host.ShowPage(kTabSheet0);
    EXPECT_FALSE(c.plotting);
    EXPECT_TRUE(c.series[0].points.empty());
    EXPECT_EQ(rig.core->charts.ActiveChart, &rig.core->charts.chGraf);
    EXPECT_EQ(rig.core->charts.chGraf.series[1].title, "Iвд");
}

// Shown twice, the motor page lists each type once, motors in the order of their numbers, and
// builds the curve again with its axes one step beyond its points.
TEST(ModePagesTest, MotorPageListsTypesOnceAndFixesTheCurvesAxes) {
    ExchangeRig rig;
    rig.StartUp();
    for (int round = 0; round < 2; ++round) {
        rig.host.ShowPage(kRej56Sheet);
        EXPECT_TRUE(rig.core->charts.Chart1.points.empty());
        EXPECT_TRUE(rig.core->charts.Chart1.bottom.automatic);
        rig.Steps(4);
        rig.host.ShowPage(kTabSheet0);
        rig.Steps(2);
    }
    rig.host.ShowPage(kRej56Sheet);
    const PanelDisplay& d = rig.core->display;
    ASSERT_EQ(d.vdBox.size(), rig.tables.motorTypes.size());
    EXPECT_EQ(d.suBox, rig.tables.stationTypes);
    std::vector<VdRecord> motors = rig.tables.motorTypes;
    std::ranges::stable_sort(motors, {}, &VdRecord::TypeVD);
    for (std::size_t i = 0; i < motors.size(); ++i)
        EXPECT_EQ(d.vdBox[i], motors[i].NameVD);

    rig.Steps(4);
    const AcxChart& curve = rig.core->charts.Chart1;
    ASSERT_EQ(curve.points.size(), 3u);
    const auto [xLo, xHi] = std::ranges::minmax(curve.points, {}, &ChartPoint::x);
    const auto [yLo, yHi] = std::ranges::minmax(curve.points, {}, &ChartPoint::y);
    const double xStep = AxisStep(static_cast<double>(xLo.x), static_cast<double>(xHi.x));
    EXPECT_FALSE(curve.bottom.automatic);
    EXPECT_EQ(curve.bottom.max, static_cast<double>(xHi.x) + xStep);
    EXPECT_EQ(curve.left.max, yHi.y + AxisStep(yLo.y, yHi.y));
    EXPECT_EQ(curve.left.min, yLo.y - xStep);
}

TEST(AxisStepTest, RoundNumbersNearAFifthOfTheSpan) {
    EXPECT_EQ(AxisStep(0, 50), 10);
    EXPECT_EQ(AxisStep(2910, 2910), 100);
    EXPECT_EQ(AxisStep(10, 12), 1);
    EXPECT_EQ(AxisStep(0, 0), 1);
    EXPECT_EQ(AxisStep(-300, 700), 200);
}
