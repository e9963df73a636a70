#pragma once
// Info's import with nobody watching, as the end-to-end tests and the import benchmark run it
// on a downloaded or generated incoming folder, and what a run leaves behind.
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/aifile_gen.h"

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Description sections of a controller's two record types, with their buffers: code 0x10 fills
// buffer 100 with two data bytes, code 0x11 buffer 101 with twelve. Sections are read in number
// order, so pieces join in any order.
inline constexpr std::string_view kShortRecordSections = R"([1]
tip=3
kod=$10
[10]
tip=1
[100]
tip=4
0=1
1=10
2=10
)";
inline constexpr std::string_view kLongRecordSections = R"([2]
tip=3
kod=$11
[11]
tip=1
buf=2
[101]
tip=4
0=2
1=11
2=11
3=11
4=11
5=11
6=11
)";

// Both record types.
std::string ControllerDescription();
// Both, and the converter's code 0x50 (as 0x10, buffer 102).
std::string ControllerAndConverterDescription();

// The header of a controller's (0x36) or converter's (0x4D, layout B) blocks in memory area 3.
GenHeader DeviceHeader(std::uint8_t dev, int log);

// The first column of each row of a query, as text.
std::vector<std::string> Texts(platform::sql::Database& db, const std::string& sql);

// The import window, with nobody watching it.
class NullImportView : public info::ImportView {
public:
    void ShowStatus(std::string_view, info::MsgColor) override {}
    void ShowFile(std::string_view, int) override {}
    void ShowProgress(int) override {}
    void ShowProgressFull() override {}
    void ShowEndTime() override {}
    void ShowAccepted() override {}
    void Pump() override {}
};

// Info's configuration of a program path and its data module, started as the program starts
// them.
struct InfoDatabase {
    explicit InfoDatabase(const std::filesystem::path& programPath);
    info::TCfg cfg;
    info::TDM dm;
};

// One import run over `folder` (the configuration's incoming folder unless given) into `dm`;
// returns what the run returns: false when a missing folder was reported.
bool ImportFolder(info::TDM& dm, const info::TCfg& cfg);
bool ImportFolder(info::TDM& dm, const info::TCfg& cfg, const std::filesystem::path& folder);

// Info's globals Cfg and DM over the program folder at `programPath`, its database started.
void StartInfoGlobals(const std::filesystem::path& programPath);

// The filter the main window gives the per-well window for the block of the first stored
// record: its well and block, record type 255 left out. Empty when nothing is stored.
platform::sql::Filter FirstBlockFilter(info::TDM& dm);

// The Buf of each row filed under a known buffer; rows of stray bytes are left out.
std::vector<std::string> StoredBufs(info::TDM& dm, const platform::sql::Filter& filter = {});

// The kept periods of ed_period, and the same figures computed from the records of ed_blok, as
// "Id_skv|Id_blok|Records|NullDates|First|Last" in key order: the two must always agree.
std::vector<std::string> KeptPeriods(platform::sql::Database& db);
std::vector<std::string> PeriodsOfRecords(platform::sql::Database& db);

// What the import stores for each record (StoredHex), in order.
std::vector<std::string> StoredHexes(const std::vector<GenRecord>& records);

// Names of what a folder holds.
std::set<std::string> FileNames(const std::filesystem::path& dir);

} // namespace testsupport
