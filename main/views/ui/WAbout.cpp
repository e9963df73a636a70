/*
 * Builds one fixed-size window that serves as both the start-up splash and the about box, with its
 * pictures painted in code. The constructor creates the wait line and the close button together;
 * ShowAsSplash or SetAboutLook then picks which of them is seen. ShowAsSplash also shows the
 * window and has it painted at once, while SetAboutLook only changes the widgets and leaves
 * showing to the caller.
 */
#include "main/views/ui/WAbout.h"

#include "platform/qt/messages.h"
#include "platform/qt/pump.h"
#include "platform/qt/window_util.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

namespace info {

// Becomes null by itself when the dialog is deleted, so it can be tested before use.
QPointer<TWAbout> WAbout;

namespace {

constexpr int kStripWidth = 72;

QPixmap stripPicture() {
    QPixmap pm(kStripWidth, 233);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(0, 0, 128));
    g.setColorAt(1, QColor(60, 110, 200));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPointSize(16);
    p.setFont(f);
    // Moves the origin to x = 72 / 2 + 8 = 44 and then turns the axes, so the text runs upwards
    // from y = 120. Translating after the rotation would shift along the turned axes.
    p.translate(kStripWidth / 2 + 8, 120); // within the splash height too
    p.rotate(-90);
    p.drawText(0, 0, QStringLiteral("ИНФО"));
    return pm;
}

QPixmap logoPicture() {
    QPixmap pm(40, 40);
    // A new pixmap has undefined contents, so the corners outside the circle need this fill.
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 128));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 36, 36);
    p.setBrush(QColor(255, 200, 0));
    // Concentric with the outer circle: 2 + 36 / 2 and 13 + 14 / 2 both give 20.
    p.drawEllipse(13, 13, 14, 14);
    return pm;
}

} // namespace

TWAbout::TWAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("О программе ИНФО"));
    setFixedSize(322, 219);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setGeometry(0, 0, kStripWidth, 233);
    Image1->setPixmap(stripPicture());
    // Top alignment makes a shorter label cut the picture at the bottom, which the splash look
    // relies on.
    Image1->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Image2 = new QLabel(this);
    Image2->setGeometry(84, 8, 40, 40);
    Image2->setPixmap(logoPicture());

    LabelVersion = new QLabel(this);
    LabelVersion->setGeometry(132, 18, 182, 20);
    LabelVersion->setText(QStringLiteral("Версия 1.06, 01.09.2010"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(80, 56, 240, 100);
    Memo1->document()->setDocumentMargin(2);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setPlainText(QStringLiteral("Cбор, накопление, обработка \n"
                                       "технологической информации.\n"
                                       "\n"
                                       "Просмотр информации в табличном \n"
                                       "и графическом виде.\n"));

    L0 = new QLabel(QStringLiteral("Ждите идет подготовка к работе ..."), this);
    L0->setGeometry(84, 160, 230, 20);

    BtClose = new QPushButton(QStringLiteral("Закрыть"), this);
    BtClose->setGeometry(232, 184, 82, 27);
    BtClose->setDefault(true);
    // Ends the dialog with mrOk as its result, which a modal caller receives from exec().
    connect(BtClose, &QPushButton::clicked, this, [this] { done(platform::mrOk); });

    platform::centreOnScreen(this);
}

void TWAbout::ShowAsSplash() {
    BtClose->setVisible(false);
    L0->setVisible(true);
    Image1->setFixedHeight(209);
    show();
    // Paints immediately instead of waiting for the event loop, which may not run again while
    // start-up work goes on.
    repaint();
    platform::processPendingEvents();
}

void TWAbout::SetAboutLook() {
    L0->setVisible(false);
    BtClose->setVisible(true);
    BtClose->setEnabled(true);
    Image1->setFixedHeight(233);
}

} // namespace info
