#pragma once
// SHA-256 of a byte stream, fed in pieces. Files are known by it: equal names, sizes and times
// say nothing about equal contents.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class Sha256 {
public:
    Sha256();
    void add(std::span<const std::uint8_t> bytes);
    // Ends the stream: the digest as 64 lower-case hex digits. The object is spent after it.
    std::string hex();

private:
    void compress(const std::uint8_t* chunk);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0; // bytes
};

// The digest of a whole buffer.
std::string sha256Hex(std::span<const std::uint8_t> bytes);

} // namespace platform
