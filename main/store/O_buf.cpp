/*
 * Turns the hex text of a stored record into member values, and those values into display text,
 * colour and state. TakeAppearance has to come first, because the Ftag it sets selects the branch
 * in BufText and ProtText. DecodeBuf then loads the members, and the text and counting methods
 * work on whatever was decoded last. Members are borrowed pointers that several buffers may share,
 * so a record's text must be taken before another record is decoded.
 */
#include "main/store/O_buf.h"

#include "platform/codec.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace info {
namespace {

struct Look {
    int obr;
    TRgb color;
    std::uint8_t state;
    std::uint8_t ftag;
};

constexpr TRgb kBlack{0, 0, 0}, kGreen{0, 153, 0}, kBlue{0, 0, 153}, kRed{204, 0, 0};

// Flags may overlap. Row 42 has 0x1D, which holds both ibFaultText and ibPar, and goes the fault
// way because that bit is tested first. Row 43 pairs ibParPch with state 4, which makes the text
// methods add members 21 to 27.
constexpr Look kLooks[] = {
    {1, kBlack, 0, ibPar},         {2, kBlack, 0, ibPar}, {24, kBlack, 0, ibPar},
    {25, kBlack, 0, ibParPch},     {4, kGreen, 0, 0x01},  {5, kBlue, 0, 0x21},
    {7, {204, 204, 204}, 0, 0x19}, {8, kGreen, 0, 0x01},  {9, kGreen, 0, 0x01},
    {16, kBlue, 0, 0x01},          {40, kGreen, 1, 0x09}, {41, kGreen, 2, 0x09},
    {44, kGreen, 3, 0x09},         {42, kRed, 4, 0x1D},   {43, kRed, 4, 0x49}};

constexpr Look kDefaultLook{0, {128, 128, 128}, 0, 0x00};

using Bytes = std::array<std::uint8_t, 2>;

// The caller guarantees two characters at `pos`. Checking `end` as well as the error rejects a
// pair such as "1G", where parsing succeeds but stops after one digit.
std::uint8_t HexByte(std::string_view text, std::size_t pos) {
    const char* first = text.data() + pos;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(first, first + 2, v, 16);
    if (ec != std::errc() || end != first + 2)
        throw DecodeError("'$" + std::string(first, 2) + "' is not a valid integer value");
    return static_cast<std::uint8_t>(v);
}

bool AnyBit(const TBitPar&) {
    return true;
}
bool InProtocol(const TBitPar& b) {
    return b.inProtocol;
}

} // namespace

// With data widths 1 and 2, "A10B0C0DEE" loses its code A1, member 1 gets {0B, 0} and member 2
// gets {0C, 0D}. A further member of width 1 would need the remaining "EE", so the loop stops
// there.
void TBufPar::DecodeBuf(std::string_view hex) {
    std::string_view rest = hex.size() > 2 ? hex.substr(2) : std::string_view();
    // Bytes are collected first so that a bad pair leaves every member as it was.
    std::vector<Bytes> given;
    given.reserve(members.size());
    Bytes last{0, 0};
    for (std::size_t i = 1; i < members.size(); ++i) {
        const long long n = std::max(members[i]->buf, 0);
        if (2 * n >= static_cast<long long>(rest.size()))
            break; // the checksum pair is never given to a member
        if (n == 1) {
            last = {HexByte(rest, 0), 0};
            rest.remove_prefix(2);
        } else if (n >= 2) {
            last = {HexByte(rest, 0), HexByte(rest, 2)};
            rest.remove_prefix(4);
        }
        // A member of width 0 or less consumes nothing and receives the same bytes as the member
        // before it, or zeros when no data was taken yet.
        given.push_back(last);
    }
    // given[0] belongs to member 1, as member 0 is the code. Members beyond the end of a short
    // record keep their earlier values.
    for (std::size_t i = 0; i < given.size(); ++i)
        members[i + 1]->SetValue(given[i]);
}

