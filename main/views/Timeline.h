#pragma once
// The station's story over a loaded period: which state the motor and its supply were in, for how
// long, and when it stopped on a fault. The loader feeds it record by record.
#include "main/store/O_buf.h"
#include "platform/datetime.h"

#include <cstdint>
#include <vector>

namespace info {

// Windows colour value: 0x00BBGGRR, red in the low byte.
using TColor = std::uint32_t;

constexpr TColor MakeTColor(int red, int green, int blue) {
    return static_cast<TColor>(red & 0xFF) | static_cast<TColor>(green & 0xFF) << 8 |
           static_cast<TColor>(blue & 0xFF) << 16;
}
constexpr TColor ToTColor(const TRgb& c) {
    return MakeTColor(c.red, c.green, c.blue);
}

constexpr TColor UnknownColour = MakeTColor(128, 128, 128);
constexpr TColor StoppedColour = MakeTColor(255, 235, 0);
constexpr TColor RunningColour = MakeTColor(0, 128, 128);
constexpr TColor NoPowerColour = MakeTColor(238, 238, 238);

// State codes of the buffers (their `state`).
enum StationState : std::uint8_t {
    StateUnknown = 0,
    StateStopped = 1,
    StateRunning = 2,
    StateNoPower = 3,
    StateFaultStop = 4,
};

// Heights on the motor-speed chart's right axis (0 to 8).
constexpr double TimelineHeight = 4.0;
constexpr double FaultMarkHeight = 7.0;

// What the timeline needs of one decoded record.
struct TimelineRecord {
    platform::DateTime t;
    std::uint8_t state = 0; // the buffer's state after BufText
    std::uint8_t Ftag = 0;
    TColor colour = UnknownColour; // the buffer's colour after BufText
};

// The record of buffer B at time t, as B stands after DecodeBuf and BufText.
TimelineRecord TimelineRecordOf(const TBufPar& B, const platform::DateTime& t);

// A point of the strip or a fault marker. On the strip a point's colour is the colour of the
// stretch that ends at it.
struct TimelinePoint {
    platform::DateTime t;
    TColor colour = UnknownColour;
    bool operator==(const TimelinePoint&) const = default;
};

// Time spent in each state, in days. Codes 1 and 4 both count as stopped.
struct StateSums {
    double unknown = 0;
    double stopped = 0;
    double running = 0;
    double noPower = 0;
};

class StateTimeline {
public:
    // Timeline start, before the loader's record loop: the period to tell the story of.
    void Start(const platform::DateTime& periodFrom, const platform::DateTime& periodTo);
    // One decoded record, in the loader's order.
    void Step(const TimelineRecord& record);
    void Step(const TBufPar& B, const platform::DateTime& t) { Step(TimelineRecordOf(B, t)); }
    // After the loop: the stretch from the last change to the period's end is drawn and
    // counted. Does nothing when no record announced a state.
    void Close();

    const std::vector<TimelinePoint>& Points() const { return points_; } // the strip
    const std::vector<TimelinePoint>& Stars() const { return stars_; }   // fault markers
    const StateSums& Sums() const { return sums_; }
    std::uint8_t CurrentState() const { return current_; }
    const platform::DateTime& PeriodFrom() const { return periodFrom_; }
    const platform::DateTime& PeriodTo() const { return periodTo_; }

private:
    void AddTime(std::uint8_t state, const platform::DateTime& until);

    std::uint8_t current_ = StateUnknown;
    platform::DateTime stateStart_;
    TColor stateColour_ = UnknownColour;
    platform::DateTime periodFrom_, periodTo_;
    StateSums sums_;
    std::vector<TimelinePoint> points_;
    std::vector<TimelinePoint> stars_;
};

} // namespace info
