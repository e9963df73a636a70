/*
 * Routes an error that escaped an event handler to the objects registered for it. Filters and
 * listeners enter a registry of their own type when constructed and leave it when destroyed.
 * handleUncaught unpacks the exception and calls dispatch, which asks the filters first and, if
 * none takes the error, calls the listeners. Both loops walk a copy of the registry and look each
 * id up again before use, because a handler may create or destroy entries while it runs.
 */
#include "platform/qt/app_errors.h"

#include "platform/qt/messages.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform {

namespace {

template <class T> struct Entry {
    std::uint64_t id;
    const T* item;
};

// Listeners and filters in the order they were made; each removes itself when it goes.
template <class T> std::vector<Entry<T>>& registry() {
    // Built during the first registration, before that object's constructor ends, so it outlives
    // even listeners with static lifetime.
    static std::vector<Entry<T>> entries;
    return entries;
}

template <class T> void unregister(std::uint64_t id) {
    auto& r = registry<T>();
    r.erase(std::remove_if(r.begin(), r.end(), [id](const Entry<T>& e) { return e.id == id; }),
            r.end());
}

std::uint64_t nextId() {
    static std::uint64_t id = 0;
    return ++id;
}

// A listener may go away while another one shows its box; only living ones react.
template <class T> const T* stillRegistered(std::uint64_t id) {
    // The search goes by id, not address: ids are not reused, while a new object may lie where a
    // destroyed one was.
    for (const Entry<T>& e : registry<T>())
        if (e.id == id)
            return e.item;
    return nullptr;
}

bool filtered(const std::exception& error) {
    const std::vector<Entry<ErrorFilter>> snapshot = registry<ErrorFilter>();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const ErrorFilter* filter = stillRegistered<ErrorFilter>(it->id);
        try {
            if (filter && filter->take(error))
                return true;
        } catch (...) {
            // Counting as taken, the error does not reach the listeners either.
            return true; // an error inside an error handler goes no further
        }
    }
    return false;
}

void dispatch(const std::exception& error) {
    if (filtered(error))
        return;
    // Entries made while a listener runs are not in this copy, so they do not get the current
    // error.
    const std::vector<Entry<ErrorListener>> snapshot = registry<ErrorListener>();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const ErrorListener* listener = stillRegistered<ErrorListener>(it->id);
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
    registry<ErrorListener>().push_back({id_, this});
}

ErrorListener::~ErrorListener() {
    unregister<ErrorListener>(id_);
}

ErrorFilter::ErrorFilter(Take take) : take_(std::move(take)), id_(nextId()) {
    registry<ErrorFilter>().push_back({id_, this});
}

ErrorFilter::~ErrorFilter() {
    unregister<ErrorFilter>(id_);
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
        // Listeners take only std::exception, so anything else thrown is wrapped with its message
        // text.
        dispatch(std::runtime_error(exceptionMessage(error)));
    }
}

} // namespace platform
