// The event table rebuild, the full-protocol query, the event choice's filter, positioning on a
// time, the rows read in pages and the parameter table's columns.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/views/ParamTable.h"
#include "main/views/Protocols.h"
#include "main/views/SelData.h"
#include "main/views/Timeline.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "platform/ini_write.h"
#include "tests/main/views/well_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace info;
using namespace testsupport;
using platform::DateTime;
using viewstest::at;
namespace fs = std::filesystem;

namespace {

// The charting station plus an event hidden from users (code $14, buffer 304) and a parameter
// record with a status word whose protocol text shows (code $15, buffer 305, state 0).
std::string ProtocolDescription() {
    // The keys of section 305 must agree with the bytes AddRecords builds for it: seven two-byte
    // words for entries 1 to 7, then a single byte for entry 60. A change to one needs the same
    // change in the other.
    return WellDescription() + R"(
[54]
tip=3
kod=$14
obr=4
name=Скрытое событие
[55]
tip=3
kod=$15
obr=1
name=Запись со словом
[304]
tip=4
name=Скрытое событие
0=54
1=14
[305]
tip=4
name=Параметры со словом
0=55
1=1
2=2
3=3
4=4
5=5
6=6
7=7
8=60
[user]
54=1
)";
}

// Layout, pad and well number are fixed, so a test record differs from the next in its code and
// data bytes alone.
GenRecord Make(std::uint8_t code, std::vector<std::uint8_t> data) {
    GenRecord r;
    r.code = code;
    r.layout = GenLayout::L104;
    r.pad = 12;
    r.well = 3;
    r.data = std::move(data);
    return r;
}

// An empty field comes back as nullopt, which keeps "no value stored" apart from a stored zero.
std::optional<std::int64_t> Field(const WorkRow& r, std::string_view name) {
    return r.NumAt(WorkField(name));
}

// The empty filter reads the whole table, and the tests index the result by position, so they also
// check that the rows come in time order.
std::vector<WorkRow> DataRows(TDM& dm) {
    std::vector<WorkRow> rows;
    dm.ForEachWork(WorkTable::Data, {}, [&](const WorkRow& r) { rows.push_back(r); });
    return rows;
}

// AccessLevel is shared by the whole program. Restoring it in the destructor also covers a test
// that leaves early through a failed ASSERT; otherwise the next test would run at the wrong level.
class AccessLevelScope {
public:
    explicit AccessLevelScope(std::uint8_t level) : old_(AccessLevel) { AccessLevel = level; }
    ~AccessLevelScope() { AccessLevel = old_; }

private:
    std::uint8_t old_;
};

class EventTable : public ::testing::Test {
protected:
    // Eleven records, of which eight give no row at user level: three unreadable texts, the state
    // 1 parameters, the hidden event, the state 0 fault, the state 0 record with a status word,
    // and the broken pair. The starts at 10:01 and 10:07 and the fault at 10:04 remain. The last
    // start comes after the broken pair on purpose, to show that the rebuild goes on.
    void AddRecords() {
        const int ksu = st.ksu;
        st.AddText(ksu, at(2010, 2, 1, 9, 0), 300, "ZZ01");      // no hexadecimal code
        st.AddText(ksu, at(2010, 2, 1, 9, 1), 0, "7701020304");  // no buffer has code $77
        st.AddText(ksu, at(2010, 2, 1, 9, 2), 300, "   ");       // blank
        st.Add(ksu, at(2010, 2, 1, 10, 0), ParamRecord({}, {})); // parameters, state 1
        st.Add(ksu, at(2010, 2, 1, 10, 1), StartRecord({}, 5));  // event row
        st.AddText(ksu, at(2010, 2, 1, 10, 2), 304, StoredHex(Make(0x14, {3}))); // hidden event
        st.Add(ksu, at(2010, 2, 1, 10, 3), FaultRecord({}, 0)); // fault, nothing to show
        st.Add(ksu, at(2010, 2, 1, 10, 4), FaultRecord({}, 1)); // fault, state 4: values
        std::vector<std::uint8_t> words;
        for (int i = 0; i < 7; ++i)
            words.insert(words.end(), {0x01, 0x00});
        words.push_back(0x01); // the status word's bit 0: the protocol text shows
        st.AddText(ksu, at(2010, 2, 1, 10, 5), 305, StoredHex(Make(0x15, words)));
        // A pair that is not hexadecimal inside: skipped, and the rebuild goes on after it.
        st.AddText(ksu, at(2010, 2, 1, 10, 6), 301, "11G0C2");
        st.Add(ksu, at(2010, 2, 1, 10, 7), StartRecord({}, 0));
    }
    EventTableSummary Rebuild() {
        return RebuildEventTable(st.db->dm, st.db->cfg, st.BlockFilter(st.ksu));
    }

