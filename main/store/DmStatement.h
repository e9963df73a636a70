#pragma once
// What the parts of the data module TDM share: a cached statement's lease and the key cast.
#include "platform/sqlite.h"

#include <cstdint>

namespace info::dm {

// Resets a cached statement however its use ends, so no read stays open.
class Lease {
public:
    explicit Lease(platform::sql::Statement& statement) : st_(statement) {}
    ~Lease() { st_.reset(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    platform::sql::Statement* operator->() { return &st_; }
    platform::sql::Statement& operator*() { return st_; }

private:
    platform::sql::Statement& st_;
};

inline int asInt(std::int64_t v) {
    return static_cast<int>(v);
}

} // namespace info::dm
