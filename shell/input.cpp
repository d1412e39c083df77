#include "shell/input.hpp"

#include <algorithm>

namespace wemb::shell {

TextInput::TextInput(int max_rows, QObject *parent) : QObject(parent), max_rows_(std::max(1, max_rows)) {}

void TextInput::set_placeholder(const QString &placeholder) {
    if (placeholder == placeholder_)
        return;
    placeholder_ = placeholder;
    Q_EMIT placeholder_changed();
}

void TextInput::set_text(const QString &text, int cursor) {
    cursor = std::clamp(cursor, 0, int(text.size()));
    const bool same = text == text_;
    text_ = text;
    cursor_ = anchor_ = cursor;
    // The view reports its own cursor (at the start of the new text) while it takes the text: the cursor
    // asked for is the one given here.
    if (!same)
        Q_EMIT text_changed();
    cursor_ = anchor_ = cursor;
    Q_EMIT selection_requested(cursor, cursor);
}

void TextInput::replace(int from, int to, const QString &with) {
    from = std::clamp(from, 0, int(text_.size()));
    to = std::clamp(to, from, int(text_.size()));
    QString next = text_;
    next.replace(from, to - from, with);
    set_text(next, from + int(with.size()));
}

void TextInput::select(int start, int end) {
    anchor_ = std::clamp(start, 0, int(text_.size()));
    cursor_ = std::clamp(end, 0, int(text_.size()));
    Q_EMIT selection_requested(cursor_, anchor_);
}

void TextInput::focus() {
    Q_EMIT focus_requested();
}

void TextInput::edited(const QString &text, int cursor) {
    if (text == text_)
        return;
    text_ = text;
    cursor_ = anchor_ = std::clamp(cursor, 0, int(text.size()));
    Q_EMIT text_changed();
    Q_EMIT changed_by_user();
}

void TextInput::moved(int cursor, int anchor) {
    cursor_ = std::clamp(cursor, 0, int(text_.size()));
    anchor_ = std::clamp(anchor, 0, int(text_.size()));
}

void TextInput::enter(bool shift, bool secondary) {
    Q_EMIT entered(shift, secondary);
}

void TextInput::focus_changed(bool focused) {
    if (focused == focused_)
        return;
    focused_ = focused;
    Q_EMIT focused_changed(focused);
}

} // namespace wemb::shell

namespace wemb::shell::members {

QString member_query(const QString &typed) {
    auto points = typed.trimmed().toUcs4();
    if (points.size() > kQueryMost)
        points.resize(kQueryMost);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.data()), points.size());
}

} // namespace wemb::shell::members
