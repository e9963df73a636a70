#pragma once
// A station whose description carries every parameter the per-well window charts, and blocks of
// its records for the window's tests and the load benchmark.
#include "platform/datetime.h"
#include "tests/support/aifile_gen.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

namespace well {
// Record codes and buffer sections.
constexpr std::uint8_t kParamKod = 0x10; // buffer 300, obr 1: parameter record (ibPar)
constexpr std::uint8_t kStartKod = 0x11; // buffer 301, obr 4: start event, value list
constexpr std::uint8_t kFaultKod = 0x12; // buffer 302, obr 42: fault record, state 4
constexpr std::uint8_t kShortKod = 0x13; // buffer 303, obr 1: parameter record of N and Uab only
constexpr int kParamBuf = 300, kStartBuf = 301, kFaultBuf = 302, kShortBuf = 303;
// Described parameters: the 13 channel parameters, 8 (slot 0 of 164), 14 (mode, obr 19),
// 15 (insulation), 16..23 (telemetry). Not described: 24, 111..123, 160..163.
constexpr int kMode = 14;
} // namespace well

// UTF-8 text of the description.
std::string WellDescription();

// Values of one record of buffer 300, as the station writes them (raw, before scaling).
struct ParamValues {
    int n = 1500;                            // 1: 2 bytes
    std::array<int, 3> mains{380, 381, 382}; // 2..4: 2 bytes each
    std::array<int, 3> motor{760, 761, 762}; // 5..7: 2 bytes each (5 divides the mean current)
    std::array<int, 3> current{25, 25, 25};  // 9..11
    int t1 = 40, t2 = 41;                    // 12, 13 (signed, obr 10)
    int mode = 0;                            // 14
    int riz = 500;                           // 15: 2 bytes
    std::array<int, 8> tms{10, 11, 12, 13, 14, 15, 16, 17}; // 16..23
};

GenRecord ParamRecord(const GenDate& date, const ParamValues& v);
// Buffer 303: N and Uab only.
GenRecord ShortParamRecord(const GenDate& date, int n, int uab);
GenRecord StartRecord(const GenDate& date, int mode);
GenRecord FaultRecord(const GenDate& date, std::uint8_t faultBits);

GenDate ToGenDate(const platform::DateTime& t);

// `count` records one every `stepSeconds` from `start` in layout 104 for pad and well: mostly
// parameter records with varying values, every tenth a start or fault record.
std::vector<GenRecord> WellRecords(int count, const platform::DateTime& start, int stepSeconds,
                                   int pad, int well);

// The same station with its fault records under the record code and buffer whose fault bits the
// diagram page counts (code 0x0B, buffer 311), so that the fault diagram has bars.
inline constexpr std::uint8_t kDiagramFaultKod = 0x0B;
std::string DiagramDescription();
// Records of WellRecords with the fault records moved to that code.
std::vector<GenRecord> DiagramRecords(int count, const platform::DateTime& start, int stepSeconds,
                                      int pad, int well);

// Writes the records as accumulated-information files of the station controller number 1 into
// `folder` ("Par_1.0", "Par_1.1", ...): as many as needed to keep each file's memory below the
// 16-bit addresses of the block headers.
void WriteWellFiles(const std::filesystem::path& folder, const std::vector<GenRecord>& records);

} // namespace testsupport
