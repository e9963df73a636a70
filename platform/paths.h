#pragma once
// Where the programs keep their files: program folder, drive root, names without case.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Folder of the given program file, ending with '/'.
std::string programDir(const std::filesystem::path& programPath);

// The executable's own path (from /proc/self/exe), for the entry points.
std::filesystem::path currentProgramPath();

// Stand-in for a Windows drive root: $STATIONLOG_DRIVE, else the home folder, else "/".
std::filesystem::path driveRoot();

// The entry of `folder` whose name equals `name` without regard to case (Latin and Cyrillic);
// an exact match wins; folder/name when nothing matches.
std::filesystem::path resolveNoCase(const std::filesystem::path& folder, std::string_view name);

} // namespace platform
