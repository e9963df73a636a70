// Block headers, page bytes, record layouts and validity of station records.
#include "main/store/DataBlock.h"
#include "tests/support/aifile_gen.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace info;
using testsupport::EncodeRecord;
using testsupport::GenDate;
using testsupport::GenLayout;
using testsupport::GenRecord;

namespace {

// Pads the listed bytes with zeros up to kHeaderSize, so a case only spells out the leading bytes
// it cares about. The resize must come first: the fixed-extent span requires exactly kHeaderSize
// elements behind the pointer.
BlockHeader Decode(std::vector<std::uint8_t> bytes) {
    bytes.resize(kHeaderSize);
    return DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
}

// Pad and well are made of four different bytes, so a swapped byte order or a mix-up of the two
// fields shows in the result. Data bytes count up from 0xA0, which makes a lost or reordered byte
// visible in the stored hex.
GenRecord Rec(GenLayout layout, GenDate date, std::size_t dataBytes = 2) {
    GenRecord r;
    r.code = 0x10;
    r.layout = layout;
    r.pad = 0x0102;
    r.well = 0x0304;
    r.date = date;
    for (std::size_t i = 0; i < dataBytes; ++i)
        r.data.push_back(static_cast<std::uint8_t>(0xA0 + i));
    return r;
}

} // namespace

TEST(BlockHeader, DecodesBothLayouts) {
    // Layout A packs PO into one byte: 0x25 reads as 205, not 37. Log, base and start are two
    // bytes each, high byte first (0x00, 0x07 is 7), and the two 0xEE bytes must not reach any
    // checked field.
    const BlockHeader a =
        Decode({0x01, 0x25, 0x36, 0x00, 0x07, 0xEE, 0xEE, 0x05, 0x12, 0x34, 0x00, 0x99, 0x01});
    EXPECT_EQ(a.layout, HeaderLayout::A);
    EXPECT_EQ(a.type, 1);
    EXPECT_EQ(a.PO, 205);
    EXPECT_EQ(a.Dev, 54);
    EXPECT_EQ(a.Log, 7);
    EXPECT_EQ(a.Pzu, 5);
    EXPECT_EQ(a.base, 0x1234);
    EXPECT_EQ(a.start, 0x99);
    EXPECT_TRUE(a.wrap);
    EXPECT_EQ(SkafText(a.type), "БРИСЕЛ01");

    // In layout B, PO takes two bytes (0x00, 0xCA is 202), so the device moves from byte 2 to byte
    // 3. The type has no special text here, so SkafText falls back to its number.
    const BlockHeader b =
        Decode({0x02, 0x00, 0xCA, 0x4D, 0x00, 0x0C, 0x06, 0x04, 0x00, 0x01, 0x02, 0x00});
    EXPECT_EQ(b.layout, HeaderLayout::B);
    EXPECT_EQ(b.type, 2);
    EXPECT_EQ(b.PO, 202);
    EXPECT_EQ(b.Dev, 77);
    EXPECT_EQ(b.Log, 12);
    EXPECT_EQ(b.Pzu, 6);
    EXPECT_EQ(b.base, 0x0400);
    EXPECT_EQ(b.start, 0x0102);
    EXPECT_FALSE(b.wrap);
    EXPECT_EQ(SkafText(b.type), "2");
}

// The values go past what a careless decoder would keep: log 300 needs both its bytes, and base
// 0xFE00 would turn negative if read as a signed 16-bit number.
TEST(BlockHeader, GeneratorHeadersRoundTrip) {
    for (bool layoutB : {false, true}) {
        testsupport::GenHeader g;
        g.layoutB = layoutB;
        g.type = 3;
        g.po = 110;
        g.dev = 0x4D;
        g.log = 300;
        g.pzu = 9;
        g.base = 0xFE00;
        g.start = 17;
        g.wrap = 1;
        const auto bytes = testsupport::EncodeHeader(g);
        const BlockHeader h = DecodeHeader(bytes);
        EXPECT_EQ(h.layout, layoutB ? HeaderLayout::B : HeaderLayout::A);
        EXPECT_EQ(std::tuple(h.type, h.PO, h.Dev, h.Log, h.Pzu, h.base, h.start, h.wrap),
                  std::tuple(3, 110, 77, 300, 9, 0xFE00, 17, true));
    }
}

TEST(DataBlock, PageBytesAndAddresses) {
    // Page bytes sit at multiples of 64, zero and negative addresses included; 0x1210 fails
    // because it is 16 past 0x1200.
    for (int address : {0, 64, 1024, 0x1200, -64, -128})
        EXPECT_TRUE(IsPageByte(address)) << address;
    for (int address : {1, 63, 65, 0x1210, -1, -63})
        EXPECT_FALSE(IsPageByte(address)) << address;

    BlockHeader h;
    h.base = 0x0400;
    for (int m : {0, 64, 128, 448})
        EXPECT_TRUE(IsPageByte(ByteAddress(h, m))) << m;
    // With wrap set, positions above start are counted from address 0 again, as m - start: 101
    // gives 1 and 164 gives 64. Position 164 is therefore a page byte, although base + 164 = 1188
    // is not a multiple of 64.
    h.wrap = true;
    h.start = 100;
    EXPECT_EQ(ByteAddress(h, 100), 0x0400 + 100); // not above start
    EXPECT_EQ(ByteAddress(h, 101), 1);
    EXPECT_EQ(ByteAddress(h, 164), 64);
}

