#pragma once
// The per-well window as the main window uses it: prepared for one block, then shown modally.
#include <memory>
#include <string>

class QDialog;

namespace platform::sql {
class Filter;
}

namespace info {

class IWSkvag {
public:
    virtual ~IWSkvag() = default;
    // Prepares the window for the records the filter selects; false when there are none.
    virtual bool InitScv(const platform::sql::Filter& filter, const std::string& title) = 0;
    // The window to show maximised and modally after InitScv gave true.
    virtual QDialog* Form() = 0;
};

// The per-well window, created hidden; it rebuilds the station description from the program
// file at `programPath`.
std::unique_ptr<IWSkvag> CreateWSkvag(const std::string& programPath);

} // namespace info
