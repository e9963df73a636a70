#pragma once
// C++ side of libkvint.so for the programs: the exports as a table (linked, or loaded with
// dlopen, at once or when first needed), a port that owns its handle, and results as
// std::string.
// Parcels, payloads, lists and split texts are the line's bytes and pass unchanged; instrument
// names and result texts are converted between UTF-8 and Windows-1251 here.
#include "platform/codec.h"
#include "platform/paths.h"
#include "portlib/kvint.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace kvint {

struct Api {
#define KVINT_API_ENTRY(name) decltype(&::name) name = nullptr;
#define KVINT_API_ENTRIES(X)                                                                       \
    X(KV_CreateCOM)                                                                                \
    X(KV_FreeCOM)                                                                                  \
    X(KV_SetBaudRate)                                                                              \
    X(KV_GetBaudRate)                                                                              \
    X(KV_SetTimeout)                                                                               \
    X(KV_GetTimeout)                                                                               \
    X(KV_OpenCOM)                                                                                  \
    X(KV_CloseCOM)                                                                                 \
    X(KV_GetDeviceData)                                                                            \
    X(KV_Exchange)                                                                                 \
    X(KV_ASCIICRCWord)                                                                             \
    X(KV_ArrayCRCWord)                                                                             \
    X(KV_ArrayCRCByte)                                                                             \
    X(KV_CreateRequestParcel)                                                                      \
    X(KV_AnalysisAnswerParcel)                                                                     \
    X(KV_AutoConfigTimeout)                                                                        \
    X(KV_TransmitParcel)                                                                           \
    X(KV_ReciveParcel)                                                                             \
    X(KV_SearchAvailableCOMPorts)                                                                  \
    X(KV_ExtractAvailableCOMPorts)                                                                 \
    X(KV_GetDeviceInfoByType)                                                                      \
    X(KV_GetDeviceInfoByName)                                                                      \
    X(KV_GetAllDevicesNames)                                                                       \
    X(KV_ExtractAllDevicesNames)                                                                   \
    X(KV_SearchAvailableDevices)                                                                   \
    X(KV_StopSearchAvailableDevices)                                                               \
    X(KV_ExtractAvailableDevices)                                                                  \
    X(KV_ConvertDeviceError)                                                                       \
    X(KV_Split)                                                                                    \
    X(KV_GetExendedErrorInfo)
    KVINT_API_ENTRIES(KVINT_API_ENTRY)
#undef KVINT_API_ENTRY
};

// For a program linked against libkvint.so.
inline Api LinkedApi() {
    Api api;
#define KVINT_API_LINK(name) api.name = &::name;
    KVINT_API_ENTRIES(KVINT_API_LINK)
#undef KVINT_API_LINK
    return api;
}

// The library or one of its functions is missing; the text is shown to the operator.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kLibraryName = "libkvint.so";

// The library beside the running program, where the build puts it.
inline std::string DefaultLibraryPath() {
    return platform::programDir(platform::currentProgramPath()) + kLibraryName;
}

// libkvint.so opened with dlopen and every export bound by name; LoadError when the library
// or one of its names is missing.
class Library {
public:
    explicit Library(const std::filesystem::path& path)
        : handle_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            throw LoadError(std::string("Не удалось загрузить библиотеку ") +
                            path.filename().string() + ": " + (why ? why : path.string()));
        }
#define KVINT_API_BIND(name) Bind(api_.name, #name, path);
        KVINT_API_ENTRIES(KVINT_API_BIND)
