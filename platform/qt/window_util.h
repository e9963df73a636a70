#pragma once
// Small window helpers shared by the forms of all programs.
class QWidget;

namespace platform {

// Centres a top-level window on the screen it is on (the desktop's centre, as the forms want).
void centreOnScreen(QWidget* window);

} // namespace platform