    viewstest::WellStation st{ProtocolDescription()};
};

TEST_F(EventTable, RowsOfEventsAndOfStateFourParameterRecords) {
    AddRecords();
    AccessLevelScope user(1);
    const EventTableSummary s = Rebuild();
    // The count covers every record read, including those that could not be decoded, so it is 11
    // although three rows result.
    EXPECT_EQ(s.records, 11);
    EXPECT_EQ(s.eventRows, 2);
    EXPECT_EQ(s.paramRows, 1);

    const std::vector<WorkRow> rows = DataRows(st.db->dm);
    ASSERT_EQ(rows.size(), 3u);
    const TColor green = MakeTColor(0, 153, 0), red = MakeTColor(204, 0, 0);

    const WorkRow& start = rows[0];
    EXPECT_EQ(start.DT, at(2010, 2, 1, 10, 1));
    EXPECT_EQ(start.Id, 301);
    EXPECT_EQ(start.Name, "Пуск станции");
    EXPECT_EQ(start.Par, "= 5.Данные на двигатель");
    // An event row carries its colour in both Cl1 and Tag, while the parameter row below has Cl1
    // set and Tag empty. Event rows also leave the regime and the measured values empty.
    EXPECT_EQ(Field(start, "Cl1"), green);
    EXPECT_EQ(Field(start, "Tag"), green);
    EXPECT_EQ(start.Regim, "");
    EXPECT_EQ(Field(start, "N"), std::nullopt);

    const WorkRow& fault = rows[1];
    EXPECT_EQ(fault.DT, at(2010, 2, 1, 10, 4));
    EXPECT_EQ(fault.Id, 302);
    EXPECT_EQ(fault.Name, "Аварийный останов"); // the buffer's own name
    EXPECT_EQ(fault.Par, "E01П");
    EXPECT_EQ(Field(fault, "Cl1"), red);
    EXPECT_EQ(Field(fault, "Tag"), std::nullopt);
    // The description's current values: each parameter as the last record carrying it left it
    // (the mode from the start record, the others from the parameter record, IvdA its own).
    EXPECT_EQ(fault.Regim, "5.Данные на двигатель");
    EXPECT_EQ(Field(fault, "N"), 1500);
    EXPECT_EQ(Field(fault, "IvdA"), 30);
    EXPECT_EQ(Field(fault, "UinAB"), 380);
    EXPECT_EQ(Field(fault, "T1"), 40);
    EXPECT_EQ(Field(fault, "Riz"), 500);
    // The expected number is taken from the description after the rebuild, when it holds whatever
    // the last record left there. The comparison works because no record after the fault changes
    // parameter 164; a new record that did would break it. The table holds whole numbers, hence
    // the rounding.
    EXPECT_EQ(Field(fault, "I"), RoundHalfEven(static_cast<double>(st.db->cfg.ParValue(164))));
    EXPECT_EQ(Field(fault, "Tvd"), 10);
    // Parameters the description lacks read 10000.
    for (const char* absent :
         {"Toc", "Z", "I%", "U2", "UN", "UIp", "UZp", "UIn", "UZn", "KfI", "Kalibr"})
        EXPECT_EQ(Field(fault, absent), 10000) << absent;
    EXPECT_EQ(Field(fault, "Cl2"), std::nullopt);

    EXPECT_EQ(rows[2].DT, at(2010, 2, 1, 10, 7));
    EXPECT_EQ(rows[2].Par, "= 0.Основной");
}

