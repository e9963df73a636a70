// The download core without Qt: the download window's part of the link, and the download as the
// panel's page drives it, with the real queue and file writer on a temporary folder.
#include "link/Download.h"
#include "link/Frame.h"
#include "tests/support/download_fixture.h"
#include "tests/support/link_fakes.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace stationlink;
using namespace testsupport;
namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// What the download window would show of the exchange; the progress is the writer's business
// and tested there.
struct ExchangeView : DownloadView {
    void ShowFileName(std::string_view) override {}
    void SetProgressMax(std::uint16_t) override {}
    void ShowProgress(std::uint16_t, std::uint16_t) override {}
    void SetDownloadButtons(bool, bool, bool) override {}
    void EnableSaveMesto(bool) override {}
    void ShowWriteError(std::string_view text) override { writeErrors.emplace_back(text); }
    void DownloadFinished(bool) override {}

    void ShowCommand(std::string_view name) override { command = name; }
    void ShowAnswer(std::string_view text) override { answers.emplace_back(text); }
    void MarkAnswer() override { ++marked; }
    void ClearAnswer() override { answers.clear(); }
    void ShowError(std::string_view text) override { error = text; }
    bool ErrorShown() const override { return !error.empty(); }
    void WantIdle() override { ++idleWanted; }
    void AnswerConsumed() override { ++consumed; }
    void Beep() override { ++beeps; }

    std::string command;
    std::vector<std::string> answers;
    int marked = 0;
    std::string error;
    std::vector<std::string> writeErrors;
    int idleWanted = 0;
    int consumed = 0;
    int beeps = 0;
};

struct DownloadTest : ::testing::Test {
    // The device window opens once its device answered.
    DownloadTest() { link.flags = kLinked; }

    TempDir tmp;
    InFolder cwd{tmp.path()};
    LinkState link;
    tCollectionCmd queue{link};
    tParam param;
    FakeConnectPort port;
    ExchangeView view;
    RecordingView page; // the panel's page, or any view of the progress

    DownloadVariant Variant(DownloadVariant v = MekDownloadVariant()) {
        v.folder = tmp / "MailMEK";
        return v;
    }

    // The link tells the device window what arrived; its idle handler runs later.
    void Arrive(DeviceWindow& window, const Bytes& frame, std::uint8_t answerState) {
        link.SetFrame(frame);
        window.SetAnswerState(answerState);
    }
};

TEST_F(DownloadTest, WindowCoreTakesTheLinksAnswersAtItsIdleMoment) {
    DownloadWindowCore core(BsiLink{link, queue, param, port}, Variant(), view);
    EXPECT_EQ(link.window, &core);
    link.deviceAddress = 154;
    core.Activate();
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{10, 4, 11}, Queued{3, 1, 14}));
    EXPECT_EQ(link.writer, core.Job().Writer());
    core.Activate(); // switching back to the window starts nothing
    EXPECT_TRUE(TakeQueue(queue).empty());

    // The speed change is acknowledged: the port is reopened at 115200 baud.
    Arrive(core, BuildFrame(154, 0x0B, Bytes{128}), kAnswerAck);
    EXPECT_EQ(view.idleWanted, 1);
    EXPECT_TRUE(port.ops.empty()); // nothing happens before the idle moment
    core.Idle();
    EXPECT_THAT(port.ops, ElementsAre("purge in", "purge out", "close", "baud 115200", "open"));
    EXPECT_THAT(view.answers,
                ElementsAre("Команда от МЕК получена", "Скорость обмена по RS изменена"));
    EXPECT_EQ(param.lastShownAnswer, kShowAgain);
    EXPECT_EQ(core.AnswerState(), kAnswerNone);

    // The only block: stored, the next request may go out, the line goes back to 9600 baud.
    link.state = kAnswerDone;
    Arrive(core, BlockFrame(154, Blocks(1, 42)[0], 0), kAnswerBlock);
    core.Idle();
    EXPECT_EQ(link.state, kReadyToSend);
    EXPECT_EQ(ReadBytes(tmp / "MailMEK" / "Par_42.0").size(), kDataBlockSize);
    EXPECT_EQ(core.Job().SpeedFlag(), kSpeedLow);
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{10, 0, 11}));
    port.ops.clear();
    Arrive(core, BuildFrame(154, 0x0B, Bytes{128}), kAnswerAck);
    core.Idle();
    EXPECT_THAT(port.ops, ElementsAre("purge in", "purge out", "close", "baud 9600", "open"));
    EXPECT_EQ(view.marked, 3);
    EXPECT_EQ(view.consumed, 3);

    // An idle moment with nothing told does nothing.
    core.Idle();
    EXPECT_EQ(view.consumed, 3);
}

TEST_F(DownloadTest, WindowCoreReportsACounterThatCannotBeWritten) {
    fs::create_directory(tmp / "Index.dat"); // a folder in the counter file's place
    DownloadWindowCore core(BsiLink{link, queue, param, port}, Variant(), view);
    core.Activate();
    EXPECT_THAT(view.writeErrors,
                ElementsAre("Ошибка записи файла " + (tmp / "Index.dat").string() +
                            ": на месте файла папка, запись запрещена"));
    // The download goes on all the same.
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{10, 4, 11}, Queued{3, 1, 14}));
}

TEST_F(DownloadTest, EraseIsOfferedByDeviceAndVariant) {
    struct Case {
        std::uint8_t address;
        bool plimo;
        bool offered;
    };
    for (const Case c : {Case{154, false, true}, Case{77, false, false}, Case{77, true, true}}) {
        DownloadWindowCore core(BsiLink{link, queue, param, port},
                                Variant(c.plimo ? PlimoDownloadVariant() : MekDownloadVariant()),
                                view);
        link.deviceAddress = c.address;
        core.Activate();
        EXPECT_EQ(core.EraseAvailable(), c.offered) << int(c.address) << " plimo " << c.plimo;
        TakeQueue(queue);
        core.Erase();
        EXPECT_THAT(TakeQueue(queue), ElementsAre(c.plimo ? Queued{4, 0, 6} : Queued{9, 0, 11}));
    }
}

