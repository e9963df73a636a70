// Qt's own texts in Russian, and long texts broken to fit their place.
#include "platform/qt/application.h"
#include "platform/qt/window_util.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(QtTexts, StandardButtonsSpeakRussian) {
    // The cast gives null when the test runner made a plain QApplication, and the test stops
    // there.
    auto* app = qobject_cast<platform::Application*>(qApp);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->Translated());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Сообщение"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
    auto text = [&](QMessageBox::StandardButton b) {
        // Qt may put an ampersand in a button's text to mark its shortcut key; it is removed so
        // that only the words are compared.
        return box.button(b)->text().remove(QLatin1Char('&')).toStdString();
    };
    EXPECT_EQ(text(QMessageBox::Yes), "Да");
    EXPECT_EQ(text(QMessageBox::No), "Нет");
    EXPECT_EQ(text(QMessageBox::Cancel), "Отмена");
    EXPECT_EQ(text(QMessageBox::Ok), "OK");
}

// Where a line breaks depends on the font of the machine, so no exact lines are expected. Instead
// each line must fit the width in pixels, and the lines joined again must give the text back.
TEST(QtTexts, LongTextsAreBrokenWhereTheyMayBe) {
    const QFontMetrics metrics(QApplication::font());
    struct Case {
        QString text;
        int width;
        QString joined; // the lines put together again
    };
    const QString path =
        QStringLiteral("/home/оператор/stationlog/MailMEK/Par_1234.0 и ещё несколько слов");
    // Has neither blanks nor slashes, so when it is too wide it can only be broken inside the
    // word.
    const QString word = QStringLiteral("ОченьДлинноеСловоБезПробеловИКосыхЧерт");
    const Case cases[] = {
        {path, 120, path},
        {path, 10000, path},
        {word, 60, word},
        {QStringLiteral("Папка не найдена: ") + path, 200,
         QStringLiteral("Папка не найдена:") + path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width));
        const QString wrapped = platform::wrapText(c.text, metrics, c.width);
        const QStringList lines = wrapped.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        QString joined;
        for (const QString& line : lines)
            joined += line;
        // Blanks at a break go; nothing else is lost or added.
        EXPECT_EQ(joined.remove(QLatin1Char(' ')), QString(c.joined).remove(QLatin1Char(' ')));
        // A text that fits as a whole must stay on one line, as the path does at 10000.
        if (c.width >= metrics.horizontalAdvance(c.text)) {
            EXPECT_EQ(lines.size(), 1);
        }
    }
    // A path breaks after a separator where it can.
    const QString wrapped = platform::wrapText(path, metrics, 120);
    // Looks at the first line only: at width 120 it has to end with a slash, not in the middle of
    // a folder name.
    EXPECT_TRUE(wrapped.split(QLatin1Char('\n')).front().endsWith(QLatin1Char('/')));
}

} // namespace
