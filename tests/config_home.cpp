// Linked into every test program: what Qt and the programs a test starts keep for the user (the
// file dialogs' history in QtProject.conf) goes to a configuration folder of the test run's own,
// made when the test program starts and removed when it ends, never to the user's ~/.config.
#include "tests/support/temp_dir.h"

namespace {

struct OwnConfigHome {
    testsupport::TempDir dir;
    testsupport::ScopedEnv env{"XDG_CONFIG_HOME", dir.path().string()};
};

const OwnConfigHome configHome;

} // namespace
