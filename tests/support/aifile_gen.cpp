/*
 * Builds synthetic station memory for tests and writes it as 528-byte blocks. A record is encoded
 * to bytes, appended to a MemoryImage that steps over the page bytes, and the finished image is
 * cut into 512-byte pieces, each behind its own 16-byte header. StationHistory and WellHistory
 * fill an image up to a wanted size, while CutChain places chosen records across block boundaries.
 * The caller's clock is moved on by each record, so successive calls with the same clock continue
 * one timeline.
 */
#include "tests/support/aifile_gen.h"

#include <tuple>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <tuple>

namespace testsupport {

namespace {

// Every 64th address holds a page byte instead of record data, so at most 63 record bytes lie
// between two of them.
bool PageAddress(int address) {
    return address % 64 == 0;
}

// High byte first, and only the low 16 bits are kept: 0x10400 is stored as 04 00.
void PutWord(std::array<std::uint8_t, 16>& h, int at, int value) {
    h[at] = static_cast<std::uint8_t>(value >> 8);
    h[at + 1] = static_cast<std::uint8_t>(value);
}

} // namespace

std::vector<std::uint8_t> EncodeRecord(const GenRecord& r) {
    std::vector<std::uint8_t> out{r.code};
    if (r.layout == GenLayout::L104) {
        for (int word : {r.pad, r.well}) {
            out.push_back(static_cast<std::uint8_t>(word >> 8));
            out.push_back(static_cast<std::uint8_t>(word));
        }
    }
    const GenDate& d = r.date;
    // Subtracting 0x0700 leaves the year's low byte for 1792 to 2047: 2012 is 0x07DC and is
    // written as 0xDC.
    for (int v : {d.day, d.month, d.year - 0x0700, d.hour, d.minute, d.second})
        out.push_back(static_cast<std::uint8_t>(v));
    out.insert(out.end(), r.data.begin(), r.data.end());
    unsigned sum = 0;
    for (std::uint8_t b : out)
        sum += b;
    // The checksum is the low byte of the sum of everything before it, code included. Adding 1
    // makes it wrong whatever the data is.
    out.push_back(static_cast<std::uint8_t>(sum + (r.badChecksum ? 1 : 0)));
    return out;
}

std::string StoredHex(const GenRecord& r) {
    const std::vector<std::uint8_t> bytes = EncodeRecord(r);
    // Index of the first data byte: 1 code + 6 date bytes = 7, or 11 with the four bytes of pad
    // and well. The text keeps the code, the data and the checksum, and drops what lies between.
    const std::size_t first = r.layout == GenLayout::L104 ? 11 : 7;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 0 || i >= first) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 15];
        }
    }
    return text;
}

std::array<std::uint8_t, 16> EncodeHeader(const GenHeader& g) {
    std::array<std::uint8_t, 16> h{};
    h[0] = g.type;
    if (g.layoutB) {
        PutWord(h, 1, g.po);
        h[3] = g.dev;
        PutWord(h, 4, g.log);
        h[6] = g.pzu;
        PutWord(h, 7, g.base);
        PutWord(h, 9, g.start);
        h[11] = g.wrap;
    } else {
        // Layout A packs the version into one byte, a half-byte for each part: 104 becomes 0x14. A
        // part above 15 would spill out of its half, so such a version is refused, as is 0.
        if (g.po / 100 > 15 || g.po % 100 > 15 || g.po == 0)
            throw std::invalid_argument("version not representable in header layout A");
        h[1] = static_cast<std::uint8_t>((g.po / 100) << 4 | (g.po % 100));
        h[2] = g.dev;
        PutWord(h, 3, g.log);
        h[7] = g.pzu;
        PutWord(h, 8, g.base);
        PutWord(h, 10, g.start);
        h[12] = g.wrap;
    }
    return h;
}

std::vector<std::uint8_t> GenBlock::Bytes() const {
    const auto h = EncodeHeader(header);
    std::vector<std::uint8_t> out(h.size() + data.size());
    std::copy(h.begin(), h.end(), out.begin());
    std::copy(data.begin(), data.end(), out.begin() + static_cast<long>(h.size()));
    return out;
}

MemoryImage::MemoryImage(int base, std::uint8_t fill, std::uint8_t pageValue)
    : base_(base), next_(base), fill_(fill), pageValue_(pageValue) {}

