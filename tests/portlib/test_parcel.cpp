/*
 * Tests the protocol layer on strings and byte arrays, without a port. A request is built and
 * given its checksum; an answer is cut into fields and its checksum compared, and its address and
 * payload are then judged by device type and command. The helper answer makes valid parcels, so a
 * table row can isolate one fault. Many outputs start with leftover values such as "old" to show
 * that a failure clears them.
 */
#include "portlib/parcel.h"

#include "portlib/kvint.h"

#include <gtest/gtest.h>

#include <array>

namespace kvint {
namespace {

// An answer parcel with a correct checksum: marker, body, checksum, CR.
std::string answer(std::string_view body, char marker = '!') {
    // The marker stays outside the checksum, so only the body is summed. The body must end with
    // ";" for the checksum to become a field of its own.
    const auto crc = crc16({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()});
    return marker + std::string(body) + std::to_string(crc) + "\r";
}

TEST(Checksum, KnownValues) {
    const std::string digits = "123456789";
    EXPECT_EQ(crc16({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}), 0x4B37);
    // A null crc means that only the code is checked. The limit is 249 characters with the marker:
    // "!" and 248 letters pass, one more letter is KV_ERR_LENGTH.
    const struct {
        std::string text;
        int code;
        const char* crc;
    } cases[] = {
        {"\xFF:5;1;3;", KV_OK, "27082"},
        {"!5;12.5;", KV_OK, "32319"},
        {"!7;$3;", KV_OK, "51401"},
        {":1", KV_OK, nullptr},
        {"!", KV_ERR_LENGTH, ""},
        {"", KV_ERR_LENGTH, ""},
        {"!" + std::string(248, 'a'), KV_OK, nullptr},
        {"!" + std::string(249, 'a'), KV_ERR_LENGTH, ""},
        {"5;12.5;", KV_ERR_STRUCTURE, ""},
        {"5;12.5;!", KV_ERR_STRUCTURE, ""},
    };
    for (const auto& c : cases) {
        std::string crc = "old";
        EXPECT_EQ(ASCIICRCWord(c.text, crc), c.code) << c.text;
        if (c.crc != nullptr) {
            EXPECT_EQ(crc, c.crc) << c.text;
        }
    }
}

// Both "!" and ":" are markers and the first in the text wins, so a later one is ordinary data.
// The marker itself is not summed, which is why either one in front gives the same checksum.
TEST(Checksum, CoversTextAfterTheEarliestMarker) {
    std::string a, b;
    ASSERT_EQ(ASCIICRCWord("!5;1:2;", a), KV_OK);
    ASSERT_EQ(ASCIICRCWord("!5;1!2;", b), KV_OK);
    std::string direct;
    ASSERT_EQ(ASCIICRCWord(":5;1:2;", direct), KV_OK);
    EXPECT_EQ(a, direct);
    EXPECT_NE(a, b);
}

TEST(ArrayChecksums, WordIsAppendedLowByteFirst) {
    std::array<std::uint8_t, 11> buffer{'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0};
    std::uint16_t length = 9;
    std::uint16_t crc = 1;
    ASSERT_EQ(ArrayCRCWord(buffer, length, crc), KV_OK);
    EXPECT_EQ(crc, 19255);
    EXPECT_EQ(length, 11);
    EXPECT_EQ(buffer[9], 55);
    EXPECT_EQ(buffer[10], 75);

    // The largest accepted case is 4093 data bytes plus 2 for the checksum.
    std::vector<std::uint8_t> big(4095, 0);
    for (std::uint16_t bad : {0, 4094, 65535}) {
        length = bad;
        // A refusal leaves the length alone but sets the checksum to 0.
        EXPECT_EQ(ArrayCRCWord(big, length, crc), KV_ERR_LENGTH) << bad;
        EXPECT_EQ(length, bad);
        EXPECT_EQ(crc, 0);
    }
    length = 4093;
    EXPECT_EQ(ArrayCRCWord(big, length, crc), KV_OK);
    EXPECT_EQ(length, 4095);
    // A buffer without room for the two bytes is refused rather than overrun.
    length = 9;
    // 9 + 2 needs 11 bytes and the span offers 10.
    EXPECT_EQ(ArrayCRCWord(std::span(buffer).first(10), length, crc), KV_ERR_LENGTH);
}

// The sum wraps at 8 bits before it is inverted: 200 + 100 is 300, which leaves 44, and 255 - 44
// is 211.
TEST(ArrayChecksums, ByteIsTheComplementOfTheSum) {
    const std::array<std::uint8_t, 3> small{1, 2, 3};
    std::uint8_t crc = 1;
    ASSERT_EQ(ArrayCRCByte(small, 3, crc), KV_OK);
    EXPECT_EQ(crc, 249);
    const std::array<std::uint8_t, 2> wraps{200, 100};
    ASSERT_EQ(ArrayCRCByte(wraps, 2, crc), KV_OK);
    EXPECT_EQ(crc, 255 - 44);
    EXPECT_EQ(ArrayCRCByte(wraps, 0, crc), KV_ERR_LENGTH);
    EXPECT_EQ(crc, 0);
    std::vector<std::uint8_t> big(4094, 0);
    EXPECT_EQ(ArrayCRCByte(big, 4094, crc), KV_ERR_LENGTH);
    EXPECT_EQ(ArrayCRCByte(big, 4093, crc), KV_OK);
    EXPECT_EQ(crc, 255);
}

// Type and command choose the form. Type 1 with command 0 and type 9 with command 255 drop the
// given data, type 1 with command 1 insists on data, and type 0 with command 2 sends an empty
// field as ";;". Without checksum and CR the text may have 249 bytes: 6 + 242 + 1 fits for address
// 5, but address 15 adds a digit and fails.
TEST(RequestParcel, BuiltByRequestKind) {
    const struct {
        std::uint16_t type;
        std::uint8_t address;
        std::uint8_t command;
        std::string data;
        int code;
        std::string text; // parcel without checksum and CR
    } cases[] = {
        {1, 5, 1, "3", KV_OK, "\xFF:5;1;3;"},
        {1, 5, 0, "ignored", KV_OK, "\xFF:5;0;"},
        {1, 5, 1, "", KV_ERR_PARAMS, ""},
        {0, 200, 2, "", KV_OK, "\xFF:200;2;;"},
        {0, 7, 2, "x", KV_OK, "\xFF:7;2;x;"},
        {9, 3, 255, "data", KV_OK, "\xFF:3;255;"},
        {12, 5, 2, "1", KV_ERR_COMMAND, ""},
        {14, 5, 0, "", KV_ERR_DEVICE_TYPE, ""},
        {16, 5, 0, "", KV_ERR_DEVICE_TYPE, ""},
        {1, 5, 1, std::string(242, 'd'), KV_OK, "\xFF:5;1;" + std::string(242, 'd') + ";"},
        {1, 5, 1, std::string(243, 'd'), KV_ERR_LENGTH, ""},
        {1, 15, 1, std::string(242, 'd'), KV_ERR_LENGTH, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << int{c.command} << "/" << c.data);
        std::string parcel = "old";
        ASSERT_EQ(CreateRequestParcel(c.type, c.address, c.command, c.data, parcel), c.code);
        if (c.code != KV_OK) {
            EXPECT_TRUE(parcel.empty());
            continue;
        }
        // The expected checksum comes from the library itself, so the literal parcel at the end
        // guards against both sides being wrong together.
        std::string crc;
        ASSERT_EQ(ASCIICRCWord(c.text, crc), KV_OK);
        EXPECT_EQ(parcel, c.text + crc + "\r");
        EXPECT_LE(parcel.size(), std::size_t{KV_MAX_REQUEST_PARCEL});
    }
    std::string parcel;
    ASSERT_EQ(CreateRequestParcel(1, 5, 1, "3", parcel), KV_OK);
    EXPECT_EQ(parcel, "\xFF:5;1;3;27082\r");
}

// The parcel runs from marker to CR, and noise around it is ignored. A single payload field loses
// its closing ";", while several keep it, as in "a;b;". The address is reduced to one byte, so 300
// gives 44 and -1 gives 255. The rows with a marker and CR but no ";" are length errors, not
// checksum errors.
TEST(AnswerParcel, AnalysedIntoAddressAndPayload) {
    const struct {
        std::string answer;
        int code;
        int address;
        std::string payload;
    } cases[] = {
        {"!5;12.5;32319\r", KV_OK, 5, "12.5"},
        {"!7;$3;51401\r", KV_OK, 7, "$3"},
        {"noise" + answer("5;12.5;") + "tail", KV_OK, 5, "12.5"},
        {answer("5;12.5;", ':'), KV_OK, 5, "12.5"},
        {answer("5;a;b;"), KV_OK, 5, "a;b;"},
        {answer("5;;"), KV_OK, 5, ""},
        {answer("5;"), KV_OK, 5, ""},
        {answer("5;1:2;"), KV_OK, 5, "1:2"},
        {answer("300;x;"), KV_OK, 44, "x"},
        {answer("-1;x;"), KV_OK, 255, "x"},
        {answer(" $A;x;"), KV_OK, 10, "x"},
        {answer("ab;x;"), KV_ERR_STRUCTURE, 0, ""},
        {"!5;12.5;32319", KV_ERR_STRUCTURE, 0, ""},
        {"5;12.5;32319\r", KV_ERR_STRUCTURE, 0, ""},
        {"!5\r", KV_ERR_LENGTH, 0, ""},
        {"!\r", KV_ERR_LENGTH, 0, ""},
        {"!12345\r", KV_ERR_LENGTH, 0, ""},
        {"!5;\r", KV_ERR_CRC, 0, ""},
        {"!5;12.5;32318\r", KV_ERR_CRC, 0, ""},
        {"!5;12.5;abc\r", KV_ERR_CRC, 0, ""},
        {"!6;12.5;32319\r", KV_ERR_CRC, 0, ""},
        {answer("5;" + std::string(246, 'p') + ";"), KV_ERR_LENGTH, 0, ""},
        {answer("5;" + std::string(245, 'p') + ";"), KV_OK, 5, std::string(245, 'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::uint8_t address = 99;
        std::string payload = "old";
        ASSERT_EQ(AnalysisAnswerParcel(c.answer, address, payload), c.code);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(payload, c.payload);
    }
}

// One address, 300 letters and the checksum make 302 fields. The rebuilt text stops before the
// checksum field and the CR.
TEST(AnswerParcel, SplitKeepsEveryField) {
    AnswerFields split;
    std::string many = "1;";
    for (int i = 0; i < 300; ++i) {
        many += "f;";
    }
    ASSERT_EQ(SplitAnswerParcel("!" + many + "9\r", split), KV_OK);
    EXPECT_EQ(split.fields.size(), 302U);
    EXPECT_EQ(split.rebuilt, "!" + many);
    EXPECT_EQ(split.fields.back(), "9");
}

// The asked address is always 5. "$0" means success only for an acknowledgement; where data is
// expected from the asked device, the same text is a status and gives -100. A wrong address is
// reported even when the payload is good.
TEST(AnswerCheck, JudgedByAnswerKind) {
    const struct {
        std::uint16_t type;
        std::uint8_t command;
        std::uint8_t answering;
        const char* payload;
        int code;
    } cases[] = {
        // Acknowledgement: type 9, command 255.
        {9, 255, 5, "$0", KV_OK},
        {9, 255, 5, "x$0", KV_OK},
        {9, 255, 5, "$1", KV_ERR_PARAMS},
        {9, 255, 5, "12", KV_ERR_PAYLOAD},
        {9, 255, 5, "", KV_ERR_PAYLOAD},
        {9, 255, 6, "$0", KV_ERR_ADDRESS},
        // Data from the addressed device: type 1, command 0.
        {1, 0, 5, "12.5", KV_OK},
        {1, 0, 5, "$0", -100},
        {1, 0, 5, "$3", -103},
        {1, 0, 5, "$x", KV_ERR_PAYLOAD},
        {1, 0, 5, "", KV_ERR_PAYLOAD},
        {1, 0, 6, "12.5", KV_ERR_ADDRESS},
        {1, 0, 5, "$-100", KV_ERR_PAYLOAD},
        // Data from any address: type 0, command 7.
        {0, 7, 6, "12.5", KV_OK},
        {0, 7, 6, "$2", -102},
        {0, 7, 6, "", KV_ERR_PAYLOAD},
        {14, 0, 5, "1", KV_ERR_DEVICE_TYPE},
        {1, 2, 5, "1", KV_ERR_COMMAND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckAnswer(c.type, 5, c.answering, c.payload, c.command), c.code)
            << c.type << "/" << int{c.command} << "/" << c.payload;
    }
}

// The result is -100 minus the integer after the first "$". In "$$A" the second "$" is the hex
// prefix, giving -110. "$-100" would give 0 and is refused, and 2147483548 is the largest status
// whose result still fits 32 bits.
TEST(AnswerCheck, StatusConversion) {
    const struct {
        const char* payload;
        int code;
    } cases[] = {
        {"$0", -100},
        {"$3", -103},
        {"$3;", KV_ERR_PAYLOAD},
        {"$-5", -95},
        {"$300", -400},
        {"$$A", -110},
        {"x$ 7", -107},
        {"$7$8", KV_ERR_PAYLOAD},
        {"abc", KV_ERR_PAYLOAD},
        {"", KV_ERR_PAYLOAD},
        {"$", KV_ERR_PAYLOAD},
        // A status must never come out as success or a positive code.
        {"$-100", KV_ERR_PAYLOAD},
        {"$-150", KV_ERR_PAYLOAD},
        {"$-99", -1},
        {"$2147483548", -2147483647 - 1},
        {"$2147483549", KV_ERR_PAYLOAD},
        {"$2147483647", KV_ERR_PAYLOAD},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertDeviceError(c.payload), c.code) << c.payload;
    }
}

// A final ";" closes the last line and adds no empty one, so both spellings of the port list
// agree.
TEST(Lists, PortAndNameLists) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ExtractListLines("COM1;COM2;"), (Lines{"COM1", "COM2"}));
    EXPECT_EQ(ExtractListLines("COM1;COM2"), (Lines{"COM1", "COM2"}));
    EXPECT_EQ(ExtractListLines(""), Lines{});
    EXPECT_EQ(ExtractListLines(";;"), (Lines{"", ""}));
}

// Only the first comma separates address from payload. Without one the address is empty, so the
// two lists keep equal lengths.
TEST(Lists, DeviceList) {
    using Lines = std::vector<std::string>;
    DeviceLines lines = ExtractDeviceLines("(5,12.5)(7,3.1)");
    EXPECT_EQ(lines.addresses, (Lines{"5", "7"}));
    EXPECT_EQ(lines.payloads, (Lines{"12.5", "3.1"}));
    lines = ExtractDeviceLines("(5,a,b)(nocomma)");
    EXPECT_EQ(lines.addresses, (Lines{"5", ""}));
    EXPECT_EQ(lines.payloads, (Lines{"a,b", "nocomma"}));
    for (const char* empty : {"", "(", "()"}) {
        lines = ExtractDeviceLines(empty);
        EXPECT_TRUE(lines.addresses.empty() && lines.payloads.empty()) << empty;
    }
}

} // namespace
} // namespace kvint
