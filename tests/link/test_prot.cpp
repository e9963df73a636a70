// The file writer against real files in a temporary folder and the real command queue.
#include "link/O_prot.h"
#include "platform/codec.h"
#include "tests/support/download_fixture.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace stationlink;
using namespace testsupport;
namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// The writer appends block bytes as they are, with no header or padding of its own, so the plain
// concatenation is what a data file must hold.
Bytes Joined(const std::vector<testsupport::GenBlock>& blocks) {
    return testsupport::JoinBlocks(blocks);
}

// Members are initialised in declaration order, and that order matters: folder and cwd are built
// from tmp, and queue is built on link. Destruction runs backwards, so cwd goes before the folder
// it points into. Writers are locals of the test bodies and keep pointers and references into the
// fixture, so they must not outlive it.
struct ProtTest : ::testing::Test {
    testsupport::TempDir tmp;
    fs::path folder = tmp / "MailMEK";
    InFolder cwd{tmp.path()};
    LinkState link;
    tCollectionCmd queue{link};
    RecordingView view;

    // With no argument the writer follows the MEK rules; the panel and Plimo tests pass their own.
    // The view is attached before the writer is handed out, so no file error or progress step can
    // go unrecorded.
    std::unique_ptr<TParProt> Writer(ProtRules rules = MekProtRules()) {
        auto w = std::make_unique<TParProt>(link, queue, rules, folder);
        w->SetView(&view);
        return w;
    }

    // What the download window does on Start.
    void Start(TParProt& w, bool sys = false, bool tech = false, bool par = true) {
        // The run counter comes first because it becomes the extension of the files that follow. A
        // failed ASSERT leaves just this helper, not the calling test, so a test that expects
        // NextIndex to fail has to spell out the remaining steps itself.
        ASSERT_TRUE(w.NextIndex());
        w.SetState(kWriterStarting);
        w.SelectKinds(sys, tech, par);
        w.NextKind(kNextKindStart);
    }

    // Reading also empties the queue, so each check sees what was queued since the previous call.
    // Tests call it with the result ignored to drop commands they don't care about.
    std::vector<Queued> TakeQueue() { return testsupport::TakeQueue(queue); }

    // Feeds blocks as the device would: each with the rest after it.
    void Feed(TParProt& w, const std::vector<testsupport::GenBlock>& blocks, std::size_t from,
              std::size_t count, std::uint8_t address = 154) {
        // The rest is counted from the whole list, not from the part being fed: with 5 blocks,
        // block 0 carries rest 4 and block 4 carries rest 0. A partial feed therefore looks to the
        // writer like a transfer still under way, and rest 0 is what ends the kind.
        for (std::size_t i = from; i < from + count; ++i)
            w.StoreBlock(
                BlockFrame(address, blocks[i], static_cast<std::uint16_t>(blocks.size() - 1 - i)));
    }
};

TEST_F(ProtTest, WholeDownloadOfOneKindIsAppendedUnchangedAndEndsWithTheSpeedBack) {
    auto w = Writer();
    // Building a writer enters it in the shared link state.
    EXPECT_EQ(link.writer, w.get());
    Start(*w);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 14, 0}));
    // Before the first answer there is nothing to report, so the request starts out with rest 0.
    EXPECT_EQ(w->GetRequest().rest, 0);

    const auto blocks = Blocks(5, 4321);
    // The first block settles several things at once: the station number in its header gives the
    // file name, and its rest of 4 plus the block itself gives the total of 5 for the progress
    // bar.
    Feed(*w, blocks, 0, 1);
    EXPECT_EQ(w->State(), kWriterTransferring);
    EXPECT_EQ(view.fileName, (folder / "Par_4321.0").string());
    EXPECT_EQ(view.progressMax, 5);
    EXPECT_THAT(view.buttons, ElementsAre(false, false, true));
    EXPECT_FALSE(view.saveMesto);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 14, 0}));
    // The base is the offset of the last stored block, not of the next one: 0 after one block, 512
    // after two.
    EXPECT_EQ(w->GetRequest().base, 0);
    EXPECT_EQ(w->GetRequest().rest, 4);
    EXPECT_EQ(w->GetRequest().pzu, 2);

    Feed(*w, blocks, 1, 4);
    EXPECT_EQ(ReadBytes(folder / "Par_4321.0"), Joined(blocks));
    EXPECT_EQ(view.progress.back(), std::make_pair(std::uint16_t{5}, std::uint16_t{0}));
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_EQ(view.finished, 1);
    EXPECT_FALSE(view.continuable);
    EXPECT_TRUE(view.saveMesto);
    EXPECT_THAT(view.buttons, ElementsAre(true, false, false));
    const auto q = TakeQueue();
    ASSERT_FALSE(q.empty());
    // The speed command must be the last entry, since the block requests are still queued ahead of
    // it.
    EXPECT_EQ(q.back(), (Queued{10, 0, 11, 0}));
    // The descriptor of a finished kind is reset: nothing left to continue.
    EXPECT_FALSE(w->GetRest(kParameters));
    EXPECT_EQ(w->Info(kParameters).base, 0);
}

