// The main window's commands offscreen: new data through the import window, deletion, the
// access switch with its password form, the backup copy, the reader program, help and the
// small dialogs.
#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/ui/WDekod.h"
#include "main/store/ui/WMain.h"
#include "main/views/ui/WAbout.h"
#include "main/views/ui/WBoss.h"
#include "main/views/ui/WPsw.h"
#include "platform/qt/messages.h"
#include "tests/main/store/wmain_fixture.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/station_db.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace info;
using platform::sql::Filter;
namespace fs = std::filesystem;
using qttest::PollUntil;
using qttest::WhenReady;

namespace {

void writeFile(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Types into the password form as soon as it shows, then presses Enter (or Escape).
void TypePassword(QObject* owner, const QString& text, Qt::Key closeKey = Qt::Key_Return) {
    WhenReady(
        owner, [] { return WPsw && WPsw->isVisible(); },
        [text, closeKey] {
            QTest::keyClicks(WPsw->EPsw, text);
            QTest::keyClick(WPsw->EPsw, closeKey);
        });
}

class ActionsTest : public uitest::WMainFixture {
protected:
    // Record code 0x11 (layout 104 carries pad and well numbers) of a controller.
    testsupport::ProgramFolder folder{testsupport::kLongRecordSections};

    void SetUp() override {
        platform::setApplicationTitle("Info");
        Cfg = std::make_unique<TCfg>(folder.programPath().string());
        DM = std::make_unique<TDM>();
        DM->Start(Cfg->DataDir, Cfg->DataExists);
    }
    void open(bool withStation = true) {
        if (withStation)
            station = testsupport::buildStation(*DM);
        makeWindow(folder.programPath());
        w->DrawTreeMain();
        w->show();
    }
    void TearDown() override {
        WMainFixture::TearDown();
        AccessLevel = 1;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& m : script.shown)
            t.push_back(m.text);
        return t;
    }
    std::int64_t records() { return DM->CountEd(Filter()); }
    fs::path in() const { return Cfg->InDir; }
    // A pad renamed in the database only: a tree drawn afterwards shows the new name. Items are
    // compared by what they show, since a rebuilt item may take a freed item's address.
    void renamePad(int idKust, const std::string& name) {
        DM->Db()
            .prepare("UPDATE dkust SET Name = ? WHERE Id_kust = ?")
            .bind(1, name)
            .bind(2, idKust)
            .run();
    }
};

} // namespace

// ---- new data

TEST_F(ActionsTest, NoNewDataForAnEmptyFolderOrOnlySubfolders) {
    open();
    for (bool withSubfolder : {false, true}) {
        if (withSubfolder) {
            fs::create_directories(in() / "old");
            writeFile(in() / "old" / "a.dat", "x");
        }
        script.shown.clear();
        w->aCheckNewData->trigger();
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].text, "Нет новых поступлений");
        EXPECT_EQ(script.shown[0].caption, "Сообщение");
        EXPECT_EQ(script.shown[0].buttons, platform::MsgButtons::Ok);
    }
    EXPECT_FALSE(WDekod);
}

