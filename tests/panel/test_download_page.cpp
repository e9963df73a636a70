// The panel's download page without a display: kind buttons, start, stop and continue, the
// progress, the place names, the guard on leaving the page; a whole download of the three
// kinds from the simulated controller over a pseudo-terminal.
#include "link/Frame.h"
#include "platform/codec.h"
#include "tests/panel/exchange_rig.h"
#include "tests/panel/panel_link_rig.h"
#include "tests/support/download_fixture.h"
#include "tests/support/link_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace panel;
using namespace paneltest;
using stationlink::kAnswerBlock;
using ::testing::ElementsAre;
using testsupport::BlockFrame;
using Q = testsupport::Queued;
using testsupport::TakeQueue;
namespace fs = std::filesystem;

namespace {

struct PageRig {
    PageRig() {
        rig.StartUp();
        rig.queue.Clear();
    }
    void Click(std::size_t button) {
        page.display.kindDown[button] = !page.display.kindDown[button];
        if (button == 0)
            page.sbInfo1Click();
        else if (button == 1)
            page.sbInfo2Click();
        else
            page.sbInfo3Click();
    }
    void Block(const testsupport::GenBlock& block, std::uint16_t rest) {
        rig.link.SetFrame(BlockFrame(54, block, rest));
        rig.core->window.AnswerState = kAnswerBlock;
        rig.core->ApplicationEvents1Idle();
    }
    const DownloadPageDisplay& d() const { return page.display; }

    testsupport::TempDir tmp;
    testsupport::InFolder cwd{tmp.path()};
    ExchangeRig rig;
    testsupport::FakeConnectPort port;
    DownloadPage page{*rig.core, {rig.link, rig.queue, port}, tmp / "MailMEK"};
};

} // namespace

TEST(DownloadPageTest, ShowingSelectsAllKindsAndHidingFreesTheWriter) {
    PageRig r;
    EXPECT_EQ(r.page.Writer(), nullptr);
    r.rig.host.ShowPage(kTabSheetSave);
    ASSERT_NE(r.page.Writer(), nullptr);
    EXPECT_EQ(r.rig.link.writer, r.page.Writer());
    EXPECT_EQ(r.rig.core->Writer(), r.page.Writer());
    EXPECT_THAT(r.d().kindDown, ElementsAre(true, true, true));
    EXPECT_EQ(r.d().kindGlyph[0], r.rig.unit->IconDown);
    EXPECT_TRUE(r.d().bbStart);
    EXPECT_FALSE(r.d().bbReStart);

    for (std::size_t b = 0; b < 3; ++b)
        r.Click(b);
    EXPECT_FALSE(r.d().bbStart);
    EXPECT_FALSE(r.d().bbReStart);
    EXPECT_EQ(r.d().kindGlyph[2], r.rig.unit->IconUp);

    // Leaving and coming back makes a new writer.
    r.rig.host.ShowPage(kTabSheet0);
    EXPECT_EQ(r.page.Writer(), nullptr);
    EXPECT_EQ(r.rig.link.writer, nullptr);
    EXPECT_EQ(r.rig.core->Writer(), nullptr);
    r.rig.host.ShowPage(kTabSheetSave);
    EXPECT_NE(r.page.Writer(), nullptr);
    EXPECT_EQ(r.rig.link.writer, r.page.Writer());
    EXPECT_TRUE(r.d().bbStart);
}

TEST(DownloadPageTest, SelectedKindCountsTheButtonsDown) {
    PageRig r;
    std::uint8_t k = 0;
    EXPECT_TRUE(r.page.SelectedKind(false, true, k, false));
    EXPECT_EQ(k, 2);
    k = 9;
    EXPECT_TRUE(r.page.SelectedKind(false, false, k, false)); // Continue is disabled
    EXPECT_EQ(k, 9);
    EXPECT_TRUE(r.page.SelectedKind(true, false, k, true));
    EXPECT_EQ(k, 1); // the last one down
    r.page.display.bbReStart = true;
    EXPECT_FALSE(r.page.SelectedKind(true, true, k, false));
    EXPECT_TRUE(r.page.SelectedKind(true, false, k, false));
}

