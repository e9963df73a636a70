#pragma once
// Starting other programs: detached, so they outlive the caller and never block it. Programs and
// help files are found beside the running program only, never through the search path or the
// current folder, and are passed by their absolute paths.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts `program` with `arguments` in `workingDir`, detached. False when it could not start.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingDir);

// What starts a program: startDetached, or a test's stand-in.
using ProgramStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& workingDir)>;

// The desktop's document opener ("xdg-open").
inline constexpr const char* kDocumentOpener = "xdg-open";

// The file `name` in the folder of the program file `programPath` (found without regard to
// letter case), as an absolute path.
std::filesystem::path besideProgram(const std::filesystem::path& programPath,
                                    std::string_view name);

// Opens the help file `file` with the desktop's document opener. A missing file, or an opener
// that cannot be started, is said in a box naming the file; false then.
bool openHelpFile(const std::filesystem::path& file, const ProgramStarter& start = startDetached);

// Starts the program file `file` without arguments in `workingDir`. A program that is missing
// or not executable, or that cannot be started, is said in a box naming it; false then.
bool startProgramFile(const std::filesystem::path& file, const std::string& workingDir,
                      const ProgramStarter& start = startDetached);

} // namespace platform
