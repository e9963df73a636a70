// Info's session without windows: start-up, the access switch and the shutdown, on a real
// program folder with a real database.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "tests/support/desc_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

using namespace info;
namespace fs = std::filesystem;

namespace {

TEST(Session, StartsSwitchesAndEnds) {
    testsupport::ProgramFolder folder;
    {
        Session session(folder.programPath().string());
        EXPECT_FALSE(session.HasData());
        EXPECT_THROW(session.Data(), std::runtime_error);
        EXPECT_THROW(session.Description(), std::runtime_error);

        EXPECT_FALSE(session.Start());
        ASSERT_TRUE(session.HasData());
        EXPECT_EQ(&session.Data(), DM.get());
        EXPECT_TRUE(session.Data().IsOpen());
        ASSERT_TRUE(session.HasDescription());
        EXPECT_EQ(&session.Description(), Cfg.get());
        EXPECT_EQ(&session.EnsureDescription(), Cfg.get()); // built once
        EXPECT_EQ(session.Level(), 1);

        // Each switch rebuilds the description for the new level.
        const TCfg* user = &session.Description();
        EXPECT_EQ(session.SwitchAccessLevel(), 0);
        EXPECT_EQ(AccessLevel, 0);
        EXPECT_NE(&session.Description(), user);
        EXPECT_EQ(session.SwitchAccessLevel(), 1);
        EXPECT_EQ(AccessLevel, 1);

        session.ReleaseDescription();
        EXPECT_FALSE(Cfg);
        EXPECT_EQ(session.EnsureDescription().DataDir, (folder.dir() / "Data").string());

        session.Data().SetBossName("Управление добычи");
        session.End();
        EXPECT_FALSE(DM);
        EXPECT_FALSE(Cfg);
        session.End(); // once is enough
    }
    // The pending organisation name was saved at the end.
    Session again(folder.programPath().string());
    ASSERT_FALSE(again.Start());
    EXPECT_EQ(again.Data().BossName(), "Управление добычи");
}

TEST(Session, AFailedStartIsReturnedAndSaid) {
    testsupport::ProgramFolder folder("", false);
    std::ofstream(folder.dir() / "Data") << "not a folder";
    Session session(folder.programPath().string());
    testing::internal::CaptureStderr();
    const std::exception_ptr error = session.Start();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(error);
    EXPECT_NE(err.find("info: data module:"), std::string::npos) << err;
}

} // namespace
