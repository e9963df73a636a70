// Files through descriptors: write modes, names that must not redirect a write, locks between
// open files, reads at offsets, moves that never replace.
#include "platform/file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using testsupport::OtherFileSystemDir;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;
namespace fs = std::filesystem;

namespace {

std::span<const std::uint8_t> Span(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(File, WriteModes) {
    TempDir dir;
    struct Case {
        WriteMode mode;
        bool atOffset;
        const char* after;
    };
    for (const Case c :
         {Case{WriteMode::Update, true, "abXYef"}, Case{WriteMode::Append, false, "abcdefXY"},
          Case{WriteMode::Replace, false, "XY"}}) {
        const fs::path file = dir / "f";
        WriteText(file, "abcdef");
        const UniqueFd fd = openForWriting(file, c.mode);
        ASSERT_TRUE(fd.valid());
        EXPECT_TRUE(c.atOffset ? writeAt(fd.get(), 2, Span("XY")) : writeAll(fd.get(), Span("XY")));
        EXPECT_EQ(ReadText(file), c.after);
    }
    // A missing file is created; one in a missing folder is not.
    EXPECT_TRUE(openForWriting(dir / "new").valid());
    EXPECT_TRUE(fs::exists(dir / "new"));
    errno = 0;
    EXPECT_FALSE(openForWriting(dir / "no" / "new").valid());
    EXPECT_EQ(errno, ENOENT);
}

// What a name in a shared folder may hold instead of a file of ours. Each makes `name` in `dir`
// and returns the file that a write through it would reach (empty when none), or false in
// `possible` where this machine cannot make it (another user's file needs root).
struct Planted {
    const char* what;
    std::function<fs::path(const fs::path& dir, const fs::path& name, bool& possible)> make;
};

const Planted kPlanted[] = {
    {"a link to a file",
     [](const fs::path& dir, const fs::path& name, bool&) {
         WriteText(dir / "target", "kept");
         fs::create_symlink(dir / "target", name);
         return dir / "target";
     }},
    {"a link to nothing",
     [](const fs::path& dir, const fs::path& name, bool&) {
         fs::create_symlink(dir / "target", name);
         return dir / "target";
     }},
    {"another user's file",
     [](const fs::path&, const fs::path& name, bool& possible) {
         WriteText(name, "kept");
         possible = ::lchown(name.c_str(), 54321, 54321) == 0;
         return name;
     }},
    {"a second hard link",
     [](const fs::path& dir, const fs::path& name, bool&) {
         WriteText(dir / "target", "kept");
         fs::create_hard_link(dir / "target", name);
         return dir / "target";
     }},
    {"a pipe",
     [](const fs::path&, const fs::path& name, bool&) {
         ::mkfifo(name.c_str(), 0644);
         return fs::path();
     }},
    {"a folder",
     [](const fs::path&, const fs::path& name, bool&) {
         fs::create_directory(name);
         return fs::path();
     }},
};

// Nothing planted is opened for writing in any mode (a new file never takes an existing name),
// and what a link leads to stays as it was: no write, no truncation, no new file.
TEST(File, PlantedNamesAreNeverWrittenThrough) {
    for (const Planted& p : kPlanted) {
        for (const WriteMode mode :
             {WriteMode::Update, WriteMode::Append, WriteMode::Replace, WriteMode::New}) {
            SCOPED_TRACE(std::string(p.what) + ", mode " + std::to_string(static_cast<int>(mode)));
            TempDir dir;
            bool possible = true;
            const fs::path reached = p.make(dir.path(), dir / "name", possible);
            if (!possible)
                continue;
            const bool existed = !reached.empty() && fs::exists(reached);
            errno = 0;
            EXPECT_FALSE(openForWriting(dir / "name", mode).valid());
            EXPECT_EQ(errno, mode == WriteMode::New ? EEXIST : kRefusedName);
            if (existed) {
                EXPECT_EQ(ReadText(reached), "kept");
            } else if (!reached.empty()) {
                EXPECT_FALSE(fs::exists(reached));
            }
        }
    }
}

// Reading for the import takes another user's file but never a link or anything irregular.
TEST(File, ReadingARegularFileOnly) {
    for (const Planted& p : kPlanted) {
        SCOPED_TRACE(p.what);
        TempDir dir;
        bool possible = true;
        p.make(dir.path(), dir / "name", possible);
        if (!possible)
            continue;
        const bool readable = std::string(p.what) == "another user's file" ||
                              std::string(p.what) == "a second hard link";
        errno = 0;
        EXPECT_EQ(openRegularForReading(dir / "name").valid(), readable);
        if (!readable) {
            EXPECT_EQ(errno, kRefusedName);
        }
    }
    TempDir dir;
    errno = 0;
    EXPECT_FALSE(openRegularForReading(dir / "missing").valid());
    EXPECT_EQ(errno, ENOENT);
}

TEST(File, NewFilesAreCreatedExclusively) {
    TempDir dir;
    const UniqueFd fd = openForWriting(dir / "f", WriteMode::New);
    ASSERT_TRUE(fd.valid());
    EXPECT_TRUE(writeAll(fd.get(), Span("ab")));
    errno = 0;
    EXPECT_FALSE(openForWriting(dir / "f", WriteMode::New).valid());
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(dir / "f"), "ab");
}

// A copy replaces whatever lies at the target's name, a link included, without writing
// through it; a link at the source is not copied.
TEST(File, CopiesNeverWriteThroughALink) {
    TempDir dir;
    WriteText(dir / "source", std::string(100000, 'x'));
    WriteText(dir / "elsewhere", "kept");
    fs::create_symlink(dir / "elsewhere", dir / "copy");
    ASSERT_TRUE(copyFile(dir / "source", dir / "copy"));
    EXPECT_EQ(ReadText(dir / "copy"), std::string(100000, 'x'));
    EXPECT_FALSE(fs::is_symlink(dir / "copy"));
    EXPECT_EQ(ReadText(dir / "elsewhere"), "kept");

    fs::create_symlink(dir / "elsewhere", dir / "linked");
    errno = 0;
    EXPECT_FALSE(copyFile(dir / "linked", dir / "second"));
    EXPECT_EQ(errno, kRefusedName);
    EXPECT_FALSE(fs::exists(dir / "second"));
    WriteText(dir / "empty", "");
    ASSERT_TRUE(copyFile(dir / "empty", dir / "copy"));
    EXPECT_EQ(ReadText(dir / "copy"), "");
}

TEST(File, ReadsStopAtTheEnd) {
    TempDir dir;
    WriteText(dir / "f", "abcdef");
    const UniqueFd fd = openForReading(dir / "f");
    std::vector<std::uint8_t> out(4);
    EXPECT_EQ(readAt(fd.get(), 1, out), 4);
    EXPECT_EQ(std::string(out.begin(), out.end()), "bcde");
    EXPECT_EQ(readAt(fd.get(), 4, out), 2);
    EXPECT_EQ(readAt(fd.get(), 9, out), 0);
    EXPECT_EQ(readAt(-1, 0, out), -1);
    EXPECT_EQ(seekToEnd(fd.get()), 6);
    EXPECT_EQ(fileStatus(fd.get())->size, 6);
    EXPECT_FALSE(fileStatus(-1));
}

TEST(File, LocksKeepOtherOpenFilesOut) {
    TempDir dir;
    WriteText(dir / "f", "x");
    const UniqueFd b = openForReading(dir / "f");
    {
        const UniqueFd a = openForReading(dir / "f");
        ASSERT_TRUE(lockFile(a.get(), FileLock::Exclusive, false));
        EXPECT_FALSE(lockFile(b.get(), FileLock::Shared, false));
        EXPECT_FALSE(lockFile(b.get(), FileLock::Exclusive, false));
    } // closing lets the lock go
    EXPECT_TRUE(lockFile(b.get(), FileLock::Shared, false));
    const UniqueFd c = openForReading(dir / "f");
    EXPECT_TRUE(lockFile(c.get(), FileLock::Shared, false));
    EXPECT_FALSE(lockFile(c.get(), FileLock::Exclusive, false)); // b shares it
}

TEST(File, NameAndMoves) {
    TempDir dir;
    WriteText(dir / "a", "1");
    WriteText(dir / "b", "2");
    const UniqueFd fd = openForReading(dir / "a");
    EXPECT_TRUE(namesOpenFile(dir / "a", fd.get()));
    EXPECT_FALSE(namesOpenFile(dir / "b", fd.get()));
    errno = 0;
    EXPECT_FALSE(moveNoReplace(dir / "a", dir / "b"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(dir / "b"), "2");
    EXPECT_TRUE(moveNoReplace(dir / "a", dir / "c"));
    EXPECT_FALSE(namesOpenFile(dir / "a", fd.get()));
    EXPECT_TRUE(namesOpenFile(dir / "c", fd.get()));
    fs::create_symlink(dir / "c", dir / "link");
    EXPECT_FALSE(namesOpenFile(dir / "link", fd.get())); // a link is not the file itself
    errno = 0;
    EXPECT_FALSE(moveNoReplace(dir / "link", dir / "d")); // nor moved as the file
    EXPECT_EQ(errno, kRefusedName);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "d")));
    EXPECT_FALSE(isExecutableFile(dir / "c"));
    fs::permissions(dir / "c", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(isExecutableFile(dir / "c"));
    EXPECT_FALSE(isExecutableFile(dir.path()));
}

