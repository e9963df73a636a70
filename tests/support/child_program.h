#pragma once
// One of the programs run as a child process for a test or a benchmark: its own current
// folder and extra environment; killed at the end if it is still running.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class ChildProgram {
public:
    // `env`: "NAME=value" entries added to this process's environment, replacing its own of
    // the same names. `cwdGone`: the current folder is removed once the program is in it.
    // `args`: the command line after the program's name; `output`: a file that takes the
    // program's standard output and error output instead of this process's.
    ChildProgram(const std::filesystem::path& exe, const std::filesystem::path& cwd,
                 const std::vector<std::string>& env, bool cwdGone = false,
                 const std::vector<std::string>& args = {},
                 const std::filesystem::path& output = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit code once the program ended within the deadline (-1 when a signal ended it).
    std::optional<int> WaitExit(std::chrono::milliseconds deadline);
    // SIGTERM, then waits for the end.
    void Terminate();
    pid_t Pid() const { return pid_; }
    // User and system time the program has used so far; nullopt once it is gone.
    std::optional<std::chrono::nanoseconds> CpuTime() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace testsupport
