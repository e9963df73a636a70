#pragma once
// Station description files and program folders for tests.
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// Numbers of the standard description (standardDescription()).
namespace desc {
// Buffers: section number, record code and the "obr" of the record-code parameter.
constexpr int kParamBuf = 100, kParamKod = 0x4C; // obr 1: parameter record (ibPar)
constexpr int kStartBuf = 101, kStartKod = 0x4D; // obr 4: start event, value list
constexpr int kFaultBuf = 102, kFaultKod = 0x4E; // obr 42: fault record, state 4
constexpr int kCmdBuf = 103, kCmdKod = 0x4F;     // obr 40: command; names a later section
// Section 151 is a buffer whose only member is missing: it takes no part in recognition.

// Parameters.
constexpr int kVoltage = 10;        // TAnPar buf 2, range 300..420, "В"
constexpr int kCurrentA = 11;       // TAnPar obr 1 (x1.11), 12 and 13 the same for B and C
constexpr int kLoad = 14;           // TAnPar obr 2 (x0.74), "%"
constexpr int kInsulation = 15;     // TAnPar buf 2 obr 3 (x0.816)
constexpr int kTemperature = 16;    // TAnPar obr 10 (signed), hidden at the user level
constexpr int kControlMode = 17;    // TPar obr 15 ("Ручной"/"Автомат")
constexpr int kFaultWord = 18;      // TPar status word with bit parameters 30..34
constexpr int kReducedCurrent = 19; // TAnPar buf 0; receives the result of 20
constexpr int kMeanCurrent = 20;    // TCalcPar obr 3: slots 0=19, 1..3=11..13, 4=10
constexpr int kFirstBit = 30;       // TBitPar bos 18: bits 0..3 are 30..33 (msg 1..4, gr 6)
constexpr int kHiddenBit = 34;      // TBitPar bos 18 bit 7, msg 12, hidden at the user level
constexpr int kLateParam = 150;     // described after the buffer that names it
} // namespace desc

// UTF-8 text of a small description that covers every kind of section.
std::string standardDescription();

// Writes a description (UTF-8 text) to `file` as Windows-1251.
void writeDescription(const std::filesystem::path& file, std::string_view utf8Text);

// A fresh temporary folder (removed at destruction) holding the program path "<dir>/info",
// its description "<dir>/info.cfg" and, unless withData is false, the "Data" folder.
// While it lives STATIONLOG_DRIVE points at "<dir>/drive", so "Mailmek" is made there.
class ProgramFolder {
public:
    explicit ProgramFolder(std::string_view description = standardDescription(),
                           bool withData = true);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path programPath() const { return dir_ / "info"; }
    std::filesystem::path driveDir() const { return dir_ / "drive"; }
    void setDescription(std::string_view utf8Text) const;

private:
    std::filesystem::path dir_;
    std::optional<ScopedEnv> drive_; // STATIONLOG_DRIVE while it lives
};

} // namespace testsupport
