#pragma once
// Record recognition over the blocks of accumulated-information files: records, stray bytes and
// the halves of records that a block end cuts. No I/O: records go to a sink.
#include "main/store/DataBlock.h"
#include "main/store/Fragments.h"
#include "platform/datetime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// Records stored before, as evidence against a join: a record written over the place of one
// half after the other half was read (or after the record the two would make), and before this
// half was read, shows that this half no longer held that record's bytes.
class StoredRecords {
public:
    virtual ~StoredRecords() = default;
    // Calls `each` with the first address and Buf of the stored records of `memory` dated
    // after `after` and no later than `upTo` (whole seconds), until it returns true; returns
    // whether it did.
    virtual bool Any(const MemoryKey& memory, const platform::DateTime& after,
                     const platform::DateTime& upTo,
                     const std::function<bool(int address, std::string_view buf)>& each) = 0;
    // Whether the record of `memory` with this first address, date (whole seconds) and Buf is
    // stored.
    virtual bool Holds(const MemoryKey& memory, int address, const platform::DateTime& date,
                       std::string_view buf) = 0;
};

// Record recognition over the blocks of the files of one run, with the pending stray bytes and
// the millisecond rule of the converter. A record that a block end cuts is joined from its two
// halves whichever comes first, through the fragment store. Blocks of one file are one reading
// of the memory: their halves join on the record check alone, in either order. Halves of
// different readings join when the file ends, when the record check passes and nothing stands
// against it: a date outside the records around the halves, or a record stored over one half's
// place after the other was read, or between the record and the ones around it. A join that
// would only make a record stored already takes no halves: they may be twins of the halves that
// made it, and they may begin or end other records. Of several partners the one read nearest in
// time wins, and two that make different records leave both waiting.
class BlockScanner {
public:
    // With a store of its own, which lives as long as the scanner.
    BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control);
    BlockScanner(const CodeTable& codes, FragmentStore& fragments, RecordSink& sink,
                 ScanControl& control, StoredRecords* stored = nullptr);

    // `fileId` goes with the records and the fragments of the file's blocks.
    void BeginFile(int fileId = 0);
    void ScanBlock(const BlockHeader& header, std::span<const std::uint8_t> data,
                   std::int64_t blockOffset);
    // Ends a file: its halves get the time of its reading and meet the halves of other
    // readings.
    void EndFile();

