// Opening a block (InitScv), loading its records of a period into Par and the window's whole
// load with its protocols.
#include "main/store/O_buf.h"
#include "main/store/O_cfg.h"
#include "main/views/Protocols.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "tests/main/views/well_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace info;
using namespace testsupport;
using platform::DateTime;
using viewstest::at;

namespace {

GenRecord Param(const ParamValues& v = {}) {
    return ParamRecord({}, v);
}

// Copies the whole of Par out, since the reference given to the callback is one row at a time. The
// empty filter takes every row, and they arrive ordered by DT, not by insertion; tests that index
// into the result, such as rows[1] or rows.back(), depend on that order.
std::vector<WorkRow> ParRows(TDM& dm) {
    std::vector<WorkRow> rows;
    dm.ForEachWork(WorkTable::Par, {}, [&](const WorkRow& r) { rows.push_back(r); });
    return rows;
}

// Keeps an empty field apart from a stored number: std::nullopt means nothing was written, while 0
// and 10000 are real values the tests expect in some columns.
std::optional<std::int64_t> Field(const WorkRow& r, std::string_view name) {
    return r.NumAt(WorkField(name));
}

// Remembers what the load handed on.
struct Recorder : LoadObserver {
    std::vector<PeriodBound> begun;
    std::vector<std::pair<int, DateTime>> records; // buffer number, time
    int ended = 0;
    // Index of the record at which to fail. The default -1 never equals a size, so a plain
    // Recorder does not throw.
    int throwAt = -1;
    void LoadBegin(const PeriodBound& b) override { begun.push_back(b); }
    void LoadRecord(const LoadedRecord& r) override {
        // Checked before the record is stored, so throwAt = 1 lets the first record in and throws
        // on the second, leaving one entry in records.
        if (static_cast<int>(records.size()) == throwAt)
            throw std::runtime_error("observer failed");
        records.emplace_back(r.buf.number, r.dt);
    }
    void LoadEnd() override { ++ended; }
};

// The counters add up over all loads of one test, as the fixture holds a single instance and
// load() does not reset it. max starts at -1 so that a load announcing 0 records differs from one
// that never started.
struct CountingProgress : LoadProgress {
    std::int64_t max = -1;
    int steps = 0;
    int preparing = 0;
    void LoadStarted(std::int64_t records) override { max = records; }
    void RecordDone() override { ++steps; }
    void Preparing() override { ++preparing; }
};

class WellLoadTest : public ::testing::Test {
protected:
    // Opens the block with the whole data range as the period.
    void open(int blok) {
        // InitScv has to come first: it fills the edits with the block's data range, and AddDiap
        // then makes a period of whatever the edits hold. A failed ASSERT here returns only from
        // open(), so the calling test still runs on.
        ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(blok), "title"), 1);
        ASSERT_EQ(s.AddDiap(), std::nullopt);
    }
    // Runs the record load alone, without the event table or the protocols that LoadWell adds. It
    // works on the period last added to the session, so a test that changes the edits must call
    // AddDiap before loading again.
    LoadSummary load(std::vector<LoadObserver*> observers = {}) {
        return LoadRecords(dm(), cfg(), s, progress, observers);
    }
    TDM& dm() { return st.db->dm; }
    TCfg& cfg() { return st.db->cfg; }

    viewstest::WellStation st;
    TWellSession s;
    CountingProgress progress;
};

