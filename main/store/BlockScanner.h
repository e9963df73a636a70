#pragma once
// Record recognition over the blocks of accumulated-information files: records, stray bytes and
// the halves of records that a block end cuts. No I/O: records go to a sink.
#include "main/store/DataBlock.h"
#include "main/store/Fragments.h"
#include "platform/datetime.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace info {

class TCfg;

// What the recognition needs of a buffer.
struct RecordType {
    int number = 0;  // Id_buf
    int size = 0;    // layout 104 length less 4
    int size103 = 0; // layout 103 length
};

// Record codes to record types, built once per run: the first buffer whose record code matches
// wins, as with the description's own lookup.
class CodeTable {
public:
    CodeTable() = default;
    explicit CodeTable(const TCfg& cfg);
    void Set(std::uint8_t code, const RecordType& type);
    const RecordType* Find(std::uint8_t code) const {
        return types_[code] ? &*types_[code] : nullptr;
    }
    // The longest record of any type that ed_blok can hold.
    int LongestRecord() const { return longest_; }

private:
    std::array<std::optional<RecordType>, 256> types_;
    int longest_ = 0;
};

// One row for ed_blok, before the pad, well and block keys are looked up.
struct FoundRecord {
    int pad = 0;
    int well = 0;
    int bufId = 0;
    int pzu = 0;
    int adrPzu = 0;
    std::int64_t adrSrc = 0;
    int fileId = 0;   // the file that holds the record's first byte
    MemoryKey memory; // its block's device and number are the station block's
    platform::DateTime dt;
    std::string buf;
};

class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void Store(const FoundRecord& record) = 0;
};

// What a scan needs from its surroundings: the stop flags and a chance for the interface to
// process its messages.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    virtual bool Stopped() const = 0;
    virtual void Pump() = 0;
};

// Record recognition over the blocks of the files of one run, with the pending stray bytes and
// the millisecond rule of the converter. A record that a block end cuts is joined from its two
// halves whichever comes first, through the fragment store: a half waits there for the other,
// and a join is made only when it is proven (JoinProven).
class BlockScanner {
public:
    // With a store of its own, which lives as long as the scanner.
    BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control);
    BlockScanner(const CodeTable& codes, FragmentStore& fragments, RecordSink& sink,
                 ScanControl& control);

    // `fileId` goes with the records and the fragments of the file's blocks. A file read to
    // its end before (`readBefore`) met what waited then: read again, it retires none of the
    // halves that wait but its own.
    void BeginFile(int fileId = 0, bool readBefore = false);
    void ScanBlock(const BlockHeader& header, std::span<const std::uint8_t> data,
                   std::int64_t blockOffset);
    void EndFile();

private:
    struct Candidate {
        enum Outcome { Stray, NeedMore, Valid } outcome = Stray;
        RecordLayout layout = RecordLayout::None;
        std::size_t span = 0;
    };
    using Bytes = std::vector<std::uint8_t>;

    static Candidate Examine(std::span<const std::uint8_t> bytes, std::span<const int> addresses,
                             std::size_t from, const RecordType& type, Bytes& record);
    const RecordType* TypeAt(int dev, std::uint8_t code) const;
    void ScanRecords();
    struct Join {
        const RecordType* type;
        RecordLayout layout;
        std::size_t span;
    };
    std::optional<Join> ProvenJoin(const Fragment& tail, const Fragment& head, int dev);
    void StoreJoin(const FragmentKey& key, std::size_t index, const Fragment& tail,
                   const Fragment& head, const Join& join);
    void RetireRivals(const FragmentKey& tailKey, const Fragment& tail, const Fragment& head);
    void RetireOverwritten();
    Bytes HeadBytes() const;
    Fragment HeadHere();
    Fragment TailHere(std::size_t m) const;
    std::optional<platform::DateTime> NextRecordTime(std::size_t from);
    std::size_t PositionAfter(std::size_t count) const;
    template <class DateOf> std::optional<std::size_t> Best(const FragmentKey& key, DateOf dateOf);
    std::optional<std::size_t> JoinWaitingTail();
    bool JoinWaitingHead(std::size_t m);
    Candidate ExamineJoined(std::span<const std::uint8_t> first, std::span<const std::uint8_t> rest,
                            const RecordType& type);
    void DecideHead(std::size_t m);
    void KeepTail(std::size_t m);
    void Stray(std::size_t m);
    void StoreUnknown();
    void StoreRecord(std::span<const std::uint8_t> record, RecordLayout layout,
                     const RecordType& type, const MemoryKey& memory, int fileId,
                     std::int64_t adrSrc, int address);
    platform::DateTime Stamp(int dev, const RecordDate& date);

    const CodeTable& codes_;
    std::unique_ptr<FragmentStore> ownFragments_;
    FragmentStore& fragments_;
    RecordSink& sink_;
    ScanControl& control_;
    int fileId_ = 0;
    bool readBefore_ = false;
    int file_ = 0; // files begun in this run
    Bytes pending_;
    std::int64_t pendingOffset_ = 0;
    int pendingAddress_ = 0;
    bool noRecordYet_ = true;
    bool headDecided_ = false;
    platform::DateTime previous_; // time of day 00:00:00.000 at the start of a run
    // Times for the halves: the last record in memory order (carried into the next block of
    // memory when this file brings it next), the first record of the current block, and the
    // newest record of each memory in this file, as it was when the current block began.
    std::optional<platform::DateTime> lastTime_;
    std::optional<platform::DateTime> blockFirst_;
    std::map<MemoryKey, platform::DateTime> newest_;
    std::optional<platform::DateTime> blockFloor_;
    MemoryKey previousMemory_;
    int prevEndKey_ = -1; // address after the previous block of this file

    // The current block.
    MemoryKey memory_;
    std::int64_t blockOffset_ = 0;
    std::array<std::uint8_t, kDataSize> block_{};
    std::array<int, kDataSize> addresses_{};
    Bytes record_;   // copy of the candidate, page bytes left out
    Bytes probe_;    // a record looked at ahead
    Bytes keptTail_; // the tail this block left waiting
    Bytes joined_;   // a joined record
    Bytes joinedRun_;
    std::vector<int> joinedAddresses_;
};

} // namespace info