// Extends the image through `address` itself, giving each new byte the value its address calls
// for. Does nothing when the address is already covered.
void MemoryImage::Grow(int address) {
    while (base_ + static_cast<int>(bytes_.size()) <= address) {
        const int a = base_ + static_cast<int>(bytes_.size());
        bytes_.push_back(PageAddress(a) ? pageValue_ : fill_);
    }
}

int MemoryImage::Append(std::span<const std::uint8_t> bytes) {
    int first = -1;
    for (std::uint8_t b : bytes) {
        // Checked before each byte, so a record may run across a page byte. With a base of 0x0400
        // the first record starts at 0x0401.
        while (PageAddress(next_))
            ++next_;
        if (first < 0)
            first = next_;
        Poke(next_++, b);
    }
    // The address returned is where the first byte really went, after any page byte. Empty input
    // writes nothing and gives the current end.
    return first < 0 ? next_ : first;
}

int MemoryImage::AppendRecord(const GenRecord& record) {
    return Append(EncodeRecord(record));
}

// Moves the end forward only; the gap gets fill and page bytes. An address at or before the end
// changes nothing.
void MemoryImage::SkipTo(int address) {
    if (address > next_) {
        Grow(address - 1);
        next_ = address;
    }
}

// Writes exactly where told, page addresses included. Inside the image it overwrites without
// moving the end; beyond it, the gap is filled and the end follows.
void MemoryImage::Poke(int address, std::uint8_t value) {
    if (address < base_)
        throw std::out_of_range("address below the image");
    Grow(address);
    bytes_[static_cast<std::size_t>(address - base_)] = value;
    if (address >= next_)
        next_ = address + 1;
}

std::uint8_t MemoryImage::At(int address) const {
    if (address >= base_ && address < base_ + static_cast<int>(bytes_.size()))
        return bytes_[static_cast<std::size_t>(address - base_)];
    // Outside the stored bytes the answer is what Grow would have put there, which lets Blocks pad
    // its last block.
    return PageAddress(address) ? pageValue_ : fill_;
}

std::vector<GenBlock> MemoryImage::Blocks(const GenHeader& prototype) const {
    const int used = next_ - base_;
    // Rounds up to whole blocks: 512 used bytes give one, 513 give two. An empty image still gives
    // one block of filler.
    const int count = used <= 0 ? 1 : (used + 511) / 512;
    std::vector<GenBlock> blocks(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        GenBlock& b = blocks[static_cast<std::size_t>(i)];
        b.header = prototype;
        // The prototype's own base is replaced, so each header names the address of its block's
        // first byte.
        b.header.base = base_ + i * 512;
        for (int m = 0; m < 512; ++m)
            b.data[static_cast<std::size_t>(m)] = At(b.header.base + m);
    }
    return blocks;
}

std::vector<GenBlock> StationHistory(std::size_t fileBytes, std::size_t* records) {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mday = 1;
    std::time_t clock = timegm(&t);
    return StationHistory(fileBytes, clock, records);
}

namespace {

// Records of codes 0x10 and 0x11, both layouts, two seconds apart from `clock` on; layout 104
// ones go to `place(i)` (pad, well) of the i-th record.
template <class Place>
std::vector<GenBlock> History(std::size_t fileBytes, std::time_t& clock, std::size_t* records,
                              const GenHeader& header, Place place) {
    constexpr int kBase = 0x0400;
    MemoryImage image(kBase);
    // Only whole blocks of the wanted size count: 1056 bytes ask for 1024 of memory. The last
    // record may run past that, which adds a further block; under 528 bytes no record is made.
    const std::size_t memoryBytes = fileBytes / 528 * 512;
    std::size_t count = 0;
    for (int i = 0; static_cast<std::size_t>(image.End() - kBase) < memoryBytes; ++i, ++count) {
        std::tm d{};
        gmtime_r(&clock, &d);
        clock += 2;
        GenRecord r;
        // Code repeats every 3 records and layout every 2, so 6 records in a row cover all four
        // combinations.
        r.code = i % 3 == 0 ? 0x11 : 0x10;
        r.layout = i % 2 == 0 ? GenLayout::L103 : GenLayout::L104;
        std::tie(r.pad, r.well) = place(i);
        r.date = {d.tm_mday, d.tm_mon + 1, d.tm_year + 1900, d.tm_hour, d.tm_min, d.tm_sec};
        r.data.assign(r.code == 0x11 ? 12 : 2, static_cast<std::uint8_t>(i));
        image.AppendRecord(r);
    }
    if (records)
        *records = count;
    return image.Blocks(header);
}

} // namespace

