// For the targets that write files: the process's temporary folder is a memory-backed one
// (/dev/shm) unless TMPDIR names one already, so that no execution waits for a disk.
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    constexpr const char* kMemory = "/dev/shm";
    if (std::getenv("TMPDIR") == nullptr && ::access(kMemory, W_OK | X_OK) == 0)
        ::setenv("TMPDIR", kMemory, 0);
    return 0;
}
