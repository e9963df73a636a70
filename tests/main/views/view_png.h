#pragma once
// Pictures of windows for a person to look at: written only when SL_VIEW_PNG_DIR names a folder.
#include <QImage>

class QWidget;

namespace viewpng {

// The widget as it paints offscreen.
QImage Grab(QWidget* widget);
// Saves the picture as <SL_VIEW_PNG_DIR>/<name>.png when the variable is set.
void Save(const QImage& image, const char* name);

} // namespace viewpng
