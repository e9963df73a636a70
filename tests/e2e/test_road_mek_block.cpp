// The service engineer's road to the information block: the mek program links to the simulated
// block on a pseudo-terminal, its download window fetches the block's memory into the incoming
// folder, and Info's import files exactly the records of that memory under their pads and wells.
#include "tests/e2e/installation.h"
#include "tests/support/import_run.h"
#include "tests/support/road_fixture.h"
#include "tests/support/sim_station.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace std::chrono_literals;
using namespace testsupport;
using ::testing::UnorderedElementsAreArray;

TEST(MekBlockRoad, TheDownloadWindowFetchesTheBlockAndInfoImportsIt) {
    e2etest::Installation site(RoadDescription(), 5);
    const RoadMemory memory = MakeRoadMemory();
    SimStation station(site.pty, {.devices = {kRoadDevice}});
    station.SetBlocks(kRoadDevice, 1, memory.blocks);

    auto mek = site.Start("mek");
    ASSERT_TRUE(station.WaitFor(LastBlockStored, 20s)) << site.Messages();
    // The blocks went at the download speed.
    std::set<int> speeds;
    for (const SimFrame& f : station.Log())
        if (f.direction == SimDirection::Answer && f.Code() == 0x68)
            speeds.insert(f.baud);
    EXPECT_EQ(speeds, std::set<int>{115200});
    mek->Terminate();
    EXPECT_EQ(ReadBytes(site.Incoming() / "Par_1234.0"), JoinBlocks(memory.blocks));
    EXPECT_EQ(site.Messages(), "");

    InfoDatabase db(site.info.programPath());
    ASSERT_TRUE(ImportFolder(db.dm, db.cfg));
    EXPECT_THAT(StoredBufs(db.dm), UnorderedElementsAreArray(StoredHexes(memory.records)));
    std::multiset<std::pair<int, int>> places, expected;
    for (const GenRecord& r : memory.records)
        expected.insert({r.pad, r.well});
    std::map<int, std::pair<int, int>> wells;
    for (const info::KustRow& pad : db.dm.Pads())
        for (const info::SkvagRow& well : db.dm.Wells(pad.Id_kust))
            wells[well.Id_skv] = {pad.N_kust, well.N_skv};
    const std::optional<int> block = db.dm.FindBlok(kRoadBlockDev, kRoadStation);
    ASSERT_TRUE(block);
    db.dm.ForEachEd({}, [&](const info::EdRow& row) {
        EXPECT_EQ(row.Id_blok, *block);
        places.insert(wells.at(row.Id_skv));
    });
    EXPECT_EQ(places, expected);
    EXPECT_TRUE(FileNames(site.Incoming()).empty()); // everything went to the archive
}