// A replacing file shows up whole or not at all; a new one takes the umask's permissions.
TEST(File, ReplacingFile) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    {
        ReplacingFile f;
        ASSERT_TRUE(f.open(dir / "new"));
        ASSERT_TRUE(f.write(std::string_view("abc")));
        EXPECT_FALSE(fs::exists(dir / "new"));
        ASSERT_TRUE(f.commit());
        EXPECT_FALSE(f.isOpen());
    }
    ::umask(mask);
    EXPECT_EQ(ReadText(dir / "new"), "abc");
    EXPECT_EQ(fs::status(dir / "new").permissions(), fs::perms(0644));
    {
        ReplacingFile f;
        ASSERT_TRUE(f.open(dir / "new"));
        ASSERT_TRUE(f.write(std::string_view("never")));
    } // not committed
    EXPECT_EQ(ReadText(dir / "new"), "abc");
    ReplacingFile f;
    EXPECT_FALSE(f.open(dir.path())); // a folder is not replaced
    EXPECT_FALSE(f.open(dir / "gone" / "x"));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A link at the target's name is replaced, never written through: what it leads to stays as it
// was (or absent), and its permissions are not taken over.
TEST(File, ReplacingFileReplacesALink) {
    TempDir dir;
    WriteText(dir / "victim", "kept");
    fs::permissions(dir / "victim", fs::perms(0600));
    fs::create_symlink(dir / "victim", dir / "to file");
    fs::create_symlink(dir / "nothing", dir / "dangling");
    fs::create_symlink(dir / "victim", dir / "again");
    fs::create_hard_link(dir / "victim", dir / "hard");
    const mode_t mask = ::umask(022);
    for (const char* name : {"to file", "dangling", "hard"}) {
        SCOPED_TRACE(name);
        ReplacingFile f;
        ASSERT_TRUE(f.open(dir / name));
        ASSERT_TRUE(f.write(std::string_view("new")));
        ASSERT_TRUE(f.commit());
        EXPECT_FALSE(fs::is_symlink(dir / name));
        EXPECT_EQ(ReadText(dir / name), "new");
    }
    ::umask(mask);
    EXPECT_EQ(ReadText(dir / "victim"), "kept");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nothing")));
    EXPECT_EQ(fs::status(dir / "to file").permissions(), fs::perms(0644));
}