// Continue is offered by the kind buttons: for one kind down when it stopped halfway, and for
// several after a click that leaves a stopped kind as the last one down.
TEST(DownloadPageTest, ContinueFollowsTheKindButtonsAndTheRest) {
    PageRig r;
    r.rig.host.ShowPage(kTabSheetSave);
    r.Click(0);
    r.Click(1); // kind 1 only
    r.page.bbStartClick();
    EXPECT_EQ(r.page.Job().SpeedFlag(), 4);
    EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{10, 4, 11}, Q{3, 1, 14}));
    const auto blocks = testsupport::Blocks(4);
    r.Block(blocks[0], 3);
    EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{3, 1, 14}));
    EXPECT_EQ(r.d().kindLabel[2], "Передача");
    EXPECT_FALSE(r.d().bbStart);
    EXPECT_TRUE(r.d().bbStop);
    EXPECT_EQ(r.d().RestBuf, "3");
    EXPECT_EQ(r.d().ProcessPanel, "25");

    // During the transfer a click on a kind is undone.
    r.Click(0);
    EXPECT_FALSE(r.d().kindDown[0]);
    EXPECT_TRUE(r.page.TransferRunning());

    r.page.bbStopClick();
    r.Block(blocks[1], 2);
    EXPECT_EQ(r.d().kindLabel[2], "Прервано");
    EXPECT_EQ(r.d().kindLabelColour[2], stationlink::kColourPurple);
    EXPECT_FALSE(r.d().kindDown[2]); // raised by the writer
    EXPECT_FALSE(r.d().bbStart);
    EXPECT_EQ(r.page.Job().SpeedFlag(), 0);
    EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{10, 0, 11}));

    r.Click(2); // one kind down, stopped halfway
    EXPECT_TRUE(r.d().bbReStart);
    r.Click(0); // two down with Continue enabled: Continue goes
    EXPECT_FALSE(r.d().bbReStart);
    r.Click(1); // two down and Continue disabled: the last down (kind 1) has a rest
    EXPECT_TRUE(r.d().bbReStart);
    EXPECT_TRUE(r.d().bbStart);

    r.page.bbReStartClick(); // only kind 1 stopped halfway
    EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{10, 4, 11}, Q{3, 1, 14}));
    EXPECT_EQ(r.page.Writer()->GetRequest().base, blocks[1].header.base);
    r.Block(blocks[2], 1);
    r.Block(blocks[3], 0);
    EXPECT_EQ(testsupport::ReadBytes(r.tmp / "MailMEK" / "Par_7.0"),
              testsupport::JoinBlocks(blocks));
}

// The controller's answers that steer the download reach the page's job through the exchange
// loop: "no data" moves on to the next selected kind and only after the last one goes back to
// 9600 baud; a speed acknowledgement reopens the line at the speed its request asked for.
TEST(DownloadPageTest, NoDataAndSpeedAnswersSteerThePagesDownload) {
    PageRig r;
    r.rig.host.ShowPage(kTabSheetSave);
    r.page.bbStartClick();
    EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{10, 4, 11}, Q{3, 3, 14}));
    const auto ack = [&](std::uint8_t status) {
        const std::uint8_t data[] = {status};
        r.rig.link.SetFrame(stationlink::BuildFrame(54, 0x0B, data));
        r.rig.core->window.AnswerState = stationlink::kAnswerAck;
        r.rig.core->ApplicationEvents1Idle();
    };
    r.rig.link.sent = {10, 4, 0, 11};
    ack(128);
    EXPECT_EQ(r.port.baud, 115200);
    for (std::uint8_t next : {2, 1}) {
        r.rig.queue.Add(3, static_cast<std::uint8_t>(next + 1), 14, 0); // the request refused
        ack(2);
        EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{3, next, 14}));
        EXPECT_EQ(r.page.Job().SpeedFlag(), 4);
    }
    r.rig.queue.Add(3, 1, 14, 0);
    ack(2);
    EXPECT_THAT(TakeQueue(r.rig.queue), ElementsAre(Q{10, 0, 11}));
    EXPECT_EQ(r.page.Job().SpeedFlag(), 0);
    EXPECT_EQ(r.page.Writer()->State(), stationlink::kWriterFinished);
    // Start again before the return to 9600 baud is acknowledged: that acknowledgement still
    // means 9600 baud, the new speed change's means 115200.
    r.rig.link.sent = {10, 0, 0, 11};
    r.page.bbStartClick();
    EXPECT_EQ(r.page.Job().SpeedFlag(), 4);
    ack(128);
    EXPECT_EQ(r.port.baud, 9600);
    r.rig.link.sent = {10, 4, 0, 11};
    ack(128);
    EXPECT_EQ(r.port.baud, 115200);
}

