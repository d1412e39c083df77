// The rules of the multi-line text input: Enter sends, Shift+Enter breaks the line, and the box grows
// with its lines up to a number of rows, then scrolls.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

namespace input {
// Whether Enter with these modifiers sends the text (else it breaks the line).
bool enter_sends(Qt::KeyboardModifiers modifiers);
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
    Q_INVOKABLE double height(int lines, int max_rows, double line_height, double padding) const {
        return input::height(lines, max_rows, line_height, padding);
    }
};

} // namespace wemb::ui
