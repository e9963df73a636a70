#pragma once
// Buffers: one record type of station memory and the parameters its bytes hold.
#include "main/store/O_par.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace info {

struct TRgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const TRgb&) const = default;
};

// Ftag bits.
constexpr std::uint8_t ibPar = 0x04;    // parameter record of the station controller
constexpr std::uint8_t ibParPch = 0x40; // parameter record of the frequency converter
constexpr std::uint8_t ibFaultText = 0x10;
constexpr std::uint8_t ibCommand = 0x08; // counted by the command diagram

// A stored record text that is not hexadecimal where a member's bytes are read.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TBufPar {
public:
    explicit TBufPar(int number) : number(number) {}

    // Gives the members the bytes of one stored record (code, data bytes, checksum in hex).
    // Throws DecodeError, before any member changes, on a pair that is not hexadecimal.
    void DecodeBuf(std::string_view hex);
    // Text for the parameter table and the event rows; may update state and color.
    std::string BufText();
    // Text for the protocols; found tells whether there is anything to show. May update state.
    std::string ProtText(bool& found);
    void CountBuf();
    void ResetCount();

    // Colour, state and Ftag by the "obr" of member 0 (done once when the description is read).
    void TakeAppearance();
    // Member 0 as record-code parameter; null when missing or of another kind.
    const TEvPar* Code() const;

    int number;
    int size = 0;
    std::string name;
    std::string short_; // "short" of the description
    TRgb color{128, 128, 128};
    std::uint8_t state = 0;
    std::uint8_t Ftag = 0;
    int size103 = 0;
    std::vector<TPar*> members; // not owned; member 0 is the record code

private:
    TPar* Member(std::size_t i) const { return i < members.size() ? members[i] : nullptr; }
    template <class Extra>
    std::string BitTexts(std::size_t from, std::size_t to, Extra extra,
                         bool* found = nullptr) const;
    std::string ValueList() const;
    void StateByValue(std::size_t member, bool withColor);
};

} // namespace info