TEST_F(EventTable, DeveloperLevelKeepsTheHiddenEvent) {
    AddRecords();
    // Level 0 lets the hidden event through, so there are four rows instead of three. Its time,
    // 10:02, puts it between the start at 10:01 and the fault at 10:04, at index 1.
    AccessLevelScope developer(0);
    Rebuild();
    const std::vector<WorkRow> rows = DataRows(st.db->dm);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].Name, "Скрытое событие");
    EXPECT_EQ(rows[1].Id, 304);
}

TEST_F(EventTable, RebuildReplacesTheRowsAndAFailureKeepsThem) {
    AddRecords();
    // No access level is set here, so the expected three rows also rely on the default level
    // hiding event 304. Two rebuilds in a row must leave three rows, not six.
    Rebuild();
    Rebuild();
    EXPECT_EQ(DataRows(st.db->dm).size(), 3u);
    // Without this table the rebuild cannot read its records and throws. The three rows still
    // found afterwards show that the old contents are not given up until a new set is complete.
    st.db->dm.Db().exec("DROP TABLE reestr");
    EXPECT_THROW(Rebuild(), std::exception);
    EXPECT_EQ(DataRows(st.db->dm).size(), 3u);
}

TEST_F(EventTable, StaleMarkClearedOnlyByAFinishedRebuild) {
    AddRecords();
    TWellSession s;
    ASSERT_EQ(s.InitScv(st.db->dm, st.BlockFilter(st.ksu), "t"), 1);
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    WellProtocols p;
    // Moving the target table away makes the rebuild inside BtData fail. The mark has to survive
    // that, since it is what makes the next call build the table again; cleared too early, it
    // would leave old rows on show as if they were current.
    st.db->dm.Db().exec("ALTER TABLE data RENAME TO data_away");
    EXPECT_THROW(p.BtData(st.db->dm, st.db->cfg, s, true), std::exception);
    EXPECT_TRUE(s.EventTableStale);
    st.db->dm.Db().exec("ALTER TABLE data_away RENAME TO data");
    p.BtData(st.db->dm, st.db->cfg, s, true);
    EXPECT_FALSE(s.EventTableStale);
    EXPECT_EQ(p.Events().Size(), 3u);
}

// ---- the full protocol

class FullProtocol : public ::testing::Test {
protected:
    // Only the times are set here, so the dates are those InitScv put into the edits, and AddDiap
    // has to follow to turn the edits into a period before the records are loaded. A failed ASSERT
    // in this helper ends the helper alone and not the test that called it.
    void Open(std::string_view fromTime, std::string_view toTime) {
        ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "t"), 1);
        s.Edits.FromTime = fromTime;
        s.Edits.ToTime = toTime;
        ASSERT_EQ(s.AddDiap(), std::nullopt);
        NullLoadProgress none;
        LoadRecords(dm(), st.db->cfg, s, none);
    }
    // Each row becomes one line such as "01.02.2010 10:00:00 301 data". The table name at the end
    // comes from the key, because an event and a parameter row may share both time and Id, as 302
    // does at 10:01.
    std::vector<std::string> Rows(ProtocolRows& rows) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < rows.Size(); ++i) {
            const WorkRow& r = rows.Row(i);
            out.push_back(WorkFieldText(r, 1) + " " + std::to_string(r.Id.value_or(0)) +
                          (rows.Keys()[i].table == WorkTable::Data ? " data" : " Par"));
        }
        return out;
    }
    TDM& dm() { return st.db->dm; }

    viewstest::WellStation st;
    TWellSession s;
    WellProtocols p;
};

