// The state machine of the timeline over small fake records: points, colours, stars and sums.
#include "main/views/Diagrams.h"
#include "main/views/Timeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace info;
using platform::DateTime;

namespace {

// "HH:MM" or "HH:MM:SS" on one fixed day.
DateTime At(const char* hms) {
    int h = 0, m = 0, s = 0;
    // With "HH:MM" the scan stops after two numbers and s keeps its 0, which is why all three are
    // set beforehand.
    std::sscanf(hms, "%d:%d:%d", &h, &m, &s);
    return DateTime{2024, 3, 1, h, m, s, 0};
}

constexpr TColor cA = MakeTColor(0, 0, 170); // buffer colours of the fake records
constexpr TColor cB = MakeTColor(0, 187, 0);
constexpr TColor cNoPower = MakeTColor(0, 153, 0);
constexpr TColor cFault = MakeTColor(204, 0, 0);
constexpr std::uint8_t kEvent = 0x09, kFault = 0x1D, kPchFault = 0x49;

// The fields stand in the order in which TimelineRecord takes them. State 0 marks a record that
// names no state.
struct Rec {
    const char* at;
    std::uint8_t state;
    std::uint8_t Ftag;
    TColor colour;
};
// The colour belongs to the stretch that ends at this time, not to the one that begins there. That
// is why the first point of a strip is UnknownColour.
struct Point {
    const char* at;
    TColor colour;
};
// The order is not that of the state codes: 1 counts as stopped, 2 as running, 3 as no power, and
// 4 as stopped again.
struct Seconds {
    double unknown, stopped, running, noPower;
};
struct Case {
    const char* name;
    const char* from;
    const char* to;
    std::vector<Rec> records;
    std::vector<Point> points;
    std::vector<Point> stars;
    // The sums need not fill the period. With state 5 from 09:30 to 10:00 they hold 1800 of the
    // 3600 seconds.
    Seconds sums;
};

// In the first case state 2 runs from 10:00 to 10:30, 1800 s, and state 1 from there to 12:00,
// 5400 s; the hour before 10:00 is unknown. In the last case the second record is a second older
// than the first: its point stays at 09:00:01, running gets 0 s, and stopped gets the 3599 s up to
// 10:00.
const std::vector<Case> kCases = {
    {"event records: unclear until the first, the last stretch runs to the period end",
     "09:00",
     "12:00",
     {{"10:00", 2, kEvent, cA}, {"10:30", 1, kEvent, cB}},
     {{"10:00", UnknownColour}, {"10:30", cA}, {"12:00", cB}},
     {},
     {3600, 5400, 1800, 0}},
    {"a parameter record showing another state makes the stretch unclear",
     "08:00",
     "10:00",
     {{"08:00", 3, kEvent, cNoPower}, {"09:00", 1, ibPar, StoppedColour}},
     {{"08:00", UnknownColour}, {"09:00", UnknownColour}, {"10:00", StoppedColour}},
     {},
     {3600, 3600, 0, 0}},
    {"back from no power a stateless record is drawn and counted as stopped",
     "08:00",
     "10:00",
     {{"08:00", 3, kEvent, cNoPower}, {"09:00", 0, 0x01, cA}},
     {{"08:00", UnknownColour}, {"09:00", cNoPower}, {"10:00", StoppedColour}},
     {},
     {0, 3600, 0, 3600}},
    {"stateless records outside no power tell nothing",
     "08:00",
     "10:00",
     {{"08:30", 0, 0x01, cA}, {"09:00", 0, 0x21, cB}},
     {},
     {},
     {0, 0, 0, 0}},
    {"a fault stop adds a star and counts as stopped",
     "09:00",
     "10:00",
     {{"09:30", 4, kFault, cFault}},
     {{"09:30", UnknownColour}, {"10:00", cFault}},
     {{"09:30", cFault}},
     {1800, 1800, 0, 0}},
    {"a parameter record in the state in force changes nothing",
     "09:00",
     "10:00",
     {{"09:00", 2, kEvent, cA}, {"09:30", 2, ibPar, RunningColour}},
     {{"09:00", UnknownColour}, {"09:30", cA}, {"10:00", RunningColour}},
     {},
     {0, 0, 3600, 0}},
    {"a converter fault record is no reset",
     "09:00",
     "10:00",
     {{"09:00", 2, kEvent, cA}, {"09:10", 4, kPchFault, cFault}},
     {{"09:00", UnknownColour}, {"09:10", cA}, {"10:00", cFault}},
     {{"09:10", cFault}},
     {0, 3000, 600, 0}},
    {"a code above 4 is in force but in no sum",
     "09:00",
     "10:00",
     {{"09:30", 5, kEvent, cA}},
     {{"09:30", UnknownColour}, {"10:00", cA}},
     {},
     {1800, 0, 0, 0}},
    {"a step back in time counts nothing and moves nothing back",
     "09:00",
     "10:00",
     {{"09:00:01", 2, kEvent, cA}, {"09:00:00", 1, kEvent, cB}},
     {{"09:00:01", UnknownColour}, {"09:00:01", cA}, {"10:00", cB}},
     {},
     {1, 3599, 0, 0}},
};

// Serves points and stars alike, as both are lists of TimelinePoint.
std::vector<TimelinePoint> Expected(const std::vector<Point>& points) {
    std::vector<TimelinePoint> out;
    for (const Point& p : points)
        out.push_back({At(p.at), p.colour});
    return out;
}

TEST(StateTimeline, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        StateTimeline timeline;
        // The order of calls matters: Start sets the period, Step takes the records in the order
        // listed, and Close ends the last stretch at the end of the period.
        timeline.Start(At(c.from), At(c.to));
        for (const Rec& r : c.records)
            timeline.Step(TimelineRecord{At(r.at), r.state, r.Ftag, r.colour});
        timeline.Close();
        EXPECT_EQ(timeline.Points(), Expected(c.points));
        EXPECT_EQ(timeline.Stars(), Expected(c.stars));
        const StateSums& s = timeline.Sums();
        // The sums are in days, hence the factor 86400; the tolerance is a millisecond, for the
        // rounding of fractions of a day.
        EXPECT_NEAR(s.unknown * 86400, c.sums.unknown, 1e-3);
        EXPECT_NEAR(s.stopped * 86400, c.sums.stopped, 1e-3);
        EXPECT_NEAR(s.running * 86400, c.sums.running, 1e-3);
        EXPECT_NEAR(s.noPower * 86400, c.sums.noPower, 1e-3);
    }
}