// Joins the texts of the shown bits of members `from` to `to`, both included, that pass `extra`.
// `found` is only ever raised here, so one flag can collect over several calls; the caller clears
// it first.
template <class Extra>
std::string TBufPar::BitTexts(std::size_t from, std::size_t to, Extra extra, bool* found) const {
    std::string text;
    for (std::size_t i = from; i <= to; ++i) {
        const TPar* m = Member(i);
        if (!m)
            continue; // a member the buffer lacks adds nothing
        for (int k = 0; k < 8; ++k) {
            // A slot may be empty or hold a source of a calculated parameter; the cast skips both.
            const auto* b = dynamic_cast<const TBitPar*>(m->links[k]);
            if (!b || !b->Shown() || !extra(*b))
                continue;
            std::string t = m->BitText(k);
            if (found && !t.empty())
                *found = true;
            text += t;
        }
    }
    return text;
}

std::string TBufPar::ValueList() const {
    std::string text;
    for (std::size_t i = 1; i < members.size(); ++i)
        text += " = " + ValueText(*members[i]) + " " + members[i]->ed;
    return text;
}

// A value of 50 gives state 1 and 51 gives state 2. A missing member leaves state and colour as
// they were.
void TBufPar::StateByValue(std::size_t member, bool withColor) {
    const TPar* m = Member(member);
    if (!m)
        return;
    const bool high = m->value > 50;
    state = high ? 2 : 1;
    if (withColor)
        color = high ? TRgb{0, 128, 128} : TRgb{255, 235, 0};
}

std::string TBufPar::BufText() {
    if (Ftag & ibFaultText)
        return std::string(platform::trim(
            BitTexts(1, 10, [](const TBitPar& b) { return b.gr == 6 || b.gr == 10; })));
    if (Ftag & ibPar) {
        std::string text = BitTexts(8, 11, AnyBit);
        StateByValue(2, true);
        return std::string(platform::trim(text));
    }
    if (Ftag & ibParPch) {
        // State 4 comes from the appearance table, and StateByValue is skipped for it, so it
        // survives repeated calls.
        std::string text = BitTexts(7, 10, AnyBit);
        if (state == 4)
            text += BitTexts(21, 27, AnyBit);
        else
            StateByValue(1, true);
        return std::string(platform::trim(text));
    }
    return ValueList();
}

// The code member's inProtocol switches the whole record off. Unlike BufText, this never changes
// the colour.
std::string TBufPar::ProtText(bool& found) {
    found = false;
    const TPar* code = Member(0);
    if (!code || !code->inProtocol)
        return {};
    std::string text;
    if (Ftag & ibFaultText) {
        auto fault = [](const TBitPar& b) { return b.inProtocol && b.gr == 6; };
        text = BitTexts(1, 9, fault, &found);
    } else if (Ftag & ibPar) {
        text = BitTexts(8, 11, InProtocol, &found);
    } else if (Ftag & ibParPch) {
        text = BitTexts(7, 10, InProtocol, &found);
        if (state == 4)
            text += BitTexts(21, 27, InProtocol, &found);
        else
            StateByValue(2, false);
    } else {
        text = ValueList();
        // Set even when the list is empty, as for a buffer that has only its code member.
        found = true;
    }
    return std::string(platform::trim(text));
}

// Bits are counted by their current text, so the record must be decoded before this call. Only
// buffer 311 counts single bits.
void TBufPar::CountBuf() {
    if (TPar* code = Member(0))
        code->counter += 1;
    if (number != 311)
        return;
    for (std::size_t i = 1; i <= 9; ++i)
        if (const TPar* m = Member(i))
            for (int k = 0; k < 8; ++k)
                if (auto* b = dynamic_cast<TBitPar*>(m->links[k]); b && !m->BitText(k).empty())
                    b->counter += 1;
}

void TBufPar::ResetCount() {
    if (TPar* code = Member(0))
        code->counter = 0;
    if (number != 311)
        return;
    for (std::size_t i = 1; i <= 9; ++i)
        if (const TPar* m = Member(i))
            for (TPar* slot : m->links)
                if (auto* b = dynamic_cast<TBitPar*>(slot))
                    b->counter = 0;
}

void TBufPar::TakeAppearance() {
    const TPar* code = Member(0);
    const Look* look = &kDefaultLook;
    // The obr values in the table are distinct, so at most one row matches. Without a match the
    // default look has no flags, and the text becomes the plain value list.
    for (const Look& l : kLooks)
        if (code && l.obr == code->obr)
            look = &l;
    color = look->color;
    state = look->state;
    Ftag = look->ftag;
}

const TEvPar* TBufPar::Code() const {
    return dynamic_cast<const TEvPar*>(Member(0));
}

} // namespace info
