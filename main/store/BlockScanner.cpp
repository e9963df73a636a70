#include "main/store/BlockScanner.h"

#include "main/store/O_cfg.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace info {

// ---------------------------------------------------------------- record codes

CodeTable::CodeTable(const TCfg& cfg) {
    for (int code = 0; code < 256; ++code) {
        int index = 0;
        if (!cfg.FindBuf(code, index))
            continue;
        const TBufPar& buf = *cfg.Bufs[static_cast<std::size_t>(index)];
        Set(static_cast<std::uint8_t>(code), RecordType{buf.number, buf.size, buf.size103});
    }
}

void CodeTable::Set(std::uint8_t code, const RecordType& type) {
    types_[code] = type;
    if (StorableLength(RecordLayout::L103, type.size103))
        longest_ = std::max(longest_, type.size103);
    if (StorableLength(RecordLayout::L104, type.size + 4))
        longest_ = std::max(longest_, type.size + 4);
}

// ---------------------------------------------------------------- block scan

namespace {

// A fragment's bytes come without their page bytes, so they take an address that is none.
constexpr int kPlainAddress = 1;

platform::DateTime Seconds(const RecordDate& d) {
    return {d.year, d.month, d.day, d.hour, d.minute, d.second, 0};
}

} // namespace

BlockScanner::BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control)
    : codes_(codes), ownFragments_(std::make_unique<FragmentStore>()), fragments_(*ownFragments_),
      sink_(sink), control_(control) {}

BlockScanner::BlockScanner(const CodeTable& codes, FragmentStore& fragments, RecordSink& sink,
                           ScanControl& control)
    : codes_(codes), fragments_(fragments), sink_(sink), control_(control) {}

void BlockScanner::BeginFile(int fileId, bool readBefore) {
    fileId_ = fileId;
    readBefore_ = readBefore;
    ++file_;
    pending_.clear();
    newest_.clear();
    prevEndKey_ = -1;
}

void BlockScanner::ScanBlock(const BlockHeader& header, std::span<const std::uint8_t> data,
                             std::int64_t blockOffset) {
    if (data.size() < static_cast<std::size_t>(kDataSize))
        throw std::invalid_argument("a block holds 512 data bytes");
    memory_ = MemoryKey::Of(header);
    blockOffset_ = blockOffset;
    std::copy_n(data.begin(), kDataSize, block_.begin());
    for (int m = 0; m < kDataSize; ++m)
        addresses_[static_cast<std::size_t>(m)] = ByteAddress(header, m);
    pending_.clear();
    noRecordYet_ = true;
    headDecided_ = false;
    keptTail_.clear();
    blockFirst_.reset();
    // The record before the first one of this block is the last of the block before it in
    // memory, when this file brought that block just now.
    if (!(memory_ == previousMemory_ && CarryKey(addresses_[0]) == prevEndKey_))
        lastTime_.reset();
    const auto newest = newest_.find(memory_);
    blockFloor_ = newest == newest_.end() ? std::nullopt : std::optional(newest->second);

    ScanRecords();
    RetireOverwritten();
    previousMemory_ = memory_;
    prevEndKey_ = CarryKey(addresses_[kDataSize - 1] + 1);
}

