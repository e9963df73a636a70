// Runs one import over a program folder, as Info's import window does, with no window: the
// kill test starts it and kills it at random points. Usage: crash_import <program path>
// (the incoming folder comes from STATIONLOG_DRIVE, as in the program).
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"

#include <cstdio>
#include <exception>

namespace {

class NoWindow : public info::ImportView {
public:
    void ShowStatus(std::string_view, info::MsgColor) override {}
    void ShowFile(std::string_view, int) override {}
    void ShowProgress(int) override {}
    void ShowProgressFull() override {}
    void ShowEndTime() override {}
    void ShowAccepted() override {}
    void Pump() override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program path>\n", argv[0]);
        return 2;
    }
    try {
        const info::TCfg cfg(argv[1]);
        info::TDM dm;
        dm.Start(cfg.DataDir, cfg.DataExists);
        NoWindow window;
        info::Importer importer(dm, cfg, window);
        importer.InFolder = cfg.InDir;
        return importer.AssembleData() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_import: %s\n", e.what());
        return 1;
    }
}
