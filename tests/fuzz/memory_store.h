#pragma once
// What keeps the targets that need a database off the disk: the database moved into memory
// once per process, and every execution's writes undone when it ends, so that each execution
// starts from the same database.
#include "platform/sqlite.h"
#include "tests/fuzz/fuzz_input.h"

#include <sqlite3.h>

namespace fuzz {

// The main database of `db` goes on in memory with what it holds now; its file stays as it is.
inline void MoveIntoMemory(platform::sql::Database& db) {
    sqlite3* const handle = db.handle();
    sqlite3_int64 size = 0;
    unsigned char* const image = sqlite3_serialize(handle, "main", &size, 0);
    expect(image != nullptr, "the database is copied into memory");
    expect(sqlite3_deserialize(handle, "main", image, size, size,
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) ==
               SQLITE_OK,
           "the database goes on in memory");
    db.exec("PRAGMA journal_mode = MEMORY");
}

// A savepoint around one execution, rolled back when it ends. The code under test nests its
// own transactions inside it.
class RolledBack {
public:
    explicit RolledBack(platform::sql::Database& db) : db_(db) { db_.exec("SAVEPOINT fuzz_run"); }
    ~RolledBack() {
        expect(sqlite3_exec(db_.handle(), "ROLLBACK TO fuzz_run; RELEASE fuzz_run", nullptr,
                            nullptr, nullptr) == SQLITE_OK,
               "the execution's writes are undone");
    }
    RolledBack(const RolledBack&) = delete;
    RolledBack& operator=(const RolledBack&) = delete;

private:
    platform::sql::Database& db_;
};

} // namespace fuzz