// The ranges of the two devices do not meet: 0x45 still belongs to 54, 0x47 already to 77, and
// 0x46 to neither. An unknown device such as 0x37 accepts not even 0x10.
TEST(DataBlock, CodeRangesPerDevice) {
    EXPECT_TRUE(InCodeRange(54, 0x45));
    EXPECT_FALSE(InCodeRange(54, 0x46));
    EXPECT_FALSE(InCodeRange(77, 0x46));
    EXPECT_TRUE(InCodeRange(77, 0x47));
    EXPECT_FALSE(InCodeRange(77, 0x10));
    EXPECT_FALSE(InCodeRange(54, 0x50));
    EXPECT_FALSE(InCodeRange(0x37, 0x10));
    EXPECT_TRUE(KnownDevice(54));
    EXPECT_TRUE(KnownDevice(77));
    EXPECT_FALSE(KnownDevice(0));
}

TEST(DataBlock, RecognisesLayoutFromWindow) {
    struct Case {
        std::vector<std::uint8_t> window;
        RecordLayout expected;
    };
    // The window starts at the code byte. Layout 103 has its date right after it, 104 only after
    // two bytes each of pad and well. Read as 103, the bytes 0, 7, 0 give day 0, so that window
    // can only be a 104. The date must be complete: 7 bytes are enough for 103, while 104 needs
    // 11.
    const Case cases[] = {
        {{0x10, 31, 12, 0xD1, 23, 59, 59, 0, 0, 0, 0}, RecordLayout::L103},
        {{0x10, 1, 1, 0xDA, 0, 0, 0, 99, 99, 99, 99}, RecordLayout::L103},
        {{0x10, 1, 1, 0xD0, 0, 0, 0, 0, 0, 0, 0}, RecordLayout::None}, // year byte 0xD0
        {{0x10, 0, 7, 0, 7, 5, 12, 0xD1, 10, 20, 30}, RecordLayout::L104},
        {{0x10, 0, 7, 0, 7, 5, 13, 0xD1, 10, 20, 30}, RecordLayout::None}, // month 13
        {{0x10, 0, 7, 0, 7, 5, 12, 0xD1, 24, 20, 30}, RecordLayout::None}, // hour 24
        {{0x10, 0, 7, 0, 7, 5, 12, 0xD1, 23, 60, 30}, RecordLayout::None}, // minute 60
        {{0x10, 0, 7, 0, 7, 32, 12, 0xD1, 23, 0, 30}, RecordLayout::None}, // day 32
        {{0x10, 1, 1, 0xD1, 0, 0, 0}, RecordLayout::L103},                 // short window
        {{0x10, 0, 7, 0, 7, 5, 12, 0xD1, 10, 20}, RecordLayout::None},     // 104 cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecognizeLayout(c.window), c.expected) << ::testing::PrintToString(c.window);
}

TEST(DataBlock, CheckRecordValidity) {
    struct Case {
        const char* what;
        GenRecord record;
        bool valid;
    };
    // The encoder supplies a matching checksum, so the refused rows fail on their date alone. Only
    // the low byte of the year is stored: 2010 is 0x07DA and gives 0xDA, while 0x0700 gives the
    // year byte 0. Days are checked against the real month length, leap years included.
    const Case cases[] = {
        {"103", Rec(GenLayout::L103, {5, 6, 2010, 10, 20, 30}), true},
        {"104", Rec(GenLayout::L104, {5, 6, 2010, 10, 20, 30}), true},
        {"month 13", Rec(GenLayout::L103, {5, 13, 2010, 10, 20, 30}), false},
        {"month 0", Rec(GenLayout::L104, {5, 0, 2010, 10, 20, 30}), false},
        {"day 0", Rec(GenLayout::L103, {0, 6, 2010, 10, 20, 30}), false},
        {"hour 24", Rec(GenLayout::L104, {5, 6, 2010, 24, 20, 30}), false},
        {"second 60", Rec(GenLayout::L103, {5, 6, 2010, 10, 20, 60}), false},
        {"year byte 0", Rec(GenLayout::L103, {5, 6, 0x0700, 10, 20, 30}), false},
        {"31 April", Rec(GenLayout::L103, {31, 4, 2010, 10, 20, 30}), false},
        {"29 Feb common", Rec(GenLayout::L104, {29, 2, 2010, 10, 20, 30}), false},
        {"29 Feb leap", Rec(GenLayout::L104, {29, 2, 2012, 10, 20, 30}), true},
        {"no data bytes", Rec(GenLayout::L103, {1, 1, 2001, 0, 0, 0}, 0), true},
    };
    for (const Case& c : cases) {
        const auto bytes = EncodeRecord(c.record);
        const RecordLayout layout =
            c.record.layout == GenLayout::L103 ? RecordLayout::L103 : RecordLayout::L104;
        EXPECT_EQ(CheckRecord(bytes, layout), c.valid) << c.what;
    }
    // Same date as the accepted "103" row, so the checksum is the only reason left to refuse it.
    GenRecord bad = Rec(GenLayout::L103, {5, 6, 2010, 10, 20, 30});
    bad.badChecksum = true;
    EXPECT_FALSE(CheckRecord(EncodeRecord(bad), RecordLayout::L103));
    // Too short for its own fixed fields.
    EXPECT_FALSE(
        CheckRecord(std::vector<std::uint8_t>{0x10, 1, 1, 0xD1, 0, 0x03}, RecordLayout::L103));
}

TEST(DataBlock, CopyRecordLeavesOutPageBytes) {
    // A record of length 10 at data byte 60 of a block with base 0 crosses address 64.
    std::vector<std::uint8_t> bytes(kDataSize);
    // Each address equals its position, which puts the page bytes at positions 64, 128 and so on.
    std::vector<int> addresses(kDataSize);
    for (int m = 0; m < kDataSize; ++m) {
        bytes[static_cast<std::size_t>(m)] = static_cast<std::uint8_t>(m);
        addresses[static_cast<std::size_t>(m)] = m;
    }
    // The size of the output tells CopyRecord how long the record is.
    std::vector<std::uint8_t> out(10);
    // The result counts the block bytes passed over, not those copied: positions 60 to 70 are 11
    // bytes, of which 64 is skipped. A caller can thus step to the byte after the record.
    EXPECT_EQ(CopyRecord(bytes, addresses, 60, out), 11u);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{60, 61, 62, 63, 65, 66, 67, 68, 69, 70}));
    // Runs out of bytes: nothing usable.
    EXPECT_EQ(CopyRecord(bytes, addresses, 505, out), 0u);
}

