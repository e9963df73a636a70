/*
 * Supplies what the shared connection program needs to run as Plimo: the port's starting values
 * and one ConnectVariant gathering texts, rules, dictionary and port library.
 */
#include "reader/Plimo.h"

#include "link/Rs.h"
#include "portlib/kvint.hpp"

namespace plimo {

void SetPortDefaults(stationlink::TRS& rs) {
    rs.DeviceName = "COM1";
    rs.ReadTimeout = 100;
    rs.WriteTimeout = 100;
    rs.WriteBufSize = 100;
    rs.RTSSEND = stationlink::crLow;
}

stationlink::ConnectVariant PlimoVariant() {
    using namespace stationlink;
    // Designated initialisers must keep the order in which ConnectVariant declares its members.
    // SetPortDefaults is handed over as a function, not called here.
    return ConnectVariant{
        .title = "Вас приветствует ПЛИМО!",
        .helpFile = {}, // Plimo has no help file
        .caption = "ПЛИМО (Установка связи с внешним устройством)",
        .singleBorder = true,
        .portDefaults = SetPortDefaults,
        .purgeBeforeOpen = true,
        .dictionary = PlimoDictionary(),
        .linkRules = PlimoRules(),
        .connectRules = PlimoConnectRules(),
        .portSetup = PlimoPortSetupRules(),
        // Linked into the program: without the library it does not start.
        .linkedKvint = kvint::LinkedApi(),
        .download = PlimoBsiVariant(),
        .restartClearsSpeedFlag = true,
    };
}

} // namespace plimo
