#pragma once
// A station's life as its downloads show it: each device writes its records in time order into
// a ring of blocks (page bytes stepped over, records cut by block ends wherever they fall), and
// each download reads the blocks from the one where the last download ended (from the oldest
// one when the ring has lapped since) up to the one being written. The station may write while
// it is read: a record can land in a block the download read before, which it then reads again
// at its end. For every record it knows which downloads hold which part of it intact, so that
// an import of any choice of the downloads can be checked against what they hold.
// Written independently of the import code so that the two check each other.
#include "tests/support/aifile_gen.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A block as one download read it, with the parts of records it holds intact.
struct RingSnapshot {
    int memory = 0;
    GenBlock block;
    std::vector<std::pair<int, int>> parts; // (record, 0 for its first block, 1 for its second)
};

class RingMemory {
public:
    // `blocks` blocks of 512 bytes from `base` on (addresses past 0xFFFF go on from 0 in the
    // headers), erased at first.
    RingMemory(const GenHeader& header, int base, int blocks);

    // Writes the record at the write pointer; a record that would pass the ring's end starts
    // again at its first byte (memory does not go on there), leaving what the last lap left.
    void Write(const GenRecord& record);
    // The blocks from the one where the last download ended to the one being written, a lap
    // and a block at most; the next download starts at the last of them. `between` runs after
    // each block but the last: what the station writes while it is read.
    std::vector<RingSnapshot> Download(int memoryIndex, const std::function<void()>& between = {});

    const GenHeader& Header() const { return header_; }
    // Record `id`: what it is, where it starts and in how many blocks it lies.
    const GenRecord& Record(int id) const { return records_[static_cast<std::size_t>(id)].record; }
    int Start(int id) const { return records_[static_cast<std::size_t>(id)].addresses.front(); }
    int Parts(int id) const;
    int Records() const { return static_cast<int>(records_.size()); }

private:
    struct Written {
        GenRecord record;
        std::vector<int> addresses; // ring addresses of its bytes, page bytes left out
    };
    int BlockOf(int address) const { return (address - base_) / 512; }
    RingSnapshot Snapshot(int memoryIndex, int block) const;

    GenHeader header_;
    int base_;
    int blocks_;
    std::vector<std::uint8_t> bytes_;
    std::vector<int> owner_; // record id per byte, -1 for none
    std::vector<Written> records_;
    int pointer_;
    int lastEnd_ = 0;      // block where the last download ended
    int writtenSince_ = 0; // bytes written since the last download
};

// Several devices' rings at the same addresses and a clock; records of both layouts, with random
// data, a few of them in one second (the converter writes several a second).
class RingStation {
public:
    RingStation(std::uint32_t seed, const std::vector<GenHeader>& devices, int base, int blocks,
                std::time_t clock);

    // A day of records of every device, `perDay` on average.
    void Live(int perDay);
    // `count` records of any of the devices.
    void Write(int count);
    std::vector<RingMemory>& Memories() { return memories_; }
    const std::vector<RingMemory>& Memories() const { return memories_; }
    std::mt19937& Random() { return random_; }

    // What the import must store for the records whose every part lies intact in one of
    // `snapshots`: "Dev|Log|pad|well|code|date|AdrPzu|Buf", one row per record.
    std::vector<std::string> Held(const std::vector<const RingSnapshot*>& snapshots) const;

private:
    GenRecord Next(const GenHeader& header);

    std::mt19937 random_;
    std::vector<RingMemory> memories_;
    std::time_t clock_;
};

} // namespace testsupport
