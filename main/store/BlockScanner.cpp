#include "main/store/BlockScanner.h"

#include "main/store/O_cfg.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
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

// Addresses from `address` on that `count` bytes take, page bytes stepped over.
int AddressesFor(int address, int count) {
    int n = 0;
    int span = 0;
    for (; n < count; ++span) {
        if (!IsPageByte(address + span))
            ++n;
    }
    return span;
}

} // namespace

BlockScanner::BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control)
    : codes_(codes), ownFragments_(std::make_unique<FragmentStore>()), fragments_(*ownFragments_),
      sink_(sink), control_(control) {}

BlockScanner::BlockScanner(const CodeTable& codes, FragmentStore& fragments, RecordSink& sink,
                           ScanControl& control, StoredRecords* stored)
    : codes_(codes), fragments_(fragments), sink_(sink), control_(control), stored_(stored) {}

void BlockScanner::BeginFile(int fileId) {
    fileId_ = fileId;
    ++file_;
    pending_.clear();
    newest_.clear();
    starts_.clear();
    ends_.clear();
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
    headWaits_ = false;
    head_.reset();
    blockLast_.reset();
    ++starts_[{memory_, CarryKey(addresses_[0])}];
    ++ends_[{memory_, CarryKey(addresses_[kDataSize - 1] + 1)}];
    ScanRecords();
    if (headWaits_) {
        // The block's records were there when it was read.
        for (Fragment& f :
             fragments_.Waiting({FragmentKind::Head, memory_, CarryKey(addresses_[0])})) {
            if (f.file == file_ && f.blockOffset == blockOffset_)
                f.seen = NewestSoFar();
        }
    }
}