TEST_F(ActionsTest, AnsweringNoLeavesEverythingUntouched) {
    open();
    writeFile(in() / "a.dat", "whatever");
    renamePad(station.pad0, "Площадка");
    script.answer(platform::mrNo);
    w->aCheckNewData->trigger();
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Есть новое поступление информации. Обработать? ");
    EXPECT_EQ(script.shown[0].caption, "Сообщение");
    EXPECT_EQ(script.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_FALSE(WDekod);
    EXPECT_TRUE(fs::exists(in() / "a.dat"));
    EXPECT_EQ(node({0})->text(0).toStdString(), "Резерв. Куст 0"); // the tree was not redrawn
}

TEST_F(ActionsTest, NewFileIsImportedAndTheTreeShowsItsBlock) {
    open(false);
    ASSERT_EQ(node({0})->text(0).toStdString(), "Нет информации");
    testsupport::MemoryImage image(0x1000);
    testsupport::GenRecord r;
    r.code = 0x11;
    r.layout = testsupport::GenLayout::L104;
    r.pad = 21;
    r.well = 4;
    r.date = {5, 3, 2012, 8, 0, 0};
    r.data.assign(12, 0x33);
    image.AppendRecord(r);
    testsupport::WriteBlocks(in() / "station.dat", image.Blocks(testsupport::GenHeader{}));

    script.answer(platform::mrYes);
    w->aCheckNewData->trigger();

    ASSERT_TRUE(WDekod);
    EXPECT_FALSE(WDekod->isVisible()); // the import closed its window
    EXPECT_EQ(WDekod->parent(), w.get());
    EXPECT_EQ(texts(), std::vector<std::string>{"Есть новое поступление информации. Обработать? "});
    EXPECT_FALSE(fs::exists(in() / "station.dat")); // archived
    ASSERT_EQ(w->TreeMain->topLevelItemCount(), 1);
    EXPECT_EQ(node({0})->text(0).toStdString(), "Куст 21");
    EXPECT_EQ(node({0, 0})->text(0).toStdString(), "Скважина 4");
    ASSERT_TRUE(node({0, 0, 0}));
    EXPECT_TRUE(node({0, 0, 0})->text(0).startsWith(QStringLiteral("КСУ №1 версия 2.05")))
        << node({0, 0, 0})->text(0).toStdString();
    EXPECT_TRUE(w->aDeleteFromDb->isEnabled());
}

// ---- deletion

TEST_F(ActionsTest, DeletionAsksFirstAndRedrawsTheTree) {
    open();
    node({3})->setExpanded(true);
    node({3, 0})->setExpanded(true);
    w->TreeMain->setCurrentItem(node({3, 0, 0})); // КСУ under Куст 12 / Скважина 3
    const std::int64_t all = records();

    w->aDeleteFromDb->trigger(); // unanswered: No
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Удалить выбранные данные?");
    EXPECT_EQ(script.shown[0].caption, "Сообщение");
    EXPECT_EQ(script.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(records(), all);

    script.answer(platform::mrYes);
    w->aDeleteFromDb->trigger();
    EXPECT_EQ(records(), all - 3);
    EXPECT_EQ(node({3, 0})->childCount(), 1); // only the ПЧ is left under the well

    // A pad, wells and all.
    w->TreeMain->setCurrentItem(node({3}));
    script.answer(platform::mrYes);
    w->aDeleteFromDb->trigger();
    EXPECT_EQ(w->TreeMain->topLevelItemCount(), 3);
    EXPECT_TRUE(DM->Wells(station.pad12).empty());
    EXPECT_EQ(script.shown.size(), 3u); // questions only

    // Nothing selected: no message after the question.
    w->TreeMain->setCurrentItem(nullptr);
    script.answer(platform::mrYes);
    w->aDeleteFromDb->trigger();
    EXPECT_EQ(script.shown.size(), 4u);
}

TEST_F(ActionsTest, AFailedDeletionSaysWhyAndKeepsTheData) {
    open();
    DM->Db().exec("CREATE TRIGGER refuse BEFORE DELETE ON dskvag "
                  "BEGIN SELECT RAISE(ABORT, 'well is locked'); END");
    w->TreeMain->setCurrentItem(node({3}));
    const std::int64_t all = records();
    renamePad(station.pad12, "Площадка");
    script.answer(platform::mrYes);
    w->aDeleteFromDb->trigger();

    ASSERT_EQ(script.shown.size(), 2u);
    const auto& m = script.shown[1];
    EXPECT_EQ(m.caption, "Info");
    EXPECT_NE(m.text.find("DELETE FROM \"dskvag\""), std::string::npos) << m.text;
    EXPECT_NE(m.text.find("well is locked"), std::string::npos) << m.text;
    EXPECT_EQ(records(), all);
    EXPECT_EQ(DM->Wells(station.pad12).size(), 2u);
    EXPECT_EQ(node({3})->text(0).toStdString(), "Площадка 12"); // rebuilt all the same
    EXPECT_EQ(w->TreeMain->topLevelItemCount(), 4);
}

// ---- access level

TEST_F(ActionsTest, AltF2SwitchesToDeveloperWithThePasswordAndBackWithout) {
    open();
    std::vector<QString> statusDuringSwitch;
    w->RecreateWSelData = [&] { statusDuringSwitch.push_back(w->StatusPanels[1]->text()); };
    const TCfg* oldCfg = Cfg.get();

    script.answer(platform::mrYes);
    TypePassword(w.get(), QStringLiteral("7354"));
    w->TreeMain->setFocus();
    QTest::keyClick(w->TreeMain, Qt::Key_F2, Qt::AltModifier);
    EXPECT_EQ(AccessLevel, 0);
    EXPECT_NE(Cfg.get(), oldCfg);
    ASSERT_EQ(texts(), (std::vector<std::string>{"Открыть уровень доступа разработчика?",
                                                 "Уровень доступа разработчика успешно открыт."}));
    EXPECT_EQ(script.shown[0].caption, "Сообщение");
    EXPECT_EQ(script.shown[1].caption, "Сообщение");
    EXPECT_EQ(statusDuringSwitch,
              std::vector<QString>{QStringLiteral("Подождите идет смена уровня ...")});
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("Обработка информации"));
    EXPECT_TRUE(WPsw->ExpectedText.empty()); // not kept after the check

    // Back to the user level: no password; other modifiers held do not matter.
    script.shown.clear();
    script.answer(platform::mrYes);
    bool passwordShown = false;
    int looks = 0; // the watch's looks at the password window
    QPointer<QTimer> watch = WhenReady(
        w.get(),
        [&] {
            ++looks;
            return WPsw && WPsw->isVisible();
        },
        [&] {
            passwordShown = true;
            WPsw->close();
        });
    QTest::keyClick(w->TreeMain, Qt::Key_F2, Qt::AltModifier | Qt::ControlModifier);
    EXPECT_EQ(AccessLevel, 1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Открыть уровень доступа пользователя?",
                                                 "Уровень доступа пользователя успешно открыт."}));
    // The watch has looked twice more since, and found no password window.
    const int before = looks;
    ASSERT_TRUE(PollUntil([&] { return looks >= before + 2; }));
    EXPECT_FALSE(passwordShown);
    delete watch.data();
    EXPECT_EQ(statusDuringSwitch.size(), 2u);
}

