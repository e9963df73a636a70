#pragma once
// Info's data module at start: started through the session; when it fails, the operator is told
// which file or folder and why, and a damaged database may be restored from its backup copy.
namespace info {

class Session;

// Starts the session's data module. A failure is shown in a box (the program's title as
// caption, the error icon) instead of being dropped; for a damaged database with a sound copy
// in Arcdata the box asks whether to restore it ("Восстановить информацию"), and on Yes the
// damaged file is kept aside, the copy comes back and the start is tried once more.
void StartDataModule(Session& session);

} // namespace info
