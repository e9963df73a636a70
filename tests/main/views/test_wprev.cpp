// The report preview and the print dialog offscreen: the page count at the first idle moment,
// closing refused before it, paging by buttons and keys, saving as text, and printing to PDF
// through replaced dialogs (checked with pdfinfo and pdftotext).
#include "main/views/ProtocolReports.h"
#include "main/views/ui/FmMessage.h"
#include "main/views/ui/FormPech.h"
#include "main/views/ui/ReportPainter.h"
#include "main/views/ui/WPrev.h"
#include "platform/codec.h"
#include "platform/qt/messages.h"
#include "tests/main/views/report_fixture.h"
#include "tests/support/output_files.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/qt/shots.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace info;
using namespace viewstest;

namespace {

using testsupport::PdfPages;
using testsupport::PdfPageText;

class PreviewTest : public ::testing::Test {
protected:
    PreviewTest() {
        TWRPar form;
        form.LPeriod().text = "c 01.02.10  08:00:00  по 01.02.10  08:49:30 ";
        form.LPage().text = "Куст 12. Скважина 3. ";
        SetFooter(form.Report, FixedFooter());
        document = form.Generate(ReportRowsOf(100), ReportTextMeasure()); // three pages
        prev.SaveFolder = dir.path().string();
    }

    // The preview shown with the report, as the launcher shows it.
    void Show(bool buildMessage = true) {
        prev.show();
        prev.PagesCounted = false;
        prev.ReportPreview(document, buildMessage);
    }
    QString Panel(int i) const { return prev.Panels[static_cast<std::size_t>(i)]->text(); }