TEST(DataBlock, StoredFormKeepsTheRecordsOwnBytes) {
    const GenRecord r103 = Rec(GenLayout::L103, {5, 6, 2010, 10, 20, 30});
    const auto b103 = EncodeRecord(r103);
    // The stored form keeps code, data and checksum but drops the date, which is read separately
    // through ReadDate. A 103 record has no pad or well, and both read as 0.
    EXPECT_EQ(StoredBuf(b103, RecordLayout::L103), "10A0A1" + HexText(std::span(b103).last(1)));
    EXPECT_EQ(StoredBuf(b103, RecordLayout::L103), testsupport::StoredHex(r103));
    EXPECT_EQ(RecordPad(b103, RecordLayout::L103), 0);
    EXPECT_EQ(RecordWell(b103, RecordLayout::L103), 0);

    const GenRecord r104 = Rec(GenLayout::L104, {5, 6, 2010, 10, 20, 30});
    const auto b104 = EncodeRecord(r104);
    EXPECT_EQ(StoredBuf(b104, RecordLayout::L104), testsupport::StoredHex(r104));
    EXPECT_EQ(RecordPad(b104, RecordLayout::L104), 0x0102);
    EXPECT_EQ(RecordWell(b104, RecordLayout::L104), 0x0304);
    const RecordDate d = ReadDate(b104, RecordLayout::L104);
    EXPECT_EQ(std::tuple(d.year, d.month, d.day, d.hour, d.minute, d.second),
              std::tuple(2010, 6, 5, 10, 20, 30));
    EXPECT_EQ(ReadDate(EncodeRecord(Rec(GenLayout::L103, {1, 1, 2001})), RecordLayout::L103).year,
              2001);

    // Two characters per kept byte: 103 loses the 6 date bytes, (131 - 6) * 2 = 250, and 104 also
    // the 4 of pad and well, (135 - 10) * 2 = 250.
    EXPECT_EQ(StoredBufChars(RecordLayout::L103, 131), 250u);
    EXPECT_EQ(StoredBufChars(RecordLayout::L104, 135), 250u);
    EXPECT_EQ(HexText(std::vector<std::uint8_t>{0x0A, 0xFF, 0x00}), "0AFF00");
    // Read back only as written: upper case, whole pairs.
    EXPECT_EQ(HexBytes("0AFF00"), (std::vector<std::uint8_t>{0x0A, 0xFF, 0x00}));
    EXPECT_EQ(HexBytes(""), std::vector<std::uint8_t>{});
    for (const char* text : {"0aff00", "0AF", "0G", " 0A"})
        EXPECT_EQ(HexBytes(text), std::nullopt) << text;
}
