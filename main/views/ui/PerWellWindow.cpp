#include "main/views/ui/PerWellWindow.h"

#include "main/views/ui/WSkvag.h"

namespace info {

std::unique_ptr<IWSkvag> CreateWSkvag(const std::string& programPath) {
    return std::make_unique<TWSkvag>(programPath);
}

} // namespace info
