#pragma once
// The incoming folder and the archive: which files an import reads, and how a read file is
// moved into the archive folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace info {

// Moves `source` into `archiveDir` as "<stem>.arc", or "<stem>_2.arc" and so on when that name
// is taken; when a taken name is a regular file (never a link) that already holds the same
// bytes, `source` is removed instead. Across file systems the open file is copied and synced
// before `source` goes. Returns the archive name, or none when the file stays where it is
// (missing, a link, locked by another process, or not movable).
std::optional<std::string> MoveToArchive(const std::filesystem::path& source,
                                         const std::filesystem::path& archiveDir,
                                         const std::string& stem);

// True for a name that can be joined to a folder: no separator, not "." or "..", not empty.
bool PlainFileName(std::string_view name);

// Regular files of a folder in name order, letter case ignored; dotfiles count, folders do not.
// Symbolic links are not listed: they go to `links` when given.
std::vector<std::filesystem::path>
ListImportFiles(const std::filesystem::path& folder,
                std::vector<std::filesystem::path>* links = nullptr);

} // namespace info