void BlockScanner::ScanRecords() {
    std::size_t m = 0;
    if (const std::optional<std::size_t> resume = RestAtStart()) {
        // The block's first bytes are the rest of a record cut by the block before it. They
        // count as its leading bytes, as when they wait for the record they end, so that the
        // rows of stray bytes come out the same whichever half comes first.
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
            TailAtEnd(m);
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
        const platform::DateTime stamp = StoreRecord(
            record_, c.layout, *type, memory_, fileId_,
            blockOffset_ + kHeaderSize + static_cast<std::int64_t>(m), addresses_[m], blockLast_);
        blockLast_ = stamp;
        blockLastEnd_ = DataByteFrom(m + c.span);
        Read(memory_, stamp);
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

// The record that `tail` and `head` make, when the record check passes and, for halves of two
// readings, its place and date fit what lies around the halves. The station writes one record
// after the other, so the record right before the tail is older and the first one after the
// rest newer, unless the write pointer lay between them when the half was read: after the rest,
// that made the joined record the newest of the head's reading.
std::optional<BlockScanner::Join> BlockScanner::Fit(const Fragment& tail, const Fragment& head,
                                                    int dev, bool oneReading) {
    const RecordType* type = TypeAt(dev, tail.bytes.front());
    if (type == nullptr)
        return std::nullopt;
    const Candidate c = ExamineJoined(tail.bytes, head.bytes, *type);
    if (c.outcome != Candidate::Valid || joined_.size() <= tail.bytes.size())
        return std::nullopt;
    Join join{type, c.layout, joined_, Seconds(ReadDate(joined_, c.layout)), std::nullopt};
    if (oneReading)
        return join;
    const std::size_t rest = join.record.size() - tail.bytes.size();
    // Another reading's rest never runs into the first record of the head's block.
    if (head.lead && rest > static_cast<std::size_t>(*head.lead))
        return std::nullopt;
    if (tail.before && join.date < WholeSeconds(*tail.before))
        return std::nullopt;
    join.after = RecordAfter(head.bytes, rest, dev);
    const bool erasedAfter =
        rest < head.bytes.size() && Erased(std::span(head.bytes).subspan(rest));
    const bool newerRead = head.seen && join.date < *head.seen;
    if (newerRead && (erasedAfter || (join.after && *join.after < join.date)))
        return std::nullopt;
    return join;
}

// The date of the first record in `bytes` (page bytes left out) from `from` on; what comes
// before it is no record of a known type.
std::optional<platform::DateTime> BlockScanner::RecordAfter(std::span<const std::uint8_t> bytes,
                                                            std::size_t from, int dev) {
    joinedAddresses_.assign(bytes.size(), kPlainAddress);
    for (std::size_t p = from; p < bytes.size(); ++p) {
        const RecordType* type = TypeAt(dev, bytes[p]);
        const Candidate c = type ? Examine(bytes, joinedAddresses_, p, *type, probe_) : Candidate{};
        if (c.outcome == Candidate::NeedMore)
            return std::nullopt;
        if (c.outcome == Candidate::Valid)
            return Seconds(ReadDate(probe_, c.layout));
    }
    return std::nullopt;
}

// Two halves of this file, the head's block right after the tail's or where it holds their places
// once: the same reading of the memory. A block read later is the station's later content.
bool BlockScanner::OneReading(const Fragment& tail, const Fragment& head,
                              const FragmentKey& key) const {
    if (tail.file != file_ || head.file != file_ || file_ == 0)
        return false;
    if (head.blockOffset - tail.blockOffset == kBlockSize)
        return true;
    const auto once = [&](const std::map<std::pair<MemoryKey, int>, int>& seen) {
        const auto it = seen.find({key.memory, key.address});
        return it == seen.end() || it->second <= 1;
    };
    return once(ends_) && once(starts_);
}

// Whether stored records show that one of the halves did not hold the record's bytes when it
// was read.
bool BlockScanner::Refuted(const FragmentKey& tailKey, const Fragment& tail, const Fragment& head,
                           const Join& join) {
    if (stored_ == nullptr)
        return false;
    const MemoryKey& memory = tailKey.memory;
    const int key = tailKey.address;
    const int first = CarryKey(tail.firstAddress);
    const Place tailPlace{first, (key - first) & 0xFFFF};
    const auto rest = static_cast<int>(join.record.size() - tail.bytes.size());
    const Place headPlace{key, AddressesFor(key, rest)};
    return WrittenOver(memory, tailPlace, tail.seen, head.reading, join, tail.firstAddress) ||
           WrittenOver(memory, headPlace, head.seen, tail.reading, join, tail.firstAddress) ||
           (tail.before && WrittenBetween(memory, WholeSeconds(*tail.before), join.date)) ||
           (join.after && WrittenBetween(memory, join.date, *join.after));
}

// Whether a record was stored between `first` and `last` (whole seconds, both left out), when
// they are records before and after each other in memory with nothing of a known type between
// them: the station writes one record after the other, so nothing it wrote between their times
// lies elsewhere. (When the write pointer lay between them the later one in memory is the older,
// and this asks nothing.)
bool BlockScanner::WrittenBetween(const MemoryKey& memory, const platform::DateTime& first,
                                  const platform::DateTime& last) {
    const platform::DateTime upTo = platform::DateTime::fromMsecs(last.msecs() - 1000);
    if (!(first < upTo))
        return false;
    return stored_->Any(memory, first, upTo, [](int, std::string_view) { return true; });
}

// A record stored over `place` after the joined record was written, or after the other half
// was read, and before this half was read (`read`: the newest record its file held up to it):
// this half held it, not the joined record.
bool BlockScanner::WrittenOver(const MemoryKey& memory, const Place& place,
                               const std::optional<platform::DateTime>& read,
                               const std::optional<platform::DateTime>& otherRead, const Join& join,
                               int first) {
    if (!read)
        return false;
    const platform::DateTime& date = join.date;
    const platform::DateTime after = otherRead && *otherRead < date ? *otherRead : date;
    if (!(after < *read))
        return false;
    const std::string joined = StoredBuf(join.record, join.layout);
    return stored_->Any(memory, after, *read, [&](int address, std::string_view buf) {
        if (CarryKey(address) == CarryKey(first) && buf == joined)
            return false; // the joined record itself, made before of twin halves
        const int from = CarryKey(address);
        const int span = SpanOf(address, buf);
        return ((from - place.from) & 0xFFFF) < place.length ||
               ((place.from - from) & 0xFFFF) < span;
    });
}

// Addresses a stored record takes from its first one, by its type and the length of its Buf.
int BlockScanner::SpanOf(int address, std::string_view buf) const {
    const auto bytes = static_cast<int>(buf.size() / 2);
    const std::optional<std::vector<std::uint8_t>> code = HexBytes(buf.substr(0, 2));
    const RecordType* type = code && !code->empty() ? codes_.Find(code->front()) : nullptr;
    int length = bytes + 10; // layout 104 keeps ten bytes out of Buf, layout 103 six
    if (type != nullptr && bytes + 6 == type->size103)
        length = type->size103;
    return AddressesFor(address, length);
}

// Stores the record of a join. Other halves at the same places wait on: one with the same bytes
// may be another record's (a short half names its record by a few bytes), and one that makes
// this record again makes a row the database already holds.
platform::DateTime BlockScanner::Complete(const FragmentKey& tailKey, const Fragment& tail,
                                          const Join& join) {
    return StoreRecord(join.record, join.layout, *join.type, tailKey.memory, tail.fileId,
                       tail.fileOffset, tail.firstAddress, tail.before);
}

// The block's first bytes without page bytes, as many as the rest of a record cut by the block
// before it could need and the record after that rest, up to the wrap point, where memory goes
// on elsewhere.
BlockScanner::Bytes BlockScanner::HeadBytes() const {
    // The rest of the longest record, and the record after it.
    const auto limit = static_cast<std::size_t>(codes_.LongestRecord() - 1 +
                                                std::max(codes_.LongestRecord(), kWindowSize));
    Bytes bytes;
    for (std::size_t p = 0; p < kDataSize && bytes.size() < limit; ++p) {
        if (addresses_[p] != CarryKey(addresses_[0] + static_cast<int>(p)))
            break;
        if (!IsPageByte(addresses_[p]))
            bytes.push_back(block_[p]);
    }
    return bytes;
}

// This block's first bytes as a head, with where the block's first record begins; made once
// per block.
const Fragment& BlockScanner::HeadHere() {
    if (!head_) {
        head_.emplace();
        head_->bytes = HeadBytes();
        head_->file = file_;
        head_->fileId = fileId_;
        head_->blockOffset = blockOffset_;
        head_->lead = FirstRecord();
        head_->reading = NewestSoFar();
    }
    return *head_;
}

// Whether the block's bytes from `p` on are erased memory, its page bytes left out.
bool BlockScanner::ErasedFrom(std::size_t p) const {
    for (; p < kDataSize; ++p) {
        if (!IsPageByte(addresses_[p]) && block_[p] != 0xFF)
            return false;
    }
    return true;
}

// The first position from `p` on that is no page byte (kDataSize when there is none).
std::size_t BlockScanner::DataByteFrom(std::size_t p) const {
    while (p < kDataSize && IsPageByte(addresses_[p]))
        ++p;
    return p;
}

// A record of this file: its memory was read after it was written.
void BlockScanner::Read(const MemoryKey& memory, const platform::DateTime& stamp) {
    const platform::DateTime second = WholeSeconds(stamp);
    platform::DateTime& newest = newest_.try_emplace(memory, second).first->second;
    newest = std::max(newest, second);
}

// The newest record of the current block's memory in this file so far: the time of its reading
// is no earlier (the file's newest, when it ends).
std::optional<platform::DateTime> BlockScanner::NewestSoFar() const {
    const auto newest = newest_.find(memory_);
    return newest == newest_.end() ? std::nullopt : std::optional(newest->second);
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

// How many bytes come before the first record of the block (page bytes not counted). Records
// follow each other in memory, so one is taken for the first only when a
// record, erased memory or the block end follows it: the rest of a cut record may hold bytes
// that pass for a record, which then runs into the middle of the next one. nullopt when no
// record begins in the block.
std::optional<int> BlockScanner::FirstRecord() {
    auto at = [&](std::size_t m) {
        const RecordType* type = TypeAt(memory_.dev, block_[m]);
        return type ? Examine(block_, addresses_, m, *type, probe_) : Candidate{};
    };
    int lead = 0;
    for (std::size_t m = 0; m < kDataSize; ++m) {
        if (IsPageByte(addresses_[m]))
            continue;
        const Candidate c = at(m);
        if (c.outcome == Candidate::NeedMore)
            return std::nullopt;
        if (c.outcome == Candidate::Valid) {
            const std::size_t next = DataByteFrom(m + c.span);
            if (next >= kDataSize || ErasedFrom(next) || at(next).outcome != Candidate::Stray)
                return lead;
        }
        ++lead;
    }
    return std::nullopt;
}

// A record cut by the end of the block before this one in memory is completed from this
// block's first bytes before anything else is looked at: its rest may hold bytes that pass for
// a record of their own. A tail of this reading joins at once; when only a tail of another
// reading fits, the first bytes are taken for its rest and the block's head waits for the end of
// the file, where the halves of other readings are matched. Returns where the scan goes on.
std::optional<std::size_t> BlockScanner::RestAtStart() {
    const FragmentKey key{FragmentKind::Tail, memory_, CarryKey(addresses_[0])};
    const FragmentStore& store = fragments_;
    if (store.Waiting(key).empty())
        return std::nullopt;
    const Fragment& head = HeadHere();
    std::optional<std::size_t> rest;
    for (std::size_t i = 0; i < store.Waiting(key).size(); ++i) {
        const Fragment& tail = store.Waiting(key)[i];
        if (!Waits(tail))
            continue;
        const bool one = OneReading(tail, head, key);
        const std::optional<Join> join = Fit(tail, head, memory_.dev, one);
        if (!join)
            continue;
        const std::size_t resume = PositionAfter(join->record.size() - tail.bytes.size());
        if (!one) {
            rest = rest ? rest : resume;
            continue;
        }
        const Fragment joined = tail;
        fragments_.Remove(key, i);
        Read(key.memory, Complete(key, joined, *join));
        headDecided_ = true; // the head was used up
        return resume;
    }
    return rest;
}

// The record at m runs past the block end: it waits. A head of this file read before it is an
// older reading of the place, which the file may read again later: the two meet when the file
// ends.
void BlockScanner::TailAtEnd(std::size_t m) {
    const FragmentKey key{FragmentKind::Tail, memory_, CarryKey(addresses_[kDataSize - 1] + 1)};
    fragments_.Add(key, TailHere(m));
    pending_.clear();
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
    if (blockLast_ && blockLastEnd_ == m)
        tail.before = blockLast_;
    tail.blockOffset = blockOffset_;
    tail.seen = NewestSoFar();
    return tail;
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
    const Fragment& head = HeadHere();
    if (head.bytes.empty() || Erased(head.bytes))
        return; // the wrap point follows a page byte at once, or nothing was written here yet
    const FragmentKey key{FragmentKind::Head, memory_, CarryKey(addresses_[0])};
    fragments_.Add(key, head);
    headWaits_ = true;
}

void BlockScanner::EndFile() {
    const std::vector<FragmentKey> keys = fragments_.AddedKeys();
    for (const FragmentKey& key : keys) {
        if (key.kind == FragmentKind::Tail)
            JoinOwn(key);
    }
    // The file's halves get the time of its reading of their memory.
    const FragmentStore& store = fragments_;
    for (const FragmentKey& key : keys) {
        const auto newest = newest_.find(key.memory);
        if (store.Waiting(key).empty())
            continue;
        for (Fragment& f : fragments_.Waiting(key)) {
            if (f.file == file_ && newest != newest_.end())
                f.reading = newest->second;
        }
    }
    for (const FragmentKey& key : keys)
        JoinAcross(key);
}

// The tails of this file under `key` and its heads at the same place read before them, when the
// file holds the place once: one reading, joined on the record check alone.
void BlockScanner::JoinOwn(const FragmentKey& key) {
    const FragmentStore& store = fragments_;
    for (std::size_t t = 0; t < store.Waiting(key).size(); ++t) {
        const FragmentStore::Bucket& heads = store.Waiting(key.Partner());
        for (std::size_t h = 0; h < heads.size(); ++h) {
            const Fragment& tail = store.Waiting(key)[t];
            if (!Waits(heads[h]) || !OneReading(tail, heads[h], key))
                continue;
            if (const std::optional<Join> join = Fit(tail, heads[h], key.memory.dev, true)) {
                const Fragment joined = tail;
                fragments_.Remove(key.Partner(), h);
                fragments_.Remove(key, t);
                Read(key.memory, Complete(key, joined, *join));
                --t;
                break;
            }
        }
    }
}

// Each half of this file under `key` that no half of this reading completed meets the halves
// of other readings.
void BlockScanner::JoinAcross(const FragmentKey& key) {
    const FragmentStore& store = fragments_;
    for (std::size_t i = 0; i < store.Waiting(key).size();) {
        const Fragment& f = store.Waiting(key)[i];
        if (f.file != file_ || !Waits(f) || (!JoinOneAcross(key, i) && !StandIn(key, i)))
            ++i;
    }
}

// The record that halves of two readings make, when nothing stands against it.
std::optional<BlockScanner::Join> BlockScanner::Across(const FragmentKey& tailKey,
                                                       const Fragment& tail, const Fragment& head) {
    std::optional<Join> join = Fit(tail, head, tailKey.memory.dev, false);
    if (join && Refuted(tailKey, tail, head, *join))
        return std::nullopt;
    return join;
}

// Whether the record of a join is stored already.
bool BlockScanner::Stored(const MemoryKey& memory, const Fragment& tail, const Join& join) {
    return stored_ && stored_->Holds(memory, tail.firstAddress, join.date,
                                     StoredBuf(join.record, join.layout));
}

// Of the halves of other readings waiting under the partner key of `key`, the one that fits
// `half` best: the same file first (it holds the place twice), then the reading nearest in time.
// None when none fits, or when two as near make different records.
std::optional<BlockScanner::Choice> BlockScanner::BestPartner(const FragmentKey& key,
                                                              const Fragment& half) {
    const FragmentKey partnerKey = key.Partner();
    const FragmentKey& tailKey = key.kind == FragmentKind::Tail ? key : partnerKey;
    std::optional<Choice> best;
    bool tie = false;
    const FragmentStore& store = fragments_;
    const FragmentStore::Bucket& others = store.Waiting(partnerKey);
    for (std::size_t i = 0; i < others.size(); ++i) {
        const Fragment& other = others[i];
        const Fragment& tail = key.kind == FragmentKind::Tail ? half : other;
        const Fragment& head = key.kind == FragmentKind::Tail ? other : half;
        if (!Waits(other) || OneReading(tail, head, key))
            continue; // joined, or met when the second of them was read
        std::optional<Join> join = Across(tailKey, tail, head);
        if (!join || Stored(tailKey.memory, tail, *join))
            continue;
        const std::int64_t distance = other.file == file_ ? -1 : ReadingDistance(half, other);
        if (!best || distance < best->distance) {
            tie = false;
            best = Choice{i, std::move(*join), distance};
        } else if (distance == best->distance && join->record != best->join.record) {
            tie = true;
        }
    }
    if (tie)
        return std::nullopt;
    return best;
}

// Joins the half at `index` under `key` to the partner that fits it best, when there is one.
bool BlockScanner::JoinOneAcross(const FragmentKey& key, std::size_t index) {
    const FragmentStore& store = fragments_;
    const std::optional<Choice> best = BestPartner(key, store.Waiting(key)[index]);
    if (!best)
        return false;
    JoinedAcross(key, index, best->index, best->join);
    return true;
}

// Stores the record of the half at `index` under `key` and the one at `partner` under the
// partner key. The two stay, marked with the record they made: a twin of either (a half with
// the same bytes there, read in another download) may come that fits only where it is, and
// take its place.
void BlockScanner::JoinedAcross(const FragmentKey& key, std::size_t index, std::size_t partner,
                                const Join& join) {
    const FragmentKey partnerKey = key.Partner();
    const FragmentKey& tailKey = key.kind == FragmentKind::Tail ? key : partnerKey;
    const FragmentStore& store = fragments_;
    const Fragment& tail = key.kind == FragmentKind::Tail ? store.Waiting(key)[index]
                                                          : store.Waiting(partnerKey)[partner];
    Complete(tailKey, tail, join);
    fragments_.Rewrite(key, index).joined = join.record;
    fragments_.Rewrite(partnerKey, partner).joined = join.record;
}

// A half of this file that fits no waiting half may still fit a half joined before, when the
// record that one made can be made without it. Either this half is the twin of its partner (a
// half with the same bytes there, read in another download) and makes the same record with it,
// and the twin it frees fits a waiting half; or this half makes another record with it, and a
// waiting twin of it makes its record with its partner. The halves then swap places.
bool BlockScanner::StandIn(const FragmentKey& key, std::size_t index) {
    const FragmentStore& store = fragments_;
    const FragmentKey partnerKey = key.Partner();
    const bool isTail = key.kind == FragmentKind::Tail;
    const FragmentKey& tailKey = isTail ? key : partnerKey;
    // The record `a` (under `key`) and `b` (under the partner key) make.
    auto make = [&](const Fragment& a, const Fragment& b) {
        return isTail ? Across(tailKey, a, b) : Across(tailKey, b, a);
    };
    const Fragment half = store.Waiting(key)[index];
    const std::size_t partners = store.Waiting(partnerKey).size();
    for (std::size_t p = 0; p < partners; ++p) {
        const Fragment partner = store.Waiting(partnerKey)[p];
        if (Waits(partner))
            continue;
        const std::optional<Join> join = make(half, partner);
        if (!join)
            continue;
        if (join->record == partner.joined) {
            // This half stands in for the partner's partner, which is tried elsewhere.
            for (std::size_t t = 0; t < store.Waiting(key).size(); ++t) {
                Fragment freed = store.Waiting(key)[t];
                if (t == index || freed.joined != partner.joined)
                    continue;
                freed.joined.clear();
                const std::optional<Choice> other = BestPartner(key, freed);
                if (!other)
                    continue;
                fragments_.Rewrite(key, index).joined = partner.joined;
                fragments_.Rewrite(key, t).joined.clear();
                JoinedAcross(key, t, other->index, other->join);
                return true;
            }
            continue;
        }
        if (Stored(key.memory, isTail ? half : partner, *join))
            continue;
        // A waiting twin of the partner makes the partner's record with the partner's partner.
        const FragmentStore::Bucket& mine = store.Waiting(key);
        const auto made = std::find_if(mine.begin(), mine.end(), [&](const Fragment& f) {
            return f.joined == partner.joined;
        });
        if (made == mine.end())
            continue;
        const Fragment madeBy = *made;
        for (std::size_t twin = 0; twin < partners; ++twin) {
            const Fragment& other = store.Waiting(partnerKey)[twin];
            if (twin == p || !Waits(other))
                continue;
            const std::optional<Join> again = make(madeBy, other);
            if (!again || again->record != partner.joined)
                continue;
            fragments_.Rewrite(partnerKey, twin).joined = partner.joined;
            JoinedAcross(key, index, p, *join);
            return true;
        }
        // No twin waits: the partner stood in for a lost half with its bytes when this half was
        // read nearer to it than the one it made its record with; it serves this half too.
        if (ReadingDistance(half, partner) < ReadingDistance(madeBy, partner)) {
            JoinedAcross(key, index, p, *join);
            return true;
        }
    }
    return false;
}

// How far apart in time two halves were read; the most there is when either time is unknown.
std::int64_t BlockScanner::ReadingDistance(const Fragment& a, const Fragment& b) {
    if (!a.reading || !b.reading)
        return std::numeric_limits<std::int64_t>::max();
    return std::abs(a.reading->msecs() - b.reading->msecs());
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

// Stores a record; its time stamp, returned, goes on from `previous`, the record before it in
// its block: the converter writes several records a second, which get 200 ms steps up to 800.
// (The record before it in memory would be another one in a download that begins at its block,
// so a record read in two downloads would get two stamps.)
platform::DateTime BlockScanner::StoreRecord(std::span<const std::uint8_t> record,
                                             RecordLayout layout, const RecordType& type,
                                             const MemoryKey& memory, int fileId,
                                             std::int64_t adrSrc, int address,
                                             const std::optional<platform::DateTime>& previous) {
    const RecordDate d = ReadDate(record, layout);
    int msec = 0;
    if (memory.dev == kDevConverter && previous && d.hour == previous->hour &&
        d.minute == previous->minute && d.second == previous->second)
        msec = previous->msec < 800 ? previous->msec + 200 : previous->msec;
    FoundRecord row;
    row.pad = RecordPad(record, layout);
    row.well = RecordWell(record, layout);
    row.bufId = type.number;
    row.pzu = memory.pzu;
    row.adrPzu = address - 1;
    row.adrSrc = adrSrc;
    row.fileId = fileId;
    row.memory = memory;
    row.dt = platform::DateTime{d.year, d.month, d.day, d.hour, d.minute, d.second, msec};
    row.buf = StoredBuf(record, layout);
    pending_.clear();
    noRecordYet_ = false;
    sink_.Store(row);
    control_.Pump();
    return row.dt;
}

} // namespace info
