// Info's session without windows: start-up, the access switch and the shutdown, on a real
// program folder with a real database.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/store/StartFailure.h"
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

// A database the start gave up is opened by the next try once it can be, and the description,
// unread without a Data folder, is read then.
TEST(Session, AGivenUpDatabaseIsOpenedAgain) {
    testsupport::ProgramFolder folder(testsupport::standardDescription(), false);
    std::ofstream(folder.dir() / "Data") << "not a folder";
    Session session(folder.programPath().string());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(session.Start());
    EXPECT_TRUE(session.OpenDatabase());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(session.DatabaseOpen());
    EXPECT_TRUE(session.Description().Bufs.empty());

    fs::remove(folder.dir() / "Data");
    EXPECT_FALSE(session.OpenDatabase());
    EXPECT_TRUE(session.DatabaseOpen());
    EXPECT_TRUE(session.Description().DataExists);
    EXPECT_FALSE(session.Description().Bufs.empty());
    EXPECT_EQ(session.Data().Reestr().size(), 17u);
    const TDM* data = &session.Data();
    EXPECT_FALSE(session.OpenDatabase()); // open: nothing to do
    EXPECT_EQ(&session.Data(), data);
}

// The restore puts the damaged file aside and brings the copy back; it opens afterwards.
TEST(Session, RestoreBringsTheBackupCopyBack) {
    testsupport::ProgramFolder folder;
    Session session(folder.programPath().string());
    ASSERT_FALSE(session.Start());
    session.Data().SetBossName("Копия");
    session.Data().PostBoss();
    const DatabaseFolders folders = session.Folders();
    EXPECT_EQ(folders.data, fs::path(folder.dir() / "Data"));
    fs::create_directory(folders.arcdata);
    fs::copy_file(folders.data / "info.db", folders.arcdata / "info.db");
    session.Data().SetBossName("Испорчено");
    session.Data().PostBoss();

    const fs::path aside = session.RestoreDatabase();
    EXPECT_EQ(aside, folders.data / "info.db.damaged");
    EXPECT_FALSE(session.DatabaseOpen());
    EXPECT_FALSE(session.OpenDatabase());
    EXPECT_EQ(session.Data().BossName(), "Копия");
    EXPECT_TRUE(fs::exists(aside));
}

} // namespace
