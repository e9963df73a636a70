// The per-well window's CSV exports offscreen: each export writes the rows and columns its grid
// shows, the messages of a cancelled dialog, of a file that cannot be opened and of one that
// cannot be written, the column files' failures, and the save dialog itself.
#include "main/store/O_dm.h"
#include "main/views/CsvExport.h"
#include "main/views/ParamTable.h"
#include "main/views/ui/FmProgressBar.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/SaveDialog.h"
#include "main/views/ui/WSkvag.h"
#include "platform/error_message.h"
#include "platform/ini_write.h"
#include "platform/qt/messages.h"
#include "tests/main/views/wskvag_fixture.h"
#include "tests/support/output_files.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/temp_dir.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace info;
namespace fs = std::filesystem;

namespace {

// 200 records at 30 s steps span 199 * 30 = 5970 s, so the last one falls at 09:39:30.
constexpr int kRecords = 200; // one every 30 s from 01.02.2010 08:00

using testsupport::CsvLines;

// A model's row as the file should hold it: each shown cell, its first "=" made a blank,
// followed by ";".
std::string ModelLine(const QAbstractItemModel* m, int row) {
    // The last cell gets its ";" too, so a row of two cells reads "a;b;". An empty cell still
    // leaves its separator, which keeps the columns aligned.
    std::string line;
    for (int c = 0; c < m->columnCount(); ++c) {
        std::string cell = m->data(m->index(row, c)).toString().toStdString();
        // find() stops at the first "=", so a cell "a=b=c" is expected as "a b=c".
        if (const auto eq = cell.find('='); eq != std::string::npos)
            cell[eq] = ' ';
        line += cell + ";";
    }
    return line;
}
// Built like ModelLine but from the horizontal headers, and with no replacement of "=".
std::string TitleLine(const QAbstractItemModel* m) {
    std::string line;
    for (int c = 0; c < m->columnCount(); ++c)
        line += m->headerData(c, Qt::Horizontal).toString().toStdString() + ";";
    return line;
}

// Runs the real window on a generated well with the save dialog replaced by a lambda. A test
// steers an export through `answer` and `duringDialog`, and afterwards reads `suggested`,
// `script.shown` and the files in `out`.
class WSkvagExport : public viewstest::WSkvagFixture {
protected:
    void SetUp() override {
        station(testsupport::WellDescription(), kRecords);
        // Name stands before DT here, while the full protocol's file is expected to begin with the
        // date, so the file's order can be told from the grid's. Id has show=0 and must not appear
        // among the titles.
        Put("export2.ini", "[Field_1]\nfield_name=Name\ndesc=Событие\nwidth=200\n"
                           "[Field_2]\nfield_name=DT\ndesc=Дата, время\nwidth=115\n"
                           "[Field_3]\nfield_name=Id\ndesc=Код\nshow=0\n");
        // N has show=0 and is left out of the expected titles, while IvdA with show=2 is in them:
        // "Дата, время;IвдА, А;".
        Put("export.ini", "[Field_1]\nfield_name=DT\ndesc=Дата, время\nwidth=110\n"
                          "[Field_2]\nfield_name=N\ndesc=N\nshow=0\n"
                          "[Field_3]\nfield_name=IvdA\ndesc=IвдА, А\nshow=2\n");
        openPeriod(2, 5);
        // Opening the period must be silent, since the tests compare the complete list of shown
        // messages with what the export alone should say.
        ASSERT_TRUE(script.shown.empty());
        // The name is recorded first, then `duringDialog` runs, and `answer` is read last, so the
        // hook may still change it. The answer is returned as a copy and stays set for the next
        // export.
        w->ExportCsvDialog = [this](QWidget*, const std::string& name) {
            suggested.push_back(name);
            if (duringDialog)
                duringDialog();
            return answer;
        };
        answer = out.path() / "out.csv";
    }
    // ASSERT_TRUE returns from Put alone. A failed write marks the test as failed but does not
    // stop the caller.
    void Put(const char* name, std::string_view text) const {
        ASSERT_TRUE(platform::writeIniText(folder->dir() / name, text));
    }
    // A column file that exists but cannot be read.
    void Unreadable(const char* name) const {
        // The file gives way to a folder of the same name. Reading that as a file fails for root
        // as well, which taking away the read permission would not achieve. The removal comes
        // first because create_directory throws when a plain file has the name.
        fs::remove(folder->dir() / name);
        fs::create_directory(folder->dir() / name);
    }
    // Reduces the shown messages to their texts, in order, so that one comparison checks wording,
    // number and sequence together.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : script.shown)
            texts.push_back(m.text);
        return texts;
    }