TEST_F(WellLoadTest, ParameterRecordMakesOneFullRow) {
    ParamValues v;
    v.mode = 2;
    st.Add(st.ksu, at(2010, 2, 1, 10, 0, 4), Param(v));
    open(st.ksu);
    const auto summary = load();
    EXPECT_EQ(summary.records, 1);
    EXPECT_EQ(summary.parRows, 1);

    const auto rows = ParRows(dm());
    ASSERT_EQ(rows.size(), 1u);
    const WorkRow& r = rows[0];
    EXPECT_EQ(r.DT, at(2010, 2, 1, 10, 0, 4));
    EXPECT_EQ(r.Id, well::kParamBuf);
    EXPECT_EQ(r.Name, "Параметры станции");
    EXPECT_EQ(r.Par, ""); // no bit texts in this buffer
    EXPECT_EQ(r.Regim, "2.Параметры ПЧ");
    EXPECT_EQ(Field(r, "N"), 1500);
    EXPECT_EQ(Field(r, "I"), 12); // (25 + 25 + 25) / 3 * 380 / 760 = 12.5, halves to even
    EXPECT_EQ(Field(r, "IvdA"), 25);
    EXPECT_EQ(Field(r, "UvdUV"), 760);
    EXPECT_EQ(Field(r, "UinAB"), 380);
    EXPECT_EQ(Field(r, "UinCA"), 382);
    EXPECT_EQ(Field(r, "T1"), 40);
    EXPECT_EQ(Field(r, "T2"), 41);
    EXPECT_EQ(Field(r, "Riz"), 500);
    EXPECT_EQ(Field(r, "Tvd"), 10);
    EXPECT_EQ(Field(r, "Fz"), 17);
    // A full parameter row gets the number 10000 in these columns instead of an empty field, so
    // code reading Par must not take it for a measurement.
    for (const char* absent :
         {"Toc", "Z", "I%", "U2", "UN", "UIp", "UZp", "UIn", "UZn", "KfI", "Kalibr"})
        EXPECT_EQ(Field(r, absent), 10000) << absent;
    EXPECT_EQ(Field(r, "Cl1"), 0); // channel 0 is drawn black
    EXPECT_EQ(Field(r, "Cl2"), 33023);
    EXPECT_EQ(Field(r, "Cl3"), 0x0000FF);
    EXPECT_EQ(Field(r, "Cl8"), 12541952);
    EXPECT_EQ(Field(r, "Tag"), 205); // PO of the station block
}

TEST_F(WellLoadTest, ChannelsOnlyWhenCarriedAndHeldValuesByProcessingOrder) {
    ParamValues first;
    first.riz = 111;
    ParamValues second;
    second.riz = 222;
    st.Add(st.ksu, at(2010, 2, 1, 10, 0, 0), Param(first));
    // One 2-second step: idxDTblok takes buffer 300 before 303, whatever their seconds, so the
    // short record (earlier in time) is decoded after the second full one and holds its values.
    st.Add(st.ksu, at(2010, 2, 1, 10, 1, 1), Param(second));
    st.Add(st.ksu, at(2010, 2, 1, 10, 1, 0), ShortParamRecord({}, 900, 390));
    open(st.ksu);
    load();

    const auto rows = ParRows(dm()); // by DT
    ASSERT_EQ(rows.size(), 3u);
    const WorkRow& shortRow = rows[1];
    EXPECT_EQ(shortRow.Id, well::kShortBuf);
    EXPECT_EQ(shortRow.DT, at(2010, 2, 1, 10, 1, 0));
    EXPECT_EQ(Field(shortRow, "N"), 900);
    EXPECT_EQ(Field(shortRow, "UinAB"), 390);
    // Colours follow the channels: the short record carries the first channel, whose colour is 0,
    // and gets a Cl1, while the channels it lacks leave both value and colour empty.
    EXPECT_EQ(Field(shortRow, "Cl1"), 0);
    for (const char* notCarried : {"I", "IvdA", "UinBC", "T1", "Cl2", "Cl3", "Cl8"})
        EXPECT_EQ(Field(shortRow, notCarried), std::nullopt) << notCarried;
    // The two values of riz tell the orders apart. Decoding by time would put the short record
    // straight after the 10:00:00 one and give 111; 222 shows it came after the record of
    // 10:01:01.
    EXPECT_EQ(Field(shortRow, "Riz"), 222); // from the record decoded before it
    EXPECT_EQ(Field(rows[2], "Riz"), 222);
}

TEST_F(WellLoadTest, MeanCurrentRoundsHalvesToEven) {
    // The phases are equal, so the mean is the phase itself and the result is phase * 380 /
    // divisor: 25 gives 12.5 and goes down to 12, 27 gives 13.5 and goes up to 14, 26 gives
    // exactly 13, and 25 over 380 stays 25. Rounding halves up would fail the first case,
    // truncating the second.
    struct Case {
        int phase, divisor;
        std::int64_t want;
    } cases[] = {{25, 760, 12}, {27, 760, 14}, {26, 760, 13}, {25, 380, 25}};
    int minute = 0;
    for (const auto& c : cases) {
        ParamValues v;
        v.current = {c.phase, c.phase, c.phase};
        v.motor[0] = c.divisor;
        // One minute per case keeps the times distinct and rising, so rows read back by DT line up
        // with cases by index.
        st.Add(st.ksu, at(2010, 2, 1, 10, minute++), Param(v));
    }
    open(st.ksu);
    load();
    const auto rows = ParRows(dm());
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(Field(rows[i], "I"), cases[i].want) << i;
    // Negative halves go to the even neighbour as well, and a value just under a half is rounded
    // to the nearest, not treated as a tie.
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(-3.5), -4);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
}

