// Message service and the uncaught-error policy.
#include "platform/qt/app_errors.h"
#include "platform/qt/messages.h"
#include "tests/support/station_db.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The member initializer reads the current title before the constructor body replaces it, so `old`
// holds the previous title and the destructor can put it back.
struct TitleScope {
    std::string old = applicationTitle();
    explicit TitleScope(const char* title) { setApplicationTitle(title); }
    ~TitleScope() { setApplicationTitle(old); }
};

// Restores an environment variable at the end of a test.
struct EnvScope {
    std::string name;
    // Stays empty when the variable was not set at all, which differs from being set to an empty
    // string; the destructor needs the difference to choose between setting and unsetting.
    std::optional<std::string> old;
    EnvScope(const char* n, const std::string& value) : name(n) {
        // The old value is copied into a string before `setenv` runs, because the pointer from
        // `getenv` may no longer hold that value once the variable changes.
        if (const char* v = std::getenv(n))
            old = v;
        ::setenv(n, value.c_str(), 1);
    }
    ~EnvScope() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

// Throws only for `QEvent::User`; other events go to `QObject::event`, so the object otherwise
// behaves like a plain one.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("from a handler");
        return QObject::event(e);
    }
};

} // namespace

TEST(Messages, PlainMessagesCarryTheApplicationTitle) {
    TitleScope title("Mek");
    // While this object lives, messages are recorded in `shown` instead of waiting for a user, and
    // questions take their results from the answers queued with `answer`.
    ScriptedMessages script;
    showMessage("Текст");
    showErrorBox("Ошибка");
    script.answer(mrYes);
    EXPECT_TRUE(askYesNo("Вопрос?", "Сообщение"));
    EXPECT_FALSE(askYesNo("Снова?", "Сообщение")); // queue empty: the harmless answer
    ASSERT_EQ(script.shown.size(), 4u);
    EXPECT_EQ(script.shown[0].caption, "Mek");
    EXPECT_EQ(script.shown[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(script.shown[1].caption, "Mek");
    EXPECT_EQ(script.shown[1].icon, MsgIcon::Error);
    EXPECT_EQ(script.shown[2].caption, "Сообщение");
    EXPECT_EQ(script.shown[2].buttons, MsgButtons::YesNo);
}

TEST(Messages, ScriptsNestAndRestore) {
    ScriptedMessages outer;
    {
        // The inner script takes over until its scope ends. The outer one then holds exactly one
        // message, which shows that "inner" was not passed on to it.
        ScriptedMessages inner;
        showMessage("inner");
        EXPECT_EQ(inner.shown.size(), 1u);
    }
    showMessage("outer");
    ASSERT_EQ(outer.shown.size(), 1u);
    EXPECT_EQ(outer.shown[0].text, "outer");
}

TEST(Messages, UnattendedLogGivesTheHarmlessAnswer) {
    testsupport::TempDir dir;
    const std::string log = (dir.path() / "messages.log").string();
    // No script is active in this test, so the messages go to the log file that this variable
    // names.
    EnvScope env("STATIONLOG_MESSAGE_LOG", log);
    EXPECT_EQ(messageBox("Удалить?", "Сообщение", MsgButtons::YesNo), mrNo);
    EXPECT_EQ(messageBox("Готово", "Info"), mrOk);
    std::ifstream in(log);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // Each message becomes one line: caption, tab, text, newline. The second call appends to what
    // the first one wrote.
    EXPECT_EQ(all, "Сообщение\tУдалить?\nInfo\tГотово\n");
}

TEST(ErrorPolicy, ListenersReactNewestFirst) {
    TitleScope title("Info");
    ScriptedMessages script;
    std::vector<std::string> calls;
    ErrorListener first(
        [&](const std::exception& e) { calls.push_back(std::string("first:") + e.what()); });
    ErrorListener silent; // no handler: the standard error box
    // Records how many boxes had been shown when this listener ran; 0 means it was called before
    // the standard box of `silent`.
    ErrorListener last([&](const std::exception&) {
        calls.push_back("last:boxes=" + std::to_string(script.shown.size()));
    });
    handleUncaught(std::make_exception_ptr(std::runtime_error("Сбой")));
    // "last" ran before the box of "silent", "first" after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"last:boxes=0", "first:Сбой"}));
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].text, "Сбой");
    EXPECT_EQ(script.shown[0].caption, "Info");
    EXPECT_EQ(script.shown[0].icon, MsgIcon::Error);
}

