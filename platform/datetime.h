#pragma once
// Naive local date-time with milliseconds: no time zone, no daylight saving.
// Its stored text form "YYYY-MM-DD HH:MM:SS.zzz" sorts in time order.
#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DateTime {
    // The default value is day serial 0: 1899-12-30 00:00:00.000.
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    // Years 1 to 9999, a real calendar day, time fields in range.
    bool valid() const;

    // "YYYY-MM-DD HH:MM:SS.zzz"; only meaningful for a valid value.
    std::string text() const;

    // Accepts exactly the text form above; nullopt for anything else or an impossible date.
    static std::optional<DateTime> fromText(std::string_view text);

    // Day serial: whole days since 1899-12-30 plus the time as a fraction of a day. Before that
    // day the whole part counts back and the fraction still adds time (-1.25 is 1899-12-29 06:00).
    double serial() const;
    static DateTime fromSerial(double serial);

    // Milliseconds since 1899-12-30 00:00:00.000, exact and linear on both sides of that day,
    // for comparing and stepping date-times as whole numbers.
    std::int64_t msecs() const;
    static DateTime fromMsecs(std::int64_t msecs);

    // Local wall-clock time of the machine.
    static DateTime now();
    static DateTime fromTimeT(std::time_t t, int msec = 0);

    auto operator<=>(const DateTime&) const = default;
};

int daysInMonth(int year, int month);

// The short date and long time text ("dd.MM.yyyy H:mm:ss") of trees, grids, exports and
// reports; the time is left out at exactly midnight.
std::string dateTimeToStr(const DateTime& t);
// The same text appended to `out`.
void appendDateTimeText(std::string& out, const DateTime& t);

} // namespace platform
