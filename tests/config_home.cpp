// Linked into every test program: the program runs with a home folder, a temporary folder and
// the folders the desktop keeps for the user (configuration, cache, runtime: Qt's file dialog
// history, font caches, lock files) of its own, made under one folder when the program starts
// and removed when it ends, so that no test touches the user's. The programs a test starts
// inherit them. Anything left in that home or temporary folder once the program has ended
// everything else (its tests and its own temporary folders) fails the program, named.
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The runtime folder must be the user's alone, as the desktop makes it.
bool OwnerOnly(const fs::path& folder) {
    fs::permissions(folder, fs::perms::owner_all);
    return true;
}

struct OwnFolders {
    testsupport::TempDir root{{"home", "tmp", "config", "cache", "runtime"}};
    bool runtimePrivate = OwnerOnly(root.path() / "runtime");
    testsupport::ScopedEnv home{"HOME", (root.path() / "home").string()};
    testsupport::ScopedEnv tmp{"TMPDIR", (root.path() / "tmp").string()};
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (root.path() / "config").string()};
    testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (root.path() / "cache").string()};
    testsupport::ScopedEnv runtime{"XDG_RUNTIME_DIR", (root.path() / "runtime").string()};

    // Made before any test ran, so destroyed after everything the tests made at exit.
    ~OwnFolders() {
        bool left = false;
        for (const char* folder : {"home", "tmp"}) {
            std::error_code ec;
            for (const fs::directory_entry& e : fs::directory_iterator(root / folder, ec)) {
                std::fprintf(stderr, "FAILED: a test left %s in its %s folder\n",
                             e.path().filename().c_str(), folder);
                left = true;
            }
        }
        if (!left)
            return;
        std::error_code ec;
        fs::remove_all(root.path(), ec);
        std::fflush(stderr);
        std::_Exit(1);
    }
};

const OwnFolders folders;

} // namespace
