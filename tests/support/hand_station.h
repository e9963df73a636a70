#pragma once
// The station that build/tests/station_sim serves for trying the programs by hand. It keeps
// time: its memories hold the records of every step (90 s) from its first step on, a day before
// its first run, up to now, in rings of blocks that a long life laps. Each hour the motor is
// started, runs with parameter records (every fifth with the telemetry), and stops by command
// or on a fault, stands idle, and once a day the supply fails for a while. The controller's
// readings change as it runs.
#include "platform/datetime.h"
#include "tests/support/aifile_gen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class SimController;

inline constexpr int kHandStation = 1234; // the files are named Par_1234.0, Tex_1234.0, ...
inline constexpr int kHandPad = 12, kHandWell = 3;
inline constexpr int kHandStepSeconds = 90;
inline constexpr int kHandDaySteps = 24 * 3600 / kHandStepSeconds; // the first run's memory
inline constexpr int kHandRingBlocks = 120; // each memory: a day and a half of records
inline constexpr int kHandVersion = 205;    // the controller's software in the block headers

// Info's station description (UTF-8) for the records, with the set points a station keeps.
std::string HandDescription();

// The station's clock: the date of its first step, and how many steps it has taken by `now`.
struct HandClock {
    platform::DateTime first;

    // A station started at `now` has taken a day of steps, the last one at `now`.
    static HandClock StartedAt(const platform::DateTime& now);
    std::int64_t Steps(const platform::DateTime& now) const;
};

// What the station wrote at step `step` into the memory of `kind` (1 parameter records,
// 2 technological protocol, 3 system protocol: each kind a day behind the one before it);
// nothing while it had no supply.
std::optional<GenRecord> HandRecord(std::uint8_t kind, const HandClock& clock, std::int64_t step);
// The records of the steps from `from` (the first after an erase) up to `steps`, in memory
// order.
std::vector<GenRecord> HandRecords(std::uint8_t kind, const HandClock& clock, std::int64_t steps,
                                   std::int64_t from = 0);
// That memory as a download reads it: its ring from the oldest block to the one being written
// (station number kHandStation, the kind in the headers' first byte).
std::vector<GenBlock> HandBlocks(std::uint8_t kind, const HandClock& clock, std::int64_t steps,
                                 std::int64_t from = 0);

// Sets the controller's clock to `now` and its readings (speed, currents, voltages, the
// converter's and the telemetry's values, the counters) to what they are `second` seconds into
// its run; a stopped motor turns at 0 and draws no current.
void AnimateController(SimController& controller, int second, const platform::DateTime& now);

} // namespace testsupport