void BlockScanner::ScanRecords() {
    std::size_t m = 0;
    if (const std::optional<std::size_t> resume = JoinWaitingTail()) {
        // The block's first bytes ended the joined record. They count as its leading bytes, as
        // when they wait for the record they end, so that the rows of stray bytes come out the
        // same whichever half comes first.
        headDecided_ = true;
        noRecordYet_ = true;
        for (; m < *resume; ++m) {
            if (!IsPageByte(addresses_[m]))
                Stray(m);
        }
    }
    for (; m < kDataSize; ++m) {
        if (control_.Stopped())
            return;
        if (IsPageByte(addresses_[m]))
            continue;
        const RecordType* type = TypeAt(memory_.dev, block_[m]);
        if (type == nullptr) {
            Stray(m);
            continue;
        }
        const Candidate c = Examine(block_, addresses_, m, *type, record_);
        if (c.outcome == Candidate::NeedMore) {
            DecideHead(m);
            if (!JoinWaitingHead(m))
                KeepTail(m);
            return; // the rest of the block belongs to the cut record
        }
        if (c.outcome != Candidate::Valid) {
            Stray(m);
            continue;
        }
        DecideHead(m);
        if (!pending_.empty()) {
            if (noRecordYet_)
                pending_.clear(); // leading bytes: the block's head keeps what may matter
            else
                StoreUnknown();
        }
        StoreRecord(record_, c.layout, *type, memory_, fileId_,
                    blockOffset_ + kHeaderSize + static_cast<std::int64_t>(m), addresses_[m]);
        m += c.span - 1;
    }
    DecideHead(kDataSize);
}

BlockScanner::Candidate BlockScanner::Examine(std::span<const std::uint8_t> bytes,
                                              std::span<const int> addresses, std::size_t from,
                                              const RecordType& type, Bytes& record) {
    std::array<std::uint8_t, kWindowSize> window{};
    std::size_t n = 0;
    for (std::size_t pos = from; pos < bytes.size() && n < window.size(); ++pos) {
        if (!IsPageByte(addresses[pos]))
            window[n++] = bytes[pos];
    }
    const RecordLayout layout = RecognizeLayout(std::span(window).first(n));
    if (layout == RecordLayout::None)
        return {n == window.size() ? Candidate::Stray : Candidate::NeedMore};
    const int length = layout == RecordLayout::L104 ? type.size + 4 : type.size103;
    // A record that ed_blok.Buf cannot hold whole is not taken for one.
    if (!StorableLength(layout, length))
        return {Candidate::Stray};
    record.resize(static_cast<std::size_t>(length));
    const std::size_t span = CopyRecord(bytes, addresses, from, record);
    if (span == 0)
        return {Candidate::NeedMore, layout};
    return {CheckRecord(record, layout) ? Candidate::Valid : Candidate::Stray, layout, span};
}

const RecordType* BlockScanner::TypeAt(int dev, std::uint8_t code) const {
    return InCodeRange(dev, code) ? codes_.Find(code) : nullptr;
}

// `first` followed by `rest`, both without page bytes, examined as one record from its first
// byte.
BlockScanner::Candidate BlockScanner::ExamineJoined(std::span<const std::uint8_t> first,
                                                    std::span<const std::uint8_t> rest,
                                                    const RecordType& type) {
    joinedRun_.assign(first.begin(), first.end());
    joinedRun_.insert(joinedRun_.end(), rest.begin(), rest.end());
    joinedAddresses_.assign(joinedRun_.size(), kPlainAddress);
    return Examine(joinedRun_, joinedAddresses_, 0, type, joined_);
}

// The record that `tail` and `head` make, when they make one and the join is proven; the
// record is left in joined_.
std::optional<BlockScanner::Join> BlockScanner::ProvenJoin(const Fragment& tail,
                                                           const Fragment& head, int dev) {
    const RecordType* type = TypeAt(dev, tail.bytes.front());
    if (type == nullptr)
        return std::nullopt;
    const Candidate c = ExamineJoined(tail.bytes, head.bytes, *type);
    if (c.outcome != Candidate::Valid)
        return std::nullopt;
    const Join join{type, c.layout, c.span};
    if (!JoinProven(tail, head, Seconds(ReadDate(joined_, c.layout))))
        return std::nullopt;
    return join;
}

// Stores the record of a proven join of the waiting fragment at `index` under `key` with the
// half this block holds, and retires what would join either half again.
void BlockScanner::StoreJoin(const FragmentKey& key, std::size_t index, const Fragment& tail,
                             const Fragment& head, const Join& join) {
    StoreRecord(joined_, join.layout, *join.type, memory_, tail.fileId, tail.fileOffset,
                tail.firstAddress);
    const FragmentKey tailKey = key.kind == FragmentKind::Tail ? key : key.Partner();
    fragments_.Remove(key, index);
    RetireRivals(tailKey, tail, head);
}

