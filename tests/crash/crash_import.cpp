// Runs one import over a program folder, as Info's import window does, with no window: the
// kill test starts it and kills it at its points (kill_points.h) or at random moments.
// Usage: crash_import <program path> (the incoming folder comes from STATIONLOG_DRIVE, as in the
// program).
// Points: "file" when a file begins, "block" after each block, "filed" once every file is
// filed and committed, "archived" after each file moved to the archive.
#include "tests/crash/kill_points.h"
#include "tests/support/import_run.h"

#include <cstdio>
#include <exception>

namespace {

class PointsView : public testsupport::NullImportView {
public:
    explicit PointsView(crashtest::KillPoints& points) : points_(points) {}
    void ShowFile(std::string_view, int) override { points_.Pass("file"); }
    void ShowProgress(int) override { points_.Pass("block"); }
    void ShowEndTime() override { points_.Pass("filed"); }
    void ShowAccepted() override { archiving_ = true; }
    void Pump() override {
        if (archiving_)
            points_.Pass("archived");
    }

private:
    crashtest::KillPoints& points_;
    bool archiving_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <program path>\n", argv[0]);
        return 2;
    }
    try {
        crashtest::KillPoints points;
        testsupport::InfoDatabase info(argv[1]);
        PointsView view(points);
        info::Importer importer(info.dm, info.cfg, view);
        importer.InFolder = info.cfg.InDir;
        return importer.AssembleData() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash_import: %s\n", e.what());
        return 1;
    }
}