// The pie and the strip tell the same story: each sum is the drawn stretches of its colour.
TEST(StateTimeline, PieAgreesWithStrip) {
    StateTimeline timeline;
    timeline.Start(At("08:00"), At("12:00"));
    timeline.Step({At("08:00"), 3, kEvent, NoPowerColour});
    // After no power a record without a state puts "stopped" in force, whatever its own colour.
    timeline.Step({At("09:00"), 0, 0x01, cA});
    // This record shows running while stopped is in force, so the hour from 09:00 turns from
    // stopped to unknown.
    timeline.Step({At("10:00"), 2, ibPar, RunningColour}); // other than stopped: unclear
    timeline.Step({At("11:00"), 2, ibPar, RunningColour});
    timeline.Close();
    StateSums drawn;
    const auto& pts = timeline.Points();
    // Starts at 1 because the first point merely marks where the strip begins; a stretch needs the
    // point before it.
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double span = pts[i].t.serial() - pts[i - 1].t.serial();
        // A stretch takes the colour of its end point. The default branch gathers UnknownColour.
        switch (pts[i].colour) {
        case StoppedColour:
            drawn.stopped += span;
            break;
        case RunningColour:
            drawn.running += span;
            break;
        case NoPowerColour:
            drawn.noPower += span;
            break;
        default:
            drawn.unknown += span;
            break;
        }
    }
    const StateSums& sums = timeline.Sums();
    // The tolerance is in days here; 1e-9 of a day is less than a tenth of a millisecond.
    EXPECT_NEAR(sums.stopped, drawn.stopped, 1e-9);
    EXPECT_NEAR(sums.running, drawn.running, 1e-9);
    EXPECT_NEAR(sums.noPower, drawn.noPower, 1e-9);
    EXPECT_NEAR(sums.unknown, drawn.unknown, 1e-9);
    // In hours: no power from 8 to 9, unknown from 9 to 10, running from 10 to 12.
    EXPECT_NEAR(sums.unknown * 24, 1, 1e-9);
    EXPECT_NEAR(sums.noPower * 24, 1, 1e-9);
    EXPECT_NEAR(sums.running * 24, 2, 1e-9);
}

TEST(StateTimeline, StartForgetsTheLastLoad) {
    StateTimeline timeline;
    timeline.Start(At("08:00"), At("09:00"));
    // Leaves points, a star and half an hour of stopped time behind, so that there is something
    // for the second Start to clear.
    timeline.Step({At("08:30"), 4, kFault, cFault});
    timeline.Close();
    timeline.Start(At("10:00"), At("11:00"));
    EXPECT_TRUE(timeline.Points().empty());
    EXPECT_TRUE(timeline.Stars().empty());
    EXPECT_EQ(timeline.CurrentState(), StateUnknown);
    // An exact zero can be expected, as nothing has been added since Start.
    EXPECT_EQ(timeline.Sums().stopped, 0);
    timeline.Close();
    EXPECT_TRUE(timeline.Points().empty()); // nothing announced a state: nothing drawn
}

TEST(StateTimeline, ReadsTheBufferAsBufTextLeftIt) {
    TBufPar B(100);
    B.Ftag = ibPar;
    B.state = 2;
    // Red, green and blue in this order: 0, 128, 128 becomes 0x808000, with blue in the highest of
    // the three bytes.
    B.color = {0, 128, 128};
    // The time is passed in beside the buffer; state, tag and colour are read from it.
    const TimelineRecord r = TimelineRecordOf(B, At("10:00"));
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.Ftag, ibPar);
    EXPECT_EQ(r.colour, RunningColour);
    EXPECT_EQ(RunningColour, 0x808000u); // 0x00BBGGRR
}

} // namespace
