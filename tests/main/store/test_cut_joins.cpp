// The shapes in which downloads bring the two halves of a record that a block end cuts: both in
// one download in any order and at any distance, the dates around the cut out of order, nothing
// written before the tail or after the rest, a tail of a few bytes in an erased block, an older
// download imported after a newer lap of the ring, records of one second, and two laps' halves
// waiting at one address. Each record is stored once, with the file and offset of its first
// byte, and nothing else is stored.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The controller's codes 0x10 and 0x11, the converter's 0x50.
std::string Description() {
    return ControllerAndConverterDescription();
}

GenHeader Header(std::uint8_t dev = 0x36, int log = 7) {
    return DeviceHeader(dev, log);
}

GenRecord Rec(std::uint8_t code, GenLayout layout, GenDate date, int well = 2,
              std::uint8_t data = 0x21) {
    GenRecord r{.code = code, .layout = layout, .pad = 5, .well = well, .date = date, .data = {}};
    r.data.assign(code == 0x11 ? 12 : 2, data);
    return r;
}

constexpr int kBase = 0x1000;

// A memory of two blocks from kBase whose end cuts a record after `inTail` of its bytes: the
// cut block and the block with the rest.
struct Cut {
    GenHeader header;
    std::vector<GenRecord> records; // every record of the two blocks, the cut one first
    std::vector<int> starts;        // the address of each one's first byte
    int start = 0;                  // the cut record's
    GenBlock tail, rest;
};

struct Shape {
    std::vector<GenRecord> before; // records before the cut one (none: erased memory)
    GenRecord cut;
    std::vector<GenRecord> after; // records after its rest (none: erased memory)
    int inTail = 9;
};

Cut MakeCut(const Shape& shape, const GenHeader& header = Header()) {
    MemoryImage image(kBase);
    Cut c;
    c.header = header;
    int start = kBase + 512;
    for (int left = shape.inTail; left > 0;) {
        if (--start % 64 != 0)
            --left;
    }
    const std::size_t beforeBytes = [&] {
        std::size_t n = 0;
        for (const GenRecord& r : shape.before)
            n += EncodeRecord(r).size();
        return n;
    }();
    // The records before run up to the cut one: no gap between them.
    int first = start;
    for (std::size_t left = beforeBytes; left > 0;) {
        if (--first % 64 != 0)
            --left;
    }
    image.SkipTo(first);
    c.start = start;
    c.records.push_back(shape.cut);
    c.starts.push_back(start);
    for (const GenRecord& r : shape.before) {
        c.records.push_back(r);
        c.starts.push_back(image.AppendRecord(r));
    }
    if (image.AppendRecord(shape.cut) != start)
        throw std::logic_error("the cut record is not where it should be");
    for (const GenRecord& r : shape.after) {
        c.records.push_back(r);
        c.starts.push_back(image.AppendRecord(r));
    }
    image.SkipTo(kBase + 1024);
    const std::vector<GenBlock> blocks = image.Blocks(header);
    c.tail = blocks[0];
    c.rest = blocks[1];
    return c;
}

// An unrelated block of another device number, so that the blocks of a cut are not first in
// their files.
GenBlock Unrelated(int day) {
    MemoryImage image(0x3000);
    image.AppendRecord(Rec(0x10, GenLayout::L103, {day, 1, 2013, 1, 0, 0}));
    return image.Blocks(Header(0x36, 9))[0];
}

class Station {
public:
    ProgramFolder folder{Description()};
    InfoDatabase db{folder.programPath()};

