/*
 * Exercises the C interface, mostly by calling the linked functions directly, but also by loading
 * the shared object at run time and by reading its ELF symbol table. textOf supplies buffers for
 * functions that return text through a char**, while Lines and Posted stand behind the callback
 * structs and record what the library sends. Where a port is needed, a pseudo-terminal takes its
 * place, with a simulated instrument answering the exchanges. A handle is created, opened, closed
 * and freed in that order, though freeing also closes an open port.
 */
#include "portlib/kvint.h"
#include "portlib/kvint.hpp"

#include "platform/codec.h"
#include "tests/support/pty_port.h"
#include "tests/support/sim_instrument.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::SimInstrument;

// Compared as a whole set, so a missing export and an extra one both fail; a function added to the
// interface needs its name added here.
const std::set<std::string> kExportNames = {
    "KV_CreateCOM",
    "KV_FreeCOM",
    "KV_SetBaudRate",
    "KV_GetBaudRate",
    "KV_SetTimeout",
    "KV_GetTimeout",
    "KV_OpenCOM",
    "KV_CloseCOM",
    "KV_GetDeviceData",
    "KV_Exchange",
    "KV_ASCIICRCWord",
    "KV_ArrayCRCWord",
    "KV_ArrayCRCByte",
    "KV_CreateRequestParcel",
    "KV_AnalysisAnswerParcel",
    "KV_AutoConfigTimeout",
    "KV_TransmitParcel",
    "KV_ReciveParcel",
    "KV_SearchAvailableCOMPorts",
    "KV_ExtractAvailableCOMPorts",
    "KV_GetDeviceInfoByType",
    "KV_GetDeviceInfoByName",
    "KV_GetAllDevicesNames",
    "KV_ExtractAllDevicesNames",
    "KV_SearchAvailableDevices",
    "KV_StopSearchAvailableDevices",
    "KV_ExtractAvailableDevices",
    "KV_ConvertDeviceError",
    "KV_Split",
    "KV_GetExendedErrorInfo",
};

std::string libraryPath() {
    const char* bin = std::getenv("SL_BIN_DIR");
    return std::string(bin != nullptr ? bin : ".") + "/libkvint.so";
}

// Names the shared object defines in its dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
    std::set<std::string> names;
    // A file that cannot be opened gives an empty image, so this also catches a wrong path before
    // the header is copied.
    if (image.size() < sizeof(Elf64_Ehdr)) {
        ADD_FAILURE() << "cannot read " << path;
        return names;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](std::size_t i) {
        Elf64_Shdr s;
        // Headers are copied out because a char buffer promises no alignment for ELF structs; the
        // stride comes from the file's own header.
        std::memcpy(&s, image.data() + header.e_shoff + i * header.e_shentsize, sizeof s);
        return s;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        // Only the dynamic table counts, since the loader resolves names against it; a full symbol
        // table may also hold internal names.
        if (symbols.sh_type != SHT_DYNSYM) {
            continue;
        }
        // For a symbol table, sh_link is the index of the section that holds its names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        for (std::size_t k = 0; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + symbols.sh_offset + k * sizeof sym, sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            // Undefined entries are imports and local ones are not visible outside, so neither is
            // an export.
            if (sym.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK)) {
                names.insert(image.data() + strings.sh_offset + sym.st_name);
            }
        }
    }
    return names;
}

// A string list that records what the library does to it.
struct Lines {
    std::vector<std::string> lines;
    int clears = 0;
    // The struct carries this as its context, so the object must outlive the calls that use it and
    // must not be moved. The lambdas capture nothing, which lets them convert to plain function
    // pointers.
    KvStringList list() {
        return {this,
                [](void* c) {
                    auto* self = static_cast<Lines*>(c);
                    self->lines.clear();
                    ++self->clears;
                },
                [](void* c, const char* line) { static_cast<Lines*>(c)->lines.push_back(line); }};
    }
};