TEST(DownloadPageTest, PlaceNamesGoInAsTypedAndTheButtonWaits) {
    PageRig r;
    r.rig.host.ShowPage(kTabSheetSave);
    r.page.SaveMestoClick(" Поле ", "12", "");
    EXPECT_FALSE(r.d().SaveMesto);
    const std::string field = platform::utf8ToCp1251(" Поле ");
    std::vector<std::uint8_t> expected{static_cast<std::uint8_t>(field.size() + 1)};
    expected.insert(expected.end(), field.begin(), field.end());
    expected.insert(expected.end(), {0, 3, '1', '2', 0, 0});
    EXPECT_EQ(testsupport::ReadBytes(r.page.Writer()->PlaceFile()), expected);
}

// A block request whose writer has gone is not sent.
TEST(DownloadPageTest, TheLinkDropsABlockRequestWithoutAWriter) {
    ExchangeRig rig;
    rig.StartUp();
    rig.queue.Clear();
    rig.queue.Add(3, 1, 14, 0);
    rig.queue.Add(3, 2, 14, 0);
    rig.queue.Add(7, 45, 12, 2);
    std::uint8_t code = 0;
    rig.mek.SendCommand(code);
    EXPECT_EQ(rig.port.written[3], 0x90); // the set point went out instead
    EXPECT_EQ(rig.queue.Count(), 1u);
}

TEST(DownloadPageTest, LeavingDuringATransferIsRefusedOnEveryRoute) {
    PageRig r;
    r.rig.host.ShowPage(kTabSheetSave);
    EXPECT_TRUE(r.rig.core->MekControlChanging(kRej2Sheet)); // nothing runs yet
    r.page.bbStartClick();
    // Started: the first block is awaited while its request waits.
    EXPECT_FALSE(r.rig.core->MekControlChanging(kTabSheet0));
    r.Block(testsupport::Blocks(2)[0], 1);
    EXPECT_EQ(r.page.Writer()->State(), stationlink::kWriterTransferring);
    EXPECT_FALSE(r.rig.core->MekControlChanging(kTabSheet0));
    // The loop's page switch after a mode change.
    r.rig.core->window.DisplayMode = 2;
    r.rig.core->window.ModeChanged = 1;
    r.rig.core->ApplicationEvents1Idle();
    EXPECT_EQ(r.rig.core->ShownPage(), kTabSheetSave);
    EXPECT_EQ(r.rig.core->window.ModeChanged, 0);
    EXPECT_FALSE(r.rig.core->SelectPage(kRej4Sheet));
    EXPECT_EQ(r.rig.core->ShownPage(), kTabSheetSave);
    EXPECT_TRUE(r.rig.core->SelectPage(kTabSheetSave)); // staying is no change

    // A lost link empties the queue and ends the transfer: the page may be left.
    r.rig.queue.Clear();
    r.page.Writer()->StopTransfer();
    EXPECT_TRUE(r.rig.core->SelectPage(kTabSheet0));
    EXPECT_EQ(r.rig.core->ShownPage(), kTabSheet0);
    EXPECT_EQ(r.page.Writer(), nullptr);
}

