// Moving a read file into the archive folder: what counts as an archived copy already there, and
// the move from an incoming folder on another file system.
#include "main/store/ImportFolder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using testsupport::OtherFileSystemDir;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;
namespace fs = std::filesystem;

namespace {

const std::string kBytes(2000, '\x36');

// Something planted at the first archive name "1.arc"; none of it is an archived copy, so the
// file goes to the next free name and the planted thing stays as it was.
struct Planted {
    const char* what;
    std::function<void(const TempDir& dir)> make;
};

const Planted kPlanted[] = {
    {"a link to the incoming file",
     [](const TempDir& dir) { fs::create_symlink(dir / "In" / "A.DAT", dir / "Arcin" / "1.arc"); }},
    {"a link to a file with the same bytes",
     [](const TempDir& dir) {
         WriteText(dir / "same", kBytes);
         fs::create_symlink(dir / "same", dir / "Arcin" / "1.arc");
     }},
    {"a link to nothing",
     [](const TempDir& dir) { fs::create_symlink(dir / "nothing", dir / "Arcin" / "1.arc"); }},
    {"a pipe", [](const TempDir& dir) { ::mkfifo((dir / "Arcin" / "1.arc").c_str(), 0644); }},
    {"a folder", [](const TempDir& dir) { fs::create_directory(dir / "Arcin" / "1.arc"); }},
};

TEST(ImportFolder, OnlyARegularCopyCountsAsArchived) {
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        TempDir dir({"In", "Arcin"});
        WriteText(dir / "In" / "A.DAT", kBytes);
        p.make(dir);
        const auto type = fs::symlink_status(dir / "Arcin" / "1.arc").type();
        EXPECT_EQ(info::MoveToArchive(dir / "In" / "A.DAT", dir / "Arcin", "1"), "1_2.arc");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "In" / "A.DAT")));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "Arcin" / "1_2.arc")));
        EXPECT_EQ(ReadText(dir / "Arcin" / "1_2.arc"), kBytes);
        EXPECT_EQ(fs::symlink_status(dir / "Arcin" / "1.arc").type(), type);
    }
    // A regular file with the bytes is the copy: the incoming file just goes.
    TempDir dir({"In", "Arcin"});
    WriteText(dir / "In" / "A.DAT", kBytes);
    WriteText(dir / "Arcin" / "1.arc", kBytes);
    EXPECT_EQ(info::MoveToArchive(dir / "In" / "A.DAT", dir / "Arcin", "1"), "1.arc");
    EXPECT_FALSE(fs::exists(dir / "In" / "A.DAT"));
    EXPECT_EQ(ReadText(dir / "Arcin" / "1.arc"), kBytes);
    EXPECT_FALSE(fs::exists(dir / "Arcin" / "1_2.arc"));
}

// An incoming folder on another file system (a memory file system, where the machine has one):
// the file is copied whole into the archive and then removed.
TEST(ImportFolder, MovesFromAnotherFileSystem) {
    TempDir dir({"Arcin"});
    const std::unique_ptr<TempDir> second = OtherFileSystemDir(dir.path());
    if (!second)
        GTEST_SKIP() << "no second file system for the incoming folder";
    const fs::path& in = second->path();
    WriteText(in / "A.DAT", kBytes);
    WriteText(in / "B.DAT", "other");
    WriteText(dir / "Arcin" / "1.arc", "older");
    const auto a = info::MoveToArchive(in / "A.DAT", dir / "Arcin", "1");
    const auto b = info::MoveToArchive(in / "B.DAT", dir / "Arcin", "2");
    const bool left = fs::exists(in / "A.DAT") || fs::exists(in / "B.DAT");
    EXPECT_EQ(a, "1_2.arc");
    EXPECT_EQ(b, "2.arc");
    EXPECT_FALSE(left);
    EXPECT_EQ(ReadText(dir / "Arcin" / "1_2.arc"), kBytes);
    EXPECT_EQ(ReadText(dir / "Arcin" / "2.arc"), "other");
    EXPECT_EQ(ReadText(dir / "Arcin" / "1.arc"), "older");
}

} // namespace
