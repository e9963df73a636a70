#include "view_png.h"

#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace viewpng {

QImage Grab(QWidget* widget) {
    return widget->grab().toImage();
}

void Save(const QImage& image, const char* name) {
    const char* dir = std::getenv("SL_VIEW_PNG_DIR");
    if (dir && *dir)
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromUtf8(name) + ".png"));
}

} // namespace viewpng