    // The three exports as the operator starts them.
    struct Export {
        const char* name;
        // Takes the window as an argument, so the list can be built by a static method without a
        // fixture object.
        std::function<void(TWSkvag&)> run;
        // The message set the export is expected to use; tests take the cancelled and notOpened
        // texts from it.
        const CsvExportKind* kind;
    };
    // Goes through the action and the buttons rather than calling the export directly, so their
    // connections are tested too. Both trigger() and click() do nothing on a disabled control.
    static std::vector<Export> Exports() {
        return {
            {"parameters", [](TWSkvag& w) { w.aExportToCsv->trigger(); }, &kCsvParam},
            {"full protocol", [](TWSkvag& w) { w.tbtFullProtExport->click(); }, &kCsvFullProtocol},
            {"events", [](TWSkvag& w) { w.tbtEventProtExport->click(); }, &kCsvEvents}};
    }

    testsupport::TempDir out;
    // One entry for each time the dialog was asked for; empty means that the export ended before
    // reaching it.
    std::vector<std::string> suggested;
    // An empty optional plays the cancelled dialog.
    std::optional<fs::path> answer;
    // Optional hook run inside the dialog call. It stays set for later exports of the same test.
    std::function<void()> duringDialog;
};

TEST_F(WSkvagExport, EachExportWritesTheRowsAndColumnsOfItsTable) {
    const fs::path before = fs::current_path();
    struct Case {
        std::function<void()> run;
        QTableView* view;
        const char* name;
        const char* titles;
    };
    // The expected file names carry the words of the caption "Куст 12. Скважина 3. КСУ. " joined
    // by underscores, after a prefix for the kind of export.
    const Case cases[] = {
        {[&] { w->aExportToCsv->trigger(); }, w->sgDataTable,
         "Параметры__Куст_12_Скважина_3_КСУ.csv", "Дата, время;IвдА, А;"},
        {[&] { w->tbtFullProtExport->click(); }, w->DBGridFullProtocol,
         "Полный__Куст_12_Скважина_3_КСУ.csv", "Дата, время;Событие;"}, // query order
        {[&] { w->tbtEventProtExport->click(); }, w->DBGridEv,
         "События__Куст_12_Скважина_3_КСУ.csv", "Дата, время;Событие;Параметры;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suggested.clear();
        const QAbstractItemModel* model = c.view->model();
        // With a single row, an export that stopped after the first one would pass unnoticed.
        ASSERT_GT(model->rowCount(), 1);
        answer = out.path() / c.name;
        c.run();
        EXPECT_TRUE(script.shown.empty());
        ASSERT_EQ(suggested, std::vector<std::string>{c.name});
        const std::vector<std::string> lines = CsvLines(out.path() / c.name);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(4 + model->rowCount()));
        EXPECT_EQ(lines[0], "Куст 12. Скважина 3. КСУ. ");
        EXPECT_EQ(lines[1], c.titles);
        // The grid's own titles are held against the same literal, so file and grid cannot drift
        // apart together.
        EXPECT_EQ(TitleLine(model), c.titles);
        EXPECT_EQ(lines[2], "");
        EXPECT_EQ(lines[3], "");
        for (int r = 0; r < model->rowCount(); ++r)
            EXPECT_EQ(lines[4 + r], ModelLine(model, r)) << r;
        // Everything back as it was; the protocols' grids on their first row.
        EXPECT_FALSE(c.view->isHidden());
        EXPECT_FALSE(w->Session().Busy);
        EXPECT_EQ(fs::current_path(), before);
        // The parameter table is left out, as the return to the first row is expected of the two
        // protocol grids.
        if (c.view != w->sgDataTable) {
            EXPECT_EQ(c.view->currentIndex().row(), 0);
        }
    }
    EXPECT_EQ(w->ParamModel()->rowCount(), ParCount());
    // Compares addresses: the model must point at the window's own protocol again, not at a copy
    // of it.
    EXPECT_EQ(w->FullProtocolModel()->Rows(), &w->Protocols().Full()); // attached again
    // Nothing left beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 3);
}

