// Record recognition over generated blocks: records of both layouts, page bytes, records that
// run into another block, stray bytes and the converter's milliseconds.
#include "main/store/Import.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/differences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace info;
using namespace testsupport;

namespace {

// Codes of the controller (below 0x46) and of the converter (above it).
constexpr std::uint8_t kShort = 0x10; // 103: 10 bytes (2 data), 104: 14 bytes
constexpr std::uint8_t kLong = 0x11;  // 103: 20 bytes (12 data), 104: 24 bytes
constexpr std::uint8_t kHuge = 0x12;  // 103: 132 bytes, too long for Buf
constexpr std::uint8_t kConv = 0x50;  // converter, like kShort

CodeTable Codes() {
    CodeTable t;
    t.Set(kShort, {100, 10, 10});
    t.Set(kLong, {101, 20, 20});
    t.Set(kHuge, {102, 132, 132});
    t.Set(kConv, {110, 10, 10});
    return t;
}

// Both layouts of a type carry the same data bytes here (size103 = size).
std::size_t DataLength(std::uint8_t code) {
    return code == kLong ? 12 : code == kHuge ? 124 : 2;
}

GenRecord Rec(std::uint8_t code, GenLayout layout, GenDate date, int pad = 0, int well = 0) {
    GenRecord r{.code = code, .layout = layout, .pad = pad, .well = well, .date = date, .data = {}};
    for (std::size_t i = 0; i < DataLength(code); ++i)
        r.data.push_back(static_cast<std::uint8_t>(0x20 + i)); // no record code among them
    return r;
}

// Keeps the rows, and answers for them as the database would.
struct Recorder : RecordSink, ScanControl, StoredRecords {
    std::vector<FoundRecord> rows;
    int pumps = 0;
    int stopAfterRows = -1;
    void Store(const FoundRecord& r) override { rows.push_back(r); }
    bool Any(const MemoryKey& memory, const platform::DateTime& after,
             const platform::DateTime& upTo,
             const std::function<bool(int, std::string_view)>& each) override {
        for (const FoundRecord& r : rows) {
            if (r.bufId != kUnknownBufId && r.memory == memory && after < WholeSeconds(r.dt) &&
                !(upTo < WholeSeconds(r.dt)) && each(r.adrPzu + 1, r.buf))
                return true;
        }
        return false;
    }
    bool Holds(const MemoryKey& memory, int address, const platform::DateTime& date,
               std::string_view buf) override {
        return std::any_of(rows.begin(), rows.end(), [&](const FoundRecord& r) {
            return r.memory == memory && r.adrPzu == address - 1 && WholeSeconds(r.dt) == date &&
                   r.buf == buf;
        });
    }
    bool Stopped() const override {
        return stopAfterRows >= 0 && static_cast<int>(rows.size()) >= stopAfterRows;
    }
    void Pump() override { ++pumps; }

    // Records proper, rows of unknown bytes left out.
    std::vector<FoundRecord> Known() const {
        std::vector<FoundRecord> out;
        for (const FoundRecord& r : rows) {
            if (r.bufId != kUnknownBufId)
                out.push_back(r);
        }
        return out;
    }
    std::vector<std::string> Bufs() const {
        std::vector<std::string> out;
        for (const FoundRecord& r : Known())
            out.push_back(r.buf);
        return out;
    }
};

// Scans files of blocks in order, as one import run does.
struct Scan {
    CodeTable codes = Codes();
    Recorder out;
    FragmentStore fragments;
    BlockScanner scanner{codes, fragments, out, out, &out};
    int files = 0;

    // `fileId` 0: a new file.
    void File(const std::vector<GenBlock>& blocks, int fileId = 0) {
        scanner.BeginFile(fileId != 0 ? fileId : ++files);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto bytes = blocks[i].Bytes();
            const BlockHeader h =
                DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
            scanner.ScanBlock(h, std::span(bytes).subspan(kHeaderSize),
                              static_cast<std::int64_t>(i) * kBlockSize);
        }
        scanner.EndFile();
        fragments.TakeChanges(); // as the import's save does after each file
    }
};

GenHeader Header(std::uint8_t dev = 0x36) {
    GenHeader h;
    h.dev = dev;
    h.pzu = 3;
    return h;
}

const GenDate kDay{5, 6, 2010, 10, 20, 30};

} // namespace

TEST(Scanner, FindsRecordsOfBothLayoutsAndSkipsPageBytes) {
    MemoryImage image(0, 0xFF, kShort); // page bytes hold a record code: never a candidate
    const GenRecord a = Rec(kShort, GenLayout::L103, kDay);
    const GenRecord b = Rec(kLong, GenLayout::L104, kDay, 7, 0x0102);
    const int addrA = image.AppendRecord(a);
    image.SkipTo(58);
    const int addrB = image.AppendRecord(b); // 58..82, crosses address 64
    Scan s;
    s.File(image.Blocks(Header()));

    const std::vector<FoundRecord> rows = s.out.Known();
    ASSERT_EQ(rows.size(), 2u);
    const FoundRecord& ra = rows[0];
    EXPECT_EQ(ra.buf, StoredHex(a));
    EXPECT_EQ(std::tuple(ra.pad, ra.well, ra.bufId, ra.pzu, ra.adrPzu, ra.adrSrc),
              std::tuple(0, 0, 100, 3, addrA - 1, FileOffset(0, addrA)));
    EXPECT_EQ(ra.dt, (platform::DateTime{2010, 6, 5, 10, 20, 30, 0}));
    const FoundRecord& rb = rows[1];
    EXPECT_EQ(rb.buf, StoredHex(b));
    EXPECT_EQ(std::tuple(rb.pad, rb.well, rb.bufId, rb.adrPzu, rb.adrSrc),
              std::tuple(7, 0x0102, 101, addrB - 1, FileOffset(0, addrB)));
}

