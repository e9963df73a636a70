#pragma once
// The station used by the import fuzz target, its seeds and the kill test: a description with
// records of several lengths in both devices' code ranges, and files of its records.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Controller codes 0x10 (data bytes: 4), 0x11 (13) and 0x20 (80, long enough to cross pages
// and blocks); converter codes 0x50 (1 in layout 103, 2 in layout 104) and 0x51 (1).
std::string StationDescription();

struct StationFileShape {
    unsigned seed = 1;
    int controllerBlocks = 2;
    int converterBlocks = 1;
    int firstDay = 1;      // records of files with other days never collide
    bool strays = true;    // runs of bytes that form no record between records
    bool shuffled = false; // blocks out of address order, so records continue backwards
};

// Blocks of the controller (header layout A) and then of the converter (layout B), each filled
// with records of every type and both record layouts.
std::vector<std::uint8_t> StationFile(const StationFileShape& shape);

} // namespace testsupport