TEST_F(ActionsTest, WrongOrCancelledPasswordLeavesTheLevel) {
    open();
    writeFile(folder.dir() / "info.ini", "[access]\npassword=4321\n");
    struct Case {
        const char* typed;
        Qt::Key key;
        int level;
    };
    const Case cases[] = {
        {"7354", Qt::Key_Return, 1}, // the built-in default no longer holds
        {"", Qt::Key_Escape, 1},
        {"432", Qt::Key_Return, 1},
        {"4321", Qt::Key_Escape, 0}, // Escape with the right text still opens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        AccessLevel = 1;
        const TCfg* oldCfg = Cfg.get();
        script.shown.clear();
        script.answer(platform::mrYes);
        TypePassword(w.get(), QString::fromUtf8(c.typed), c.key);
        w->FormKeyDown(Qt::Key_F2, Qt::AltModifier);
        EXPECT_EQ(AccessLevel, c.level);
        ASSERT_EQ(script.shown.size(), 2u);
        if (c.level == 1) {
            EXPECT_EQ(script.shown[1].text, "Пароль не верен.");
            EXPECT_EQ(script.shown[1].caption, "");
            EXPECT_EQ(Cfg.get(), oldCfg);
        }
    }
}

TEST_F(ActionsTest, AnsweringNoOrF2AloneChangesNothing) {
    open();
    const TCfg* oldCfg = Cfg.get();
    w->FormKeyDown(Qt::Key_F2, Qt::AltModifier); // unanswered: No
    w->FormKeyDown(Qt::Key_F2, Qt::NoModifier);
    w->FormKeyDown(Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(texts(), std::vector<std::string>{"Открыть уровень доступа разработчика?"});
    EXPECT_EQ(AccessLevel, 1);
    EXPECT_EQ(Cfg.get(), oldCfg);
    EXPECT_FALSE(WPsw && WPsw->isVisible());
}

// ---- backup copy

TEST_F(ActionsTest, SaveAndRestoreThroughTheBackupFolder) {
    open();
    for (int i = 0; i < 60; ++i)
        writeFile(fs::path(Cfg->DataDir) / ("f" + std::to_string(i) + ".txt"), "x");
    int highest = 0;
    QString statusDuringCopy;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        highest = std::max(highest, w->PrBar->value());
        statusDuringCopy = w->StatusPanels[1]->text();
    });
    watch.start(0);
    w->MStory->trigger();
    watch.stop();

    EXPECT_EQ(highest, 55); // stays full while more than 55 files are copied
    EXPECT_EQ(w->PrBar->value(), 0);
    EXPECT_EQ(statusDuringCopy, QStringLiteral("Сохранение информации.. "));
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("Обработка информации"));
    EXPECT_TRUE(fs::exists(fs::path(Cfg->ArcdataDir) / "f59.txt"));
    EXPECT_EQ(fs::file_size(fs::path(Cfg->ArcdataDir) / "info.inf"), 0u);
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Информация сохранена");
    EXPECT_EQ(script.shown[0].caption, "Сообщение");

    // Delete a pad, then restore: the open database and the tree have it back.
    w->TreeMain->setCurrentItem(node({3}));
    script.answer(platform::mrYes);
    w->aDeleteFromDb->trigger();
    ASSERT_EQ(w->TreeMain->topLevelItemCount(), 3);
    script.shown.clear();
    bool openDuringRestore = false; // the file is replaced with no connection on it
    QObject::connect(&watch, &QTimer::timeout, [&] { openDuringRestore |= DM->IsOpen(); });
    watch.start(0);
    w->MLoad->trigger();
    watch.stop();
    EXPECT_EQ(statusDuringCopy, QStringLiteral("Восстановление информации.. "));
    EXPECT_FALSE(openDuringRestore);
    EXPECT_EQ(DM->Wells(station.pad12).size(), 2u);
    EXPECT_EQ(w->TreeMain->topLevelItemCount(), 4);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("Обработка информации"));
    EXPECT_EQ(texts(), std::vector<std::string>{"Информация восстановлена"});
    EXPECT_TRUE(fs::exists(fs::path(Cfg->DataDir) / "info.inf"));
    // Still a working database.
    testsupport::addPad(*DM, 99);
    EXPECT_EQ(DM->Pads().size(), 5u);
}