TEST(Scanner, RejectsCandidatesThatAreNoRecords) {
    struct Case {
        const char* what;
        GenRecord bad;
    };
    GenRecord badSum = Rec(kShort, GenLayout::L103, kDay);
    badSum.badChecksum = true;
    const Case cases[] = {
        {"impossible date", Rec(kShort, GenLayout::L103, {31, 4, 2010, 1, 2, 3})},
        {"29 February of a common year", Rec(kShort, GenLayout::L104, {29, 2, 2011, 1, 2, 3})},
        {"year byte 0xD0", Rec(kShort, GenLayout::L103, {1, 1, 2000, 1, 2, 3})},
        {"month 13", Rec(kShort, GenLayout::L103, {1, 13, 2010, 1, 2, 3})},
        {"checksum", badSum},
        {"converter code in a controller block", Rec(kConv, GenLayout::L103, kDay)},
    };
    for (const Case& c : cases) {
        MemoryImage image(0);
        const GenRecord first = Rec(kShort, GenLayout::L103, {1, 1, 2010});
        const GenRecord last = Rec(kShort, GenLayout::L103, {2, 1, 2010});
        image.AppendRecord(first);
        const int strayAt = image.AppendRecord(c.bad);
        image.AppendRecord(last);
        Scan s;
        s.File(image.Blocks(Header()));
        // The bad candidate's bytes are stored as one row of unknown bytes before the next.
        ASSERT_EQ(s.out.rows.size(), 3u) << c.what;
        EXPECT_EQ(s.out.rows[0].buf, StoredHex(first)) << c.what;
        const FoundRecord& unknown = s.out.rows[1];
        EXPECT_EQ(unknown.bufId, kUnknownBufId) << c.what;
        EXPECT_EQ(unknown.buf, HexText(EncodeRecord(c.bad))) << c.what;
        EXPECT_EQ(unknown.adrSrc, FileOffset(0, strayAt)) << c.what;
        EXPECT_EQ(unknown.adrPzu, strayAt - 1) << c.what;
        EXPECT_EQ(unknown.dt, (platform::DateTime{2000, 1, 1, 0, 0, 0, 0})) << c.what;
        EXPECT_EQ(s.out.rows[2].buf, StoredHex(last)) << c.what;
    }
}

TEST(Scanner, RecordTooLongForBufIsStray) {
    MemoryImage image(0);
    image.AppendRecord(Rec(kShort, GenLayout::L103, {1, 1, 2010}));
    image.AppendRecord(Rec(kHuge, GenLayout::L103, kDay)); // valid, but 252 hex digits
    image.AppendRecord(Rec(kShort, GenLayout::L103, {2, 1, 2010}));
    Scan s;
    s.File(image.Blocks(Header()));
    for (const FoundRecord& r : s.out.rows)
        EXPECT_NE(r.bufId, 102);
    EXPECT_EQ(s.out.Known().size(), 2u);
}

TEST(Scanner, LongStrayRunsKeepOnlyTheirLastBytes) {
    MemoryImage image(0);
    const GenRecord first = Rec(kShort, GenLayout::L103, {1, 1, 2010});
    const GenRecord last = Rec(kShort, GenLayout::L103, {2, 1, 2010});
    image.AppendRecord(first);
    std::vector<std::uint8_t> strays(120);
    for (std::size_t i = 0; i < strays.size(); ++i)
        strays[i] = static_cast<std::uint8_t>(0x60 + i % 16);
    image.Append(strays); // steps over the page bytes at 64 and 128
    image.AppendRecord(last);
    Scan s;
    s.File(image.Blocks(Header()));

    ASSERT_EQ(s.out.rows.size(), 3u);
    const FoundRecord& unknown = s.out.rows[1];
    EXPECT_EQ(unknown.buf, HexText(std::span(strays).last(19)));
    // The 102nd stray byte lies at 10 + 102 + the page byte at 64 before it.
    EXPECT_EQ(unknown.adrPzu, 113 - 1);
    EXPECT_EQ(unknown.adrSrc, FileOffset(0, 113));
}

TEST(Scanner, ConverterRecordsOfOneSecondGetMillisecondSteps) {
    struct Case {
        std::uint8_t dev;
        std::vector<int> seconds;
        std::vector<int> msec;
    };
    const Case cases[] = {
        {0x4D, {0, 1, 1, 1}, {0, 0, 200, 400}},
        {0x4D, {5, 5, 5, 5, 5, 5, 5}, {0, 200, 400, 600, 800, 800, 800}},
        {0x4D, {5, 5, 6, 6}, {0, 200, 0, 200}},
        {0x36, {5, 5, 5}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        MemoryImage image(0);
        const std::uint8_t code = c.dev == 0x4D ? kConv : kShort;
        for (int sec : c.seconds)
            image.AppendRecord(Rec(code, GenLayout::L103, {1, 2, 2010, 10, 11, sec}));
        Scan s;
        s.File(image.Blocks(Header(c.dev)));
        std::vector<int> msec;
        for (const FoundRecord& r : s.out.rows)
            msec.push_back(r.dt.msec);
        EXPECT_EQ(msec, c.msec) << int(c.dev) << " " << ::testing::PrintToString(c.seconds);
    }
}

TEST(Scanner, WrapRuleGivesAddressesFromStart) {
    // Wrapped block: bytes above position 100 lie at address position - 100.
    GenBlock block;
    block.header = Header();
    block.header.base = 0x0300;
    block.header.start = 100;
    block.header.wrap = 1;
    block.data.fill(0xFF);
    const auto first = EncodeRecord(Rec(kShort, GenLayout::L103, {1, 1, 2010}));
    std::copy(first.begin(), first.end(), block.data.begin() + 10);
    // At 160 (address 60) a record of 10 bytes crosses the page byte at 164 (address 64).
    const GenRecord crossing = Rec(kShort, GenLayout::L103, {2, 1, 2010});
    const auto bytes = EncodeRecord(crossing);
    std::copy(bytes.begin(), bytes.begin() + 4, block.data.begin() + 160);
    block.data[164] = kShort;
    std::copy(bytes.begin() + 4, bytes.end(), block.data.begin() + 165);
    Scan s;
    s.File({block});
    const std::vector<FoundRecord> rows = s.out.Known();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].adrPzu, 0x0300 + 10 - 1);
    EXPECT_EQ(rows[1].buf, StoredHex(crossing));
    EXPECT_EQ(rows[1].adrPzu, 59);
}