TEST_F(ProtTest, StationNumberAndPositionComeFromEitherHeaderLayout) {
    struct Case {
        bool layoutB;
        int log;
        std::uint8_t pzu;
    };
    for (const Case c : {Case{false, 0x1234, 5}, Case{true, 0xBEEF, 0x77}}) {
        SCOPED_TRACE(c.layoutB ? "layout B" : "layout A");
        auto w = Writer();
        Start(*w);
        // Three blocks are made but two are fed, because a finished kind has its descriptor reset.
        // Halfway through, base 512 and rest 1 can still be read.
        const auto blocks = Blocks(3, c.log, c.layoutB, c.pzu);
        Feed(*w, blocks, 0, 2);
        EXPECT_EQ(w->Number(), c.log);
        EXPECT_EQ(w->Info(kParameters).Pzu, c.pzu);
        EXPECT_EQ(w->Info(kParameters).base, 512);
        EXPECT_EQ(w->Info(kParameters).rest, 1);
        // The extension is asked from the writer because the counter file outlives each pass of
        // the loop: the first case writes Par_4660.0 and the second Par_48879.1.
        EXPECT_TRUE(fs::exists(folder / ("Par_" + std::to_string(c.log) + "." + w->Index())));
    }
}

TEST_F(ProtTest, FirstAnswerWithNoRestStoresOneBlockAtOneHundredPercent) {
    auto w = Writer();
    Start(*w);
    TakeQueue();
    Feed(*w, Blocks(1), 0, 1);
    EXPECT_EQ(fs::file_size(folder / "Par_7.0"), kDataBlockSize);
    ASSERT_EQ(view.progress.size(), 1u);
    // The total is the first rest plus one, so a rest of 0 gives a total of 1 with nothing left,
    // which is 100 percent and no division by zero.
    EXPECT_EQ(PercentDone(view.progress[0].first, view.progress[0].second), 100);
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 0, 11, 0}));
}

TEST_F(ProtTest, StopKeepsThePositionAndContinueAppendsToTheSameFile) {
    auto w = Writer();
    Start(*w);
    const auto blocks = Blocks(6);
    Feed(*w, blocks, 0, 2);
    w->Stop();
    TakeQueue();
    // Stop is a request that takes effect at the next block. Block 2 is written first, then the
    // kind ends with base 1024 and rest 3, and the request flag is cleared so that it cannot
    // interrupt the continued transfer.
    Feed(*w, blocks, 2, 1); // the block in progress is still stored
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_FALSE(w->StopRequested());
    EXPECT_TRUE(view.continuable);
    EXPECT_TRUE(w->GetRest(kParameters));
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 0, 11, 0}));

    // Continue: the request carries the last stored block, the device resumes behind it.
    w->SelectKinds(false, false, true);
    // Continuing skips NextIndex on purpose: a new run counter would open a new file, while the
    // remaining blocks belong behind those already in Par_7.0.
    w->NextKind(kNextKindContinue);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 14, 0}));
    EXPECT_EQ(w->GetRequest().base, 2 * 512);
    EXPECT_EQ(w->GetRequest().rest, 3);
    Feed(*w, blocks, 3, 3);
    EXPECT_EQ(ReadBytes(folder / "Par_7.0"), Joined(blocks));
    // The progress goes on against the first total.
    EXPECT_EQ(view.progress.back(), std::make_pair(std::uint16_t{6}, std::uint16_t{0}));
}

TEST_F(ProtTest, SecondDownloadKeepsTheStationNumberWithTheNextRunCounter) {
    auto w = Writer();
    Start(*w);
    Feed(*w, Blocks(2, 11), 0, 2);
    // The second Start raises the run counter from 0 to 1, while the number 11 learned from the
    // first header stays with the writer. The file name is therefore built from the remembered
    // number and not from the 99 in the new header.
    Start(*w);
    Feed(*w, Blocks(2, 99), 0, 2); // another number in the header does not rename the file
    EXPECT_TRUE(fs::exists(folder / "Par_11.0"));
    EXPECT_TRUE(fs::exists(folder / "Par_11.1"));
    EXPECT_FALSE(fs::exists(folder / "Par_99.1"));
    // A later writer of the same program run is handed the number.
    TParProt next(link, queue, MekProtRules(), folder, w->Number());
    // The number is passed to the constructor, so it is known before any block has arrived.
    EXPECT_EQ(next.Number(), 11);
}