TEST_F(WSkvagExport, RowsAreWrittenWhileTheViewIsHiddenUnderTheProgressWindow) {
    bool checked = false;
    // The hook runs before the export begins its progress, so a zero timer started here waits
    // until the export first processes events. The timer nested in it fires at a later round, when
    // the first row has been counted.
    duringDialog = [&] {
        // The export lets the window take input as the progress starts and at the first row.
        QTimer::singleShot(0, w.get(), [&] {
            EXPECT_TRUE(w->DBGridFullProtocol->isHidden());
            QTimer::singleShot(0, w.get(), [&] {
                // Set before the checks, so that the test can tell a callback that ran from one
                // that never fired, in which case its expectations would be skipped silently.
                checked = true;
                EXPECT_TRUE(w->DBGridFullProtocol->isHidden());
                EXPECT_EQ(w->FullProtocolModel()->Rows(), nullptr); // detached meanwhile
                const TfmProgressBar* bar = w->findChild<TfmProgressBar*>();
                ASSERT_NE(bar, nullptr);
                EXPECT_TRUE(bar->isVisible());
                EXPECT_EQ(bar->Label->text().toStdString(), kCsvProgressText);
                // The size comes from the protocol itself, because the model has no rows attached
                // at this moment.
                EXPECT_EQ(bar->GetMax(), static_cast<int>(w->Protocols().Full().Size()));
                EXPECT_EQ(bar->ProgressBar->value(), 1);
            });
        });
    };
    w->tbtFullProtExport->click();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(w->DBGridFullProtocol->isHidden());
    // The window keeps the progress window as a child after the export; it is hidden, not deleted.
    EXPECT_FALSE(w->findChild<TfmProgressBar*>()->isVisible());
}

