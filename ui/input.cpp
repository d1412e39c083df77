/*
 * Decides by their modifiers what Enter and Tab do in a text, and sizes its box.
 */
#include "ui/input.hpp"

#include <algorithm>

namespace wemb::ui::input {

bool enter_sends(Qt::KeyboardModifiers modifiers) {
    return !modifiers.testFlag(Qt::ShiftModifier);
}

bool tab_types(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier);
}

bool plain_enter(int key, Qt::KeyboardModifiers modifiers) {
    return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// No lines still take one row; 9 lines with max_rows 6, line_height 20 and padding 8 give 128.
double height(int lines, int max_rows, double line_height, double padding) {
    const int rows = std::clamp(lines, 1, std::max(1, max_rows));
    return rows * line_height + padding;
}

} // namespace wemb::ui::input
