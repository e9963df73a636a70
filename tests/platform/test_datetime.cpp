/*
 * Checks `DateTime` through its three representations, the stored text, the fractional day serial
 * and the whole millisecond count, mostly by converting there and back. Serial and milliseconds
 * share one day zero, 1899-12-30, but differ in how they count before it. Further tests cover
 * calendar validity and the display text, which also accepts values outside the calendar's ranges.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::DateTime;

DateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTime{y, mo, d, h, mi, s, ms};
}

TEST(DateTimeText, RoundTripsTheStoredForm) {
    for (const char* text : {"2024-02-29 23:59:59.999", "1899-12-30 00:00:00.000",
                             "0001-01-01 00:00:00.000", "9999-12-31 12:30:05.040"}) {
        auto t = DateTime::fromText(text);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(t->text(), text);
    }
    EXPECT_EQ(dt(2001, 3, 4, 5, 6, 7, 8).text(), "2001-03-04 05:06:07.008");
}

// The strings each break one rule, such as a missing fraction, a wrong separator, a day the month
// lacks, or a letter O in the year; 1900 is no leap year although 4 divides it.
TEST(DateTimeText, RejectsAnythingElse) {
    for (const char* text :
         {"", "2024-02-29 23:59:59", "2024-02-29T23:59:59.999", "2023-02-29 00:00:00.000",
          "1900-02-29 00:00:00.000", "2024-04-31 00:00:00.000", "2024-13-01 00:00:00.000",
          "2024-01-01 24:00:00.000", "2024-01-01 00:60:00.000", "0000-01-01 00:00:00.000",
          "2024-01-01 00:00:00.0000", "2O24-01-01 00:00:00.000", "2024-01-01 00:00:00,000"})
        EXPECT_FALSE(DateTime::fromText(text)) << text;
}

TEST(DateTimeText, TextOrderIsTimeOrder) {
    const DateTime a = dt(1999, 12, 31, 23, 59, 59, 999), b = dt(2000, 1, 1),
                   c = dt(2000, 1, 1, 0, 0, 0, 1);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Fixed-width, zero-padded fields running from year to millisecond make plain string
    // comparison agree with time order.
    EXPECT_LT(a.text(), b.text());
    EXPECT_LT(b.text(), c.text());
}

TEST(DateTimeSerial, MatchesTheDaySerialScale) {
    struct Case {
        DateTime t;
        double serial;
    };
    // Before day zero the fraction still counts forward from midnight but is written with the
    // minus sign: 1899-12-29 06:00 is day -1 plus a quarter day, stored as -1.25, not -0.75.
    const Case cases[] = {
        {dt(1899, 12, 30), 0.0},
        {dt(1900, 1, 1), 2.0},
        {dt(2000, 1, 1), 36526.0},
        {dt(2024, 2, 29, 12), 45351.5},
        {dt(1899, 12, 29, 6), -1.25},
        {dt(1899, 12, 30, 18), 0.75},
        {dt(2010, 5, 6, 0, 0, 1), 40304.0 + 1.0 / 86400},
    };
    for (const auto& c : cases) {
        // The tolerance of 1e-9 day is about 0.09 ms, finer than the millisecond resolution.
        EXPECT_NEAR(c.t.serial(), c.serial, 1e-9) << c.t.text();
        EXPECT_EQ(DateTime::fromSerial(c.serial), c.t) << c.serial;
    }
}

TEST(DateTimeSerial, RoundsToMillisecondsAndCarriesMidnight) {
    // This lies far less than a millisecond before midnight, so rounding gives 86,400,000 ms,
    // which must carry into the next date instead of yielding hour 24.
    EXPECT_EQ(DateTime::fromSerial(1.0 - 1e-12), dt(1899, 12, 31));
    EXPECT_EQ(DateTime::fromSerial(dt(2020, 6, 1, 10, 20, 30, 456).serial()),
              dt(2020, 6, 1, 10, 20, 30, 456));
    EXPECT_FALSE(DateTime::fromSerial(std::nan("")).valid());
    EXPECT_FALSE(DateTime::fromSerial(1e12).valid());
}

TEST(DateTimeMsecs, WholeMillisecondsOnBothSidesOfDayZero) {
    EXPECT_EQ(DateTime{}.msecs(), 0);
    EXPECT_EQ(dt(1899, 12, 31).msecs(), 86'400'000);
    // Unlike the serial, this count is linear across day zero, so one millisecond before it is
    // simply -1 and differences are true durations.
    EXPECT_EQ(dt(1899, 12, 29, 23, 59, 59, 999).msecs(), -1);
    for (const DateTime& t : {dt(2020, 6, 1, 10, 20, 30, 456), dt(1899, 12, 29, 6),
                              dt(2099, 12, 31, 23, 59, 59, 999), dt(1, 1, 1)})
        EXPECT_EQ(DateTime::fromMsecs(t.msecs()), t);
    EXPECT_EQ(dt(2010, 3, 1).msecs() - dt(2010, 2, 28, 23, 59).msecs(), 60'000);
}

TEST(DateTimeValid, KnowsTheCalendar) {
    EXPECT_TRUE(dt(2000, 2, 29).valid());
    EXPECT_FALSE(dt(1900, 2, 29).valid());
    EXPECT_FALSE(dt(2021, 6, 31).valid());
    EXPECT_FALSE(dt(2021, 6, 1, 0, 0, 0, 1000).valid());
    EXPECT_TRUE(DateTime{}.valid());
}

// The text of trees, grids and reports: no time at exactly midnight, the hour without a leading
// zero; values beyond the usual widths are written whole.
TEST(DateTimeToStr, ShortDateAndLongTime) {
    // Milliseconds are cut, not rounded: 23:59:59.999 stays on its day. Half a second past
    // midnight still prints 0:00:00, since only an exact midnight drops the time.
    const std::pair<DateTime, const char*> cases[] = {
        {dt(2010, 2, 3), "03.02.2010"},
        {dt(2010, 2, 3, 9, 5, 3), "03.02.2010 9:05:03"},
        {dt(2010, 12, 31, 23, 59, 59, 999), "31.12.2010 23:59:59"},
        {dt(2010, 2, 3, 0, 0, 0, 500), "03.02.2010 0:00:00"},
        {dt(2010, 2, 3, 0, 0, 1), "03.02.2010 0:00:01"},
        {dt(999, 1, 2, 10, 0, 0), "02.01.0999 10:00:00"},
        {dt(10000, 1, 2, 100, 0, 0), "02.01.10000 100:00:00"},
    };
    for (const auto& [t, text] : cases) {
        EXPECT_EQ(platform::dateTimeToStr(t), text) << text;
        std::string appended = "с ";
        platform::appendDateTimeText(appended, t);
        EXPECT_EQ(appended, std::string("с ") + text);
    }
}

} // namespace