// Moves go by the open file: a source name swapped for a link is not followed, and the copy that
// stands in for a rename across file systems holds the bytes of the file that was opened.
TEST(File, MovesGoByTheOpenFile) {
    TempDir dir;
    WriteText(dir / "secret", "the user's own");
    fs::permissions(dir / "secret", fs::perms(0600));
    WriteText(dir / "a", std::string(150000, 'a'));
    const UniqueFd fd = openRegularForReading(dir / "a");
    ASSERT_TRUE(fd.valid());
    fs::rename(dir / "a", dir / "a moved away");
    fs::create_symlink(dir / "secret", dir / "a");

    errno = 0;
    EXPECT_FALSE(moveOpenFile(dir / "a", fd.get(), dir / "b"));
    EXPECT_EQ(errno, kRefusedName);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "b")));

    // The copy: the opened file's bytes; the name that now leads elsewhere is left alone.
    ASSERT_TRUE(moveByCopy(dir / "a", fd.get(), dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), std::string(150000, 'a'));
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
    EXPECT_EQ(ReadText(dir / "secret"), "the user's own");
    EXPECT_TRUE(fs::exists(dir / "a moved away"));

    // Nothing existing at the target is replaced or written through.
    fs::create_symlink(dir / "secret", dir / "c");
    fs::create_symlink(dir / "nothing", dir / "d");
    for (const char* target : {"b", "c", "d"}) {
        errno = 0;
        EXPECT_FALSE(moveByCopy(dir / "a moved away", fd.get(), dir / target)) << target;
        EXPECT_EQ(errno, EEXIST) << target;
    }
    EXPECT_EQ(ReadText(dir / "secret"), "the user's own");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nothing")));
    EXPECT_TRUE(fs::exists(dir / "a moved away"));

    // The name still leads to the opened file: it goes once the copy is whole.
    ASSERT_TRUE(moveByCopy(dir / "a moved away", fd.get(), dir / "e"));
    EXPECT_FALSE(fs::exists(dir / "a moved away"));
    EXPECT_EQ(ReadText(dir / "e"), std::string(150000, 'a'));
    EXPECT_EQ(fs::status(dir / "e").permissions(), fs::status(dir / "b").permissions());
}

