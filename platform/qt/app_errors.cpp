#include "platform/qt/app_errors.h"

#include "platform/qt/messages.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Entry {
    std::uint64_t id;
    const ErrorListener* listener;
};

std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

std::uint64_t nextId() {
    static std::uint64_t id = 0;
    return ++id;
}

// A listener may go away while another one shows its box; only living ones react.
const ErrorListener* stillRegistered(std::uint64_t id) {
    for (const Entry& e : registry())
        if (e.id == id)
            return e.listener;
    return nullptr;
}

void dispatch(const std::exception& error) {
    const std::vector<Entry> snapshot = registry();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const ErrorListener* listener = stillRegistered(it->id);
        if (!listener)
            continue;
        try {
            listener->react(error);
        } catch (...) {
            // An error inside an error handler goes no further.
        }
    }
}

} // namespace

ErrorListener::ErrorListener(Handler handler) : handler_(std::move(handler)), id_(nextId()) {
    registry().push_back({id_, this});
}

ErrorListener::~ErrorListener() {
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(), [this](const Entry& e) { return e.id == id_; }),
            r.end());
}

void ErrorListener::react(const std::exception& error) const {
    if (handler_)
        handler_(error);
    else
        showErrorBox(error.what());
}

void handleUncaught(std::exception_ptr error) noexcept {
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const AbortSignal&) {
    } catch (const std::exception& e) {
        dispatch(e);
    } catch (...) {
        dispatch(std::runtime_error(exceptionMessage(error)));
    }
}

} // namespace platform
