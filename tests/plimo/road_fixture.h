#pragma once
// The information block's memory for the reader's tests and the hand-run simulator: parameter
// records in both layouts over three blocks, and the station description with which Info
// recognises them.
#include "tests/support/aifile_gen.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace testsupport {

inline constexpr std::uint8_t kRoadDevice = 154;
inline constexpr int kRoadStation = 1234; // the blocks' Log: the writer names files after it

struct RoadMemory {
    std::vector<GenBlock> blocks;
    std::vector<GenRecord> records; // in memory order
};

RoadMemory MakeRoadMemory();

// UTF-8 text of Info's description: record code 0x10 with two one-byte parameters.
std::string_view RoadDescription();

} // namespace testsupport
