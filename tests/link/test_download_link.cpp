// Whole downloads over a pseudo-terminal: the connection state machine, the link object, the
// serial component, the download window and the file writer against the simulated station.
#include "tests/support/download_fixture.h"
#include "tests/support/qt/link_rig.h"
#include "tests/support/sim_station.h"

#include <QLabel>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

using namespace stationlink;
using namespace testsupport;
namespace fs = std::filesystem;
using testsupport::SimFrame;
using testsupport::SimStation;
using testsupport::StationFault;

namespace {

ConnectRules QuickRules() {
    ConnectRules rules = MekConnectRules();
    rules.pollPeriodMs = 150;
    rules.restartDelayMs = 50;
    rules.addresses = {154, 77}; // no time spent asking the absent controller
    return rules;
}

// Only the device under test is on the line, so the search links to it.
struct Rig : LinkRig {
    explicit Rig(std::uint8_t device = 154)
        : LinkRig(QuickRules()), station(pty, {.devices = {device}}) {}

    SimStation station;

    std::size_t BlocksStored(const fs::path& file) const {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        return ec ? 0 : size / kDataBlockSize;
    }
};

std::vector<testsupport::GenBlock> Memory(int count, std::uint8_t seed) {
    auto blocks = Blocks(count, 31);
    for (auto& b : blocks)
        b.data[5] = seed;
    return blocks;
}

// Block requests reach the station at the fast speed only.
void ExpectBlocksAtHighSpeed(const SimStation& station) {
    int blockRequests = 0;
    for (const SimFrame& f : station.Requests()) {
        if (f.Code() != 0x98)
            continue;
        ++blockRequests;
        EXPECT_EQ(f.baud, 115200);
    }
    EXPECT_GT(blockRequests, 0);
}

TEST(DownloadLink, EveryDataKindIsDownloadedByteForByte) {
    Rig rig;
    const auto par = Memory(20, 1);
    const auto tech = Memory(7, 2);
    const auto sys = Memory(3, 3);
    rig.station.SetBlocks(154, kParameters, par);
    rig.station.SetBlocks(154, kTechProtocol, tech);
    rig.station.SetBlocks(154, kSystemProtocol, sys);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); })) << rig.fatal;
    EXPECT_EQ(ReadBytes(rig.folder / "Par_31.0"), testsupport::JoinBlocks(par));
    ExpectBlocksAtHighSpeed(rig.station);
    EXPECT_EQ(rig.window->ProcessPanel->text().toStdString(), "100");

    // The other kinds, selected as the panel selects them.
    TParProt& w = *rig.Writer();
    ASSERT_TRUE(w.NextIndex());
    w.SetState(kWriterStarting);
    rig.window->SetSpeedFlag(kSpeedHigh);
    rig.queue.Add(10, kSpeedHigh, 11, 0);
    w.SelectKinds(true, true, false);
    w.NextKind(kNextKindStart);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); })) << rig.fatal;
    EXPECT_EQ(ReadBytes(rig.folder / "Sys_31.1"), testsupport::JoinBlocks(sys));
    EXPECT_EQ(ReadBytes(rig.folder / "Tex_31.1"), testsupport::JoinBlocks(tech));
    EXPECT_EQ(ReadBytes(rig.tmp / "Index.dat"), (Bytes{2, 0}));
    EXPECT_EQ(rig.pty.baud(), 9600);
}

TEST(DownloadLink, StopThenContinueGivesTheWholeMemory) {
    Rig rig;
    const auto par = Memory(30, 4);
    rig.station.SetBlocks(154, kParameters, par);
    ASSERT_TRUE(rig.Connect());
    const fs::path file = rig.folder / "Par_31.0";
    ASSERT_TRUE(rig.RunUntil([&] { return rig.BlocksStored(file) >= 5; }));
    rig.window->bbStop->click();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); }));
    const std::size_t stored = rig.BlocksStored(file);
    EXPECT_LT(stored, par.size());
    ASSERT_TRUE(rig.window->bbReStart->isEnabled());

    rig.window->bbReStart->click();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); }));
    EXPECT_EQ(ReadBytes(file), testsupport::JoinBlocks(par));
    EXPECT_FALSE(rig.window->bbReStart->isEnabled());
}

