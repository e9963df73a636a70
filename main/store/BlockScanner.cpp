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

void AppendAddresses(std::vector<int>& out, std::size_t count, std::span<const int> addresses) {
    if (addresses.empty())
        out.insert(out.end(), count, kPlainAddress);
    else
        out.insert(out.end(), addresses.begin(), addresses.end());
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
    fresh_.clear();
    pending_.clear();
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
        const RecordType* type = TypeAt(header.Dev, block_[m]);
        if (type == nullptr) {
            Stray(m);
            continue;
        }
        const Candidate c = Examine(block_, addresses_, m, *type, record_);
        if (c.outcome == Candidate::NeedMore) {
            DecideHead(m);
            if (!JoinWaitingHead(m, *type))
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

// `first` followed by `rest`, examined as one record from its first byte. Empty addresses stand
// for bytes without page bytes among them.
BlockScanner::Candidate BlockScanner::ExamineJoined(std::span<const std::uint8_t> first,
                                                    std::span<const int> firstAddresses,
                                                    std::span<const std::uint8_t> rest,
                                                    std::span<const int> restAddresses,
                                                    const RecordType& type) {
    joinedRun_.assign(first.begin(), first.end());
    joinedRun_.insert(joinedRun_.end(), rest.begin(), rest.end());
    joinedAddresses_.clear();
    AppendAddresses(joinedAddresses_, first.size(), firstAddresses);
    AppendAddresses(joinedAddresses_, rest.size(), restAddresses);
    return Examine(joinedRun_, joinedAddresses_, 0, type, joined_);
}

// The record that `tail` and `head` (both without page bytes) make, when they make one.
std::optional<BlockScanner::Joined> BlockScanner::Fit(const Bytes& tail, const Bytes& head,
                                                      int dev) {
    const RecordType* type = TypeAt(dev, tail.front());
    if (type == nullptr)
        return std::nullopt;
    const Candidate c = ExamineJoined(tail, {}, head, {}, *type);
    if (c.outcome != Candidate::Valid)
        return std::nullopt;
    return Joined{type, c};
}

// Once a record is joined from `tail` and `head`, the halves still waiting at the same place
// that would fit either of them are retired: a copy of the file that brought one of the two
// would join them and store another record for the same bytes.
void BlockScanner::RetireRivals(const FragmentKey& tailKey, const Bytes& tail, const Bytes& head) {
    const int dev = tailKey.memory.dev;
    auto mine = [&](const Fragment& f) { return !readBefore_ || f.file == file_; };
    fragments_.RemoveIf(tailKey,
                        [&](const Fragment& f) { return mine(f) && Fit(f.bytes, head, dev); });
    fragments_.RemoveIf(tailKey.Partner(),
                        [&](const Fragment& f) { return mine(f) && Fit(tail, f.bytes, dev); });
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

// A record cut by the end of the block before this one in memory, read earlier in this file, is
// completed from this block's first bytes before anything else is looked at: its rest may hold
// bytes that pass for a record of their own, and no record needs to follow it. Halves from
// before this file wait for its end, so that one of its own blocks comes first. Returns where
// the scan goes on.
std::optional<std::size_t> BlockScanner::JoinWaitingTail() {
    const FragmentKey key{FragmentKind::Tail, memory_, CarryKey(addresses_[0])};
    const FragmentStore::Bucket& waiting = fragments_.Waiting(key);
    for (std::size_t i = waiting.size(); i-- > 0;) {
        const Fragment& tail = waiting[i];
        const RecordType* type = TypeAt(memory_.dev, tail.bytes.front());
        if (tail.file != file_ || type == nullptr)
            continue;
        const Candidate c = ExamineJoined(tail.bytes, {}, block_, addresses_, *type);
        if (c.outcome != Candidate::Valid)
            continue;
        StoreRecord(joined_, c.layout, *type, memory_, tail.fileId, tail.fileOffset,
                    tail.firstAddress);
        const std::size_t used = c.span > tail.bytes.size() ? c.span - tail.bytes.size() : 0;
        const Bytes tailBytes = tail.bytes;
        fragments_.Remove(key, i);
        RetireRivals(key, tailBytes, HeadBytes());
        return used;
    }
    return std::nullopt;
}

// The record at m runs past the block end: the first bytes of the block after it in memory,
// read earlier in this file, may complete it.
bool BlockScanner::JoinWaitingHead(std::size_t m, const RecordType& type) {
    const FragmentKey key{FragmentKind::Head, memory_, CarryKey(addresses_[kDataSize - 1] + 1)};
    const FragmentStore::Bucket& waiting = fragments_.Waiting(key);
    for (std::size_t i = waiting.size(); i-- > 0;) {
        const Fragment& head = waiting[i];
        if (head.file != file_)
            continue;
        const Candidate c = ExamineJoined(std::span(block_).subspan(m),
                                          std::span(addresses_).subspan(m), head.bytes, {}, type);
        if (c.outcome != Candidate::Valid)
            continue;
        StoreRecord(joined_, c.layout, type, memory_, fileId_,
                    blockOffset_ + kHeaderSize + static_cast<std::int64_t>(m), addresses_[m]);
        const Bytes headBytes = head.bytes;
        fragments_.Remove(key, i);
        RetireRivals(key.Partner(), TailBytes(m), headBytes);
        return true;
    }
    return false;
}

// The bytes from m to the block end, without page bytes.
BlockScanner::Bytes BlockScanner::TailBytes(std::size_t m) const {
    Bytes bytes;
    for (std::size_t p = m; p < kDataSize; ++p) {
        if (!IsPageByte(addresses_[p]))
            bytes.push_back(block_[p]);
    }
    return bytes;
}

void BlockScanner::KeepTail(std::size_t m) {
    Fragment tail;
    tail.bytes = TailBytes(m);
    tail.firstAddress = addresses_[m];
    tail.fileId = fileId_;
    tail.fileOffset = blockOffset_ + kHeaderSize + static_cast<std::int64_t>(m);
    tail.file = file_;
    const FragmentKey key{FragmentKind::Tail, memory_, CarryKey(addresses_[kDataSize - 1] + 1)};
    fragments_.Add(key, std::move(tail));
    fresh_.insert(key);
    pending_.clear();
}

// A block not begun by a joined record may begin with the rest of a record cut by the block
// before it in memory: when bytes come before its first record, its first bytes wait for that
// block.
void BlockScanner::DecideHead(std::size_t m) {
    if (headDecided_)
        return;
    headDecided_ = true;
    std::size_t first = 0;
    while (first < m && IsPageByte(addresses_[first]))
        ++first;
    if (first >= m)
        return; // the block begins with a record
    Fragment head;
    head.bytes = HeadBytes();
    if (head.bytes.empty())
        return; // the wrap point follows a page byte at once
    head.file = file_;
    const FragmentKey key{FragmentKind::Head, memory_, CarryKey(addresses_[0])};
    fragments_.Add(key, std::move(head));
    fresh_.insert(key);
}

// Halves of this file that still wait are joined to halves that waited before it (newest
// first), such as the end of a record that the last download cut off.
void BlockScanner::EndFile() {
    if (readBefore_)
        fresh_.clear();
    for (const FragmentKey& key : fresh_) {
        while (JoinOlder(key)) {
        }
    }
    fresh_.clear();
}

// Joins one half of this file under `key` to an older half at the same place, the newest that
// fits; false when none fits.
bool BlockScanner::JoinOlder(const FragmentKey& key) {
    const FragmentKey partnerKey = key.Partner();
    const bool oursIsTail = key.kind == FragmentKind::Tail;
    const FragmentKey& tailKey = oursIsTail ? key : partnerKey;
    const FragmentStore::Bucket& ours = fragments_.Waiting(key);
    const FragmentStore::Bucket& theirs = fragments_.Waiting(partnerKey);
    for (std::size_t i = ours.size(); i-- > 0;) {
        if (ours[i].file != file_)
            continue;
        for (std::size_t j = theirs.size(); j-- > 0;) {
            if (theirs[j].file == file_)
                continue;
            const Fragment& tail = oursIsTail ? ours[i] : theirs[j];
            const Fragment& head = oursIsTail ? theirs[j] : ours[i];
            const std::optional<Joined> joined = Fit(tail.bytes, head.bytes, key.memory.dev);
            if (!joined)
                continue;
            StoreRecord(joined_, joined->candidate.layout, *joined->type, key.memory, tail.fileId,
                        tail.fileOffset, tail.firstAddress);
            const Bytes tailBytes = tail.bytes, headBytes = head.bytes;
            fragments_.Remove(partnerKey, j);
            fragments_.Remove(key, i);
            RetireRivals(tailKey, tailBytes, headBytes);
            return true;
        }
    }
    return false;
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