TEST_F(ProtTest, PanelDownloadGoesThroughTheKindsAndStopInterruptsOnlyTheCurrentOne) {
    view.setup = SetupValues{{1, 2, 3, 4}, {std::uint16_t{9}}};
    auto w = Writer(PanelProtRules());
    Start(*w, true, true, true);
    // SelectKinds takes its flags as system, technology, parameters, and the kinds are worked
    // through from 3 down to 1. The second value of a queued request is the kind it asks for.
    EXPECT_THAT(w->Kinds(), ElementsAre(3, 2, 1));
    EXPECT_EQ(w->Kind(), kSystemProtocol);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 3, 14, 0}));

    const auto sys = Blocks(2, 5);
    const auto tech = Blocks(4, 5);
    const auto par = Blocks(1, 5);
    Feed(*w, sys, 0, 2);
    EXPECT_EQ(w->Kind(), kTechProtocol);
    Feed(*w, tech, 0, 1);
    // The stop falls in the second kind after one of its four blocks. Block 1 is still stored,
    // leaving rest 2, and the writer moves straight on to the parameters instead of ending the
    // whole download.
    w->Stop();
    Feed(*w, tech, 1, 1);
    EXPECT_EQ(w->Kind(), kParameters);
    // GetRest answers whether something can be continued, and says no while any transfer runs. The
    // same call turns true below once the last kind is done, so the descriptor itself was kept.
    EXPECT_FALSE(w->GetRest(kTechProtocol)); // a transfer is running again
    Feed(*w, par, 0, 1);

    EXPECT_EQ(ReadBytes(folder / "Sys_5.0"), Joined(sys));
    EXPECT_EQ(ReadBytes(folder / "Tex_5.0").size(), 2 * kDataBlockSize);
    EXPECT_EQ(ReadBytes(folder / "Par_5.0"), Joined(par));
    EXPECT_TRUE(w->GetRest(kTechProtocol));
    EXPECT_EQ(w->Info(kTechProtocol).rest, 2);
    EXPECT_THAT(view.icons, ElementsAre(3, 2, 1));
    using L = RecordingView::Label;
    EXPECT_THAT(view.labels,
                ElementsAre(L{3, "Передача", kColourGreen}, L{3, "Завершено", kColourNavy},
                            L{2, "Передача", kColourGreen}, L{2, "Прервано", kColourPurple},
                            L{1, "Передача", kColourGreen}, L{1, "Завершено", kColourNavy}));
    // The panel's settings replace the place file at the end.
    EXPECT_EQ(ReadBytes(folder / "Setup_5.0"),
              (Bytes{8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 9, 0}));
}

// Names saved between a stop and the end of a panel download stay behind the settings that the
// end writes anew.
TEST_F(ProtTest, SavedPlaceNamesSurviveTheSettingsWrittenAtTheEnd) {
    view.setup = SetupValues{{1, 2, 3, 4}, {std::uint16_t{9}}};
    auto w = Writer(PanelProtRules());
    Start(*w);
    const auto par = Blocks(3, 5);
    Feed(*w, par, 0, 1);
    w->Stop();
    Feed(*w, par, 1, 1);
    const Bytes settings{8, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 9, 0};
    // An interrupted pass ends like a complete one as far as the settings are concerned, so the
    // place file exists before any names are saved.
    EXPECT_EQ(ReadBytes(folder / "Setup_5.0"), settings);
    ASSERT_TRUE(w->SaveMesto("Поле", "1", ""));
    // ResumeKinds is used instead of SelectKinds so that kinds without a stopped transfer drop out
    // of the list.
    w->ResumeKinds(false, false, true);
    w->NextKind(kNextKindContinue);
    Feed(*w, par, 2, 1);
    EXPECT_EQ(w->State(), kWriterFinished);
    Bytes expected = settings;
    // Each name is a length byte, the text in Windows-1251 and a closing zero that the length
    // includes. Four letters give 5, "1" gives 2, and an empty name is a single 0 with no closing
    // zero.
    expected.insert(expected.end(), {5, 0xCF, 0xEE, 0xEB, 0xE5, 0, 2, '1', 0, 0});
    EXPECT_EQ(ReadBytes(folder / "Setup_5.0"), expected);
    // Names saved into another file stay there.
    auto next = Writer(PanelProtRules());
    // A new Start moves the counter on to 1, so this download has a place file of its own and must
    // not pick up the names saved for run 0.
    Start(*next);
    Feed(*next, par, 0, 3);
    EXPECT_EQ(ReadBytes(folder / "Setup_5.1"), settings);
}

