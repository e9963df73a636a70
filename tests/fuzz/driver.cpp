// Runs a fuzz target without libFuzzer, so the normal g++ build and its ctest run exercise it:
// the empty input and every seed file are replayed, then seeds are mutated from a fixed random seed
// for a fixed number of runs, the same inputs on every machine. The time is only a safety cap:
// reaching it fails the run. An input that crashes, aborts, throws out of the target or hangs is
// written to a file (in the temporary folder unless named) before the process dies.
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Links with one fuzz target and feeds it inputs inside a single process. main reads the options,
// prepares the artifact path, installs the signal handlers, then sends the empty input, the loaded
// seeds and mutated copies of them through RunOne, which calls the target under an alarm. RunOne
// and the handlers share gCurrent and gArtifactPath: while the target runs, gCurrent points to its
// input, so a handler can save it. The path must therefore be filled before the first input runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so the address is null when the target defines no initializer; main tests it before
// calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Options {
    // With the default 0 only the empty input and the seeds are run, without mutation.
    std::uint64_t runs = 0;
    double maxSeconds = 60; // the whole run; reaching it is a failure
    std::uint32_t seed = 1;
    // Limits mutated inputs only; seeds are replayed at their full length.
    std::size_t maxLen = 8192;
    // Zero sets no alarm, so an input may then run without limit.
    unsigned timeout = 20; // seconds one input may take
    std::string artifact;
    std::vector<fs::path> inputs;
};

// What the signal handlers save: the input being run and where it goes.
const Bytes* gCurrent = nullptr;
std::array<char, 4096> gArtifactPath{};

// Called from a signal handler, when the heap or stdio may be in a broken state, so it keeps to
// plain system calls and a path built beforehand. With no input running it writes nothing.
void SaveCurrent() {
    if (gCurrent == nullptr)
        return;
    const int fd = ::open(gArtifactPath.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::uint8_t* p = gCurrent->data();
    std::size_t left = gCurrent->size();
    // write may take fewer bytes than asked, so the rest is offered again; an error ends the loop
    // and leaves what was written so far.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    static const char note[] = "fuzz driver: failing input saved to ";
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    ignored = ::write(STDERR_FILENO, gArtifactPath.data(), std::strlen(gArtifactPath.data()));
    ignored = ::write(STDERR_FILENO, "\n", 1);
}

extern "C" void OnFatalSignal(int sig) {
    SaveCurrent();
    if (sig == SIGALRM) {
        static const char hang[] = "fuzz driver: input ran too long\n";
        [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, hang, sizeof hang - 1);
        // A hang is turned into an abort, so it ends the process the same way as a failed
        // assertion.
        sig = SIGABRT;
    }
    // With the default action back in place, raising the signal again ends the process by that
    // signal, and the caller sees a crash instead of a normal exit.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void InstallHandlers() {
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGALRM})
        std::signal(sig, OnFatalSignal);
}

// Returns false for a word with no known prefix, which main then takes as a seed path. A value
// that is no number reads as 0.
bool ParseOption(std::string_view arg, Options& o) {
    auto value = [&](std::string_view name) -> const char* {
        // The pointer runs on to the end of the argument, so arg must view a whole zero-terminated
        // string, as the argv words do.
        return arg.starts_with(name) ? arg.data() + name.size() : nullptr;
    };
    if (const char* v = value("--runs="))
        o.runs = std::strtoull(v, nullptr, 10);
    else if (const char* v = value("--max-seconds="))
        o.maxSeconds = std::strtod(v, nullptr);
    else if (const char* v = value("--seed="))
        o.seed = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10));
    else if (const char* v = value("--max-len="))
        o.maxLen = std::strtoull(v, nullptr, 10);
    else if (const char* v = value("--timeout="))
        o.timeout = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    else if (const char* v = value("--artifact="))
        o.artifact = v;
    else
        return false;
    return true;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that cannot be opened gives an
    // empty input.
    return {std::istreambuf_iterator<char>(in), {}};
}

