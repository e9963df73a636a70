#include "main/store/Fragments.h"

#include "main/store/DataBlock.h"

#include <algorithm>

namespace info {

namespace {

const FragmentStore::Bucket kNone;

} // namespace

// ---------------------------------------------------------------- in memory

const FragmentStore::Bucket& FragmentStore::Waiting(const FragmentKey& key) const {
    const auto it = buckets_.find(key);
    return it == buckets_.end() ? kNone : it->second;
}

void FragmentStore::Add(const FragmentKey& key, Fragment fragment) {
    Bucket& bucket = buckets_[key];
    for (const Fragment& f : bucket) {
        if (f.bytes == fragment.bytes)
            return;
    }
    bucket.push_back(std::move(fragment));
    added_.insert(key);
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

std::vector<FragmentKey> FragmentStore::AddedKeys() const {
    return {added_.begin(), added_.end()};
}

std::size_t FragmentStore::Size() const {
    std::size_t n = 0;
    for (const auto& [key, bucket] : buckets_)
        n += bucket.size();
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

FragmentStore::Changes FragmentStore::TakeChanges(bool keepNew) {
    Changes changes;
    for (const FragmentKey& key : added_) {
        const auto it = buckets_.find(key);
        if (it == buckets_.end())
            continue; // everything added there was joined already
        Bucket& bucket = it->second;
        if (!keepNew)
            std::erase_if(bucket, [](const Fragment& f) { return f.id == 0; });
        const std::size_t retired = bucket.size() > kKeptPerKey ? bucket.size() - kKeptPerKey : 0;
        for (std::size_t i = 0; i < retired; ++i) {
            if (bucket[i].id != 0)
                removed_.push_back(bucket[i].id);
        }
        bucket.erase(bucket.begin(), bucket.begin() + static_cast<long>(retired));
        if (bucket.empty()) {
            buckets_.erase(it);
            continue;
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

// Kind 0 is a tail, 1 a head; Adr is the key's address. AdrFirst, Id_file and AdrSrc say where
// a tail's record starts. Bytes: the fragment without page bytes, upper-case hex.
constexpr std::string_view kCreate =
    "CREATE TABLE IF NOT EXISTS ed_fragment (Id_frag INTEGER PRIMARY KEY AUTOINCREMENT, "
    "Dev INTEGER NOT NULL, Log INTEGER NOT NULL, Pzu INTEGER NOT NULL, Typ INTEGER NOT NULL, "
    "Kind INTEGER NOT NULL, Adr INTEGER NOT NULL, Bytes TEXT NOT NULL, AdrFirst INTEGER, "
    "Id_file INTEGER, AdrSrc INTEGER);"
    "CREATE INDEX IF NOT EXISTS idxFragment ON ed_fragment (Dev, Log, Pzu, Typ)";

} // namespace

void FragmentTable::Create(platform::sql::Database& db) {
    db.exec(kCreate);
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
    auto& q = Prepared(select_, "SELECT Id_frag, Kind, Adr, Bytes, AdrFirst, Id_file, AdrSrc "
                                "FROM ed_fragment WHERE Dev = ? AND Log = ? AND Pzu = ? "
                                "AND Typ = ? ORDER BY Id_frag");
    q.bind(1, memory.dev).bind(2, memory.log).bind(3, memory.pzu).bind(4, memory.type);
    try {
        while (q.step()) {
            const std::int64_t kind = q.getInt(1);
            auto bytes = HexBytes(q.getText(3));
            if ((kind != 0 && kind != 1) || !bytes || bytes->empty())
                continue; // not written by the import: never joined
            const FragmentKey key{static_cast<FragmentKind>(kind), memory,
                                  CarryKey(static_cast<int>(q.getInt(2)))};
            Fragment f{std::move(*bytes),
                       static_cast<int>(q.getInt(4)),
                       static_cast<int>(q.getInt(5)),
                       q.getInt(6),
                       q.getInt(0),
                       0};
            store_.Restore(key, std::move(f));
        }
    } catch (...) {
        q.reset();
        throw;
    }
    q.reset();
}

void FragmentTable::Save(bool keepNew) {
    const FragmentStore::Changes changes = store_.TakeChanges(keepNew);
    auto& remove = Prepared(delete_, "DELETE FROM ed_fragment WHERE Id_frag = ?");
    for (const std::int64_t id : changes.removed)
        remove.bind(1, id).run();
    auto& insert = Prepared(insert_, "INSERT INTO ed_fragment (Dev, Log, Pzu, Typ, Kind, Adr, "
                                     "Bytes, AdrFirst, Id_file, AdrSrc) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& [key, f] : changes.added) {
        const MemoryKey& m = key->memory;
        insert.bind(1, m.dev).bind(2, m.log).bind(3, m.pzu).bind(4, m.type);
        insert.bind(5, static_cast<int>(key->kind)).bind(6, key->address);
        insert.bind(7, HexText(f->bytes));
        if (key->kind == FragmentKind::Tail)
            insert.bind(8, f->firstAddress).bind(9, f->fileId).bind(10, f->fileOffset);
        else
            insert.bind(8, nullptr).bind(9, nullptr).bind(10, nullptr);
        insert.run();
        f->id = db_.lastInsertId();
    }
}

} // namespace info
