#pragma once
// Station memory as the accumulated-information files carry it: 528-byte blocks, their headers,
// page bytes, the two record layouts, record validity and the stored form of a record.
// Pure logic: no I/O.
#include "link/StationFile.h"
#include "platform/datetime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

// The block, its header and the device codes are the station file's (link/StationFile.h).
inline constexpr int kBlockSize = static_cast<int>(stationlink::kDataBlockSize);
inline constexpr int kHeaderSize = static_cast<int>(stationlink::kBlockHeaderSize);
inline constexpr int kDataSize = static_cast<int>(stationlink::kBlockDataSize);
inline constexpr int kDevController = stationlink::kControllerAddress; // "КСУ"
inline constexpr int kDevConverter = stationlink::kConverterAddress;   // "ПЧ"
using stationlink::BlockHeader;
using stationlink::DecodeHeader;
using stationlink::HeaderLayout;

inline constexpr int kUnknownBufId = 255;        // Id_buf of bytes that form no record
inline constexpr int kWindowSize = 11;           // record window of the layout recognition
inline constexpr std::size_t kMaxBufChars = 250; // capacity of ed_blok.Buf

// Every 16-bit value of station data is big-endian.
inline int BigWord(std::uint8_t high, std::uint8_t low) {
    return high * 256 + low;
}

// Cabinet text of the station block: "БРИСЕЛ01" for type 1, else the type in decimal.
std::string SkafText(int type);

// Only the station controller and the frequency converter carry records.
bool KnownDevice(int dev);

// Controller codes lie below 0x46, converter codes above it; 0x46 never begins a record.
bool InCodeRange(int dev, std::uint8_t code);

// Address mod 64 = 0, negative multiples included.
bool IsPageByte(int address);

// Device addresses are 16-bit words, so memory goes on from 0xFFFF at 0x0000: the block after
// base 0xFE00 has base 0.
inline int CarryKey(int address) {
    return address & 0xFFFF;
}

// Device address of data byte m, with the wrap rule (m > start gives m - start).
int ByteAddress(const BlockHeader& header, int m);

// The date-time without its milliseconds: halves of cut records are weighed in whole seconds.
inline platform::DateTime WholeSeconds(platform::DateTime t) {
    t.msec = 0;
    return t;
}

enum class RecordLayout { None, L103, L104 };

// Layout 103 is tried first. `window` holds the bytes at the positions from the candidate on,
// page bytes left out; a test that would read past its end fails.
RecordLayout RecognizeLayout(std::span<const std::uint8_t> window);

// Shortest record of a layout: its fixed fields plus the checksum.
int MinRecordLength(RecordLayout layout);

// A record of that layout and length has its fixed fields and fits ed_blok.Buf whole.
bool StorableLength(RecordLayout layout, int length);

struct RecordDate {
    int day = 0;
    int month = 0;
    int year = 0; // 0x0700 + year byte
    int hour = 0;
    int minute = 0;
    int second = 0;
};

RecordDate ReadDate(std::span<const std::uint8_t> record, RecordLayout layout);

// True when the calendar has that day (31 April and 29 February of a common year do not exist).
bool DateExists(int year, int month, int day);

// Copies `out.size()` record bytes from position `from` of a run of bytes, leaving out page
// bytes (by the address of each position). Returns the span used (positions, page bytes
// included), or 0 when the run ends first.
std::size_t CopyRecord(std::span<const std::uint8_t> bytes, std::span<const int> addresses,
                       std::size_t from, std::span<std::uint8_t> out);

// Validity of a record already copied without page bytes: checksum, the date fields in their
// ranges, and a date that exists.
bool CheckRecord(std::span<const std::uint8_t> record, RecordLayout layout);

// `Buf` of the stored form: the record code, the data bytes and the checksum in upper-case hex.
std::string StoredBuf(std::span<const std::uint8_t> record, RecordLayout layout);

// Number of `Buf` characters a record of that layout and length needs.
std::size_t StoredBufChars(RecordLayout layout, int length);

// Pad and well of layout 104; 0 and 0 for layout 103.
int RecordPad(std::span<const std::uint8_t> record, RecordLayout layout);
int RecordWell(std::span<const std::uint8_t> record, RecordLayout layout);

// Upper-case hex, two digits per byte.
std::string HexText(std::span<const std::uint8_t> bytes);
// The bytes of such a text; nullopt for any other text.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text);

} // namespace info
