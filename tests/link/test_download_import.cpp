// From the station's memory to Info's database: Mek downloads the simulated information block
// into the incoming folder under the drive root, and Info's import reads back exactly the
// records that were put into that memory.
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/link_rig.h"
#include "tests/support/sim_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Records of both layouts, one a second, over several blocks; some cross block boundaries.
std::vector<GenRecord> StationRecords(int count) {
    std::vector<GenRecord> records;
    for (int i = 0; i < count; ++i) {
        GenRecord r;
        r.code = i % 3 == 0 ? 0x11 : 0x10;
        r.layout = i % 2 == 0 ? GenLayout::L103 : GenLayout::L104;
        r.pad = 1 + i % 3;
        r.well = 1 + i % 5;
        r.date = {1 + i / 3600 % 28, 4, 2013, i / 60 % 24, i % 60, i % 60};
        r.data.assign(r.code == 0x11 ? 12 : 2, static_cast<std::uint8_t>(i));
        records.push_back(r);
    }
    return records;
}

} // namespace

TEST(DownloadToImport, InfoImportsExactlyTheRecordsOfTheDeviceMemory) {
    ProgramFolder program{ControllerDescription()};
    InfoDatabase db(program.programPath());
    const info::TCfg& cfg = db.cfg;

    const std::vector<GenRecord> records = StationRecords(120);
    MemoryImage memory(0x0400);
    for (const GenRecord& r : records)
        memory.AppendRecord(r);
    GenHeader header;
    header.log = 7;
    const std::vector<GenBlock> blocks = memory.Blocks(header);
    ASSERT_GT(blocks.size(), 3u);

    stationlink::ConnectRules rules = stationlink::MekConnectRules();
    rules.pollPeriodMs = 150;
    rules.addresses = {154};
    LinkRig rig(rules);
    rig.folder = stationlink::DownloadFolder(); // the drive root's incoming folder
    SimStationOptions options;
    options.devices = {154};
    SimStation station(rig.pty, options);
    station.SetBlocks(154, stationlink::kParameters, blocks);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); })) << rig.fatal;
    EXPECT_EQ(rig.folder, fs::path(cfg.InDir));
    ASSERT_TRUE(fs::exists(fs::path(cfg.InDir) / "Par_7.0"));

    ImportFolder(db.dm, cfg);
    EXPECT_THAT(StoredBufs(db.dm), ::testing::UnorderedElementsAreArray(StoredHexes(records)));
}
