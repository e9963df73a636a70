#pragma once
// The four functions of libkvint.so that the link programs use, bound by name from the program
// folder at the first call (the delayed import of the port-exchange library).
#include "portlib/kvint.h"

#include <filesystem>
#include <stdexcept>
#include <string>

namespace stationlink {

struct KvintPorts {
    decltype(&::KV_CreateCOM) KV_CreateCOM = nullptr;
    decltype(&::KV_SearchAvailableCOMPorts) KV_SearchAvailableCOMPorts = nullptr;
    decltype(&::KV_Split) KV_Split = nullptr;
    decltype(&::KV_FreeCOM) KV_FreeCOM = nullptr;
};

// The library or one of its functions is missing.
class KvintLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kKvintLibrary = "libkvint.so";

class KvintLoader {
public:
    // `folder`: where the library lies (the program folder).
    explicit KvintLoader(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~KvintLoader();
    KvintLoader(const KvintLoader&) = delete;
    KvintLoader& operator=(const KvintLoader&) = delete;

    // Loads the library at the first call; KvintLoadError when that fails (and at every later
    // call, with the same text).
    const KvintPorts& Ports();

private:
    void Load();

    std::filesystem::path folder_;
    void* handle_ = nullptr;
    KvintPorts ports_;
    std::string error_;
};

} // namespace stationlink
