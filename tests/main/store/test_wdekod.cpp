// The import window offscreen: one run per opening, progress texts, its buttons and the
// "Warning" box for errors.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/ui/WDekod.h"
#include "platform/qt/messages.h"
#include "platform/qt/window_util.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/qt/shots.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <limits>
#include <set>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

class ImportWindow : public ::testing::Test {
protected:
    ProgramFolder folder{kShortRecordSections};
    platform::ScriptedMessages messages;

    void SetUp() override {
        Cfg = std::make_unique<TCfg>(folder.programPath().string());
        DM = std::make_unique<TDM>();
        DM->Start(Cfg->DataDir, Cfg->DataExists);
    }
    void TearDown() override {
        delete WDekod.data(); // each test makes its own
        DM.reset();
        Cfg.reset();
    }

    // A file of `blocks` blocks with one record each; `day` keeps files apart.
    void WriteFile(const std::string& name, int day, int blocks = 3) {
        MemoryImage image(0x1000);
        for (int b = 0; b < blocks; ++b) {
            image.SkipTo(0x1000 + b * 512 + 1);
            GenRecord r;
            r.code = 0x10;
            r.date = {day, 1, 2012, 10, 0, b};
            r.data = {1, 2};
            image.AppendRecord(r);
        }
        WriteBlocks(fs::path(Cfg->InDir) / name, image.Blocks(GenHeader{}));
    }

    std::set<std::string> Incoming() const { return FileNames(Cfg->InDir); }

    std::int64_t Records() { return DM->CountEd(platform::sql::Filter()); }

    // Presses a button from the event loop once `when` holds (checked at every pass).
    void PressWhen(QPushButton* button, std::function<bool()> when) {
        qttest::WhenReady(WDekod.data(), std::move(when), [button] { button->click(); });
    }

    TWDekod& Window() {
        if (!WDekod)
            WDekod = new TWDekod;
        return *WDekod;
    }
};

// Once the status starts with `start`: takes its text, checks that it is shown whole above the
// buttons, saves the window as `shot` beside the build's programs and closes it.
void CloseOnStatus(TWDekod& w, const QString& start, const char* shot, QString& shown) {
    qttest::WhenReady(
        &w, [&w, start] { return w.LMsg->text().startsWith(start); },
        [&w, shot, &shown] {
            shown = w.LMsg->text();
            const QFontMetrics metrics(w.LMsg->font());
            for (const QString& line : shown.split(QLatin1Char('\n')))
                EXPECT_LE(metrics.horizontalAdvance(line), w.LMsg->width()) << line.toStdString();
            EXPECT_LE(w.LMsg->geometry().bottom(), w.PBarObr->geometry().top());
            EXPECT_LE(w.BtnClose->geometry().bottom(), w.height());
            EXPECT_TRUE(qttest::SaveShot(&w, shot));
            w.BtnClose->click();
        });
}

// A status as the window shows it: one that names a long path takes as many lines as it needs,
// so where the lines break depends on the path.
QString AsShown(const TWDekod& w, const std::string& status) {
    return platform::wrapText(QString::fromStdString(status), w.LMsg->fontMetrics(),
                              w.width() - 16);
}

} // namespace

TEST_F(ImportWindow, ImportsOnceWhenShownAndClosesItself) {
    WriteFile("a.dat", 1);
    TWDekod& w = Window();
    EXPECT_EQ(w.windowTitle(), "Прием новой информации");
    EXPECT_EQ(w.BitBtn1->text(), "&Прервать ");
    EXPECT_EQ(w.BitBtn1->toolTip(), "Прервать обработку текущего файла ");
    EXPECT_EQ(w.BtnClose->text(), "&Закрыть");
    EXPECT_EQ(w.BtnClose->toolTip(), "Прервать обработку и закрыть окно");
    EXPECT_EQ(w.LSource->text(), "Источник:  ");

    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Records(), 3);
    EXPECT_TRUE(Incoming().empty());
    EXPECT_EQ(w.LMsg->text(), "Данные приняты");
    EXPECT_EQ(w.BtnClose->text(), "Закрыть");
    EXPECT_EQ(w.PBarObr->value(), w.PBarObr->maximum());
    EXPECT_TRUE(w.LDirIn->text().endsWith("a.dat (1584)"));
    EXPECT_FALSE(w.L1->text().isEmpty());
    EXPECT_FALSE(w.L2->text().isEmpty());
    EXPECT_TRUE(messages.shown.empty());

    // The next opening runs again: a new file is imported.
    WriteFile("b.dat", 2);
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(Records(), 6);
    EXPECT_EQ(w.BtnClose->text(), "Закрыть");
}

