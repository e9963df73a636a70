#pragma once
// The text of a caught error, for messages and logs.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The message of any caught error ("Unknown exception" for what is not a std::exception).
std::string exceptionMessage(const std::exception_ptr& error);

// Why a file could not be written, in the operator's words, for the errno values that have such
// words (no rights, a read-only disk, a full disk, a name refused as a link or another user's
// file); nullopt for the others.
std::optional<std::string> writeFailureReason(int error);

// Why a write refused the name `path` (errno kRefusedName), naming what stands there: a
// symbolic link, a hard link, another user's file, a folder or no regular file.
std::string refusedNameReason(const std::filesystem::path& path);

} // namespace platform