TEST_F(FullProtocol, EventRowsFirstAtEqualTimesAndTheFilterLeavesOutParRows) {
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), ParamRecord({}, {}));
    st.Add(st.ksu, at(2010, 2, 1, 10, 0), StartRecord({}, 1));
    st.Add(st.ksu, at(2010, 2, 1, 10, 1), FaultRecord({}, 1));
    st.Add(st.ksu, at(2010, 2, 1, 10, 2), ShortParamRecord({}, 1, 2));
    Open("10:00", "10:02");
    p.BtData(dm(), st.db->cfg, s, true);
    EXPECT_EQ(Rows(p.Full()), (std::vector<std::string>{
                                  "01.02.2010 10:00:00 301 data", "01.02.2010 10:00:00 300 Par",
                                  "01.02.2010 10:01:00 302 data", "01.02.2010 10:01:00 302 Par",
                                  "01.02.2010 10:02:00 303 Par"}));

    // Leaving out event 212 excludes Id 300, so the parameter row at 10:00 goes while the event
    // row of the same minute stays: the filter does not touch event rows. It takes effect when
    // BtData runs again.
    s.ParFilter = ParFilterOf(ExcludedIds({212}));
    p.BtData(dm(), st.db->cfg, s, true);
    EXPECT_EQ(Rows(p.Full()), (std::vector<std::string>{
                                  "01.02.2010 10:00:00 301 data", "01.02.2010 10:01:00 302 data",
                                  "01.02.2010 10:01:00 302 Par", "01.02.2010 10:02:00 303 Par"}));

    // With the last argument false the parameter rows are left out altogether, whatever the filter
    // says, and two event rows remain.
    p.BtData(dm(), st.db->cfg, s, false);
    EXPECT_EQ(Rows(p.Full()), (std::vector<std::string>{"01.02.2010 10:00:00 301 data",
                                                        "01.02.2010 10:01:00 302 data"}));
    EXPECT_FALSE(p.Query()->isPar);

    // Exports read the same rows afresh.
    std::vector<std::string> names;
    p.ForEachFullProtocolRow(dm(), [&](const WorkRow& r) { names.push_back(r.Name); });
    EXPECT_EQ(names, (std::vector<std::string>{"Пуск станции", "Аварийный останов"}));
}

TEST_F(FullProtocol, PeriodIncludesTheWholeLastMinuteAndStartsAtMidnight) {
    st.Add(st.ksu, at(2010, 2, 1, 23, 59, 59, 999), StartRecord({}, 1)); // day before
    st.Add(st.ksu, at(2010, 2, 2, 0, 0, 0), StartRecord({}, 2));
    st.Add(st.ksu, at(2010, 2, 2, 12, 30, 59, 800), StartRecord({}, 3));
    st.Add(st.ksu, at(2010, 2, 2, 12, 31, 0), StartRecord({}, 4));
    // LoadRecords is not called in this test, so the full protocol has event rows alone to show.
    // That is why its size can be compared with the filtered event table below.
    ASSERT_EQ(s.InitScv(dm(), st.BlockFilter(st.ksu), "t"), 1);
    s.Edits = {"02.02.10", "00:00", "02.02.10", "12:30"};
    ASSERT_EQ(s.AddDiap(), std::nullopt);
    const PeriodBound bound = GetFiltr(s);
    EXPECT_EQ(bound.Start(), at(2010, 2, 2));
    EXPECT_EQ(bound.End(), at(2010, 2, 2, 12, 31));

    p.BtData(dm(), st.db->cfg, s, true);
    EXPECT_EQ(p.Events().Size(), 4u); // the event table holds every date until it is filtered
    // The full protocol is limited to the period by its own query, but the event table needs this
    // call: it drops from four rows to two, losing 23:59:59.999 of the day before and 12:31:00.
    p.FilterEvents(dm(), bound);
    std::vector<std::string> events;
    p.ForEachEventRow(dm(), [&](const WorkRow& r) { events.push_back(r.Par); });
    EXPECT_EQ(events, (std::vector<std::string>{"= 2.Параметры ПЧ", "= 3.Параметры ТМС"}));
    EXPECT_EQ(p.Events().Size(), 2u);
    EXPECT_EQ(p.Full().Size(), 2u);
    EXPECT_EQ(p.Full().Row(1).DT, at(2010, 2, 2, 12, 30, 59, 800));

    // The filter stays across a rebuild; closing drops it.
    s.EventTableStale = true;
    p.BtData(dm(), st.db->cfg, s, true);
    EXPECT_EQ(p.Events().Size(), 2u);
    p.CloseEvents();
    EXPECT_FALSE(p.Events().IsOpen());
    events.clear();
    p.ForEachEventRow(dm(), [&](const WorkRow& r) { events.push_back(r.Par); });
    EXPECT_TRUE(events.empty());
}

