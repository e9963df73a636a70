// Diagram data: pie slices and legend, fault and command bars over a small description, and
// the automatic value ranges.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/views/Diagrams.h"
#include "tests/support/desc_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace info;

namespace {

// ---- pie

TEST(Pie, SlicesInTableOrderThenLargestFirst) {
    StateSums sums;
    sums.unknown = 0.5;
    sums.stopped = 2;
    sums.running = 0; // no slice
    sums.noPower = 1;
    // The order comes from the table in PieSlices, not from the order of assignment or the size:
    // no power with 1 stands before stopped with 2.
    const std::vector<PieSlice> slices = PieSlices(sums);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0], (PieSlice{"Нет питания", NoPowerColour, 1}));
    EXPECT_EQ(slices[1], (PieSlice{"ВД стоит", StoppedColour, 2}));
    EXPECT_EQ(slices[2], (PieSlice{"Не понятно", UnknownColour, 0.5}));
    const std::vector<PieSlice> shown = PieOrder(slices);
    EXPECT_EQ(shown[0].label, "ВД стоит");
    EXPECT_EQ(shown[1].label, "Нет питания");
    EXPECT_EQ(shown[2].label, "Не понятно");
    // All sums zero give no slices at all, so no share is ever worked out from a zero total here.
    EXPECT_TRUE(PieSlices(StateSums{}).empty());
}

TEST(Pie, EqualSlicesKeepTheirOrder) {
    StateSums sums;
    // Assigned first but expected second: among equal values PieOrder keeps the table order, where
    // no power precedes running.
    sums.running = 1;
    sums.noPower = 1;
    const auto shown = PieOrder(PieSlices(sums));
    EXPECT_EQ(shown[0].label, "Нет питания");
    EXPECT_EQ(shown[1].label, "ВД работает");
}

TEST(Pie, PercentTexts) {
    // One decimal with a comma, and a zero decimal is dropped after rounding: 99.96 rounds to
    // 100,0 and shows as "100 %", 0.04 rounds to "0 %", and 0.05001, just over the half, to "0,1
    // %".
    const struct {
        double percent;
        const char* text;
    } cases[] = {
        {50, "50 %"},       {33.333, "33,3 %"}, {99.96, "100 %"},   {0.04, "0 %"},
        {0.05001, "0,1 %"}, {100, "100 %"},     {66.666, "66,7 %"}, {12.5, "12,5 %"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentText(c.percent), c.text) << c.percent;
    // The second argument is the total: 1 of 3 is 33.33 percent, shown as 33,3.
    EXPECT_EQ(PieLegendText({"ВД работает", RunningColour, 1}, 3), "ВД работает 33,3 %");
}

// ---- bars

// Faults: record code 11 in section 311, fault words 40 and 41 with their bits; commands:
// buffers 312 to 314 (obr 40, 41, 44), and 315, an event without the command mark.
constexpr const char* kBarsDescription = R"([5]
tip=3
kod=11
obr=42
name=Неисправность
short=Неиспр
[6]
tip=3
kod=12
obr=40
name=Стоп
short=Стоп
[7]
tip=3
kod=13
obr=41
name=Пуск
short=Пуск
[8]
tip=3
kod=14
obr=44
name=Сброс
short=Сброс
[9]
tip=3
kod=15
obr=4
name=Событие
short=Соб
[40]
tip=0
name=Слово 1
gr=6
[41]
tip=0
name=Слово 2
gr=6
[50]
tip=2
bos=40
bit=0
msg=1
gr=6
short=П
[51]
tip=2
bos=40
bit=1
msg=2
gr=6
short=Н
[52]
tip=2
bos=40
bit=2
gr=6
short=Без номера
[53]
tip=2
bos=40
bit=3
msg=4
gr=5
short=Не неисправность
[54]
tip=2
bos=41
bit=0
msg=10
gr=6
short=ОФ
[55]
tip=2
bos=41
bit=7
msg=12
gr=6
short=Скрытая
[311]
tip=4
0=5
1=40
2=41
[312]
tip=4
0=6
[313]
tip=4
0=7
[314]
tip=4
0=8
[315]
tip=4
0=9
[user]
55=1
8=1
)";

