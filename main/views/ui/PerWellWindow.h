#pragma once
// The per-well window as the main window uses it: prepared for one block, then shown modally.
#include <memory>
#include <string>

class QDialog;

namespace platform::sql {
class Filter;
}

namespace info {

class Session;

class IWSkvag {
public:
    virtual ~IWSkvag() = default;
    // Prepares the window for the records the filter selects; false when there are none.
    virtual bool InitScv(const platform::sql::Filter& filter, const std::string& title) = 0;
    // The window to show maximised and modally after InitScv gave true.
    virtual QDialog* Form() = 0;
};

// The per-well window, created hidden. It keeps the session, through which it reaches the
// description, the data module and the access level, and rebuilds the description.
std::unique_ptr<IWSkvag> CreateWSkvag(Session& session);

} // namespace info
