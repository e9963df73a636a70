/*
 * Checks TBufPar, a record whose member 0 is the record code and whose further members are the
 * data. DecodeBuf spreads a hex string over the members' raw values, BufText and ProtText turn the
 * members into text, CountBuf and ResetCount keep the counters, and TakeAppearance sets colour,
 * state and Ftag from the code's obr. Ftag decides how the text is built, so the text tests set it
 * by hand.
 */
#include "main/store/O_buf.h"
#include "tests/main/store/par_pool.h"

#include <gtest/gtest.h>

using namespace info;
using desc_test::LevelGuard;
using desc_test::Pool;

namespace {

// A buffer with a record code and the given data members.
TBufPar MakeBuf(Pool& pool, std::initializer_list<TPar*> data, int number = 12) {
    // members holds bare pointers: the pool owns the parameters and has to outlive the buffer.
    TBufPar b(number);
    b.members.push_back(&pool.make<TEvPar>(11));
    b.members.insert(b.members.end(), data);
    return b;
}

// A status word with bits 0..7 named "b0".."b7", all visible to users.
TPar& Word(Pool& pool, int number, int gr = 6) {
    auto& w = pool.make<TPar>(number);
    for (int k = 0; k < 8; ++k)
        pool.bit(w, number * 10 + k, k, "b" + std::to_string(k), gr);
    return w;
}

} // namespace

TEST(BufDecode, GivesMembersTheirBytesAndStopsBeforeTheChecksum) {
    Pool pool;
    auto& p1 = pool.make<TAnPar>(1);
    auto& p2 = pool.make<TAnPar>(2);
    TBufPar b = MakeBuf(pool, {&p1, &p2});
    // 4C is the code, 0A and 0B go to members 1 and 2, and 1F is the checksum.
    b.DecodeBuf("4C0A0B1F");
    EXPECT_EQ(p1.raw, 0x0A);
    EXPECT_EQ(p2.raw, 0x0B);

    p1.raw = p2.raw = 99;
    b.DecodeBuf("4C0A1F"); // one data byte: p2 is left alone
    EXPECT_EQ(p1.raw, 0x0A);
    EXPECT_EQ(p2.raw, 99);

    b.DecodeBuf("4C0a"); // the last pair is always the checksum
    EXPECT_EQ(p1.raw, 0x0A);
    b.DecodeBuf("");
    b.DecodeBuf("4");
    EXPECT_EQ(p1.raw, 0x0A);
}

TEST(BufDecode, TwoByteAndZeroByteMembers) {
    Pool pool;
    auto& wide = pool.make<TAnPar>(1, 2);
    auto& none = pool.make<TAnPar>(2, 0);
    auto& three = pool.make<TAnPar>(3, 3);
    auto& after = pool.make<TAnPar>(4, 1);
    TBufPar b = MakeBuf(pool, {&wide, &none, &three, &after});
    // After the code 4C, wide takes 01F4, none takes nothing, three takes AABB and after takes CC.
    // 0D is left over and 7E is the checksum.
    b.DecodeBuf("4C01F4AABBCC0D7E");
    EXPECT_EQ(wide.raw, 0x01F4);
    EXPECT_EQ(none.raw, 0x01);  // the two bytes last given, only the first used at buf 1
    EXPECT_EQ(three.raw, 0xAA); // buf 3 consumes two bytes
    EXPECT_EQ(after.raw, 0xCC);

    TBufPar first = MakeBuf(pool, {&none});
    none.raw = 5;
    first.DecodeBuf("4C7E");
    EXPECT_EQ(none.raw, 0); // nothing given yet in this call
}

TEST(BufDecode, NonHexPairThrowsAndLeavesMembersUntouched) {
    Pool pool;
    auto& p1 = pool.make<TAnPar>(1);
    auto& p2 = pool.make<TAnPar>(2);
    TBufPar b = MakeBuf(pool, {&p1, &p2});
    p1.raw = p2.raw = 7;
    // 0A is a good pair and comes before G1, yet p1 keeps its 7: a bad pair further on must be
    // found before the first member is set.
    EXPECT_THROW(b.DecodeBuf("4C0AG11F"), DecodeError);
    EXPECT_THROW(b.DecodeBuf("4C 0A0B1F"), DecodeError);
    EXPECT_EQ(p1.raw, 7);
    EXPECT_EQ(p2.raw, 7);
    b.DecodeBuf("ZZ0A0BQQ"); // the code and checksum are never read
    EXPECT_EQ(p1.raw, 0x0A);
    EXPECT_EQ(p2.raw, 0x0B);
}

