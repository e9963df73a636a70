#include "platform/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace platform {
namespace {

constexpr std::int64_t kMsecPerDay = 86'400'000;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

const std::int64_t kSerialEpoch = daysFromCivil(1899, 12, 30);

// The date-time of a day number (days since 1899-12-30) and milliseconds into that day.
DateTime fromDayAndMsec(std::int64_t days, std::int64_t ms) {
    DateTime t;
    civilFromDays(days + kSerialEpoch, t.year, t.month, t.day);
    t.msec = static_cast<int>(ms % 1000);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.minute = static_cast<int>(ms / 60'000 % 60);
    t.hour = static_cast<int>(ms / 3'600'000);
    return t;
}

bool readNumber(std::string_view text, size_t pos, size_t len, int& out) {
    out = 0;
    for (size_t i = pos; i < pos + len; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

} // namespace

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

bool DateTime::valid() const {
    return year >= 1 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month) && hour >= 0 &&
           hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 &&
           msec < 1000;
}

std::string DateTime::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day, hour,
                  minute, second, msec);
    return buf;
}

std::optional<DateTime> DateTime::fromText(std::string_view text) {
    // Fixed positions of "YYYY-MM-DD HH:MM:SS.zzz".
    static constexpr std::string_view kShape = "0000-00-00 00:00:00.000";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (size_t i = 0; i < kShape.size(); ++i)
        if (kShape[i] != '0' && text[i] != kShape[i])
            return std::nullopt;
    DateTime t;
    if (!readNumber(text, 0, 4, t.year) || !readNumber(text, 5, 2, t.month) ||
        !readNumber(text, 8, 2, t.day) || !readNumber(text, 11, 2, t.hour) ||
        !readNumber(text, 14, 2, t.minute) || !readNumber(text, 17, 2, t.second) ||
        !readNumber(text, 20, 3, t.msec) || !t.valid())
        return std::nullopt;
    return t;
}

double DateTime::serial() const {
    const auto days = static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kSerialEpoch);
    const double frac =
        static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMsecPerDay;
    return days >= 0 ? days + frac : days - frac;
}

DateTime DateTime::fromSerial(double serial) {
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) {
        DateTime t;
        t.year = t.month = t.day = 0; // no calendar day: not valid()
        return t;
    }
    auto days = static_cast<std::int64_t>(std::trunc(serial));
    auto ms = std::llround(std::fabs(serial - static_cast<double>(days)) * kMsecPerDay);
    if (ms >= kMsecPerDay) {
        ms -= kMsecPerDay;
        ++days;
    }
    return fromDayAndMsec(days, ms);
}

std::int64_t DateTime::msecs() const {
    const std::int64_t days =
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kSerialEpoch;
    return days * kMsecPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + msec;
}

DateTime DateTime::fromMsecs(std::int64_t msecs) {
    std::int64_t days = msecs / kMsecPerDay;
    std::int64_t ms = msecs % kMsecPerDay;
    if (ms < 0) {
        ms += kMsecPerDay;
        --days;
    }
    return fromDayAndMsec(days, ms);
}

DateTime DateTime::fromTimeT(std::time_t time, int msec) {
    std::tm tm{};
    localtime_r(&time, &tm);
    DateTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec; // a leap second is not a wall-clock value here
    t.msec = msec;
    return t;
}

DateTime DateTime::now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return fromTimeT(static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000));
}

std::string dateTimeToStr(const DateTime& t) {
    std::string text;
    appendDateTimeText(text, t);
    return text;
}

void appendDateTimeText(std::string& out, const DateTime& t) {
    const auto within = [](int v, int last) { return v >= 0 && v <= last; };
    const bool time = t.hour != 0 || t.minute != 0 || t.second != 0 || t.msec != 0;
    if (!(within(t.day, 99) && within(t.month, 99) && within(t.year, 9999) && within(t.hour, 99) &&
          within(t.minute, 99) && within(t.second, 99))) {
        char buf[80];
        const int n =
            time ? std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", t.day, t.month,
                                 t.year, t.hour, t.minute, t.second)
                 : std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
        out.append(buf, static_cast<std::size_t>(std::max(n, 0)));
        return;
    }
    // Digit by digit: grids and exports format every row's date.
    char buf[20];
    char* p = buf;
    const auto digits = [&p](int v, int width) {
        for (int w = width - 1; w >= 0; --w, v /= 10)
            p[w] = static_cast<char>('0' + v % 10);
        p += width;
    };
    digits(t.day, 2);
    *p++ = '.';
    digits(t.month, 2);
    *p++ = '.';
    digits(t.year, 4);
    if (time) {
        *p++ = ' ';
        digits(t.hour, t.hour < 10 ? 1 : 2);
        *p++ = ':';
        digits(t.minute, 2);
        *p++ = ':';
        digits(t.second, 2);
    }
    out.append(buf, p);
}

} // namespace platform