// A record cut by the end of its block is completed by the block that follows it in memory,
// whichever of the two the file holds first; its own layout decides its length.
TEST(Scanner, JoinsRecordsAcrossBlocks) {
    struct Case {
        const char* what;
        int base;   // of the block that holds the record's start
        int offset; // of the record in that block
        std::uint8_t code;
        GenLayout layout;
        bool continuationFirst;
    };
    const Case cases[] = {
        {"0x1010 base, 103", 0x1010, 500, kLong, GenLayout::L103, false},
        {"0x1010 base, 104", 0x1010, 496, kLong, GenLayout::L104, false},
        {"64-aligned, 103", 0x0400, 504, kLong, GenLayout::L103, false},
        {"64-aligned, 104", 0x0400, 500, kLong, GenLayout::L104, false},
        // Ten bytes from 502 would fit without the page byte at the last position.
        {"page byte in the last position", 1, 502, kShort, GenLayout::L103, false},
        {"continuation first, 0x1010", 0x1010, 500, kLong, GenLayout::L103, true},
        {"continuation first, 64-aligned", 0x0400, 504, kLong, GenLayout::L104, true},
        // The block after 0xFE00 in memory has base 0x0000: addresses are 16-bit.
        {"over the top of the address space", 0xFE00, 500, kLong, GenLayout::L103, false},
        {"over the top, continuation first", 0xFE00, 496, kLong, GenLayout::L104, true},
        {"over the top, not 64-aligned", 0xFE10, 500, kLong, GenLayout::L103, false},
    };
    for (const Case& c : cases) {
        MemoryImage image(c.base);
        const GenRecord before = Rec(kShort, GenLayout::L103, {1, 1, 2010});
        const GenRecord cut = Rec(c.code, c.layout, {2, 1, 2010, 3, 4, 5}, 4, 5);
        const GenRecord after = Rec(kShort, GenLayout::L103, {3, 1, 2010}); // 103 in any case
        image.AppendRecord(before);
        image.SkipTo(c.base + c.offset);
        const int cutAt = image.AppendRecord(cut);
        const int afterAt = image.AppendRecord(after);
        std::vector<GenBlock> blocks = image.Blocks(Header());
        ASSERT_EQ(blocks.size(), 2u) << c.what;
        if (c.continuationFirst)
            std::swap(blocks[0], blocks[1]);
        Scan s;
        s.File(blocks);

        const int cutBlock = c.continuationFirst ? 1 : 0;
        const int afterBlock = 1 - cutBlock;
        std::vector<std::string> expected{StoredHex(before), StoredHex(cut), StoredHex(after)};
        if (c.continuationFirst)
            expected = {StoredHex(after), StoredHex(before), StoredHex(cut)};
        EXPECT_EQ(s.out.Bufs(), expected) << c.what;
        for (const FoundRecord& r : s.out.rows) {
            if (r.buf == StoredHex(cut)) {
                EXPECT_EQ(r.adrSrc, FileOffset(cutBlock, cutAt - c.base)) << c.what;
                EXPECT_EQ(r.adrPzu, (cutAt & 0xFFFF) - 1) << c.what; // 16-bit addresses
                EXPECT_EQ(std::tuple(r.pad, r.well),
                          c.layout == GenLayout::L104 ? std::tuple(4, 5) : std::tuple(0, 0));
            }
            if (r.buf == StoredHex(after)) {
                EXPECT_EQ(r.adrSrc, FileOffset(afterBlock, afterAt - c.base - 512)) << c.what;
            }
        }
    }
}

// file, AdrSrc, AdrPzu, pad, well, Buf
using Row = std::tuple<int, std::int64_t, int, int, int, std::string>;

// A chain of four blocks, each end of which cuts a record: every cut of every record length,
// page bytes among the cut bytes or first in the block with the rest, over the top of the
// address space too; the blocks in every order, in one file or in two. Every record is found
// once, with the file and offset of its first byte, and nothing is left waiting.
TEST(Scanner, JoinsEveryCutInEveryBlockOrder) {
    struct Size {
        std::uint8_t code;
        GenLayout layout;
        int length;
    };
    const Size sizes[] = {{kShort, GenLayout::L103, 10},
                          {kShort, GenLayout::L104, 14},
                          {kLong, GenLayout::L103, 20},
                          {kLong, GenLayout::L104, 24}};
    for (const int base : {0x1010, 0x0400, 0xFE10}) {
        for (const Size& size : sizes) {
            for (int k = 1; k < size.length; ++k) {
                const int n = size.length - 1;
                const std::array<int, 3> cuts{k, (k + 4) % n + 1, (k + 9) % n + 1};
                std::time_t clock = 1262304000; // 2010-01-01
                const CutMemory memory =
                    CutChain(Header(), base, cuts, Rec(size.code, size.layout, {}, 4, 5),
                             Rec(kShort, GenLayout::L103, {}), clock);
                ASSERT_EQ(memory.blocks.size(), 4u);
                std::array<int, 4> order{0, 1, 2, 3};
                do {
                    for (const std::size_t split : {std::size_t{4}, std::size_t{2}}) {
                        SCOPED_TRACE(::testing::Message()
                                     << "base " << base << ", code " << int(size.code)
                                     << ", length " << size.length << ", cut " << k << ", order "
                                     << ::testing::PrintToString(order) << ", files "
                                     << (split == 4 ? 1 : 2));
                        // Where each block lies: file 1 or 2, and its place in that file.
                        std::array<std::pair<int, int>, 4> place{};
                        std::vector<GenBlock> files[2];
                        for (std::size_t p = 0; p < order.size(); ++p) {
                            const int file = p < split ? 0 : 1;
                            place[static_cast<std::size_t>(order[p])] = {
                                file + 1, static_cast<int>(files[file].size())};
                            files[file].push_back(
                                memory.blocks[static_cast<std::size_t>(order[p])]);
                        }
                        std::vector<Row> expected;
                        for (std::size_t i = 0; i < memory.records.size(); ++i) {
                            const GenRecord& r = memory.records[i];
                            const int at = memory.starts[i] - base;
                            const auto [file, index] = place[static_cast<std::size_t>(at / 512)];
                            const bool l104 = r.layout == GenLayout::L104;
                            expected.emplace_back(file, FileOffset(index, at % 512),
                                                  (memory.starts[i] & 0xFFFF) - 1, l104 ? r.pad : 0,
                                                  l104 ? r.well : 0, StoredHex(r));
                        }
                        Scan scan;
                        for (const auto& blocks : files) {
                            if (!blocks.empty())
                                scan.File(blocks);
                        }
                        std::vector<Row> found;
                        for (const FoundRecord& r : scan.out.Known())
                            found.emplace_back(r.fileId, r.adrSrc, r.adrPzu, r.pad, r.well, r.buf);
                        ASSERT_EQ(Differences(expected, found), "");
                        ASSERT_EQ(scan.fragments.WaitingCount(), 0u);
                    }
                } while (std::next_permutation(order.begin(), order.end()));
            }
        }
    }
}

