#pragma once
// Collects one answer parcel from single received bytes: everything before "!" is dropped,
// the parcel ends with its first carriage return.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvint {

// Longest answer parcel, "!" and carriage return included.
inline constexpr std::size_t kMaxAnswerLength = 255;
// A line that chatters without ever starting a parcel gives up after this many bytes (well
// above the echo of a request on a two-wire line).
inline constexpr std::size_t kMaxDroppedBytes = 4096;

class ParcelReceiver {
public:
    enum class Step { More, Done, TooLong, TooNoisy };

    Step Feed(std::uint8_t byte);
    // The parcel so far; whole after Done.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    std::size_t dropped_ = 0;
};

} // namespace kvint
