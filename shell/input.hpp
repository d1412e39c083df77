// A text input of the main window as the shell sees it: its text, cursor and selection, placeholder and
// focus, with the events a view reports (the user changed the text, Enter, focus gained or lost). Text
// that the shell itself puts in is silent: it raises no change event.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wemb::shell {

class TextInput : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("inputs belong to the shell")
    Q_PROPERTY(QString text READ text NOTIFY text_changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY placeholder_changed)
    Q_PROPERTY(int maxRows READ max_rows CONSTANT)

public:
    // A single-line input, or a multi-line one that grows up to `max_rows` rows.
    explicit TextInput(int max_rows = 1, QObject *parent = nullptr);

    QString text() const { return text_; }
    QString placeholder() const { return placeholder_; }
    int max_rows() const { return max_rows_; }
    // The head of the selection (where the text cursor is), and the selection's ends in UTF-16 units.
    int cursor() const { return cursor_; }
    int selection_start() const { return std::min(cursor_, anchor_); }
    int selection_end() const { return std::max(cursor_, anchor_); }
    bool focused() const { return focused_; }

    void set_placeholder(const QString &placeholder);
    // Replaces the whole text silently, the cursor at `cursor`.
    void set_text(const QString &text, int cursor = 0);
    // Replaces [from, to) silently and puts the cursor after the new text.
    void replace(int from, int to, const QString &with);
    // Selects [start, end) with the cursor at `end`.
    void select(int start, int end);
    // Asks the view for the keyboard focus.
    void focus();

    // --- Reported by the view ----------------------------------------------------------------------
    // The user changed the text; the change event follows.
    Q_INVOKABLE void edited(const QString &text, int cursor);
    // The cursor moved or the selection changed (`anchor` is the selection's other end).
    Q_INVOKABLE void moved(int cursor, int anchor);
    // Enter was pressed, with Shift or the secondary modifier (Ctrl).
    Q_INVOKABLE void enter(bool shift, bool secondary);
    Q_INVOKABLE void focus_changed(bool focused);

Q_SIGNALS:
    void text_changed();
    void placeholder_changed();
    // The events of the input.
    void changed_by_user();
    void entered(bool shift, bool secondary);
    void focused_changed(bool focused);
    // For the view: take the focus; show this selection.
    void focus_requested();
    void selection_requested(int cursor, int anchor);

private:
    QString text_;
    QString placeholder_;
    int max_rows_;
    int cursor_ = 0;
    int anchor_ = 0;
    bool focused_ = false;
};

} // namespace wemb::shell

namespace wemb::shell::members {

// The longest member search, in characters.
inline constexpr qsizetype kQueryMost = 64;
// The typed member search as it is sent (the members column's input): trimmed, then cut to its first
// `kQueryMost` characters.
QString member_query(const QString &typed);

} // namespace wemb::shell::members