// ---- the event choice

TEST(ExcludedIds, ChoiceTable) {
    // Events 203 to 209 map to the Id 200 higher, 203 to 403 for example, while 212 and 283 map to
    // 300 and 301. A number outside these, such as 5 in the last case, adds nothing and is no
    // error.
    const struct {
        std::set<int> leftOut;
        std::set<int> ids;
    } cases[] = {
        {{}, {}},
        {{203}, {403}},
        {{203, 204, 205, 206, 207, 208, 209}, {403, 404, 405, 406, 407, 408, 409}},
        {{212}, {300}},
        {{283}, {301}},
        {{202, 210, 211, 213, 282, 284, 300}, {}}, // events without parameter rows
        {{209, 212, 283, 5}, {409, 300, 301}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcludedIds(c.leftOut), c.ids);
}

TEST(ExcludedIds, ParFilterKeepsTheFixedIds) {
    // The lists are compared in order: the fixed Ids 311, 402 and 312 come first, then the
    // excluded ones ascending, as a set yields them. Reading a value of another type than a 64-bit
    // integer would throw and fail the test.
    const auto ids = [](const platform::sql::Filter& f) {
        std::vector<std::int64_t> out;
        for (const auto& c : f.conditions()) {
            EXPECT_EQ(c.field, "Id");
            EXPECT_EQ(c.op, platform::sql::Filter::Op::Ne);
            out.push_back(std::get<std::int64_t>(c.value));
        }
        return out;
    };
    EXPECT_EQ(ids(ParFilterOf({})), (std::vector<std::int64_t>{311, 402, 312}));
    EXPECT_EQ(ids(ParFilterOf({300, 403})), (std::vector<std::int64_t>{311, 402, 312, 300, 403}));
    EXPECT_EQ(TWellSession().ParFilter, ParFilterOf({}));
}

// The choice comes from the event choice's numbers, applied to the description at hand: an
// event the description lacks leaves nothing out.
TEST(ExcludedIds, LeftOutByTheChoiceOfTheCurrentDescription) {
    const std::string events = R"(
[203]
tip=0
gr=4
name=Событие 203
[212]
tip=0
gr=5
name=Событие 212
[100]
tip=0
gr=1
name=Не событие
)";
    // Section 100 has the same tip as the two events but another group, and it must not turn up in
    // the choice even after everything has been moved out.
    ProgramFolder folder(events);
    TCfg cfg(folder.programPath().string());
    SelDataModel choice;
    choice.Build(cfg);
    EXPECT_TRUE(choice.LeftOut(cfg).empty()); // no choice made yet
    choice.MoveAll(SelTree::Out);
    choice.StoreProtocolFlags(cfg);
    EXPECT_EQ(choice.LeftOut(cfg), (std::set<int>{203, 212}));
    EXPECT_EQ(ExcludedIds(choice.LeftOut(cfg)), (std::set<int>{300, 403}));

    // The text is cut just before section 212, and the same choice is applied to a description
    // read afresh. Event 212 is still in the choice but no longer in the description, so 403 is
    // left and 300 drops out.
    folder.setDescription(events.substr(0, events.find("[212]")));
    TCfg rebuilt(folder.programPath().string());
    EXPECT_EQ(ExcludedIds(choice.LeftOut(rebuilt)), (std::set<int>{403}));
}

