// Port set-up: Kvint's port list against the ini file's section "port", the ini writer, and
// the loader of the port library.
#include "link/PortSetup.h"
#include "platform/codec.h"
#include "platform/ini.h"
#include "platform/ini_write.h"
#include "portlib/kvint.hpp"
#include "tests/support/pty_port.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

using namespace stationlink;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

namespace {

// A port library stand-in: a search result and a list, kept in statics as C callbacks need.
struct FakeKvint {
    // These statics are shared by every Api that Ports() returns, so only the latest set-up is in
    // force and two fakes can't be used side by side.
    static inline int searchResult = KV_OK;
    static inline std::string list;
    static inline int created = 0;
    static inline int freed = 0;

    static KvHandle Create() {
        ++created;
        // The counter's address serves as a handle that is merely non-null; the fake functions
        // never look through it.
        return reinterpret_cast<KvHandle>(&created);
    }
    // The list is copied out even when searchResult is an error, so a case can pair a failed
    // search with a filled list. The copy has no length check: the list must fit the caller's
    // buffer.
    static int32_t Search(KvHandle, uint8_t notify, const KvWindow* window, char** out) {
        EXPECT_EQ(notify, 1);
        EXPECT_NE(window, nullptr);
        std::strcpy(*out, list.c_str());
        return searchResult;
    }
    static int32_t Split(const char* source, const char* find, const char* replace, char** out) {
        std::string s = source;
        // Searching on from at + 1 steps over a one-character replacement and keeps a replacement
        // that begins with the searched text from being found again without end. The searched text
        // must not be empty.
        for (std::size_t at = s.find(find); at != s.npos; at = s.find(find, at + 1))
            s.replace(at, std::strlen(find), replace);
        std::strcpy(*out, s.c_str());
        return KV_OK;
    }
    static int32_t Free(KvHandle* handle) {
        // Only calls are counted here; the handle itself isn't compared with the one Create() gave
        // out.
        ++freed;
        *handle = nullptr;
        return KV_OK;
    }
    // Call this afresh for each case: it sets the answers and puts both counters back to zero,
    // which is what lets a test expect exactly one release. Only the four functions assigned here
    // are replaced in the Api.
    static kvint::Api Ports(int result, std::string ports) {
        searchResult = result;
        list = std::move(ports);
        created = freed = 0;
        kvint::Api api;
        api.KV_CreateCOM = Create;
        api.KV_SearchAvailableCOMPorts = Search;
        api.KV_Split = Split;
        api.KV_FreeCOM = Free;
        return api;
    }
};

} // namespace

