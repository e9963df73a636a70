/*
 * Turns raw bytes of station memory into records ready for storage. A caller maps positions to
 * device addresses, recognizes a layout at a candidate position, copies the record out without
 * page bytes, checks it and takes its date, pad, well and hex text. Recognition looks at the date
 * fields alone, while CheckRecord also needs the checksum and a real calendar day. The functions
 * keep no state, and the field readers index the span unchecked, so they need a record of at least
 * MinRecordLength bytes.
 */
#include "main/store/DataBlock.h"

#include "platform/datetime.h"

#include <numeric>

namespace info {

namespace {

// Position of the day field: the date fields follow the record code (103) or pad and well (104).
int DatePos(RecordLayout layout) {
    return layout == RecordLayout::L104 ? 5 : 1;
}

bool DateInRanges(std::span<const std::uint8_t> w, std::size_t at) {
    if (w.size() < at + 6)
        return false;
    // The year byte counts from 0x0700 = 1792, so > 208 admits 2001 (209) to 2047 (255). Day 31
    // passes here in any month.
    return w[at] >= 1 && w[at] <= 31 && w[at + 1] >= 1 && w[at + 1] <= 12 && w[at + 2] > 208 &&
           w[at + 3] < 24 && w[at + 4] < 60 && w[at + 5] < 60;
}

} // namespace

std::string SkafText(int type) {
    return type == 1 ? "БРИСЕЛ01" : std::to_string(type);
}

bool KnownDevice(int dev) {
    return dev == kDevController || dev == kDevConverter;
}

bool InCodeRange(int dev, std::uint8_t code) {
    if (dev == kDevController)
        return code < 0x46;
    if (dev == kDevConverter)
        return code > 0x46;
    return false;
}

bool IsPageByte(int address) {
    return address % 64 == 0;
}

int ByteAddress(const BlockHeader& header, int m) {
    // With wrap and start 100, m = 100 still gives base + 100, while m = 101 gives address 1.
    // Without wrap, base 0xFF80 and m = 0x90 carry over to 0x0010.
    return CarryKey(header.wrap && m > header.start ? m - header.start : header.base + m);
}

RecordLayout RecognizeLayout(std::span<const std::uint8_t> window) {
    if (DateInRanges(window, 1))
        return RecordLayout::L103;
    if (DateInRanges(window, 5))
        return RecordLayout::L104;
    return RecordLayout::None;
}

int MinRecordLength(RecordLayout layout) {
    // Code, (pad, well,) six date bytes, checksum.
    return layout == RecordLayout::L104 ? 12 : 8;
}

bool StorableLength(RecordLayout layout, int length) {
    // The limit of 250 characters allows lengths 8 to 131 for layout 103 and 12 to 135 for layout
    // 104.
    return layout != RecordLayout::None && length >= MinRecordLength(layout) &&
           StoredBufChars(layout, length) <= kMaxBufChars;
}

RecordDate ReadDate(std::span<const std::uint8_t> r, RecordLayout layout) {
    const auto p = static_cast<std::size_t>(DatePos(layout));
    return RecordDate{r[p], r[p + 1], 0x0700 + r[p + 2], r[p + 3], r[p + 4], r[p + 5]};
}

bool DateExists(int year, int month, int day) {
    return day >= 1 && day <= platform::daysInMonth(year, month); // 0 days in no month
}

std::size_t CopyRecord(std::span<const std::uint8_t> bytes, std::span<const int> addresses,
                       std::size_t from, std::span<std::uint8_t> out) {
    std::size_t pos = from;
    // pos moves on for page bytes too, n only for copied ones. With addresses equal to positions,
    // 8 bytes from position 60 skip 64 and end at 68, so the span is 9. When the run ends early,
    // out may already be partly filled.
    for (std::size_t n = 0; n < out.size(); ++pos) {
        if (pos >= bytes.size())
            return 0;
        if (!IsPageByte(addresses[pos]))
            out[n++] = bytes[pos];
    }
    return pos - from;
}

bool CheckRecord(std::span<const std::uint8_t> r, RecordLayout layout) {
    if (layout == RecordLayout::None ||
        r.size() < static_cast<std::size_t>(MinRecordLength(layout)))
        return false;
    // The sum leaves out the last byte and is compared modulo 256: a sum of 0x1A3 needs checksum
    // 0xA3. The length test above keeps r.end() - 1 valid.
    const unsigned sum = std::accumulate(r.begin(), r.end() - 1, 0u);
    if (static_cast<std::uint8_t>(sum) != r.back())
        return false;
    const auto p = static_cast<std::size_t>(DatePos(layout));
    if (r[p + 2] == 0)
        return false;
    const RecordDate d = ReadDate(r, layout);
    return d.day <= 31 && d.hour <= 23 && d.minute <= 59 && d.second <= 59 &&
           DateExists(d.year, d.month, d.day);
}

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = digit(text[i]), low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::string StoredBuf(std::span<const std::uint8_t> r, RecordLayout layout) {
    // The date, and in layout 104 the pad and well, are left out of the text. A 12-byte record of
    // layout 104 gives 4 characters, code and checksum; StoredBufChars must count the same way.
    const std::size_t first = layout == RecordLayout::L104 ? 11 : 7;
    std::string text = HexText(r.first(1));
    text += HexText(r.subspan(first));
    return text;
}

std::size_t StoredBufChars(RecordLayout layout, int length) {
    const int skipped = layout == RecordLayout::L104 ? 10 : 6;
    return length > skipped ? static_cast<std::size_t>(length - skipped) * 2 : 0;
}

int RecordPad(std::span<const std::uint8_t> r, RecordLayout layout) {
    return layout == RecordLayout::L104 ? BigWord(r[1], r[2]) : 0;
}

int RecordWell(std::span<const std::uint8_t> r, RecordLayout layout) {
    return layout == RecordLayout::L104 ? BigWord(r[3], r[4]) : 0;
}

} // namespace info