// Continue with several kinds resumes each one that stopped halfway, in the order 3, 2, 1, each
// behind its last stored block, and fetches no other kind.
TEST_F(ProtTest, ContinueResumesEveryStoppedKindOnce) {
    auto w = Writer(PanelProtRules());
    Start(*w, true, true, true);
    const auto sys = Blocks(3, 5);
    const auto tech = Blocks(3, 5);
    const auto par = Blocks(2, 5);
    Feed(*w, sys, 0, 1);
    // Each of the first two kinds is stopped after two of its three blocks, and the parameters run
    // through. That leaves two kinds to resume and one that must not be asked for again.
    w->Stop();
    Feed(*w, sys, 1, 1);
    Feed(*w, tech, 0, 1);
    w->Stop();
    Feed(*w, tech, 1, 1);
    Feed(*w, par, 0, 2);
    TakeQueue();
    w->ResumeKinds(true, true, true);
    // All three kinds are offered, but the parameters were completed and have nothing left, so
    // they fall out.
    EXPECT_THAT(w->Kinds(), ElementsAre(3, 2));
    w->NextKind(kNextKindContinue);
    EXPECT_EQ(w->Kind(), kSystemProtocol);
    EXPECT_EQ(w->GetRequest().base, 512);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 3, 14, 0}));
    Feed(*w, sys, 2, 1);
    EXPECT_EQ(w->Kind(), kTechProtocol);
    EXPECT_EQ(w->GetRequest().base, 512); // resumed, not started again
    // Between two resumed kinds just the next request is queued. The speed goes back once, after
    // the last kind, because the transfer still needs the line in between.
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 2, 14, 0}));
    Feed(*w, tech, 2, 1);
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 0, 11, 0}));
    EXPECT_EQ(ReadBytes(folder / "Sys_5.0"), Joined(sys));
    EXPECT_EQ(ReadBytes(folder / "Tex_5.0"), Joined(tech));
    EXPECT_EQ(ReadBytes(folder / "Par_5.0"), Joined(par));
    // The progress of a resumed kind goes on against the total of its first pass.
    EXPECT_EQ(view.progress.back(), std::make_pair(std::uint16_t{3}, std::uint16_t{0}));
}

TEST_F(ProtTest, StartStaysOffAfterAPanelDownloadWithNoKindSelected) {
    // At the end of a download the first button normally comes back on, as the other tests expect.
    // Here the view reports that nothing is selected, so it has to stay off.
    view.infoSelected = false;
    auto w = Writer(PanelProtRules());
    Start(*w);
    Feed(*w, Blocks(1), 0, 1);
    EXPECT_THAT(view.buttons, ElementsAre(false, false, false));
}

TEST_F(ProtTest, RunCounterFilesOfBothPrograms) {
    struct Case {
        const char* name;
        ProtRules rules;
        Bytes before; // empty: no file yet
        std::string index;
        Bytes after;
        bool inDownloadFolder;
    };
    // The MEK counter is two bytes, low byte first: 2C 01 is 300 and becomes 2D 01. It sticks at
    // 65535, and a one-byte file is read as its low byte and written back as two. The Plimo
    // counter is a single byte that goes from 255 to 0. The index is the value found before the
    // count, so a missing file gives 0 and leaves 1 behind.
    const Case cases[] = {
        {"mek first", MekProtRules(), {}, "0", {1, 0}, false},
        {"mek counts", MekProtRules(), {0x2C, 0x01}, "300", {0x2D, 0x01}, false},
        {"mek stops", MekProtRules(), {0xFF, 0xFF}, "65535", {0xFF, 0xFF}, false},
        {"mek short file", MekProtRules(), {5}, "5", {6, 0}, false},
        {"plimo first", PlimoProtRules(), {}, "0", {1}, true},
        {"plimo wraps", PlimoProtRules(), {0xFF}, "255", {0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = Writer(c.rules);
        // The MEK counter lies in the working directory, which the fixture points at tmp, while
        // the Plimo counter lies in the download folder. The file is removed before and after each
        // case so that no count carries over into the next.
        const fs::path file = (c.inDownloadFolder ? folder : tmp.path()) / "Index.dat";
        fs::remove(file);
        if (!c.before.empty())
            testsupport::WriteBytes(file, c.before);
        ASSERT_TRUE(w->NextIndex());
        EXPECT_EQ(w->Index(), c.index);
        EXPECT_EQ(ReadBytes(file), c.after);
        fs::remove(file);
    }
}

TEST_F(ProtTest, RunCounterFileIsFoundWithoutRegardToCase) {
    // On a case-sensitive file system the exact name does not exist, so the writer has to search
    // the directory. Creating a second Index.dat beside it would start the count at 0 again, hence
    // the check that none appears.
    testsupport::WriteBytes(tmp / "INDEX.DAT", Bytes{3, 0});
    auto w = Writer();
    ASSERT_TRUE(w->NextIndex());
    EXPECT_EQ(w->Index(), "3");
    EXPECT_FALSE(fs::exists(tmp / "Index.dat"));
}

TEST_F(ProtTest, PlimoEndsWithoutSpeedChangeAndExpectsItsOwnAnswerKind) {
    auto w = Writer(PlimoProtRules());
    Start(*w);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 7, 0}));
    // The first block asks for the second and the last one queues nothing, so a single request
    // remains and no speed command follows it.
    Feed(*w, Blocks(2), 0, 2);
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{3, 1, 7, 0}));
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_TRUE(fs::exists(folder / "Par_7.0"));
}

