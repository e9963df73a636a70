// The single-copy lock: one holder per name, in a folder of this user's own that another user
// can neither hold nor redirect.
#include "platform/single_instance.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::SingleInstanceLock;
using testsupport::ReadText;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteText;
namespace fs = std::filesystem;

namespace {

bool Mentions(const SingleInstanceLock& lock, const fs::path& path) {
    return lock.problem().find(path.string()) != std::string::npos;
}

fs::perms ModeOf(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    TempDir dir;
    ScopedEnv env("XDG_RUNTIME_DIR", dir.path().string());
    EXPECT_EQ(SingleInstanceLock::lockPath("OneOnly"), dir.path() / "OneOnly.lock");
    {
        SingleInstanceLock first("OneOnly");
        ASSERT_TRUE(first.acquired());
        EXPECT_FALSE(first.heldElsewhere());
        SingleInstanceLock second("OneOnly");
        EXPECT_FALSE(second.acquired());
        EXPECT_TRUE(second.heldElsewhere());
        EXPECT_EQ(second.problem(), "");
        SingleInstanceLock other("TFormConnect");
        EXPECT_TRUE(other.acquired());
    }
    SingleInstanceLock again("OneOnly");
    EXPECT_TRUE(again.acquired());
}

// A lock file that cannot be made is no sign of another copy.
TEST(SingleInstance, AnUnusableLockFolderIsNoOtherCopy) {
    TempDir dir;
    WriteText(dir / "file", "x");
    for (const auto& folder : {dir / "missing", dir / "file" / "below", dir / "file"}) {
        SCOPED_TRACE(folder.string());
        ScopedEnv env("XDG_RUNTIME_DIR", folder.string());
        SingleInstanceLock lock("OneOnly");
        EXPECT_FALSE(lock.acquired());
        EXPECT_FALSE(lock.heldElsewhere());
        EXPECT_TRUE(Mentions(lock, folder)) << lock.problem();
    }
}

// Without a runtime folder the locks go into a folder of this user's own under the temporary
// folder, made 0700 and kept so.
TEST(SingleInstance, WithoutARuntimeFolderAPrivateFolderIsMade) {
    TempDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv temp("TMPDIR", tmp.path().string());
    const fs::path own = tmp / ("stationlog-" + std::to_string(::geteuid()));
    EXPECT_EQ(SingleInstanceLock::lockDir(), own);
    EXPECT_EQ(SingleInstanceLock::lockPath("OneOnly"), own / "OneOnly.lock");
    {
        SingleInstanceLock first("OneOnly");
        ASSERT_TRUE(first.acquired()) << first.problem();
        EXPECT_EQ(ModeOf(own), fs::perms::owner_all);
        EXPECT_TRUE(SingleInstanceLock("OneOnly").heldElsewhere());
    }
    fs::permissions(own, fs::perms(0777));
    SingleInstanceLock again("OneOnly");
    EXPECT_TRUE(again.acquired());
    EXPECT_EQ(ModeOf(own), fs::perms::owner_all);

    ScopedEnv none("TMPDIR", std::nullopt);
    EXPECT_EQ(SingleInstanceLock::lockDir(),
              fs::path("/tmp") / ("stationlog-" + std::to_string(::geteuid())));
}

// What another user could plant under the names the programs use: each is refused with its name
// in the reason, nothing is written through a link, and the program is not kept from starting
// (the lock is neither taken nor held elsewhere).
TEST(SingleInstance, PlantedFoldersAndFilesAreRefused) {
    struct Case {
        const char* what;
        bool inRuntimeFolder; // else in the private folder under TMPDIR
        // Plants under `own` (the lock folder) and returns the name the reason must give, or
        // an empty path where this machine cannot plant it (another user's needs root).
        fs::path (*plant)(const fs::path& own, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a link in place of the private folder", false,
         [](const fs::path& own, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere, own);
             return own;
         }},
        {"another user's private folder", false,
         [](const fs::path& own, const fs::path&) {
             fs::create_directory(own);
             fs::permissions(own, fs::perms(0777));
             return ::lchown(own.c_str(), 54321, 54321) == 0 ? own : fs::path();
         }},
        {"a file in place of the private folder", false,
         [](const fs::path& own, const fs::path&) {
             WriteText(own, "x");
             return own;
         }},
        {"another user's runtime folder", true,
         [](const fs::path& own, const fs::path&) {
             return ::lchown(own.c_str(), 54321, 54321) == 0 ? own : fs::path();
         }},
        {"a link at the lock file", true,
         [](const fs::path& own, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "victim", own / "OneOnly.lock");
             return own / "OneOnly.lock";
         }},
        {"another user's lock file", true,
         [](const fs::path& own, const fs::path&) {
             WriteText(own / "OneOnly.lock", "");
             return ::lchown((own / "OneOnly.lock").c_str(), 54321, 54321) == 0
                        ? own / "OneOnly.lock"
                        : fs::path();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp({"runtime", "elsewhere"});
        WriteText(tmp / "elsewhere" / "victim", "kept");
        const fs::perms before = ModeOf(tmp / "elsewhere");
        const fs::path own = c.inRuntimeFolder
                                 ? tmp / "runtime"
                                 : tmp / ("stationlog-" + std::to_string(::geteuid()));
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.inRuntimeFolder
                                                 ? std::optional<std::string>(own.string())
                                                 : std::nullopt);
        ScopedEnv temp("TMPDIR", tmp.path().string());
        const fs::path named = c.plant(own, tmp / "elsewhere");
        if (named.empty())
            continue;
        SingleInstanceLock lock("OneOnly");
        EXPECT_FALSE(lock.acquired());
        EXPECT_FALSE(lock.heldElsewhere());
        EXPECT_TRUE(Mentions(lock, named)) << lock.problem();
        EXPECT_EQ(ReadText(tmp / "elsewhere" / "victim"), "kept");
        EXPECT_FALSE(fs::exists(tmp / "elsewhere" / "OneOnly.lock"));
        EXPECT_EQ(ModeOf(tmp / "elsewhere"), before);
    }
}

} // namespace