// Loads the description above into a fresh TCfg for each test. The tests then set counters, the
// protocol flag or the global AccessLevel and read the bar lists, which are worked out anew on
// each call.
class Bars : public ::testing::Test {
protected:
    void SetUp() override {
        // A global that outlives the test. At level 1 the parameters listed under [user], 55 and
        // 8, are left out of the bars; at 0 they appear.
        AccessLevel = 1;
        cfg = std::make_unique<TCfg>(folder.programPath().string());
        // Sections 311 to 315, one buffer each. Fatal, because the tests look parameters and
        // buffers up in this configuration.
        ASSERT_EQ(cfg->Bufs.size(), 5u);
    }
    // Some tests lower the level to 0; this puts it back for the tests that run after them.
    void TearDown() override { AccessLevel = 1; }

    // Finds a parameter by its section number. The reference points into cfg, so it must not be
    // kept once cfg is replaced.
    TPar& Par(int number) {
        unsigned i = 0;
        EXPECT_TRUE(cfg->FindPar(number, i));
        return *cfg->Params.at(i);
    }
    // Sets the counters directly, as if records had been counted. Parameters not listed keep the
    // counter they have.
    void Counts(std::initializer_list<std::pair<int, int>> counts) {
        for (auto [number, count] : counts)
            Par(number).counter = count;
    }

    // Declared before cfg, so the folder exists for as long as the configuration read from it.
    testsupport::ProgramFolder folder{kBarsDescription};
    std::unique_ptr<TCfg> cfg;
};

// Joins name and count into one text, so a single comparison checks the order, the label and the
// number.
std::vector<std::string> Names(const std::vector<Ev>& bars) {
    std::vector<std::string> names;
    for (const Ev& e : bars)
        names.push_back(e.name + "=" + std::to_string(e.count));
    return names;
}
using Strings = std::vector<std::string>;

TEST_F(Bars, FaultBarsTakeCountedShownNumberedFaults) {
    // Three of these must drop out although they are counted: 52 has no msg number, 53 is in group
    // 5 instead of 6, and 55 is hidden at level 1. A label is "E", the msg in two digits and the
    // short name: msg 2 with "Н" gives "E02Н".
    Counts({{50, 3}, {51, 5}, {52, 7}, {53, 7}, {54, 3}, {55, 1}});
    // Later found first among equal counts: 54 (member 2) before 50 (member 1).
    EXPECT_EQ(Names(FaultBars(*cfg)), (Strings{"E02Н=5", "E10ОФ=3", "E01П=3"}));
    for (const Ev& e : FaultBars(*cfg))
        EXPECT_EQ(e.colour, FaultBarColour);
    AccessLevel = 0;
    EXPECT_EQ(Names(FaultBars(*cfg)), (Strings{"E02Н=5", "E10ОФ=3", "E01П=3", "E12Скрытая=1"}));
    // Either condition alone removes a bar: 51 still has its count of 5 but is out of the
    // protocol, and 50 is in the protocol with a zero count.
    Par(51).inProtocol = false;
    Par(50).counter = 0;
    EXPECT_EQ(Names(FaultBars(*cfg)), (Strings{"E10ОФ=3", "E12Скрытая=1"}));
}

TEST_F(Bars, SameCountInOneWordLaterBitFirst) {
    // Bits 0 and 1 of the same word 40; on equal counts the later bit comes first.
    Counts({{50, 2}, {51, 2}});
    EXPECT_EQ(Names(FaultBars(*cfg)), (Strings{"E02Н=2", "E01П=2"}));
}

TEST_F(Bars, FaultBarsCountWhatTheLoadCounted) {
    int index = 0;
    ASSERT_TRUE(cfg->FindBuf(11, index));
    TBufPar& F = *cfg->Bufs[static_cast<std::size_t>(index)];
    // Counting starts from a clean state, so the expected numbers come from the three records
    // alone.
    cfg->ResetBufs();
    // 0B is the record code 11. 03 sets bits 0 and 1 of word 40, faults 50 and 51; 01 sets bit 0,
    // fault 50 again; the third record has 01 in word 41, fault 54. That makes 50 twice and 51 and
    // 54 once each, with 54 ahead of 51 as the later one.
    for (const char* record : {"0B0300", "0B0100", "0B0001"}) { // words 40 and 41, checksum
        F.DecodeBuf(std::string(record) + "00");
        F.BufText();
        F.CountBuf();
    }
    EXPECT_EQ(Names(FaultBars(*cfg)), (Strings{"E01П=2", "E10ОФ=1", "E02Н=1"}));
    // Fault records carry the command mark too (their Ftag 0x1D has 0x08): counted as such.
    EXPECT_EQ(Names(CommandBars(*cfg)), (Strings{"Неиспр=3"}));
}

