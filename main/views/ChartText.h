#pragma once
// Texts of the chart page: the time-axis format chosen from the visible span, and the cursor's
// read-out (values, telemetry, heading, set points and cursor date).
#include "main/views/Channels.h"
#include "main/views/Timeline.h"
#include "platform/datetime.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace info {

// A date-time in a pattern of the form's kind: dd, mm, yy/yyy/yyyy, hh, nn, ss, zzz, any other
// character as it stands. "mm" right after an hour ("hh:mm") is the minute.
std::string FormatPattern(const platform::DateTime& t, std::string_view pattern);

// Label format, title format and title of a time axis from its minimum and maximum.
struct TimeAxisFormat {
    std::string labels;
    std::string titleFormat; // AxisTitleFormat
    std::string title;
    bool operator==(const TimeAxisFormat&) const = default;
};
TimeAxisFormat SetFormatX(const platform::DateTime& min, const platform::DateTime& max);

// ---- the read-out of the cursor

// The Par row the cursor shows: the columns the read-out takes as text.
struct ReadoutRecord {
    std::optional<std::int64_t> Id, Tag, Riz, U2, UN, UIp, UZp, UIn, UZn;
    std::string Par, Regim;
};

struct ReadoutLine {
    std::string text;
    TColor colour = tcolor::clWhite;
    bool operator==(const ReadoutLine&) const = default;
};

// Values of the channels and the telemetry at the cursor, as the series hold them (NaN: the row
// has no value; a disabled channel has no value either).
struct CursorValues {
    std::array<std::optional<double>, kChannelCount> channel{};
    std::array<std::optional<double>, kTmsCount> tms{};
    std::array<bool, kChannelCount> enabled{}; // the description has the channel's parameter
    platform::DateTime time;                   // the cursor's time
    bool faultAt = false;                      // a fault marker lies exactly at the cursor's time
};

struct Readout {
    std::vector<ReadoutLine> SelValVD;  // 13 channel lines and the insulation line
    std::vector<ReadoutLine> SelValTMS; // six telemetry lines
    std::string LName;                  // chart heading: the record's regime and text
    std::array<std::string, 6> U;       // set points U1..U6
    std::string LValVizir1;             // cursor date
    TColor VizirXorColor = tcolor::clWhite;
    bool operator==(const Readout&) const = default;
};

// Rows above this Id are records of another kind: no current, insulation or regime.
constexpr std::int64_t kLastSetPointId = 312;
// Set points are shown for software versions (Tag) above this.
constexpr std::int64_t kSetPointVersion = 103;

// units: the unit text ("ed") of each channel's parameter.
Readout MakeReadout(const CursorValues& at, const ReadoutRecord& rec,
                    const std::array<std::string, kChannelCount>& units);

// A stored vibration in tenths with one decimal: 23 -> "2,3 g.", -5 -> "-0,5 g.".
std::string VibrationText(std::int64_t tenths);
// Text of a value mark: up to three decimals with the decimal comma, no trailing zeros.
std::string MarkText(double value);

} // namespace info
