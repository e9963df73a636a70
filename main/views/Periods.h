#pragma once
// The period of the per-well window: the texts of its four edits, the history of periods used,
// and the one bound by which every view selects the period's records.
#include "platform/datetime.h"
#include "platform/sqlfilter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace info {

// Edit texts. Dates are "dd.mm.yy" with two-digit years read as 20yy (four digits are taken
// as they stand), times "hh:mm". Blanks of a masked edit ('_' and ' ') are ignored, so a
// half-typed "1_.02.10" reads as 1 February 2010.
std::optional<platform::DateTime> ParseEditDate(std::string_view text); // time part 00:00
std::optional<int> ParseEditTime(std::string_view text);                // minutes of the day
std::string EditDateText(const platform::DateTime& t);                  // "dd.mm.yy"
std::string EditTimeText(const platform::DateTime& t);                  // "hh:mm"

// Month names of the date pop-up, month 1 to 12 (its own table, not the machine's locale);
// empty outside that range.
std::string_view MonthName(int month);
// Title of the date pop-up: "Март, 2010".
std::string CalendarTitle(int year, int month);

// One entry of the period history.
struct Diap {
    platform::DateTime from;
    platform::DateTime to;
    bool operator==(const Diap&) const = default;
};

// Caption of its menu item: "dd.mm.yy hh:mm - dd.mm.yy hh:mm " (the trailing blank belongs).
std::string DiapCaption(const Diap& d);

// The four period edits of the window.
struct PeriodEdits {
    std::string FromData, FromTime, ToData, ToTime;
};

enum class PeriodEdit { FromTime, FromData, ToData, ToTime };

// " Ошибка времени. " for a time edit, " Ошибка в дате. " for a date edit.
std::string_view EditError(PeriodEdit edit);

// The records of a period: from the start of the first minute up to, not including, the start
// of the minute after the last one, as milliseconds of DateTime::msecs(). An inverted period
// (From >= To) holds nothing.
struct PeriodBound {
    std::int64_t From = 0;
    std::int64_t To = 0;

    static PeriodBound OfMinutes(const platform::DateTime& first, const platform::DateTime& last);
    bool Contains(const platform::DateTime& t) const;
    // The same bound on a stored date-time field: field >= start and field < end.
    platform::sql::Filter Filter(std::string field = "DT") const;
    platform::DateTime Start() const { return platform::DateTime::fromMsecs(From); }
    platform::DateTime End() const { return platform::DateTime::fromMsecs(To); }

    bool operator==(const PeriodBound&) const = default;
};

} // namespace info
