/*
 * Password prompt whose modal result depends on the text in the field, not on the key that closed
 * it. An event filter on the edit turns Enter and Escape into a close, and closing reaches done,
 * where FormClose compares the text with ExpectedText.
 */
#include "main/views/ui/WPsw.h"

#include "platform/qt/messages.h"
#include "platform/qt/window_util.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace info {

QPointer<TWPsw> WPsw;

TWPsw::TWPsw(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Введите пароль и нажмите ENTER"));
    EPsw = new QLineEdit(this);
    EPsw->setEchoMode(QLineEdit::Password);
    EPsw->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    EPsw->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(EPsw);
    setFixedSize(300, 64);
    platform::centreOnScreen(this);
}

void TWPsw::EPswKeyDown(int key) {
    if (key == 13 || key == 27)
        close();
}

int TWPsw::FormClose() const {
    return EPsw->text().toStdString() == ExpectedText ? platform::mrYes : platform::mrCancel;
}

// Every way of closing (Enter, Escape, the close box) ends here.
void TWPsw::done(int) {
    // The incoming result is dropped, so Qt's own accept or reject code does not reach the caller.
    QDialog::done(FormClose());
}

bool TWPsw::eventFilter(QObject* watched, QEvent* event) {
    // Returning true for these keys ends their handling here, so the dialog's own reaction to
    // Enter and Escape does not run as well.
    if (watched == EPsw && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EPswKeyDown(13);
            return true;
        case Qt::Key_Escape:
            EPswKeyDown(27);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace info