TEST(BufText, ValueListOfAllMembersUntrimmed) {
    Pool pool;
    auto& p1 = pool.make<TPar>(1);
    auto& p2 = pool.make<TPar>(2);
    auto& mode = pool.make<TPar>(3, 1, 15);
    // Each member adds an equals sign, its value and its unit; mode has obr 15, where value 1 is
    // shown as a word. BufText keeps the outer spaces, ProtText cuts them.
    p1.value = 12, p1.ed = "А";
    p2.value = 380, p2.ed = "В";
    mode.value = 1;
    TBufPar b = MakeBuf(pool, {&p1, &p2, &mode});
    EXPECT_EQ(b.BufText(), " = 12 А = 380 В = Автомат ");
    bool found = false;
    EXPECT_EQ(b.ProtText(found), "= 12 А = 380 В = Автомат");
    EXPECT_TRUE(found);
}

TEST(BufText, ParameterRecordStateByMemberTwo) {
    Pool pool;
    std::vector<TPar*> data;
    // Seven plain members come first, so that w8 lands at index 8 and w11 at 11. data lacks the
    // record code, so data[1] is member 2.
    for (int i = 1; i <= 7; ++i)
        data.push_back(&pool.make<TPar>(i));
    TPar& w8 = Word(pool, 8);
    TPar& w11 = Word(pool, 11);
    data.push_back(&w8);
    data.push_back(&pool.make<TPar>(9));
    data.push_back(&pool.make<TPar>(10));
    data.push_back(&w11);
    TBufPar b(12);
    b.members.push_back(&pool.make<TEvPar>(99));
    b.members.insert(b.members.end(), data.begin(), data.end());
    b.Ftag = ibPar;
    w8.raw = 0x01;
    // 0x82 has bits 1 and 7 set, which with bit 0 of w8 gives b0, b1 and b7.
    w11.raw = 0x82;

    data[1]->value = 51;
    EXPECT_EQ(b.BufText(), "b0  b1  b7");
    EXPECT_EQ(b.state, 2);
    EXPECT_EQ(b.color, (TRgb{0, 128, 128}));
    data[1]->value = 50;
    b.BufText();
    EXPECT_EQ(b.state, 1);
    EXPECT_EQ(b.color, (TRgb{255, 235, 0}));

    // The protocol leaves state and colour alone here and shows only bits in the protocol.
    data[1]->value = 90;
    w11.links[7]->inProtocol = false;
    bool found = false;
    EXPECT_EQ(b.ProtText(found), "b0  b1");
    EXPECT_TRUE(found);
    EXPECT_EQ(b.state, 1);
    w8.raw = w11.raw = 0;
    EXPECT_EQ(b.ProtText(found), "");
    EXPECT_FALSE(found);
}

TEST(BufText, FaultRecordShowsFaultGroupsOnly) {
    Pool pool;
    TPar& w1 = Word(pool, 1, 6);
    TPar& w2 = Word(pool, 2, 10);
    TPar& w3 = Word(pool, 3, 5);
    TBufPar b = MakeBuf(pool, {&w1, &w2, &w3});
    b.Ftag = 0x1D;
    // The same bit is set in each word, so the group alone decides: 6 and 10 are in the text, 5 is
    // not.
    w1.raw = w2.raw = w3.raw = 0x01;
    EXPECT_EQ(b.BufText(), "b0  b0");
    bool found = false;
    EXPECT_EQ(b.ProtText(found), "b0"); // the protocol takes group 6 alone
    EXPECT_TRUE(found);
}

TEST(BufText, ConverterRecordAddsLateMembersInState4) {
    Pool pool;
    std::vector<TPar*> data;
    for (int i = 1; i <= 6; ++i)
        data.push_back(&pool.make<TPar>(i));
    TPar& w7 = Word(pool, 7);
    data.push_back(&w7);
    TBufPar b(12);
    b.members.push_back(&pool.make<TEvPar>(99));
    b.members.insert(b.members.end(), data.begin(), data.end());
    b.Ftag = ibParPch;
    w7.raw = 0x04;
    data[0]->value = 60; // member 1 decides in the text
    data[1]->value = 10; // member 2 in the protocol

    EXPECT_EQ(b.BufText(), "b2");
    EXPECT_EQ(b.state, 2);
    bool found = false;
    EXPECT_EQ(b.ProtText(found), "b2");
    // Member 1 at 60 gave state 2 in the text, member 2 at 10 gives 1 here: each call sets state
    // from its own member.
    EXPECT_EQ(b.state, 1);
    EXPECT_EQ(b.color, (TRgb{0, 128, 128}));

    // State 4 reads members 21..27, which this buffer lacks: they add nothing.
    b.state = 4;
    EXPECT_EQ(b.BufText(), "b2");
    EXPECT_EQ(b.ProtText(found), "b2");
    // State 4 is kept, though members 1 and 2 still hold the 60 and 10 that gave 2 and 1 above.
    EXPECT_EQ(b.state, 4);
}

