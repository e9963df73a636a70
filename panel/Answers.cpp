#include "panel/Answers.h"

#include <algorithm>
#include <cstdio>

namespace panel {

namespace {

constexpr std::size_t kLengthField = 1;
constexpr std::size_t kDataStart = 3; // the code; data follows

// Reads the fields of one answer from left to right.
class Cursor {
public:
    Cursor(Frame frame, std::size_t pos) : frame_(frame), pos_(pos) {}
    std::size_t Pos() const { return pos_; }

    std::optional<std::uint32_t> Byte() { return Take(1); }
    std::optional<std::uint32_t> Word() { return Take(2); }
    // The bytes of a field, nullopt unless all of them are inside the answer.
    std::optional<std::span<const std::uint8_t>> Bytes(std::size_t n) {
        const std::size_t at = pos_;
        pos_ += n;
        if (at + n > AnswerEnd(frame_))
            return std::nullopt;
        return frame_.subspan(at, n);
    }

private:
    std::optional<std::uint32_t> Take(std::size_t n) {
        const auto bytes = Bytes(n);
        if (!bytes)
            return std::nullopt;
        return n == 1 ? (*bytes)[0] : ((*bytes)[0] << 8 | (*bytes)[1]);
    }

    Frame frame_;
    std::size_t pos_;
};

Decoded Number(std::optional<std::uint32_t> v) {
    if (!v)
        return {};
    return {std::to_string(*v), *v};
}

Decoded Hex(std::optional<std::uint32_t> v) {
    if (!v)
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(*v));
    return {text, *v};
}

Decoded Date(Cursor& c) {
    const auto b = c.Bytes(4);
    if (!b)
        return {std::nullopt, std::nullopt, Field::Date};
    const unsigned year = (*b)[2] << 8 | (*b)[3];
    return {PadTwo((*b)[0]) + "." + PadTwo((*b)[1]) + "." + std::to_string(year), std::nullopt,
            Field::Date};
}

Decoded Time(Cursor& c) {
    const auto b = c.Bytes(2);
    if (!b)
        return {std::nullopt, std::nullopt, Field::Time};
    return {PadTwo((*b)[0]) + ":" + PadTwo((*b)[1]), std::nullopt, Field::Time};
}

// A 32-bit counter sent as a high and a low word: high x 1000 + low.
Decoded Counter(Cursor& c) {
    const auto b = c.Bytes(4);
    if (!b)
        return {std::nullopt, std::nullopt, Field::Counter};
    const std::uint32_t high = (*b)[0] << 8 | (*b)[1];
    const std::uint32_t low = (*b)[2] << 8 | (*b)[3];
    Decoded d = Number(high * 1000 + low);
    d.field = Field::Counter;
    return d;
}

} // namespace

std::size_t AnswerEnd(Frame frame) {
    if (frame.size() < kDataStart)
        return 0;
    const std::size_t n = frame[kLengthField] << 8 | frame[kLengthField + 1];
    return std::min(n + kDataStart, frame.size());
}

std::optional<std::uint16_t> AnswerWord(Frame frame, std::size_t pos) {
    if (pos + 2 > AnswerEnd(frame))
        return std::nullopt;
    return static_cast<std::uint16_t>(frame[pos] << 8 | frame[pos + 1]);
}

std::optional<std::uint8_t> AnswerByte(Frame frame, std::size_t pos) {
    if (pos + 1 > AnswerEnd(frame))
        return std::nullopt;
    return frame[pos];
}

std::string PadLeft(std::string_view text, std::size_t width) {
    // Two blanks per missing character: the grids' proportional font makes a digit about as
    // wide as two blanks.
    const std::size_t missing = width > text.size() ? width - text.size() : 0;
    return std::string(2 * missing, ' ') + std::string(text);
}

std::string PadTwo(unsigned value) {
    const std::string text = std::to_string(value);
    return text.size() == 1 ? "0" + text : text;
}

std::vector<Decoded> DecodeSetpoints(Frame frame, std::span<const SetupRecord> records) {
    std::vector<Decoded> out;
    out.reserve(records.size());
    Cursor c(frame, kSetpointsStart);
    for (const SetupRecord& r : records) {
        if (r.Spacer())
            out.push_back({});
        else
            out.push_back(Number(r.SizeSetup ? c.Word() : c.Byte()));
    }
    return out;
}

std::vector<Decoded> DecodeParams0(Frame frame, std::span<const ParRecord> records) {
    std::vector<Decoded> out;
    out.reserve(records.size());
    Cursor c(frame, kParamsStart);
    for (const ParRecord& r : records) {
        const std::size_t pos = c.Pos();
        if (pos == kDatePosition)
            out.push_back(Date(c));
        else if (pos == kTimePosition)
            out.push_back(Time(c));
        else if (std::ranges::find(kCounterPositions, pos) != kCounterPositions.end())
            out.push_back(Counter(c));
        else
            out.push_back(Number(r.SizePar ? c.Word() : c.Byte()));
    }
    return out;
}

std::vector<Decoded> DecodeModeGrid(Frame frame, std::span<const ParRecord> records, int mode) {
    std::vector<Decoded> out;
    out.reserve(records.size());
    Cursor c(frame, kParamsStart);
    for (const ParRecord& r : records) {
        if (r.Spacer()) {
            out.push_back({});
            continue;
        }
        if (r.SizePar) {
            out.push_back(Number(c.Word()));
            continue;
        }
        const bool hex = mode == 2 && c.Pos() >= kHexFirst && c.Pos() <= kHexLast;
        out.push_back(hex ? Hex(c.Byte()) : Number(c.Byte()));
    }
    return out;
}

std::optional<Passwords> DecodePasswords(Frame frame) {
    const auto first = AnswerWord(frame, 4);
    const auto second = AnswerWord(frame, 6);
    if (!first || !second)
        return std::nullopt;
    return Passwords{*first, *second};
}

StateBits DecodeState(std::uint8_t state) {
    return {(state & 0x01) != 0, (state & 0x02) != 0, (state & 0x04) != 0};
}

std::optional<std::size_t> TypeEntry(std::uint16_t type, std::size_t entries) {
    if (type == 0 || entries == 0)
        return std::nullopt;
    return std::min<std::size_t>(type - 1u, entries - 1);
}

StatusRow StatusFor(std::uint8_t status) {
    using enum StatusAction;
    static constexpr StatusRow kRows[] = {
        {0, "Команда от МЕК получена", false, None},
        {1, "Ошибка при обмене по RS", true, None},
        {kStatusNoData, "Нет накопленной информации", true, NoData},
        {4, "Превышено время передачи", true, None},
        {10, "Ошибка приема", true, None},
        {20, "Ошибка ввода уставки", true, DropHead},
        {kStatusLoginMissing, "Пароль не введен", true, LoginMissing},
        {22, "Ввод уставки запрещен", true, DropHead},
        {kStatusTesting, "Идет тест станции", false, DropHead},
        {kStatusSpeedChanged, "Скорость обмена по RS изменена", false, SpeedChanged},
        {150, "Код устройства БЦУУ", false, None},
    };
    const auto it = std::ranges::find(kRows, status, &StatusRow::status);
    return it != std::end(kRows) ? *it : StatusRow{status, {}, true, None};
}

} // namespace panel
