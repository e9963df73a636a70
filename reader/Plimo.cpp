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
}

stationlink::ConnectVariant PlimoVariant() {
    using namespace stationlink;
    return ConnectVariant{
        .title = "Вас приветствует ПЛИМО!",
        .helpFile = {}, // Plimo has no help file
        .caption = QStringLiteral("ПЛИМО (Установка связи с внешним устройством)"),
        // A single border with the system menu and the minimise button only.
        .windowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint,
        .fixedSize = true,
        .portDefaults = SetPortDefaults,
        .purgeBeforeOpen = true,
        .dictionary = PlimoDictionary(),
        .linkRules = PlimoRules(),
        .connectRules = PlimoConnectRules(),
        .portSetup = PlimoPortSetupRules(),
        .linkedKvint = LinkedKvint(),
        .download = PlimoBsiVariant(),
        .restartClearsSpeedFlag = true,
    };
}

} // namespace plimo
