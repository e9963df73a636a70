#pragma once
// Pictures of windows that tests make for a person to look at. They go into the folder that
// SL_SHOT_DIR names (made when missing), else into a temporary folder of the test program that
// goes when the program ends: never into the build tree, which may be read-only or shared by
// two runs.
#include <filesystem>
#include <string_view>

class QImage;
class QWidget;

namespace qttest {

std::filesystem::path ShotDir();

// Saves the picture as <ShotDir>/<file>; true when it was written.
bool SaveShot(const QImage& image, std::string_view file);
bool SaveShot(QWidget* widget, std::string_view file);

} // namespace qttest