TEST_F(ActionsTest, BackupAtStartSkipsADamagedDatabase) {
    open();
    const fs::path arc = fs::path(Cfg->ArcdataDir) / "info.db";
    w->FormCreate(); // a good copy first
    w->WaitForBackupCopy();
    ASSERT_TRUE(fs::exists(arc));
    const auto goodSize = fs::file_size(arc);
    DM.reset();
    writeFile(fs::path(Cfg->DataDir) / "info.db", std::string(8192, 'z'));
    DM = std::make_unique<TDM>(); // closed, as after a start that could not open the file
    testing::internal::CaptureStderr();
    w->CopyFolder(Cfg->DataDir, Cfg->ArcdataDir);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("info.db"), std::string::npos) << err;
    EXPECT_NE(err.find("is kept"), std::string::npos) << err;
    EXPECT_EQ(fs::file_size(arc), goodSize);
    TDM kept;
    kept.Open(Cfg->ArcdataDir);
    EXPECT_EQ(kept.Pads().size(), 4u);
}

// The copy at start runs beside the window: the window is drawn and takes writes at once, and
// closing it waits for a complete copy.
TEST_F(ActionsTest, BackupAtStartRunsBesideTheWindowAndExitWaitsForIt) {
    open();
    w->FormCreate();
    EXPECT_EQ(w->TreeMain->topLevelItemCount(), 4);
    testsupport::addPad(*DM, 77); // waits for the copy's read, if it still runs, instead of failing
    const fs::path arcdata = Cfg->ArcdataDir;
    w.reset(); // the description goes with the window
    TDM copy;
    copy.Open(arcdata);
    EXPECT_GE(copy.Pads().size(), 4u);
    EXPECT_EQ(fs::file_size(arcdata / "info.inf"), 0u);
    EXPECT_FALSE(fs::exists(arcdata / "info.db-copy"));
}

// ---- reader program, help, dialogs

