/*
 * Checks how parameters of several kinds turn record bytes into raw, value and valid, and how
 * their numbers, captions and value texts are formed. A test builds its objects in a local Pool
 * and sets min, max or links before it calls SetValue, because valid is decided in that call. The
 * tables of SetValue and ValueText cases take a fresh Pool for every row, so no state passes from
 * one row to the next.
 */
#include "tests/main/store/par_pool.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace info;
using desc_test::bytes;
using desc_test::Pool;

TEST(Par, InitGivesTheDescriptionDefaults) {
    Pool pool;
    auto& p = pool.make<TAnPar>(7);
    // Nonzero beforehand, so the zeros expected below show that Init resets used fields.
    p.min = 5;
    p.value = 9;
    p.Init(1, 8);
    EXPECT_EQ(p.tip, 1);
    EXPECT_EQ(p.number, 8);
    EXPECT_EQ(p.frm, "%3s");
    EXPECT_EQ(p.buf, 1);
    EXPECT_TRUE(p.inProtocol);
    EXPECT_EQ(p.value, 0);
    EXPECT_EQ(p.min, 0);
}

TEST(AnPar, ScalesTruncatesAndChecksRange) {
    // With buf 2, b0 is the high byte: 0x01, 0xF4 is 500. Obr 10 turns 0x85 (133) into 128 - 133 =
    // -5, and 0x185 (389) into -261; obr 90 replaces only the raw 0, by 380.
    struct Case {
        int obr, buf, b0, b1, value;
    } cases[] = {
        {1, 1, 100, 0, 111},     {1, 1, 255, 0, 283},   // 283.05
        {2, 1, 100, 0, 73},                             // 0.74 x 100 is just below 74
        {3, 2, 0x01, 0xF4, 407},                        // 0.816 x 500 is just below 408
        {3, 1, 0x01, 0xF4, 0},                          // buf 1 takes the first byte only
        {0, 2, 0x01, 0xF4, 500}, {0, 3, 0x01, 0xF4, 1}, // only buf 2 reads both bytes
        {10, 1, 0x85, 0, -5},    {10, 1, 0x05, 0, 5},   {10, 2, 0x01, 0x85, 128 - 0x185},
        {90, 1, 0, 0, 380},      {90, 1, 7, 0, 7},      {55, 1, 200, 0, 200},
    };
    for (const Case& c : cases) {
        Pool pool;
        auto& p = pool.make<TAnPar>(1, c.buf, c.obr);
        // The table falls on both sides of this range: 407, 500 and 380 exceed max and -261 is
        // below min. Such a value is still stored; only valid turns false.
        p.min = -10;
        p.max = 300;
        p.SetValue(bytes(c.b0, c.b1));
        EXPECT_EQ(p.value, c.value) << "obr " << c.obr << " byte " << c.b0;
        EXPECT_EQ(p.valid, c.value >= -10 && c.value <= 300) << "obr " << c.obr;
    }
}

// The scaling must agree with a product kept to 64 significant bits, for every raw value.
TEST(AnPar, ScalingMatchesExtendedPrecisionForEveryRaw) {
    // With a 53-bit long double the reference would round as a double does: 100 x 0.74 would
    // become exactly 74 and truncate to 74, not 73.
    if (LDBL_MANT_DIG < 64)
        GTEST_SKIP() << "long double is not extended here";
    const std::pair<int, double> factors[] = {{1, 1.11}, {2, 0.74}, {3, 0.816}};
    for (auto [obr, factor] : factors) {
        Pool pool;
        auto& p = pool.make<TAnPar>(1, 2, obr);
        for (int raw = 0; raw <= 0xFFFF; ++raw) {
            p.SetValue(bytes(raw >> 8, raw & 0xFF));
            // The factor is the double nearest to the decimal, widened without change; the cast
            // then truncates toward zero.
            const auto expected = static_cast<int>(static_cast<long double>(raw) * factor);
            // ASSERT ends the test at the first mismatch instead of reporting up to 65536 of them
            // per factor.
            ASSERT_EQ(p.value, expected) << "obr " << obr << " raw " << raw;
        }
    }
}

TEST(AnPar, KeepsValueForObr21AndChecksOutOfRange) {
    Pool pool;
    auto& p = pool.make<TAnPar>(1, 1, 21);
    p.value = 42;
    p.max = 100;
    p.SetValue(bytes(9));
    EXPECT_EQ(p.value, 42);
    EXPECT_EQ(p.raw, 9);
    EXPECT_TRUE(p.valid);
    p.min = 10;
    // Check answers true outside the range, and both bounds count as inside: 9 and 101 are out, 10
    // and 100 are in.
    EXPECT_TRUE(p.Check(9));
    EXPECT_TRUE(p.Check(101));
    EXPECT_FALSE(p.Check(10));
    EXPECT_FALSE(p.Check(100));
}