// Lets the next writes of this process fail past `bytes` (EFBIG instead of the signal).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write that
        // crosses the limit comes back short and one that starts beyond it fails, which is what
        // the writer has to handle.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lim = old_;
        // Just the soft limit is lowered: a process may raise that again up to the hard limit
        // without special rights, so the destructor can put the old value back. The limit holds
        // for the whole process and not for one file.
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The limit is lifted before the old handler returns, so no write can meet the low limit with
    // the signal active again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int);
};

TEST_F(ProtTest, ShortWriteCutsTheFileBackAndKeepsTheResumePosition) {
    auto w = Writer();
    Start(*w);
    const auto blocks = Blocks(5);
    Feed(*w, blocks, 0, 2);
    TakeQueue();
    {
        // Room for half of the third block: the write comes back short.
        FileSizeLimit limit(2 * kDataBlockSize + 200);
        // The limit covers this one block and is gone before the checks, so the test's own file
        // work is not affected.
        Feed(*w, blocks, 2, 1);
    }
    // The 200 bytes that did get through must be cut off again. Left in place, they would shift
    // the blocks appended by a later Continue.
    EXPECT_EQ(fs::file_size(folder / "Par_7.0"), 2 * kDataBlockSize);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_THAT(view.errors[0], ::testing::HasSubstr("Par_7.0"));
    EXPECT_EQ(w->State(), kWriterFinished);
    // The position still names the second block, at offset 512, because the third was not stored.
    // A continued request therefore brings the third block again.
    EXPECT_EQ(w->Info(kParameters).base, 512);
    EXPECT_EQ(w->Info(kParameters).rest, 3);
    EXPECT_TRUE(view.continuable);
    EXPECT_THAT(view.buttons, ElementsAre(true, false, false));
    EXPECT_THAT(TakeQueue(), ElementsAre(Queued{10, 0, 11, 0}));

    // Continue fetches the lost block again and the file ends up whole.
    w->SelectKinds(false, false, true);
    w->NextKind(kNextKindContinue);
    EXPECT_EQ(w->GetRequest().base, 512);
    Feed(*w, blocks, 2, 3);
    EXPECT_EQ(ReadBytes(folder / "Par_7.0"), Joined(blocks));
}

TEST_F(ProtTest, FileThatCannotBeCreatedEndsTheTransferWithAnError) {
    auto w = Writer();
    Start(*w);
    // Opening a directory for writing fails whatever the user's rights, so the error also appears
    // when the tests run as root. The name can be planted in advance because Blocks uses number 7
    // by default and the first run counter is 0.
    fs::create_directories(folder / "Par_7.0"); // a folder in the file's place
    Feed(*w, Blocks(3), 0, 1);
    EXPECT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_FALSE(view.continuable);
    EXPECT_TRUE(fs::is_directory(folder / "Par_7.0"));
}

TEST_F(ProtTest, StrayTailOfAnExistingFileIsCutBeforeAppending) {
    fs::create_directories(folder);
    const auto old = Blocks(1, 7);
    Bytes existing = Joined(old);
    // A data file consists of whole blocks. One block and 100 stray bytes are cut back to one
    // block, then two are appended, which makes three. Without the cut, the new blocks would start
    // 100 bytes off.
    existing.insert(existing.end(), 100, 0xEE);
    testsupport::WriteBytes(folder / "Par_7.0", existing);
    auto w = Writer();
    Start(*w);
    const auto blocks = Blocks(2);
    Feed(*w, blocks, 0, 2);
    Bytes expected = Joined(old);
    const Bytes fresh = Joined(blocks);
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(ReadBytes(folder / "Par_7.0"), expected);
}