// Calls a text-out function with a fresh buffer; the text it left.
std::string textOf(const std::function<int32_t(char**)>& call, int32_t* code = nullptr) {
    // The non-zero filler shows whether the function ends its text itself: a missing terminator
    // would drag filler along, and an untouched buffer would not read as empty.
    std::string buffer(70000, '\x7F');
    char* out = buffer.data();
    const int32_t result = call(&out);
    if (code != nullptr) {
        *code = result;
    }
    return buffer.c_str();
}

TEST(Library, LoadsAndExportsExactlyItsThirtyNames) {
    EXPECT_EQ(definedDynamicSymbols(libraryPath()), kExportNames);
    kvint::Library library(libraryPath());
    EXPECT_NE(library.Exports().KV_Split, nullptr);
    EXPECT_THROW(kvint::Library("/nonexistent/libkvint.so"), kvint::LoadError);
}

// A call refused for its handle must not write its outputs either, so the three variables have to
// keep their first values.
TEST(Library, NullHandleIsRefused) {
    char buffer[2048] = "untouched";
    char* out = buffer;
    double value = 1;
    uint16_t word = 7;
    const std::vector<std::function<int32_t()>> calls = {
        [&] { return KV_FreeCOM(nullptr); },
        [&] {
            // Freeing takes the address of a handle, so a null address and a null handle behind a
            // good address must both be refused.
            KvHandle none = nullptr;
            return KV_FreeCOM(&none);
        },
        [&] { return KV_SetBaudRate(nullptr, 9600); },
        [&] { return KV_GetBaudRate(nullptr, &word); },
        [&] { return KV_SetTimeout(nullptr, 10); },
        [&] { return KV_GetTimeout(nullptr, &word); },
        [&] { return KV_OpenCOM(nullptr, "COM1"); },
        [&] { return KV_CloseCOM(nullptr); },
        [&] { return KV_GetDeviceData(nullptr, 1, 1, 1, &value); },
        [&] { return KV_Exchange(nullptr, 1, 1, 1, &out); },
        [&] { return KV_AutoConfigTimeout(nullptr, 1); },
        [&] { return KV_TransmitParcel(nullptr, "x"); },
        [&] { return KV_ReciveParcel(nullptr, &out); },
        [&] { return KV_SearchAvailableCOMPorts(nullptr, 1, nullptr, &out); },
        [&] { return KV_SearchAvailableDevices(nullptr, 1, nullptr, 0, 1, 2, &out); },
        [&] { return KV_StopSearchAvailableDevices(nullptr); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](), KV_ERR_HANDLE) << i;
    }
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(value, 1);
    EXPECT_EQ(word, 7);
}

// Freeing without closing must release the port, which the second handle proves by opening the
// same COM12. Freeing also nulls the caller's variable, so a repeated free gets KV_ERR_HANDLE
// instead of reaching a dead object.
TEST(Library, FreeClearsTheHandleAndClosesItsPort) {
    testsupport::PortMap map;
    testsupport::PtyPort pty(map, 12);
    KvHandle first = KV_CreateCOM();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(KV_OpenCOM(first, "COM12"), KV_OK);
    EXPECT_EQ(KV_FreeCOM(&first), KV_OK);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(KV_FreeCOM(&first), KV_ERR_HANDLE);
    KvHandle second = KV_CreateCOM();
    EXPECT_EQ(KV_OpenCOM(second, "COM12"), KV_OK);
    EXPECT_EQ(KV_CloseCOM(second), KV_OK);
    EXPECT_EQ(KV_FreeCOM(&second), KV_OK);
}

