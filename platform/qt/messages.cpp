/*
 * Routes every box through messageService(), which picks the installed service or the Qt one at
 * each call. The helpers only fill in a Message; the service shows it and answers with a
 * ModalResult. The title and the installed service are process-wide state without a lock, kept in
 * function statics.
 */
#include "platform/qt/messages.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

std::string& titleStore() {
    // A function static is built at first use, so the title can be set or read even while other
    // globals are being initialised.
    static std::string title;
    return title;
}

// Returns the pointer by reference, so ScriptedMessages can assign through it; null means the Qt
// service is in use.
MessageService*& installed() {
    static MessageService* service = nullptr;
    return service;
}

QMessageBox::StandardButtons qtButtons(MsgButtons b) {
    switch (b) {
    case MsgButtons::Ok:
        return QMessageBox::Ok;
    case MsgButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon qtIcon(MsgIcon i) {
    switch (i) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

int fromQt(int button) {
    switch (button) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    // Cancel and whatever else Qt may return count as mrCancel, so callers see no Qt values.
    default:
        return mrCancel;
    }
}

class QtMessages : public MessageService {
public:
    int show(const Message& m) override {
        // Checked at each box, and an empty value counts as unset. The file is opened for
        // appending and closed again each time, so a line is written out before the answer is
        // given.
        if (const char* log = std::getenv("STATIONLOG_MESSAGE_LOG"); log && *log) {
            std::ofstream(log, std::ios::app) << m.caption << '\t' << m.text << '\n';
            return safeAnswer(m.buttons);
        }
        QMessageBox box(qtIcon(m.icon), QString::fromStdString(m.caption),
                        QString::fromStdString(m.text), qtButtons(m.buttons),
                        QApplication::activeWindow());
        // Other values leave the default button to Qt.
        if (m.defaultButton == mrNo)
            box.setDefaultButton(QMessageBox::No);
        else if (m.defaultButton == mrYes)
            box.setDefaultButton(QMessageBox::Yes);
        return fromQt(box.exec());
    }
};

} // namespace

int safeAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::Ok:
        return mrOk;
    // This box has no Cancel button, so No is the refusal it can give.
    case MsgButtons::YesNo:
        return mrNo;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
        return mrCancel;
    }
    return mrCancel;
}

MessageService& messageService() {
    static QtMessages qtService;
    return installed() ? *installed() : qtService;
}

void setApplicationTitle(std::string_view title) {
    titleStore() = title;
}
std::string applicationTitle() {
    return titleStore();
}

int messageBox(std::string_view text, std::string_view caption, MsgButtons buttons, MsgIcon icon) {
    return messageService().show({std::string(text), std::string(caption), buttons, icon});
}

void showMessage(std::string_view text) {
    messageBox(text, applicationTitle());
}

void showErrorBox(std::string_view text) {
    messageBox(text, applicationTitle(), MsgButtons::Ok, MsgIcon::Error);
}

bool askYesNo(std::string_view text, std::string_view caption, int defaultButton) {
    // Any answer other than mrYes counts as no, including an unattended run's mrNo.
    return messageService().show({std::string(text), std::string(caption), MsgButtons::YesNo,
                                  MsgIcon::Question, defaultButton}) == mrYes;
}

// Services nest like a stack: with A and then B alive, B's end brings A back. They must therefore
// be destroyed in the reverse order of their creation.
ScriptedMessages::ScriptedMessages() : previous_(installed()) {
    installed() = this;
}

ScriptedMessages::~ScriptedMessages() {
    installed() = previous_;
}

int ScriptedMessages::show(const Message& message) {
    // Recorded before onShow runs, and the queue is looked at after it, so onShow can call
    // answer() and still settle this very box when the queue was empty.
    shown.push_back(message);
    if (onShow)
        onShow(message);
    if (answers_.empty())
        return safeAnswer(message.buttons);
    int r = answers_.front();
    answers_.pop_front();
    return r;
}

} // namespace platform