TEST_F(ImportWindow, ErrorShowsOneWarningAndKeepsTheWindowOpen) {
    WriteFile("a.dat", 1);
    DM->Db().exec("CREATE TRIGGER fail BEFORE INSERT ON ed_blok "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    TWDekod& w = Window();
    // Closed by the operator a while after the error: the run is not started again meanwhile.
    int passes = 0;
    PressWhen(w.BtnClose, [&] { return !messages.shown.empty() && ++passes > 20; });
    OpenWDekod(nullptr, Cfg->InDir);
    // The box and the window say why the run ended, naming the database.
    const std::string reason =
        "Ошибка базы данных " + Cfg->DataDir + "/info.db: ошибка базы данных (disk full).";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Warning");
    EXPECT_EQ(messages.shown[0].text, reason);
    EXPECT_EQ(w.LMsg->text(), AsShown(w, reason));
    EXPECT_EQ(Incoming(), std::set<std::string>{"a.dat"});
    EXPECT_EQ(Records(), 0);
}

TEST_F(ImportWindow, WithoutADatabaseTheRunEndsWithTheReason) {
    WriteFile("a.dat", 1);
    DM->Close();
    TWDekod& w = Window();
    PressWhen(w.BtnClose, [&] { return !messages.shown.empty(); });
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(w.LMsg->text(), "Нет базы данных или описания станции");
    EXPECT_EQ(Incoming(), std::set<std::string>{"a.dat"});
}

TEST_F(ImportWindow, StopDuringTheSecondOfThreeFiles) {
    for (int day : {1, 2, 3})
        WriteFile("f" + std::to_string(day), day, 40);
    TWDekod& w = Window();
    w.PumpInterval = 0;
    PressWhen(w.BitBtn1, [&] { return w.LDirIn->text().contains("f2 ("); });
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(Incoming(), std::set<std::string>{"f2"});
    const std::vector<FileRow> stopped = DM->FilesWithTag(2);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].Name, "f2");
    std::set<std::string> archived;
    for (const FileRow& f : DM->FilesWithTag(0))
        archived.insert(f.Arc);
    EXPECT_EQ(archived, (std::set<std::string>{"1.arc", "3.arc"}));
}

// The engine reports every block; the widgets follow at the pump interval only, and show the
// last report when the run ends.
TEST_F(ImportWindow, WidgetsFollowTheRunAtThePumpIntervalNotPerBlock) {
    for (int day : {1, 2, 3})
        WriteFile("f" + std::to_string(day), day, 40);
    TWDekod& w = Window();
    w.PumpInterval = std::numeric_limits<int>::max(); // no pass of the event loop comes due
    int progressSteps = 0;
    QObject::connect(w.PBarObr, &QProgressBar::valueChanged, [&] { ++progressSteps; });
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(Records(), 120);
    EXPECT_EQ(w.LMsg->text(), "Данные приняты");
    EXPECT_EQ(w.PBarObr->value(), w.PBarObr->maximum());
    EXPECT_LE(progressSteps, 7); // back to 0 for each file and full at the end, not 120 steps
}

TEST_F(ImportWindow, MissingIncomingFolderIsShownUntilClosed) {
    fs::remove_all(Cfg->InDir);
    TWDekod& w = Window();
    QString shown;
    PressWhen(w.BtnClose, [&] {
        shown = w.LMsg->text();
        return !shown.isEmpty() && shown != ".. идет процесс сборки данных";
    });
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(shown, AsShown(w, "Папка не найдена: " + Cfg->InDir));
    EXPECT_TRUE(messages.shown.empty());
}

