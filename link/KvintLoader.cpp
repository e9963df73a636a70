/*
 * Binds the port library's functions by name at first use and remembers the outcome. Ports calls
 * Load once; after that it returns the filled table or throws the stored error again.
 */
#include "link/KvintLoader.h"

#include <dlfcn.h>

#include <type_traits>

namespace stationlink {

namespace {

// One instantiation per field, all with the same signature, so that they fit one table.
template <auto Slot> void Set(KvintPorts& ports, void* symbol) {
    ports.*Slot = reinterpret_cast<std::remove_reference_t<decltype(ports.*Slot)>>(symbol);
}

struct Entry {
    const char* name;
    void (*set)(KvintPorts&, void*);
};

// A field added to KvintPorts needs a row here, or it stays null.
constexpr Entry kEntries[] = {
    {"KV_CreateCOM", Set<&KvintPorts::KV_CreateCOM>},
    {"KV_SearchAvailableCOMPorts", Set<&KvintPorts::KV_SearchAvailableCOMPorts>},
    {"KV_Split", Set<&KvintPorts::KV_Split>},
    {"KV_FreeCOM", Set<&KvintPorts::KV_FreeCOM>},
};

} // namespace

// Function pointers taken from Ports must not be called after this.
KvintLoader::~KvintLoader() {
    if (handle_)
        ::dlclose(handle_);
}

const KvintPorts& KvintLoader::Ports() {
    if (!handle_ && error_.empty())
        Load();
    if (!error_.empty())
        throw KvintLoadError(error_);
    return ports_;
}

void KvintLoader::Load() {
    const std::filesystem::path path = folder_ / kKvintLibrary;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error_ = std::string("Не удалось загрузить библиотеку ") + kKvintLibrary + ": " +
                 (why ? why : path.string());
        return;
    }
    // Filled locally and copied at the end, so a missing function leaves ports_ and handle_
    // untouched.
    KvintPorts ports;
    for (const Entry& e : kEntries) {
        void* symbol = ::dlsym(handle, e.name);
        if (!symbol) {
            ::dlclose(handle);
            error_ = "В библиотеке " + path.string() + " нет функции " + e.name;
            return;
        }
        e.set(ports, symbol);
    }
    handle_ = handle;
    ports_ = ports;
}

} // namespace stationlink
