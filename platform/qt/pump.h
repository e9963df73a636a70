#pragma once
// "Let the application process its messages" during long work in the main thread.

namespace platform {

// Processes pending events once. A call made while an outer call is still processing returns
// at once, so a handler reached from inside cannot start the pump again.
void processPendingEvents();

} // namespace platform