std::vector<GenBlock> StationHistory(std::size_t fileBytes, std::time_t& clock,
                                     std::size_t* records) {
    // Layout 104 falls on odd i, so of these pads only 2 and 4 reach the encoded bytes.
    return History(fileBytes, clock, records, GenHeader{},
                   [](int i) { return std::pair(1 + i % 4, i % 7); });
}

std::vector<GenBlock> WellHistory(std::size_t fileBytes, std::time_t& clock, int log, int pad,
                                  int well) {
    GenHeader header;
    header.log = log;
    return History(fileBytes, clock, nullptr, header, [&](int) { return std::pair(pad, well); });
}

namespace {

GenDate DateAt(std::time_t clock) {
    std::tm d{};
    gmtime_r(&clock, &d);
    return {d.tm_mday, d.tm_mon + 1, d.tm_year + 1900, d.tm_hour, d.tm_min, d.tm_sec};
}

// First address after `length` record bytes placed from `address` on (page bytes stepped over).
int EndOfRecord(int address, std::size_t length) {
    // Must step exactly as MemoryImage::Append does, since CutChain uses it to foresee where a
    // record will end.
    while (PageAddress(address))
        ++address;
    for (std::size_t n = 0; n < length; ++address) {
        if (!PageAddress(address))
            ++n;
    }
    return address;
}

} // namespace

// The first cuts[i] bytes of the i-th cut record end block i and the rest opens the next block.
// Fillers take the room between, and `starts` and `records` stay parallel, in memory order.
CutMemory CutChain(const GenHeader& header, int base, std::span<const int> cuts,
                   const GenRecord& cut, const GenRecord& filler, std::time_t& clock) {
    MemoryImage image(base);
    CutMemory out;
    auto put = [&](GenRecord r) {
        r.date = DateAt(clock);
        clock += 2;
        if (!r.data.empty())
            r.data[0] = static_cast<std::uint8_t>(0x20 + out.records.size() % 32);
        // The number of records so far marks the first data byte, cycling through 0x20 to 0x3F, so
        // neighbours with data differ.
        out.starts.push_back(image.AppendRecord(r));
        out.records.push_back(std::move(r));
    };
    const std::size_t fillerLength = EncodeRecord(filler).size();
    auto fillUpTo = [&](int end) {
        while (EndOfRecord(image.End(), fillerLength) <= end)
            put(filler);
    };
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        int start = base + 512 * static_cast<int>(i + 1);
        // Counts back from the block boundary over record bytes only. With base 1024 the first
        // boundary is 1536: a cut of 5 starts at 1531, a cut of 70 at 1465 because page byte 1472
        // is passed over.
        for (int left = cuts[i]; left > 0;) {
            if (!PageAddress(--start))
                --left;
        }
        fillUpTo(start);
        // Fillers stop at or before `start`, so this happens when the previous cut record reaches
        // too far or the cut is longer than the room after `base`.
        if (image.End() > start)
            throw std::invalid_argument("cut records too close together");
        image.SkipTo(start);
        put(cut);
    }
    fillUpTo(base + 512 * static_cast<int>(cuts.size() + 1));
    out.blocks = image.Blocks(header);
    return out;
}

long FileOffset(int blockIndex, int m) {
    // Block 2, byte 5 is at 2 * 528 + 16 + 5 = 1077.
    return blockIndex * 528L + 16 + m;
}

std::vector<std::uint8_t> JoinBlocks(std::span<const GenBlock> blocks) {
    std::vector<std::uint8_t> out;
    out.reserve(blocks.size() * 528);
    for (const GenBlock& b : blocks) {
        const auto bytes = b.Bytes();
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed, so this one check reports it too.
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

void WriteBlocks(const std::filesystem::path& path, std::span<const GenBlock> blocks) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    for (const GenBlock& b : blocks) {
        const auto bytes = b.Bytes();
        f.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    }
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace testsupport
