/*
 * Builds request texts for instruments and takes their answers apart, with the checksums both
 * need. A request is checked against the device's table row, assembled, then closed with the
 * checksum from ASCIICRCWord. An answer takes two steps: AnalysisAnswerParcel splits it,
 * recomputes the checksum over the rebuilt text and yields address and payload, which CheckAnswer
 * then judges by the command's answer kind. Nothing is kept between calls; results come back
 * through reference parameters and KV_ codes.
 */
#include "portlib/parcel.h"

#include "portlib/device_table.h"
#include "portlib/kv_text.h"
#include "portlib/kvint.h"

#include <limits>

namespace kvint {

namespace {

// An answer's own marker is its first ":" or "!", whichever comes first, so a payload
// holding ":" is not cut at it.
std::size_t findMarker(std::string_view text) {
    return text.find_first_of(":!");
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Drops the address in front and the checksum at the end. A single payload field comes back bare,
// several keep a ";" after each: 5, 12.5, 777 gives "12.5", while 5, a, b, 777 gives "a;b;". With
// no payload field the result is empty.
std::string joinPayload(const std::vector<std::string>& fields) {
    if (fields.size() == 3) {
        return fields[1];
    }
    std::string payload;
    for (std::size_t i = 1; i + 1 < fields.size(); ++i) {
        payload.append(fields[i]).append(";");
    }
    return payload;
}

// The address is judged first, so a wrong one hides any status. From the right address "$0" is
// success, "$3" gives KV_ERR_PARAMS and "12" gives KV_ERR_PAYLOAD; the status number is not
// converted here as checkData does.
int checkAcknowledgement(bool sameAddress, std::string_view payload) {
    if (!sameAddress) {
        return KV_ERR_ADDRESS;
    }
    if (payload.find('$') == std::string_view::npos) {
        return KV_ERR_PAYLOAD;
    }
    return payload.find("$0") == std::string_view::npos ? KV_ERR_PARAMS : KV_OK;
}

int checkData(std::string_view payload) {
    if (payload.empty()) {
        return KV_ERR_PAYLOAD;
    }
    // A "$" anywhere marks a status in place of data, so even "$0" becomes an error here, namely
    // -100.
    return payload.find('$') == std::string_view::npos ? KV_OK : ConvertDeviceError(payload);
}

} // namespace

// Works bit by bit without a table. An empty span returns FFFF; the single byte FF turns the
// register into FF00, whose eight low zero bits shift out without an XOR, leaving 00FF.
std::uint16_t crc16(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0xFFFF;
    for (std::uint8_t byte : bytes) {
        reg ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // The low bit must be saved before the shift discards it, as it decides the XOR.
            const bool out = (reg & 1U) != 0;
            reg >>= 1;
            if (out) {
                reg ^= 0xA001;
            }
        }
    }
    return reg;
}

int ASCIICRCWord(std::string_view text, std::string& crc) {
    crc.clear();
    if (text.size() < 2 || text.size() > kMaxChecksummedText) {
        return KV_ERR_LENGTH;
    }
    const std::size_t marker = findMarker(text);
    if (marker == std::string_view::npos || marker + 1 == text.size()) {
        return KV_ERR_STRUCTURE;
    }
    // The marker and whatever precedes it, such as a request's leading FF byte, stay out of the
    // checksum.
    crc = std::to_string(crc16(bytesOf(text.substr(marker + 1))));
    return KV_OK;
}

int CreateRequestParcel(std::uint16_t deviceType, std::uint8_t address, std::uint8_t command,
                        std::string_view data, std::string& parcel) {
    parcel.clear();
    TDeviceInfo row;
    if (FindDeviceByType(deviceType, row) != KV_OK) {
        return KV_ERR_DEVICE_TYPE;
    }
    if (!row.Accepts(command)) {
        return KV_ERR_COMMAND;
    }
    const std::uint8_t kind = row.KindsOf(command).request;
    // Kind 0 ignores the data, kind 1 insists on it, and kind 2 accepts it empty, which then adds
    // a lone ";".
    if (kind > 2 || (kind == 1 && data.empty())) {
        return KV_ERR_PARAMS;
    }
    // Address 5 and command 3 give FF ":5;3;", and the checksum covers "5;3;". The ":" also ends
    // the hex escape, as it is no hex digit.
    std::string text = "\xFF:" + std::to_string(address) + ";" + std::to_string(command) + ";";
    if (kind != 0) {
        text.append(data).append(";");
    }
    std::string crc;
    if (const int code = ASCIICRCWord(text, crc); code != KV_OK) {
        return code;
    }
    parcel = text + crc + "\r";
    return KV_OK;
}

int SplitAnswerParcel(std::string_view answer, AnswerFields& out) {
    out = AnswerFields{};
    const std::size_t marker = findMarker(answer);
    if (marker == std::string_view::npos || answer.find('\r') == std::string_view::npos) {
        return KV_ERR_STRUCTURE;
    }
    out.rebuilt = answer[marker];
    std::string_view rest = answer.substr(marker + 1);
    rest = rest.substr(0, rest.find('\r'));
    if (rest.size() < 2) {
        return KV_ERR_LENGTH;
    }
    // Each ";" closes a field, empty ones included, and the rest after the last is the checksum:
    // "!5;12.5;777" gives fields 5, 12.5, 777 and rebuilt "!5;12.5;".
    for (std::size_t sep = rest.find(';'); sep != std::string_view::npos; sep = rest.find(';')) {
        out.fields.emplace_back(rest.substr(0, sep));
        out.rebuilt.append(rest.substr(0, sep)).append(";");
        rest.remove_prefix(sep + 1);
    }
    // Added even when empty, so on success there is at least one field and callers may use front()
    // and back().
    out.fields.emplace_back(rest);
    return KV_OK;
}

int AnalysisAnswerParcel(std::string_view answer, std::uint8_t& address, std::string& payload) {
    address = 0;
    payload.clear();
    AnswerFields split;
    if (const int code = SplitAnswerParcel(answer, split); code != KV_OK) {
        return code;
    }
    std::string crc;
    // An answer without ";" leaves just the marker in rebuilt and fails here with KV_ERR_LENGTH.
    if (const int code = ASCIICRCWord(split.rebuilt, crc); code != KV_OK) {
        return code;
    }
    const auto expected = readInteger(crc);
    const auto received = readInteger(split.fields.back());
    if (!received || *received != *expected) {
        return KV_ERR_CRC;
    }
    const auto from = readInteger(split.fields.front());
    if (!from) {
        return KV_ERR_STRUCTURE;
    }
    // Going through unsigned keeps the low byte well defined for negative numbers too: 261 becomes
    // 5, -1 becomes 255.
    address = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*from) & 0xFFU);
    payload = joinPayload(split.fields);
    return KV_OK;
}