// The memory's last record, cut by the end of a block, with only fill after its end.
TEST(Scanner, JoinsTheLastRecordAcrossBlocks) {
    struct Case {
        const char* what;
        int base, offset;
        std::uint8_t code;
        GenLayout layout;
    };
    const Case cases[] = {
        {"0x1010 base, 103", 0x1010, 500, kLong, GenLayout::L103},
        {"64-aligned, 104", 0x0400, 500, kLong, GenLayout::L104},
        {"page byte in the last position", 1, 502, kShort, GenLayout::L103},
    };
    for (const Case& c : cases) {
        MemoryImage image(c.base);
        const GenRecord before = Rec(kShort, GenLayout::L103, {1, 1, 2010});
        const GenRecord cut = Rec(c.code, c.layout, {2, 1, 2010, 3, 4, 5}, 4, 5);
        image.AppendRecord(before);
        image.SkipTo(c.base + c.offset);
        image.AppendRecord(cut);
        const std::vector<GenBlock> blocks = image.Blocks(Header());
        ASSERT_EQ(blocks.size(), 2u) << c.what;
        Scan s;
        s.File(blocks);
        EXPECT_EQ(s.out.Bufs(), (std::vector<std::string>{StoredHex(before), StoredHex(cut)}))
            << c.what;
    }
}

// The continuation of a carried record is joined even when no record follows it in its block:
// the last record of a download runs into erased memory, or into stray bytes too many to keep.
TEST(Scanner, JoinsACarriedRecordThatNoRecordFollows) {
    struct Case {
        const char* what;
        std::size_t strays; // stray bytes after the continuation (none: erased memory)
        bool recordAfter;
    };
    const Case cases[] = {
        {"erased memory after the last record", 0, false},
        {"long stray run, then a record", 120, true},
    };
    for (const Case& c : cases) {
        MemoryImage image(0x0400);
        const GenRecord before = Rec(kShort, GenLayout::L103, {1, 1, 2010});
        const GenRecord cut = Rec(kLong, GenLayout::L104, {2, 1, 2010, 3, 4, 5}, 4, 5);
        const GenRecord after = Rec(kShort, GenLayout::L103, {3, 1, 2010});
        image.AppendRecord(before);
        image.SkipTo(0x0400 + 500);
        const int cutAt = image.AppendRecord(cut);
        std::vector<std::uint8_t> strays(c.strays);
        for (std::size_t i = 0; i < strays.size(); ++i)
            strays[i] = static_cast<std::uint8_t>(0x60 + i % 16);
        image.Append(strays);
        if (c.recordAfter)
            image.AppendRecord(after);
        Scan s;
        s.File(image.Blocks(Header()));

        std::vector<std::string> expected{StoredHex(before), StoredHex(cut)};
        if (c.recordAfter)
            expected.push_back(StoredHex(after));
        EXPECT_EQ(s.out.Bufs(), expected) << c.what;
        for (const FoundRecord& r : s.out.Known()) {
            if (r.buf == StoredHex(cut)) {
                EXPECT_EQ(std::tuple(r.adrSrc, r.adrPzu, r.pad, r.well),
                          std::tuple(FileOffset(0, cutAt - 0x0400), cutAt - 1, 4, 5))
                    << c.what;
            }
        }
    }
}

// The continuation of a carried record can hold bytes that pass for a record of their own: here
// data bytes equal to a record code, followed by two records, make a 24-byte record of layout
// 104 whose checksum happens to come out right. The carried record takes its continuation
// first, in one file or when it waits from the download before; the next two records follow it.
TEST(Scanner, ACarriedRecordTakesItsContinuationBeforeAnythingInIt) {
    MemoryImage image(0x6800);
    const GenRecord before = Rec(kShort, GenLayout::L103, {14, 4, 2012, 12, 57, 0});
    image.AppendRecord(before);
    image.SkipTo(0x6800 + 496);
    GenRecord cut{.code = kLong,
                  .layout = GenLayout::L104,
                  .pad = 2,
                  .well = 0,
                  .date = {14, 4, 2012, 12, 57, 6},
                  .data = std::vector<std::uint8_t>(12, kLong)};
    GenRecord second{.code = kShort,
                     .layout = GenLayout::L103,
                     .pad = 0,
                     .well = 0,
                     .date = {14, 4, 2012, 12, 57, 8},
                     .data = {0x12, 0x12}};
    GenRecord third{.code = kShort,
                    .layout = GenLayout::L104,
                    .pad = 4,
                    .well = 2,
                    .date = {14, 4, 2012, 12, 57, 10},
                    .data = {0x13, 0x13}};
    for (const GenRecord* r : {&cut, &second, &third})
        image.AppendRecord(*r);
    const std::vector<GenBlock> blocks = image.Blocks(Header());
    for (const bool twoDownloads : {false, true}) {
        Scan s;
        if (twoDownloads) {
            s.File({blocks[0]});
            s.File({blocks[1]});
        } else {
            s.File(blocks);
        }
        EXPECT_THAT(s.out.Bufs(),
                    ::testing::UnorderedElementsAre(StoredHex(before), StoredHex(cut),
                                                    StoredHex(second), StoredHex(third)))
            << twoDownloads;
        EXPECT_EQ(s.out.rows.size(), 4u) << twoDownloads; // no stray bytes left over
    }
}

TEST(Scanner, FailedJoinDoesNotCostTheNextRecord) {
    MemoryImage image(0x1010);
    image.SkipTo(0x1010 + 500);
    GenRecord broken = Rec(kLong, GenLayout::L103, kDay);
    broken.badChecksum = true;
    image.AppendRecord(broken);
    const GenRecord after = Rec(kShort, GenLayout::L103, {3, 1, 2010});
    image.AppendRecord(after);
    Scan s;
    s.File(image.Blocks(Header()));
    EXPECT_EQ(s.out.Bufs(), std::vector<std::string>{StoredHex(after)});
}