TEST_F(Bars, NoFaultBufferNoFaultBars) {
    // Section 5 and its buffer 311 are gone, leaving one command buffer. The configuration has to
    // be built again, since the one from SetUp was read from the former description.
    folder.setDescription("[6]\ntip=3\nkod=12\nobr=40\n[312]\ntip=4\n0=6\n");
    cfg = std::make_unique<TCfg>(folder.programPath().string());
    EXPECT_TRUE(FaultBars(*cfg).empty());
}

TEST_F(Bars, CommandBarsTakeCountedShownCommandBuffers) {
    // 9 has the highest count but no command mark, so it never shows; 8 is hidden at level 1. Of
    // the equal 6 and 7, the later buffer comes first.
    Counts({{6, 2}, {7, 2}, {8, 4}, {9, 9}});
    const auto user = CommandBars(*cfg);
    EXPECT_EQ(Names(user), (Strings{"Пуск=2", "Стоп=2"}));
    EXPECT_EQ(user[0].colour, MakeTColor(0, 153, 0));
    AccessLevel = 0;
    EXPECT_EQ(Names(CommandBars(*cfg)), (Strings{"Сброс=4", "Пуск=2", "Стоп=2"}));
    Par(7).inProtocol = false;
    Par(6).counter = 0;
    EXPECT_EQ(Names(CommandBars(*cfg)), (Strings{"Сброс=4"}));
}

TEST(InsertByCount, LargestFirstLaterFirstAmongEqual) {
    std::vector<Ev> list;
    // The list grows as a; b a; b c a; d b c a; d b e c a. A new entry goes before the first one
    // whose count is not greater than its own.
    for (auto [count, name] : {std::pair{1, "a"}, {3, "b"}, {1, "c"}, {3, "d"}, {2, "e"}})
        InsertByCount(list, {count, name, 0});
    EXPECT_EQ(Names(list), (Strings{"d=3", "b=3", "e=2", "c=1", "a=1"}));
}

// ---- value ranges

TEST(SetMinMaxY, TenAxes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {12, nan, 20, 10};
    ChartAxes axes;
    for (AxisState& a : axes)
        a.range = {0, 50};
    // The NaN is skipped when the extent is taken.
    axes[0].data = DataExtent(values); // 10..20 on 0..50: 5..25
    axes[1].data = AxisRange{7, 7};    // constant data: widened by the axis's tenth
    axes[2].range = {3, 3};            // constant data on an empty span: widened by 1
    axes[2].data = AxisRange{3, 3};
    // axes[3]: no points, keeps its range
    axes[4].data = AxisRange{-100, 100}; // fixed
    axes[5].data = AxisRange{-100, 100}; // fixed
    // A span of 20 gives a margin of 2, so data from -4 to 6 becomes -6 to 8. The margin comes
    // from the axis's range before the call, not from the data.
    axes[6].range = {-10, 10};
    axes[6].data = AxisRange{-4, 6};
    SetMinMaxY(axes);
    EXPECT_EQ(axes[0].range, (AxisRange{5, 25}));
    EXPECT_EQ(axes[1].range, (AxisRange{2, 12}));
    EXPECT_EQ(axes[2].range, (AxisRange{2, 4}));
    EXPECT_EQ(axes[3].range, (AxisRange{0, 50}));
    EXPECT_EQ(axes[static_cast<std::size_t>(ChartAxis::Chart4Right)].range, (AxisRange{0, 3}));
    EXPECT_EQ(axes[static_cast<std::size_t>(ChartAxis::Chart3Right)].range, (AxisRange{0, 8}));
    EXPECT_EQ(axes[6].range, (AxisRange{-6, 8}));
    // With NaN values alone there is no extent, which is the same state as an axis without points.
    EXPECT_FALSE(DataExtent(std::vector<double>{nan}).has_value());
    // The result covers both ranges: the smaller of 1 and -1, the larger of 2 and 0.
    EXPECT_EQ(Widen(AxisRange{1, 2}, AxisRange{-1, 0}), (AxisRange{-1, 2}));
}

} // namespace