int CheckAnswer(std::uint16_t deviceType, std::uint8_t requestedAddress,
                std::uint8_t answeringAddress, std::string_view payload, std::uint8_t command) {
    TDeviceInfo row;
    if (FindDeviceByType(deviceType, row) != KV_OK) {
        return KV_ERR_DEVICE_TYPE;
    }
    if (!row.Accepts(command)) {
        return KV_ERR_COMMAND;
    }
    const bool sameAddress = requestedAddress == answeringAddress;
    switch (row.KindsOf(command).answer) {
    case 0:
        return checkAcknowledgement(sameAddress, payload);
    case 1:
        return sameAddress ? checkData(payload) : KV_ERR_ADDRESS;
    // The one answer kind for which the answering address is not compared.
    case 2:
        return checkData(payload);
    default:
        return KV_ERR_PARAMS;
    }
}

int ConvertDeviceError(std::string_view payload) {
    const std::size_t dollar = payload.find('$');
    if (dollar == std::string_view::npos) {
        return KV_ERR_PAYLOAD;
    }
    const auto status = readInteger(payload.substr(dollar + 1));
    if (!status) {
        return KV_ERR_PAYLOAD;
    }
    // Computed in 64 bits so that a result below the 32-bit range can be seen and refused. "$5"
    // gives -105, while "$-100" would give 0 and is refused.
    const std::int64_t code = -std::int64_t{*status} + KV_ERR_DEVICE_BASE;
    if (code >= 0 || code < std::numeric_limits<std::int32_t>::min()) {
        return KV_ERR_PAYLOAD;
    }
    return static_cast<int>(code);
}

int ArrayCRCWord(std::span<std::uint8_t> buffer, std::uint16_t& length, std::uint16_t& crc) {
    crc = 0;
    // The limit also keeps length + 2 within 16 bits.
    if (length == 0 || length > kMaxArrayLength || buffer.size() < std::size_t{length} + 2) {
        return KV_ERR_LENGTH;
    }
    crc = crc16(buffer.first(length));
    buffer[length] = static_cast<std::uint8_t>(crc & 0xFFU);
    buffer[length + 1] = static_cast<std::uint8_t>(crc >> 8);
    length = static_cast<std::uint16_t>(length + 2);
    return KV_OK;
}

int ArrayCRCByte(std::span<const std::uint8_t> buffer, std::uint16_t length, std::uint8_t& crc) {
    crc = 0;
    if (length == 0 || length > kMaxArrayLength || buffer.size() < length) {
        return KV_ERR_LENGTH;
    }
    unsigned sum = 0;
    for (std::uint8_t byte : buffer.first(length)) {
        sum += byte;
    }
    // Bytes 200 and 100 sum to 300, which leaves 44 modulo 256, so the result is 211.
    crc = static_cast<std::uint8_t>(255U - sum % 256U);
    return KV_OK;
}

std::vector<std::string> ExtractListLines(std::string_view list) {
    return TextLines(Split(list, ";", "\r"));
}

DeviceLines ExtractDeviceLines(std::string_view list) {
    DeviceLines out;
    // Cuts the outer brackets by position, without looking at them, so that ")(" remains as the
    // separator between items.
    const std::string_view inner = list.size() > 2 ? list.substr(1, list.size() - 2) : "";
    for (const std::string& line : TextLines(Split(inner, ")(", "\r"))) {
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos) {
            // An empty address keeps both lists the same length, so equal indexes belong together.
            out.addresses.emplace_back();
            out.payloads.push_back(line);
        } else {
            out.addresses.push_back(line.substr(0, comma));
            out.payloads.push_back(line.substr(comma + 1));
        }
    }
    return out;
}

} // namespace kvint
