#pragma once
// Builds accumulated-information files for tests and benchmarks: station memory laid out by
// address (page bytes stepped over), cut into 528-byte blocks with headers of either layout.
// Written independently of the import code so that the two check each other.
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

enum class GenLayout { L103, L104 };

struct GenDate {
    int day = 1;
    int month = 1;
    int year = 2010; // stored as the byte year - 0x0700 (2001 -> 0xD1)
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct GenRecord {
    std::uint8_t code = 0;
    GenLayout layout = GenLayout::L103;
    int pad = 0;  // layout 104 only
    int well = 0; // layout 104 only
    GenDate date;
    std::vector<std::uint8_t> data; // member bytes between the date fields and the checksum
    bool badChecksum = false;
};

// The record's bytes, checksum last (the sum of the others modulo 256, off by one when bad).
std::vector<std::uint8_t> EncodeRecord(const GenRecord& record);

// The bytes the import stores for a record: code, data bytes and checksum, upper-case hex.
std::string StoredHex(const GenRecord& record);

struct GenHeader {
    bool layoutB = false;
    std::uint8_t type = 1;
    int po = 205; // layout A keeps it as two nibbles: po / 100 and po % 100, each below 16
    std::uint8_t dev = 0x36;
    int log = 1;
    std::uint8_t pzu = 0;
    int base = 0;
    int start = 0;
    std::uint8_t wrap = 0;
};

std::array<std::uint8_t, 16> EncodeHeader(const GenHeader& header);

struct GenBlock {
    GenHeader header;
    std::array<std::uint8_t, 512> data{};
    std::vector<std::uint8_t> Bytes() const; // 528 bytes
};

// Device memory from `base` on. Appending steps over page bytes (address mod 64 = 0), which
// keep `pageValue`; untouched bytes keep `fill`.
class MemoryImage {
public:
    explicit MemoryImage(int base = 0, std::uint8_t fill = 0xFF, std::uint8_t pageValue = 0x00);

    int Base() const { return base_; }
    int End() const { return next_; } // next free address

    // Places bytes from the next free address on; returns the address of the first one.
    int Append(std::span<const std::uint8_t> bytes);
    int AppendRecord(const GenRecord& record);
    // Leaves fill bytes up to `address` (page bytes are never the first byte of anything).
    void SkipTo(int address);
    void Poke(int address, std::uint8_t value);
    std::uint8_t At(int address) const;

    // Blocks of 512 bytes from the base on, enough to hold everything appended; each header
    // is `prototype` with its own base address.
    std::vector<GenBlock> Blocks(const GenHeader& prototype) const;

private:
    void Grow(int address);
    int base_;
    int next_;
    std::uint8_t fill_;
    std::uint8_t pageValue_;
    std::vector<std::uint8_t> bytes_;
};

// Offset in the file of data byte `m` of the block at `blockIndex` (blocks of 528 bytes).
long FileOffset(int blockIndex, int m);

// Station memory for a file of about `fileBytes`: records of codes 0x10 and 0x11, both layouts,
// two seconds apart from `clock` on (which is moved past the last one), half of them (layout 104)
// for pads 2 and 4 with wells 0 to 6 and the other half for pad 0, well 0; the blocks follow
// each other in memory. The benchmarks build their files and databases from it. `records` gets
// the number of records.
std::vector<GenBlock> StationHistory(std::size_t fileBytes, std::time_t& clock,
                                     std::size_t* records = nullptr);
// The same from 1 January 2012 on.
std::vector<GenBlock> StationHistory(std::size_t fileBytes, std::size_t* records = nullptr);
// One station's download of about `fileBytes`: the same records, those of layout 104 all for
// its `pad` and `well`, in blocks of device number `log`.
std::vector<GenBlock> WellHistory(std::size_t fileBytes, std::time_t& clock, int log, int pad,
                                  int well);

// Station memory whose block ends cut records: the end of block i cuts a record after
// `cuts[i]` of its bytes (page bytes not counted), so `cuts.size()` + 1 blocks from `base` on.
// The record cut is `cut`; `filler` records fill the rest, with at most a few fill bytes before
// each cut record. Every record gets a date of its own from `clock` on (2 s apart, `clock`
// is moved past the last one) and its first data byte counts the records from 0x20 on.
struct CutMemory {
    std::vector<GenBlock> blocks;
    std::vector<GenRecord> records; // in address order
    std::vector<int> starts;        // address of each record's first byte
};
CutMemory CutChain(const GenHeader& header, int base, std::span<const int> cuts,
                   const GenRecord& cut, const GenRecord& filler, std::time_t& clock);

std::vector<std::uint8_t> JoinBlocks(std::span<const GenBlock> blocks);
void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void WriteBlocks(const std::filesystem::path& path, std::span<const GenBlock> blocks);

} // namespace testsupport
