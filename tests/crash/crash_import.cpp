// Runs one import over a program folder, as Info's import window does, with no window: the
// kill test starts it and kills it at random points. Usage: crash_import <program path>
// (the incoming folder comes from STATIONLOG_DRIVE, as in the program).
#include "tests/support/import_run.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program path>\n", argv[0]);
        return 2;
    }
    try {
        testsupport::InfoDatabase info(argv[1]);
        return testsupport::ImportFolder(info.dm, info.cfg) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_import: %s\n", e.what());
        return 1;
    }
}