TEST_F(WellLoadTest, OnlyParameterBuffersWriteRowsButEveryRecordIsCounted) {
    // Start records decode and reach the observers but write nothing to Par, which is why decoded
    // is 3 while parRows is 1.
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), StartRecord({}, 1));
    st.Add(st.ksu, at(2010, 2, 1, 10, 1), StartRecord({}, 2));
    // A fault buffer (obr 42) carries the parameter-record flag among its own: it is a row too.
    st.Add(st.ksu, at(2010, 2, 1, 10, 2), FaultRecord({}, 1));
    open(st.ksu);
    Recorder rec;
    const auto summary = load({&rec});
    EXPECT_EQ(summary.decoded, 3);
    EXPECT_EQ(summary.parRows, 1);
    const auto rows = ParRows(dm());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Id, well::kFaultBuf);
    EXPECT_EQ(rows[0].Par, "E01П"); // its fault bit
    EXPECT_EQ(Field(rows[0], "IvdA"), 30);
    ASSERT_EQ(rec.records.size(), 3u);
    EXPECT_EQ(rec.records[1], std::make_pair(well::kStartBuf, at(2010, 2, 1, 10, 1)));
    // Counted for the diagrams.
    unsigned idx = 0;
    // idx is meaningful only if the parameter is found; asserting stops the test here instead of
    // letting it read Params[0].
    ASSERT_TRUE(cfg().FindPar(51, idx));
    EXPECT_EQ(cfg().Params[idx]->counter, 2);
    EXPECT_EQ(rec.ended, 1);
    ASSERT_EQ(rec.begun.size(), 1u);
    EXPECT_EQ(rec.begun[0], s.Bound());
}

TEST_F(WellLoadTest, UndecodableRecordsAreSkippedWithoutSteps) {
    const std::string good = StoredHex(Param());
    st.AddText(st.ksu, at(2010, 2, 1, 10, 0), well::kParamBuf, good);
    // Of the seven texts only the first and the last decode. The others fail at different stages:
    // no text, blanks only, a first pair that is not hex, a first pair naming no buffer, and a bad
    // pair after a valid first one. Blanks around a good text are trimmed.
    st.AddText(st.ksu, at(2010, 2, 1, 10, 1), well::kParamBuf, "");
    st.AddText(st.ksu, at(2010, 2, 1, 10, 2), well::kParamBuf, "   ");
    st.AddText(st.ksu, at(2010, 2, 1, 10, 3), well::kParamBuf, "ZZ" + good.substr(2));
    st.AddText(st.ksu, at(2010, 2, 1, 10, 4), 7, "44" + good.substr(2)); // no such code
    st.AddText(st.ksu, at(2010, 2, 1, 10, 5), well::kParamBuf, "10XX" + good.substr(4));
    st.AddText(st.ksu, at(2010, 2, 1, 10, 6), well::kParamBuf, "  " + good + " ");
    open(st.ksu);
    Recorder rec;
    const auto summary = load({&rec});
    EXPECT_EQ(summary.records, 7);
    EXPECT_EQ(progress.max, 7); // the bar counts them all
    // Steps are made for decoded records only, while the maximum counts all that were read, so the
    // bar stops at 2 of 7 here. A progress display cannot wait for the steps to reach the maximum.
    EXPECT_EQ(progress.steps, 2);
    EXPECT_EQ(progress.preparing, 1);
    EXPECT_EQ(summary.decoded, 2);
    EXPECT_EQ(rec.records.size(), 2u);
    EXPECT_EQ(ParRows(dm()).size(), 2u);
}

