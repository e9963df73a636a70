// The period edits, AddDiap, the history and the shared period bound.
#include "main/views/Periods.h"
#include "main/views/WellSession.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace info;
using platform::DateTime;

namespace {

// The arguments run from year down to millisecond, and each part left out is zero, so at(2010, 2,
// 1) is midnight. Expected values therefore carry no seconds unless a test gives them.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return {y, mo, d, h, mi, s, ms};
}

// The parser checks the real calendar, not just the shape: 29.02.12 passes and 29.02.11 does not.
// Two-digit years count from 2000, so "99" gives 2099 and not 1999. A year may have two or four
// digits, while three are refused. Every refusal is nullopt, never a date moved to the nearest
// valid one.
TEST(PeriodEditText, DatesTakeTwoDigitYearsAsThisCentury) {
    struct Case {
        const char* text;
        std::optional<DateTime> want;
    } cases[] = {
        {"01.02.10", at(2010, 2, 1)},
        {"1_.02.10", at(2010, 2, 1)}, // a blank of the mask is left
                                      // out
        {"31.12.99", at(2099, 12, 31)},
        {"29.02.12", at(2012, 2, 29)},
        {"29.02.11", std::nullopt},
        {"31.04.10", std::nullopt},
        {"00.01.10", std::nullopt},
        {"01.13.10", std::nullopt},
        {"__.__.__", std::nullopt},
        {"01.02", std::nullopt},
        {"01/02/10", std::nullopt},
        {"01.02.2010", at(2010, 2, 1)},
        {"01.02.201", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseEditDate(c.text), c.want) << c.text;
}

// The result is minutes since midnight: 12:30 gives 12 * 60 + 30 = 750, and the last valid minute,
// 23:59, gives 1439. A blank of the mask is dropped before the number is read, so "12:3_" becomes
// 12:03, which is 723, and not 12:30.
TEST(PeriodEditText, TimesAreHoursAndMinutes) {
    struct Case {
        const char* text;
        std::optional<int> want;
    } cases[] = {{"00:00", 0},         {"12:30", 750},          {"23:59", 1439},
                 {"7:05", 425},        {"24:00", std::nullopt}, {"12:60", std::nullopt},
                 {"12", std::nullopt}, {"ab:cd", std::nullopt}, {"__:__", std::nullopt},
                 {"12:3_", 723}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseEditTime(c.text), c.want) << c.text;
}

TEST(PeriodEditText, WrittenFormsAndMenuCaption) {
    // The written forms cut the seconds off without rounding, so a time of 04:05:06 shows as
    // 04:05. The caption below ends in a space that belongs to the expected text.
    EXPECT_EQ(EditDateText(at(2010, 2, 3, 4, 5, 6)), "03.02.10");
    EXPECT_EQ(EditTimeText(at(2010, 2, 3, 4, 5, 6)), "04:05");
    EXPECT_EQ(DiapCaption({at(2010, 2, 3, 4, 5, 6), at(2011, 12, 31, 23, 59, 59)}),
              "03.02.10 04:05 - 31.12.11 23:59 ");
    // The two time edits share one message and the two date edits the other, so the text alone
    // does not say which end of the period is wrong; the PeriodEdit value does.
    EXPECT_EQ(EditError(PeriodEdit::FromTime), " Ошибка времени. ");
    EXPECT_EQ(EditError(PeriodEdit::ToTime), " Ошибка времени. ");
    EXPECT_EQ(EditError(PeriodEdit::FromData), " Ошибка в дате. ");
    EXPECT_EQ(EditError(PeriodEdit::ToData), " Ошибка в дате. ");
}

TEST(PeriodBound, WholeLastMinuteUpToTheNextOne) {
    // The start is cut down to its minute, 12:00:15 to 12:00, and the end moves to the minute
    // after the typed one, 12:30 to 12:31. The range takes in its start and leaves out its end. An
    // inclusive end of 12:30:59 would lose the record at 12:30:59.800 checked below.
    const auto b = PeriodBound::OfMinutes(at(2010, 2, 1, 12, 0, 15), at(2010, 2, 1, 12, 30));
    EXPECT_EQ(b.Start(), at(2010, 2, 1, 12, 0));
    EXPECT_EQ(b.End(), at(2010, 2, 1, 12, 31));
    EXPECT_TRUE(b.Contains(at(2010, 2, 1, 12, 0)));
    EXPECT_TRUE(b.Contains(at(2010, 2, 1, 12, 30, 59, 800))); // a converter record's milliseconds
    EXPECT_FALSE(b.Contains(at(2010, 2, 1, 12, 31)));
    EXPECT_FALSE(b.Contains(at(2010, 2, 1, 11, 59, 59, 999)));

    // Ending at 23:59 runs to the next midnight, across the month and the year.
    const auto y = PeriodBound::OfMinutes(at(2010, 12, 31), at(2010, 12, 31, 23, 59));
    EXPECT_EQ(y.End(), at(2011, 1, 1));
    EXPECT_TRUE(y.Contains(at(2010, 12, 31, 23, 59, 59, 999)));

    // The end here falls at 00:01 on 1 February, before the start on 2 February. No time can be at
    // or after the start and also before the end, so an inverted period is simply empty and needs
    // no special case from callers.
    const auto inverted = PeriodBound::OfMinutes(at(2010, 2, 2), at(2010, 2, 1));
    EXPECT_FALSE(inverted.Contains(at(2010, 2, 1, 12)));

    using Op = platform::sql::Filter::Op;
    // The database filter has to state the same half-open range as Contains, Ge on the start and
    // Lt on the end. If they differed, rows chosen by a query and rows checked in memory would
    // disagree at the edges.
    EXPECT_EQ(b.Filter(), platform::sql::Filter()
                              .where("DT", Op::Ge, at(2010, 2, 1, 12, 0))
                              .where("DT", Op::Lt, at(2010, 2, 1, 12, 31)));
}

// The data range is set directly on the session. Both of its ends carry seconds, 25 and 40, so a
// test can tell a clamped end from a typed one, which has zero seconds.
class AddDiapTest : public ::testing::Test {
protected:
    AddDiapTest() {
        s.DataFirst = at(2010, 2, 1, 10, 0, 25);
        s.DataLast = at(2010, 2, 5, 18, 45, 40);
    }
    void edits(const char* fd, const char* ft, const char* td, const char* tt) {
        s.Edits = {fd, ft, td, tt};
    }
    TWellSession s;
};

TEST_F(AddDiapTest, OrdersClampsAndWritesBack) {
    struct Case {
        const char *fd, *ft, *td, *tt;
        DateTime from, to;
        PeriodEdits shown;
    } cases[] = {
        // inside the data: taken as typed, no seconds
        {"02.02.10",
         "08:15",
         "03.02.10",
         "09:30",
         at(2010, 2, 2, 8, 15),
         at(2010, 2, 3, 9, 30),
         {"02.02.10", "08:15", "03.02.10", "09:30"}},
        // end before start: swapped before clamping
        {"03.02.10",
         "09:30",
         "02.02.10",
         "08:15",
         at(2010, 2, 2, 8, 15),
         at(2010, 2, 3, 9, 30),
         {"02.02.10", "08:15", "03.02.10", "09:30"}},
        // past the data on both sides: exactly the data range, with its seconds
        {"01.01.10",
         "00:00",
         "01.03.10",
         "00:00",
         at(2010, 2, 1, 10, 0, 25),
         at(2010, 2, 5, 18, 45, 40),
         {"01.02.10", "10:00", "05.02.10", "18:45"}},
        // clamped at the start only
        {"01.02.10",
         "09:00",
         "02.02.10",
         "00:00",
         at(2010, 2, 1, 10, 0, 25),
         at(2010, 2, 2),
         {"01.02.10", "10:00", "02.02.10", "00:00"}},
        // clamped at the end only
        {"04.02.10",
         "00:00",
         "06.02.10",
         "00:00",
         at(2010, 2, 4),
         at(2010, 2, 5, 18, 45, 40),
         {"04.02.10", "00:00", "05.02.10", "18:45"}},
        // wholly before the data: the end stays, the start becomes DataFirst (inverted)
        {"10.01.10",
         "00:00",
         "20.01.10",
         "00:00",
         at(2010, 2, 1, 10, 0, 25),
         at(2010, 1, 20),
         {"01.02.10", "10:00", "20.01.10", "00:00"}},
    };
    // One session serves every case, so each call must depend on the edits just set and not on the
    // period before. The edits show minutes while the period keeps seconds: a start clamped to
    // 10:00:25 is written back as "10:00". In the last case the start rises to DataFirst, but the
    // end, 20 January, is not past DataLast and stays, which turns the period round.
    for (const auto& c : cases) {
        edits(c.fd, c.ft, c.td, c.tt);
        ASSERT_EQ(s.AddDiap(), std::nullopt) << c.fd;
        EXPECT_EQ(s.PeriodFrom, c.from) << c.fd;
        EXPECT_EQ(s.PeriodTo, c.to) << c.fd;
        EXPECT_EQ(s.Edits.FromData, c.shown.FromData);
        EXPECT_EQ(s.Edits.FromTime, c.shown.FromTime);
        EXPECT_EQ(s.Edits.ToData, c.shown.ToData);
        EXPECT_EQ(s.Edits.ToTime, c.shown.ToTime);
    }
    // The inverted period holds nothing.
    EXPECT_FALSE(s.Bound().Contains(at(2010, 2, 1, 10, 0, 25)));
}

// The checking order is start time, start date, end date, end time, which differs from the order
// of the fields. With all four wrong, FromTime is reported; in the third case ToData hides the bad
// "25:00" after it.
TEST_F(AddDiapTest, FirstBadEditInCheckingOrderStopsEverything) {
    struct Case {
        const char *fd, *ft, *td, *tt;
        PeriodEdit bad;
    } cases[] = {
        {"xx", "25:00", "xx", "25:00", PeriodEdit::FromTime},
        {"32.01.10", "10:00", "xx", "25:00", PeriodEdit::FromData},
        {"01.02.10", "10:00", "30.02.10", "25:00", PeriodEdit::ToData},
        {"01.02.10", "10:00", "02.02.10", "12:60", PeriodEdit::ToTime},
    };
    for (const auto& c : cases) {
        edits(c.fd, c.ft, c.td, c.tt);
        EXPECT_EQ(s.AddDiap(), c.bad) << c.fd << " " << c.ft;
        EXPECT_EQ(s.Edits.FromData, c.fd); // nothing written back
        EXPECT_TRUE(s.Periods.empty());
        // A failed call must leave the period as it was, here still the default date. The cases
        // share one session, so a period stored by one of them would also show up in the next.
        EXPECT_EQ(s.PeriodFrom, DateTime{});
    }
}

TEST_F(AddDiapTest, HistoryGetsEachDistinctPeriodOnce) {
    edits("02.02.10", "08:15", "03.02.10", "09:30");
    // AddDiap returns the edit at fault, so an empty optional means success and ASSERT_FALSE is
    // the check for it.
    ASSERT_FALSE(s.AddDiap());
    EXPECT_EQ(s.Periods.size(), 1u);
    EXPECT_FALSE(s.DiapEnabled); // the menu opens from the second period on
    EXPECT_FALSE(s.BackEnabled);

    ASSERT_FALSE(s.AddDiap()); // the same period again: only the index moves
    EXPECT_EQ(s.Periods.size(), 1u);
    EXPECT_EQ(s.PeriodIndex, 0);

    edits("03.02.10", "00:00", "04.02.10", "00:00");
    ASSERT_FALSE(s.AddDiap());
    ASSERT_EQ(s.Periods.size(), 2u);
    EXPECT_EQ(s.PeriodIndex, 1);
    EXPECT_TRUE(s.DiapEnabled);
    EXPECT_TRUE(s.BackEnabled);
    EXPECT_FALSE(s.GoEnabled);

    // The history is searched by the period itself, not by its place: typing the first period
    // again moves the index from 1 to 0 and adds no third entry.
    edits("02.02.10", "08:15", "03.02.10", "09:30"); // back to the first
    ASSERT_FALSE(s.AddDiap());
    EXPECT_EQ(s.Periods.size(), 2u);
    EXPECT_EQ(s.PeriodIndex, 0);
}

TEST_F(AddDiapTest, MenuAndStepsStayInsideTheHistory) {
    EXPECT_FALSE(s.NextPeriod()); // no history at all
    EXPECT_FALSE(s.PreviousPeriod());
    EXPECT_FALSE(s.MenuDiapClick(0));

    edits("02.02.10", "08:15", "03.02.10", "09:30");
    ASSERT_FALSE(s.AddDiap());
    edits("03.02.10", "00:00", "04.02.10", "00:00");
    ASSERT_FALSE(s.AddDiap());
    edits("04.02.10", "00:00", "05.02.10", "00:00");
    ASSERT_FALSE(s.AddDiap());

    ASSERT_TRUE(s.MenuDiapClick(0));
    EXPECT_EQ(s.PeriodIndex, 0);
    EXPECT_EQ(s.Edits.FromTime, "08:15");
    EXPECT_EQ(s.Edits.ToData, "03.02.10");
    EXPECT_FALSE(s.BackEnabled);
    EXPECT_TRUE(s.GoEnabled);
    EXPECT_FALSE(s.PreviousPeriod());
    // With three entries the valid positions are 0 to 2, so 3 and -1 are refused. Refused calls
    // must not move the index: the two steps forward below reach 2 only if it is still 0 here.
    EXPECT_FALSE(s.MenuDiapClick(3));
    EXPECT_FALSE(s.MenuDiapClick(-1));

    ASSERT_TRUE(s.NextPeriod());
    ASSERT_TRUE(s.NextPeriod());
    EXPECT_EQ(s.PeriodIndex, 2);
    EXPECT_EQ(s.Edits.FromData, "04.02.10");
    EXPECT_FALSE(s.GoEnabled);
    EXPECT_FALSE(s.NextPeriod());
    ASSERT_TRUE(s.PreviousPeriod());
    EXPECT_EQ(s.PeriodIndex, 1);
    EXPECT_TRUE(s.BackEnabled);
    EXPECT_TRUE(s.GoEnabled);
}

TEST(BusyGuardTest, OnlyTheFirstHolderReleases) {
    TWellSession s;
    {
        BusyGuard outer(s);
        EXPECT_TRUE(outer.Acquired());
        {
            BusyGuard inner(s);
            EXPECT_FALSE(inner.Acquired());
        }
        // The inner guard found the flag already set and so must not clear it when it ends.
        // Otherwise the session would look free while the outer holder is still at work.
        EXPECT_TRUE(s.Busy);
    }
    EXPECT_FALSE(s.Busy);
}

} // namespace