// A half of a record waits for a later file: the record is filed with the file offset of its
// first byte, in its own file.
TEST(Scanner, HalvesWaitForALaterFile) {
    MemoryImage image(0x1010);
    const GenRecord first = Rec(kShort, GenLayout::L103, {2, 1, 2010});
    image.AppendRecord(first);
    image.SkipTo(0x1010 + 500);
    const GenRecord cut = Rec(kLong, GenLayout::L104, kDay, 4, 5);
    const int cutAt = image.AppendRecord(cut);
    const GenRecord after = Rec(kShort, GenLayout::L103, {6, 6, 2010}); // written after it
    image.AppendRecord(after);
    const auto blocks = image.Blocks(Header());
    for (const bool continuationFirst : {false, true}) {
        Scan s;
        s.File({blocks[continuationFirst ? 1 : 0]});
        EXPECT_EQ(s.fragments.WaitingCount(), 1u);
        s.File({blocks[continuationFirst ? 0 : 1]});
        EXPECT_THAT(s.out.Bufs(), ::testing::UnorderedElementsAre(StoredHex(first), StoredHex(cut),
                                                                  StoredHex(after)));
        for (const FoundRecord& r : s.out.Known()) {
            if (r.buf != StoredHex(cut))
                continue;
            EXPECT_EQ(
                std::tuple(r.fileId, r.adrSrc, r.adrPzu),
                std::tuple(continuationFirst ? 2 : 1, FileOffset(0, cutAt - 0x1010), cutAt - 1));
        }
        EXPECT_EQ(s.fragments.WaitingCount(), 0u);
    }
}

// Files past 2 GiB: offsets stay 64-bit.
TEST(Scanner, FileOffsetsPast2GiB) {
    MemoryImage image(0x1010);
    image.AppendRecord(Rec(kShort, GenLayout::L103, kDay));
    const auto bytes = image.Blocks(Header())[0].Bytes();
    Scan s;
    s.scanner.BeginFile(1);
    const std::int64_t offset = (std::int64_t{1} << 32) + 528;
    s.scanner.ScanBlock(DecodeHeader(std::span(bytes).first<kHeaderSize>()),
                        std::span(bytes).subspan(kHeaderSize), offset);
    ASSERT_EQ(s.out.Known().size(), 1u);
    EXPECT_EQ(s.out.Known()[0].adrSrc, offset + kHeaderSize);
}

TEST(Scanner, StopsWhenAsked) {
    MemoryImage image(0);
    for (int day = 1; day <= 5; ++day)
        image.AppendRecord(Rec(kShort, GenLayout::L103, {day, 1, 2010}));
    Scan s;
    s.out.stopAfterRows = 2;
    s.File(image.Blocks(Header()));
    EXPECT_EQ(s.out.rows.size(), 2u);
    EXPECT_GT(s.out.pumps, 0);
}

// ---- joins across files are proven

namespace {

// One record cut by a block end, between a record before it and one after it, at `base` (the
// block that holds its start) with `inTail` of its bytes there.
struct CutRecord {
    GenRecord before, cut, after;
    std::vector<GenBlock> blocks; // the cut block and the block with the rest
};

CutRecord Cut(int base, int inTail, GenRecord cut, int dayOffset = 0) {
    CutRecord c;
    c.before = Rec(kShort, GenLayout::L103, {1 + dayOffset, 3, 2011, 8});
    c.cut = std::move(cut);
    c.cut.date = {2 + dayOffset, 3, 2011, 9};
    c.after = Rec(kShort, GenLayout::L103, {3 + dayOffset, 3, 2011, 10});
    MemoryImage image(base);
    image.AppendRecord(c.before);
    image.SkipTo(base + 512 - inTail);
    image.AppendRecord(c.cut);
    image.AppendRecord(c.after);
    c.blocks = image.Blocks(Header());
    return c;
}

int Count(const Recorder& out, const std::string& buf) {
    const std::vector<std::string> bufs = out.Bufs();
    return static_cast<int>(std::count(bufs.begin(), bufs.end(), buf));
}

} // namespace

// Halves from different files are joined only when the record check passes and nothing stands
// against it. A tail of five bytes (code, pad and well) fits the rest of every record of its
// type, pad and well cut at that address: here the head of the first lap, read again, would make
// the first lap's record again out of the second lap's tail, and the second lap's record would be
// lost.
TEST(Scanner, HalvesFromOtherFilesJoinOnlyWhenTheRecordAndItsTimesFit) {
    const CutRecord lap1 = Cut(0x1010, 5, Rec(kLong, GenLayout::L104, {}, 4, 5));
    const CutRecord lap2 = Cut(0x1010, 5, Rec(kLong, GenLayout::L104, {}, 4, 5), 20);
    Scan s;
    s.File({lap1.blocks[0]});
    s.File({lap1.blocks[1]});
    s.File({lap1.blocks[1]}); // a copy of the download, read again as a new file
    s.File({lap2.blocks[0]});
    s.File({lap2.blocks[1]});
    EXPECT_EQ(Count(s.out, StoredHex(lap1.cut)), 1);
    EXPECT_EQ(Count(s.out, StoredHex(lap2.cut)), 1);
    // The head read again waits: the record it would make is stored already.
    EXPECT_EQ(s.fragments.WaitingCount(), 1u);

    // A rest whose bytes do not make the record: both halves wait.
    CutRecord broken = Cut(0x1010, 9, Rec(kLong, GenLayout::L103, {}));
    broken.blocks[1].data[3] ^= 0x01;
    Scan t;
    t.File({broken.blocks[0]});
    t.File({broken.blocks[1]});
    EXPECT_EQ(Count(t.out, StoredHex(broken.cut)), 0);
    EXPECT_EQ(t.fragments.WaitingCount(), 2u);
}

// A block read while still erased leaves no head: a record cut at its address later, whose bytes
// with erased ones after them happen to check, is not made of them; its own rest completes it.
TEST(Scanner, ErasedMemoryNeverEndsARecord) {
    GenRecord cut = Rec(kLong, GenLayout::L103, {});
    CutRecord c = Cut(0x1020, 16, cut);
    // Data byte 8 is the tail's last byte: choose it so that the tail and four erased bytes check.
    int sum = 0;
    const std::vector<std::uint8_t> bytes = EncodeRecord(c.cut);
    for (int i = 0; i < 15; ++i)
        sum += bytes[static_cast<std::size_t>(i)];
    c.cut.data[8] = static_cast<std::uint8_t>((0xFF - sum - 3 * 0xFF) & 0xFF);
    ASSERT_EQ(Codes().Find(c.cut.data[8]), nullptr); // no record code
    c = Cut(0x1020, 16, c.cut);
    GenBlock erased = c.blocks[1];
    erased.data.fill(0xFF);
    Scan s;
    s.File({erased});
    EXPECT_EQ(s.fragments.WaitingCount(), 0u);
    s.File({c.blocks[0]});
    s.File({c.blocks[1]});
    EXPECT_THAT(s.out.Bufs(), ::testing::UnorderedElementsAre(StoredHex(c.before), StoredHex(c.cut),
                                                              StoredHex(c.after)));
}