TEST(Library, TextOutConvention) {
    // A null buffer pointer drops the result; the work is done all the same.
    char* none = nullptr;
    EXPECT_EQ(KV_ASCIICRCWord("!5;12.5;", &none), KV_OK);
    EXPECT_EQ(KV_ASCIICRCWord("!5;12.5;", nullptr), KV_OK);
    EXPECT_EQ(KV_GetAllDevicesNames(&none), KV_OK);

    // A failed table lookup leaves every output alone.
    char name[32] = "keep";
    char groups[32] = "keep";
    char* namePtr = name;
    char* groupsPtr = groups;
    uint16_t channels = 77;
    uint16_t span = 77;
    uint16_t type = 77;
    EXPECT_EQ(KV_GetDeviceInfoByType(14, &namePtr, &channels, &span, &groupsPtr),
              KV_ERR_DEVICE_TYPE);
    EXPECT_EQ(KV_GetDeviceInfoByName("unknown device", &type, &channels, &span, &groupsPtr),
              KV_ERR_DEVICE_TYPE);
    EXPECT_STREQ(name, "keep");
    EXPECT_STREQ(groups, "keep");
    EXPECT_EQ(channels + span + type, 3 * 77);

    // Other failures write their empty result.
    int32_t code = 0;
    EXPECT_EQ(textOf([](char** out) { return KV_ASCIICRCWord("no marker", out); }, &code), "");
    EXPECT_EQ(code, KV_ERR_STRUCTURE);
    EXPECT_EQ(textOf([](char** out) { return KV_CreateRequestParcel(1, 5, 1, "", out); }, &code),
              "");
    EXPECT_EQ(code, KV_ERR_PARAMS);
}

// Names go in and come out as Windows-1251, so the UTF-8 literals of this source are converted
// before use. Null outputs are skipped, which lets a caller ask for just one value.
TEST(Library, TableTextsAreWindows1251) {
    const std::string zeft = platform::utf8ToCp1251("ЗЕФТ-4100");
    EXPECT_EQ(textOf([](char** out) {
                  return KV_GetDeviceInfoByType(15, out, nullptr, nullptr, nullptr);
              }),
              zeft);
    uint16_t type = 0;
    uint16_t channels = 0;
    // Starts away from 0, so the 0 expected below has to be written by the call.
    uint16_t span = 9;
    EXPECT_EQ(textOf([&](char** out) {
                  return KV_GetDeviceInfoByName(zeft.c_str(), &type, &channels, &span, out);
              }),
              "[1][2][3]");
    EXPECT_EQ(type, 15);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(span, 0);
    EXPECT_EQ(KV_GetDeviceInfoByName("ЗЕФТ-4100", &type, nullptr, nullptr, nullptr),
              KV_ERR_DEVICE_TYPE); // UTF-8 is not the library's text
    const std::string names = textOf([](char** out) { return KV_GetAllDevicesNames(out); });
    // The full list fills the declared size exactly, so a longer device table needs a larger
    // constant.
    EXPECT_EQ(names.size(), std::size_t{KV_MAX_DEVICE_NAMES});
    EXPECT_TRUE(names.starts_with("Unknown device;"));
    EXPECT_EQ(platform::cp1251ToUtf8(
                  textOf([](char** out) { return KV_GetExendedErrorInfo(13, -124, out); })),
              "Ошибка EEPROM прибора");
    EXPECT_EQ(kvint::ErrorText(kvint::LinkedApi(), 0, -99), "Ошибка DLL - Handle неопределен");
}