// The download folder may be shared: a link planted under the name of the next data file is
// neither followed nor overwritten. The transfer stops with a reason naming the file, and the
// next Start, with the next run counter, fetches the whole kind into a file of its own.
TEST_F(ProtTest, LinkAtTheDataFileNameStopsTheTransferAndLeavesItsTargetAlone) {
    fs::create_directories(folder);
    WriteText(tmp / "victim", "kept");
    fs::create_symlink(tmp / "victim", folder / "Par_7.0");
    auto w = Writer();
    Start(*w);
    // Number 7 and run counter 0 lead the writer to exactly the planted name as soon as the first
    // block comes.
    const auto blocks = Blocks(3);
    Feed(*w, blocks, 0, 1);
    EXPECT_EQ(ReadText(tmp / "victim"), "kept");
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0], "Ошибка записи файла " + (folder / "Par_7.0").string() +
                                  ": это символьная ссылка, запись через неё запрещена");
    EXPECT_EQ(view.labels.back(), (RecordingView::Label{1, "Прервано", kColourPurple}));
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_THAT(view.buttons, ElementsAre(true, false, false));

    TakeQueue();
    Start(*w);
    Feed(*w, blocks, 0, 3);
    EXPECT_EQ(ReadBytes(folder / "Par_7.1"), Joined(blocks));
    // The link itself must also survive: the writer neither deletes it nor replaces it with a
    // file.
    EXPECT_TRUE(fs::is_symlink(folder / "Par_7.0"));
    EXPECT_EQ(ReadText(tmp / "victim"), "kept");
    EXPECT_EQ(view.errors.size(), 1u);
}

// The run counter and the place file refuse a link too, with the file and the reason shown; a
// counter that cannot be written leaves the download going as run 0.
TEST_F(ProtTest, LinksAtTheCounterAndPlaceFileNamesAreRefused) {
    struct Case {
        const char* what;
        ProtRules rules;
        fs::path name;
        std::function<bool(TParProt&)> write;
    };
    const SetupValues setup{{1, 2, 3, 4}, {}};
    // The two place file cases call NextIndex first and go on only if it succeeds, so the single
    // error expected below can come from nothing but the planted link. All four names end in run
    // 0, which holds because the counter files are cleared before each case.
    const Case cases[] = {
        {"Mek's counter", MekProtRules(), tmp / "Index.dat",
         [](TParProt& w) { return w.NextIndex(); }},
        {"Plimo's counter", PlimoProtRules(), folder / "Index.dat",
         [](TParProt& w) { return w.NextIndex(); }},
        {"saved names", MekProtRules(), folder / "Setup_0.0",
         [](TParProt& w) { return w.NextIndex() && w.SaveMesto("a", "b", "c"); }},
        {"panel settings", PanelProtRules(), folder / "Setup_0.0",
         [&](TParProt& w) { return w.NextIndex() && w.WriteSetup(setup); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a link deletes the link and not its target, so the victim outlives the
        // clean-up.
        fs::remove_all(folder);
        fs::remove(tmp / "Index.dat");
        WriteText(tmp / "victim", "kept");
        view.errors.clear();
        // The writer has to be built between the clean-up and the planting: building it creates
        // the download folder, and create_symlink throws when the directory is not there.
        auto w = Writer(c.rules);
        fs::create_symlink(tmp / "victim", c.name);
        EXPECT_FALSE(c.write(*w));
        EXPECT_EQ(ReadText(tmp / "victim"), "kept");
        ASSERT_EQ(view.errors.size(), 1u);
        EXPECT_THAT(view.errors[0], ::testing::StartsWith("Ошибка записи файла " + c.name.string() +
                                                          ": это символьная"));
        EXPECT_EQ(w->Index(), "0");
    }
    // The download goes on without its counter.
    fs::remove_all(folder);
    fs::remove(tmp / "Index.dat");
    fs::create_symlink(tmp / "victim", tmp / "Index.dat");
    auto w = Writer();
    EXPECT_FALSE(w->NextIndex());
    // These are the steps of the Start helper without its check on the counter, which has just
    // failed as intended.
    w->SetState(kWriterStarting);
    w->SelectKinds(false, false, true);
    w->NextKind(kNextKindStart);
    Feed(*w, Blocks(2), 0, 2);
    EXPECT_EQ(ReadBytes(folder / "Par_7.0"), Joined(Blocks(2)));
}

// A second hard link to another of the user's files is refused like a link: the data file, the
// run counter and the place file are never written in place through one. The box names what
// stands at the name.
TEST_F(ProtTest, ASecondHardLinkIsRefusedLikeALink) {
    const std::string refused =
        ": это жёсткая ссылка: у файла есть и другие имена, запись в него запрещена";
    fs::create_directories(folder);
    WriteText(tmp / "victim", "kept");
    fs::create_hard_link(tmp / "victim", folder / "Par_7.0");
    auto w = Writer();
    Start(*w);
    Feed(*w, Blocks(3), 0, 1);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0], "Ошибка записи файла " + (folder / "Par_7.0").string() + refused);

    view.errors.clear();
    // The first writer left a regular counter file and a linked data file behind. Both go, since
    // create_hard_link throws on a name that is taken.
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::remove(tmp / "Index.dat");
    fs::create_hard_link(tmp / "victim", tmp / "Index.dat");
    auto counter = Writer(MekProtRules());
    EXPECT_FALSE(counter->NextIndex());
    fs::create_hard_link(tmp / "victim", folder / "Setup_0.0");
    EXPECT_FALSE(counter->SaveMesto("a", "b", "c"));
    EXPECT_EQ(ReadText(tmp / "victim"), "kept");
    EXPECT_THAT(view.errors,
                ElementsAre("Ошибка записи файла " + (tmp / "Index.dat").string() + refused,
                            "Ошибка записи файла " + (folder / "Setup_0.0").string() + refused));
}