// The loop both the load and the event table run: every record read is counted, a refused
// buffer is not decoded, and only records that decode are handed on.
TEST_F(WellLoadTest, DecodeLoopCountsEveryRecordAndHandsOnTheDecodedOnes) {
    const std::string good = StoredHex(Param());
    st.AddText(st.ksu, at(2010, 2, 1, 10, 0), well::kParamBuf, good);
    st.Add(st.ksu, at(2010, 2, 1, 10, 1), StartRecord({}, 1));
    // No buffer can be found from this first pair, so the refusal callback is not asked about it:
    // five records are read, but asked holds four entries.
    st.AddText(st.ksu, at(2010, 2, 1, 10, 2), well::kParamBuf, "ZZ" + good.substr(2));
    st.AddText(st.ksu, at(2010, 2, 1, 10, 3), well::kParamBuf, "10XX" + good.substr(4));
    st.AddText(st.ksu, at(2010, 2, 1, 10, 4), well::kParamBuf, "\t" + good + "\r\n");
    std::vector<std::pair<int, DateTime>> decoded;
    std::vector<int> asked;
    const auto take = [&](const EdRow& rec, const RecordBuffer& r) {
        // The text handed on is already trimmed: the last record is stored with a tab and a line
        // end around it, yet has the length of the plain one.
        EXPECT_EQ(r.text.size(), good.size());
        decoded.emplace_back(r.buf->number, *rec.DT);
    };
    // Returning true refuses the buffer. The start record is therefore asked about and counted in
    // the returned 5, but never reaches take.
    const auto refuseStarts = [&](const TBufPar& b) {
        asked.push_back(b.number);
        return b.number == well::kStartBuf;
    };
    EXPECT_EQ(ForEachDecodedRecord(dm(), cfg(), st.BlockFilter(st.ksu), take, refuseStarts), 5);
    EXPECT_EQ(decoded,
              (std::vector<std::pair<int, DateTime>>{{well::kParamBuf, at(2010, 2, 1, 10, 0)},
                                                     {well::kParamBuf, at(2010, 2, 1, 10, 4)}}));
    // Asked of each record whose buffer was found, before its pairs are read.
    EXPECT_EQ(asked, (std::vector<int>{well::kParamBuf, well::kStartBuf, well::kParamBuf,
                                       well::kParamBuf}));
}

// The window's load: Par with the parameter table's rows, the event table rebuilt once and
// filtered to the period, and the full protocol of the period's events and Par rows.
TEST_F(WellLoadTest, LoadWellOpensTheProtocolsOfThePeriod) {
    st.Add(st.ksu, at(2010, 2, 1, 9, 0), StartRecord({}, 1)); // before the period
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), StartRecord({}, 2));
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), Param());
    st.Add(st.ksu, at(2010, 2, 1, 10, 1), Param());
    st.Add(st.ksu, at(2010, 2, 1, 10, 2), Param()); // after it
    ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "title"), 1);
    // The period takes in three of the five records: the start and the parameter record of 10:00
    // and the parameter record of 10:01.
    s.Edits = {"01.02.10", "10:00", "01.02.10", "10:01"};
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    WellProtocols p;
    Recorder rec;
    LoadObserver* const observers[] = {&rec};
    const LoadSummary summary = LoadWell(dm(), cfg(), s, p, progress, observers);
    EXPECT_EQ(summary.records, 3);
    EXPECT_EQ(rec.records.size(), 3u);
    EXPECT_EQ(p.Par().Size(), 2u);
    EXPECT_FALSE(s.EventTableStale);
    EXPECT_EQ(p.EventFilter(), s.Bound());
    // Both starts are in the event table, the one of 9:00 included, because it is built for the
    // whole block; the period only filters what Events() shows, which is one row.
    std::int64_t dataRows = 0; // every date of the block
    dm().ForEachWorkKey(WorkTable::Data, {}, [&](const WorkKey&) { ++dataRows; });
    EXPECT_EQ(dataRows, 2);
    ASSERT_EQ(p.Events().Size(), 1u);
    EXPECT_EQ(p.Events().Row(0).DT, at(2010, 2, 1, 10, 0));
    ASSERT_EQ(p.Full().Size(), 3u);
    // The event and a Par row share the time 10:00, and the event comes first. The full protocol
    // holds 1 event + 2 Par rows = 3.
    EXPECT_EQ(p.Full().Keys()[0].table, WorkTable::Data);
    EXPECT_EQ(p.Full().Keys()[2].table, WorkTable::Par);

    // A load of another period keeps the event table and opens the protocols afresh.
    s.Edits = {"01.02.10", "09:00", "01.02.10", "10:02"};
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    // All five records now fall in the period: 3 Par rows and 2 events, 5 in the full protocol.
    // The 9:00 event appears without a rebuild, since the table already held it.
    LoadWell(dm(), cfg(), s, p, progress);
    EXPECT_EQ(p.Par().Size(), 3u);
    EXPECT_EQ(p.Events().Size(), 2u);
    EXPECT_EQ(p.Full().Size(), 5u);
}

