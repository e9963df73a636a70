#pragma once
// What sets Plimo apart from Mek: the variant of the link's connection window, with its texts,
// its port component's settings, its rules and the port library it is linked against.
#include "link/LinkProgram.h"

namespace stationlink {
class TRS;
}

namespace plimo {

// The port component as Plimo's connection window sets it up before the ini file is read.
void SetPortDefaults(stationlink::TRS& rs);

stationlink::ConnectVariant PlimoVariant();

} // namespace plimo