// A real move across file systems where the machine has a second one (a memory file system).
TEST(File, MovesAcrossFileSystems) {
    TempDir dir;
    const std::unique_ptr<TempDir> second = OtherFileSystemDir(dir.path());
    if (!second)
        GTEST_SKIP() << "no second file system to move from";
    const fs::path& other = second->path();
    WriteText(other / "a", "moved");
    const bool moved = moveNoReplace(other / "a", dir / "a");
    const bool sourceLeft = fs::exists(other / "a");
    fs::create_symlink(dir / "a", other / "link");
    errno = 0;
    const bool linkMoved = moveNoReplace(other / "link", dir / "b");
    const int linkError = errno;
    EXPECT_TRUE(moved);
    EXPECT_FALSE(sourceLeft);
    EXPECT_EQ(ReadText(dir / "a"), "moved");
    EXPECT_FALSE(linkMoved);
    EXPECT_EQ(linkError, kRefusedName);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "b")));
}

// The process id of a child that has ended and been reaped.
int DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(File, ReplacingFileWriterIsReadOnlyFromItsOwnNames) {
    struct Case {
        const char* name;
        std::optional<int> pid;
    };
    for (const Case c : {
             Case{".Полный__Куст_12.csv.4321-7.tmp", 4321}, Case{".a-b.c.12-3.tmp", 12},
             Case{".x.2147483647-1.tmp", 2147483647},
             Case{"a.12-3.tmp", std::nullopt},          // not hidden
             Case{"..12-3.tmp", std::nullopt},          // no target name
             Case{".a.12-3.tmp~", std::nullopt},        // an editor's backup
             Case{".a.12-3.TMP", std::nullopt},         //
             Case{".a.012-3.tmp", std::nullopt},        // numbers as the writer writes them
             Case{".a.12-03.tmp", std::nullopt},        //
             Case{".a.12-.tmp", std::nullopt},          //
             Case{".a.-12-3.tmp", std::nullopt},        //
             Case{".a.1x2-3.tmp", std::nullopt},        //
             Case{".a.12_3.tmp", std::nullopt},         //
             Case{".a12-3.tmp", std::nullopt},          // no dot before the pid
             Case{".x.2147483648-1.tmp", std::nullopt}, // no pid
         })
        EXPECT_EQ(replacingFileWriter(c.name), c.pid) << c.name;

    // The name the writer makes is one.
    TempDir dir;
    ReplacingFile f;
    ASSERT_TRUE(f.open(dir / "out.csv"));
    const fs::path temp = fs::directory_iterator(dir.path())->path();
    EXPECT_EQ(replacingFileWriter(temp.filename().string()), ::getpid()) << temp;
}

// Only the hidden files of dead writers go, and nothing a link points to.
TEST(File, DeadWritersFilesAreRemoved) {
    TempDir dir({"sub"}), elsewhere;
    const std::string dead = std::to_string(DeadPid());
    const std::string live = std::to_string(::getppid());
    const std::string ours = std::to_string(::getpid());
    WriteText(dir / (".a.csv." + dead + "-1.tmp"), "half");
    WriteText(dir / (".b.txt." + dead + "-2.tmp"), "half");
    WriteText(dir / (".a.csv." + live + "-1.tmp"), "being written");
    WriteText(dir / (".a.csv." + ours + "-3.tmp"), "being written");
    WriteText(dir / ("a.csv." + dead + "-1.tmp"), "not hidden");
    WriteText(dir / (".a.csv." + dead + "-1.tmp.keep"), "another name");
    WriteText(dir / "sub" / (".a.csv." + dead + "-1.tmp"), "another folder");
    fs::create_directory(dir / (".d." + dead + "-1.tmp"));
    WriteText(elsewhere / "target", "linked");
    fs::create_symlink(elsewhere / "target", dir / (".l." + dead + "-1.tmp"));

    EXPECT_EQ(removeDeadWritersFiles(dir.path()), 2);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path()))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{".a.csv." + live + "-1.tmp", ".a.csv." + ours + "-3.tmp",
                                     "a.csv." + dead + "-1.tmp", ".a.csv." + dead + "-1.tmp.keep",
                                     "sub", ".d." + dead + "-1.tmp", ".l." + dead + "-1.tmp"}));
    EXPECT_TRUE(fs::exists(dir / "sub" / (".a.csv." + dead + "-1.tmp")));
    EXPECT_EQ(ReadText(elsewhere / "target"), "linked");
    EXPECT_EQ(removeDeadWritersFiles(dir / "missing"), 0);
}

} // namespace