// The dialog may leave the process in another folder; a name it gives is taken there, and the
// program's folder is the same afterwards.
TEST_F(WSkvagExport, TheProgramsFolderIsTheSameAfterTheDialog) {
    const fs::path before = fs::current_path();
    testsupport::TempDir elsewhere;
    // Both ways out of the dialog are covered, since the folder has to be restored after a cancel
    // as well.
    for (bool cancel : {false, true}) {
        duringDialog = [&] { fs::current_path(elsewhere.path()); };
        answer = cancel ? std::nullopt : std::optional<fs::path>("relative.csv");
        w->tbtFullProtExport->click();
        EXPECT_EQ(fs::current_path(), before);
    }
    // The relative name was resolved against the folder the dialog had moved to, before the
    // program's folder was restored.
    EXPECT_TRUE(fs::exists(elsewhere / "relative.csv"));
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(WSkvagExport, CancelAndOpenFailureMessages) {
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        script.shown.clear();
        answer = std::nullopt;
        e.run(*w);
        // A kind with an empty cancelled text is expected to show no message at all, rather than
        // an empty one.
        const std::vector<std::string> cancelled =
            e.kind->cancelled.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{std::string(e.kind->cancelled)};
        EXPECT_EQ(Texts(), cancelled);

        script.shown.clear();
        answer = out.path() / "gone" / "a.csv"; // the folder went away after the dialog
        e.run(*w);
        EXPECT_EQ(Texts(), std::vector<std::string>{std::string(e.kind->notOpened) + "\n" +
                                                    answer->string() + ": папка не найдена."});
    }
    // The loop compares with the constants themselves; these literals pin the wording of two of
    // them.
    EXPECT_EQ(kCsvEvents.cancelled, "Ошибка! Файл не сохранен.");
    EXPECT_EQ(kCsvParam.notOpened, "Не могу открыть csv-файл для экспорта данных");
    answer = std::nullopt;
    // The return value tells the cases apart: -1 when the dialog was cancelled, 0 when the file
    // was written.
    EXPECT_EQ(w->ExportGridToCsv(w->DBGridEv, "x.csv"), -1);
    answer = out.path() / "x.csv";
    EXPECT_EQ(w->ExportGridToCsv(w->DBGridEv, "x.csv"), 0);
    // The one entry is x.csv. The cancelled and failed exports left no file behind and did not
    // create the folder "gone".
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// A folder this process may not write (root writes any folder of its own, but not /sys): the
// message names the file and the reason.
TEST_F(WSkvagExport, AFolderThatCannotBeWrittenIsNamedWithTheReason) {
    testsupport::TempDir locked;
    // Read and execute let the owner list and enter the folder, but without write no file can be
    // created in it.
    fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const fs::path folder = ::geteuid() == 0 ? fs::path("/sys") : locked.path();
    answer = folder / "a.csv";
    // What the system says to a new file there.
    const int made = ::open((folder / ".probe.csv").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_EQ(made, -1);
    // The expected reason is taken from the errno of the probe above, so the same test fits a
    // folder without write permission and a read-only file system. Nothing that could change errno
    // may come between.
    const std::string reason = platform::writeFailureReason(errno).value_or("?");
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        script.shown.clear();
        e.run(*w);
        EXPECT_EQ(Texts(), std::vector<std::string>{std::string(e.kind->notOpened) + "\n" +
                                                    answer->string() + ": " + reason + "."});
    }
    EXPECT_TRUE(reason == "нет прав на запись" || reason == "диск доступен только для чтения")
        << reason;
    // Gives the owner full rights again before the temporary folder goes out of scope.
    fs::permissions(locked.path(), fs::perms::owner_all);
}

// The window's own dialog starts in Out, where the reports are saved too.
TEST_F(WSkvagExport, TheDialogStartsInOut) {
    // With no replacement set, the window falls back on its own dialog.
    w->ExportCsvDialog = nullptr;
    std::string shownFolder;
    // click() does not return while the modal dialog is open, so the dialog has to be handled from
    // a timer that fires in its event loop.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // A tick may come before the dialog is up; it is then left to a later one.
        if (!d || !d->isVisible())
            return;
        shownFolder = d->directory().absolutePath().toStdString();
        d->reject();
    });
    timer.start(10);
    // The process stands in another folder than Out, so a dialog that merely opened in the current
    // folder would fail the test.
    testsupport::InFolder elsewhere(out.path());
    w->tbtFullProtExport->click();
    ASSERT_TRUE(fs::is_directory(folder->dir() / "Out"));
    // canonical() resolves symbolic links in the temporary path, which would otherwise make equal
    // folders compare unequal.
    EXPECT_EQ(fs::path(shownFolder), fs::canonical(folder->dir() / "Out"));
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(WSkvagExport, AWriteFailureIsReportedAndLeavesNoFile) {
    // The default answer names this very file, so each export would replace an existing one.
    testsupport::WriteText(out.path() / "out.csv", "older export");
    for (const Export& e : Exports()) {
        SCOPED_TRACE(e.name);
        script.shown.clear();
        {
            // The limit holds for this block alone and is lifted before the files are read back.
            testsupport::FileSizeLimit disk(64); // full after the caption
            e.run(*w);
        }
        EXPECT_EQ(Texts(), std::vector<std::string>{std::string(kCsvNotSaved)});
        // The earlier content must survive the failed write, and the single entry in the folder
        // shows that no partial file stays beside it.
        EXPECT_EQ(testsupport::ReadText(out.path() / "out.csv"), "older export");
        EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
        EXPECT_FALSE(w->Session().Busy);
    }
}

TEST_F(WSkvagExport, ParameterColumnFileThatCannotBeReadEndsTheExport) {
    Unreadable("export.ini");
    w->aExportToCsv->trigger();
    EXPECT_EQ(Texts(), std::vector<std::string>{std::string(kParamColumnsError)});
    // The dialog was not asked for, so the column file is read before the operator has to choose a
    // name.
    EXPECT_TRUE(suggested.empty());
}

