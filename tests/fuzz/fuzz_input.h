#pragma once
// Helpers shared by the fuzz targets: reading structured values off the fuzzer's bytes and
// stopping loudly when an invariant breaks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace fuzz {

// Takes values from the front of the input; past its end every value reads as 0.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

    std::uint8_t u8() {
        if (bytes_.empty())
            return 0;
        const std::uint8_t b = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return b;
    }
    std::uint16_t u16() {
        const std::uint16_t high = u8();
        return static_cast<std::uint16_t>(high << 8 | u8());
    }
    bool flag() { return (u8() & 1) != 0; }

    // Up to n bytes.
    std::span<const std::uint8_t> take(std::size_t n) {
        const std::span<const std::uint8_t> out = bytes_.first(std::min(n, bytes_.size()));
        bytes_ = bytes_.subspan(out.size());
        return out;
    }
    // Bytes up to the next `separator` (dropped), or all that is left.
    std::span<const std::uint8_t> until(std::uint8_t separator) {
        const auto it = std::find(bytes_.begin(), bytes_.end(), separator);
        const auto n = static_cast<std::size_t>(it - bytes_.begin());
        const std::span<const std::uint8_t> out = bytes_.first(n);
        bytes_ = bytes_.subspan(std::min(n + 1, bytes_.size()));
        return out;
    }
    std::span<const std::uint8_t> rest() { return take(bytes_.size()); }

private:
    std::span<const std::uint8_t> bytes_;
};

inline std::string_view text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A broken invariant is a finding: both drivers save the input when the process aborts.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void expect(bool condition, const char* what) {
    if (!condition)
        fail(what);
}

} // namespace fuzz
