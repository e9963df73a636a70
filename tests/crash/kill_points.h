#pragma once
// The points a child of the kill test passes. With CRASH_POINTS=<file> it writes the name of each
// point there, one a line; with CRASH_KILL_AT=<n> it kills itself with SIGKILL at its n-th point
// (counted from 1), so that a kill falls exactly there.
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace crashtest {

class KillPoints {
public:
    KillPoints() {
        if (const char* file = std::getenv("CRASH_POINTS"))
            out_ = std::fopen(file, "w");
        if (const char* n = std::getenv("CRASH_KILL_AT"))
            killAt_ = std::strtol(n, nullptr, 10);
    }
    ~KillPoints() {
        if (out_ != nullptr)
            std::fclose(out_);
    }
    KillPoints(const KillPoints&) = delete;
    KillPoints& operator=(const KillPoints&) = delete;

    void Pass(const char* name) {
        if (out_ != nullptr)
            std::fprintf(out_, "%s\n", name);
        if (++passed_ == killAt_)
            std::raise(SIGKILL);
    }

private:
    std::FILE* out_ = nullptr;
    long killAt_ = 0;
    long passed_ = 0;
};

} // namespace crashtest