// A filter takes the errors it knows before any listener sees them; the others go on.
TEST(ErrorPolicy, AFilterTakesItsErrorsBeforeTheListeners) {
    ScriptedMessages script;
    std::vector<std::string> calls;
    ErrorListener listener([&](const std::exception& e) { calls.push_back(e.what()); });
    ErrorFilter older([&](const std::exception& e) {
        calls.push_back(std::string("older:") + e.what());
        // Returning true takes the error and ends its path: "damaged" stops here and never reaches
        // the listener, while "other" gets false from both filters and does.
        return std::string(e.what()) == "damaged";
    });
    {
        ErrorFilter newer([&](const std::exception& e) {
            calls.push_back(std::string("newer:") + e.what());
            return false;
        });
        handleUncaught(std::make_exception_ptr(std::runtime_error("damaged")));
        handleUncaught(std::make_exception_ptr(std::runtime_error("other")));
    }
    // `newer` is gone by now and this filter is asked first. Its own exception ends the handling
    // of "lost": neither `older` nor the listener records it, and no box appears.
    ErrorFilter failing([&](const std::exception&) -> bool { throw std::logic_error("no"); });
    handleUncaught(std::make_exception_ptr(std::runtime_error("lost")));
    EXPECT_EQ(calls, (std::vector<std::string>{"newer:damaged", "older:damaged", "newer:other",
                                               "older:other", "other"}));
    EXPECT_TRUE(script.shown.empty());
}

TEST(ErrorPolicy, AbortAndNoListenerShowNothing) {
    ScriptedMessages script;
    handleUncaught(std::make_exception_ptr(std::runtime_error("nobody listens")));
    {
        int calls = 0;
        ErrorListener listener([&](const std::exception&) { ++calls; });
        // A listener without a handler would show the standard box, so its presence makes the
        // empty `shown` below meaningful for the abort case.
        ErrorListener silent;
        handleUncaught(std::make_exception_ptr(AbortSignal()));
        EXPECT_EQ(calls, 0);
    }
    handleUncaught(nullptr);
    EXPECT_TRUE(script.shown.empty());
}

TEST(ErrorPolicy, ListenerGoneDuringDispatchIsSkipped) {
    ScriptedMessages script;
    int olderCalls = 0;
    // Held by pointer so that the newer listener can destroy it in the middle of the dispatch.
    auto older = std::make_unique<ErrorListener>([&](const std::exception&) { ++olderCalls; });
    // Registered later, so it runs first. It removes the listener that is next in turn and then
    // throws; the dispatch must neither call the removed one nor let the second exception out of
    // `handleUncaught`.
    ErrorListener newer([&](const std::exception&) {
        older.reset();
        throw std::logic_error("handlers may fail too");
    });
    handleUncaught(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(olderCalls, 0);
}

TEST(ErrorPolicy, UnknownErrorsGetAText) {
    std::string seen;
    ErrorListener listener([&](const std::exception& e) { seen = e.what(); });
    // An `int` is not a `std::exception`, yet listeners take only that type, so the policy hands
    // them a substitute with a fixed text.
    handleUncaught(std::make_exception_ptr(42));
    EXPECT_EQ(seen, "Unknown exception");
}

TEST(ErrorPolicy, ErrorInEventHandlerReachesListeners) {
    std::string seen;
    ErrorListener listener([&](const std::exception& e) { seen = e.what(); });
    Thrower target;
    QEvent event(QEvent::User);
    // The exception does not leave `sendEvent`: the call returns false, and the listener has
    // already run by then because delivery is synchronous.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    EXPECT_EQ(seen, "from a handler");
}
