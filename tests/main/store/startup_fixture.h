#pragma once
// Info run whole in this process (RunInfo), with its message boxes scripted, its lock in a
// folder of the test's own and its globals cleared afterwards.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/ui/WMain.h"
#include "platform/qt/messages.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace uitest {

// Runs Info; `whileRunning` gets the shown main window, then Info is closed.
inline int runInfo(const std::filesystem::path& programPath,
                   const std::function<void()>& whileRunning, bool* reached = nullptr) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!info::WMain || !info::WMain->isVisible())
            return;
        poll.stop();
        if (reached)
            *reached = true;
        whileRunning();
        info::WMain->aExit->trigger();
    });
    poll.start();
    return info::RunInfo(programPath.string());
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* v = std::getenv("XDG_RUNTIME_DIR"))
            oldRuntime = v;
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        info::Cfg.reset();
        info::DM.reset();
    }
    testsupport::TempDir runtime;
    std::optional<std::string> oldRuntime;
    platform::ScriptedMessages script;
};

} // namespace uitest
