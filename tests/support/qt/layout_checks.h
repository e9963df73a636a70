#pragma once
// What a person looking at a window would find broken, one line per fault, so that a test can
// expect an empty list and a failure names the widgets: texts cut off, controls that reach
// outside their window, controls lying on top of one another.
#include <initializer_list>
#include <string>
#include <vector>

class QWidget;

namespace qttest {

// Texts below `root` wider than their widget leaves room for: visible labels, line by line (a
// framed one against the room inside its frame, a wrapping one not at all), and the captions
// of push and tool buttons (with the tool button's icon) and group boxes, shown or not.
std::vector<std::string> CutTexts(const QWidget* root);

// Visible widgets below `window` (or the ones named) whose rectangle does not lie wholly
// inside the window's. What a scroll area shows through its viewport is not looked at.
std::vector<std::string> Outside(const QWidget* window);
std::vector<std::string> Outside(const QWidget* window,
                                 std::initializer_list<const QWidget*> widgets);

// Pairs of the visible widgets given that overlap, in their window's coordinates.
std::vector<std::string> Overlapping(std::initializer_list<const QWidget*> widgets);

// A widget for a failure message: its class, its object name and its text where it has one.
std::string Describe(const QWidget* widget);

} // namespace qttest
