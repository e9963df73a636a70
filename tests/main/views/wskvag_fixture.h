#pragma once
// Info's globals over a program folder whose incoming files were imported, and the per-well
// window opened on the block, for the window's offscreen suites.
#include "main/store/Session.h"
#include "main/views/ui/WSkvag.h"
#include "platform/qt/messages.h"
#include "platform/sqlfilter.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/well_station.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace viewstest {

class WSkvagFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // `records` generated records, one every 30 s from 01.02.2010 08:00, imported.
    void station(const std::string& description = testsupport::WellDescription(),
                 int records = 400);
    // The window opened on the block and shown; returns once its first load has run.
    void openAndLoad();
    // The window opened on the block and shown, its first load run with the minutes 08:from to
    // 08:to of 01.02.2010.
    void openPeriod(int fromMinute, int toMinute);
    // Info's session of the program folder, made when first asked for.
    info::Session& InfoSession();
    // Rows of the work table Par.
    static std::int64_t ParCount();

    std::unique_ptr<testsupport::ProgramFolder> folder;
    std::unique_ptr<info::Session> info;
    platform::sql::Filter block;
    std::unique_ptr<info::TWSkvag> w;
    platform::ScriptedMessages script;
};

} // namespace viewstest
