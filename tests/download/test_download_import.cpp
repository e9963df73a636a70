// From the station's memory to Info's database: Mek downloads the simulated information block
// into the incoming folder under the drive root, and Info's import reads back exactly the
// records that were put into that memory.
#include "link_rig.h"
#include "main/store/DataBlock.h"
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/sim_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace downloadtest;
using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Controller record codes 0x10 (short) and 0x11 (long).
constexpr std::string_view kDescription = R"([1]
tip=3
kod=$10
[2]
tip=3
kod=$11
[10]
tip=1
[11]
tip=1
buf=2
[100]
tip=4
0=1
1=10
2=10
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

struct QuietView : info::ImportView {
    void ShowStatus(std::string_view, info::MsgColor) override {}
    void ShowFile(std::string_view, int) override {}
    void ShowProgress(int) override {}
    void ShowProgressFull() override {}
    void ShowEndTime() override {}
    void ShowAccepted() override {}
    void Pump() override {}
};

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
    ProgramFolder program{kDescription};
    const info::TCfg cfg(program.programPath().string());
    info::TDM dm;
    dm.Start(cfg.DataDir, cfg.DataExists);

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

    QuietView view;
    info::Importer run(dm, cfg, view);
    run.InFolder = cfg.InDir;
    run.AssembleData();

    std::vector<std::string> stored;
    dm.ForEachEd({}, [&](const info::EdRow& row) {
        if (row.Id_buf != info::kUnknownBufId)
            stored.push_back(row.Buf);
    });
    std::vector<std::string> expected;
    for (const GenRecord& r : records)
        expected.push_back(StoredHex(r));
    EXPECT_THAT(stored, ::testing::UnorderedElementsAreArray(expected));
}