#undef KVINT_API_BIND
    }
    ~Library() {
        ::dlclose(handle_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const Api& Exports() const {
        return api_;
    }

private:
    template <typename F> void Bind(F& slot, const char* name, const std::filesystem::path& path) {
        slot = reinterpret_cast<F>(::dlsym(handle_, name));
        if (slot == nullptr) {
            ::dlclose(handle_);
            throw LoadError("В библиотеке " + path.string() + " нет функции " + name);
        }
    }

    void* handle_;
    Api api_;
};

// The library in a folder (the program folder), loaded at the first call (the delayed import
// of the port library): LoadError then, and with the same text at every later call.
class Loader {
public:
    explicit Loader(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const Api& Exports() {
        if (!library_ && error_.empty()) {
            try {
                library_.emplace(folder_ / kLibraryName);
            } catch (const LoadError& e) {
                error_ = e.what();
            }
        }
        if (!library_)
            throw LoadError(error_);
        return library_->Exports();
    }

private:
    std::filesystem::path folder_;
    std::optional<Library> library_;
    std::string error_;
};

namespace detail {

// Calls `fill` with a buffer of `size` bytes plus the terminating zero; the text it left.
template <typename Fill> std::string TextResult(std::size_t size, Fill fill) {
    std::string buffer(size + 1, '\0');
    char* out = buffer.data();
    fill(&out);
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

} // namespace detail

// One port object of the library, freed with its owner.
class Port {
public:
    explicit Port(const Api& api) : api_(api), handle_(api.KV_CreateCOM()) {
        if (handle_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Port() {
        if (handle_ != nullptr) {
            api_.KV_FreeCOM(&handle_);
        }
    }
    Port(Port&& other) noexcept
        : api_(other.api_), handle_(std::exchange(other.handle_, nullptr)) {}
    Port& operator=(Port&&) = delete;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    KvHandle Handle() const { return handle_; }

    int SetBaudRate(std::uint16_t rate) { return api_.KV_SetBaudRate(handle_, rate); }
    std::uint16_t BaudRate() const {
        std::uint16_t rate = 0;
        api_.KV_GetBaudRate(handle_, &rate);
        return rate;
    }
    int SetTimeout(std::uint16_t ms) { return api_.KV_SetTimeout(handle_, ms); }
    std::uint16_t Timeout() const {
        std::uint16_t ms = 0;
        api_.KV_GetTimeout(handle_, &ms);
        return ms;
    }
    int AutoConfigTimeout(std::uint16_t type) { return api_.KV_AutoConfigTimeout(handle_, type); }
    int Open(const std::string& name) { return api_.KV_OpenCOM(handle_, name.c_str()); }
    int Close() { return api_.KV_CloseCOM(handle_); }

    int Transmit(const std::string& parcel) {
        return api_.KV_TransmitParcel(handle_, parcel.c_str());
    }
    int Receive(std::string& answer) {
        int code = 0;
        answer = detail::TextResult(KV_MAX_ANSWER_PARCEL,
                                    [&](char** out) { code = api_.KV_ReciveParcel(handle_, out); });
        return code;
    }
    // data: request data in; afterwards what the library left there (payload or data).
    int Exchange(std::uint16_t type, std::uint8_t address, std::uint8_t command,
                 std::string& data) {
        std::string buffer = data;
        buffer.resize(std::max<std::size_t>(data.size(), KV_MAX_PAYLOAD) + 1, '\0');
        char* inOut = buffer.data();
        const int code = api_.KV_Exchange(handle_, type, address, command, &inOut);
        data.assign(buffer.c_str());
        return code;
    }
    int DeviceData(std::uint16_t type, std::uint8_t address, std::uint16_t channel, double& value) {
        return api_.KV_GetDeviceData(handle_, type, address, channel, &value);
    }

    // "COM1;COM3;" for the ports present.
    int SearchPorts(std::string& list, bool notify = false, const KvWindow* window = nullptr) {
        int code = 0;
        list = detail::TextResult(KV_MAX_PORT_LIST, [&](char** out) {
            code = api_.KV_SearchAvailableCOMPorts(handle_, notify ? 1 : 0, window, out);
        });
        return code;
    }
    // "(address,payload)" for each address that answered.
    int SearchDevices(std::string& list, std::uint16_t type, std::uint8_t first, std::uint8_t last,
                      bool notify = false, const KvWindow* window = nullptr) {
        const std::size_t count = first <= last ? std::size_t{last} - first + 1U : 0U;
        int code = 0;
        list = detail::TextResult(count * KV_MAX_DEVICE_ENTRY, [&](char** out) {
            code = api_.KV_SearchAvailableDevices(handle_, notify ? 1 : 0, window, type, first,
                                                  last, out);
        });
        return code;
    }
    // Safe from another thread while searchDevices runs.
    int StopSearch() { return api_.KV_StopSearchAvailableDevices(handle_); }

private:
    Api api_;
    KvHandle handle_;
};

// Every occurrence of `search` replaced (see KV_Split).
inline std::string Split(const Api& api, const std::string& source, const std::string& search,
                         const std::string& replacement) {
    const std::size_t perMatch = search.empty() ? 0 : source.size() / search.size();
    const std::size_t longest =
        KV_SPLIT_GROWTH_LIMIT + source.size() + (perMatch + 1) * replacement.size();
    return detail::TextResult(longest, [&](char** out) {
        api.KV_Split(source.c_str(), search.c_str(), replacement.c_str(), out);
    });
}

// The text of a result code, in UTF-8.
inline std::string ErrorText(const Api& api, std::uint16_t type, std::int32_t code) {
    return platform::cp1251ToUtf8(detail::TextResult(
        KV_MAX_ERROR_TEXT, [&](char** out) { api.KV_GetExendedErrorInfo(type, code, out); }));
}

} // namespace kvint

#undef KVINT_API_ENTRIES
