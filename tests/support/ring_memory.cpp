/*
 * Simulates station memories in which records are written round a ring of 512-byte blocks, and
 * works out which records a download must yield. RingStation makes random records and hands them
 * to its RingMemory objects, which keep the bytes and, beside them, the id of the record owning
 * each byte. Download() copies blocks into snapshots together with the record parts still intact
 * in them, and Held() joins those parts into the expected rows. The ownership table is what lets a
 * test tell a whole record from a partly overwritten one.
 */
#include "tests/support/ring_memory.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testsupport {

namespace {

// The first byte of each 64 is a page byte, which carries no record data.
bool PageAddress(int address) {
    return address % 64 == 0;
}

GenDate DateAt(std::time_t clock) {
    std::tm d{};
    gmtime_r(&clock, &d);
    return {d.tm_mday, d.tm_mon + 1, d.tm_year + 1900, d.tm_hour, d.tm_min, d.tm_sec};
}

std::string DateText(const GenDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second);
    return text;
}

} // namespace

// Memory starts as 0xFF with owner -1, meaning that no record holds the byte. A base on a block
// boundary keeps blocks and 64-byte pages aligned.
RingMemory::RingMemory(const GenHeader& header, int base, int blocks)
    : header_(header), base_(base), blocks_(blocks),
      bytes_(static_cast<std::size_t>(blocks) * 512, 0xFF),
      owner_(static_cast<std::size_t>(blocks) * 512, -1), pointer_(base) {
    if (base % 512 != 0 || blocks < 2)
        throw std::invalid_argument("a ring of whole blocks, two at least");
}

void RingMemory::Write(const GenRecord& record) {
    const std::vector<std::uint8_t> bytes = EncodeRecord(record);
    const int end = base_ + blocks_ * 512;
    // Lists the addresses the record would take from a starting point, passing over page bytes.
    // The list comes out short when the ring ends first.
    auto place = [&](int from) {
        std::vector<int> addresses;
        for (int a = from; addresses.size() < bytes.size() && a < end; ++a) {
            if (!PageAddress(a))
                addresses.push_back(a);
        }
        return addresses;
    };
    std::vector<int> addresses = place(pointer_);
    // A record is not split across the end of the ring: it starts again at the base, and the
    // unused tail keeps its old bytes but counts as written.
    if (addresses.size() < bytes.size()) {
        writtenSince_ += end - pointer_;
        pointer_ = base_;
        addresses = place(pointer_);
    }
    const int id = static_cast<int>(records_.size());
    // Everything from the pointer to the last byte loses its old owner, page bytes included. With
    // base 0 and the pointer at 60, ten bytes go to 60-63 and 65-70, 64 becomes zero, and the
    // pointer moves to 71.
    for (int a = pointer_; a <= addresses.back(); ++a) {
        const auto at = static_cast<std::size_t>(a - base_);
        owner_[at] = -1;
        bytes_[at] = 0x00; // a page byte crossed
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto at = static_cast<std::size_t>(addresses[i] - base_);
        bytes_[at] = bytes[i];
        owner_[at] = id;
    }
    writtenSince_ += addresses.back() + 1 - pointer_;
    pointer_ = addresses.back() + 1;
    records_.push_back({record, std::move(addresses)});
}

// Compares only the first and last byte, so it relies on a record spanning no more than two
// blocks.
int RingMemory::Parts(int id) const {
    const Written& w = records_[static_cast<std::size_t>(id)];
    return BlockOf(w.addresses.front()) == BlockOf(w.addresses.back()) ? 1 : 2;
}

RingSnapshot RingMemory::Snapshot(int memoryIndex, int block) const {
    RingSnapshot s;
    s.memory = memoryIndex;
    s.block.header = header_;
    const int first = base_ + block * 512;
    // The header holds just the low 16 bits of the address: 0x10200 becomes 0x0200.
    s.block.header.base = first & 0xFFFF;
    const auto from = static_cast<std::size_t>(block) * 512;
    std::copy_n(bytes_.begin() + static_cast<long>(from), 512, s.block.data.begin());
    std::set<int> ids(owner_.begin() + static_cast<long>(from),
                      owner_.begin() + static_cast<long>(from + 512));
    ids.erase(-1);
    for (const int id : ids) {
        const Written& w = records_[static_cast<std::size_t>(id)];
        // Only the bytes in this block are judged; the other half of a split record is judged by
        // the snapshot of its own block. Part 0 holds the record's first byte, part 1 is the
        // continuation.
        const bool intact = std::all_of(w.addresses.begin(), w.addresses.end(), [&](int a) {
            return BlockOf(a) != block || owner_[static_cast<std::size_t>(a - base_)] == id;
        });
        if (intact)
            s.parts.emplace_back(id, BlockOf(w.addresses.front()) == block ? 0 : 1);
    }
    return s;
}

