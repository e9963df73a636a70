// The chart page without widgets: time-axis formats, zoom, cursor steps, mouse and grid
// placement, scroll bar, read-out, option flags and the stacking of the charts.
#include "main/views/ChartPage.h"
#include "main/views/WellLoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace info;
using platform::DateTime;

namespace {

// Stands for a row that has no value in a channel: the read-out prints it as "--" and the
// automatic value ranges pass over it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Chart key of a time on 01.02.2010. Keys count seconds, so at(10, 1) is at(10, 0) + 60 and the
// tests can add plain seconds to a key.
double at(int h, int m, int s = 0) {
    return ChartKey(DateTime{2010, 2, 1, h, m, s, 0});
}

// Rows at the given keys; every channel enabled and holding the row number.
ChartData rows(std::vector<double> x) {
    ChartData d;
    // x is moved from here on, so the loops below take the row count from d.x.
    d.x = std::move(x);
    for (std::size_t i = 0; i < d.x.size(); ++i)
        d.id.push_back(static_cast<int>(i + 1));
    d.enabled.fill(true);
    for (auto& c : d.channel)
        for (std::size_t i = 0; i < d.x.size(); ++i)
            c.push_back(static_cast<double>(i));
    for (auto& t : d.tms)
        t.assign(d.x.size(), 5);
    return d;
}

// Eleven rows at 0, 10, ... 100.
ChartPage tenSteps() {
    ChartPage p;
    std::vector<double> x;
    for (int i = 0; i <= 10; ++i)
        x.push_back(i * 10.0);
    // The loaded period equals the data's own span, so row i stands at key 10 * i and holds the
    // value i in each channel.
    p.SetData(rows(x), {0, 100});
    return p;
}

// ---- time axis

TEST(ChartText, SetFormatXFollowsTheSpan) {
    // The largest calendar part that differs between the two ends picks the label pattern, and the
    // title carries what the labels leave out. From 1 to 3 February only the day differs: the
    // labels show day and time, and the title gives the year through "yyy", which prints all four
    // digits like "yyyy".
    const struct {
        DateTime min, max;
        TimeAxisFormat format;
    } cases[] = {
        // New Year: different years, no title.
        {{2009, 12, 31, 23, 0, 0, 0}, {2010, 1, 1, 1, 0, 0, 0}, {"dd.mm.yyyy", "", ""}},
        {{2010, 1, 15, 0, 0, 0, 0}, {2010, 2, 1, 10, 0, 0, 0}, {"dd.mm hh:mm", "yyyy", "2010"}},
        {{2010, 2, 1, 0, 0, 0, 0}, {2010, 2, 3, 0, 0, 0, 0}, {"dd.mm hh:mm", "yyy", "2010"}},
        {{2010, 2, 1, 8, 0, 0, 0},
         {2010, 2, 1, 10, 30, 15, 0},
         {"hh:mm:ss", "dd.mm.yy", "01.02.10"}},
        // Same hour, different minutes.
        {{2010, 2, 1, 8, 1, 0, 0}, {2010, 2, 1, 8, 59, 0, 0}, {"hh:mm:ss", "dd.mm.yy", "01.02.10"}},
        // Same minute: labels with milliseconds, no title.
        {{2010, 2, 1, 8, 1, 5, 0}, {2010, 2, 1, 8, 1, 50, 0}, {"ss:zzz", "dd.mm.yy hh:mm", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetFormatX(c.min, c.max), c.format) << c.min.text() << " " << c.max.text();
}

// The same letters "mm" mean the month or the minutes depending on their place: in "dd.mm hh:mm"
// the first pair gives 02 and the one after "hh" gives 30.
TEST(ChartText, PatternsReadMinutesAfterTheHour) {
    const DateTime t{2010, 2, 1, 8, 30, 5, 250};
    EXPECT_EQ(FormatPattern(t, "dd.mm hh:mm"), "01.02 08:30");
    EXPECT_EQ(FormatPattern(t, "dd.mm.yyyy hh:mm:ss"), "01.02.2010 08:30:05");
    EXPECT_EQ(FormatPattern(t, "ss:zzz"), "05:250");
    EXPECT_EQ(FormatPattern(t, "yyy"), "2010");
    EXPECT_EQ(FormatPattern(t, "dd.mm.yy"), "01.02.10");
}

// The key is a double in seconds, so the 250 ms are its fraction .25 and must come back whole.
TEST(ChartPage, KeysRoundTripToTheMillisecond) {
    const DateTime t{2010, 2, 1, 8, 30, 5, 250};
    EXPECT_EQ(ChartKeyTime(ChartKey(t)), t);
}

// ---- zoom

TEST(ChartPage, ZoomInThenOut) {
    // The distance of the percentage from 100 is cut from or added to each end, as a share of the
    // current span. 115 takes 15 per cent of 100 off both ends: 15 to 85. 85 then adds 15 per cent
    // of the new span 70, which is 10.5, so zooming out does not return to the starting range.
    const TimeRange in = ZoomPercent({0, 100}, 115);
    EXPECT_DOUBLE_EQ(in.min, 15);
    EXPECT_DOUBLE_EQ(in.max, 85);
    const TimeRange out = ZoomPercent(in, 85);
    EXPECT_DOUBLE_EQ(out.min, 4.5);
    EXPECT_DOUBLE_EQ(out.max, 95.5);
    // Reversed or empty ranges are set straight and kept apart.
    EXPECT_EQ(MakeTimeRange(5, 1), (TimeRange{1, 5}));
    EXPECT_GT(MakeTimeRange(3, 3).Span(), 0);
}

// The extent is taken over rows, state strip and fault markers together: the lowest key is the
// marker at 90, the highest the strip's 300. Their span is 210, so 21 is added on each side. The
// loaded period 0 to 400 plays no part as long as there is an extent to show.
TEST(ChartPage, WholePeriodIsTheDataWithATenthOnEachSide) {
    ChartPage p;
    ChartData d = rows({100, 150, 200});
    d.timeline = {120, 300}; // the state strip reaches the period end
    d.stars = {90};
    p.SetData(d, {0, 400});
    p.BtZoomClick();
    p.BtDelZoomClick();
    EXPECT_DOUBLE_EQ(p.Time.min, 90 - 21);
    EXPECT_DOUBLE_EQ(p.Time.max, 300 + 21);
    EXPECT_FALSE(p.Buttons.BtDelZoom);
    EXPECT_FALSE(p.Buttons.BtUnZoom);
    EXPECT_FALSE(p.Buttons.HorizBar);
    EXPECT_TRUE(p.Buttons.BtZoom);

    // Nothing, or a single moment, to show: the period itself.
    for (const std::vector<double>& x : {std::vector<double>{}, std::vector<double>{50}}) {
        // An empty list has no extent and a single row has one of zero width, so neither gives a
        // usable range; the period 10 to 70 is then taken without margins.
        ChartPage q;
        q.SetData(rows(x), {10, 70});
        q.BtDelZoomClick();
        EXPECT_EQ(q.Time, (TimeRange{10, 70})) << x.size();
    }
}

// Each step works on the span the last one left. Zooming in from 120 takes off 18 per side,
// zooming out from 84 adds 12.6, and zooming out from 109.2 adds 16.38. Only the last range holds
// the data with its margins, -10 to 110, and so switches the button off.
TEST(ChartPage, UnZoomStaysEnabledUntilTheDataFitsWithRoom) {
    ChartPage p = tenSteps();
    p.BtDelZoomClick(); // [-10, 110]
    p.BtZoomClick();    // [8, 92]
    EXPECT_TRUE(p.Buttons.BtUnZoom);
    EXPECT_TRUE(p.Buttons.BtDelZoom);
    p.BtUnZoomClick(); // [-4.6, 104.6]: data + 10 % still reaches past the right edge
    EXPECT_TRUE(p.Buttons.BtUnZoom);
    EXPECT_TRUE(p.Buttons.BtZoom);
    p.BtUnZoomClick(); // [-20.98, 120.98]: all data with room on both sides
    EXPECT_FALSE(p.Buttons.BtUnZoom);
}

// A zoom can land between two points and leave the charts empty. From 40 to 60 it cuts 3 per side;
// Settle finds no point and widens the span of 14 by 2.1 per side. The range 40.9 to 59.1 still
// holds no point, so without the limit of one correction each further Settle would widen it again.
TEST(ChartPage, ZoomingPastEveryPointIsTakenBackOnce) {
    ChartPage p;
    p.SetData(rows({0, 100}), {0, 100});
    p.Time = {40, 60};
    p.TimeAutomatic = false;
    p.BtZoomClick(); // [43, 57]: no point
    p.Settle(ChartOrigin::Buttons);
    EXPECT_FALSE(p.Buttons.BtZoom);
    EXPECT_DOUBLE_EQ(p.Time.min, 43 - 2.1); // zoomed out by 85 per cent once
    EXPECT_DOUBLE_EQ(p.Time.max, 57 + 2.1);
    const TimeRange after = p.Time;
    p.Settle(ChartOrigin::Buttons); // not again
    EXPECT_EQ(p.Time, after);
}

// With MaschtY off the value axes keep fixed limits. Both ways of changing the time range are
// tried, the button and a range given directly, as neither may refit the axes.
TEST(ChartPage, ZoomKeepsFixedValueRanges) {
    ChartPage p = tenSteps();
    p.Options.MaschtY = false;
    p.ApplyFixedRanges();
    p.BtZoomClick();
    p.Zoom({20, 30});
    EXPECT_EQ(p.Value[static_cast<std::size_t>(ChartAxis::Chart3Left)], (AxisRange{-100, 3500}));
    EXPECT_EQ(p.Value[static_cast<std::size_t>(ChartAxis::Chart1Right)], (AxisRange{-30, 200}));
    EXPECT_EQ(p.Value[static_cast<std::size_t>(ChartAxis::Chart6Left)], (AxisRange{-1, 50}));
}

// Of the channels on this axis, the missing value in channel 3 is skipped and channel 1 with its
// 100 and 200 is switched off. What remains spans 10 to 20, and a tenth of that span, 1, is added
// at both ends: 9 to 21. Afterwards the axis counts as set and no longer as automatic.
TEST(ChartPage, AutomaticValueRangesComeFromTheDrawnSeries) {
    ChartPage p;
    ChartData d = rows({0, 10});
    d.channel[2] = {10, 20}; // Ia on DBChart4's left axis
    d.channel[3] = {kNaN, 15};
    d.channel[1] = {100, 200}; // switched off below
    d.channel[4] = {12, 13};
    p.SetData(d, {0, 10});
    p.Active[1] = false;
    p.SetMinMaxY(); // an axis that fits itself stands at its data: 10..20, a tenth of that
    const auto left4 = p.Value[static_cast<std::size_t>(ChartAxis::Chart4Left)];
    EXPECT_DOUBLE_EQ(left4.min, 9);
    EXPECT_DOUBLE_EQ(left4.max, 21);
    EXPECT_EQ(p.Value[static_cast<std::size_t>(ChartAxis::Chart3Right)], (AxisRange{0, 8}));
    EXPECT_FALSE(p.ValueAutomatic[static_cast<std::size_t>(ChartAxis::Chart4Left)]);
}

// ---- cursor

TEST(ChartPage, StepButtonsShiftTheRangeAtBothEnds) {
    // VizirIndex is the cursor's settled row and changes in Settle, so the test settles after a
    // press before it reads the index. The press itself already moves the time range when the
    // target row lies outside it.
    ChartPage p = tenSteps();
    p.Time = {20, 60};
    p.TimeAutomatic = false;
    p.Settle(ChartOrigin::Load);
    EXPECT_EQ(p.VizirIndex, 2); // the first visible point
    // Row 1 stands at 10, left of the view 20 to 60. The span of 40 is kept and the new left edge
    // is put 4 before the row: 6 to 46. The second press does the same for row 0 and gives -4 to
    // 36.
    EXPECT_TRUE(p.BtLeftVizirClick());
    EXPECT_EQ(p.Time, (TimeRange{6, 46})); // point 1 lies a tenth of the span inside
    p.Settle(ChartOrigin::Buttons);
    EXPECT_TRUE(p.BtLeftVizirClick());
    p.Settle(ChartOrigin::Buttons);
    EXPECT_EQ(p.VizirIndex, 0);
    EXPECT_EQ(p.Time, (TimeRange{-4, 36}));
    EXPECT_FALSE(p.Buttons.BtLeftVizir);
    EXPECT_FALSE(p.BtLeftVizirClick()); // at the first point: nothing
    EXPECT_EQ(p.VizirIndex, 0);

    p.Time = {60, 95};
    EXPECT_TRUE(p.RightClick(100));
    p.Settle(ChartOrigin::Mouse); // point 10 is not visible: the first visible one is taken
    EXPECT_EQ(p.VizirIndex, 6);
    // Row 9 at 90 is inside 60 to 95, so this request is kept. The next press aims at row 10,
    // which stands at 100 beyond the right edge, and shifts both ends by 5 plus a tenth of the
    // span 35.
    p.NewVizirIndex = 9;
    p.Settle(ChartOrigin::Buttons);
    EXPECT_TRUE(p.BtRightVizirClick());
    EXPECT_DOUBLE_EQ(p.Time.min, 68.5); // later by 100 - 95 + 3.5
    EXPECT_DOUBLE_EQ(p.Time.max, 103.5);
    p.Settle(ChartOrigin::Buttons);
    EXPECT_EQ(p.VizirIndex, 10);
    EXPECT_TRUE(p.Buttons.BtRightVizir); // it disables itself on the next press
    EXPECT_FALSE(p.BtRightVizirClick());
    EXPECT_FALSE(p.Buttons.BtRightVizir);
    EXPECT_EQ(p.VizirIndex, 10);
}

// The two step buttons learn of the end of the data at different times: the left one is already
// off after Settle at row 0, while the right one stays on until a press finds no further row.
TEST(ChartPage, OneRowPeriod) {
    ChartPage p;
    p.SetData(rows({50}), {0, 100});
    p.BtDelZoomClick();
    const auto s = p.Settle(ChartOrigin::Load);
    EXPECT_TRUE(s.points);
    EXPECT_EQ(p.VizirIndex, 0);
    EXPECT_FALSE(p.Buttons.BtLeftVizir);
    EXPECT_TRUE(p.Buttons.BtRightVizir);
    EXPECT_FALSE(p.BtRightVizirClick());
    EXPECT_FALSE(p.Buttons.BtRightVizir);
    EXPECT_FALSE(p.Buttons.HorizBar);
}

// A cursor request can outlive the rows it was made for. Settle drops the 7 to zero and returns no
// grid time, and the step and click handlers answer false instead of looking up a row that does
// not exist.
TEST(ChartPage, NoRowsPutTheCursorRequestAtZero) {
    ChartPage p;
    p.SetData(rows({}), {0, 100});
    p.NewVizirIndex = 7;
    const auto s = p.Settle(ChartOrigin::Load);
    EXPECT_FALSE(s.points);
    EXPECT_FALSE(s.gridTime);
    EXPECT_EQ(p.VizirIndex, 0);
    EXPECT_FALSE(p.BtLeftVizirClick());
    EXPECT_FALSE(p.BtRightVizirClick());
    EXPECT_FALSE(p.RightClick(5));
    EXPECT_FALSE(p.GridClick(5));
}

// The mouse search rounds up: 31 lies between row 3 at 30 and row 4 at 40 and gives 4, while an
// exact 30 gives 3. After the last row there is nothing to round up to, so the earlier request
// stays.
TEST(ChartPage, RightClickTakesTheFirstPointAtOrAfter) {
    ChartPage p = tenSteps();
    EXPECT_TRUE(p.RightClick(-5)); // left of the first point
    EXPECT_EQ(p.NewVizirIndex, 0);
    EXPECT_TRUE(p.RightClick(31));
    EXPECT_EQ(p.NewVizirIndex, 4);
    EXPECT_TRUE(p.RightClick(30));
    EXPECT_EQ(p.NewVizirIndex, 3);
    EXPECT_FALSE(p.RightClick(101)); // after the last point: nothing
    EXPECT_EQ(p.NewVizirIndex, 3);
}

// The grid search rounds down, the other way from the mouse. Rows 1 and 2 share the key 10:01,
// which fixes the choice among equal keys. The view spans the rows from 10:00 to 10:02 with 12 s
// of margin on each side, so each row found is in view and the time range must not move.
TEST(ChartPage, GridClickTakesTheLastRowAtOrBeforeTheEvent) {
    ChartPage p;
    p.SetData(rows({at(10, 0), at(10, 1), at(10, 1), at(10, 2)}), {at(10, 0), at(10, 3)});
    p.BtDelZoomClick();
    p.Settle(ChartOrigin::Load);
    const struct {
        double event;
        int index; // -1: nothing changes
    } cases[] = {
        {at(10, 1), 2},     // exact hit: the last of the equal rows
        {at(10, 1, 30), 2}, // between two rows: the earlier
        {at(9, 59), -1},    // before the first row
        {at(10, 5), 3},     // after the last row
        {at(10, 0), 0},
    };
    for (const auto& c : cases) {
        // Set anew for each case. No case expects row 1, so a 1 afterwards proves that the click
        // changed nothing.
        p.NewVizirIndex = 1;
        const TimeRange before = p.Time;
        EXPECT_EQ(p.GridClick(c.event), c.index >= 0) << c.event;
        EXPECT_EQ(p.NewVizirIndex, c.index >= 0 ? c.index : 1) << c.event;
        EXPECT_EQ(p.Time, before);
    }
    // Out of view: the row comes to lie a fifth of the span inside the edge.
    p.Time = {at(10, 0) - 100, at(10, 0) - 50};
    // The span of 50 is kept and the row at 10:02 lies past the right edge, so the new right edge
    // is put 10 after it. In the second case the row lies before the left edge of a span of 100,
    // and that edge goes 20 before it.
    EXPECT_TRUE(p.GridClick(at(10, 2)));
    EXPECT_DOUBLE_EQ(p.Time.max, at(10, 2) + 10);
    p.Time = {at(10, 2) + 50, at(10, 2) + 150};
    EXPECT_TRUE(p.GridClick(at(10, 0)));
    EXPECT_DOUBLE_EQ(p.Time.min, at(10, 0) - 20);
    // The grid is not moved back after a grid click; after any other move it is.
    EXPECT_FALSE(p.Settle(ChartOrigin::Grid).gridTime);
    EXPECT_EQ(p.Settle(ChartOrigin::Buttons).gridTime, at(10, 0));
}

// ---- scroll bar

TEST(ChartPage, ScrollBarEnabling) {
    const struct {
        TimeRange view;
        bool enabled;
    } cases[] = {
        {{20, 120}, true},   // data starts before the view
        {{-20, 80}, true},   // data goes on after it
        {{20, 80}, true},    // narrower than the data
        {{-10, 110}, false}, // all data inside
    };
    for (const auto& c : cases) {
        ChartPage p = tenSteps();
        p.Time = c.view;
        EXPECT_EQ(p.HorizBarEnabled(), c.enabled) << c.view.min << " " << c.view.max;
    }
    ChartPage none;
    // Without rows there are no data ends to compare with the view, so the bar stays off whatever
    // the range is.
    none.SetData(rows({}), {0, 1});
    EXPECT_FALSE(none.HorizBarEnabled());
}

// With the data span D = 100 and the view span S = 50, the travel T is D + S / 10 = 105. Position
// 0 puts the right edge S / 10 past the first row, at 5, and position 1000 puts it at 5 + 105 =
// 110. At both ends of the bar a strip of data a little inside the edge therefore stays visible.
TEST(ChartPage, ScrollBarMovesTheViewAndFollowsIt) {
    ChartPage p = tenSteps();
    p.Time = {20, 70};
    p.TimeAutomatic = false;
    p.Settle(ChartOrigin::Load);
    ASSERT_TRUE(p.Buttons.HorizBar);
    EXPECT_EQ(p.BarPosition, 700); // 1000 * (70 - 0) / 100
    p.HorizBarChange(0);           // S 50, T 105: maximum 0 + 5 + 0
    EXPECT_EQ(p.Time, (TimeRange{-45, 5}));
    p.HorizBarChange(5000); // clamped to the end
    EXPECT_EQ(p.BarPosition, 1000);
    EXPECT_DOUBLE_EQ(p.Time.max, 5 + 105);
    const auto s = p.Settle(ChartOrigin::ScrollBar);
    EXPECT_FALSE(s.barSynced); // the bar stays where the operator left it
    EXPECT_EQ(p.BarPosition, 1000);
    const BarSteps steps = p.HorizBarSteps();
    EXPECT_EQ(steps.small, 2); // D / S
    // The span of 50 s holds no whole day, so the lower limit of 1 applies and the large step does
    // not become zero.
    EXPECT_EQ(steps.large, 1); // the span in whole days, at least 1
}

// After BtDelZoomClick all rows are in view and the bar is off, so even a valid position such as
// 100 must not shift the range.
TEST(ChartPage, DisabledScrollBarIgnoresMoves) {
    ChartPage p = tenSteps();
    p.BtDelZoomClick();
    p.Settle(ChartOrigin::Load);
    const TimeRange before = p.Time;
    p.HorizBarChange(100);
    EXPECT_EQ(p.Time, before);
}

// ---- read-out

std::array<std::string, kChannelCount> units() {
    // One channel gets a unit of its own, so a text built with the unit of the wrong channel shows
    // up in the comparison.
    std::array<std::string, kChannelCount> u;
    u.fill("A");
    u[0] = "об/мин";
    return u;
}

TEST(ChartText, ReadOutOfAStationRecord) {
    ChartPage p = tenSteps();
    ChartData d = p.Data();
    d.channel[0][3] = 1499.7;
    d.channel[5][3] = kNaN; // no value in this row
    d.enabled[7] = false;   // the description lacks the parameter
    // Each series starts with one value, which the loop below spreads over all rows, so reading at
    // row 0 and at row 3 gives the same telemetry.
    d.tms = {{{12.9}, {3}, {40}, {41}, {23}, {-5}}};
    for (auto& t : d.tms)
        t.resize(d.x.size(), t[0]), t[3] = t[0];
    // The marker shares its key with row 3, so the cursor turns red there and stays white at row
    // 1, whose key is 10.
    d.stars = {30};
    p.SetData(d, {0, 100});
    ReadoutRecord rec;
    rec.Id = 300;
    rec.Par = "Работа";
    rec.Regim = "Ручной";
    rec.Riz = 500;
    rec.Tag = 104;
    rec.U2 = 380, rec.UN = 2900, rec.UIp = 40, rec.UZp = 5, rec.UIn = 10, rec.UZn = 7;
    const Readout r = MakeReadout(p.ValuesAt(3), rec, units());
    ASSERT_EQ(r.SelValVD.size(), 14u);
    EXPECT_EQ(r.SelValVD[0], (ReadoutLine{"1499 об/мин", kChannels[0].colour}));
    EXPECT_EQ(r.SelValVD[1].text, "3 A");
    EXPECT_EQ(r.SelValVD[5], (ReadoutLine{"--", tcolor::clSilver}));
    EXPECT_EQ(r.SelValVD[7].text, "");
    EXPECT_EQ(r.SelValVD[13], (ReadoutLine{"500 кОм", tcolor::clWhite}));
    EXPECT_EQ(r.LName, "Ручной Работа");
    EXPECT_EQ(r.U,
              (std::array<std::string, 6>{"2900 об/мин", "380 В", "40 A", "5 %", "10 A", "7 %"}));
    EXPECT_EQ(r.LValVizir1, "01.01.1970 00:00:30");
    EXPECT_EQ(r.VizirXorColor, tcolor::clRed); // a fault marker at the cursor's time
    ASSERT_EQ(r.SelValTMS.size(), 6u);
    EXPECT_EQ(r.SelValTMS[0], (ReadoutLine{"12 атм.", tcolor::clBlue}));
    EXPECT_EQ(r.SelValTMS[2].text, "40 град.С");
    EXPECT_EQ(r.SelValTMS[4].text, "2,3 g.");
    EXPECT_EQ(r.SelValTMS[5].text, "-0,5 g.");
    // Telemetry is read at the first row too.
    EXPECT_EQ(MakeReadout(p.ValuesAt(0), rec, units()).SelValTMS[0].text, "12 атм.");
    EXPECT_EQ(MakeReadout(p.ValuesAt(1), rec, units()).VizirXorColor, tcolor::clWhite);
}

// The record's kind and version decide which texts are filled, although the record holds a value
// for each. At 312 the regime and Riz are shown and version 104 gives all six set points; at 313
// regime and Riz fall away and 104 gives two. A record with no version reads like 103.
TEST(ChartText, SetPointsByKindAndVersion) {
    ChartPage p = tenSteps();
    const struct {
        std::optional<std::int64_t> id, tag;
        std::array<std::string, 6> u;
        const char* riz;
        const char* name;
    } cases[] = {
        {312, 104, {"1 об/мин", "2 В", "3 A", "4 %", "5 A", "6 %"}, "9 кОм", "R P"},
        {312, 103, {"--", "2 В", "--", "--", "--", "--"}, "9 кОм", "R P"},
        {312, std::nullopt, {"--", "2 В", "--", "--", "--", "--"}, "9 кОм", "R P"},
        {313, 104, {"1 об/мин", "2 В", "--", "--", "--", "--"}, "--", "P"},
        {313, 103, {"--", "--", "--", "--", "--", "--"}, "--", "P"},
    };
    for (const auto& c : cases) {
        ReadoutRecord rec;
        rec.Id = c.id;
        rec.Tag = c.tag;
        rec.UN = 1, rec.U2 = 2, rec.UIp = 3, rec.UZp = 4, rec.UIn = 5, rec.UZn = 6, rec.Riz = 9;
        rec.Par = "P";
        rec.Regim = "R";
        const Readout r = MakeReadout(p.ValuesAt(2), rec, units());
        const std::string label = std::to_string(*c.id) + "/" + std::to_string(c.tag.value_or(-1));
        EXPECT_EQ(r.U, c.u) << label;
        EXPECT_EQ(r.SelValVD[13].text, c.riz) << label;
        EXPECT_EQ(r.LName, c.name) << label;
        // Row 2 holds the value 2 in channel 1, but records above 312 print dashes for it.
        const bool other = *c.id > 312;
        EXPECT_EQ(r.SelValVD[1], other ? (ReadoutLine{"--", tcolor::clSilver})
                                       : (ReadoutLine{"2 A", kChannels[1].colour}))
            << label;
    }
}

// The number counts tenths: 23 gives 2,3 and 5 still gets its leading zero. In a mark the decimals
// are dropped when they are zero, and a tiny negative number prints as 0 without a minus sign.
TEST(ChartText, VibrationTenthsAndMarks) {
    EXPECT_EQ(VibrationText(23), "2,3 g.");
    EXPECT_EQ(VibrationText(25), "2,5 g.");
    EXPECT_EQ(VibrationText(5), "0,5 g.");
    EXPECT_EQ(VibrationText(-23), "-2,3 g.");
    EXPECT_EQ(VibrationText(1234), "123,4 g.");
    EXPECT_EQ(MarkText(1500), "1500");
    EXPECT_EQ(MarkText(2.5), "2,5");
    EXPECT_EQ(MarkText(-0.0001), "0");
}

// ---- options and layout

TEST(ChartPage, MarkRowsAndTheMarkAllBox) {
    // The loop stops one row short, so the box must still be off; the last row then completes the
    // set. The link works both ways but not evenly: a row changes only its own mark and the box,
    // while the box sets all channel marks and the telemetry marks too.
    ChartPage p = tenSteps();
    for (int i = 0; i < kChannelCount - 1; ++i)
        p.MarkPointClick(i, true);
    EXPECT_FALSE(p.Options.CBMark);
    p.MarkPointClick(kChannelCount - 1, true);
    EXPECT_TRUE(p.Options.CBMark);                                 // every row: the box follows
    EXPECT_EQ(p.Options.TmsMark, (std::array<bool, kTmsCount>{})); // rows never touch these
    p.MarkPointClick(4, false);
    EXPECT_FALSE(p.Options.CBMark);
    EXPECT_FALSE(p.ChannelMarks(4));

    p.CBMarkClick(true);
    EXPECT_TRUE(p.ChannelMarks(4));
    for (bool b : p.Options.TmsMark)
        EXPECT_TRUE(b);
    p.CBMarkClick(false);
    for (int i = 0; i < kChannelCount; ++i)
        EXPECT_FALSE(p.ChannelMarks(i));
    for (bool b : p.Options.TmsMark)
        EXPECT_FALSE(b);
}

// Row 0 switches the whole speed chart through Chart3Visible, while row 3 switches only its own
// series and leaves that chart alone.
TEST(ChartPage, ShowLineRowsSwitchSeriesAndRowZeroTheSpeedChart) {
    ChartPage p = tenSteps();
    p.ShowLineClick(0, false);
    EXPECT_FALSE(p.Chart3Visible);
    p.ShowLineClick(3, false);
    EXPECT_FALSE(p.Active[3]);
    EXPECT_TRUE(p.Buttons.BtUnZoom); // the zoom event of the 100 per cent zoom
    p.ShowLineClick(0, true);
    EXPECT_TRUE(p.Chart3Visible);
    EXPECT_TRUE(p.Active[0]);
}

// The empty braces start all flags at false, so only the listed channels are on.
std::array<bool, kChannelCount> channels(std::initializer_list<int> on) {
    std::array<bool, kChannelCount> a{};
    for (int i : on)
        a[i] = true;
    return a;
}

std::array<bool, kTmsCount> tms(std::initializer_list<int> on) {
    std::array<bool, kTmsCount> a{};
    for (int i : on)
        a[i] = true;
    return a;
}

const ChartPlace& place(const ChartLayout& l, Chart c) {
    return l.chart[static_cast<int>(c)];
}

// The column is 560 high and is divided among the drawn charts in whole units: seven get 80, one
// gets 560 and three get 560 / 3 = 186. The last argument stands for DBChart3, which needs no
// channel in the list to take a slot.
TEST(ChartLayout, SlotsShareTheColumn) {
    // Everything drawn: seven charts of 80 in the order 3, 4, 7, 5, 6, 2, 1.
    ChartLayout l = LayoutCharts(channels({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                                 tms({0, 1, 2, 3, 4, 5}), true);
    ASSERT_TRUE(l.stacked);
    const Chart order[] = {Chart::DBChart3, Chart::DBChart4, Chart::DBChart7, Chart::DBChart5,
                           Chart::DBChart6, Chart::DBChart2, Chart::DBChart1};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(place(l, order[k]).top, k * 80) << k;
        EXPECT_EQ(place(l, order[k]).height, 80) << k;
    }

    // One chart gets the whole column.
    l = LayoutCharts(channels({8}), tms({}), false);
    EXPECT_EQ(place(l, Chart::DBChart1).top, 0);
    EXPECT_EQ(place(l, Chart::DBChart1).height, 560);
    EXPECT_FALSE(place(l, Chart::DBChart4).visible);

    // Three charts: 186 each; with the main chart hidden the slots start 3 lower.
    l = LayoutCharts(channels({2, 9}), tms({}), true);
    EXPECT_EQ(place(l, Chart::DBChart3).top, 0);
    EXPECT_EQ(place(l, Chart::DBChart4).top, 186);
    EXPECT_EQ(place(l, Chart::DBChart1).top, 372);
    EXPECT_EQ(place(l, Chart::DBChart1).height, 186);
    // DBChart1 has no channel here, so the three slots start at 3 and follow 186 apart: 3, 189 and
    // 375. The chart itself stays visible but not shown, and gets a top without a height.
    l = LayoutCharts(channels({2, 6}), tms({}), true);
    EXPECT_EQ(place(l, Chart::DBChart3).top, 3);
    EXPECT_EQ(place(l, Chart::DBChart4).top, 189);
    EXPECT_EQ(place(l, Chart::DBChart2).top, 375);
    EXPECT_EQ(place(l, Chart::DBChart1).top, 615); // no slot: below the column
    EXPECT_FALSE(place(l, Chart::DBChart1).shown);
    EXPECT_TRUE(place(l, Chart::DBChart1).visible);
    EXPECT_FALSE(place(l, Chart::DBChart1).height);
}

TEST(ChartLayout, NothingDrawnKeepsEveryPlace) {
    // With nothing to stack, the six other charts get no top at all, and DBChart1 goes to 615, the
    // place it also takes when it has no slot.
    const ChartLayout l = LayoutCharts(channels({}), tms({}), false);
    EXPECT_FALSE(l.stacked);
    for (Chart c : {Chart::DBChart2, Chart::DBChart3, Chart::DBChart4, Chart::DBChart5,
                    Chart::DBChart6, Chart::DBChart7}) {
        EXPECT_FALSE(place(l, c).visible);
        EXPECT_FALSE(place(l, c).top);
    }
    EXPECT_TRUE(place(l, Chart::DBChart1).visible);
    EXPECT_EQ(place(l, Chart::DBChart1).top, 615);
}

// A margin replaces the axis that has no series: mains alone leave 5 on the right, temperatures
// alone leave 6 on the left. With both groups or with neither there is no margin. The right axis
// draws the grid whenever no mains channel is on.
TEST(ChartLayout, MainChartMargins) {
    const struct {
        std::array<bool, kChannelCount> ch;
        int left, right;
        bool rightGrid;
    } cases[] = {
        {channels({8, 11}), 0, 0, false}, // mains and temperatures
        {channels({9}), 0, 5, false},     // mains only
        {channels({12}), 6, 0, true},     // temperatures only
        {channels({0}), 0, 0, true},      // none of the five
    };
    for (const auto& c : cases) {
        const ChartLayout l = LayoutCharts(c.ch, tms({}), true);
        EXPECT_EQ(l.chart1LeftMargin, c.left);
        EXPECT_EQ(l.chart1RightMargin, c.right);
        EXPECT_EQ(l.chart1RightGrid, c.rightGrid);
    }
}

// A nudge followed by Settle counts as a cursor move, so the grid time, 40 for row 4, is given
// again although the cursor ends where it began. Row 0 is the edge case, as it has no earlier row.
TEST(ChartPage, NudgeKeepsTheCursorWhereItWas) {
    ChartPage p = tenSteps();
    p.BtDelZoomClick();
    p.NewVizirIndex = 4;
    p.Settle(ChartOrigin::Load);
    p.NudgeCursor();
    EXPECT_EQ(p.Settle(ChartOrigin::Options).gridTime, 40);
    EXPECT_EQ(p.VizirIndex, 4);
    p.NewVizirIndex = 0;
    p.Settle(ChartOrigin::Load);
    p.NudgeCursor();
    p.Settle(ChartOrigin::Options);
    EXPECT_EQ(p.VizirIndex, 0);
}

} // namespace
