/*
 * Checks how paths are formed: the program's folder, a name looked up in a folder without regard
 * to case, and the drive root with and without its environment variable.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace platform;

TEST(Paths, ProgramDirEndsWithSeparator) {
    EXPECT_EQ(programDir("/opt/station/info"), "/opt/station/");
    // A bare name has no folder part, so the current folder stands in.
    EXPECT_EQ(programDir("info"), "./");
}

TEST(Paths, ResolveIgnoresCaseAndPrefersExact) {
    fs::path dir = fs::temp_directory_path() / ("sl_paths_" + std::to_string(::getpid()));
    fs::create_directories(dir / "MailMEK");
    std::ofstream(dir / "mek.ini").put('x');
    EXPECT_EQ(resolveNoCase(dir, "Mailmek"), dir / "MailMEK");
    EXPECT_EQ(resolveNoCase(dir, "MEK.INI"), dir / "mek.ini");
    // Neither a missing name nor a missing folder is an error; the path comes back joined as
    // asked.
    EXPECT_EQ(resolveNoCase(dir, "absent"), dir / "absent");
    EXPECT_EQ(resolveNoCase(dir / "nofolder", "x"), dir / "nofolder" / "x");
    fs::remove_all(dir);
}

TEST(Paths, DriveRootFromEnvironment) {
    ::setenv("STATIONLOG_DRIVE", "/tmp/drive", 1);
    EXPECT_EQ(driveRoot(), fs::path("/tmp/drive"));
    ::unsetenv("STATIONLOG_DRIVE");
    EXPECT_FALSE(driveRoot().empty());
}