TEST(CalcPar, AveragesSourcesScaledByTheDivisor) {
    Pool pool;
    auto& target = pool.make<TAnPar>(19, 0);
    auto& c = pool.make<TCalcPar>(20, 0, 3);
    c.max = 1000;
    // The first three are averaged and the fourth divides 380: (10 + 11 + 12) / 3 x 380 / 380 =
    // 11. With 190 in the fourth the factor is 2.
    const int sources[] = {10, 11, 12, 380};
    for (int k = 0; k < 4; ++k) {
        c.links[k + 1] = &pool.make<TPar>(k + 1);
        c.links[k + 1]->value = sources[k];
    }
    // Slot 0 is the output: the result is written through to this parameter.
    c.links[0] = &target;
    // The bytes passed in have no part in the result, which comes from the links alone.
    c.SetValue(bytes(0xFF, 0xFF));
    EXPECT_DOUBLE_EQ(c.calcValue, 11.0);
    EXPECT_EQ(c.value, 11);
    EXPECT_EQ(target.value, 11);
    EXPECT_TRUE(c.valid);

    c.links[4]->value = 190; // 11 x 2
    c.SetValue(bytes(0));
    EXPECT_EQ(c.value, 22);
    EXPECT_FALSE(c.Check(22));

    c.links[4]->value = 0; // no division by zero: nothing valid
    c.SetValue(bytes(0));
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(c.valid);
    // A failed calculation leaves the target at its last good result.
    EXPECT_EQ(target.value, 22);

    // The divisor is good again, so only the empty slot can cause the zero below.
    c.links[4]->value = 380;
    c.links[2] = nullptr; // an empty slot likewise
    c.SetValue(bytes(0));
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(c.valid);
}

TEST(CalcPar, OtherObrClearsValueAndKeepsCalcValue) {
    Pool pool;
    auto& c = pool.make<TCalcPar>(20, 0, 0);
    c.calcValue = 55.5;
    c.value = 7;
    // The range holds calcValue 55.5 but neither the cleared value 0 nor the raw 3, so testing
    // either of those could not give valid.
    c.min = 50;
    c.max = 60;
    c.SetValue(bytes(3));
    EXPECT_EQ(c.value, 0);
    EXPECT_DOUBLE_EQ(c.calcValue, 55.5);
    EXPECT_TRUE(c.valid);
}

TEST(BitPar, ValueRuleIsNotABitExtraction) {
    // Four rows differ from (raw >> bit) & 1: bit 0 of 0 gives 1, bit 1 of 0x40 gives 1, and the
    // set bits 3 of 0xFF and 7 of 0x80 give 0.
    struct Case {
        int bit, raw, value;
    } cases[] = {{0, 0, 1}, {0, 0xFF, 1}, {1, 0, 0}, {1, 0x40, 1}, {3, 0xFF, 0}, {7, 0x80, 0}};
    for (const Case& c : cases) {
        Pool pool;
        auto& b = pool.make<TBitPar>(30);
        b.bit = c.bit;
        b.SetValue(bytes(c.raw));
        EXPECT_EQ(b.value, c.value) << "bit " << c.bit << " raw " << c.raw;
        EXPECT_EQ(b.valid, c.value == 0);
        // The argument is far from any value here: the answer follows the stored value, not the
        // number asked about.
        EXPECT_EQ(b.Check(12345), c.value == 0);
    }
}

TEST(BitPar, GetNumIsTheOwnerWord) {
    Pool pool;
    auto& word = pool.make<TPar>(18);
    auto& b = pool.bit(word, 30, 2, "ОФ");
    // The bit's own number, 30, is not what comes back; without an owner the answer is -1.
    EXPECT_EQ(b.GetNum(), 18);
    b.owner = nullptr;
    EXPECT_EQ(b.GetNum(), -1);
    EXPECT_EQ(word.GetNum(), 18);
}

TEST(Par, PlainAndRecordCodeTakeTheFirstByte) {
    Pool pool;
    // Even with buf 2 a plain parameter yields 0x12, not 0x1234, unlike TAnPar.
    auto& p = pool.make<TPar>(1, 2);
    auto& ev = pool.make<TEvPar>(2);
    p.SetValue(bytes(0x12, 0x34));
    ev.SetValue(bytes(0x4C, 0x34));
    EXPECT_EQ(p.raw, 0x12);
    EXPECT_EQ(p.value, 0x12);
    EXPECT_TRUE(p.valid);
    EXPECT_TRUE(p.Check(-999));
    EXPECT_EQ(ev.value, 0x4C);
}