TEST_F(ActionsTest, ReaderProgramStartsFromTheProgramFolderInTheCurrentFolder) {
    open();
    const fs::path out = folder.dir() / "started.txt";
    const fs::path plimo = folder.dir() / "plimo";
    writeFile(plimo, "#!/bin/sh\npwd > '" + out.string() + ".tmp' && mv '" + out.string() +
                         ".tmp' '" + out.string() + "'\n");
    fs::permissions(plimo, fs::perms::owner_all);
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(folder.driveDir().string()));
    w->aRunPlimo->trigger();
    QDir::setCurrent(oldCurrent);
    ASSERT_TRUE(PollUntil([&] { return fs::exists(out); }));
    std::ifstream in(out);
    std::string cwd;
    std::getline(in, cwd);
    EXPECT_EQ(fs::path(cwd), fs::canonical(folder.driveDir()));
    EXPECT_TRUE(script.shown.empty());
}

// The reader and the help file are looked for beside the program only, whatever the search
// path and the current folder hold, and started by their absolute paths; a missing one is said.
TEST_F(ActionsTest, ReaderAndHelpFileAreFoundBesideTheProgramOnly) {
    open();
    std::vector<std::tuple<std::string, std::vector<std::string>, std::string>> started;
    w->StartProgram = [&](const std::string& p, const std::vector<std::string>& a,
                          const std::string& d) {
        started.emplace_back(p, a, d);
        return true;
    };
    // A plimo and a help file on the search path and in the current folder do not count.
    testsupport::TempDir elsewhere;
    writeFile(elsewhere.path() / "plimo", "#!/bin/sh\n");
    fs::permissions(elsewhere.path() / "plimo", fs::perms::owner_all);
    writeFile(elsewhere.path() / "info.chm", "help");
    const QByteArray oldPath = qgetenv("PATH");
    const QString oldCurrent = QDir::currentPath();
    qputenv("PATH", QByteArray::fromStdString(elsewhere.path().string() + "::"));
    QDir::setCurrent(QString::fromStdString(elsewhere.path().string()));
    w->aRunPlimo->trigger();
    w->MHelp->trigger();
    QDir::setCurrent(oldCurrent);
    qputenv("PATH", oldPath);
    EXPECT_TRUE(started.empty());
    const fs::path plimo = fs::absolute(folder.dir() / "plimo");
    const fs::path help = fs::absolute(folder.dir() / "info.chm");
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0].text, "Программа не найдена: " + plimo.string());
    EXPECT_EQ(script.shown[1].text, "Файл справки не найден: " + help.string());
    EXPECT_EQ(script.shown[1].caption, "Info");

    // Beside the program both start, by their absolute paths.
    writeFile(plimo, "#!/bin/sh\n");
    fs::permissions(plimo, fs::perms::owner_all);
    writeFile(help, "help");
    w->aRunPlimo->trigger();
    w->MHelp->trigger();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(std::get<0>(started[0]), plimo.string());
    EXPECT_TRUE(std::get<1>(started[0]).empty());
    EXPECT_EQ(std::get<2>(started[0]), QDir::currentPath().toStdString());
    EXPECT_EQ(std::get<0>(started[1]), "xdg-open");
    EXPECT_EQ(std::get<1>(started[1]), std::vector<std::string>{help.string()});
    EXPECT_EQ(script.shown.size(), 2u);
}

TEST_F(ActionsTest, AboutBoxAndOrganisationExistOnlyWhileShown) {
    open();
    bool aboutLook = false;
    WhenReady(
        w.get(), [] { return WAbout && WAbout->isVisible(); },
        [&] {
            aboutLook = WAbout->L0->isHidden() && WAbout->BtClose->isEnabled() &&
                        WAbout->BtClose->isVisible() && WAbout->Image1->height() == 233;
            WAbout->BtClose->click();
        });
    w->N9->trigger();
    EXPECT_TRUE(aboutLook);
    EXPECT_FALSE(WAbout);

    WhenReady(
        w.get(), [] { return WBoss && WBoss->isVisible(); },
        [] {
            QTest::keyClicks(WBoss->DBEdit1, QStringLiteral("Neft-1"));
            WBoss->BitBtn2->click();
        });
    w->aSetName->trigger();
    EXPECT_FALSE(WBoss);
    EXPECT_EQ(DM->BossName(), "Neft-1");
}
