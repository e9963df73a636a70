/*
 * Shows a one-line message in a small fixed-size tool window. The setters only change the label or
 * caption, while Refresh paints at once, which matters to a caller about to keep the event loop
 * busy.
 */
#include "main/views/ui/FmMessage.h"

#include "platform/qt/pump.h"
#include "platform/qt/text.h"
#include "platform/qt/window_util.h"

#include <QLabel>

namespace info {

QPointer<TfmMessage> fmMessage;

TfmMessage::TfmMessage(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Сообщение"));
    setFixedSize(263, 53);
    Panel1 = new QLabel(this);
    Panel1->setGeometry(0, 0, 263, 53);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameShape(QFrame::NoFrame);
    platform::centreOnScreen(this);
}

void TfmMessage::SetText(std::string_view text) {
    Panel1->setText(platform::qtText(text));
}

void TfmMessage::SetCaption(std::string_view text) {
    setWindowTitle(platform::qtText(text));
}

// Pumping the queue after the repaint may also run queued handlers of other windows before this
// returns.
void TfmMessage::Refresh() {
    repaint();
    platform::processPendingEvents();
}

} // namespace info