TEST(BufText, RecordCodeOutOfProtocolGivesNothing) {
    Pool pool;
    auto& p1 = pool.make<TPar>(1);
    TBufPar b = MakeBuf(pool, {&p1});
    b.members[0]->inProtocol = false;
    // Starts true to show that found is cleared and not just left alone.
    bool found = true;
    EXPECT_EQ(b.ProtText(found), "");
    EXPECT_FALSE(found);
    // Without even a record code, neither call may reach for member 0.
    TBufPar empty(1);
    EXPECT_EQ(empty.ProtText(found), "");
    EXPECT_EQ(empty.BufText(), "");
}

TEST(BufText, UserLevelHidesBitsNotMarkedForUsers) {
    Pool pool;
    TPar& w = Word(pool, 1);
    TBufPar b = MakeBuf(pool, {&w});
    b.Ftag = 0x1D;
    w.raw = 0x03;
    static_cast<TBitPar*>(w.links[1])->userVisible = false;
    bool found = false;
    {
        // Level 1 hides bit 1, level 0 shows it; the inner block puts the old level back before
        // the next guard saves it.
        LevelGuard user(1);
        EXPECT_EQ(b.BufText(), "b0");
        EXPECT_EQ(b.ProtText(found), "b0");
    }
    LevelGuard developer(0);
    EXPECT_EQ(b.BufText(), "b0  b1");
}

TEST(BufCount, CountsRecordsAndFaultBitsOf311) {
    Pool pool;
    TPar& w = Word(pool, 1);
    TBufPar b = MakeBuf(pool, {&w}, 311);
    TBufPar other = MakeBuf(pool, {&w}, 5);
    w.raw = 0x81;
    b.CountBuf();
    b.CountBuf();
    other.CountBuf();
    EXPECT_EQ(b.members[0]->counter, 2);
    EXPECT_EQ(other.members[0]->counter, 1);
    // 2 and not 3: w is shared with other, but buffer 5 counts no bits, and its reset leaves them
    // alone too.
    EXPECT_EQ(w.links[0]->counter, 2);
    EXPECT_EQ(w.links[7]->counter, 2);
    EXPECT_EQ(w.links[1]->counter, 0);

    other.ResetCount();
    EXPECT_EQ(other.members[0]->counter, 0);
    EXPECT_EQ(w.links[0]->counter, 2);
    b.ResetCount();
    EXPECT_EQ(b.members[0]->counter, 0);
    EXPECT_EQ(w.links[0]->counter, 0);
    EXPECT_EQ(w.links[7]->counter, 0);
}

TEST(BufLook, AppearanceByRecordCodeObr) {
    // Codes 42 and 43 share colour and state and differ in Ftag alone; 0x1D from 42 is the Ftag
    // the fault record tests above set by hand.
    struct Case {
        int obr;
        TRgb color;
        int state, ftag;
    } cases[] = {
        {1, {0, 0, 0}, 0, 0x04},    {24, {0, 0, 0}, 0, 0x04},   {25, {0, 0, 0}, 0, 0x40},
        {4, {0, 153, 0}, 0, 0x01},  {5, {0, 0, 153}, 0, 0x21},  {7, {204, 204, 204}, 0, 0x19},
        {9, {0, 153, 0}, 0, 0x01},  {16, {0, 0, 153}, 0, 0x01}, {40, {0, 153, 0}, 1, 0x09},
        {41, {0, 153, 0}, 2, 0x09}, {44, {0, 153, 0}, 3, 0x09}, {42, {204, 0, 0}, 4, 0x1D},
        {43, {204, 0, 0}, 4, 0x49}, {3, {128, 128, 128}, 0, 0},
    };
    for (const Case& c : cases) {
        Pool pool;
        TBufPar b = MakeBuf(pool, {});
        b.members[0]->obr = c.obr;
        b.TakeAppearance();
        EXPECT_EQ(b.color, c.color) << "obr " << c.obr;
        EXPECT_EQ(b.state, c.state) << "obr " << c.obr;
        EXPECT_EQ(b.Ftag, c.ftag) << "obr " << c.obr;
    }
}