// Seed files in name order, so a run is the same on every machine.
std::vector<Bytes> LoadSeeds(const std::vector<fs::path>& inputs) {
    std::vector<fs::path> files;
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::is_directory(input, ec)) {
            // Only the directory's own files are taken, not those in its subdirectories.
            for (const auto& entry : fs::directory_iterator(input)) {
                if (entry.is_regular_file(ec))
                    files.push_back(entry.path());
            }
        } else if (fs::is_regular_file(input, ec)) {
            files.push_back(input);
        } else {
            std::fprintf(stderr, "fuzz driver: no seeds at %s\n", input.c_str());
        }
    }
    // Directory iteration has no fixed order, and the mutator picks seeds by index, so another
    // order would give other inputs from the same random seed.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> seeds;
    for (const fs::path& f : files)
        seeds.push_back(ReadFile(f));
    return seeds;
}

// Byte values that often sit on the edges of length, code and address checks.
constexpr std::array<std::uint8_t, 16> kInteresting = {
    0x00, 0x01, 0x02, 0x07, 0x0A, 0x0D, 0x10, 0x20, 0x36, 0x3B, 0x40, 0x4D, 0x7F, 0x80, 0x9A, 0xFF};

// Makes new inputs from the seeds with one generator. Adding, removing or reordering draws changes
// the inputs that follow for a given random seed.
class Mutator {
public:
    Mutator(std::uint32_t seed, std::size_t maxLen) : rng_(seed), maxLen_(maxLen) {}

    Bytes Mutate(const std::vector<Bytes>& seeds) {
        // Works on a copy, so the seeds stay intact for later picks and splices.
        Bytes data = seeds.empty() ? Bytes{} : seeds[Below(seeds.size())];
        const std::size_t steps = 1 + Below(4);
        for (std::size_t i = 0; i < steps; ++i)
            Step(data, seeds);
        // Cut once after the one to four steps, which may grow the data past the limit in between.
        if (data.size() > maxLen_)
            data.resize(maxLen_);
        return data;
    }

private:
    // A number from 0 to n - 1. The distribution includes both ends, so n of 0 is answered first,
    // as n - 1 would wrap round.
    std::size_t Below(std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Below(256)); }

    void Step(Bytes& d, const std::vector<Bytes>& seeds) {
        // May equal the size, so that an insertion can also go at the very end.
        const std::size_t at = Below(d.size() + 1);
        // Empty data gets only the two inserting cases; the others need at least one byte to
        // index. This is decided anew at every step, since an earlier one may have emptied the
        // data.
        switch (Below(d.empty() ? 2 : 9)) {
        case 0: // insert random bytes
            // One random value, repeated one to eight times.
            d.insert(d.begin() + static_cast<long>(at), 1 + Below(8), Byte());
            break;
        case 1: // splice a piece of another seed
            Splice(d, seeds, at);
            break;
        case 2:
            // Flips exactly one bit of one byte.
            d[Below(d.size())] ^= static_cast<std::uint8_t>(1u << Below(8));
            break;
        case 3:
            d[Below(d.size())] = Byte();
            break;
        case 4:
            d[Below(d.size())] = kInteresting[Below(kInteresting.size())];
            break;
        case 5: // small arithmetic
            // Adds -4 to 4 and wraps at the byte's edges: 0x01 with a draw of 0 becomes 0xFD.
            d[Below(d.size())] += static_cast<std::uint8_t>(Below(9)) - 4;
            break;
        case 6: // erase a range
            // Removes at least one byte. With 10 bytes, at 3 and a draw of 5, bytes 3 to 8 go;
            // with at 10 the start is pulled back to 9 and only the last byte goes.
            d.erase(d.begin() + static_cast<long>(std::min(at, d.size() - 1)),
                    d.begin() + static_cast<long>(std::min(d.size(), at + 1 + Below(16))));
            break;
        case 7: { // duplicate a range
            const std::size_t from = Below(d.size());
            const std::size_t n = std::min(d.size() - from, 1 + Below(32));
            // Copied out first, because a vector must not insert a range of its own elements.
            const Bytes piece(d.begin() + static_cast<long>(from),
                              d.begin() + static_cast<long>(from + n));
            d.insert(d.begin() + static_cast<long>(std::min(at, d.size())), piece.begin(),
                     piece.end());
            break;
        }
        default: // cut the tail
            // Keeps any length from nothing to the whole data.
            d.resize(Below(d.size() + 1));
            break;
        }
    }

    // Inserts up to 64 bytes of a seed at the given place; with no seeds, or an empty one drawn,
    // the data stays as it is.
    void Splice(Bytes& d, const std::vector<Bytes>& seeds, std::size_t at) {
        if (seeds.empty())
            return;
        const Bytes& other = seeds[Below(seeds.size())];
        if (other.empty())
            return;
        const std::size_t from = Below(other.size());
        // Never runs past the seed's end: with 10 bytes and from at 8, at most 2 are taken.
        const std::size_t n = std::min(other.size() - from, 1 + Below(64));
        d.insert(d.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                 other.begin() + static_cast<long>(from + n));
    }

    std::mt19937 rng_;
    std::size_t maxLen_;
};

