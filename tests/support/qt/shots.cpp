/*
 * Chooses the folder for test pictures and saves images or grabbed widgets there.
 */
#include "tests/support/qt/shots.h"

#include "tests/support/temp_dir.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdlib>
#include <system_error>

namespace qttest {

std::filesystem::path ShotDir() {
    // An empty variable counts as unset.
    if (const char* named = std::getenv("SL_SHOT_DIR"); named && *named) {
        std::error_code ec;
        // The error is dropped here; a folder that could not be made shows up as a failed save.
        std::filesystem::create_directories(named, ec);
        return named;
    }
    static const testsupport::TempDir temporary;
    return temporary.path();
}

bool SaveShot(const QImage& image, std::string_view file) {
    const std::filesystem::path path = ShotDir() / file;
    return image.save(QString::fromStdString(path.string()));
}

bool SaveShot(QWidget* widget, std::string_view file) {
    return SaveShot(widget->grab().toImage(), file);
}

} // namespace qttest
