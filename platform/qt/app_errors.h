#pragma once
// The uncaught-error policy: an error that escapes an event handler goes to one central handler,
// which drops the silent abort signal, lets a filter take it, and otherwise hands the error to
// every listener that exists, newest first. A listener without a handler shows the standard error
// box; with no listener the error is dropped.
#include "platform/error_message.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace platform {

// The silent abort signal: stops an operation and shows nothing.
class AbortSignal : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

class ErrorListener {
public:
    using Handler = std::function<void(const std::exception&)>;

    // Registers as the newest listener for as long as the object lives.
    explicit ErrorListener(Handler handler = {});
    ~ErrorListener();
    ErrorListener(const ErrorListener&) = delete;
    ErrorListener& operator=(const ErrorListener&) = delete;

    bool hasHandler() const { return static_cast<bool>(handler_); }
    void react(const std::exception& error) const;

private:
    Handler handler_;
    std::uint64_t id_;
};

// Takes an error before the listeners for as long as the object lives: when `take` answers
// true the error is handled and goes no further. The newest filter is asked first. (Info says
// a damaged database in its own box, whatever window is open.)
class ErrorFilter {
public:
    using Take = std::function<bool(const std::exception&)>;

    explicit ErrorFilter(Take take);
    ~ErrorFilter();
    ErrorFilter(const ErrorFilter&) = delete;
    ErrorFilter& operator=(const ErrorFilter&) = delete;

    bool take(const std::exception& error) const { return take_(error); }

private:
    Take take_;
    std::uint64_t id_;
};

// The application's error handler; call it from a catch block with std::current_exception().
// It never throws.
void handleUncaught(std::exception_ptr error) noexcept;

} // namespace platform