// Without a readable "export2.ini" the full protocol's file has no columns: the caption, an
// empty title line and an empty line per row. An unreadable file is reported first.
TEST_F(WSkvagExport, FullProtocolWithoutItsColumnFile) {
    const std::size_t rows = w->Protocols().Full().Size();
    ASSERT_GT(rows, 1u);
    // The missing case runs first. Unreadable then works without the file, because fs::remove does
    // not treat an absent path as an error.
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "unreadable");
        script.shown.clear();
        if (missing)
            fs::remove(folder->dir() / "export2.ini");
        else
            Unreadable("export2.ini");
        w->tbtFullProtExport->click();
        EXPECT_EQ(Texts(), missing ? std::vector<std::string>{}
                                   : std::vector<std::string>{std::string(kCsvColumnMapError)});
        // Starts with 4 + rows empty strings and fills in the caption alone, which leaves the
        // title line empty as well. The file is written in both cases, so the reported error does
        // not stop the export.
        std::vector<std::string> expected(4 + rows, "");
        expected[0] = "Куст 12. Скважина 3. КСУ. ";
        EXPECT_EQ(CsvLines(out.path() / "out.csv"), expected);
    }
}

TEST_F(WSkvagExport, RefusedWhileTheWindowIsBusy) {
    w->Session().Busy = true;
    for (const Export& e : Exports())
        e.run(*w);
    // Cleared before the checks, so the window is not taken down in its busy state.
    w->Session().Busy = false;
    EXPECT_TRUE(suggested.empty());
    EXPECT_TRUE(script.shown.empty());
}

// ---- the dialog itself

class ExportCsvDialogTest : public ::testing::Test {
protected:
    // Acts on the dialog each time it is shown: `steps[i]` on the i-th showing, a cancel after
    // the last. Each step ends its showing.
    void Drive(std::vector<std::function<void(QFileDialog&)>> steps) {
        // A second Drive in one test replaces the first; the old timer would otherwise go on
        // playing its own steps.
        delete timer_;
        timer_ = new QTimer(qApp);
        QObject::connect(timer_, &QTimer::timeout, [this, steps = std::move(steps)] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            // With two steps, the first showing runs steps[0], the second steps[1], and a third is
            // rejected. An unexpected extra showing thus ends instead of blocking the test.
            if (shown_ < steps.size())
                steps[shown_++](*d);
            else
                d->reject();
        });
        shown_ = 0;
        timer_->start(10);
    }
    // The timer belongs to qApp and its lambda holds `this`, so it must go before the test object
    // does.
    void TearDown() override { delete timer_; }
    static void Choose(QFileDialog& d, const fs::path& file) {
        // Finds the name field by the object name it has in Qt's own dialog; a native dialog has
        // no such child.
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(QString::fromStdString(file.string()));
        // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable,
        // and the virtual call still lands in QFileDialog.
        static_cast<QDialog&>(d).accept(); // QFileDialog's own, which checks the name
    }

    testsupport::TempDir dir;
    platform::ScriptedMessages script;
    QTimer* timer_ = nullptr;
    std::size_t shown_ = 0;
};

TEST_F(ExportCsvDialogTest, OffersTheNameInTheCurrentFolderAndReturnsTheChoice) {
    testsupport::InFolder in(dir.path());
    std::string name, filter, folder;
    Drive({[&](QFileDialog& d) {
        // The fields are read while the dialog is open, and the locals they go to outlive it, as
        // ShowExportCsvDialog returns after the dialog has closed.
        name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString();
        filter = d.nameFilters().join("|").toStdString();
        folder = d.directory().absolutePath().toStdString();
        Choose(d, dir / "Полный__Куст_1.csv");
    }});
    const auto chosen = ShowExportCsvDialog(nullptr, "", "Полный__Куст_1.csv");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, dir / "Полный__Куст_1.csv");
    EXPECT_EQ(name, "Полный__Куст_1.csv");
    EXPECT_EQ(filter, "*.csv");
    EXPECT_EQ(fs::path(folder), fs::canonical(dir.path()));
    EXPECT_TRUE(script.shown.empty());
}

