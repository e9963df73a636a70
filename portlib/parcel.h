#pragma once
// The text parcels exchanged with instruments, their checksums and the answer rules.
// Parcel texts are the bytes on the line (Windows-1251); no I/O here.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvint {

// CRC-16/MODBUS: register FFFF, polynomial A001 shifted right, no final XOR.
std::uint16_t crc16(std::span<const std::uint8_t> bytes);

// Decimal checksum of the text after its start marker. 0, -15, -16; crc empty on failure.
int ASCIICRCWord(std::string_view text, std::string& crc);

// Byte 255, ":", address, ";", command, ";", [data, ";"], checksum, CR.
// 0, -17, -18, -2, -15, -16; parcel empty on failure.
int CreateRequestParcel(std::uint16_t deviceType, std::uint8_t address, std::uint8_t command,
                        std::string_view data, std::string& parcel);

struct AnswerFields {
    std::vector<std::string> fields; // address, payload fields, checksum
    std::string rebuilt;             // marker and every field but the last, each with ";"
};

// 0, -16, -15.
int SplitAnswerParcel(std::string_view answer, AnswerFields& out);

// Checks the checksum and gives the answering address (low byte) and the payload.
// 0, -16, -15, -19; address 0 and payload empty on failure.
int AnalysisAnswerParcel(std::string_view answer, std::uint8_t& address, std::string& payload);

// Judges an analysed answer by the command's answer kind.
// 0, -17, -18, -20, -21, -2 or a device error -100 - N.
int CheckAnswer(std::uint16_t deviceType, std::uint8_t requestedAddress,
                std::uint8_t answeringAddress, std::string_view payload, std::uint8_t command);

// "$N" -> -100 - N. -21 when there is no "$", N is no number, or the code would not be a
// negative 32-bit number (a status must never read as success).
int ConvertDeviceError(std::string_view payload);

// CRC-16 of the first `length` bytes, stored low byte first behind them; length grows by 2.
// The buffer must hold length + 2 bytes. 0, -15.
int ArrayCRCWord(std::span<std::uint8_t> buffer, std::uint16_t& length, std::uint16_t& crc);

// 255 minus the byte sum modulo 256. 0, -15.
int ArrayCRCByte(std::span<const std::uint8_t> buffer, std::uint16_t length, std::uint8_t& crc);

// "COM1;COM2;" or "name;name;" -> one item per line.
std::vector<std::string> ExtractListLines(std::string_view list);

struct DeviceLines {
    std::vector<std::string> addresses;
    std::vector<std::string> payloads;
};

// "(5,12.5)(7,3.1)" -> addresses 5, 7 and payloads 12.5, 3.1.
DeviceLines ExtractDeviceLines(std::string_view list);

// The request and answer texts limit: characters before the checksum.
inline constexpr std::size_t kMaxChecksummedText = 249;
inline constexpr std::size_t kMaxArrayLength = 4093;

} // namespace kvint