// ---- positioning and rows

TEST(SelGridEv, LastRowAtOrBeforeTheTime) {
    // The rows lie at minutes 0, 5, 5 and 10, in time order. A time equal to the tied rows picks
    // the first of them, index 1, while 10:07 picks the last row before it, index 2.
    std::vector<WorkKey> keys;
    for (int m : {0, 5, 5, 10})
        keys.push_back({WorkTable::Data, m + 1, at(2010, 2, 1, 10, m).msecs()});
    const struct {
        DateTime t;
        std::size_t row;
    } cases[] = {
        {at(2010, 2, 1, 9, 0), 0},          // before the first: the first
        {at(2010, 2, 1, 10, 0), 0},         // exact
        {at(2010, 2, 1, 10, 2), 0},         // between: the earlier
        {at(2010, 2, 1, 10, 5), 1},         // tied: the first of them
        {at(2010, 2, 1, 10, 7), 2},         // after a tie: its last
        {at(2010, 2, 1, 10, 10), 3},        // the last, exact
        {at(2010, 2, 1, 11, 0), 3},         // after the last: the last
        {at(2010, 2, 1, 10, 9, 59, 999), 2} // a millisecond before
    };
    for (const auto& c : cases)
        EXPECT_EQ(SelGridEvRow(keys, c.t), c.row) << c.t.text();
    // With no rows there is no position to give, so the result is nullopt and not 0, which would
    // point at a row that does not exist.
    EXPECT_EQ(SelGridEvRow({}, at(2010, 2, 1)), std::nullopt);
}

