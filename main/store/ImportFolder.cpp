#include "main/store/ImportFolder.h"

#include "link/StationFile.h"
#include "platform/codec.h"
#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace info {

bool PlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::vector<fs::path> ListImportFiles(const fs::path& folder, std::vector<fs::path>* links) {
    std::vector<std::pair<std::string, fs::path>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // The folder may be shared: a link is never read through nor archived.
        std::error_code ec;
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::regular)
            found.emplace_back(platform::upperUtf8(entry.path().filename().string()), entry.path());
        else if (type == fs::file_type::symlink && links)
            links->push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    if (links)
        std::sort(links->begin(), links->end());
    std::vector<fs::path> files;
    files.reserve(found.size());
    for (auto& f : found)
        files.push_back(std::move(f.second));
    return files;
}

namespace {

// True when `archived` is a regular file (a link there is never followed) holding the bytes of
// the file open at `fd`.
bool AlreadyArchived(int fd, const fs::path& archived) {
    const platform::UniqueFd copy = platform::openRegularForReading(archived);
    return copy.valid() && platform::sameContent(fd, copy.get());
}

} // namespace

// The archive copy is "<stem>.arc", or "<stem>_2.arc" and so on when that name is taken: the
// only copy of a file is never deleted. A file that one of those copies already holds byte for
// byte (read again after an earlier run) is removed from the incoming folder instead. The file
// is moved by its open descriptor: a name swapped for a link meanwhile is neither moved nor
// removed.
std::optional<std::string> MoveToArchive(const fs::path& source, const fs::path& archiveDir,
                                         const std::string& stem) {
    const platform::UniqueFd lock = stationlink::LockForMove(source);
    if (!lock.valid())
        return std::nullopt;
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? stem + ".arc" : stem + "_" + std::to_string(n) + ".arc";
        if (platform::moveOpenFile(source, lock.get(), archiveDir / name))
            return name;
        if (errno != EEXIST)
            return std::nullopt;
        if (AlreadyArchived(lock.get(), archiveDir / name)) {
            if (!platform::namesOpenFile(source, lock.get()) || ::unlink(source.c_str()) != 0)
                return std::nullopt;
            return name;
        }
    }
    return std::nullopt;
}

} // namespace info
