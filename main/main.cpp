// Info's entry point. No command-line arguments are read.
#include "main/store/ui/WMain.h"
#include "platform/paths.h"
#include "platform/qt/application.h"

int main(int argc, char** argv) {
    platform::Application app(argc, argv);
    return info::RunInfo(platform::currentProgramPath().string());
}