// The operator's Start, Continue and erase go out only on a link that stands and answers:
// queued on a lost link they would go out blind at its return.
TEST_F(DownloadTest, WindowCommandsWaitForALiveLink) {
    DownloadWindowCore core(BsiLink{link, queue, param, port}, Variant(), view);
    link.deviceAddress = 154;
    core.Activate();
    TakeQueue(queue);
    const std::function<void()> presses[] = {[&] { core.Start(); }, [&] { core.Continue(); },
                                             [&] { core.Erase(); }};
    for (const auto& press : presses) {
        link.unanswered = true; // a request is being repeated
        press();
        link.unanswered = false;
        link.flags = 0; // lost, the search runs
        press();
        EXPECT_TRUE(TakeQueue(queue).empty());
        link.flags = kLinked; // the device answered again
        press();
        EXPECT_FALSE(TakeQueue(queue).empty());
    }
    EXPECT_EQ(view.beeps, 6);
}

// The panel's page: several kinds, a writer per showing of the page, the station number handed
// from one writer to the next, the set-up file at the end.
TEST_F(DownloadTest, PanelPageDownloadsTheSelectedKindsWithWritersInTurn) {
    page.setup = SetupValues{{1, 2, 3, 4}, {}};
    Download job(DownloadLink{link, queue, port}, Variant(PanelDownloadVariant()), page);
    EXPECT_EQ(job.Writer(), nullptr);
    EXPECT_TRUE(job.Start({.system = true, .technological = false, .parameters = true}));
    EXPECT_TRUE(TakeQueue(queue).empty()); // no writer, no download

    job.NewWriter();
    EXPECT_EQ(link.writer, job.Writer());
    EXPECT_TRUE(job.Start({.system = true, .technological = false, .parameters = true}));
    EXPECT_EQ(job.SpeedFlag(), kSpeedHigh);
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{10, 4, 11}, Queued{3, 3, 14}));
    job.StoreBlock(BlockFrame(54, Blocks(1, 9)[0], 0));
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{3, 1, 14}));
    job.StoreBlock(BlockFrame(54, Blocks(1, 9)[0], 0));
    EXPECT_THAT(page.icons, ElementsAre(3, 1));
    EXPECT_EQ(job.SpeedFlag(), kSpeedLow);
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{10, 0, 11}));
    EXPECT_EQ(ReadBytes(tmp / "MailMEK" / "Setup_9.0").size(), 1u + 2 * 7);

    // The page is hidden and shown again: the next writer keeps the station number.
    job.DropWriter();
    EXPECT_EQ(link.writer, nullptr);
    job.NewWriter();
    EXPECT_EQ(job.Writer()->Number(), 9);
    job.NewWriter();
    EXPECT_EQ(job.Writer()->Number(), 9);
}

TEST_F(DownloadTest, StopThenContinueResumesTheKindWithoutANewCounter) {
    Download job(DownloadLink{link, queue, port}, Variant(), page);
    job.NewWriter();
    job.Start();
    const auto blocks = Blocks(3);
    job.StoreBlock(BlockFrame(154, blocks[0], 2));
    job.Stop();
    job.StoreBlock(BlockFrame(154, blocks[1], 1));
    EXPECT_TRUE(page.continuable);
    TakeQueue(queue);
    job.Continue();
    EXPECT_THAT(TakeQueue(queue), ElementsAre(Queued{10, 4, 11}, Queued{3, 1, 14}));
    job.StoreBlock(BlockFrame(154, blocks[2], 0));
    EXPECT_EQ(ReadBytes(tmp / "MailMEK" / "Par_7.0"), JoinBlocks(blocks));
    EXPECT_EQ(ReadBytes(tmp / "Index.dat"), (Bytes{1, 0}));
}

TEST_F(DownloadTest, SavedNamesThatCannotBeWrittenAreAWriteError) {
    Download job(DownloadLink{link, queue, port}, Variant(), page);
    job.SaveMesto("a", "b", "c"); // no writer yet: nothing to write into
    EXPECT_TRUE(page.errors.empty());
    job.NewWriter();
    fs::create_directories(tmp / "MailMEK" / "Setup_0.");
    job.SaveMesto("a", "b", "c");
    ASSERT_EQ(page.errors.size(), 1u);
    EXPECT_THAT(page.errors[0], ::testing::HasSubstr("Ошибка записи файла"));
    EXPECT_THAT(page.errors[0], ::testing::HasSubstr("Setup_0."));
}

} // namespace

// What both download views show: the percent is computed wide and kept in 0..100.
TEST(DownloadProgress, ComputedWideAndNeverDividesByZero) {
    struct Case {
        std::uint16_t total, rest;
        int percent, position;
    };
    const Case cases[] = {
        {10, 10, 0, 0}, {10, 0, 100, 10},     {3, 1, 67, 2},          {0, 0, 100, 0},
        {0, 5, 0, 0},   {1000, 700, 30, 300}, {65535, 1, 100, 65534}, {5, 9, 0, 0},
    };
    for (const Case& c : cases) {
        const Progress p = ProgressOf(c.total, c.rest);
        EXPECT_EQ(p.percent, c.percent) << c.total << "," << c.rest;
        EXPECT_EQ(p.position, c.position) << c.total << "," << c.rest;
        EXPECT_EQ(p.rest, c.rest);
    }
}