// A head whose bytes run over address 0xFFFF (with the page byte at 0x0000 among them) waits
// with all of them, and the tail of a later file completes it.
TEST(Scanner, AHeadOverTheTopOfTheAddressSpaceKeepsAllItsBytes) {
    const CutRecord c = Cut(0xFDF0, 4, Rec(kLong, GenLayout::L104, {}, 4, 5));
    ASSERT_EQ(c.blocks[1].header.base, 0xFFF0);
    Scan s;
    s.File({c.blocks[1]});
    s.File({c.blocks[0]});
    EXPECT_THAT(s.out.Bufs(), ::testing::UnorderedElementsAre(StoredHex(c.before), StoredHex(c.cut),
                                                              StoredHex(c.after)));
    EXPECT_EQ(s.fragments.WaitingCount(), 0u);
}

// ---- the join rules, one fixture each

namespace {

constexpr int kKey = 0x1210; // where the halves of the table's records meet

// `n` bytes before `address`, page bytes stepped over.
int Back(int address, int n) {
    while (n > 0) {
        if (--address % 64 != 0)
            --n;
    }
    return address;
}

GenRecord At(std::uint8_t code, GenLayout layout, int hour, int minute = 0, int second = 0,
             int day = 12) {
    return Rec(code, layout, {day, 3, 2013, hour, minute, second}, 4, 5);
}

// A record cut at kKey with `inTail` of its bytes before it, a record right before it and one
// right after its rest (none: erased memory there). Its tail block, its rest block, its Buf.
struct Halves {
    GenBlock tail, rest;
    std::string made;
    int start = 0;
};

Halves MakeHalves(const std::optional<GenRecord>& before, const GenRecord& cut,
                  const std::optional<GenRecord>& after, int inTail = 9) {
    Halves h;
    h.start = Back(kKey, inTail);
    MemoryImage image(kKey - 512);
    if (before)
        image.SkipTo(Back(h.start, static_cast<int>(EncodeRecord(*before).size())));
    else
        image.SkipTo(h.start);
    if (before)
        image.AppendRecord(*before);
    image.AppendRecord(cut);
    if (after)
        image.AppendRecord(*after);
    image.SkipTo(kKey + 512);
    const std::vector<GenBlock> blocks = image.Blocks(Header());
    h.tail = blocks[0];
    h.rest = blocks[1];
    h.made = StoredHex(cut);
    return h;
}

// A block elsewhere in the same memory with one record: it dates its file's reading.
GenBlock Clock(int hour, int minute = 0, int day = 12) {
    MemoryImage image(0x3010);
    image.AppendRecord(Rec(kShort, GenLayout::L103, {day, 3, 2013, hour, minute, 0}, 0, 0));
    return image.Blocks(Header())[0];
}

// A download of the rest's place after `r` was written there from `from` on; when it begins
// before the rest's place, with the block before it.
std::vector<GenBlock> Over(const GenRecord& r, int from = kKey) {
    MemoryImage image(kKey - 512);
    image.SkipTo(from);
    image.AppendRecord(r);
    image.SkipTo(kKey + 512);
    std::vector<GenBlock> blocks = image.Blocks(Header());
    if (from >= kKey)
        blocks.erase(blocks.begin());
    return blocks;
}

// A ring of two blocks whose end at kKey cuts a record R (five bytes in the tail). Yesterday's
// download ends with R's start. Today's reads the whole ring from its oldest block, R's rest;
// meanwhile the station writes `next` over R and one more record after it, so that the download
// reads both blocks again at its end. R and `next` are held whole.
struct ReadWhileWritten {
    std::vector<GenBlock> yesterday, today;
    std::string old, next;
};

ReadWhileWritten MakeReadWhileWritten(const GenRecord& next) {
    const GenRecord early = At(kShort, GenLayout::L103, 9);
    const GenRecord r = At(kLong, GenLayout::L104, 10);
    const int start = Back(kKey, 5);
    const auto image = [&](const GenRecord& cut, const GenRecord& after, bool wrapped) {
        MemoryImage m(kKey - 512);
        if (wrapped)
            m.AppendRecord(At(kShort, GenLayout::L104, 10, 50)); // the ring wrapped into A
        m.SkipTo(Back(start, static_cast<int>(EncodeRecord(early).size())));
        m.AppendRecord(early);
        m.AppendRecord(cut);
        m.AppendRecord(after);
        m.SkipTo(kKey + 512);
        return m.Blocks(Header());
    };
    const std::vector<GenBlock> before = image(r, At(kShort, GenLayout::L103, 10, 30), true);
    const std::vector<GenBlock> after = image(next, At(kShort, GenLayout::L104, 11, 20), true);
    return {{image(r, At(kShort, GenLayout::L103, 10, 30), false)[0]},
            {before[1], after[0], after[1]},
            StoredHex(r),
            StoredHex(next)};
}

// A ring of two blocks that laps while one download reads it from A (the block before kKey):
// A is read while its end is still erased; the station then writes R (cut at kKey, five bytes in
// the tail) and the download reads B, R's rest; the station laps the ring and writes N over R,
// alike in its first five bytes, and the download reads A again, N's start. N's rest comes in
// the next download. The file holds kKey twice: B, read right before the second A, is the older
// content, not one reading with it.
struct LapInOneDownload {
    std::vector<GenBlock> today, tomorrow;
    std::string old, next;
};

LapInOneDownload MakeLapInOneDownload() {
    const GenRecord r = At(kLong, GenLayout::L104, 10);
    const GenRecord n = At(kLong, GenLayout::L104, 11, 10);
    const GenRecord before = At(kShort, GenLayout::L103, 11);
    const int start = Back(kKey, 5);
    MemoryImage first(kKey - 512);
    first.AppendRecord(At(kShort, GenLayout::L103, 9));
    MemoryImage rest(kKey - 512);
    rest.SkipTo(start);
    rest.AppendRecord(r);
    rest.AppendRecord(At(kShort, GenLayout::L103, 10, 30));
    rest.SkipTo(kKey + 512);
    MemoryImage lapped(kKey - 512);
    lapped.AppendRecord(At(kShort, GenLayout::L104, 10, 50));
    lapped.SkipTo(Back(start, static_cast<int>(EncodeRecord(before).size())));
    lapped.AppendRecord(before);
    lapped.AppendRecord(n);
    lapped.AppendRecord(At(kShort, GenLayout::L104, 11, 20));
    lapped.SkipTo(kKey + 512);
    const std::vector<GenBlock> again = lapped.Blocks(Header());
    return {{first.Blocks(Header())[0], rest.Blocks(Header())[1], again[0]},
            {again[1]},
            StoredHex(r),
            StoredHex(n)};
}

struct RuleRow {
    const char* rule;
    std::vector<std::vector<GenBlock>> files;      // one file each, in this order
    std::vector<std::pair<std::string, int>> made; // Buf, how often stored
    std::size_t waiting;                           // halves left waiting, joined ones left out
};

std::vector<RuleRow> RuleRows() {
    const GenRecord before = At(kShort, GenLayout::L103, 9);
    const GenRecord cut = At(kLong, GenLayout::L104, 10);
    const GenRecord after = At(kShort, GenLayout::L104, 11);
    const Halves plain = MakeHalves(before, cut, after);
    const Halves newerBefore = MakeHalves(At(kShort, GenLayout::L103, 10, 30), cut, after);
    // Nothing after the rest: the record before the tail is no record between the others.
    const Halves newerBeforeOnly = MakeHalves(At(kShort, GenLayout::L103, 10, 30), cut, {});
    const Halves firstInBlock = MakeHalves({}, cut, after);
    // Older than the record before the tail too: of an older lap, the write pointer between.
    const Halves olderAfter = MakeHalves(before, cut, At(kShort, GenLayout::L104, 8, 30));
    const Halves erasedAfter = MakeHalves(before, cut, std::nullopt);
    // Records elsewhere in the memory at a given time.
    const auto elsewhere = [](int hour, int minute, int second) {
        MemoryImage image(0x5010);
        image.AppendRecord(Rec(kShort, GenLayout::L104, {12, 3, 2013, hour, minute, second}, 1, 1));
        return image.Blocks(Header())[0];
    };
    // Two laps whose tails are alike (code, pad and well): the rests make different records.
    const Halves lap1 = MakeHalves(std::nullopt, At(kLong, GenLayout::L104, 10), std::nullopt, 5);
    const Halves lap2 =
        MakeHalves(std::nullopt, At(kLong, GenLayout::L104, 10, 30), std::nullopt, 5);
    // A tail with another lap's before it: older than the first lap's record, newer than its own.
    const Halves lap2b = MakeHalves(At(kShort, GenLayout::L103, 10, 20),
                                    At(kLong, GenLayout::L104, 10, 30), std::nullopt, 5);
    // A rest of four bytes before the first record of its block, and a tail of another record
    // whose bytes with eight of the head's check (its last data byte chosen so).
    const Halves shortRest = MakeHalves(std::nullopt, At(kShort, GenLayout::L103, 9),
                                        At(kShort, GenLayout::L103, 11), 6);
    GenRecord rogue = Rec(kLong, GenLayout::L103, {12, 3, 2013, 10, 0, 0});
    std::copy_n(shortRest.rest.data.begin(), 7, rogue.data.begin() + 5);
    rogue.data[4] = static_cast<std::uint8_t>(rogue.data[4] + shortRest.rest.data[7] -
                                              EncodeRecord(rogue).back());
    const Halves intoTheFirstRecord = MakeHalves(std::nullopt, rogue, std::nullopt, 12);
    const ReadWhileWritten otherType = MakeReadWhileWritten(At(kShort, GenLayout::L104, 11, 10));
    const ReadWhileWritten alike = MakeReadWhileWritten(At(kLong, GenLayout::L104, 11, 10));
    const LapInOneDownload lap = MakeLapInOneDownload();
    return {
        {"two downloads join on the record check when nothing stands against it",
         {{plain.tail}, {plain.rest}},
         {{plain.made, 1}},
         0},
        {"one download joins its own halves in any order on the record check alone",
         {{newerBefore.rest, Clock(8), newerBefore.tail}},
         {{newerBefore.made, 1}},
         0},
        {"the record right before the tail is newer",
         {{newerBeforeOnly.tail}, {newerBeforeOnly.rest}},
         {{newerBeforeOnly.made, 0}},
         2},
        {"the record right after the rest is older while its download read newer ones first",
         {{olderAfter.tail}, {Clock(12), olderAfter.rest}},
         {{olderAfter.made, 0}},
         2},
        {"the record right after the rest is older and its download read nothing newer",
         {{olderAfter.tail}, {olderAfter.rest, Clock(12)}},
         {{olderAfter.made, 1}},
         0},
        {"erased memory after the rest while its download read newer records first",
         {{erasedAfter.tail}, {Clock(12), erasedAfter.rest}},
         {{erasedAfter.made, 0}},
         2},
        {"erased memory after the rest and nothing newer read before it",
         {{erasedAfter.tail}, {erasedAfter.rest, Clock(12)}},
         {{erasedAfter.made, 1}},
         0},
        {"a stored record strictly between the one before the tail and the joined one",
         {{elsewhere(9, 30, 0)}, {plain.tail}, {plain.rest}},
         {{plain.made, 0}},
         2},
        {"a stored record strictly between the joined one and the one after the rest",
         {{elsewhere(10, 30, 0)}, {plain.tail}, {plain.rest}},
         {{plain.made, 0}},
         2},
        {"stored records in the very seconds of the three are no evidence",
         {{elsewhere(9, 0, 0), elsewhere(10, 0, 0), elsewhere(11, 0, 0)},
          {plain.tail},
          {plain.rest}},
         {{plain.made, 1}},
         0},
        {"a record written over the rest's place after the tail was read, before the rest was",
         {{plain.tail}, Over(At(kShort, GenLayout::L103, 13)), {Clock(14), plain.rest}},
         {{plain.made, 0}},
         2},
        {"a record written over the rest's place from before it",
         {{plain.tail},
          Over(At(kLong, GenLayout::L104, 13), Back(kKey, 3)),
          {Clock(14), plain.rest}},
         {{plain.made, 0}},
         2},
        {"a record written over the rest's place after the tail's download, before the record",
         {{firstInBlock.tail, Clock(9)},
          Over(At(kShort, GenLayout::L103, 9, 30)),
          {Clock(14), firstInBlock.rest}},
         {{firstInBlock.made, 0}},
         2},
        {"a record written over the rest's place before the joined one was written",
         {Over(At(kShort, GenLayout::L103, 8)), {plain.tail}, {Clock(14), plain.rest}},
         {{plain.made, 1}},
         0},
        {"a record over the rest's place written after the rest was read",
         {{plain.tail}, {plain.rest, Clock(14)}, Over(At(kShort, GenLayout::L103, 13))},
         {{plain.made, 1}},
         0},
        {"of two rests the one read nearer in time, later than the tail",
         {{lap2.rest, Clock(9)}, {lap1.rest, Clock(12, 10)}, {lap1.tail, Clock(12)}},
         {{lap1.made, 1}, {lap2.made, 0}},
         1},
        {"of two rests the one read nearer in time, earlier than the tail",
         {{lap2.rest, Clock(15)}, {lap1.rest, Clock(11, 50)}, {lap1.tail, Clock(12)}},
         {{lap1.made, 1}, {lap2.made, 0}},
         1},
        {"two rests as near that make different records both wait",
         {{lap2.rest, Clock(11, 50)}, {lap1.rest, Clock(12, 10)}, {lap1.tail, Clock(12)}},
         {{lap1.made, 0}, {lap2.made, 0}},
         3},
        {"two rests as near that make the same record: it is made",
         {{lap1.rest, Clock(11, 50)}, {lap1.rest, Clock(12, 10)}, {lap1.tail, Clock(12)}},
         {{lap1.made, 1}},
         1},
        {"another download's rest never runs into the first record of its block",
         {{intoTheFirstRecord.tail}, {shortRest.rest}},
         {{intoTheFirstRecord.made, 0}},
         2},
        {"a record written over during the download: its first reading is older content",
         {otherType.yesterday, otherType.today},
         {{otherType.old, 1}, {otherType.next, 1}},
         0},
        {"the same, today's download imported first",
         {otherType.today, otherType.yesterday},
         {{otherType.old, 1}, {otherType.next, 1}},
         0},
        {"alike starts in one download: its tail joins the rest read right after it",
         {alike.yesterday, alike.today},
         {{alike.old, 1}, {alike.next, 1}},
         0},
        {"the same, today's download imported first",
         {alike.today, alike.yesterday},
         {{alike.old, 1}, {alike.next, 1}},
         0},
        {"a download that laps: the rest read right before its tail is older content",
         {lap.today, lap.tomorrow},
         {{lap.old, 0}, {lap.next, 1}},
         1},
        {"the same, the next download imported first",
         {lap.tomorrow, lap.today},
         {{lap.old, 0}, {lap.next, 1}},
         1},
        {"rival laps with a lost tail: the alike tail serves the rest read nearer to it too",
         {{lap1.tail, Clock(10, 5)}, {lap2.rest, Clock(11)}, {lap1.rest, Clock(10, 10)}},
         {{lap1.made, 1}, {lap2.made, 1}},
         0},
        {"a half that would stand in for a lost twin makes no record stored already",
         {{lap1.tail, Clock(10, 5)},
          {lap1.rest, Clock(10, 10)},
          {lap1.tail, Clock(10, 6)},
          {lap2.rest, Clock(11)},
          {lap1.rest, Clock(10, 12)}},
         {{lap1.made, 1}, {lap2.made, 1}},
         1},
        {"a twin takes the place of a half that stood in for it, which then joins its own",
         {{lap1.tail, Clock(10, 40)},
          {lap2b.rest, Clock(10, 45)},
          {lap1.rest, Clock(10, 5)},
          {lap2b.tail, Clock(10, 50)}},
         {{lap1.made, 1}, {lap2b.made, 1}},
         0},
    };
}

} // namespace