// Whatever stands at the run counter's name instead of a plain file, the box says what it is.
TEST_F(ProtTest, TheRefusedCounterNamesWhatStandsThere) {
    const fs::path index = tmp / "Index.dat";
    WriteText(tmp / "victim", "kept");
    struct Case {
        const char* reason;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"это символьная ссылка, запись через неё запрещена",
         [&] { fs::create_symlink(tmp / "victim", index); }},
        {"это жёсткая ссылка: у файла есть и другие имена, запись в него запрещена",
         [&] { fs::create_hard_link(tmp / "victim", index); }},
        {"на месте файла папка, запись запрещена", [&] { fs::create_directory(index); }},
        {"это не обычный файл (устройство, канал или сокет), запись в него запрещена",
         [&] { ASSERT_EQ(::mkfifo(index.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // remove_all clears a link, a plain file, a directory or a pipe alike, whichever the
        // previous case planted.
        fs::remove_all(index);
        c.plant();
        view.errors.clear();
        auto counter = Writer(MekProtRules());
        EXPECT_FALSE(counter->NextIndex());
        EXPECT_THAT(view.errors,
                    ElementsAre("Ошибка записи файла " + index.string() + ": " + c.reason));
    }
    EXPECT_EQ(ReadText(tmp / "victim"), "kept");
}

// An flock belongs to the open file description, so a fresh open conflicts with the writer's lock
// even inside the same process. The shared, non-blocking request fails only against an exclusive
// lock. A file that can't be opened counts as not locked, and closing the descriptor drops the
// lock taken for the probe.
bool LockedByOthers(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

TEST_F(ProtTest, DataFileIsLockedWhileTheKindIsTransferred) {
    auto w = Writer();
    Start(*w);
    const auto blocks = Blocks(3);
    Feed(*w, blocks, 0, 1);
    EXPECT_TRUE(LockedByOthers(folder / "Par_7.0"));
    Feed(*w, blocks, 1, 2);
    EXPECT_FALSE(LockedByOthers(folder / "Par_7.0"));

    // A lost link ends the transfer and lets the file go as well.
    Start(*w);
    Feed(*w, blocks, 0, 1);
    EXPECT_TRUE(LockedByOthers(folder / "Par_7.1"));
    w->StopTransfer();
    EXPECT_EQ(w->State(), kWriterFinished);
    EXPECT_THAT(view.buttons, ElementsAre(true, false, false));
    EXPECT_FALSE(LockedByOthers(folder / "Par_7.1"));
}

// True when a lock on the file with this inode is waited for: /proc/locks lists each waiter
// with "->" before the kind of lock and the file's device:inode.
bool LockWaitedFor(ino_t inode) {
    std::ifstream locks("/proc/locks");
    // The colon and the blank fence the number in, so inode 45 is not found inside 145 or 456.
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(file) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(ProtTest, FileMovedAwayWhileWaitingForTheLockIsCreatedAnew) {
    fs::create_directories(folder);
    const fs::path name = folder / "Par_7.0";
    testsupport::WriteBytes(name, Joined(Blocks(1, 1)));
    // The import holds the file and moves it to its archive once the writer waits for it.
    const int held = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(held, &st), 0);
    bool waited = false;
    std::thread import([&] {
        // The deadline makes a writer that never waits fail the test instead of hanging it: after
        // ten seconds the file is moved and released anyway, and waited stays false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(waited = LockWaitedFor(st.st_ino)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The rename comes before the close, so the name is already gone when the writer gets its
        // lock. The writer then holds a lock on the archived file and must notice that the name no
        // longer leads to it; otherwise the new blocks would end up in the archive.
        fs::rename(name, folder / "Par_7.arc");
        ::close(held);
    });
    auto w = Writer();
    Start(*w);
    const auto blocks = Blocks(2);
    Feed(*w, blocks, 0, 2);
    import.join();
    // Reading waited is sound only after the join, as the other thread writes it without a lock.
    EXPECT_TRUE(waited) << "the writer never waited for the lock";
    EXPECT_EQ(ReadBytes(name), Joined(blocks));
    EXPECT_EQ(fs::file_size(folder / "Par_7.arc"), kDataBlockSize);
}

TEST_F(ProtTest, StopTransferActsOnlyOnARunningTransfer) {
    auto w = Writer();
    Start(*w);
    // Before the first block the writer is still starting, so there is no transfer to end: the
    // state stays and no buttons are sent to the view.
    w->StopTransfer();
    EXPECT_EQ(w->State(), kWriterStarting);
    EXPECT_TRUE(view.buttons.empty());
}

TEST_F(ProtTest, BlockOutsideADownloadIsNotStored) {
    auto w = Writer();
    Feed(*w, Blocks(1), 0, 1); // no kind selected yet
    auto shortFrame = BlockFrame(154, Blocks(1)[0], 0);
    shortFrame.resize(100);
    Start(*w);
    w->StoreBlock(shortFrame);
    // The folder may exist, since building a writer creates it, but it must be empty. The MEK
    // counter file does not disturb this because it lies in tmp.
    EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder));
    EXPECT_EQ(w->State(), kWriterStarting);
}

TEST_F(ProtTest, PlaceFileItemsAreAppendedInWindows1251AndCutToTheirLengthByte) {
    auto w = Writer();
    ASSERT_TRUE(w->NextIndex());
    ASSERT_TRUE(w->SaveMesto("Поле", "", "12"));
    const std::string longName(300, 'x');
    ASSERT_TRUE(w->SaveMesto(longName, "a", ""));
    // The length byte can't exceed 255 and includes the closing zero, so the 300 letters are cut
    // to kMaxPlaceName. The second call appends behind the first instead of replacing it.
    Bytes expected{5, 0xCF, 0xEE, 0xEB, 0xE5, 0, 0, 3, '1', '2', 0, 255};
    expected.insert(expected.end(), kMaxPlaceName, 'x');
    expected.insert(expected.end(), {0, 2, 'a', 0, 0});
    EXPECT_EQ(ReadBytes(folder / "Setup_0.0"), expected);
}

TEST_F(ProtTest, SetupWordsFillPassedOverRecordsWithZeros) {
    // The first value gives only its low half, 0x1234; its high half, 1, is dropped. The next
    // three give high then low: 2 and 3, 0xFFFF and 0, 0 and 7. The missing record leaves no gap:
    // 10 and 30 move together and a zero at the end keeps the count at ten words.
    const SetupValues values{{0x00011234, 0x00020003, 0xFFFF0000, 7},
                             {std::uint16_t{10}, std::nullopt, std::uint16_t{30}}};
    EXPECT_THAT(SetupWords(values), ElementsAre(0x1234, 2, 3, 0xFFFF, 0, 0, 7, 10, 30, 0));
}

TEST(PercentDone, TableOfTotalsAndRests) {
    struct Case {
        std::uint16_t total, rest;
        int percent;
    };
    // Shares round up: 2 of 3 blocks is 66.7 and shows 67, and 1 of 256 is 0.4 and shows 1. So
    // 65534 of 65535 already shows 100 with a block outstanding. A total of 0 can't be divided by
    // and depends on the rest alone in these rows.
    for (const Case c : {Case{10, 10, 0}, Case{10, 0, 100}, Case{3, 1, 67}, Case{256, 255, 1},
                         Case{65535, 1, 100}, Case{0, 0, 100}, Case{0, 65535, 0}}) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.rest));
        EXPECT_EQ(PercentDone(c.total, c.rest), c.percent);
    }
}

} // namespace