TEST(Library, ChecksumsThroughTheInterface) {
    // The two spare bytes at the end take the appended checksum.
    uint8_t buffer[11] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    uint16_t length = 9;
    uint16_t crc = 0;
    ASSERT_EQ(KV_ArrayCRCWord(buffer, &length, &crc), KV_OK);
    EXPECT_EQ(crc, 19255);
    EXPECT_EQ(length, 11);
    // 19255 is 0x4B37, stored low byte first: 0x37 is 55 and 0x4B is 75.
    EXPECT_EQ(buffer[9], 55);
    EXPECT_EQ(buffer[10], 75);
    // Far larger than the real buffer, so the length must be refused before the bytes are read.
    length = 4094;
    EXPECT_EQ(KV_ArrayCRCWord(buffer, &length, &crc), KV_ERR_LENGTH);
    EXPECT_EQ(KV_ArrayCRCWord(nullptr, &length, &crc), KV_ERR_LENGTH);
    uint8_t sum = 0;
    length = 3;
    ASSERT_EQ(KV_ArrayCRCByte(buffer, &length, &sum), KV_OK);
    // 49 + 50 + 51 is 150, giving 105. This checksum is returned but not appended, so the length
    // stays 3.
    EXPECT_EQ(sum, 255 - ('1' + '2' + '3'));
    EXPECT_EQ(length, 3);

    uint8_t address = 9;
    EXPECT_EQ(
        textOf([&](char** out) { return KV_AnalysisAnswerParcel("!5;a;b;\r", &address, out); }),
        "");
    EXPECT_EQ(address, 0);
    // The address is kept as one byte: 300 - 256 is 44.
    const std::string answer = SimInstrument::answerParcel(300, "12.5");
    EXPECT_EQ(
        textOf([&](char** out) { return KV_AnalysisAnswerParcel(answer.c_str(), &address, out); }),
        "12.5");
    EXPECT_EQ(address, 44);
    // A device status n becomes -100 - n, so 300 gives -400.
    EXPECT_EQ(KV_ConvertDeviceError("$300"), -400);
    EXPECT_EQ(KV_ConvertDeviceError(nullptr), KV_ERR_PAYLOAD);
}

// Extraction clears a list before filling it, so the stale line disappears. A null list and null
// callbacks are parameter errors.
TEST(Library, StringListsThroughCallbacks) {
    Lines ports;
    ports.lines = {"stale"};
    KvStringList portList = ports.list();
    ASSERT_EQ(KV_ExtractAvailableCOMPorts("COM1;COM3;", &portList), KV_OK);
    EXPECT_EQ(ports.lines, (std::vector<std::string>{"COM1", "COM3"}));
    EXPECT_EQ(KV_ExtractAvailableCOMPorts("COM1;", nullptr), KV_ERR_PARAMS);
    KvStringList broken{nullptr, nullptr, nullptr};
    EXPECT_EQ(KV_ExtractAllDevicesNames("a;", &broken), KV_ERR_PARAMS);

    Lines addresses;
    Lines payloads;
    KvStringList a = addresses.list();
    KvStringList p = payloads.list();
    EXPECT_EQ(KV_ExtractAvailableDevices("(5,12.5)", &a, nullptr), KV_ERR_PARAMS);
    // Both lists are checked before either is touched, so a refused call leaves the first one
    // uncleared.
    EXPECT_EQ(addresses.clears, 0);
    ASSERT_EQ(KV_ExtractAvailableDevices("(5,12.5)(7,3.1)", &a, &p), KV_OK);
    EXPECT_EQ(addresses.lines, (std::vector<std::string>{"5", "7"}));
    EXPECT_EQ(payloads.lines, (std::vector<std::string>{"12.5", "3.1"}));
}

// Source and output share one buffer, so the source must be fully read before the result goes over
// it. Null texts count as empty.
TEST(Library, SplitMayWriteOverItsSource) {
    char buffer[64] = "COM1;COM2;";
    char* out = buffer;
    ASSERT_EQ(KV_Split(buffer, ";", "\n", &out), KV_OK);
    EXPECT_STREQ(buffer, "COM1\nCOM2\n");
    ASSERT_EQ(KV_Split(buffer, "COM", "", &out), KV_OK);
    EXPECT_STREQ(buffer, "1\n2\n");
    EXPECT_EQ(KV_Split(nullptr, nullptr, nullptr, &out), KV_OK);
    EXPECT_STREQ(buffer, "");
}

// Records posted messages with their three values widened to one type, so whole messages compare
// with ==. The window holds this, so the recorder must outlive the search.
struct Posted {
    std::vector<std::array<std::uintptr_t, 3>> messages;
    KvWindow window() {
        return {this, [](void* c, uint32_t id, uintptr_t w, intptr_t l) {
                    static_cast<Posted*>(c)->messages.push_back(
                        {id, w, static_cast<std::uintptr_t>(l)});
                }};
    }
};

