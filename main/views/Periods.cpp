/*
 * Reads dates and times typed into masked edit fields, writes them back as text, and turns a
 * period into bounds in milliseconds. Both parsers let Fields split the text and test the digit
 * counts, then check the values themselves; text they cannot accept gives nullopt. PeriodBound
 * works in whole minutes, with the start included and the end excluded, in Contains and Filter
 * alike.
 */
#include "main/views/Periods.h"

#include <cstdio>
#include <vector>

namespace info {

namespace {

using platform::DateTime;

constexpr std::int64_t kMsecPerMinute = 60'000;

// Splits at `sep`, leaving out mask blanks; each field must be 1..maxDigits digits.
std::optional<std::vector<int>> Fields(std::string_view text, char sep, std::size_t count,
                                       std::size_t maxDigits) {
    std::vector<int> out;
    std::string digits;
    auto flush = [&] {
        // The digit limit also keeps stoi within range: the callers allow at most four digits.
        if (digits.empty() || digits.size() > maxDigits)
            return false;
        out.push_back(std::stoi(digits));
        digits.clear();
        return true;
    };
    for (char c : text) {
        // Blanks are skipped wherever they stand: "1_.02.2024" gives 1, 2 and 2024, and "1 2"
        // inside one field reads as 12.
        if (c == '_' || c == ' ')
            continue;
        if (c == sep) {
            if (!flush())
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            digits += c;
        } else {
            return std::nullopt;
        }
    }
    // The last field has no separator behind it and is closed here; a trailing separator leaves it
    // empty and fails.
    if (!flush() || out.size() != count)
        return std::nullopt;
    return out;
}

std::int64_t MinuteStart(const DateTime& t) {
    const std::int64_t ms = t.msecs();
    // The remainder takes the sign of ms, so a second step brings it into 0 to 59999: for -1 the
    // rest is 59999 and the minute starts at -60000.
    const std::int64_t rest = ((ms % kMsecPerMinute) + kMsecPerMinute) % kMsecPerMinute;
    return ms - rest;
}

std::string Two(int v) {
    char buf[8];
    // The remainder shortens a year to two digits: 2024 gives "24", and 7 gives "07".
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

} // namespace

std::optional<DateTime> ParseEditDate(std::string_view text) {
    auto f = Fields(text, '.', 3, 4);
    if (!f)
        return std::nullopt;
    DateTime t;
    t.day = (*f)[0];
    t.month = (*f)[1];
    // The value decides, not the number of digits typed: 24 and 0024 both give 2024.
    t.year = (*f)[2] < 100 ? 2000 + (*f)[2] : (*f)[2];
    if (t.year < 1000) // three digits
        return std::nullopt;
    t.hour = t.minute = t.second = t.msec = 0;
    if (t.month < 1 || t.month > 12 || !t.valid())
        return std::nullopt;
    return t;
}

std::optional<int> ParseEditTime(std::string_view text) {
    auto f = Fields(text, ':', 2, 2);
    if (!f || (*f)[0] > 23 || (*f)[1] > 59)
        return std::nullopt;
    // Minutes since midnight, so 23:59 gives 1439.
    return (*f)[0] * 60 + (*f)[1];
}

std::string EditDateText(const DateTime& t) {
    return Two(t.day) + "." + Two(t.month) + "." + Two(t.year);
}

std::string EditTimeText(const DateTime& t) {
    return Two(t.hour) + ":" + Two(t.minute);
}

std::string_view MonthName(int month) {
    static constexpr std::string_view kMonths[] = {"Январь",   "Февраль", "Март",   "Апрель",
                                                   "Май",      "Июнь",    "Июль",   "Август",
                                                   "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // A month outside 1 to 12 gives an empty name, and CalendarTitle then begins with the comma.
    return month >= 1 && month <= 12 ? kMonths[month - 1] : std::string_view();
}

std::string CalendarTitle(int year, int month) {
    return std::string(MonthName(month)) + ", " + std::to_string(year);
}

std::string DiapCaption(const Diap& d) {
    return EditDateText(d.from) + " " + EditTimeText(d.from) + " - " + EditDateText(d.to) + " " +
           EditTimeText(d.to) + " ";
}

std::string_view EditError(PeriodEdit edit) {
    return edit == PeriodEdit::FromTime || edit == PeriodEdit::ToTime ? " Ошибка времени. "
                                                                      : " Ошибка в дате. ";
}

PeriodBound PeriodBound::OfMinutes(const DateTime& first, const DateTime& last) {
    // The last minute counts in full: a period from 10:00 to 10:05 ends just before 10:06.
    return {MinuteStart(first), MinuteStart(last) + kMsecPerMinute};
}

bool PeriodBound::Contains(const DateTime& t) const {
    const std::int64_t ms = t.msecs();
    return ms >= From && ms < To;
}

platform::sql::Filter PeriodBound::Filter(std::string field) const {
    // The stored text form sorts in time order, so the text comparison is the numeric one.
    platform::sql::Filter f;
    // This call must leave the name intact, because the next one moves it away.
    f.where(field, platform::sql::Filter::Op::Ge, Start());
    f.where(std::move(field), platform::sql::Filter::Op::Lt, End());
    return f;
}

} // namespace info