TEST_F(WellLoadTest, PeriodBoundAdmitsTheWholeLastMinute) {
    st.Add(st.ksu, at(2010, 2, 1, 12, 0, 0), Param());
    st.Add(st.ksu, at(2010, 2, 1, 12, 29, 59, 999), Param());
    st.Add(st.ksu, at(2010, 2, 1, 12, 30, 59, 800), Param());
    st.Add(st.ksu, at(2010, 2, 1, 12, 31, 0), Param());
    st.Add(st.ksu, at(2010, 2, 1, 13, 0, 0), Param());
    ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "title"), 1);
    // The edits hold whole minutes, so an end of 12:30 reaches up to but not including 12:31:00:
    // the record at 12:30:59.800 is loaded, the one at 12:31:00 is not.
    s.Edits = {"01.02.10", "12:00", "01.02.10", "12:30"};
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    load();
    const auto rows = ParRows(dm());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().DT, at(2010, 2, 1, 12, 30, 59, 800));

    // The first load of a block takes the last record, whatever its seconds.
    ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "title"), 1);
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    load();
    EXPECT_EQ(ParRows(dm()).size(), 5u);
}

TEST_F(WellLoadTest, ManyRowsInTimeOrderAndAnEmptyPeriod) {
    {
        // Stored newest first; Par reads back by DT.
        platform::sql::Transaction tx(dm().Db());
        // Records lie 10 seconds apart, the last at 24990 s, or 06:56:30, so all stay within one
        // day. Storing i as the value ties each row to its place in time, which the check after
        // the load relies on.
        for (int i = 2499; i >= 0; --i) {
            ParamValues v;
            v.n = i;
            st.Add(st.ksu, DateTime::fromMsecs(at(2010, 2, 1).msecs() + i * 10'000LL), Param(v));
        }
        tx.commit();
    }
    open(st.ksu);
    EXPECT_EQ(load().parRows, 2500);
    const auto rows = ParRows(dm());
    ASSERT_EQ(rows.size(), 2500u);
    for (int i = 0; i < 2500; ++i)
        ASSERT_EQ(Field(rows[static_cast<std::size_t>(i)], "N"), i);

    s.Edits = {"01.01.10", "00:00", "02.01.10", "00:00"}; // before the data
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    // An empty period is a successful load: it returns 0 records and still clears the 2500 rows of
    // the load before, unlike a load that throws.
    EXPECT_EQ(load().records, 0);
    EXPECT_TRUE(ParRows(dm()).empty());
}

TEST_F(WellLoadTest, BlockMissingFromDblokLeavesTagEmpty) {
    // Records can be stored under a block number that has no entry of its own. They load as usual,
    // and only the field taken from that entry stays empty.
    st.Add(st.ksu + 7, at(2010, 2, 1, 10, 0), Param());
    open(st.ksu + 7);
    load();
    const auto rows = ParRows(dm());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Field(rows[0], "Tag"), std::nullopt);
}

TEST_F(WellLoadTest, FailedLoadLeavesThePreviousRows) {
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), Param());
    st.Add(st.ksu, at(2010, 2, 1, 10, 1), Param());
    open(st.ksu);
    load();
    Recorder failing;
    // The first record passes and the second throws. A half-finished replacement would leave 1 row
    // and a cleared table 0, so finding 2 shows Par changes only when the load completes.
    failing.throwAt = 1;
    EXPECT_THROW(load({&failing}), std::runtime_error);
    EXPECT_EQ(ParRows(dm()).size(), 2u);
    // LoadEnd is not called after an exception, so an observer cannot count on it for clean-up.
    EXPECT_EQ(failing.ended, 0);
}

TEST(WellLoadMissingChannel, DescriptionWithoutAChannelParameterLeavesItEmpty) {
    std::string desc = WellDescription();
    const auto at164 = desc.find("[164]");
    const auto next = desc.find("[300]");
    // Cuts from the [164] heading up to, but not including, [300]. This needs both headings
    // present and in that order, and must happen before the station is built from the text, hence
    // no shared fixture here.
    desc.erase(at164, next - at164);
    viewstest::WellStation st(desc);
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), Param());
    TWellSession s;
    ASSERT_EQ(s.InitScv(st.db->dm, st.BlockFilter(st.ksu), "t"), 1);
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    NullLoadProgress none;
    LoadRecords(st.db->dm, st.db->cfg, s, none);
    std::vector<WorkRow> rows = ParRows(st.db->dm);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Field(rows[0], "I"), std::nullopt);
    EXPECT_EQ(Field(rows[0], "Cl2"), std::nullopt);
    EXPECT_EQ(Field(rows[0], "N"), 1500);
    EXPECT_EQ(ChannelParam(&st.db->cfg, 164), nullptr);
    EXPECT_EQ(ChannelParam(nullptr, 1), nullptr);
}

