// Kvint's parcel side on line noise: answer collection and analysis, answer judgement, request
// parcels, checksums, number reading and the text helpers behind KV_Split and the list
// functions. Input: zero-separated parts (answer bytes, search text, replacement, request
// data), the first two bytes of the last part choose device type and command. The exported
// functions of libkvint.so are checked against the core.
#include "portlib/device_table.h"
#include "portlib/kv_text.h"
#include "portlib/kvint.h"
#include "portlib/parcel.h"
#include "portlib/parcel_receiver.h"
#include "tests/fuzz/fuzz_input.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace kvint;

namespace {

bool IsDecimal(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// A device type of the table, picked by one byte.
std::uint16_t DeviceType(std::uint8_t pick) {
    const auto table = DeviceTable();
    return table.empty() ? 0 : table[pick % table.size()].TypeCode;
}

void Analyse(std::string_view answer, std::uint16_t type, std::uint8_t requested,
             std::uint8_t command) {
    std::uint8_t address = 1;
    std::string payload = "x";
    const int code = AnalysisAnswerParcel(answer, address, payload);
    if (code != 0) {
        fuzz::expect(address == 0 && payload.empty(), "a failed analysis leaves no result");
        return;
    }
    const int judged = CheckAnswer(type, requested, address, payload, command);
    fuzz::expect(judged <= 0, "a judgement is 0 or an error code");
    const int status = ConvertDeviceError(payload);
    fuzz::expect(status < 0, "a status never reads as success");
}

void Receive(std::string_view bytes, std::uint16_t type, std::uint8_t command) {
    ParcelReceiver receiver;
    for (char c : bytes) {
        const ParcelReceiver::Step step = receiver.Feed(static_cast<std::uint8_t>(c));
        if (step == ParcelReceiver::Step::More)
            continue;
        if (step == ParcelReceiver::Step::Done) {
            const std::string& parcel = receiver.Text();
            fuzz::expect(parcel.size() <= kMaxAnswerLength && parcel.front() == '!' &&
                             parcel.back() == '\r',
                         "a collected parcel runs from its marker to its carriage return");
            Analyse(parcel, type, 5, command);
        }
        receiver = ParcelReceiver();
    }
}

// A request parcel carries its own checksum: read as an answer it gives back its address.
void Request(std::uint16_t type, std::uint8_t address, std::uint8_t command,
             std::string_view data) {
    std::string parcel = "x";
    const int code = CreateRequestParcel(type, address, command, data, parcel);
    if (code != 0) {
        fuzz::expect(parcel.empty(), "a failed request leaves no parcel");
        return;
    }
    fuzz::expect(parcel.size() >= 2 && parcel[0] == '\xFF' && parcel[1] == ':' &&
                     parcel.back() == '\r',
                 "request parcel frame");
    if (data.find('\r') != std::string_view::npos)
        return;
    std::uint8_t from = 0;
    std::string payload;
    fuzz::expect(AnalysisAnswerParcel(parcel, from, payload) == 0 && from == address,
                 "a request parcel analyses as sound");
}

// An answer built from an address and a plain payload comes back unchanged.
void RoundTrip(std::uint8_t address, std::string_view payload) {
    if (payload.find_first_of(";:\r") != std::string_view::npos)
        return;
    const std::string text = "!" + std::to_string(address) + ";" + std::string(payload) + ";";
    std::string crc;
    if (ASCIICRCWord(text, crc) != 0)
        return;
    fuzz::expect(IsDecimal(crc) && std::stoul(crc) <= 0xFFFF, "checksum text");
    std::uint8_t from = 0;
    std::string got;
    fuzz::expect(AnalysisAnswerParcel(text + crc + "\r", from, got) == 0, "built answer sound");
    fuzz::expect(from == address && got == payload, "built answer gives its parts back");
}

// The longest text one replacement of every occurrence can give: what may pass the growth limit.
std::size_t OnePass(std::string_view source, std::string_view search,
                    std::string_view replacement) {
    const std::size_t growth =
        replacement.size() > search.size() ? replacement.size() - search.size() : 0;
    return source.size() + source.size() / search.size() * growth;
}

// The same replacement done the plain way: each pass searches from the beginning, and it stops
// where the next replacement would pass the limit.
std::string PlainSplit(std::string source, std::string_view search, std::string_view replacement,
                       std::size_t limit) {
    for (std::size_t at = source.find(search); at != std::string::npos; at = source.find(search)) {
        if (source.size() - search.size() + replacement.size() > limit)
            break;
        source.replace(at, search.size(), replacement);
    }
    return source;
}

void CheckSplit(std::string_view source, std::string_view search, std::string_view replacement) {
    const std::string result = Split(source, search, replacement);
    if (search.empty() || search == replacement) {
        fuzz::expect(result == source, "nothing to replace");
        return;
    }
    // Callers size their buffer by this.
    const std::size_t limit =
        std::max<std::size_t>(OnePass(source, search, replacement), KV_SPLIT_GROWTH_LIMIT);
    fuzz::expect(result.size() <= limit, "the result stays within the growth limit");
    const bool once = replacement.find(search) != std::string_view::npos;
    if (!once && result.find(search) != std::string::npos)
        fuzz::expect(result.size() - search.size() + replacement.size() > limit,
                     "occurrences are left only where the limit stopped the replacing");
    // Small cases against the plain way, with a small growth limit for both.
    constexpr std::size_t kLimit = 512;
    if (once || source.size() > 64 || search.size() > 16 || replacement.size() > 16)
        return;
    fuzz::expect(Split(source, search, replacement, kLimit) ==
                     PlainSplit(std::string(source), search, replacement,
                                std::max(OnePass(source, search, replacement), kLimit)),
                 "replacement as the plain way does it");
}

void CheckLists(std::string_view text) {
    for (const std::string& line : ExtractListLines(text))
        fuzz::expect(line.find_first_of(";\r\n") == std::string::npos, "one item per line");
    const DeviceLines devices = ExtractDeviceLines(text);
    fuzz::expect(devices.addresses.size() == devices.payloads.size(), "address per payload");
    for (const std::string& a : devices.addresses)
        fuzz::expect(a.find(',') == std::string::npos, "an address holds no comma");
}

void CheckNumbers(std::string_view text) {
    if (const auto v = readInteger(text))
        fuzz::expect(readInteger(std::to_string(*v)) == v, "integer round trip");
    ReadReal(text);
}

void CheckArrays(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    buffer.resize(buffer.size() + 2);
    auto length = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF));
    std::uint16_t crc = 0;
    if (ArrayCRCWord(buffer, length, crc) == 0)
        fuzz::expect(crc16(std::span(buffer).first(length)) == 0, "a buffer with its CRC");
    std::uint8_t sum = 0;
    if (ArrayCRCByte(bytes, static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), 0xFFFF)),
                     sum) == 0) {
        unsigned total = sum;
        for (std::uint8_t b : bytes)
            total += b;
        fuzz::expect(total % 256 == 255, "byte checksum completes the sum");
    }
}