    testsupport::TempDir dir;
    platform::ScriptedMessages messages;
    std::shared_ptr<ReportDocument> document;
    TWPrev prev;
};

TEST_F(PreviewTest, PagesAreCountedAtTheFirstIdleMomentAndOnlyThenMayItClose) {
    TfmMessage message;
    fmMessage = &message;
    Show();
    EXPECT_EQ(prev.windowTitle(), "Отчёт :: Протокол параметров");
    // Page 1 stands before the count; every tool waits for it.
    EXPECT_EQ(prev.Prev->PageNumber(), 1);
    EXPECT_TRUE(prev.Prev->Page().Find("Протокол параметров"));
    EXPECT_TRUE(message.isVisible());
    EXPECT_EQ(message.Panel1->text(), "Идет формирование отчета");
    EXPECT_EQ(Panel(0), "Текущая страница: 1");
    EXPECT_EQ(Panel(1), "Идет подсчет страниц");
    for (QWidget* w : std::initializer_list<QWidget*>{prev.WTool, prev.BtSave, prev.BtPrn,
                                                      prev.BtExit, prev.ToolButton1})
        EXPECT_FALSE(w->isEnabled());
    prev.close();
    EXPECT_TRUE(prev.isVisible()); // refused before the count

    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    EXPECT_EQ(Panel(1), "Всего страниц: 3");
    EXPECT_FALSE(message.isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{prev.WTool, prev.BtSave, prev.BtPrn,
                                                      prev.BtExit, prev.ToolButton6})
        EXPECT_TRUE(w->isEnabled());
    prev.BtExitClick();
    EXPECT_FALSE(prev.isVisible());
    EXPECT_EQ(prev.Prev->Document(), nullptr); // the print job is released
    EXPECT_EQ(Panel(1), "Идет подсчет страниц");
    fmMessage = nullptr;
}

TEST_F(PreviewTest, PagingByButtonsAndKeys) {
    Show(false);
    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    auto state = [&] {
        return std::array<bool, 4>{prev.BtFirst->isEnabled(), prev.BtPrev->isEnabled(),
                                   prev.BtNext->isEnabled(), prev.BtLast->isEnabled()};
    };
    EXPECT_EQ(state(), (std::array<bool, 4>{false, false, true, true}));
    QTest::keyClick(&prev, Qt::Key_Home); // on page 1: nothing
    EXPECT_EQ(prev.Prev->PageNumber(), 1);
    QTest::keyClick(&prev, Qt::Key_PageDown);
    EXPECT_EQ(prev.Prev->PageNumber(), 2);
    EXPECT_EQ(state(), (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(Panel(0), "Текущая страница: 2");
    EXPECT_EQ(prev.NPage->text(), "2");
    QTest::keyClick(&prev, Qt::Key_End);
    EXPECT_EQ(prev.Prev->PageNumber(), 3);
    EXPECT_EQ(state(), (std::array<bool, 4>{true, true, false, false}));
    QTest::keyClick(&prev, Qt::Key_PageDown); // on the last page: nothing
    EXPECT_EQ(prev.Prev->PageNumber(), 3);
    EXPECT_TRUE(prev.Prev->Page().Find("3"));
    QTest::keyClick(&prev, Qt::Key_PageUp);
    EXPECT_EQ(prev.Prev->PageNumber(), 2);
    prev.BtFirst->click();
    EXPECT_EQ(prev.Prev->PageNumber(), 1);
    prev.BtLast->click();
    EXPECT_EQ(prev.Prev->PageNumber(), 3);
    prev.BtPrev->click();
    EXPECT_EQ(prev.Prev->PageNumber(), 2);
    // The hidden page edit moves the preview too.
    prev.NPage->setText("1");
    EXPECT_EQ(prev.Prev->PageNumber(), 1);

    prev.ToolButton6->click();
    EXPECT_DOUBLE_EQ(prev.Prev->Zoom(), 1.0);
    QScrollBar* bar = prev.Prev->verticalScrollBar();
    bar->setValue(20);
    QTest::keyClick(&prev, Qt::Key_Down);
    EXPECT_EQ(bar->value(), 30);
    QTest::keyClick(&prev, Qt::Key_Up);
    EXPECT_EQ(bar->value(), 20);
    prev.ToolButton1->click();
    EXPECT_LT(prev.Prev->Zoom(), 1.0);
    prev.BtExitClick();
}

TEST_F(PreviewTest, SavesTheReportAsTextOnlyWhenWrittenWhole) {
    Show(false);
    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    const auto file = dir.path() / "протокол.txt";
    std::string folderAsked;
    prev.SaveDialog = [&](QWidget*, const std::string& folder) {
        folderAsked = folder;
        return std::optional(file);
    };
    prev.BtSave->click();
    EXPECT_EQ(folderAsked, dir.path().string());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Отчёт сохранён");
    EXPECT_EQ(messages.shown[0].caption, "");
    const std::string text = testsupport::ReadText(file);
    EXPECT_NE(text.find(platform::utf8ToCp1251("Протокол параметров")), std::string::npos);
    EXPECT_NE(text.find("01.02.2010 8:49:30"), std::string::npos); // the last row, page 3

    // Cancelled: nothing; a write that fails: an error and the old file kept.
    prev.SaveDialog = [](QWidget*, const std::string&) {
        return std::optional<std::filesystem::path>();
    };
    prev.BtSave->click();
    EXPECT_EQ(messages.shown.size(), 1u);
    prev.SaveDialog = [&](QWidget*, const std::string&) { return std::optional(file); };
    {
        testsupport::FileSizeLimit limit(100);
        prev.BtSave->click();
    }
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_NE(messages.shown[1].text.find("Не удалось сохранить отчёт"), std::string::npos);
    EXPECT_EQ(testsupport::ReadText(file), text);
    prev.BtExitClick();
}

// A print job that records what the dialog asked of it.
struct FakeJob : PrintJob {
    int prints = 0, setups = 0;
    void Print() override { ++prints; }
    void PrinterSetup() override { ++setups; }
};

void PressInTurn(TFormPech& dialog, std::vector<QPushButton*> buttons) {
    qttest::PressInTurn(dialog, {buttons.begin(), buttons.end()});
}

TEST(PrintDialog, PrintSetUpThenShownOnceMoreAndCancel) {
    TFormPech dialog;
    EXPECT_EQ(dialog.windowTitle(), "Печать");
    EXPECT_EQ(dialog.size(), QSize(250, 100));
    EXPECT_EQ(dialog.BitBtnNastr->text(), "Настройка печати");
    FakeJob job;
    auto flow = [&](std::vector<QPushButton*> presses) {
        job = FakeJob{};
        PressInTurn(dialog, std::move(presses));
        // BtPrnClick: shown once more after the set-up.
        if (dialog.Run(job) == kPrintAgain)
            dialog.Run(job);
    };
    flow({dialog.BitBtnOk});
    EXPECT_EQ(job.prints, 1);
    EXPECT_EQ(job.setups, 0);
    flow({dialog.BitBtnNastr, dialog.BitBtnOk});
    EXPECT_EQ(job.setups, 1);
    EXPECT_EQ(job.prints, 1);
    flow({dialog.BitBtnNastr, dialog.BitBtnNastr}); // the second time it does not come back
    EXPECT_EQ(job.setups, 2);
    EXPECT_EQ(job.prints, 0);
    EXPECT_FALSE(dialog.isVisible());
    flow({dialog.BitBtnOtm});
    EXPECT_EQ(job.prints + job.setups, 0);
}

TEST_F(PreviewTest, PrintsEveryPageToPdfWhereNoPrinterExists) {
    Show(false);
    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    TFormPech dialog;
    prev.PrintDialog = &dialog;
    const auto pdf = dir.path() / "протокол.pdf";
    int setups = 0;
    prev.PrinterSetupDialog = [&](QPrinter& printer, QWidget*) {
        ++setups;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString());
        return true;
    };
    std::string offered;
    prev.PdfDialog = [&](QWidget*, const std::string&, const std::string& name) {
        offered = name;
        return std::optional(pdf);
    };
    PressInTurn(dialog, {dialog.BitBtnNastr, dialog.BitBtnOk});
    prev.BtPrn->click();
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(offered, "Протокол_параметров__Куст_12_Скважина_3.pdf"); // as the CSV files are named
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_EQ(PdfPages(pdf), 3);
    const std::string page1 = PdfPageText(pdf, 1), page3 = PdfPageText(pdf, 3);
    for (const std::string& page : {page1, page3}) {
        EXPECT_NE(page.find("Протокол параметров"), std::string::npos);
        EXPECT_NE(page.find("Режим"), std::string::npos);
        EXPECT_NE(page.find("ООО Нефть"), std::string::npos);
    }
    EXPECT_NE(page1.find("c 01.02.10 08:00:00 по 01.02.10 08:49:30"), std::string::npos);
    EXPECT_NE(page1.find("01.02.2010 8:00:00"), std::string::npos);
    EXPECT_EQ(page3.find("01.02.2010 8:00:00"), std::string::npos);
    EXPECT_NE(page3.find("01.02.2010 8:49:30"), std::string::npos);
    EXPECT_NE(page3.find("3,7"), std::string::npos); // a start row's vibration
    EXPECT_NE(page3.find("3 стр."), std::string::npos);
    EXPECT_TRUE(messages.shown.empty());

    // A file that cannot be written is said so.
    prev.PdfDialog = [&](QWidget*, const std::string&, const std::string&) {
        return std::optional(dir.path() / "нет" / "x.pdf");
    };
    PressInTurn(dialog, {dialog.BitBtnOk});
    prev.BtPrn->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("Не удалось напечатать отчёт"), std::string::npos);
    prev.BtExitClick();
}

// The file dialogs of the preview start in the output folder: where no printer exists, a print's
// offers the report's own name, as the CSV exports do, and the text file's none; cancelled, they
// write nothing.
TEST_F(PreviewTest, TheFileDialogsOfPrintAndSave) {
    Show(false);
    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    prev.Printer().setOutputFormat(QPrinter::PdfFormat);
    prev.Printer().setOutputFileName(QString());
    struct Case {
        std::function<void()> open;
        std::string title, filter, name, shot;
    } cases[] = {
        {[&] { prev.Print(); }, "Печать в файл PDF", "Файлы PDF (*.pdf)",
         "Протокол_параметров__Куст_12_Скважина_3.pdf", "wprev_pdf_dialog.png"},
        {[&] { prev.BtSave->click(); }, "Сохранение отчета в текстовом виде",
         "Файлы протоколов (*.txt)", "", "wprev_text_dialog.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        std::string title, filter, name, folder;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            title = d->windowTitle().toStdString();
            filter = d->nameFilters().join("|").toStdString();
            name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString();
            folder = d->directory().absolutePath().toStdString();
            qttest::SaveShot(d, c.shot);
            d->reject();
        });
        timer.start(10);
        c.open();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(filter, c.filter);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(std::filesystem::path(folder), std::filesystem::canonical(dir.path()));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_TRUE(messages.shown.empty());
    prev.BtExitClick();
}

// The printer set up in Qt's own print dialog to print to a file (it offers print.pdf in the home
// folder): every print asks for its file in Out with the report's own name, and a file there is
// replaced only after a Yes; the set-up's file is never written.
TEST_F(PreviewTest, EachPrintToAFileAsksForItAndReplacesNothingUnasked) {
    const auto out = dir.path() / "Out";
    std::filesystem::create_directories(dir.path() / "home");
    std::filesystem::create_directory(out);
    testsupport::ScopedEnv home("HOME", (dir.path() / "home").string());
    prev.SaveFolder = out.string();
    const std::string name = "Протокол_параметров__Куст_12_Скважина_3.pdf";
    testsupport::WriteText(out / name, "an earlier report");
    Show(false);
    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    TFormPech dialog;
    prev.PrintDialog = &dialog;

    // Qt's dialogs as they come: the print dialog accepted as it stands, the file dialog by the
    // steps in turn (a cancel after the last).
    struct Shown {
        std::string title, folder, name;
    };
    std::vector<Shown> fileDialogs;
    QString setUpFile;
    std::vector<std::function<void(QFileDialog&)>> steps;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* p = qobject_cast<QPrintDialog*>(modal); p && p->isVisible()) {
            // Its file as under a window manager (offscreen it offers only the folder).
            auto* file = p->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(file, nullptr);
            file->setText(QString::fromStdString((dir.path() / "home" / "print.pdf").string()));
            qttest::SaveShot(p, "wprev_print_setup.png");
            p->accept();
            setUpFile = prev.Printer().outputFileName();
            return;
        }
        auto* d = qobject_cast<QFileDialog*>(modal);
        if (!d || !d->isVisible())
            return;
        fileDialogs.push_back(
            {d->windowTitle().toStdString(), d->directory().absolutePath().toStdString(),
             d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString()});
        if (fileDialogs.size() <= steps.size())
            steps[fileDialogs.size() - 1](*d);
        else
            d->reject();
    });
    timer.start(10);
    auto accept = [](QFileDialog& d) { static_cast<QDialog&>(d).accept(); };
    auto print = [&](std::vector<QPushButton*> presses) {
        fileDialogs.clear();
        PressInTurn(dialog, std::move(presses));
        prev.BtPrn->click();
    };

    // Set up, then "Печать": the file offered is the report's, where one lies already; No to
    // replacing it brings the dialog back, and a cancel there prints nothing.
    messages.answer(platform::mrNo);
    steps = {accept};
    print({dialog.BitBtnNastr, dialog.BitBtnOk});
    ASSERT_TRUE(setUpFile.endsWith(QStringLiteral(".pdf"))) << setUpFile.toStdString();
    ASSERT_EQ(fileDialogs.size(), 2u);
    for (const Shown& shown : fileDialogs) {
        EXPECT_EQ(shown.title, "Печать в файл PDF");
        EXPECT_EQ(std::filesystem::path(shown.folder), std::filesystem::canonical(out));
        EXPECT_EQ(shown.name, name);
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(messages.shown[0].text,
              (out / name).string() + " уже существует.\nВы хотите заменить его?");
    EXPECT_EQ(testsupport::ReadText(out / name), "an earlier report");

    // The second "Печать" asks again; Yes replaces the file with the report.
    messages.answer(platform::mrYes);
    print({dialog.BitBtnOk});
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].name, name);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(PdfPages(out / name), 3);

    // And the third, to a new name, asks nothing more.
    steps = {[&](QFileDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("копия"));
        static_cast<QDialog&>(d).accept();
    }};
    print({dialog.BitBtnOk});
    EXPECT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(PdfPages(out / "копия.pdf"), 3);

    // The set-up's file stays as chosen and unwritten.
    EXPECT_EQ(prev.Printer().outputFileName(), setUpFile);
    EXPECT_FALSE(std::filesystem::exists(setUpFile.toStdString()));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "home"));
    prev.BtExitClick();
}

