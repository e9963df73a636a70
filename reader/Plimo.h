#pragma once
// What sets Plimo apart from Mek outside the windows: its texts, its port component's settings
// and the port library it is linked against.
#include "link/KvintLoader.h"

namespace stationlink {
class TRS;
}

namespace plimo {

inline constexpr char kTitle[] = "Вас приветствует ПЛИМО!";
// Mek and Plimo exclude each other through their connection window's class.
inline constexpr char kInstanceLock[] = "TFormConnect";
inline constexpr char kConnectCaption[] = "ПЛИМО (Установка связи с внешним устройством)";

// Kvint's port functions as linked into the program: without the library it does not start.
stationlink::KvintPorts LinkedKvint();

// The port component as Plimo's connection window sets it up before the ini file is read.
void SetPortDefaults(stationlink::TRS& rs);

} // namespace plimo
