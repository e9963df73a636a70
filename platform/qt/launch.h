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

// Whether a program started, and the system's words on why not.
struct StartOutcome {
    StartOutcome(bool started, std::string reason = {})
        : started(started), reason(std::move(reason)) {}
    explicit operator bool() const { return started; }
    bool started;
    std::string reason;
};

// Starts `program` with `arguments` in `workingDir`, detached.
StartOutcome startDetached(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingDir);

// What starts a program: startDetached, or a test's stand-in.
using ProgramStarter = std::function<StartOutcome(const std::string& program,
                                                  const std::vector<std::string>& arguments,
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

// Starts the program file `file` without arguments in `workingDir`. A missing program is said in
// a box naming it ("Программа не найдена"); one that is there but cannot be started (no file of
// a program, no right to run it, refused by the system) in a box naming it and the reason;
// false then.
bool startProgramFile(const std::filesystem::path& file, const std::string& workingDir,
                      const ProgramStarter& start = startDetached);

} // namespace platform