TEST(Par, CaptionsByKindAndMessageNumber) {
    Pool pool;
    auto& p = pool.make<TPar>(1);
    auto& an = pool.make<TAnPar>(2);
    auto& calc = pool.make<TCalcPar>(3);
    auto& bit = pool.make<TBitPar>(4);
    auto& ev = pool.make<TEvPar>(5);
    // Called through TPar*, the captions must still differ by the object's own kind.
    for (TPar* x : std::initializer_list<TPar*>{&p, &an, &calc, &bit, &ev}) {
        x->name = "Перегрузка";
        x->short_ = "П";
    }
    struct Case {
        TPar* par;
        int msg;
        const char* name;
        const char* shortText;
    } cases[] = {
        {&p, 0, "Перегрузка", "П"},
        {&p, 7, "Уставка 7 Перегрузка", "У7 П"},
        {&ev, 12, "Уставка 12 Перегрузка", "У12 П"},
        {&an, 7, "7 Перегрузка", "7 П"},
        {&calc, 3, "3 Перегрузка", "3 П"},
        {&bit, 0, "Перегрузка", "П"},
        {&bit, 7, "E07 Перегрузка", "E07П"},
        {&bit, 12, "E12 Перегрузка", "E12П"},
    };
    for (const Case& c : cases) {
        // The rows share five objects, so a prefix must not stick to the name: msg 7 after msg 0
        // adds it once.
        c.par->msg = c.msg;
        EXPECT_EQ(c.par->GetName(), c.name);
        EXPECT_EQ(c.par->GetShort(), c.shortText);
    }
}

TEST(Par, BitTextShowsTheShortCaptionOfSetBits) {
    Pool pool;
    auto& word = pool.make<TPar>(18);
    pool.bit(word, 33, 3, "Авария");
    // 0x08 is 1 << 3, the bit registered above; 0x07 sets only the three bits below it.
    word.raw = 0x08;
    EXPECT_EQ(word.BitText(3), "  Авария");
    word.raw = 0x07;
    EXPECT_EQ(word.BitText(3), "");
    word.raw = 0xFF;
    EXPECT_EQ(word.BitText(2), ""); // empty slot
    EXPECT_EQ(word.BitText(8), "");
    EXPECT_EQ(word.BitText(-1), "");
    word.raw = 0x0800; // only the low byte counts
    EXPECT_EQ(word.BitText(3), "");
}

TEST(Par, ValueTextByObr) {
    // Obr 13 and 14 read raw, not value: 0x170A is 23 and 10, hence "23:10", with no check that
    // the parts make a time or date. The others go by value and fall back to the number when no
    // word fits.
    struct Case {
        int obr, value, raw;
        const char* text;
    } cases[] = {
        {0, -12, 0, "-12"},
        {11, 0, 0, "ВЫКЛ"},
        {11, 1, 0, "ВКЛ"},
        {11, 2, 0, "2"},
        {11, -1, 0, "-1"},
        {12, 0, 0, "обратное"},
        {12, 4, 0, "прямое"},
        {12, 2, 0, "вращ.2"},
        {13, 0, 0x0805, "08:05"},
        {14, 0, 0x0805, "08.05"},
        {13, 0, 0x170A, "23:10"},
        {14, 0, 0xFF00, "255.00"},
        {15, 0, 0, "Ручной"},
        {15, 1, 0, "Автомат"},
        {15, 3, 0, "3"},
        {16, 0, 0, "без ТМС"},
        {16, 1, 0, "с ТМС"},
        {19, 0, 0, "0.Основной"},
        {19, 1, 0, "1.Тарировка Rизоляции"},
        {19, 6, 0, "6.Версии ПО процессоров"},
        {19, 7, 0, "7"},
    };
    for (const Case& c : cases) {
        Pool pool;
        auto& p = pool.make<TPar>(1, 1, c.obr);
        p.value = c.value;
        p.raw = c.raw;
        EXPECT_EQ(ValueText(p), c.text) << "obr " << c.obr << " value " << c.value;
    }
}

TEST(Par, SmallHelpers) {
    EXPECT_EQ(TwoDigits(0), "00");
    EXPECT_EQ(TwoDigits(9), "09");
    EXPECT_EQ(TwoDigits(10), "10");
    // Two digits are a minimum width; longer numbers are not cut.
    EXPECT_EQ(TwoDigits(200), "200");
    EXPECT_EQ(IntText(-7), "-7");
    EXPECT_EQ(GroupName(1), "Параметры станции");
    EXPECT_EQ(GroupName(6), "Неисправности");
    EXPECT_EQ(GroupName(9), "Параметры ТМС");
    // Groups run from 1 to 9; a number on either side gives an empty name.
    EXPECT_EQ(GroupName(0), "");
    EXPECT_EQ(GroupName(10), "");
}

TEST(Par, ShownFollowsAccessLevelAndUserFlag) {
    Pool pool;
    auto& p = pool.make<TPar>(1);
    p.userVisible = false;
    {
        desc_test::LevelGuard user(1);
        EXPECT_FALSE(p.Shown());
        p.userVisible = true;
        EXPECT_TRUE(p.Shown());
    }
    // The block above has ended the first guard's life, so the two levels never overlap. Level 0
    // shows the parameter even with the flag off.
    desc_test::LevelGuard developer(0);
    p.userVisible = false;
    EXPECT_TRUE(p.Shown());
}