// A link in the incoming folder is left there; the window stays open on the line that names it,
// the whole name in view.
TEST_F(ImportWindow, ALinkLeftInTheFolderKeepsTheWindowOpenWithItsLine) {
    WriteFile("a.dat", 1);
    WriteFile("elsewhere.dat", 2);
    const fs::path outside = folder.dir() / "elsewhere.dat";
    fs::rename(fs::path(Cfg->InDir) / "elsewhere.dat", outside);
    const fs::path link = fs::path(Cfg->InDir) / "ссылка_на_файл_станции_из_общей_папки.dat";
    fs::create_symlink(outside, link);
    QString shown;
    CloseOnStatus(Window(), QStringLiteral("Ссылка"), "info_import_link.png", shown);
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(shown, AsShown(Window(), "Ссылка не принята и оставлена в папке: " + link.string()));
    EXPECT_EQ(Incoming(), std::set<std::string>{link.filename().string()});
    EXPECT_EQ(Records(), 3);
    EXPECT_TRUE(messages.shown.empty());
}

// Without a description the run stops before any file is touched; the message names the file
// whole, in as many lines as it needs, and the window grows to show them.
// A copy of a file read before leaves the incoming folder in the run that finds it, adding
// nothing, and the window stays open naming it.
TEST_F(ImportWindow, ACopyOfAFileReadBeforeIsNamedAndGoes) {
    WriteFile("Par_7.0", 1);
    OpenWDekod(nullptr, Cfg->InDir);
    ASSERT_TRUE(Incoming().empty());
    WriteFile("Par_7.0 (копия с флешки)", 1);
    QString shown;
    CloseOnStatus(Window(), QStringLiteral("Копия"), "info_import_copy.png", shown);
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(shown, AsShown(Window(), "Копия уже принятого файла: Par_7.0 (копия с флешки)"));
    EXPECT_TRUE(Incoming().empty());
    EXPECT_EQ(Records(), 3);
    EXPECT_EQ(DM->FilesWithTag(0).size(), 1u);
}

TEST(ImportWindowText, AMissingDescriptionIsNamedWhole) {
    ProgramFolder folder{""};
    const fs::path deep = folder.dir() / "папка_программы_с_длинным_именем" / "ещё_одна_папка";
    fs::create_directories(deep / "Data");
    fs::remove(folder.dir() / "info.cfg");
    Cfg = std::make_unique<TCfg>((deep / "info").string());
    DM = std::make_unique<TDM>();
    DM->Start(Cfg->DataDir, Cfg->DataExists);
    WriteText(fs::path(Cfg->InDir) / "Par_1.0", std::string(528, '\x36'));
    TWDekod& w = *(WDekod = new TWDekod);
    QString shown;
    CloseOnStatus(w, QStringLiteral("Остутствует"), "info_import_window.png", shown);
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(shown, AsShown(w, "Остутствует файл конфигураци: " + (deep / "info.cfg").string()));
    EXPECT_EQ(FileNames(Cfg->InDir), std::set<std::string>{"Par_1.0"});
    EXPECT_GT(w.height(), 80);

    // The next opening starts from the window's own size.
    WriteText(deep / "info.cfg", std::string(kShortRecordSections));
    Cfg = std::make_unique<TCfg>((deep / "info").string());
    OpenWDekod(nullptr, Cfg->InDir);
    EXPECT_EQ(w.height(), 80);
    EXPECT_TRUE(FileNames(Cfg->InDir).empty());
    delete WDekod.data();
    DM.reset();
    Cfg.reset();
}

// A database that cannot be written (its journal cannot be made) ends the run with a box that
// says why; the files stay where they are.
TEST_F(ImportWindow, ADatabaseThatCannotBeWrittenEndsTheRunWithItsReason) {
    WriteFile("a.dat", 1);
    const fs::path journal = fs::path(Cfg->DataDir) / "info.db-journal";
    fs::create_directory(journal);
    TWDekod& w = Window();
    PressWhen(w.BtnClose, [&] { return !messages.shown.empty(); });
    OpenWDekod(nullptr, Cfg->InDir);
    fs::remove(journal);
    const std::string reason = "Ошибка базы данных " + Cfg->DataDir +
                               "/info.db: ошибка чтения или записи на диске (disk I/O error).";
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Warning");
    EXPECT_EQ(messages.shown[0].text, reason);
    EXPECT_EQ(w.LMsg->text(), AsShown(w, reason));
    EXPECT_EQ(Incoming(), std::set<std::string>{"a.dat"});
    EXPECT_EQ(Records(), 0);
    EXPECT_TRUE(DM->FilesWithTag(1).empty());
}
