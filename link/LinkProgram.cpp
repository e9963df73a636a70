/*
 * Fills in the variants that tell the link programs apart; nothing here opens a window or a port.
 * Members left out of an initializer keep the defaults of their struct.
 */
#include "link/LinkProgram.h"

namespace stationlink {

namespace {

void MekPortDefaults(TRS& rs) {
    rs.DeviceName = "COM3";
}

} // namespace

// Leaves out the request caption and side labels, which stay empty, and centred, which stays
// false.
BsiVariant MekBsiVariant() {
    return BsiVariant{
        .download = MekDownloadVariant(),
        .caption = "Скачивание накопленной информации",
        .dialogCaption = "Диалог <МЕК-ВУ>",
        .stopCaption = "&Остановить",
    };
}

BsiVariant PlimoBsiVariant() {
    return BsiVariant{
        .download = PlimoDownloadVariant(),
        .caption = "ПЛИМО",
        .dialogCaption = "Диалог <ПЛИМО-БСИ>",
        .requestCaption = "Запрос накопленной информации",
        .stopCaption = "&Остановить ",
        .leftLabel = "ПЛИМО",
        .rightLabel = "БСИ",
        .centred = true,
    };
}

// Sets no panel and no linkedKvint, so the port library is loaded from the program folder.
ConnectVariant MekVariant() {
    return ConnectVariant{
        .title = "Вас приветствует МЕК!",
        .helpFile = "HelpMek.hlp",
        .caption = "МЕК (Установка связи с внешним устройством)",
        .portDefaults = MekPortDefaults,
        .dictionary = MekDictionary(),
        .linkRules = MekRules(),
        .connectRules = MekConnectRules(),
        .portSetup = MekPortSetupRules(),
        .download = MekBsiVariant(),
    };
}

} // namespace stationlink