// Each row holds one rule of how the halves of a cut record meet, and fails when it is removed
// or turned; the halves left waiting are counted too.
TEST(Scanner, EveryJoinRuleHoldsInItsFixture) {
    for (const RuleRow& row : RuleRows()) {
        SCOPED_TRACE(row.rule);
        Scan s;
        for (const std::vector<GenBlock>& file : row.files)
            s.File(file);
        for (const auto& [buf, times] : row.made)
            EXPECT_EQ(Count(s.out, buf), times) << buf;
        EXPECT_EQ(s.fragments.WaitingCount(), row.waiting);
    }
}

// Past sixteen halves at one place those of the oldest readings go: the oldest lap's rest no
// longer finds its tail, the next one's does.
TEST(Scanner, SixteenHalvesWaitAtOnePlace) {
    std::vector<Halves> laps;
    Scan s;
    for (int hour = 1; hour <= 17; ++hour) {
        laps.push_back(MakeHalves(std::nullopt, At(kLong, GenLayout::L104, hour), std::nullopt));
        s.File({laps.back().tail, Clock(hour, 30)});
    }
    EXPECT_EQ(s.fragments.WaitingCount(), FragmentStore::kKeptPerKey);
    s.File({laps[0].rest});
    s.File({laps[1].rest});
    EXPECT_EQ(Count(s.out, laps[0].made), 0);
    EXPECT_EQ(Count(s.out, laps[1].made), 1);
}

// A file whose reading was cut short is read again as the same file: its half waits once, and
// its partner leaves nothing waiting.
TEST(Scanner, AFileReadAgainLeavesItsHalfWaitingOnce) {
    const Halves h = MakeHalves(At(kShort, GenLayout::L103, 9), At(kLong, GenLayout::L104, 10),
                                At(kShort, GenLayout::L104, 11));
    Scan s;
    s.File({h.tail}, 7);
    s.File({h.tail}, 7);
    EXPECT_EQ(s.fragments.WaitingCount(), 1u);
    s.File({h.rest});
    EXPECT_EQ(Count(s.out, h.made), 1);
    EXPECT_EQ(s.fragments.WaitingCount(), 0u);
}
