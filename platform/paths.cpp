/*
 * Finds the program's folder, the drive root and files whose names may differ in case. Failed
 * lookups give a fallback path instead of an exception.
 */
#include "platform/paths.h"

#include "platform/codec.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

std::string programDir(const fs::path& programPath) {
    fs::path dir = programPath.parent_path();
    // A bare file name has no parent: "prog" gives "./".
    if (dir.empty())
        dir = ".";
    return (dir / "").string();
}

fs::path currentProgramPath() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path driveRoot() {
    if (const char* d = std::getenv("STATIONLOG_DRIVE"); d && *d)
        return d;
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    return "/";
}

fs::path resolveNoCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::path exact = folder / fs::path(std::string(name));
    // symlink_status does not follow links, so a dangling link also counts as an exact match.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (equalsNoCase(entry, name))
            return it->path();
    }
    // Also reached when the folder cannot be listed; a caller creating the file gets the name as
    // asked.
    return exact;
}

} // namespace platform
