#pragma once
// Every message box and Yes/No question of the programs goes through one replaceable service,
// so tests can answer them from a script and read back what was shown.
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Modal results with the values the original forms use (a form closing with 6 means Yes).
enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };

struct Message {
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = mrNone; // the button Enter presses; mrNone: the box's own choice
};

// The answer a box gets when nobody can press a button: the harmless one.
int safeAnswer(MsgButtons buttons);

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the box and returns the pressed button as a ModalResult.
    virtual int show(const Message& message) = 0;
};

// The current service: the installed one, else the Qt message box. With the environment
// variable STATIONLOG_MESSAGE_LOG set, the Qt service appends "caption<TAB>text" lines to that
// file and gives safeAnswer() instead of opening a box (for runs without an operator).
MessageService& messageService();

// Caption of plain messages and of the standard error box ("Info", "Mek", "Plimo").
void setApplicationTitle(std::string_view title);
std::string applicationTitle();

int messageBox(std::string_view text, std::string_view caption, MsgButtons buttons = MsgButtons::Ok,
               MsgIcon icon = MsgIcon::None);
// A plain message: OK button, the application title as caption.
void showMessage(std::string_view text);
// The standard error box: OK button, error icon, the application title as caption.
void showErrorBox(std::string_view text);
// A Yes/No question; true on Yes. `defaultButton` mrNo makes Enter answer No.
bool askYesNo(std::string_view text, std::string_view caption, int defaultButton = mrNone);

// Replaces the current service while it lives: answers from a queue (safeAnswer() once the queue
// is empty) and records every box.
class ScriptedMessages : public MessageService {
public:
    ScriptedMessages();
    ~ScriptedMessages() override;
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    void answer(int result) { answers_.push_back(result); }
    int show(const Message& message) override;

    std::vector<Message> shown;
    // Called for each box before it is answered (a test may inspect windows here).
    std::function<void(const Message&)> onShow;

private:
    std::deque<int> answers_;
    MessageService* previous_;
};

} // namespace platform