private:
    struct Candidate {
        enum Outcome { Stray, NeedMore, Valid } outcome = Stray;
        RecordLayout layout = RecordLayout::None;
        std::size_t span = 0;
    };
    using Bytes = std::vector<std::uint8_t>;
    // The record two halves make.
    struct Join {
        const RecordType* type = nullptr;
        RecordLayout layout = RecordLayout::None;
        Bytes record;
        platform::DateTime date; // whole seconds
        // The record right after the rest in the head's bytes, when one is there.
        std::optional<platform::DateTime> after;
    };
    // A partner for a half, and the record the two make.
    struct Choice {
        std::size_t index;
        Join join;
        std::int64_t distance;
    };
    // Addresses [from, from + length), 16-bit.
    struct Place {
        int from = 0;
        int length = 0;
    };

    static Candidate Examine(std::span<const std::uint8_t> bytes, std::span<const int> addresses,
                             std::size_t from, const RecordType& type, Bytes& record);
    const RecordType* TypeAt(int dev, std::uint8_t code) const;
    void ScanRecords();
    Candidate ExamineJoined(std::span<const std::uint8_t> first, std::span<const std::uint8_t> rest,
                            const RecordType& type);
    std::optional<Join> Fit(const Fragment& tail, const Fragment& head, int dev, bool oneReading);
    std::optional<platform::DateTime> RecordAfter(std::span<const std::uint8_t> bytes,
                                                  std::size_t from, int dev);
    bool OneReading(const Fragment& tail, const Fragment& head, const FragmentKey& key) const;
    bool Refuted(const FragmentKey& tailKey, const Fragment& tail, const Fragment& head,
                 const Join& join);
    bool WrittenOver(const MemoryKey& memory, const Place& place,
                     const std::optional<platform::DateTime>& read,
                     const std::optional<platform::DateTime>& otherRead, const Join& join,
                     int first);
    bool WrittenBetween(const MemoryKey& memory, const platform::DateTime& first,
                        const platform::DateTime& last);
    int SpanOf(int address, std::string_view buf) const;
    platform::DateTime Complete(const FragmentKey& tailKey, const Fragment& tail, const Join& join);
    void Read(const MemoryKey& memory, const platform::DateTime& stamp);
    Bytes HeadBytes() const;
    const Fragment& HeadHere();
    std::size_t DataByteFrom(std::size_t p) const;
    bool ErasedFrom(std::size_t p) const;
    Fragment TailHere(std::size_t m) const;
    std::optional<platform::DateTime> NewestSoFar() const;
    std::optional<int> FirstRecord();
    std::size_t PositionAfter(std::size_t count) const;
    std::optional<std::size_t> RestAtStart();
    void TailAtEnd(std::size_t m);
    static bool Waits(const Fragment& f) { return f.joined.empty(); }
    void JoinOwn(const FragmentKey& key);
    void JoinAcross(const FragmentKey& key);
    std::optional<Join> Across(const FragmentKey& tailKey, const Fragment& tail,
                               const Fragment& head);
    bool Stored(const MemoryKey& memory, const Fragment& tail, const Join& join);
    std::optional<Choice> BestPartner(const FragmentKey& key, const Fragment& half);
    bool JoinOneAcross(const FragmentKey& key, std::size_t index);
    void JoinedAcross(const FragmentKey& key, std::size_t index, std::size_t partner,
                      const Join& join);
    bool StandIn(const FragmentKey& key, std::size_t index);
    static std::int64_t ReadingDistance(const Fragment& a, const Fragment& b);
    void DecideHead(std::size_t m);
    void Stray(std::size_t m);
    void StoreUnknown();
    platform::DateTime StoreRecord(std::span<const std::uint8_t> record, RecordLayout layout,
                                   const RecordType& type, const MemoryKey& memory, int fileId,
                                   std::int64_t adrSrc, int address,
                                   const std::optional<platform::DateTime>& previous);

    const CodeTable& codes_;
    std::unique_ptr<FragmentStore> ownFragments_;
    FragmentStore& fragments_;
    RecordSink& sink_;
    ScanControl& control_;
    StoredRecords* stored_ = nullptr;
    int fileId_ = 0;
    int file_ = 0; // files begun in this run
    Bytes pending_;
    std::int64_t pendingOffset_ = 0;
    int pendingAddress_ = 0;
    bool noRecordYet_ = true;
    bool headDecided_ = false;
    bool headWaits_ = false;       // the current block's head was added to the store
    std::optional<Fragment> head_; // the current block's, once made
    // The last record stored from the current block, and the position after it: the
    // millisecond rule goes on from it.
    std::optional<platform::DateTime> blockLast_;
    std::size_t blockLastEnd_ = 0;
    // Of this file: the newest record of each memory (whole seconds), and how often each block
    // start and end address came (a file that holds one twice is more than one reading there).
    std::map<MemoryKey, platform::DateTime> newest_;
    std::map<std::pair<MemoryKey, int>, int> starts_, ends_;

    // The current block.
    MemoryKey memory_;
    std::int64_t blockOffset_ = 0;
    std::array<std::uint8_t, kDataSize> block_{};
    std::array<int, kDataSize> addresses_{};
    Bytes record_; // copy of the candidate, page bytes left out
    Bytes probe_;  // a record looked at ahead
    Bytes joined_; // a joined record
    Bytes joinedRun_;
    std::vector<int> joinedAddresses_;
};

} // namespace info
