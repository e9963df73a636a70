/*
 * Runs Qt's pending events once, guarded by a flag against nested calls; without an application
 * object it does nothing.
 */
#include "platform/qt/pump.h"

#include <QCoreApplication>

namespace platform {

void processPendingEvents() {
    static bool busy = false;
    if (busy || !QCoreApplication::instance())
        return;
    busy = true;
    // Clears the flag on every way out, exceptions included.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{busy};
    QCoreApplication::processEvents();
}

} // namespace platform