// Once a record is joined from `tail` and `head`, the halves still waiting at the same place
// that would be proven to join either of them are retired: a copy of the file that brought one
// of the two would join them and store another record for the same bytes.
void BlockScanner::RetireRivals(const FragmentKey& tailKey, const Fragment& tail,
                                const Fragment& head) {
    const int dev = tailKey.memory.dev;
    auto mine = [&](const Fragment& f) { return !readBefore_ || f.file == file_; };
    fragments_.RemoveIf(tailKey, [&](const Fragment& f) {
        return mine(f) && ProvenJoin(f, head, dev).has_value();
    });
    fragments_.RemoveIf(tailKey.Partner(), [&](const Fragment& f) {
        return mine(f) && ProvenJoin(tail, f, dev).has_value();
    });
}

// The block's first bytes without page bytes, as many as a record cut by the block before it
// could need, up to the wrap point, where memory goes on elsewhere.
BlockScanner::Bytes BlockScanner::HeadBytes() const {
    const auto limit = static_cast<std::size_t>(std::max(codes_.LongestRecord(), kWindowSize) - 1);
    Bytes bytes;
    for (std::size_t p = 0; p < kDataSize && bytes.size() < limit; ++p) {
        if (addresses_[p] != CarryKey(addresses_[0] + static_cast<int>(p)))
            break;
        if (!IsPageByte(addresses_[p]))
            bytes.push_back(block_[p]);
    }
    return bytes;
}

// This block's first bytes as a head, with the time of the block's first record, or, when it
// has none, the newest record its file held before it. The same whether the head waits for its
// tail or its tail waited for it, so that the order files come in decides nothing.
Fragment BlockScanner::HeadHere() {
    Fragment head;
    head.bytes = HeadBytes();
    head.file = file_;
    head.fileId = fileId_;
    head.blockOffset = blockOffset_;
    head.after = NextRecordTime(0);
    if (!head.after)
        head.before = blockFloor_;
    return head;
}

// The block position after `count` of its bytes, page bytes not counted.
std::size_t BlockScanner::PositionAfter(std::size_t count) const {
    std::size_t p = 0;
    for (std::size_t n = 0; p < kDataSize && n < count; ++p) {
        if (!IsPageByte(addresses_[p]))
            ++n;
    }
    return p;
}

// The date of the first record from position `from` on in the block.
std::optional<platform::DateTime> BlockScanner::NextRecordTime(std::size_t from) {
    for (std::size_t m = from; m < kDataSize; ++m) {
        if (IsPageByte(addresses_[m]))
            continue;
        const RecordType* type = TypeAt(memory_.dev, block_[m]);
        if (type == nullptr)
            continue;
        const Candidate c = Examine(block_, addresses_, m, *type, probe_);
        if (c.outcome == Candidate::NeedMore)
            return std::nullopt;
        if (c.outcome == Candidate::Valid)
            return Seconds(ReadDate(probe_, c.layout));
    }
    return std::nullopt;
}

// Of the fragments waiting under `key` that `date_of` proves, the best: one read from the block
// beside this one in this file, else the one whose times hold the record closest. nullopt when
// none is proven.
template <class DateOf>
std::optional<std::size_t> BlockScanner::Best(const FragmentKey& key, DateOf dateOf) {
    const FragmentStore::Bucket& waiting = fragments_.Waiting(key);
    std::optional<std::size_t> best;
    auto closeness = [&](const Fragment& f) {
        // A tail is closer the later its record before; a head the earlier its record after.
        if (key.kind == FragmentKind::Tail)
            return f.before ? f.before->msecs() : std::int64_t{0};
        return f.after ? -f.after->msecs() : (f.before ? f.before->msecs() : std::int64_t{0});
    };
    bool bestBeside = false;
    for (std::size_t i = waiting.size(); i-- > 0;) {
        const Fragment& f = waiting[i];
        // A file read again met its own halves the first time: what became of them stands.
        if ((readBefore_ && f.fileId == fileId_ && f.file != file_) || !dateOf(f))
            continue;
        const bool beside = f.file == file_ && (f.blockOffset == blockOffset_ - kBlockSize ||
                                                f.blockOffset == blockOffset_ + kBlockSize);
        if (!best || (beside && !bestBeside) ||
            (beside == bestBeside && closeness(f) > closeness(waiting[*best]))) {
            best = i;
            bestBeside = beside;
        }
    }
    return best;
}