    fs::path In() const { return db.cfg.InDir; }
    void Write(const std::string& name, const std::vector<GenBlock>& blocks) {
        WriteBlocks(In() / name, blocks);
    }
    bool Run() { return ImportFolder(db.dm, db.cfg); }
    // Imports `files` in `order`, one a run or all in one run.
    void ImportInOrder(const std::vector<std::vector<GenBlock>>& files, std::span<const int> order,
                       bool oneRun) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            // Named so that one run reads them in this order.
            Write("Par_" + std::to_string(i), files[static_cast<std::size_t>(order[i])]);
            if (!oneRun)
                Run();
        }
        if (oneRun)
            Run();
    }

    // "dev|log|pad|well|DT|AdrPzu|Buf" of the rows of known types, device 9 left out.
    std::vector<std::string> Stored() {
        return Texts("SELECT b.Dev || '|' || b.Log || '|' || k.N_kust || '|' || s.N_skv || '|' || "
                     "e.DT || '|' || e.AdrPzu || '|' || e.Buf FROM ed_blok e "
                     "JOIN dblok b ON b.Id_blok = e.Id_blok JOIN dskvag s ON s.Id_skv = e.Id_skv "
                     "JOIN dkust k ON k.Id_kust = s.Id_kust WHERE e.Id_buf <> 255 AND b.Log <> 9");
    }
    // "file|AdrSrc" of the row stored for the record that starts at `start`.
    std::string Source(int start, const GenRecord& r) {
        auto q = db.dm.Db().prepare("SELECT f.Name || '|' || e.AdrSrc FROM ed_blok e JOIN dfile f "
                                    "ON f.Id_file = e.Id_file WHERE e.AdrPzu = ? AND e.Buf = ?");
        q.bind(1, start - 1).bind(2, StoredHex(r));
        return q.step() ? q.getText(0) : std::string();
    }
    // Halves that wait for their partner (joined ones stay for a twin).
    int Waiting() {
        auto q = db.dm.Db().prepare("SELECT count(*) FROM ed_fragment WHERE Joined IS NULL");
        q.step();
        return static_cast<int>(q.getInt(0));
    }

private:
    std::vector<std::string> Texts(const std::string& sql) {
        return testsupport::Texts(db.dm.Db(), sql);
    }
};

std::string Row(const GenHeader& h, const GenRecord& r, int start, int msec = 0) {
    const bool l104 = r.layout == GenLayout::L104;
    const platform::DateTime dt{r.date.year,   r.date.month,  r.date.day, r.date.hour,
                                r.date.minute, r.date.second, msec};
    return std::to_string(h.dev) + "|" + std::to_string(h.log) + "|" +
           std::to_string(l104 ? r.pad : 0) + "|" + std::to_string(l104 ? r.well : 0) + "|" +
           dt.text() + "|" + std::to_string(start - 1) + "|" + StoredHex(r);
}

// The rows of every record of the cut's blocks (the controller's milliseconds are 0).
std::vector<std::string> Rows(const Cut& c) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < c.records.size(); ++i)
        rows.push_back(Row(c.header, c.records[i], c.starts[i]));
    return rows;
}

// The cut record is stored from the tail's file and offset.
void ExpectCutStored(Station& s, const Cut& c, const std::string& tailFile, int tailIndex) {
    EXPECT_EQ(s.Source(c.start, c.records[0]),
              tailFile + "|" + std::to_string(FileOffset(tailIndex, c.start - kBase)));
}

const GenDate kCutDate{12, 3, 2013, 10, 20, 30};
const GenRecord kCut = Rec(0x11, GenLayout::L104, kCutDate, 3, 0x31);

// What lies around the cut record: records before it and after its rest, or erased memory.
struct Around {
    const char* what;
    std::vector<GenRecord> before, after;
};

std::vector<Around> Arounds() {
    const GenRecord early = Rec(0x10, GenLayout::L103, {12, 3, 2013, 10, 20, 0});
    const GenRecord late = Rec(0x10, GenLayout::L104, {12, 3, 2013, 10, 21, 0});
    return {{"records around", {early}, {late}},
            {"erased after the rest", {early}, {}},
            {"erased before the tail", {}, {late}},
            {"alone", {}, {}}};
}

} // namespace

