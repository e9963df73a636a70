/*
 * Creates the concrete per-well window behind its interface; the caller owns it.
 */
#include "main/views/ui/PerWellWindow.h"

#include "main/views/ui/WSkvag.h"

namespace info {

std::unique_ptr<IWSkvag> CreateWSkvag(Session& session) {
    return std::make_unique<TWSkvag>(session);
}

} // namespace info