// A record cut by the end of the block before this one in memory, from this file or an earlier
// one, is completed from this block's first bytes before anything else is looked at: its rest
// may hold bytes that pass for a record of their own, and no record needs to follow it. The rest
// is taken from the head's own bytes, as when the head waits for its tail. Returns where the
// scan goes on.
std::optional<std::size_t> BlockScanner::JoinWaitingTail() {
    const FragmentKey key{FragmentKind::Tail, memory_, CarryKey(addresses_[0])};
    if (fragments_.Waiting(key).empty())
        return std::nullopt;
    const Fragment head = HeadHere();
    const std::optional<std::size_t> best =
        Best(key, [&](const Fragment& tail) { return ProvenJoin(tail, head, memory_.dev); });
    if (!best)
        return std::nullopt;
    const Fragment tail = fragments_.Waiting(key)[*best];
    const Join join = *ProvenJoin(tail, head, memory_.dev); // the chosen one's record again
    StoreJoin(key, *best, tail, head, join);
    return PositionAfter(join.span > tail.bytes.size() ? join.span - tail.bytes.size() : 0);
}

// The record at m runs past the block end: the first bytes of the block after it in memory, from
// this file or an earlier one, may complete it.
bool BlockScanner::JoinWaitingHead(std::size_t m) {
    const FragmentKey key{FragmentKind::Head, memory_, CarryKey(addresses_[kDataSize - 1] + 1)};
    if (fragments_.Waiting(key).empty())
        return false;
    const Fragment tail = TailHere(m);
    const std::optional<std::size_t> best =
        Best(key, [&](const Fragment& head) { return ProvenJoin(tail, head, memory_.dev); });
    if (!best)
        return false;
    const Fragment head = fragments_.Waiting(key)[*best];
    StoreJoin(key, *best, tail, head, *ProvenJoin(tail, head, memory_.dev));
    return true;
}

// The bytes from m to the block end as a tail.
Fragment BlockScanner::TailHere(std::size_t m) const {
    Fragment tail;
    for (std::size_t p = m; p < kDataSize; ++p) {
        if (!IsPageByte(addresses_[p]))
            tail.bytes.push_back(block_[p]);
    }
    tail.firstAddress = addresses_[m];
    tail.fileId = fileId_;
    tail.fileOffset = blockOffset_ + kHeaderSize + static_cast<std::int64_t>(m);
    tail.file = file_;
    tail.before = lastTime_;
    tail.blockOffset = blockOffset_;
    return tail;
}

void BlockScanner::KeepTail(std::size_t m) {
    Fragment tail = TailHere(m);
    keptTail_ = tail.bytes;
    const FragmentKey key{FragmentKind::Tail, memory_, CarryKey(addresses_[kDataSize - 1] + 1)};
    fragments_.Add(key, std::move(tail));
    pending_.clear();
}

// A block not begun by a joined record may begin with the rest of a record cut by the block
// before it in memory: when bytes come before its first record, its first bytes wait for that
// block. Erased memory waits for nothing.
void BlockScanner::DecideHead(std::size_t m) {
    if (headDecided_)
        return;
    headDecided_ = true;
    std::size_t first = 0;
    while (first < m && IsPageByte(addresses_[first]))
        ++first;
    if (first >= m)
        return; // the block begins with a record
    Fragment head = HeadHere();
    if (head.bytes.empty() || Erased(head.bytes))
        return; // the wrap point follows a page byte at once, or nothing was written here yet
    const FragmentKey key{FragmentKind::Head, memory_, CarryKey(addresses_[0])};
    fragments_.Add(key, std::move(head));
}