// The list of Qt's own dialog speaks Russian where Qt's translations leave English words.
TEST_F(ExportCsvDialogTest, TheListShowsRussianKindsSizesAndDates) {
    fs::create_directory(dir / "Архив");
    // 1536 bytes are 1.5 * 1024, which the list should show as "1,5 кБ" with a decimal comma.
    testsupport::WriteText(dir / "old.csv", std::string(1536, 'x'));
    const QDateTime modified(QDate(2024, 12, 3), QTime(21, 27));
    {
        // setFileTime needs an open file. ReadWrite does not truncate it, so the size stays 1536,
        // and the block closes it before the dialog lists the folder.
        QFile file(QString::fromStdString((dir / "old.csv").string()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    testsupport::InFolder in(dir.path());
    std::vector<std::vector<std::string>> rows; // name, size, kind, date
    Drive({[&](QFileDialog& d) {
        auto* list = d.findChild<QTreeView*>(QStringLiteral("treeView"));
        QAbstractItemModel* model = list->model();
        // The view shows a proxy model, but a path can be looked up only in the file system model
        // beneath it, so the folder's index is mapped back through the proxy.
        const auto* files = qobject_cast<QFileSystemModel*>(d.proxyModel()->sourceModel());
        const QModelIndex folder = d.proxyModel()->mapFromSource(
            files->index(QString::fromStdString(dir.path().string())));
        // The list is read in the background.
        ASSERT_TRUE(qttest::PollUntil([&] { return model->rowCount(folder) == 2; }));
        for (int r = 0; r < model->rowCount(folder); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < 4; ++c)
                row.push_back(model->index(r, c, folder).data().toString().toStdString());
            rows.push_back(row);
        }
        d.reject();
    }});
    EXPECT_FALSE(ShowExportCsvDialog(nullptr, "", "a.csv"));
    // Makes the result independent of the list's own order: the Latin "old.csv" sorts before
    // "Архив", whose UTF-8 bytes are higher.
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), 2u);
    using Row = std::vector<std::string>;
    EXPECT_EQ(rows[0], (Row{"old.csv", "1,5 кБ", "Файл csv", "03.12.2024 21:27"}));
    // The folder's date is the time of this run and cannot be compared with a fixed text.
    rows[1].pop_back(); // made just now
    EXPECT_EQ(rows[1], (Row{"Архив", "", "Папка"}));
}

TEST_F(ExportCsvDialogTest, AsksAgainForAMissingFolderAndBeforeReplacingAFile) {
    testsupport::WriteText(dir / "old.csv", "old");
    // The answers are used in the order they are queued and must match the three choices below:
    // missing folder, existing file kept, existing file replaced.
    script.answer(platform::mrOk);  // the folder is missing: the dialog again
    script.answer(platform::mrNo);  // keep old.csv: the dialog again
    script.answer(platform::mrYes); // then replace it
    Drive({[&](QFileDialog& d) { Choose(d, dir / "gone" / "a.csv"); },
           [&](QFileDialog& d) { Choose(d, dir / "old.csv"); },
           [&](QFileDialog& d) { Choose(d, dir / "old.csv"); }});
    const auto chosen = ShowExportCsvDialog(nullptr, "", "a.csv");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(*chosen, dir / "old.csv");
    // Three showings gave one message each; a confirmed replacement is not asked about twice.
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_NE(script.shown[0].text.find("Путь не существует."), std::string::npos);
    EXPECT_EQ(script.shown[1].buttons, platform::MsgButtons::YesNo);
    EXPECT_NE(script.shown[1].text.find("уже существует"), std::string::npos);

    script.shown.clear();
    // Without steps the first showing is rejected at once, and a cancel must return nothing and
    // ask nothing.
    Drive({}); // cancelled
    EXPECT_FALSE(ShowExportCsvDialog(nullptr, "", "a.csv"));
    EXPECT_TRUE(script.shown.empty());
}

} // namespace