// One download is one reading of the memory: its two blocks join on the record check alone,
// whatever lies between them and in whichever order they come, also where the dates around the
// cut are out of order (a station clock set back) and where nothing was written before the tail
// or after the rest.
TEST(CutJoins, OneDownloadJoinsItsOwnHalvesInAnyOrder) {
    std::vector<Around> cases = Arounds();
    cases.push_back({"clock set back",
                     {Rec(0x10, GenLayout::L103, {12, 3, 2013, 11, 0, 0})},
                     {Rec(0x10, GenLayout::L104, {12, 3, 2013, 9, 0, 0})}});
    for (const Around& c : cases) {
        const Cut m = MakeCut({c.before, kCut, c.after});
        std::array<int, 3> order{0, 1, 2}; // the unrelated block, the tail's, the rest's
        do {
            SCOPED_TRACE(::testing::Message()
                         << c.what << ", order " << ::testing::PrintToString(order));
            Station s;
            std::vector<GenBlock> blocks;
            for (const int b : order)
                blocks.push_back(b == 0 ? Unrelated(1) : b == 1 ? m.tail : m.rest);
            s.Write("Par_7.0", blocks);
            s.Run();
            EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAreArray(Rows(m)));
            const auto tailIndex = std::find(order.begin(), order.end(), 1) - order.begin();
            ExpectCutStored(s, m, "Par_7.0", static_cast<int>(tailIndex));
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// Across downloads a missing neighbour is no evidence against the join: the download may end
// right after the rest (erased memory follows), the tail may be the first record written in its
// block. Either download may come first, in one run or in two; the blocks are not the first of
// their files.
TEST(CutJoins, TwoDownloadsJoinWithoutTheRecordsAroundTheCut) {
    for (const Around& c : Arounds()) {
        const Cut m = MakeCut({c.before, kCut, c.after});
        for (const bool restFirst : {false, true}) {
            for (const bool twoRuns : {false, true}) {
                SCOPED_TRACE(::testing::Message() << c.what << (restFirst ? ", rest first" : "")
                                                  << (twoRuns ? ", two runs" : ", one run"));
                Station s;
                const std::string tailFile = restFirst ? "Par_7.1" : "Par_7.0";
                const std::string restFile = restFirst ? "Par_7.0" : "Par_7.1";
                s.Write(restFirst ? restFile : tailFile,
                        {Unrelated(1), restFirst ? m.rest : m.tail});
                if (twoRuns)
                    s.Run();
                s.Write(restFirst ? tailFile : restFile,
                        {Unrelated(2), restFirst ? m.tail : m.rest});
                s.Run();
                EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAreArray(Rows(m)));
                ExpectCutStored(s, m, tailFile, 1);
                EXPECT_EQ(s.Waiting(), 0);
            }
        }
    }
}

// A download whose only block is erased but for the first bytes of a record at its end keeps
// them waiting: the next download's rest completes the record instead of passing for bytes of
// its own (where a record may seem to begin).
TEST(CutJoins, AFewBytesOfARecordInAnErasedBlockWaitForTheirRest) {
    const GenRecord late = Rec(0x10, GenLayout::L104, {12, 3, 2013, 10, 21, 0});
    for (const GenLayout layout : {GenLayout::L103, GenLayout::L104}) {
        for (int inTail = 1; inTail <= 8; ++inTail) {
            const Cut m = MakeCut({{}, Rec(0x11, layout, kCutDate, 3, 0x31), {late}, inTail});
            for (const bool restFirst : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "layout " << static_cast<int>(layout) << ", " << inTail << " bytes"
                             << (restFirst ? ", rest first" : ""));
                Station s;
                s.Write("Par_7.0", {restFirst ? m.rest : m.tail});
                s.Run();
                EXPECT_EQ(s.Waiting(), 1);
                s.Write("Par_7.1", {restFirst ? m.tail : m.rest});
                s.Run();
                EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAreArray(Rows(m)));
                EXPECT_EQ(s.Waiting(), 0);
            }
        }
    }
}

namespace {

// Two laps of a two-block ring whose block end cuts a record five bytes in (the code, pad and
// well: the same in both laps) at the same address, the second lap an hour after the first.
std::array<Cut, 2> TwoLaps() {
    const auto lap = [](int hour, std::uint8_t data) {
        return MakeCut({{Rec(0x10, GenLayout::L103, {12, 3, 2013, hour, 20, 0}, 2, data)},
                        Rec(0x11, GenLayout::L104, {12, 3, 2013, hour, 20, 30}, 3, data),
                        {Rec(0x10, GenLayout::L104, {12, 3, 2013, hour, 21, 0}, 2, data)},
                        5});
    };
    return {lap(10, 0x31), lap(11, 0x32)};
}

std::vector<std::string> RowsOf(const std::array<Cut, 2>& laps) {
    std::vector<std::string> rows = Rows(laps[0]);
    const std::vector<std::string> second = Rows(laps[1]);
    rows.insert(rows.end(), second.begin(), second.end());
    return rows;
}

} // namespace