// ---- InitScv

TEST_F(WellLoadTest, InitScvTakesTheDataRangeInIndexOrder) {
    // Same 2-second step: buffer 300 comes first in idxDTblok although 303 is earlier in time.
    st.Add(st.ksu, at(2010, 2, 1, 10, 0, 1), Param());
    st.Add(st.ksu, at(2010, 2, 1, 10, 0, 0), ShortParamRecord({}, 1, 2));
    st.Add(st.ksu, at(2010, 2, 3, 18, 45, 0), ShortParamRecord({}, 3, 4));
    st.Add(st.ksu, at(2010, 2, 3, 18, 45, 1), Param());
    st.AddText(st.ksu, at(2010, 3, 1), 255, "FFFF"); // stray bytes are not data
    // Both flags are cleared by hand so that finding them true afterwards proves InitScv set them.
    s.LoadPending = false;
    s.EventTableStale = false;
    ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "Куст 12. Скважина 3. "), 1);
    EXPECT_EQ(s.DataFirst, at(2010, 2, 1, 10, 0, 1));
    // The mirror of the first case: 18:45:00 and 18:45:01 share a step, buffer 303 sorts last, and
    // so DataLast is the earlier of the two times. The stray row of March does not move it.
    EXPECT_EQ(s.DataLast, at(2010, 2, 3, 18, 45, 0));
    EXPECT_EQ(s.Edits.FromData, "01.02.10");
    EXPECT_EQ(s.Edits.FromTime, "10:00");
    EXPECT_EQ(s.Edits.ToData, "03.02.10");
    EXPECT_EQ(s.Edits.ToTime, "18:45");
    EXPECT_EQ(s.Caption, "Куст 12. Скважина 3. ");
    EXPECT_TRUE(s.LoadPending);
    EXPECT_TRUE(s.EventTableStale);
    // The condition must appear exactly once: it keeps rows of type 255 out of the data range and
    // stays in the session's filter.
    EXPECT_EQ(std::count(s.RecordFilter.conditions().begin(), s.RecordFilter.conditions().end(),
                         platform::sql::Filter::Condition{"Id_buf", platform::sql::Filter::Op::Ne,
                                                          std::int64_t{255}}),
              1);
}

TEST_F(WellLoadTest, InitScvWithoutRecordsOpensNothing) {
    st.AddText(st.ksu, at(2010, 3, 1), 255, "FFFF");
    const int other = dm().AddBlok(0x4D, 2, "x", 110);
    // Returning 0 leaves LoadPending false, so nothing is queued for loading, whether the block
    // has only type 255 rows or no rows.
    EXPECT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "t"), 0); // rows of type 255 only
    EXPECT_FALSE(s.LoadPending);
    EXPECT_EQ(s.InitScv(dm(), st.BlockFilter(other), "t"), 0); // nothing at all
    EXPECT_FALSE(s.LoadPending);
}

TEST_F(WellLoadTest, OpeningAnotherBlockKeepsTheHistory) {
    const int pch = dm().AddBlok(0x4D, 2, "x", 110);
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), Param());
    st.Add(st.ksu, at(2010, 2, 2, 10, 0), Param());
    st.Add(pch, at(2011, 5, 1, 8, 0), Param());
    open(st.ksu);
    s.Edits = {"01.02.10", "12:00", "02.02.10", "00:00"};
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    // open() added period 0 and the edits above period 1. Opening the other block keeps both in
    // the list and only moves the index back to 0.
    ASSERT_EQ(s.PeriodIndex, 1);
    s.DiapEnabled = true;
    ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(pch), "t"), 1);
    EXPECT_EQ(s.Periods.size(), 2u);
    EXPECT_EQ(s.PeriodIndex, 0);
    EXPECT_FALSE(s.DiapEnabled); // disabled at each opening
    EXPECT_EQ(s.DataFirst, at(2011, 5, 1, 8, 0));
}

} // namespace