// A link at the chosen PDF file's name, with or without a file named in the printer's set-up, is
// replaced by the new file: what it leads to is neither overwritten nor created.
TEST_F(PreviewTest, APdfFileReplacesALinkAtItsName) {
    Show(false);
    ASSERT_TRUE(qttest::PollUntil([&] { return prev.PagesCounted; }));
    testsupport::WriteText(dir / "victim", "kept");
    std::filesystem::create_symlink(dir / "victim", dir / "to file.pdf");
    std::filesystem::create_symlink(dir / "made.pdf", dir / "dangling.pdf");
    QPrinter& printer = prev.Printer();
    for (const char* name : {"to file.pdf", "dangling.pdf"}) {
        for (const bool setUp : {false, true}) {
            SCOPED_TRACE(std::string(name) + (setUp ? ", set up" : ", asked"));
            const auto pdf = dir.path() / name;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(setUp ? QString::fromStdString(pdf.string()) : QString());
            prev.PdfDialog = [&](QWidget*, const std::string&, const std::string&) {
                return std::optional(pdf);
            };
            prev.Print();
            EXPECT_FALSE(std::filesystem::is_symlink(pdf));
            EXPECT_EQ(PdfPages(pdf), 3);
            EXPECT_EQ(printer.outputFileName().toStdString(), setUp ? pdf.string() : "");
            std::filesystem::remove(pdf);
            std::filesystem::create_symlink(
                dir / (std::string(name) == "to file.pdf" ? "victim" : "made.pdf"), pdf);
        }
    }
    EXPECT_EQ(testsupport::ReadText(dir / "victim"), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "made.pdf"));
    EXPECT_TRUE(messages.shown.empty());
    std::size_t left = 0; // no new file stays behind
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++left;
    EXPECT_EQ(left, 3u);
    prev.BtExitClick();
}

} // namespace