// A block read with records newer than a waiting half of the same place, and other bytes there,
// is a later lap of the ring: it overwrote that half, whose other half will never come.
void BlockScanner::RetireOverwritten() {
    if (!blockFirst_ || readBefore_)
        return; // a file read again found what waits as it is now
    const platform::DateTime first = *blockFirst_;
    auto older = [&](const Fragment& f, const Bytes& here) {
        if (f.file == file_ && f.blockOffset == blockOffset_)
            return false;
        const std::optional<platform::DateTime>& t = f.after ? f.after : f.before;
        return t && *t < first && f.bytes != here;
    };
    const Bytes head = HeadBytes();
    fragments_.RemoveIf({FragmentKind::Head, memory_, CarryKey(addresses_[0])},
                        [&](const Fragment& f) { return older(f, head); });
    fragments_.RemoveIf({FragmentKind::Tail, memory_, CarryKey(addresses_[kDataSize - 1] + 1)},
                        [&](const Fragment& f) { return older(f, keptTail_); });
}

void BlockScanner::EndFile() {
    prevEndKey_ = -1;
}

void BlockScanner::Stray(std::size_t m) {
    if (pending_.empty()) {
        pendingOffset_ = blockOffset_ + kHeaderSize + static_cast<std::int64_t>(m);
        pendingAddress_ = addresses_[m];
    }
    pending_.push_back(block_[m]);
    if (pending_.size() > 100) {
        // Too long a run: dropped, and what follows is no longer the block's leading bytes (the
        // block's head keeps what may end a cut record).
        pending_.clear();
        noRecordYet_ = false;
    }
    control_.Pump();
}

void BlockScanner::StoreUnknown() {
    FoundRecord row;
    row.bufId = kUnknownBufId;
    row.pzu = memory_.pzu;
    row.adrPzu = pendingAddress_ - 1;
    row.adrSrc = pendingOffset_;
    row.fileId = fileId_;
    row.memory = memory_;
    row.dt = platform::DateTime{2000, 1, 1, 0, 0, 0, 0};
    row.buf = HexText(pending_);
    pending_.clear();
    sink_.Store(row);
}

void BlockScanner::StoreRecord(std::span<const std::uint8_t> record, RecordLayout layout,
                               const RecordType& type, const MemoryKey& memory, int fileId,
                               std::int64_t adrSrc, int address) {
    FoundRecord row;
    row.pad = RecordPad(record, layout);
    row.well = RecordWell(record, layout);
    row.bufId = type.number;
    row.pzu = memory.pzu;
    row.adrPzu = address - 1;
    row.adrSrc = adrSrc;
    row.fileId = fileId;
    row.memory = memory;
    row.dt = Stamp(memory.dev, ReadDate(record, layout));
    row.buf = StoredBuf(record, layout);
    pending_.clear();
    noRecordYet_ = false;
    lastTime_ = row.dt;
    if (!blockFirst_)
        blockFirst_ = row.dt;
    platform::DateTime& newest = newest_[memory];
    newest = std::max(newest, row.dt);
    sink_.Store(row);
    control_.Pump();
}

// The converter writes several records a second: they get 200 ms steps, up to 800.
platform::DateTime BlockScanner::Stamp(int dev, const RecordDate& d) {
    int msec = 0;
    if (dev == kDevConverter && d.hour == previous_.hour && d.minute == previous_.minute &&
        d.second == previous_.second)
        msec = previous_.msec < 800 ? previous_.msec + 200 : previous_.msec;
    previous_ = platform::DateTime{d.year, d.month, d.day, d.hour, d.minute, d.second, msec};
    return previous_;
}

} // namespace info
