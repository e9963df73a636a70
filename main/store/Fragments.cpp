#include "main/store/Fragments.h"

#include "main/store/DataBlock.h"

#include <algorithm>
#include <cstdio>

namespace info {

namespace {

const FragmentStore::Bucket kNone;

} // namespace

bool Erased(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

// ---------------------------------------------------------------- in memory

const FragmentStore::Bucket& FragmentStore::Waiting(const FragmentKey& key) const {
    const auto it = buckets_.find(key);
    return it == buckets_.end() ? kNone : it->second;
}

FragmentStore::Bucket& FragmentStore::Waiting(const FragmentKey& key) {
    return buckets_[key];
}

void FragmentStore::Add(const FragmentKey& key, Fragment fragment) {
    Bucket& bucket = buckets_[key];
    added_.insert(key);
    for (Fragment& f : bucket) {
        if (f.fileId == fragment.fileId && f.bytes == fragment.bytes) {
            // The same file read again (its reading was cut short): the half waits once.
            f.file = fragment.file;
            f.blockOffset = fragment.blockOffset;
            return;
        }
    }
    bucket.push_back(std::move(fragment));
}

void FragmentStore::Remove(const FragmentKey& key, std::size_t index) {
    const auto it = buckets_.find(key);
    if (it == buckets_.end() || index >= it->second.size())
        return;
    Bucket& bucket = it->second;
    if (bucket[index].id != 0)
        removed_.push_back(bucket[index].id);
    bucket.erase(bucket.begin() + static_cast<long>(index));
    if (bucket.empty())
        buckets_.erase(it);
}

Fragment& FragmentStore::Rewrite(const FragmentKey& key, std::size_t index) {
    Fragment& f = buckets_[key][index];
    if (f.id != 0)
        removed_.push_back(f.id);
    f.id = 0;
    added_.insert(key);
    return f;
}

std::size_t FragmentStore::WaitingCount() const {
    std::size_t n = 0;
    for (const auto& [key, bucket] : buckets_)
        n += static_cast<std::size_t>(std::count_if(
            bucket.begin(), bucket.end(), [](const Fragment& f) { return f.joined.empty(); }));
    return n;
}

void FragmentStore::Clear() {
    buckets_.clear();
    added_.clear();
    removed_.clear();
}

void FragmentStore::Restore(const FragmentKey& key, Fragment fragment) {
    buckets_[key].push_back(std::move(fragment));
}

FragmentStore::Changes FragmentStore::TakeChanges() {
    Changes changes;
    for (const FragmentKey& key : added_) {
        const auto it = buckets_.find(key);
        if (it == buckets_.end())
            continue; // everything added there was joined already
        Bucket& bucket = it->second;
        if (bucket.size() > kKeptPerKey) {
            // Joined halves first, then the oldest readings; a half whose file held no record of
            // its memory counts as the oldest.
            std::stable_sort(bucket.begin(), bucket.end(),
                             [](const Fragment& a, const Fragment& b) {
                                 return std::pair(a.joined.empty(), a.reading) <
                                        std::pair(b.joined.empty(), b.reading);
                             });
            const std::size_t retired = bucket.size() - kKeptPerKey;
            for (std::size_t i = 0; i < retired; ++i) {
                if (bucket[i].id != 0)
                    removed_.push_back(bucket[i].id);
            }
            bucket.erase(bucket.begin(), bucket.begin() + static_cast<long>(retired));
        }
        // The buckets no longer change until the writer is done with the pointers.
        for (Fragment& f : bucket) {
            if (f.id == 0)
                changes.added.emplace_back(&it->first, &f);
        }
    }
    added_.clear();
    changes.removed = std::move(removed_);
    removed_.clear();
    return changes;
}

// ---------------------------------------------------------------- in the database

namespace {

// Kind 0 is a tail, 1 a head; Adr is the key's address. Id_file: the file that brought it.
// AdrFirst and AdrSrc say where a tail's record starts. Bytes: the fragment without page bytes,
// upper-case hex. DtBefore, DtReading and DtSeen: the fragment's times (Fragment::before,
// reading and seen);
// Lead: a head's bytes before the first record of its block; Joined: the record a joined half
// made. DtAfter is no longer written.
constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS ed_fragment (Id_frag INTEGER PRIMARY KEY AUTOINCREMENT, "
    "Dev INTEGER NOT NULL, Log INTEGER NOT NULL, Pzu INTEGER NOT NULL, Typ INTEGER NOT NULL, "
    "Kind INTEGER NOT NULL, Adr INTEGER NOT NULL, Bytes TEXT NOT NULL, AdrFirst INTEGER, "
    "Id_file INTEGER, AdrSrc INTEGER, DtBefore TEXT, DtAfter TEXT, DtReading TEXT, "
    "Lead INTEGER, Joined TEXT, DtSeen TEXT);"
    "CREATE INDEX IF NOT EXISTS idxFragment ON ed_fragment (Dev, Log, Pzu, Typ)";

} // namespace

void FragmentTable::Create(platform::sql::Database& db) {
    // The halves an older version kept lack some times; they wait on with what they have.
    if (db.tableExists("ed_fragment")) {
        for (const char* column : {"DtBefore TEXT", "DtAfter TEXT", "DtReading TEXT",
                                   "Lead INTEGER", "Joined TEXT", "DtSeen TEXT"}) {
            const std::string_view name(column, std::string_view(column).find(' '));
            if (!db.columnExists("ed_fragment", name))
                db.exec(std::string("ALTER TABLE ed_fragment ADD COLUMN ") + column);
        }
    }
    db.exec(kCreate);
}

void FragmentTable::ForgetWell(platform::sql::Database& db, int dev, int log, int pad, int well) {
    auto q = db.prepare("DELETE FROM ed_fragment WHERE Dev = ? AND Log = ? AND Kind = 0 "
                        "AND length(Bytes) >= 10 AND substr(Bytes, 3, 8) = ?");
    char names[9];
    std::snprintf(names, sizeof names, "%04X%04X", static_cast<unsigned>(pad & 0xFFFF),
                  static_cast<unsigned>(well & 0xFFFF));
    q.bind(1, dev).bind(2, log).bind(3, std::string_view(names, 8)).run();
}

FragmentTable::FragmentTable(platform::sql::Database& db, FragmentStore& store)
    : db_(db), store_(store) {}

FragmentTable::~FragmentTable() = default;

platform::sql::Statement& FragmentTable::Prepared(std::optional<platform::sql::Statement>& slot,
                                                  std::string_view sql) {
    if (!slot)
        slot.emplace(db_.prepare(sql));
    return *slot;
}

void FragmentTable::Need(const MemoryKey& memory) {
    if (!loaded_.insert(memory).second)
        return;
    auto& q = Prepared(select_,
                       "SELECT Id_frag, Kind, Adr, Bytes, AdrFirst, Id_file, AdrSrc, "
                       "DtBefore, DtReading, Lead, Joined, DtSeen FROM ed_fragment WHERE Dev = ? "
                       "AND Log = ? AND Pzu = ? AND Typ = ? ORDER BY Id_frag");
    q.bind(1, memory.dev).bind(2, memory.log).bind(3, memory.pzu).bind(4, memory.type);
    try {
        while (q.step()) {
            const std::int64_t kind = q.getInt(1);
            auto bytes = HexBytes(q.getText(3));
            if ((kind != 0 && kind != 1) || !bytes || bytes->empty())
                continue; // not written by the import: never joined
            const FragmentKey key{static_cast<FragmentKind>(kind), memory,
                                  CarryKey(static_cast<int>(q.getInt(2)))};
            Fragment f;
            f.bytes = std::move(*bytes);
            f.firstAddress = static_cast<int>(q.getInt(4));
            f.fileId = static_cast<int>(q.getInt(5));
            f.fileOffset = q.getInt(6);
            f.id = q.getInt(0);
            f.before = q.getDateTime(7);
            f.reading = q.getDateTime(8);
            // A half of an older version knows only the end of its file's reading.
            f.seen = q.isNull(11) ? f.reading : q.getDateTime(11);
            if (const std::optional<std::int64_t> lead = q.getOptInt(9))
                f.lead = static_cast<int>(*lead);
            if (!q.isNull(10)) {
                auto joined = HexBytes(q.getText(10));
                if (!joined || joined->empty())
                    continue; // not written by the import
                f.joined = std::move(*joined);
            }
            if (key.kind == FragmentKind::Head && Erased(f.bytes))
                store_.Discard(f.id); // erased memory ends no record
            else
                store_.Restore(key, std::move(f));
        }
    } catch (...) {
        q.reset();
        throw;
    }
    q.reset();
}

void FragmentTable::Save() {
    const FragmentStore::Changes changes = store_.TakeChanges();
    auto& remove = Prepared(delete_, "DELETE FROM ed_fragment WHERE Id_frag = ?");
    for (const std::int64_t id : changes.removed)
        remove.bind(1, id).run();
    auto& insert = Prepared(
        insert_,
        "INSERT INTO ed_fragment (Dev, Log, Pzu, Typ, Kind, Adr, "
        "Bytes, AdrFirst, Id_file, AdrSrc, DtBefore, DtAfter, "
        "DtReading, Lead, Joined, DtSeen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& [key, f] : changes.added) {
        const MemoryKey& m = key->memory;
        insert.bind(1, m.dev).bind(2, m.log).bind(3, m.pzu).bind(4, m.type);
        insert.bind(5, static_cast<int>(key->kind)).bind(6, key->address);
        insert.bind(7, HexText(f->bytes));
        insert.bind(9, f->fileId);
        if (key->kind == FragmentKind::Tail)
            insert.bind(8, f->firstAddress).bind(10, f->fileOffset);
        else
            insert.bind(8, nullptr).bind(10, nullptr);
        insert.bind(11, f->before).bind(12, nullptr).bind(13, f->reading);
        if (f->lead)
            insert.bind(14, *f->lead);
        else
            insert.bind(14, nullptr);
        if (f->joined.empty())
            insert.bind(15, nullptr);
        else
            insert.bind(15, HexText(f->joined));
        // An empty text: read before any record of its file (NULL is an older version's row).
        if (f->seen)
            insert.bind(16, f->seen);
        else
            insert.bind(16, std::string_view(""));
        insert.run();
        f->id = db_.lastInsertId();
    }
}

} // namespace info
