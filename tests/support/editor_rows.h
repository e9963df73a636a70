#pragma once
// The set-point editor's row of a set point, found by the number its check box shows.
#include "panel/SetupEditor.h"

#include <algorithm>
#include <cstddef>

namespace paneltest {

inline std::size_t Row(int n) {
    const auto it = std::ranges::find(panel::kEditorRows, n, &panel::EditorRowLayout::number);
    return static_cast<std::size_t>(it - panel::kEditorRows.begin());
}

} // namespace paneltest
