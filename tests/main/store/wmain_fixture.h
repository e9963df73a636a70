#pragma once
// What the main-window tests share: scripted message boxes, the window registered as Info's main
// window, and Info's globals cleared after each test.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/ui/WMain.h"
#include "platform/qt/messages.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/station_db.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

namespace uitest {

class WMainFixture : public ::testing::Test {
protected:
    void TearDown() override {
        w.reset();
        info::DM.reset();
        info::Cfg.reset();
        session.reset();
        platform::setApplicationTitle(oldTitle);
    }

    // The main window of a session of the program at `programPath`, registered as WMain; not
    // drawn yet. The test makes the data module itself.
    info::TWMain& makeWindow(const std::filesystem::path& programPath) {
        session = std::make_unique<info::Session>(programPath.string());
        w = std::make_unique<info::TWMain>(*session);
        info::WMain = w.get();
        return *w;
    }

    QTreeWidgetItem* node(std::initializer_list<int> path) const {
        return qttest::TreeNode(w->TreeMain, path);
    }

    platform::ScriptedMessages script;
    std::unique_ptr<info::Session> session;
    std::unique_ptr<info::TWMain> w;
    testsupport::Station station{};
    std::string oldTitle = platform::applicationTitle();
};

} // namespace uitest