TEST(ProtocolRowsPages, RowsReadInPagesWhateverTheOrderOfReading) {
    viewstest::WellStation st;
    TDM& dm = st.db->dm;
    constexpr int kRows = 3000; // more than the pages kept
    platform::sql::Transaction tx(dm.Db());
    for (int i = 0; i < kRows; ++i) {
        WorkRow r;
        // The rows lie one second apart and the Id equals the position, so a row fetched from the
        // wrong page shows up as a wrong Id.
        r.DT = DateTime::fromMsecs(at(2010, 2, 1).msecs() + std::int64_t{i} * 1000);
        r.Id = i;
        dm.AddWork(WorkTable::Par, r);
    }
    tx.commit();
    std::vector<WorkKey> keys;
    dm.ForEachWorkKey(WorkTable::Par, {}, [&](const WorkKey& k) { keys.push_back(k); });
    ProtocolRows rows;
    EXPECT_FALSE(rows.IsOpen());
    rows.Open(dm, keys);
    ASSERT_EQ(rows.Size(), static_cast<std::size_t>(kRows));
    // Reading backwards and then jumping between both ends makes earlier pages be needed again
    // after others have been read, which a plain forward pass would not do.
    for (int i = kRows - 1; i >= 0; i -= 7)
        ASSERT_EQ(rows.Row(static_cast<std::size_t>(i)).Id, i);
    for (int i : {0, 2999, 64, 63, 1500, 0})
        ASSERT_EQ(rows.Row(static_cast<std::size_t>(i)).Id, i);

    // Rows the table lost come back with their date only.
    dm.ClearWork(WorkTable::Par);
    rows.Open(dm, keys);
    const WorkRow& gone = rows.Row(10);
    EXPECT_EQ(gone.Id, std::nullopt);
    EXPECT_EQ(gone.DT, DateTime::fromMsecs(at(2010, 2, 1).msecs() + 10'000));
    rows.Close();
    EXPECT_EQ(rows.Size(), 0u);
}

TEST(WorkFieldText, FieldsAsTheGridsShowThem) {
    WorkRow r;
    r.DT = at(2010, 2, 1);
    r.Id = 301;
    r.Name = "Пуск";
    r.NumAt(WorkField("I%")) = -12;
    EXPECT_EQ(WorkFieldText(r, 1), "01.02.2010"); // midnight: the date alone
    EXPECT_EQ(WorkFieldText(r, 2), "301");
    EXPECT_EQ(WorkFieldText(r, 3), "Пуск");
    EXPECT_EQ(WorkFieldText(r, 4), "");
    EXPECT_EQ(WorkFieldText(r, WorkField("I%")), "-12");
    EXPECT_EQ(WorkFieldText(r, WorkField("Tag")), "");
    // An index of -1 is what ParamTableColumns gives a column whose field name is unknown, so such
    // a column has to show blank text instead of reading outside the row.
    EXPECT_EQ(WorkFieldText(r, -1), "");
    r.DT = at(2010, 2, 1, 8, 5, 7, 800);
    // The hour has no leading zero here, and the 800 milliseconds are dropped without rounding up
    // to 8:05:08.
    EXPECT_EQ(WorkFieldText(r, 1), "01.02.2010 8:05:07");
}

// ---- the parameter table's columns

TEST(ParamTableColumns, FromTheColumnFile) {
    ProgramFolder folder;
    const fs::path file = folder.dir() / "export.ini";
    // A column is hidden by show=0, while 2 or no entry shows it. A missing or unreadable width
    // becomes 50, a gap in the section numbers does not end the reading, and an unknown field
    // keeps its column with index -1.
    const struct {
        const char* text;
        std::vector<std::string> columns; // title:field:width
    } cases[] = {
        {"[Field_1]\nfield_name=DT\ndesc=Дата, время\nwidth=110\n[Field_2]\nfield_name=N\nshow=0\n",
         {"Дата, время:1:110"}},
        {"[Field_1]\nfield_name=N\ndesc=N\n[Field_3]\nfield_name=I\ndesc=I\n", {"N:6:50"}},
        {"[Field_1]\nfield_name=I%\ndesc=I%\nshow=2\n[Field_2]\nfield_name=Nope\ndesc=x\nwidth=a\n",
         {"I%:22:50", "x:-1:50"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::writeIniText(file, c.text));
        const auto columns = ParamTableColumns(file);
        ASSERT_TRUE(columns);
        std::vector<std::string> got;
        for (const ProtocolColumn& col : *columns)
            got.push_back(col.title + ":" + std::to_string(col.field) + ":" +
                          std::to_string(col.width));
        EXPECT_EQ(got, c.columns) << c.text;
    }
    fs::remove(file);
    EXPECT_EQ(ParamTableColumns(file), std::vector<ProtocolColumn>{}); // missing: no columns
    // A directory in the file's place makes the reading fail. That gives nullopt, which callers
    // can tell from the empty list of a file that is missing.
    fs::create_directory(file);
    EXPECT_EQ(ParamTableColumns(file), std::nullopt); // cannot be read
}

TEST(FullProtocolGridColumns, ConfiguredOrEveryField) {
    // Without any configuration each work field gets a column in field order, so position and
    // field index agree, as 22 does for "I%".
    const auto all = FullProtocolGridColumns({});
    ASSERT_EQ(all.size(), kWorkFields.size());
    EXPECT_EQ(all[22].title, "I%");
    EXPECT_EQ(all[22].field, 22);
    const std::vector<FieldParam_T> configured = {{"DT", "Дата, время", "Field_2", 1, 130},
                                                  {"Name", "Событие", "Field_1", 1, 200}};
    // The columns follow the order of the configured list and not the numbers in the section
    // names: DT comes first although its section is Field_2.
    const auto two = FullProtocolGridColumns(configured);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].field, 1);
    EXPECT_EQ(two[0].width, 130);
    EXPECT_EQ(two[1].title, "Событие");
}

} // namespace
