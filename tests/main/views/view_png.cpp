/*
 * Turns a widget into an image and writes it out; a failed write fails the running test without
 * stopping it.
 */
#include "view_png.h"

#include "tests/support/qt/shots.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace viewpng {

QImage Grab(QWidget* widget) {
    return widget->grab().toImage();
}

void Save(const QImage& image, const char* name) {
    EXPECT_TRUE(qttest::SaveShot(image, std::string(name) + ".png")) << name;
}

} // namespace viewpng
