// Mek's entry: one copy at a time (shared with the reader program), then the connection window,
// which opens the panel when the station controller answers.
#include "link/LinkProgram.h"
#include "panel/ui/Mekushka.h"

int main(int argc, char** argv) {
    stationlink::ConnectVariant variant = stationlink::MekVariant();
    variant.panel = panel::MekPanelFactory();
    return stationlink::RunConnectProgram(argc, argv, variant);
}
