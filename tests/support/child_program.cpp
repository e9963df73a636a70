/*
 * Starts a program with fork and execve and follows it to its end. The constructor builds all
 * strings and pointer arrays before the fork, so the child makes only plain system calls until
 * execve replaces its image. The other methods work through pid_ and status_: WaitExit reaps the
 * child and sets status_, after which nothing may signal or wait for that pid again, as the system
 * can give the number to another process.
 */
#include "tests/support/child_program.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

using namespace std::chrono_literals;

ChildProgram::ChildProgram(const std::filesystem::path& exe, const std::filesystem::path& cwd,
                           const std::vector<std::string>& env, bool cwdGone,
                           const std::vector<std::string>& args,
                           const std::filesystem::path& output) {
    // A given entry replaces the inherited one of its name (getenv finds the first).
    const auto given = [&](std::string_view entry) {
        // The name keeps its "=", so a given "PATH=x" replaces "PATH=..." but leaves "PATHEXT=..."
        // alone.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::ranges::any_of(env, [&](const std::string& e) { return e.starts_with(name); });
    };
    std::vector<std::string> vars(env.begin(), env.end());
    for (char** e = environ; *e; ++e)
        if (!given(*e))
            vars.emplace_back(*e);
    // These point into `vars`, which must not change from here on.
    std::vector<char*> envp;
    for (std::string& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = exe.string();
    std::vector<std::string> words(args);
    std::vector<char*> argv{path.data()};
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int out = output.empty()
                        ? -1
                        : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        // The folder is entered before it is removed. If a call here fails, the child ends with
        // code 127, which WaitExit then reports.
        if (::chdir(cwd.c_str()) == 0 && (!cwdGone || ::rmdir(cwd.c_str()) == 0))
            ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (out >= 0)
        ::close(out);
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> ChildProgram::WaitExit(std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!status_ && pid_ > 0 && std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else
            std::this_thread::sleep_for(10ms);
    }
    return status_;
}

void ChildProgram::Terminate() {
    if (pid_ <= 0 || status_)
        return;
    ::kill(pid_, SIGTERM);
    // A program that outlasts the 5 s stays running until the destructor kills it.
    WaitExit(5s);
}

std::optional<std::chrono::nanoseconds> ChildProgram::CpuTime() const {
    if (pid_ <= 0 || status_)
        return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    // Fields after the command name (which is in parentheses and may hold blanks): utime and
    // stime are fields 14 and 15 of the line, 12 and 13 after the name.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    // Skips fields 3 to 13, as `rest` begins at field 3.
    for (int i = 0; i < 11 && rest >> field; ++i) {
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!(rest >> user >> system))
        return std::nullopt;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // At 100 ticks per second, 150 user and 50 system ticks give 2'000'000'000 ns.
    return std::chrono::nanoseconds((user + system) * 1'000'000'000ULL / ticks);
}

} // namespace testsupport