std::vector<RingSnapshot> RingMemory::Download(int memoryIndex,
                                               const std::function<void()>& between) {
    // After a record that fills the ring to its end, the pointer stands one past the last block,
    // hence the cap. It is evaluated afresh on each pass, because `between` may write more.
    const auto current = [&] { return std::min(BlockOf(pointer_), blocks_ - 1); };
    // With 4 blocks the limit is 1536 bytes. From there on reading starts at the block after the
    // current one, the oldest; below it, at the block where the last download ended, which may
    // have been filled further since.
    const bool lapped = writtenSince_ >= (blocks_ - 1) * 512;
    int block = lapped ? (current() + 1) % blocks_ : lastEnd_;
    writtenSince_ = 0; // what is written while it reads counts for the next download
    std::vector<RingSnapshot> out;
    for (;;) {
        out.push_back(Snapshot(memoryIndex, block));
        // The size limit ends the loop when writing keeps moving the current block ahead: at most
        // one snapshot more than there are blocks.
        if (block == current() || static_cast<int>(out.size()) > blocks_)
            break;
        if (between)
            between();
        block = (block + 1) % blocks_;
    }
    lastEnd_ = block;
    return out;
}

RingStation::RingStation(std::uint32_t seed, const std::vector<GenHeader>& devices, int base,
                         int blocks, std::time_t clock)
    : random_(seed), clock_(clock) {
    for (const GenHeader& header : devices)
        memories_.emplace_back(header, base, blocks);
}

// Draws a record dated by the station's clock. Device 0x4D gets code 0x50; others get 0x11 with 12
// data bytes one time in three, else 0x10 with 2. Layout L104 also carries a pad and a well: log 3
// gives pad 30 or 31.
GenRecord RingStation::Next(const GenHeader& header) {
    auto pick = [&](int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); };
    GenRecord r;
    const bool converter = header.dev == 0x4D;
    r.code = converter ? 0x50 : (pick(3) == 0 ? 0x11 : 0x10);
    r.layout = pick(2) == 0 ? GenLayout::L103 : GenLayout::L104;
    if (r.layout == GenLayout::L104) {
        r.pad = header.log * 10 + pick(2);
        r.well = 1 + pick(4);
    }
    r.date = DateAt(clock_);
    r.data.resize(r.code == 0x11 ? 12 : 2);
    for (std::uint8_t& b : r.data)
        b = static_cast<std::uint8_t>(random_());
    return r;
}

// The count is per memory on average only, as Write() picks the memory at random for each record.
void RingStation::Live(int perDay) {
    Write(perDay * static_cast<int>(memories_.size()));
}

void RingStation::Write(int count) {
    for (int i = 0; i < count; ++i) {
        // Now and then several records in one second.
        if (random_() % 10 >= 3)
            clock_ += 1 + static_cast<std::time_t>(random_() % 5);
        RingMemory& m = memories_[random_() % memories_.size()];
        GenRecord r = Next(m.Header());
        r.data[0] = static_cast<std::uint8_t>(m.Records()); // no two alike in one second
        m.Write(r);
    }
}

// Rows come memory by memory in order of writing. A record counts only if all its parts were
// captured intact, though the halves may come from different snapshots.
std::vector<std::string>
RingStation::Held(const std::vector<const RingSnapshot*>& snapshots) const {
    // Sets of record id and part, one for each memory, so a block read twice adds nothing.
    std::vector<std::set<std::pair<int, int>>> parts(memories_.size());
    for (const RingSnapshot* s : snapshots)
        parts[static_cast<std::size_t>(s->memory)].insert(s->parts.begin(), s->parts.end());
    std::vector<std::string> rows;
    for (std::size_t m = 0; m < memories_.size(); ++m) {
        const RingMemory& ring = memories_[m];
        for (int id = 0; id < ring.Records(); ++id) {
            bool whole = true;
            for (int part = 0; part < ring.Parts(id); ++part)
                whole = whole && parts[m].contains({id, part});
            if (!whole)
                continue;
            const GenRecord& r = ring.Record(id);
            const bool l104 = r.layout == GenLayout::L104;
            rows.push_back(std::to_string(ring.Header().dev) + "|" +
                           std::to_string(ring.Header().log) + "|" +
                           std::to_string(l104 ? r.pad : 0) + "|" +
                           std::to_string(l104 ? r.well : 0) + "|" + DateText(r.date) + "|" +
                           std::to_string((ring.Start(id) & 0xFFFF) - 1) + "|" + StoredHex(r));
        }
    }
    return rows;
}

} // namespace testsupport
