/*
 * Produces the texts of the chart page: the time-axis format, the cursor's read-out and the value
 * marks. SetFormatX picks the patterns from the largest calendar field in which the two ends
 * differ and renders the title through FormatPattern, which also writes the cursor date.
 * MakeReadout classifies the row by its Id and passes that to channelLines and setPoints, which
 * decide which entries show a value and which show "--". Each list gets one line per channel or
 * telemetry value even when there is nothing to show, so a line's position identifies its series.
 */
#include "main/views/ChartText.h"

#include <cmath>
#include <cstdio>

namespace info {

using platform::DateTime;

namespace {

// The width is a minimum: shorter numbers are padded with zeros, longer ones are not cut.
std::string digits(long long v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, v);
    return buf;
}

// Needs i inside s. The result is at least 1, which is what moves the loop in FormatPattern
// forward.
std::size_t runOf(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i])
        ++n;
    return n;
}

} // namespace

// Works on runs of one letter. In "dd.mm hh:mm" the first "mm" is the month; "hh" sets afterHour,
// the colon leaves it set, and so the second "mm" is the minute.
std::string FormatPattern(const DateTime& t, std::string_view pattern) {
    std::string out;
    bool afterHour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const std::size_t n = runOf(pattern, i);
        switch (c) {
        case 'd':
            out += digits(t.day, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'm':
            out += afterHour ? digits(t.minute, n >= 2 ? 2 : 1) : digits(t.month, n >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case 'y':
            // Three letters already give the full year, so "yyy" and "yyyy" print the same.
            out += n <= 2 ? digits(t.year % 100, 2) : digits(t.year, 4);
            afterHour = false;
            break;
        case 'h':
            out += digits(t.hour, n >= 2 ? 2 : 1);
            afterHour = true;
            break;
        case 'n':
            out += digits(t.minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            out += digits(t.second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            // Seven milliseconds print as "007" with "zzz" and as "7" with fewer letters.
            out += digits(t.msec, n >= 3 ? 3 : 1);
            break;
        default:
            out.append(n, c);
            break;
        }
        i += n;
    }
    return out;
}

// The fields are compared from the year down, so the calendar decides and not the length of the
// span: 31 January 23:59 to 1 February 00:01 is two minutes long but takes the month branch, with
// the year as title.
TimeAxisFormat SetFormatX(const DateTime& min, const DateTime& max) {
    TimeAxisFormat f;
    if (min.year != max.year)
        f = {"dd.mm.yyyy", "", ""};
    else if (min.month != max.month)
        f = {"dd.mm hh:mm", "yyyy", ""};
    else if (min.day != max.day)
        f = {"dd.mm hh:mm", "yyy", ""};
    else if (min.hour != max.hour || min.minute != max.minute)
        f = {"hh:mm:ss", "dd.mm.yy", ""};
    else
        return {"ss:zzz", "dd.mm.yy hh:mm", ""}; // the same minute: no title
    f.title = f.titleFormat.empty() ? std::string() : FormatPattern(max, f.titleFormat);
    return f;
}

// ---- read-out

namespace {

constexpr TColor kSilver = tcolor::clSilver;

std::string fieldText(const std::optional<std::int64_t>& v) {
    return v ? std::to_string(*v) : std::string();
}

// Cuts toward zero: 12.9 gives "12" and -0.7 gives "0". The value has to be a finite number that
// fits a long long.
std::string truncated(double v) {
    return std::to_string(static_cast<long long>(std::trunc(v)));
}

// The telemetry units, in the order of the telemetry table.
constexpr std::array<std::string_view, kTmsCount> kTmsUnits = {" атм.",   " атм.", " град.С",
                                                               " град.С", " g.",   " g."};
constexpr int kFirstVibration = 4;

ReadoutLine missing() {
    return {"--", kSilver};
}

void channelLines(Readout& r, const CursorValues& at, bool otherKind,
                  const std::array<std::string, kChannelCount>& units) {
    for (int i = 0; i < kChannelCount; ++i) {
        const TColor colour = kChannels[i].colour;
        // A disabled channel is tested first, so it stays blank and never shows "--". Channel 1
        // shows "--" for the other kind of record even if the row holds a value.
        if (!at.enabled[i])
            r.SelValVD.push_back({"", colour});
        else if ((i == 1 && otherKind) || !at.channel[i])
            r.SelValVD.push_back(missing());
        else
            r.SelValVD.push_back({truncated(*at.channel[i]) + " " + units[i], colour});
    }
}

void setPoints(Readout& r, const ReadoutRecord& rec, bool otherKind) {
    // A missing Tag counts as 0 and so as an old version; 103 itself is still old, 104 is not.
    const bool version = rec.Tag.value_or(0) > kSetPointVersion;
    r.U.fill("--");
    // An ordinary old record shows only U[1], a new record of the other kind U[0] and U[1], and an
    // ordinary new one all six.
    if (!otherKind || version)
        r.U[1] = fieldText(rec.U2) + " В";
    if (version)
        r.U[0] = fieldText(rec.UN) + " об/мин";
    if (!otherKind && version) {
        r.U[2] = fieldText(rec.UIp) + " A";
        r.U[3] = fieldText(rec.UZp) + " %";
        r.U[4] = fieldText(rec.UIn) + " A";
        r.U[5] = fieldText(rec.UZn) + " %";
    }
}

} // namespace

std::string VibrationText(std::int64_t tenths) {
    // The sign is split off first because integer division would lose it for values between -9 and
    // -1. For -37 the parts are "-", 3 and 7, giving "-3,7 g.".
    const std::int64_t a = tenths < 0 ? -tenths : tenths;
    return (tenths < 0 ? "-" : "") + std::to_string(a / 10) + "," + std::to_string(a % 10) + " g.";
}

std::string MarkText(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    std::string s = buf;
    // The decimal point stops this loop, so 100.000 shrinks to "100." and then to "100", keeping
    // its own zeros.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    // A tiny negative such as -0.0001 is rounded to "-0.000" and stripped to "-0".
    if (s == "-0")
        s = "0";
    for (char& c : s)
        if (c == '.')
            c = ',';
    return s;
}

Readout MakeReadout(const CursorValues& at, const ReadoutRecord& rec,
                    const std::array<std::string, kChannelCount>& units) {
    Readout r;
    // A record without an Id counts as 0 and so as an ordinary one; 313 is the first Id of the
    // other kind.
    const bool otherKind = rec.Id.value_or(0) > kLastSetPointId;
    channelLines(r, at, otherKind, units);
    r.LName = rec.Par;
    if (otherKind) {
        r.SelValVD.push_back(missing());
    } else {
        r.LName = rec.Regim + " " + r.LName;
        r.SelValVD.push_back({fieldText(rec.Riz) + " кОм", tcolor::clWhite});
    }
    setPoints(r, rec, otherKind);
    r.LValVizir1 = FormatPattern(at.time, "dd.mm.yyyy hh:mm:ss");
    r.VizirXorColor = at.faultAt ? tcolor::clRed : tcolor::clWhite;
    for (int k = 0; k < kTmsCount; ++k) {
        const auto& v = at.tms[k];
        // Telemetry from index 4 on is stored in tenths and gets its unit from VibrationText; the
        // others are cut to whole numbers and take theirs from kTmsUnits.
        if (!v)
            r.SelValTMS.push_back(missing());
        else if (k >= kFirstVibration)
            r.SelValTMS.push_back(
                {VibrationText(static_cast<std::int64_t>(std::trunc(*v))), kTms[k].colour});
        else
            r.SelValTMS.push_back({truncated(*v) + std::string(kTmsUnits[k]), kTms[k].colour});
    }
    return r;
}

} // namespace info