TEST(PortSettings, SectionPortAppliedToTheListedPorts) {
    // The order is deliberately not numeric, since portIndex is the position in this list: COM3
    // gives 2. COM1 stands before COM10, so a match on the beginning of the name would wrongly
    // give 0 for COM10.
    const std::vector<std::string> ports{"COM1", "COM10", "COM3"};
    struct Case {
        const char* ini;
        int portIndex;
        // A listed name keeps the spelling of the ini file (com10 stays com10), while a replaced
        // one takes the spelling of the list (COM7 becomes COM1).
        const char* deviceName;
        // An index of -1 means that no item is selected; rtsSend still has a usable value then.
        int rtsIndex;
        TSend rtsSend;
        // RS485=5 is neither 0 nor 1, so the default, true, stays in force.
        bool is485;
        int increase;
    } cases[] = {
        // Defaults: COM3, RTS 1, RS-485, increase 1.
        {"[port]\n", 2, "COM3", 1, crHigh, true, 1},
        {"[PORT]\nNAME=COM10\nrts=0\nrs485=0\nIncrease=3\n", 1, "COM10", 0, crLow, false, 3},
        // The whole name must match: COM1 is listed apart from COM10.
        {"[port]\nname=COM1\n", 0, "COM1", 1, crHigh, true, 1},
        {"[port]\nname=com10\n", 1, "com10", 1, crHigh, true, 1},
        // Not listed: the first port silently takes its place.
        {"[port]\nname=COM7\n", 0, "COM1", 1, crHigh, true, 1},
        // An RTS number other than 0 or 1 selects no item and means crHigh.
        {"[port]\nRTS=7\nRS485=5\n", 2, "COM3", -1, crHigh, true, 1},
        {"[port]\nRTS=-1\nincrease=x\n", 2, "COM3", -1, crHigh, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        auto s = ReadPortSettings(platform::IniFile::fromText(c.ini), ports, MekPortSetupRules());
        // The result is an optional that is dereferenced below, so the test has to stop here if it
        // is empty.
        ASSERT_TRUE(s);
        EXPECT_EQ(s->ports, ports);
        EXPECT_EQ(s->portIndex, c.portIndex);
        EXPECT_EQ(s->deviceName, c.deviceName);
        EXPECT_EQ(s->rtsIndex, c.rtsIndex);
        EXPECT_EQ(s->rtsSend, c.rtsSend);
        EXPECT_EQ(s->is485, c.is485);
        EXPECT_EQ(s->increase, c.increase);
    }
}

// A value outside its range is refused: the default (or the first listed port) takes its place,
// and the box names the key, the value and what is used instead. A port name that is only not
// listed is replaced silently.
TEST(PortSettings, ValuesOutOfTheirRangeAreRefusedAndSaid) {
    const std::vector<std::string> ports{"COM1", "COM3"};
    // Long enough to be shortened in the message: the first 32 characters are shown, followed by
    // the full count of 200.
    const std::string longName(200, 'A');
    struct Case {
        std::string ini;
        // Chooses the rule set. It matters for the fallback of increase: a refused value gives 2
        // with Plimo's rules and 1 with Mek's.
        bool plimo;
        std::string deviceName;
        bool is485;
        int increase;
        // Empty both for accepted values and for a port name that is valid but not listed.
        std::vector<std::string> refused; // key=value: range, used
    };
    // The cases sit on both sides of each limit: 0 and 255 are accepted for increase, -1 and 256
    // are not. com256 and COM257 both end up as COM1, but only COM257 is reported, because it lies
    // outside the range of names.
    const Case cases[] = {
        {"increase=0\nRS485=0", false, "COM3", false, 0, {}},
        {"increase=255\nRS485=1", false, "COM3", true, 255, {}},
        {"increase=-5", false, "COM3", true, 1, {"increase=-5: от 0 до 255, 1"}},
        {"increase=256", false, "COM3", true, 1, {"increase=256: от 0 до 255, 1"}},
        {"increase=-1", true, "COM3", true, 2, {"increase=-1: от 0 до 255, 2"}},
        {"increase=два", false, "COM3", true, 1, {"increase=два: от 0 до 255, 1"}},
        {"RS485=-1", false, "COM3", true, 1, {"RS485=-1: 0 или 1, 1 (RS-485)"}},
        {"RS485=2\nincrease=300",
         false,
         "COM3",
         true,
         1,
         {"RS485=2: 0 или 1, 1 (RS-485)", "increase=300: от 0 до 255, 1"}},
        {"name=COM7", false, "COM1", true, 1, {}},
        {"name=com256", false, "COM1", true, 1, {}},
        {"name=COM257", false, "COM1", true, 1, {"name=COM257: от COM1 до COM256, COM1"}},
        {"name=COM0", false, "COM1", true, 1, {"name=COM0: от COM1 до COM256, COM1"}},
        {"name=" + longName,
         false,
         "COM1",
         true,
         1,
         {"name=" + std::string(32, 'A') + "… (всего символов: 200): от COM1 до COM256, COM1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // The section header is added here, so the cases hold only the keys.
        const auto s =
            ReadPortSettings(platform::IniFile::fromText("[port]\n" + c.ini + "\n"), ports,
                             c.plimo ? PlimoPortSetupRules() : MekPortSetupRules());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->deviceName, c.deviceName);
        EXPECT_EQ(s->is485, c.is485);
        EXPECT_EQ(s->increase, c.increase);
        std::vector<std::string> refused;
        for (const RefusedSetting& r : s->refused)
            refused.push_back(r.key + "=" + r.value + ": " + r.range + ", " + r.used);
        EXPECT_EQ(refused, c.refused);
    }
    // The text has one line for each refusal, in the order given; line breaks stand only between
    // lines and the full stop comes after the last one.
    EXPECT_EQ(RefusedSettingsText("MEK.INI", {{"increase", "-5", "от 0 до 255", "1"},
                                              {"RS485", "-1", "0 или 1", "1 (RS-485)"}}),
              "Недопустимые значения в файле MEK.INI, раздел [port]:\n"
              "increase=-5 (допустимо от 0 до 255), используется 1\n"
              "RS485=-1 (допустимо 0 или 1), используется 1 (RS-485).");
}

// A missing section gives no settings at all, unlike an empty [port], which gives the defaults. A
// similar section name or a key ahead of any section doesn't count.
TEST(PortSettings, WithoutSectionPortThereAreNoSettings) {
    for (const char* ini : {"", "[ports]\nname=COM1\n", "name=COM1\n"})
        EXPECT_FALSE(
            ReadPortSettings(platform::IniFile::fromText(ini), {"COM1"}, MekPortSetupRules()));
}

// COM9 isn't listed, so the first entry takes its place, and its surrounding blanks are removed: "
// COM2 " becomes COM2. The ini has no increase, which shows the default of 2.
TEST(PortSettings, PlimoTrimsTheReplacementAndPadsWithTwoBytes) {
    auto s = ReadPortSettings(platform::IniFile::fromText("[port]\nname=COM9\n"), {" COM2 "},
                              PlimoPortSetupRules());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->deviceName, "COM2");
    EXPECT_EQ(s->increase, 2);
}

TEST(PortSetup, ErrorsAndTheirTexts) {
    TempDir dir;
    const fs::path ini = dir.path() / "mek.INI";
    const std::string iniError = "  Ошибка чтения файла MEK.ini! \nИнсталлируйте систему заново!";
    // Two causes share each text: a failed search reads like an empty list, even with COM1 in the
    // buffer, and a missing file reads like a file without the section.
    struct Case {
        int result;
        const char* list;
        const char* ini; // nullptr: no file
        const char* error;
    } cases[] = {
        {KV_ERR_GENERAL, "COM1;", "[port]\n", "Не найдено ни одного СОМ-порта!"},
        {KV_OK, "", "[port]\n", "Не найдено ни одного СОМ-порта!"},
        {KV_OK, "COM1;", nullptr, iniError.c_str()},
        {KV_OK, "COM1;", "[other]\nname=COM1\n", iniError.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // The file of the previous case would otherwise still be there for the case that needs
        // none. Removing a file that doesn't exist is no error.
        fs::remove(ini);
        if (c.ini)
            WriteText(ini, c.ini);
        PortSetupResult r = SetupPort(FakeKvint::Ports(c.result, c.list), ini, MekPortSetupRules());
        ASSERT_TRUE(std::holds_alternative<std::string>(r));
        EXPECT_EQ(std::get<std::string>(r), c.error);
        EXPECT_EQ(FakeKvint::freed, 1); // the handle is released either way
    }
}

TEST(PortSetup, PortsFromTheListBecomeComboItems) {
    TempDir dir;
    const fs::path ini = dir.path() / "mek.INI";
    WriteText(ini, "[port]\r\nname=COM4\r\n");
    // The semicolon after the last name must not produce an empty third item.
    PortSetupResult r = SetupPort(FakeKvint::Ports(KV_OK, "COM1;COM4;"), ini, MekPortSetupRules());
    ASSERT_TRUE(std::holds_alternative<PortSettings>(r));
    const PortSettings& s = std::get<PortSettings>(r);
    EXPECT_THAT(s.ports, ElementsAre("COM1", "COM4"));
    EXPECT_EQ(s.portIndex, 1);
    EXPECT_EQ(FakeKvint::created, 1);
    EXPECT_EQ(FakeKvint::freed, 1);
}

TEST(PortSetup, IniFileBesideTheProgramFoundWithoutCase) {
    TempDir dir;
    // This has to run before the file is written: with no file of that name in any case, the
    // default spelling is returned; afterwards the existing file's own spelling is.
    EXPECT_EQ(IniPathFor(dir.path() / "mek"), dir.path() / "mek.INI");
    WriteText(dir.path() / "MEK.ini", "[port]\n");
    EXPECT_EQ(IniPathFor(dir.path() / "mek"), dir.path() / "MEK.ini");
}

TEST(PortSetup, WritingBackKeepsTheRestOfTheFile) {
    TempDir dir;
    const fs::path ini = dir.path() / "mek.INI";
    // The Cyrillic comment is stored as Windows-1251 bytes, so the comparison below also shows
    // that the rewrite leaves that encoding intact.
    const std::string before = platform::utf8ToCp1251(
        "; настройки связи\r\n[port]\r\nname=COM3\r\nRTS=1\r\nincrease=2\r\n\r\n[access]\r\n"
        "code=1234\r\n");
    WriteText(ini, before);
    ::chmod(ini.c_str(), 0640);
    // RS485 has no line yet, so it is added after increase=2 and ahead of the blank line; name and
    // RTS are changed where they stand.
    ASSERT_TRUE(WritePortSettings(ini, "COM10", 0, false));
    EXPECT_EQ(platform::cp1251ToUtf8(ReadText(ini)),
              "; настройки связи\r\n[port]\r\nname=COM10\r\nRTS=0\r\nincrease=2\r\nRS485=0\r\n"
              "\r\n[access]\r\ncode=1234\r\n");
    // The rewritten file must keep its access mode, even if the writer puts a new file in place of
    // the old one.
    EXPECT_EQ(fs::status(ini).permissions(), static_cast<fs::perms>(0640));

    // Without the section nothing is written.
    const fs::path other = dir.path() / "other.INI";
    WriteText(other, "[access]\ncode=1\n");
    EXPECT_FALSE(WritePortSettings(other, "COM1", 1, true));
    EXPECT_EQ(ReadText(other), "[access]\ncode=1\n");
    // Unlike writeIniString, which creates a missing file, this writer refuses and creates
    // nothing.
    EXPECT_FALSE(WritePortSettings(dir.path() / "missing.INI", "COM1", 1, true));
    EXPECT_FALSE(fs::exists(dir.path() / "missing.INI"));
    // Just mek.INI and other.INI: no temporary file may stay behind after a successful or a
    // refused write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(IniWrite, SetsOneValueAndKeepsEveryOtherLine) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"[port]\nname=COM1\n", "[port]\nname=COM5\n"},
        // Names without case, blanks around them; the key is written as given.
        {"[ Port ]\n  NAME = COM1 \nRTS=1\n", "[ Port ]\nname=COM5\nRTS=1\n"},
        // Every blank the reader trims, form feeds too.
        {"\f[\fport\v]\r\n\f\tname\f=COM1\r\n", "\f[\fport\v]\r\nname=COM5\r\n"},
        // A comment or another section's key is not the key.
        {";name=x\n[a]\nname=1\n[port]\n;name=y\nname=COM1\n",
         ";name=x\n[a]\nname=1\n[port]\n;name=y\nname=COM5\n"},
        // Only the first section of the name counts, as for the reader.
        {"[port]\nRTS=1\n[port]\nname=COM1\n", "[port]\nRTS=1\nname=COM5\n[port]\nname=COM1\n"},
        // A new key goes behind the section's last line, before blank lines.
        {"[port]\nRTS=1\n\n\n[b]\nx=1\n", "[port]\nRTS=1\nname=COM5\n\n\n[b]\nx=1\n"},
        {"[port]", "[port]\r\nname=COM5\r\n"}, // no line ending yet: the Windows one
        {"[b]\r\nx=1", "[b]\r\nx=1\r\n[port]\r\nname=COM5\r\n"},
        {"", "[port]\r\nname=COM5\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole text is compared, so line endings count too: an added line takes the ending
        // the text already uses, and a last line without one is ended first.
        EXPECT_EQ(platform::setIniValue(c.text, "port", "name", "COM5"), c.expected);
    }
}

// Whatever the value, the reader gives back what was written.
TEST(IniWrite, ValuesReadBackAsWritten) {
    for (const std::string_view value :
         {"COM5", "\"COM5\"", "'a'", "\"", "a\"b", " a", "a\t", "\"\"x\"\"", "'", ""}) {
        SCOPED_TRACE(value);
        const std::string text = platform::setIniValue("[port]\nname=1\n", "port", "name", value);
        // The fallback "-" tells a stored empty value from a key that wasn't found.
        EXPECT_EQ(platform::IniFile::fromText(text).readString("port", "name", "-"), value);
    }
    // A value that is itself in quotes gets a second pair, because the reader takes one pair off:
    // "x" is stored as ""x"" and read back as "x".
    EXPECT_EQ(platform::setIniValue("", "p", "k", "\"x\""), "[p]\r\nk=\"\"x\"\"\r\n");
}

TEST(IniWrite, FileKeepsWindows1251AndIsCreatedWhenMissing) {
    TempDir dir;
    const fs::path ini = dir.path() / "a.ini";
    ASSERT_TRUE(platform::writeIniString(ini, "Место", "Куст", "Ёлкино"));
    EXPECT_EQ(ReadText(ini), platform::utf8ToCp1251("[Место]\r\nКуст=Ёлкино\r\n"));
    // Section and key are found without regard to case in Cyrillic as well. The header keeps its
    // old spelling, while the key's line is rewritten with the spelling passed in.
    ASSERT_TRUE(platform::writeIniString(ini, "место", "КУСТ", "5"));
    EXPECT_EQ(platform::cp1251ToUtf8(ReadText(ini)), "[Место]\r\nКУСТ=5\r\n");
    // A folder that does not exist: nothing to write into, and nothing left behind.
    EXPECT_FALSE(platform::writeIniString(dir.path() / "no" / "a.ini", "port", "name", "x"));
}

TEST(IniWrite, UnassignedByteOfOtherLinesSurvivesARewrite) {
    TempDir dir;
    const fs::path ini = dir.path() / "a.ini";
    // Byte 0x98 has no character in Windows-1251, so turning the whole file into UTF-8 and back
    // could lose it. The unnamed stream is closed at the end of this statement, before the rewrite
    // reads the file.
    std::ofstream(ini, std::ios::binary) << "; \x98\r\n[a]\r\nx=\x98\xC0\r\n[b]\r\ny=1\r\n";
    ASSERT_TRUE(platform::writeIniString(ini, "b", "y", "2"));
    EXPECT_EQ(ReadText(ini), "; \x98\r\n[a]\r\nx=\x98\xC0\r\n[b]\r\ny=2\r\n");
}

TEST(KvintLoad, MissingLibraryOrFunctionIsAClearError) {
    TempDir dir;
    // Constructing the loader must not throw even though the folder is empty; the error is
    // expected only from Exports().
    kvint::Loader missing(dir.path());
    try {
        missing.Exports();
        FAIL() << "no error";
    } catch (const kvint::LoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr("libkvint.so"));
    }
    EXPECT_THROW(missing.Exports(), kvint::LoadError); // and again at the next call

    // A library that loads but has none of the functions.
    Dl_info stdlib{};
    // Finds the file of the loaded library that holds std::terminate, a real library that can be
    // opened but exports no KV_ function.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&std::terminate), &stdlib), 0);
    fs::copy_file(stdlib.dli_fname, dir.path() / "libkvint.so");
    // A new loader is used, so the failure of the first one can't influence this result.
    kvint::Loader empty(dir.path());
    try {
        empty.Exports();
        FAIL() << "no error";
    } catch (const kvint::LoadError& e) {
        EXPECT_THAT(e.what(), HasSubstr("KV_CreateCOM"));
    }
}

TEST(KvintLoad, RealLibraryListsThePortsOfThePortMap) {
    const char* bin = std::getenv("SL_BIN_DIR");
    // Without the variable the pointer is null and no path may be built from it, so the test stops
    // here.
    ASSERT_NE(bin, nullptr);
    // The map and both ports must stay alive until the search is done, since the real library is
    // expected to find the ports through it.
    testsupport::PortMap map;
    testsupport::PtyPort com7(map, 7);
    testsupport::PtyPort com12(map, 12);
    kvint::Loader loader(bin);
    const std::vector<std::string> ports = SearchPorts(loader.Exports());
    // Only these two are required, as the library may list further ports besides them.
    EXPECT_THAT(ports, ::testing::IsSupersetOf({"COM7", "COM12"}));
}
