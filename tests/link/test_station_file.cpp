// The lock between the file writer and the import: a file the writer appends to is passed over
// by the import until the writer lets it go.
#include "link/StationFile.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace stationlink;
using testsupport::TempDir;

namespace {

TEST(StationFile, ImportKeepsOffAFileBeingAppendedTo) {
    TempDir dir;
    const auto file = dir / "Par_7.0";
    EXPECT_FALSE(OpenForImport(file).valid()); // nothing there yet
    {
        const platform::UniqueFd writer = OpenForAppending(file);
        ASSERT_TRUE(writer.valid());
        EXPECT_FALSE(OpenForImport(file).valid());
        EXPECT_FALSE(LockForMove(file).valid());
    }
    const platform::UniqueFd reading = OpenForImport(file);
    ASSERT_TRUE(reading.valid());
    EXPECT_TRUE(OpenForImport(file).valid()); // readers share it
    EXPECT_FALSE(LockForMove(file).valid());  // but it is not moved while read
}

TEST(StationFile, AppendingInAMissingFolderFails) {
    TempDir dir;
    errno = 0;
    EXPECT_FALSE(OpenForAppending(dir / "no" / "Par_7.0").valid());
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
