#pragma once
// Pictures of windows for a person to look at, in the folder of the tests' pictures (SL_SHOT_DIR,
// else a temporary one).
#include <QImage>

class QWidget;

namespace viewpng {

// The widget as it paints offscreen.
QImage Grab(QWidget* widget);
// Saves the picture as <name>.png there.
void Save(const QImage& image, const char* name);

} // namespace viewpng
