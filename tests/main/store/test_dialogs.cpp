// The small dialogs: password, progress, message, about box and organisation name.
#include "main/store/O_dm.h"
#include "main/views/ui/FmMessage.h"
#include "main/views/ui/FmProgressBar.h"
#include "main/views/ui/WAbout.h"
#include "main/views/ui/WBoss.h"
#include "main/views/ui/WPsw.h"
#include "platform/qt/messages.h"
#include "tests/support/qt/layout_checks.h"
#include "tests/support/station_db.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace info;
using ::testing::IsEmpty;

namespace {

// Types any text (QTest's key clicks know only ASCII).
void typeText(QWidget* w, const QString& text) {
    // Key code 0 leaves only the event's text, so the widget has to take the character from there.
    // sendEvent delivers at once: when the function returns, all the text has been handled and no
    // event loop is needed.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

enum class Close { Enter, Escape, CloseBox };

// One row of the table: the text the form expects, the text typed, the way of leaving and the
// modal result that must come of it. Both texts are UTF-8.
struct PswCase {
    const char* expected;
    const char* typed;
    Close how;
    int result;
};

// Runs one case without exec(): the form is shown, gets real key and close events, and its result
// is read once it has hidden itself. The same form serves many cases, so the field is emptied
// first; otherwise the last case's text would stand before the new one.
int runPsw(TWPsw& psw, const PswCase& c) {
    psw.ExpectedText = c.expected;
    psw.EPsw->clear();
    psw.show();
    typeText(psw.EPsw, QString::fromUtf8(c.typed));
    switch (c.how) {
    case Close::Enter:
        QTest::keyClick(psw.EPsw, Qt::Key_Return);
        break;
    case Close::Escape:
        QTest::keyClick(psw.EPsw, Qt::Key_Escape);
        break;
    case Close::CloseBox:
        psw.close();
        break;
    }
    EXPECT_FALSE(psw.isVisible());
    return psw.result();
}

// The about box's texts whole, inside the window, none on top of another or of the pictures.
void expectShownWhole(const TWAbout& about) {
    EXPECT_THAT(qttest::CutTexts(&about), IsEmpty());
    const QFontMetrics metrics(about.Memo1->font());
    // The document keeps its margin on both sides inside the viewport, so it comes off twice: a
    // viewport of 300 with a margin of 4 leaves 292 for a line.
    const int room = about.Memo1->viewport()->width() -
                     2 * static_cast<int>(about.Memo1->document()->documentMargin());
    for (const QString& line : about.Memo1->toPlainText().split(QLatin1Char('\n')))
        EXPECT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
    // Image1 is missing from this list but present in the next one: the strip may reach the
    // window's edge or beyond, but must not lie over a text or the button.
    EXPECT_THAT(qttest::Outside(&about, {about.Image2, about.LabelVersion, about.Memo1, about.L0,
                                         about.BtClose}),
                IsEmpty());
    EXPECT_THAT(qttest::Overlapping({about.Image1, about.Image2, about.LabelVersion, about.Memo1,
                                     about.L0, about.BtClose}),
                IsEmpty());
}

} // namespace

TEST(PasswordForm, ResultTable) {
    const PswCase cases[] = {
        {"7354", "7354", Close::Enter, platform::mrYes},
        {"7354", "7354", Close::Escape, platform::mrYes}, // Escape with the right text still Yes
        {"7354", "7354", Close::CloseBox, platform::mrYes},
        {"7354", "735", Close::Enter, platform::mrCancel},
        {"7354", "73541", Close::Enter, platform::mrCancel},
        {"7354", " 7354", Close::Enter, platform::mrCancel},
        {"7354", "", Close::Escape, platform::mrCancel},
        {"abc", "ABC", Close::Enter, platform::mrCancel}, // case counts
        {"Пароль", "Пароль", Close::Enter, platform::mrYes},
        {"", "", Close::Enter, platform::mrYes}, // an empty expected text accepts an empty one
        {"", "x", Close::Enter, platform::mrCancel},
    };
    // One form goes through all rows, so a result left from a Yes row would show up in the Cancel
    // row after it.
    TWPsw psw;
    for (const PswCase& c : cases)
        EXPECT_EQ(runPsw(psw, c), c.result) << c.expected << " / " << c.typed;
}

TEST(PasswordForm, ModalShowReturnsTheResult) {
    TWPsw psw;
    EXPECT_EQ(psw.windowTitle().toStdString(), "Введите пароль и нажмите ENTER");
    EXPECT_EQ(psw.EPsw->echoMode(), QLineEdit::Password);
    psw.ExpectedText = "7354";
    // The call is queued before exec() because exec() blocks; it runs as soon as the modal loop
    // starts. Key_Enter is the keypad key, while the table above presses Key_Return, so both keys
    // are covered.
    QTimer::singleShot(0, &psw, [&] {
        QTest::keyClicks(psw.EPsw, "7354");
        QTest::keyClick(psw.EPsw, Qt::Key_Enter);
    });
    EXPECT_EQ(psw.exec(), platform::mrYes);
}

TEST(ProgressForm, PositionStaysWithinTheRange) {
    TfmProgressBar bar;
    EXPECT_EQ(bar.Label->text().toStdString(), "Идет загрузка данных");
    EXPECT_EQ(bar.GetMax(), 100);
    bar.SetMax(10);
    bar.SetStep(1);
    EXPECT_EQ(bar.GetMax(), 10);
    EXPECT_EQ(bar.GetStep(), 1);
    bar.SetPosition(5);
    EXPECT_EQ(bar.ProgressBar->value(), 5);
    bar.StepBy(3);
    EXPECT_EQ(bar.ProgressBar->value(), 8);
    bar.StepBy(20); // beyond the maximum: full, not stuck at 8
    EXPECT_EQ(bar.ProgressBar->value(), 10);
    bar.StepBy(1);
    EXPECT_EQ(bar.ProgressBar->value(), 10);
    bar.SetPosition(1000);
    EXPECT_EQ(bar.ProgressBar->value(), 10);
    // The lower end holds as well: 10 - 100 stops at 0.
    bar.StepBy(-100);
    EXPECT_EQ(bar.ProgressBar->value(), 0);
    // The bar already stands at 0, so it is moved to 7 first; otherwise Reset would have nothing
    // to show.
    bar.SetPosition(7);
    bar.Reset();
    EXPECT_EQ(bar.ProgressBar->value(), 0);
    bar.SetText("Экспорт");
    EXPECT_EQ(bar.Label->text().toStdString(), "Экспорт");
}

// The window shows the longest text the program gives it whole, above the bar.
TEST(ProgressForm, TextAndBarShowWhole) {
    TfmProgressBar bar;
    bar.SetText("Подготовка данных к выводу на экран");
    bar.show();
    EXPECT_THAT(qttest::CutTexts(&bar), IsEmpty());
    EXPECT_THAT(qttest::Outside(&bar), IsEmpty());
    EXPECT_THAT(qttest::Overlapping({bar.Label, bar.ProgressBar}), IsEmpty());
}

TEST(MessageForm, TextAndCaption) {
    TfmMessage msg;
    EXPECT_EQ(msg.windowTitle().toStdString(), "Сообщение");
    msg.SetCaption("Печать");
    msg.SetText("Подготовка отчёта");
    msg.show();
    msg.Refresh();
    EXPECT_EQ(msg.windowTitle().toStdString(), "Печать");
    EXPECT_EQ(msg.Panel1->text().toStdString(), "Подготовка отчёта");
    // The texts the program shows in it, whole.
    for (const char* text : {"Идет формирование отчета", "Подготовка к закрытию окна"}) {
        // The window is already visible, so each text has to fit after a change in place, not just
        // on opening.
        msg.SetText(text);
        EXPECT_THAT(qttest::CutTexts(&msg), IsEmpty()) << text;
    }
    EXPECT_THAT(qttest::Outside(&msg), IsEmpty());
}

TEST(AboutBox, SplashAndAboutLooks) {
    TWAbout about;
    EXPECT_EQ(about.windowTitle().toStdString(), "О программе ИНФО");
    EXPECT_EQ(about.LabelVersion->text().toStdString(), "Версия 1.06, 01.09.2010");
    EXPECT_EQ(about.Memo1->toPlainText().toStdString(),
              "Cбор, накопление, обработка \nтехнологической информации.\n\n"
              "Просмотр информации в табличном \nи графическом виде.\n");
    // Five line feeds make six blocks; the third and the last are empty.
    EXPECT_EQ(about.Memo1->document()->blockCount(), 6);
    EXPECT_TRUE(about.Memo1->isReadOnly());

    about.ShowAsSplash();
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(about.BtClose->isVisible());
    EXPECT_TRUE(about.L0->isVisible());
    EXPECT_EQ(about.L0->text().toStdString(), "Ждите идет подготовка к работе ...");
    expectShownWhole(about);
    // Kept now because SetAboutLook changes the height of the same picture; the two are compared
    // below.
    const int splashStrip = about.Image1->height();

    about.SetAboutLook();
    EXPECT_FALSE(about.L0->isVisible());
    EXPECT_TRUE(about.BtClose->isVisible());
    EXPECT_TRUE(about.BtClose->isEnabled());
    expectShownWhole(about);
    // The strip down the left side runs the whole height now, longer than in the splash.
    EXPECT_GE(about.Image1->geometry().bottom(), about.height() - 1);
    EXPECT_LT(splashStrip, about.Image1->height());
    EXPECT_EQ(about.BtClose->text().toStdString(), "Закрыть");
    // The form was not run with exec(), so the button's effect is read from result().
    QTest::mouseClick(about.BtClose, Qt::LeftButton);
    EXPECT_EQ(about.result(), platform::mrOk);
}

TEST(OrganisationForm, EditsTheRecordSavedAtExit) {
    testsupport::TempDir dir;
    {
        auto dm = testsupport::startDm(dir.path() / "Data");
        // Posted before the form opens, so the row exists and BossModified can later turn true
        // only through the typing.
        dm->SetBossName("Старое имя");
        dm->PostBoss();
        TWBoss boss(dm.get());
        EXPECT_EQ(boss.windowTitle().toStdString(), "Наименование организации");
        EXPECT_EQ(boss.BitBtn2->text().toStdString(), "Запомнить");
        EXPECT_EQ(boss.DBEdit1->text().toStdString(), "Старое имя");
        boss.show();
        boss.DBEdit1->selectAll();
        typeText(boss.DBEdit1, QString::fromUtf8("ООО \"Нефть\""));
        // The typed text reaches the data module before the button is pressed, and counts as
        // modified until it is posted.
        EXPECT_EQ(dm->BossName(), "ООО \"Нефть\"");
        EXPECT_TRUE(dm->BossModified());
        QTest::mouseClick(boss.BitBtn2, Qt::LeftButton);
        EXPECT_FALSE(boss.isVisible());
        // At most 100 characters.
        boss.DBEdit1->selectAll();
        // The limit counts characters, not bytes: 100 of these letters take 200 bytes in UTF-8.
        typeText(boss.DBEdit1, QString(120, QChar(u'Я')));
        EXPECT_EQ(boss.DBEdit1->text().size(), 100);
        boss.DBEdit1->selectAll();
        // Typed again so that the name to be saved is not the row of 100 letters.
        typeText(boss.DBEdit1, QString::fromUtf8("ООО \"Нефть\""));
        // DataModuleDestroy works on the global DM, so the module is handed over to it first. No
        // PostBoss follows the last edit: saving is left to the shutdown.
        DM = std::move(dm);
        DataModuleDestroy();
    }
    // A new module on the same folder has only the disk to read from, so the name proves the save.
    auto reopened = testsupport::startDm(dir.path() / "Data");
    EXPECT_EQ(reopened->BossName(), "ООО \"Нефть\"");
}

TEST(OrganisationForm, WithoutDataModuleNothingToEdit) {
    // A null module is allowed: the form still opens, with its field disabled.
    TWBoss boss(nullptr);
    EXPECT_FALSE(boss.DBEdit1->isEnabled());
}
