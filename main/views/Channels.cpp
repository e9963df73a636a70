/*
 * Turns a parameter number into a borrowed pointer that the description keeps owning.
 */
#include "main/views/Channels.h"

#include "main/store/O_cfg.h"

namespace info {

const TPar* ChannelParam(const TCfg* cfg, int number) {
    unsigned index = 0;
    if (!cfg || !cfg->FindPar(number, index))
        return nullptr;
    return cfg->Params[index].get();
}

} // namespace info