// The exported functions give the core's results through buffers of the sizes the library's
// header asks callers for. The texts hold no zero byte (the input is split at them).
void CheckExports(std::string_view answer, std::string_view search, std::string_view replacement) {
    const std::string a(answer), s(search), r(replacement);
    std::vector<char> payload(a.size() + 1, '\x7F');
    char* out = payload.data();
    std::uint8_t address = 0;
    std::uint8_t coreAddress = 0;
    std::string corePayload;
    fuzz::expect(KV_AnalysisAnswerParcel(a.c_str(), &address, &out) ==
                         AnalysisAnswerParcel(a, coreAddress, corePayload) &&
                     address == coreAddress && corePayload == payload.data(),
                 "KV_AnalysisAnswerParcel gives the core's result");
    const std::string replaced = Split(a, s, r);
    std::vector<char> result(replaced.size() + 1, '\x7F');
    out = result.data();
    fuzz::expect(KV_Split(a.c_str(), s.c_str(), r.c_str(), &out) == 0 && replaced == result.data(),
                 "KV_Split gives the core's result");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader r({data, size});
    const std::span<const std::uint8_t> answerBytes = r.until(0);
    const std::string_view answer = fuzz::text(answerBytes);
    const std::string_view search = fuzz::text(r.until(0));
    const std::string_view replacement = fuzz::text(r.until(0));
    const std::uint16_t type = DeviceType(r.u8());
    const std::uint8_t command = r.u8();
    const std::string_view rest = fuzz::text(r.rest());

    Receive(answer, type, command);
    Analyse(answer, type, 5, command);
    Request(type, static_cast<std::uint8_t>(size), command, rest);
    RoundTrip(static_cast<std::uint8_t>(size), rest);
    CheckSplit(answer, search, replacement);
    CheckExports(answer, search, replacement);
    CheckLists(answer);
    CheckNumbers(search);
    CheckNumbers(answer);
    CheckArrays(answerBytes);
    return 0;
}
