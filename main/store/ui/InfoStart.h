#pragma once
// Info's database when it cannot be used: at start, when an action needs it after the start
// gave it up, and when it turns out damaged. The operator is told which file or folder and why,
// and a damaged database may be restored from its backup copy.
#include <exception>
#include <functional>

namespace info {

class Session;
struct StartFailure;

// Starts the session's data module. A failure is said (SayDatabaseFailure) instead of being
// dropped, and returned (null when the start succeeded).
std::exception_ptr StartDataModule(Session& session);

// The database for an action that needs it: opened once more when the start gave it up (a
// lock held too long, a folder that could not be written); a failure is said, and kept in
// `failure` when one is given. True when the database is open.
bool EnsureDatabase(Session& session, const std::function<void()>& beforeRestore = {},
                    std::exception_ptr* failure = nullptr);

// A box (the program's title, the error icon) with the failure's text. For a damaged database
// with a sound copy in Arcdata it asks whether to restore it ("Восстановить информацию"); on
// Yes `beforeRestore` runs, the damaged file is kept aside, the copy comes back and is opened.
// True when the database was restored and is open.
bool SayDatabaseFailure(Session& session, const StartFailure& failure,
                        const std::function<void()>& beforeRestore = {});

} // namespace info
