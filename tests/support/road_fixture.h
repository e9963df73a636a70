#pragma once
// The information block's memory for the reader's tests and the hand-run simulator: parameter
// records in both layouts over three blocks, and the station description with which Info
// recognises them.
#include "tests/support/aifile_gen.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

inline constexpr std::uint8_t kRoadDevice = 154; // the information block on the line
// The blocks' header: the station controller's records (Info files only the controller's and
// the converter's), station number 1234, after which the writer names its files.
inline constexpr int kRoadBlockDev = 54;
inline constexpr int kRoadStation = 1234;

struct RoadMemory {
    std::vector<GenBlock> blocks;
    std::vector<GenRecord> records; // in memory order
};

RoadMemory MakeRoadMemory();

// UTF-8 text of Info's description: record code 0x10 with two one-byte parameters.
std::string_view RoadDescription();

} // namespace testsupport
