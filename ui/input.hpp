// The rules of the multi-line text input: Enter sends, Shift+Enter breaks the line, Tab moves on and
// Ctrl+Tab types a tab, and the box grows with its lines up to a number of rows, then scrolls. Enter
// alone presses the control the keyboard is on.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

namespace input {
// Whether Enter with these modifiers sends the text (else it breaks the line).
bool enter_sends(Qt::KeyboardModifiers modifiers);
// Whether Tab with these modifiers types a tab character in a text, rather than moving the keyboard on.
bool tab_types(Qt::KeyboardModifiers modifiers);
// Whether the key is Enter (either one, the keypad's too) without a modifier.
bool plain_enter(int key, Qt::KeyboardModifiers modifiers);
// The box's height for `lines` laid-out lines, showing at most `max_rows` of them.
double height(int lines, int max_rows, double line_height, double padding);
} // namespace input

class Input : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE bool enterSends(int modifiers) const {
        return input::enter_sends(Qt::KeyboardModifiers(modifiers));
    }
    Q_INVOKABLE bool tabTypes(int modifiers) const {
        return input::tab_types(Qt::KeyboardModifiers(modifiers));
    }
    Q_INVOKABLE bool plainEnter(int key, int modifiers) const {
        return input::plain_enter(key, Qt::KeyboardModifiers(modifiers));
    }
    Q_INVOKABLE double height(int lines, int max_rows, double line_height, double padding) const {
        return input::height(lines, max_rows, line_height, padding);
    }
};

} // namespace wemb::ui
