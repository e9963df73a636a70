#pragma once
// Records that a block end cuts: the start of such a record at the end of one block and the
// first bytes of the block that holds its rest. Each half waits until the other comes, in any
// order, in any later block, file or import run: in memory while a file is read, and in the
// database table ed_fragment between files and runs, written with the records of the file that
// brought it.
#include "link/StationFile.h"
#include "platform/datetime.h"
#include "platform/sqlite.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace info {

// The memory a block comes from. Two devices, or two stations, use the same addresses, so a
// fragment of one is never joined to a block of the other.
struct MemoryKey {
    int dev = 0;
    int log = 0;
    int pzu = 0;
    int type = 0;
    static MemoryKey Of(const stationlink::BlockHeader& header) {
        return {header.Dev, header.Log, header.Pzu, header.type};
    }
    auto operator<=>(const MemoryKey&) const = default;
};

enum class FragmentKind {
    Tail = 0, // the start of a record that runs past the end of its block
    Head = 1, // the first bytes of a block, which may end a record cut by the block before it
};

// Where a fragment waits. `address` (16-bit) is where the two halves meet: for a tail the address
// right after its last byte, for a head the address of its first byte.
struct FragmentKey {
    FragmentKind kind = FragmentKind::Tail;
    MemoryKey memory;
    int address = 0;
    auto operator<=>(const FragmentKey&) const = default;
    // The key of the other half's kind at the same place.
    FragmentKey Partner() const {
        return {kind == FragmentKind::Tail ? FragmentKind::Head : FragmentKind::Tail, memory,
                address};
    }
};

// A half carries the times of the records around it, and when its memory was read.
struct Fragment {
    std::vector<std::uint8_t> bytes; // page bytes left out
    // Of a tail: where the record starts.
    int firstAddress = 0;
    int fileId = 0;
    std::int64_t fileOffset = 0;
    // Its row in ed_fragment; 0 while it is only in memory.
    std::int64_t id = 0;
    // The file of this run that brought it (counted from 1); 0 for one read from the database.
    int file = 0;
    // Of a tail: the record right before it in its block, as stored (the millisecond rule goes
    // on from it).
    std::optional<platform::DateTime> before;
    // Of a head: how many bytes come before the first record of its block (page bytes not
    // counted); none when no record begins there.
    std::optional<int> lead;
    // When its memory was read: the newest record of that memory in its file (whole seconds),
    // set when the file ends; none when the file held no record of it.
    std::optional<platform::DateTime> reading;
    // Its memory was read after this: the newest record of it in its file up to and including
    // its block. A station writes while it is read, so what the file holds later may have been
    // written after this half was read.
    std::optional<platform::DateTime> seen;
    // Where its block lies in its file, while that file is read.
    std::int64_t blockOffset = -1;
    // The record it made with a half of another reading, page bytes left out; empty while it
    // waits. A joined half stays for a twin that may take its place.
    std::vector<std::uint8_t> joined;
};

// Bytes of erased memory: they end no record, so they never wait as a head.
bool Erased(std::span<const std::uint8_t> bytes);

// The waiting fragments, and what changed since the last file was saved. No I/O.
class FragmentStore {
public:
    // Halves that wait for ever (their other half was never read, or was read before them and
    // joined to a twin) are few per place; past this many, those of the oldest readings go.
    static constexpr std::size_t kKeptPerKey = 16;

    using Bucket = std::vector<Fragment>;

    // The fragments waiting under `key`.
    const Bucket& Waiting(const FragmentKey& key) const;
    Bucket& Waiting(const FragmentKey& key);
    // Adds a fragment, unless the same file brought the same bytes there before (its reading
    // was cut short); that one then counts as read by the new one's file. Halves of other files
    // with the same bytes wait beside it: a short half does not tell which record it began.
    void Add(const FragmentKey& key, Fragment fragment);
    // Puts back a fragment read from the database, after those of its key read before it.
    void Restore(const FragmentKey& key, Fragment fragment);
    // Takes the fragment at `index` of the key's bucket away: it was joined.
    void Remove(const FragmentKey& key, std::size_t index);
    // The fragment at `index`, to be changed: the next save writes it again.
    Fragment& Rewrite(const FragmentKey& key, std::size_t index);
    // The keys fragments were added under since the last save.
    std::vector<FragmentKey> AddedKeys() const { return {added_.begin(), added_.end()}; }
    // Whether a fragment was added since the last save.
    bool Added() const { return !added_.empty(); }
    // A row read from the database that is not put back (it can never be joined) goes.
    void Discard(std::int64_t id) { removed_.push_back(id); }
    // The fragments that wait for their other half, joined ones left out.
    std::size_t WaitingCount() const;
    void Clear();

    // What a save writes: the rows to delete and the fragments to insert, whose ids the writer
    // sets. The pointers are valid until the store changes.
    struct Changes {
        std::vector<std::int64_t> removed;
        std::vector<std::pair<const FragmentKey*, Fragment*>> added;
    };
    // Ends a file: hands out the fragments added or changed since the last call, retires those
    // beyond kKeptPerKey in the buckets they went to (joined ones first, then the oldest
    // readings), and hands out the rows to delete.
    Changes TakeChanges();

private:
    std::map<FragmentKey, Bucket> buckets_;
    std::set<FragmentKey> added_;
    std::vector<std::int64_t> removed_;
};

// ed_fragment, the waiting fragments between files and runs. Each memory's fragments are read
// once per run, when its first block comes; a file's changes are written inside the
// transaction of its records, so that a kill never loses a fragment nor stores a record twice.
class FragmentTable {
public:
    // Creates the table when it does not exist (new databases and older ones alike), and gives
    // an older one the columns of the halves' times.
    static void Create(platform::sql::Database& db);
    // Removes the waiting tails of the block (Dev, Log) whose bytes name the pad and well: the
    // records they would make belong to what was deleted. (A tail too short to name them, or
    // of layout 103, names no well and stays.)
    static void ForgetWell(platform::sql::Database& db, int dev, int log, int pad, int well);

    FragmentTable(platform::sql::Database& db, FragmentStore& store);
    ~FragmentTable();
    FragmentTable(const FragmentTable&) = delete;
    FragmentTable& operator=(const FragmentTable&) = delete;

    // Reads the fragments of `memory` into the store, the first time it is asked in this run.
    void Need(const MemoryKey& memory);
    // Writes the store's changes (see FragmentStore::TakeChanges).
    void Save();

private:
    platform::sql::Statement& Prepared(std::optional<platform::sql::Statement>& slot,
                                       std::string_view sql);

    platform::sql::Database& db_;
    FragmentStore& store_;
    std::set<MemoryKey> loaded_;
    std::optional<platform::sql::Statement> select_, insert_, delete_;
};

} // namespace info
