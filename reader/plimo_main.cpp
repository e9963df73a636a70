// Plimo's entry: one copy at a time (shared with Mek), then the connection window, which links
// to the information block and downloads its accumulated information unattended.
#include "link/LinkProgram.h"
#include "reader/Plimo.h"

int main(int argc, char** argv) {
    return stationlink::RunConnectProgram(argc, argv, plimo::PlimoVariant());
}
