#pragma once
// The station that build/tests/station_sim serves for trying the programs by hand: a day of the
// per-well station's records for each kind of accumulated information (parameters with changing
// values, starts and faults), and the controller's readings as they change while it runs.
#include "platform/datetime.h"
#include "tests/support/aifile_gen.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class SimController;

inline constexpr int kHandStation = 1234; // the files are named Par_1234.0, Tex_1234.0, ...
inline constexpr int kHandPad = 12, kHandWell = 3;
inline constexpr int kHandRecords = 960; // one every 90 s: a day per kind

// Info's station description (UTF-8) for the records: the per-well station's.
std::string HandDescription();

// The records of one kind (1 parameter records, 2 technological protocol, 3 system protocol):
// each kind a day of its own, the parameter records' values changing from record to record.
std::vector<GenRecord> HandRecords(std::uint8_t kind);
// Those records as the controller's memory (station number kHandStation, the kind in the
// headers' first byte). The information block serves kind 1 the same way.
std::vector<GenBlock> HandBlocks(std::uint8_t kind);

// Sets the controller's clock to `now` and its readings (speed, currents, voltages, the
// converter's and the telemetry's values, the counters) to what they are `second` seconds into
// its run; a stopped motor turns at 0 and draws no current.
void AnimateController(SimController& controller, int second, const platform::DateTime& now);

} // namespace testsupport
