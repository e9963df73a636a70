// Mek's entry: one copy at a time (shared with the reader program), then the connection window.
#include "link/ui/FormConnect.h"

int main(int argc, char** argv) {
    return stationlink::RunConnectProgram(argc, argv, stationlink::MekVariant());
}
