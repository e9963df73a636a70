#pragma once
// The panel's small pictures, drawn here: the lamp of a status button and the two glyphs of the
// download page's kind buttons.
#include <QIcon>
#include <QPixmap>

#include <string>

namespace panel {

// A lit lamp; Qt greys it for a disabled (dark) button.
QIcon LampIcon();

// The glyph of a kind button: the picture file when it can be read, else a tick for a kind
// that is chosen and an empty box for one that is not.
QPixmap KindGlyph(const std::string& file, bool down);

} // namespace panel