// Start pressed after the return to 9600 baud went out and before its acknowledgement came:
// the line follows the speed that request asked for, then the new download's own speed change,
// and the second download runs to its end at 115200 baud.
TEST(DownloadLink, StartWhileTheReturnToLowSpeedIsUnderWay) {
    Rig rig;
    const auto par = Memory(4, 7);
    rig.station.SetBlocks(154, kParameters, par);
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.RunUntil([&] {
        return rig.link.sent.kind == 10 && rig.link.sent.param == kSpeedLow &&
               rig.link.state == kRequestSent;
    }));
    ASSERT_TRUE(rig.window->bbStart->isEnabled());
    rig.window->bbStart->click();
    EXPECT_EQ(rig.window->SpeedFlag(), kSpeedHigh);
    const fs::path second = rig.folder / "Par_31.1";
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished() && rig.BlocksStored(second) == 4; }))
        << rig.fatal;
    EXPECT_EQ(ReadBytes(second), testsupport::JoinBlocks(par));
    ExpectBlocksAtHighSpeed(rig.station);
    // Each speed change heard at the speed the line had when it was sent.
    std::vector<std::pair<int, int>> changes; // asked for, heard at
    for (const SimFrame& f : rig.station.Requests())
        if (f.Code() == 0xA0)
            changes.emplace_back(f.bytes[4], f.baud);
    EXPECT_EQ(
        changes,
        (std::vector<std::pair<int, int>>{
            {kSpeedHigh, 9600}, {kSpeedLow, 115200}, {kSpeedHigh, 9600}, {kSpeedLow, 115200}}));
}

TEST(DownloadLink, GarbledAndLostAnswersAreAskedForAgain) {
    Rig rig;
    const auto par = Memory(12, 5);
    rig.station.SetBlocks(154, kParameters, par);
    ASSERT_TRUE(rig.Connect());
    const fs::path file = rig.folder / "Par_31.0";
    ASSERT_TRUE(rig.RunUntil([&] { return rig.BlocksStored(file) >= 3; }));
    rig.station.Inject(StationFault::BadCrc, 2);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.BlocksStored(file) >= 6; }));
    rig.station.Inject(StationFault::Silence, 2);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); }));
    EXPECT_EQ(ReadBytes(file), testsupport::JoinBlocks(par));
    EXPECT_TRUE(rig.messages.shown.empty());
}

TEST(DownloadLink, CutLineLeavesWholeBlocksAndContinueCompletesTheFile) {
    Rig rig;
    const auto par = Memory(25, 6);
    rig.station.SetBlocks(154, kParameters, par);
    ASSERT_TRUE(rig.Connect());
    const fs::path file = rig.folder / "Par_31.0";
    ASSERT_TRUE(rig.RunUntil([&] { return rig.BlocksStored(file) >= 4; }));
    rig.station.Inject(StationFault::CutLine);
    // The link is lost: the transfer ends and the line goes back to 9600 baud.
    ASSERT_TRUE(rig.RunUntil(
        [&] { return rig.Writer()->State() == kWriterFinished && rig.rs.BaudRate() == 9600; }));
    EXPECT_EQ(rig.window->ErrPanel->text().toStdString(), "Нет ответа от внешнего устройства");
    const Bytes partial = ReadBytes(file);
    ASSERT_EQ(partial.size() % kDataBlockSize, 0u);
    const Bytes whole = testsupport::JoinBlocks(par);
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), whole.begin()));
    EXPECT_TRUE(rig.window->bbStart->isEnabled());

    // The line comes back, the search finds the device again and the operator continues.
    rig.station.ClearFaults();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.link.Linked(); }));
    rig.window->bbReStartClick();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); }));
    EXPECT_EQ(ReadBytes(file), whole);
}

TEST(DownloadLink, FrequencyConverterDownloadsIntoItsOwnRun) {
    Rig rig(77);
    const auto par = Memory(4, 7);
    rig.station.SetBlocks(77, kParameters, par);
    testsupport::WriteBytes(rig.tmp / "Index.dat", Bytes{9, 0});
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.RunUntil([&] { return rig.Finished(); }));
    EXPECT_EQ(rig.window->DeviceAddress(), 77);
    EXPECT_TRUE(rig.window->ClrBsi->isHidden());
    EXPECT_EQ(ReadBytes(rig.folder / "Par_31.9"), testsupport::JoinBlocks(par));
    EXPECT_EQ(ReadBytes(rig.tmp / "Index.dat"), (Bytes{10, 0}));
}

} // namespace