// The data must live until the target returns, since gCurrent only points to it. It is set before
// the alarm starts and cleared after the alarm is cancelled, so a timeout finds an input to save.
// Each call starts the seconds afresh.
void RunOne(const Bytes& data, unsigned timeout) {
    gCurrent = &data;
    ::alarm(timeout);
    LLVMFuzzerTestOneInput(data.data(), data.size());
    ::alarm(0);
    gCurrent = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Runs before the options are parsed because it receives argc and argv by pointer and may
    // change them.
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!ParseOption(argv[i], o))
            o.inputs.emplace_back(argv[i]);
    }
    if (o.artifact.empty()) {
        std::error_code ec;
        o.artifact =
            (fs::temp_directory_path(ec) / ("crash-" + fs::path(argv[0]).filename().string()))
                .string();
    }
    // The process id is added to a named artifact too, which keeps drivers running at the same
    // time from overwriting each other's file.
    const std::string path = o.artifact + "-" + std::to_string(::getpid());
    // The array starts zeroed and its last byte is never copied over, so the path stays
    // terminated.
    std::strncpy(gArtifactPath.data(), path.c_str(), gArtifactPath.size() - 1);
    InstallHandlers();

    using Clock = std::chrono::steady_clock;
    // Started before the seeds are loaded, so loading and replaying them uses up part of the time
    // cap.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(o.maxSeconds);
    const std::vector<Bytes> seeds = LoadSeeds(o.inputs);
    // The empty input first, as a libFuzzer campaign starts.
    RunOne(Bytes{}, o.timeout);
    for (const Bytes& s : seeds)
        RunOne(s, o.timeout);

    Mutator mutator(o.seed, o.maxLen);
    std::uint64_t runs = 0;
    for (; runs < o.runs; ++runs) {
        // Looked at between inputs only; an input already running is stopped by its own alarm
        // instead.
        if (Clock::now() >= deadline) {
            std::fprintf(stderr,
                         "%s: time cap of %g s reached after %llu of %llu mutated runs; the "
                         "target has become slower or the machine is overloaded\n",
                         argv[0], o.maxSeconds, static_cast<unsigned long long>(runs),
                         static_cast<unsigned long long>(o.runs));
            return 1;
        }
        RunOne(mutator.Mutate(seeds), o.timeout);
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s: %zu seeds replayed, %llu mutated runs in %.1f s, no finding\n", argv[0],
                seeds.size(), static_cast<unsigned long long>(runs), took);
    return 0;
}