// The whole road: the three kinds from the controller over the line at 115200 baud, two of them
// stopped, the third to its end; the place names saved; then Continue with the two stopped
// kinds resumes each where it stopped, and the names survive the settings written at the end.
TEST(DownloadPageLine, ThreeKindsWithStopAndContinue) {
    PanelLinkRig rig;
    ASSERT_TRUE(rig.Connect());
    ASSERT_TRUE(rig.OperatorShows(kTabSheetSave));
    DownloadPage& page = *rig.page;
    ASSERT_NE(page.Writer(), nullptr);
    const auto stored = [&](const char* name) {
        std::error_code ec;
        const auto size = fs::file_size(rig.folder / name, ec);
        return ec ? 0 : size / stationlink::kDataBlockSize;
    };
    const auto label = [&](std::uint8_t kind) { return page.display.kindLabel[KindIndex(kind)]; };

    page.bbStartClick();
    ASSERT_TRUE(rig.RunUntil([&] { return stored("Sys_1234.0") == 2; }));
    EXPECT_EQ(rig.rs.BaudRate(), 115200);
    EXPECT_FALSE(rig.OperatorShows(kTabSheet0));
    page.bbStopClick();
    ASSERT_TRUE(rig.RunUntil([&] { return stored("Tex_1234.0") == 1; }));
    page.bbStopClick();
    ASSERT_TRUE(rig.RunUntil([&] {
        return page.Writer()->State() == stationlink::kWriterFinished && rig.queue.Count() == 0 &&
               rig.rs.BaudRate() == 9600;
    }));
    EXPECT_EQ(stored("Sys_1234.0"), 3u); // the block in progress was still stored
    EXPECT_EQ(stored("Tex_1234.0"), 2u);
    EXPECT_EQ(stored("Par_1234.0"), 5u);
    EXPECT_EQ(label(3), "Прервано");
    EXPECT_EQ(label(2), "Прервано");
    EXPECT_EQ(label(1), "Завершено");
    EXPECT_EQ(page.display.ProcessPanel, "100");
    // The speed change back went out after the last block.
    const auto requests = rig.station.Requests();
    const auto lastBlock = std::ranges::find_if(requests.rbegin(), requests.rend(),
                                                [](const auto& f) { return f.Code() == 0x98; });
    ASSERT_NE(lastBlock, requests.rend());
    ASSERT_NE(lastBlock, requests.rbegin());
    EXPECT_EQ(std::prev(lastBlock)->Code(), 0xA0);
    EXPECT_EQ(std::prev(lastBlock)->bytes[4], 0);
    EXPECT_EQ(rig.page->Job().SpeedFlag(), 0);

    ASSERT_TRUE(page.display.SaveMesto);
    page.SaveMestoClick("Самотлор", "12", "345");
    const fs::path setup = rig.folder / "Setup_1234.0";
    const auto names = testsupport::ReadBytes(setup);

    // Kinds 3 and 2 down (the writer raised them all), Continue offered.
    for (std::size_t b : {0u, 1u}) {
        page.display.kindDown[b] = true;
        b == 0 ? page.sbInfo1Click() : page.sbInfo2Click();
    }
    page.display.kindDown[2] = true;
    page.sbInfo3Click();
    page.display.kindDown[2] = false;
    page.sbInfo3Click();
    ASSERT_TRUE(page.display.bbReStart);
    rig.station.ClearLog();
    page.bbReStartClick();
    ASSERT_TRUE(rig.RunUntil([&] {
        return page.Writer()->State() == stationlink::kWriterFinished && rig.queue.Count() == 0 &&
               rig.rs.BaudRate() == 9600;
    }));
    const auto whole = [](std::uint8_t kind) {
        return testsupport::JoinBlocks(testsupport::SimStation::ControllerBlocks(kind));
    };
    EXPECT_EQ(testsupport::ReadBytes(rig.folder / "Sys_1234.0"), whole(3));
    EXPECT_EQ(testsupport::ReadBytes(rig.folder / "Tex_1234.0"), whole(2));
    EXPECT_EQ(testsupport::ReadBytes(rig.folder / "Par_1234.0"), whole(1));
    // Kind 3, then kind 2, each from where it stopped; kind 1 not again.
    std::vector<std::pair<int, bool>> asked; // kind, continuing
    for (const testsupport::SimFrame& f : rig.station.Requests())
        if (f.Code() == 0x98)
            asked.emplace_back(f.bytes[4], stationlink::ReadWord(f.bytes, 8) != 0);
    EXPECT_EQ(asked, (std::vector<std::pair<int, bool>>{{3, true}, {2, true}}));
    EXPECT_EQ(label(3), "Завершено");
    EXPECT_EQ(label(2), "Завершено");
    EXPECT_EQ(testsupport::ReadBytes(rig.tmp / "Index.dat"), (testsupport::Bytes{1, 0}));

    // The settings were written anew at the end; the saved names follow them.
    const auto file = testsupport::ReadBytes(setup);
    ASSERT_EQ(file.size(), names.size());
    const std::size_t settings = 1 + 2 * std::size_t{file[0]};
    const std::string field = platform::utf8ToCp1251("Самотлор");
    std::vector<std::uint8_t> item{static_cast<std::uint8_t>(field.size() + 1)};
    item.insert(item.end(), field.begin(), field.end());
    item.insert(item.end(), {0, 3, '1', '2', 0, 4, '3', '4', '5', 0});
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + static_cast<long>(settings), file.end()),
              item);
}
