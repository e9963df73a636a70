// The program folder that the build lays out and that `cmake --install` lays out elsewhere:
// the programs, the port library, Mek's tables and the port settings an installation brings,
// and the column files of the per-well window, so that the first download needs no hand-made
// settings and the first protocol is readable.
#include "platform/ini.h"
#include "tests/support/child_program.h"
#include "tests/support/pty_port.h"
#include "tests/support/road_fixture.h"
#include "tests/support/sim_station.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kBin = fs::path(SL_BINARY_DIR) / "bin";

struct PortSection {
    const char* file;
    int increase;
};
constexpr PortSection kSettings[] = {{"mek.INI", 1}, {"PLIMO.ini", 2}};

void ExpectDefaultSettings(const fs::path& folder) {
    for (const PortSection& s : kSettings) {
        SCOPED_TRACE(s.file);
        const platform::IniFile ini = platform::IniFile::load(folder / s.file);
        ASSERT_TRUE(ini.sectionExists("port"));
        EXPECT_EQ(ini.readString("port", "name", ""), "COM1");
        EXPECT_EQ(ini.readInteger("port", "RTS", -1), 1);
        EXPECT_EQ(ini.readInteger("port", "RS485", -1), 1);
        EXPECT_EQ(ini.readInteger("port", "increase", -1), s.increase);
    }
}

constexpr const char* kColumnFiles[] = {"export.ini", "export2.ini"};

// The column files of the per-well window as kept in the repository (Windows-1251).
void ExpectShippedColumnFiles(const fs::path& folder) {
    for (const char* name : kColumnFiles) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testsupport::ReadText(folder / name),
                  testsupport::ReadText(fs::path(SL_SOURCE_DIR) / "main" / "defaults" / name));
    }
}

// `cmake --install` of this build tree into `prefix`. The build's install script writes its
// list of installed files into the build tree, which may be read-only or in use by another run;
// so the install runs from a copy of the script in `scratch` that writes the list there.
bool Install(const fs::path& prefix, const fs::path& scratch) {
    std::string script = testsupport::ReadText(fs::path(SL_BINARY_DIR) / "cmake_install.cmake");
    const std::string manifest = "file(WRITE \"" SL_BINARY_DIR "/${CMAKE_INSTALL_MANIFEST}\"";
    const std::size_t at = script.find(manifest);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the install script writes no manifest into the build tree";
        return false;
    }
    script.replace(at, manifest.size(),
                   "file(WRITE \"" + scratch.string() + "/${CMAKE_INSTALL_MANIFEST}\"");
    fs::create_directories(scratch);
    testsupport::WriteText(scratch / "cmake_install.cmake", script);
    const std::string command = std::string("'") + SL_CMAKE + "' --install '" + scratch.string() +
                                "' --prefix '" + prefix.string() + "' > /dev/null";
    return std::system(command.c_str()) == 0 &&
           fs::is_regular_file(scratch / "install_manifest.txt");
}

std::set<std::string> Tree(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

} // namespace

TEST(ProgramFolder, TheBuildBringsTheDefaultPortSettings) {
    ExpectDefaultSettings(kBin);
    for (const char* name : kColumnFiles) // the operator may have changed them since
        EXPECT_TRUE(platform::IniFile::load(kBin / name).sectionExists("Field_1")) << name;
    EXPECT_TRUE(fs::is_regular_file(kBin / "Tables" / "mek.db"));
}

TEST(ProgramFolder, InstallLaysOutARunnableFolderAndKeepsChangedSettings) {
    testsupport::TempDir temp{"run", "work"};
    fs::permissions(temp / "run", fs::perms::owner_all); // a runtime folder is the user's alone
    const fs::path prog = temp / "stationlog";
    ASSERT_TRUE(Install(prog, temp / "install"));
    EXPECT_EQ(Tree(prog),
              (std::set<std::string>{"info", "mek", "plimo", "libkvint.so", "mek.INI", "PLIMO.ini",
                                     "export.ini", "export2.ini", "Tables", "Tables/mek.db"}));
    for (const char* program : {"info", "mek", "plimo"})
        EXPECT_EQ(::access((prog / program).c_str(), X_OK), 0) << program;
    ExpectDefaultSettings(prog);
    ExpectShippedColumnFiles(prog);

    // The first download with the settings as installed: Plimo links on COM1 and writes the
    // station's file, with no word about installing again.
    testsupport::PortMap map;
    testsupport::PtyPort pty{map, 1};
    testsupport::SimStation station{pty, {.devices = {testsupport::kRoadDevice}}};
    station.SetBlocks(testsupport::kRoadDevice, 1, testsupport::MakeRoadMemory().blocks);
    const fs::path drive = temp / "drive";
    {
        testsupport::ChildProgram plimo(
            prog / "plimo", temp / "work",
            {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + (temp / "run").string(),
             "STATIONLOG_DRIVE=" + drive.string(), "STATIONLOG_PORTS=" + map.dir().string(),
             "STATIONLOG_MESSAGE_LOG=" + (temp / "messages.log").string()});
        EXPECT_TRUE(station.WaitFor(testsupport::LastBlockStored, 20s))
            << testsupport::ReadText(temp / "messages.log");
        plimo.Terminate();
    }
    EXPECT_FALSE(fs::exists(temp / "messages.log")) << testsupport::ReadText(temp / "messages.log");
    EXPECT_TRUE(fs::is_regular_file(drive / "MailMEK" / "Par_1234.0"));

    // Installing again keeps the settings the operator changed.
    testsupport::WriteText(prog / "PLIMO.ini", "[port]\r\nname=COM7\r\n");
    testsupport::WriteText(prog / "export2.ini", "[Field_1]\r\nfield_name=DT\r\n");
    ASSERT_TRUE(Install(prog, temp / "install"));
    EXPECT_EQ(testsupport::ReadText(prog / "PLIMO.ini"), "[port]\r\nname=COM7\r\n");
    EXPECT_EQ(testsupport::ReadText(prog / "export2.ini"), "[Field_1]\r\nfield_name=DT\r\n");
}
