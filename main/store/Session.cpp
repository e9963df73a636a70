/*
 * Brings the description `Cfg` and the data module `DM` up and down, and keeps the access level in
 * step with the description. Start and OpenDatabase hand a failure back as an exception_ptr, while
 * Description and Data throw when their object is missing. RebuildDescription finishes the new
 * object before it replaces the old. End drops the description first and the data module second.
 */
#include "main/store/Session.h"

#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/StartFailure.h"
#include "platform/error_message.h"
#include "platform/paths.h"

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace info {

Session::Session(std::string programPath) : programPath_(std::move(programPath)) {}

Session::~Session() {
    End();
}

namespace {

// Runs a start of the data module; its error is said on stderr and returned.
template <class F> std::exception_ptr Starting(F&& start) {
    try {
        start();
        return nullptr;
    } catch (...) {
        // Keeps the exception object with its type, by which DescribeStartFailure later picks its
        // message.
        const std::exception_ptr error = std::current_exception();
        std::cerr << "info: data module: " << platform::exceptionMessage(error) << '\n';
        return error;
    }
}

} // namespace

std::exception_ptr Session::Start() {
    // A session started again after End needs its shutdown again, so End is armed anew.
    ended_ = false;
    return Starting([&] { DataModuleCreate(programPath_); });
}

std::exception_ptr Session::OpenDatabase() {
    if (DatabaseOpen())
        return nullptr;
    if (!DM)
        return Start();
    return Starting([&] {
        // Copied to a local before the start: it must tell the state before DM->Start, and
        // RebuildDescription replaces the object it was read from.
        const bool dataExisted = EnsureDescription().DataExists;
        DM->Start(Description().DataDir, dataExisted);
        // Without the Data folder the description was read from nothing; now it can be.
        if (!dataExisted)
            RebuildDescription();
    });
}

bool Session::DatabaseOpen() const {
    return DM && DM->IsOpen();
}

DatabaseFolders Session::Folders() {
    try {
        const TCfg& cfg = EnsureDescription();
        return {cfg.DataDir, cfg.ArcdataDir};
    } catch (const std::exception&) {
        // Reached when the description cannot be built: the folders are then looked for beside the
        // program, so a restore still knows its paths.
        const std::filesystem::path dir(platform::programDir(programPath_));
        return {platform::resolveNoCase(dir, "Data"), platform::resolveNoCase(dir, "Arcdata")};
    }
}

std::filesystem::path Session::RestoreDatabase() {
    // The file must be closed before it is renamed. `DM` itself stays, so OpenDatabase afterwards
    // restarts this module instead of creating one.
    if (DM)
        DM->Close();
    const DatabaseFolders folders = Folders();
    return RestoreFromBackup(folders.data, folders.arcdata);
}

void Session::End() {
    if (ended_)
        return;
    // Set before the work, so the destructor does not repeat an explicit End, even one whose save
    // failed.
    ended_ = true;
    Cfg.reset();
    // End also runs from the destructor, where an escaping exception would terminate the program.
    try {
        DataModuleDestroy();
    } catch (...) {
        std::cerr << "info: saving at exit: "
                  << platform::exceptionMessage(std::current_exception()) << '\n';
    }
}

std::filesystem::path Session::HelpFile() const {
    return platform::resolveNoCase(std::filesystem::absolute(platform::programDir(programPath_)),
                                   "info.chm");
}

TCfg& Session::Description() {
    if (!Cfg)
        throw std::runtime_error("the station description does not exist");
    return *Cfg;
}

TCfg& Session::EnsureDescription() {
    if (!Cfg)
        Cfg = std::make_unique<TCfg>(programPath_);
    return *Cfg;
}

TCfg& Session::RebuildDescription(const std::function<void(TCfg&)>& prepare) {
    auto rebuilt = std::make_unique<TCfg>(programPath_);
    // `Cfg` is still the old description while `prepare` runs; a throw here discards only the new
    // one.
    if (prepare)
        prepare(*rebuilt);
    Cfg = std::move(rebuilt);
    return *Cfg;
}

void Session::ReleaseDescription() {
    Cfg.reset();
}

bool Session::HasDescription() const {
    return Cfg != nullptr;
}

TDM& Session::Data() {
    if (!DM)
        throw std::runtime_error("the data module does not exist");
    return *DM;
}

bool Session::HasData() const {
    return DM != nullptr;
}

std::uint8_t Session::Level() const {
    return AccessLevel;
}

std::uint8_t Session::SwitchAccessLevel() {
    const std::uint8_t previous = AccessLevel;
    // Set before the rebuild, which has to work at the new level. Level 1 becomes 0; any other
    // value becomes 1.
    AccessLevel = previous == 1 ? 0 : 1;
    try {
        RebuildDescription();
    } catch (...) {
        // The failed rebuild left the old description in place, so the old level must return with
        // it.
        AccessLevel = previous;
        throw;
    }
    return AccessLevel;
}

} // namespace info