// A half that a newer lap of the ring overwrote still joins its partner read before that lap:
// the downloads of a day before and a day after the cut are imported after the newer lap, in any
// order, one a run.
TEST(CutJoins, AnOlderDownloadImportedAfterANewerLapGivesItsRecord) {
    const std::array<Cut, 2> laps = TwoLaps();
    // Day 2 brings the first lap's tail, day 3 its rest, day 6 the second lap whole.
    const std::vector<std::pair<std::string, std::vector<GenBlock>>> days = {
        {"Par_7.2", {Unrelated(2), laps[0].tail}},
        {"Par_7.3", {laps[0].rest, Unrelated(3)}},
        {"Par_7.6", {laps[1].tail, laps[1].rest}},
    };
    std::array<int, 3> order{0, 1, 2};
    do {
        SCOPED_TRACE(::testing::PrintToString(order));
        Station s;
        for (const int day : order) {
            s.Write(days[static_cast<std::size_t>(day)].first,
                    days[static_cast<std::size_t>(day)].second);
            s.Run();
        }
        EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAreArray(RowsOf(laps)));
        ExpectCutStored(s, laps[0], "Par_7.2", 1);
        EXPECT_EQ(s.Waiting(), 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Two laps' halves wait at one address, the tails alike, and come in any order, one file a run
// or all in one run: each lap's record is stored once, nothing else.
TEST(CutJoins, TwoLapsHalvesAtOneAddressInAnyOrder) {
    const std::array<Cut, 2> laps = TwoLaps();
    const std::vector<std::vector<GenBlock>> files = {
        {laps[0].tail}, {laps[0].rest}, {laps[1].tail}, {laps[1].rest}};
    for (const bool oneRun : {false, true}) {
        std::array<int, 4> order{0, 1, 2, 3};
        do {
            SCOPED_TRACE(::testing::Message()
                         << ::testing::PrintToString(order) << (oneRun ? ", one run" : ""));
            Station s;
            s.ImportInOrder(files, order, oneRun);
            EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAreArray(RowsOf(laps)));
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The converter writes several records a second. A cut record that shares its second with the
// record before it and the one after it is joined from two downloads in either order, and its
// milliseconds go on from the record before it in its block, whichever half came first.
TEST(CutJoins, RecordsOfOneSecondAroundTheCut) {
    const GenDate second{12, 3, 2013, 10, 20, 30};
    const GenRecord before = Rec(0x50, GenLayout::L103, second, 0, 0x41);
    const GenRecord cut = Rec(0x50, GenLayout::L104, second, 3, 0x42);
    const GenRecord after = Rec(0x50, GenLayout::L103, second, 0, 0x43);
    const GenRecord next = Rec(0x50, GenLayout::L103, second, 0, 0x44);
    const Cut m = MakeCut({{before}, cut, {after, next}, 6}, Header(0x4D, 7));
    const GenHeader& h = m.header;
    for (const bool restFirst : {false, true}) {
        SCOPED_TRACE(restFirst ? "rest first" : "tail first");
        Station s;
        s.Write("Par_7.0", {Unrelated(1), restFirst ? m.rest : m.tail});
        s.Write("Par_7.1", {Unrelated(2), restFirst ? m.tail : m.rest});
        s.Run();
        EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAre(
                                    Row(h, before, m.starts[1]), Row(h, cut, m.start, 200),
                                    Row(h, after, m.starts[2]), Row(h, next, m.starts[3], 200)));
        ExpectCutStored(s, m, restFirst ? "Par_7.1" : "Par_7.0", 1);
    }
}

// A download of more than 64 KB of one memory holds its 16-bit addresses more than once: the
// blocks side by side in it are still one reading, and every record cut between them is joined.
TEST(CutJoins, ADownloadLongerThanTheAddressSpaceJoinsEveryCut) {
    Station s;
    std::size_t records = 0;
    s.Write("Par_7.0", StationHistory(150 * 1024, &records));
    s.Run();
    EXPECT_EQ(s.db.dm.CountEd({}), static_cast<std::int64_t>(records));
}

namespace {

// Writes `r` from `start` on over what `image` holds, page bytes stepped over.
void Overwrite(MemoryImage& image, int start, const GenRecord& r) {
    int a = start;
    for (const std::uint8_t b : EncodeRecord(r)) {
        while (a % 64 == 0)
            ++a;
        image.Poke(a++, b);
    }
}

// A ring of three blocks A, B, C from kBase whose A/B end cuts a record R. Yesterday's download
// ends with A (R's start); then the station fills B and C and wraps into A. Today's download
// reads the whole ring from its oldest block, B (R's rest), and while it reads the station
// writes `next` over R and one more record after it, so that the download reads A and B again at
// its end.
struct WrittenOverWhileRead {
    GenHeader header = Header();
    GenBlock yesterday;                          // A with R's start
    std::vector<GenBlock> today;                 // B, C, A, B
    std::vector<std::pair<GenRecord, int>> held; // every record either download holds whole
};

WrittenOverWhileRead MakeWrittenOver(const GenRecord& next, int inTail) {
    WrittenOverWhileRead w;
    const GenRecord early = Rec(0x10, GenLayout::L103, {12, 3, 2013, 10, 20, 0});
    const GenRecord s1 = Rec(0x10, GenLayout::L104, {12, 3, 2013, 10, 21, 0}, 2, 0x51);
    const GenRecord s2 = Rec(0x10, GenLayout::L103, {12, 3, 2013, 10, 21, 5}, 2, 0x52);
    const GenRecord c1 = Rec(0x10, GenLayout::L104, {12, 3, 2013, 10, 30, 0}, 2, 0x53);
    const GenRecord w1 = Rec(0x10, GenLayout::L104, {12, 3, 2013, 10, 59, 0}, 2, 0x54);
    const Cut m = MakeCut({{early}, kCut, {s1, s2}, inTail});
    MemoryImage image(kBase);
    for (std::size_t i = 0; i < m.records.size(); ++i)
        Overwrite(image, m.starts[i], m.records[i]);
    image.SkipTo(kBase + 1536);
    Overwrite(image, kBase + 1024 + 1, c1);
    w.yesterday = image.Blocks(w.header)[0];
    Overwrite(image, kBase + 1, w1);
    const std::vector<GenBlock> before = image.Blocks(w.header);
    Overwrite(image, m.start, next);
    const GenRecord last = Rec(0x10, GenLayout::L103, {12, 3, 2013, 11, 0, 20}, 2, 0x55);
    const int lastStart = m.start + 40;
    Overwrite(image, lastStart, last);
    const std::vector<GenBlock> after = image.Blocks(w.header);
    w.today = {before[1], before[2], after[0], after[1]};
    for (std::size_t i = 0; i < m.records.size(); ++i)
        w.held.emplace_back(m.records[i], m.starts[i]);
    w.held.emplace_back(c1, kBase + 1024 + 1);
    w.held.emplace_back(w1, kBase + 1);
    w.held.emplace_back(next, m.start);
    w.held.emplace_back(last, lastStart);
    return w;
}

std::vector<std::string> HeldRows(const WrittenOverWhileRead& w) {
    std::vector<std::string> rows;
    for (const auto& [r, start] : w.held)
        rows.push_back(Row(w.header, r, start));
    return rows;
}

} // namespace

// A station writes while it is read. Today's whole-ring download reads the rest of yesterday's
// cut record first, and reads its place again at its end after a new record was written over it:
// the later reading is the station's later content, not evidence that the earlier rest was never
// whole. The new record is of another type, or of the same type with the first bytes of the old
// one (then the download's own tail fits its stale first block too). Both downloads' records are
// stored once, in either order, in one run or two.
TEST(CutJoins, ARecordWrittenOverWhileTheDownloadReadsIsStoredWithTheOneItReplaced) {
    struct Case {
        const char* what;
        GenRecord next;
        int inTail;
    };
    std::vector<Case> cases = {
        {"another type", Rec(0x10, GenLayout::L104, {12, 3, 2013, 11, 0, 10}, 3, 0x61), 9}};
    for (int inTail = 1; inTail <= 5; ++inTail)
        cases.push_back(
            {"alike start", Rec(0x11, GenLayout::L104, {12, 3, 2013, 11, 0, 10}, 3, 0x62), inTail});
    for (const Case& c : cases) {
        const WrittenOverWhileRead w = MakeWrittenOver(c.next, c.inTail);
        for (const bool todayFirst : {false, true}) {
            for (const bool twoRuns : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << c.what << ", " << c.inTail << " bytes in the tail"
                             << (todayFirst ? ", today first" : "")
                             << (twoRuns ? ", two runs" : ", one run"));
                Station s;
                const std::vector<GenBlock> yesterday = {Unrelated(1), w.yesterday};
                s.Write("Par_7.0", todayFirst ? w.today : yesterday);
                if (twoRuns)
                    s.Run();
                s.Write("Par_7.1", todayFirst ? yesterday : w.today);
                s.Run();
                EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAreArray(HeldRows(w)));
            }
        }
    }
}

// Two laps cut a record of one type five bytes before the same block end, so that their tails
// are alike; the newer lap's tail is never delivered. Whatever the order of the older tail, the
// newer rest and the older rest, the older record is stored; the newer one may be made of the
// older tail (it is byte for byte the record), nothing else is stored.
TEST(CutJoins, AnAlikeTailServesItsOwnRestAfterStandingInForALostOne) {
    const std::array<Cut, 2> laps = TwoLaps();
    std::vector<std::string> held = Rows(laps[0]);
    held.push_back(Row(laps[1].header, laps[1].records[2], laps[1].starts[2])); // after the rest
    const std::string newer = Row(laps[1].header, laps[1].records[0], laps[1].start);
    const std::vector<std::vector<GenBlock>> files = {
        {laps[0].tail}, {laps[1].rest}, {laps[0].rest}};
    for (const bool oneRun : {false, true}) {
        std::array<int, 3> order{0, 1, 2};
        do {
            SCOPED_TRACE(::testing::Message()
                         << ::testing::PrintToString(order) << (oneRun ? ", one run" : ""));
            Station s;
            s.ImportInOrder(files, order, oneRun);
            std::vector<std::string> stored = s.Stored();
            std::erase(stored, newer);
            EXPECT_THAT(stored, ::testing::UnorderedElementsAreArray(held));
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The converter's records of one second go on in 200 ms steps from the record before them in
// their block. A later reading of the block in which a newer record has overwritten the first
// of them no longer shows that the second one followed a record of its second: in either order
// of the two downloads it keeps the milliseconds of the reading that shows it.
TEST(CutJoins, MillisecondsOfABlockReadTwiceDoNotHangOnTheOrder) {
    const GenHeader h = Header(0x4D, 7);
    const GenDate second{12, 3, 2013, 10, 20, 30};
    const GenRecord x1 = Rec(0x50, GenLayout::L103, second, 0, 0x41);
    const GenRecord x2 = Rec(0x50, GenLayout::L103, second, 0, 0x42);
    const GenRecord newer = Rec(0x50, GenLayout::L103, {13, 3, 2013, 8, 0, 0}, 0, 0x43);
    MemoryImage image(kBase);
    image.SkipTo(kBase + 1);
    const int at1 = image.AppendRecord(x1);
    const int at2 = image.AppendRecord(x2);
    image.SkipTo(kBase + 512);
    const GenBlock old = image.Blocks(h)[0];
    Overwrite(image, at1, newer);
    const GenBlock later = image.Blocks(h)[0];
    for (const bool laterFirst : {false, true}) {
        for (const bool oneRun : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (laterFirst ? "later first" : "older first")
                                              << (oneRun ? ", one run" : ""));
            Station s;
            const std::vector<std::vector<GenBlock>> files = {{old}, {later}};
            const std::array<int, 2> order = laterFirst ? std::array{1, 0} : std::array{0, 1};
            s.ImportInOrder(files, order, oneRun);
            EXPECT_THAT(s.Stored(), ::testing::UnorderedElementsAre(
                                        Row(h, x1, at1), Row(h, x2, at2, 200), Row(h, newer, at1)));
        }
    }
}
