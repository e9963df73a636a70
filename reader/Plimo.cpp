#include "reader/Plimo.h"

#include "link/Rs.h"
#include "portlib/kvint.h"

namespace plimo {

stationlink::KvintPorts LinkedKvint() {
    return {
        .KV_CreateCOM = &::KV_CreateCOM,
        .KV_SearchAvailableCOMPorts = &::KV_SearchAvailableCOMPorts,
        .KV_Split = &::KV_Split,
        .KV_FreeCOM = &::KV_FreeCOM,
    };
}

void SetPortDefaults(stationlink::TRS& rs) {
    rs.DeviceName = "COM1";
    rs.ReadTimeout = 100;
    rs.WriteTimeout = 100;
    rs.WriteBufSize = 100;
    rs.RTSSEND = stationlink::crLow;
    rs.SetBaudRate(9600);
    rs.Is485 = true;
    rs.SetFlowControl(stationlink::fcCTS);
}

} // namespace plimo
