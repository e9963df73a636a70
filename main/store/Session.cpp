#include "main/store/Session.h"

#include "main/store/Access.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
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

std::exception_ptr Session::Start() {
    ended_ = false;
    try {
        DataModuleCreate(programPath_);
        return nullptr;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        std::cerr << "info: data module: " << platform::exceptionMessage(error) << '\n';
        return error;
    }
}

void Session::End() {
    if (ended_)
        return;
    ended_ = true;
    Cfg.reset();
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
    AccessLevel = previous == 1 ? 0 : 1;
    try {
        RebuildDescription();
    } catch (...) {
        AccessLevel = previous;
        throw;
    }
    return AccessLevel;
}

} // namespace info