TEST(Library, ExchangeAndSearchThroughTheInterface) {
    testsupport::PortMap map;
    testsupport::PtyPort pty(map, 9);
    SimInstrument device(pty);
    device.reply(5, "12.5");
    device.reply(6, "$3");
    KvHandle com = KV_CreateCOM();
    ASSERT_EQ(KV_OpenCOM(com, "COM9"), KV_OK);

    // The same buffer carries the request data in and the payload out.
    char data[KV_MAX_PAYLOAD + 1] = "3";
    char* inOut = data;
    EXPECT_EQ(KV_Exchange(com, 1, 5, 1, &inOut), KV_OK);
    EXPECT_STREQ(data, "12.5");
    ASSERT_TRUE(device.waitForRequests(1));
    EXPECT_EQ(device.requests()[0].raw, "\xFF:5;1;3;27082\r");
    // Status 3 becomes -103, and the payload is still copied out for the caller to inspect.
    EXPECT_EQ(KV_Exchange(com, 1, 6, 0, &inOut), -103);
    EXPECT_STREQ(data, "$3");
    EXPECT_EQ(KV_Exchange(com, 12, 6, 2, &inOut), KV_ERR_COMMAND);
    EXPECT_STREQ(data, "$3");
    // No buffer at all: the instrument is still asked.
    char* nothing = nullptr;
    EXPECT_EQ(KV_Exchange(com, 1, 5, 0, &nothing), KV_OK);
    // Three, not four: the refused command never reached the line.
    ASSERT_TRUE(device.waitForRequests(3));

    double value = 0;
    EXPECT_EQ(KV_GetDeviceData(com, 1, 5, 0, &value), KV_OK);
    EXPECT_DOUBLE_EQ(value, 12.5);

    Posted posted;
    const KvWindow window = posted.window();
    // Set only now, because a type 1 exchange replaces the time-out, while the search with type 0
    // leaves 30 in place. Address 4 is silent and costs that wait, and address 6 answers with a
    // status, so neither is listed.
    ASSERT_EQ(KV_SetTimeout(com, 30), KV_OK);
    EXPECT_EQ(textOf([&](char** out) {
                  return KV_SearchAvailableDevices(com, 1, &window, 0, 4, 6, out);
              }),
              "(5,12.5)");
    // One message is posted per address asked, listed or not; for address 5 both parameters carry
    // the address.
    EXPECT_EQ(posted.messages.size(), 3U);
    EXPECT_EQ(posted.messages[1], (std::array<std::uintptr_t, 3>{KV_DEVICES_MESSAGE, 5, 5}));
    uint16_t timeout = 0;
    EXPECT_EQ(KV_GetTimeout(com, &timeout), KV_OK);
    EXPECT_EQ(timeout, 30);
    EXPECT_EQ(KV_CloseCOM(com), KV_OK);
    EXPECT_EQ(KV_FreeCOM(&com), KV_OK);
}

TEST(Library, PortListTheWayTheProgramsAskForIt) {
    testsupport::PortMap map;
    testsupport::PtyPort pty(map, 33);
    kvint::Library library(libraryPath());
    std::string list;
    {
        kvint::Port port(library.Exports());
        ASSERT_EQ(port.SearchPorts(list), KV_OK);
    }
    // The list is searched, not compared whole, so other ports on the machine do not matter.
    EXPECT_NE(list.find("COM33;"), std::string::npos);
    EXPECT_LE(list.size(), std::size_t{KV_MAX_PORT_LIST});
    const std::string lines = kvint::Split(library.Exports(), list, ";", "\n");
    EXPECT_NE(lines.find("COM33\n"), std::string::npos);
    EXPECT_EQ(lines.find(';'), std::string::npos);
}

} // namespace
