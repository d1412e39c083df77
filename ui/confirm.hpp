// The one yes/no confirmation of the window: a title, an optional text, "Отмена" and one action button.
// It opens on the window's dialog stack, so a confirm asked from a dialog opens above it; the action
// runs once, after the confirm has closed, and never when it is cancelled.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace wemb::ui {

struct Ask {
    QString title;
    // Shown under the title; none shows the title alone.
    std::optional<QString> text;
    // The action button's label, already translated.
    QString action;
    // The action destroys or loses something: the danger style in place of the primary one.
    bool danger = false;
    std::function<void()> run;
};

// What Confirm.qml draws; it lives as long as its dialog.
class Confirmation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by ui::ask")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(bool hasText READ has_text CONSTANT)
    Q_PROPERTY(QString action READ action CONSTANT)
    Q_PROPERTY(bool danger READ danger CONSTANT)

public:
    Confirmation(QQuickWindow *window, Ask ask);

    QString title() const { return ask_.title; }
    QString text() const { return ask_.text.value_or(QString()); }
    bool has_text() const { return ask_.text.has_value(); }
    QString action() const { return ask_.action; }
    bool danger() const { return ask_.danger; }

    // The action button: the confirm closes, then the action runs (once, even for a double click).
    Q_INVOKABLE void confirm();
    // "Отмена": the confirm closes and the action is let go of.
    Q_INVOKABLE void cancel();

    // The dialog showing this confirmation.
    QPointer<QObject> dialog;

private:
    void close();

    QPointer<QQuickWindow> window_;
    Ask ask_;
};

// Opens the confirm over the window's current dialogs; the dialog, or none when the window shows no
// root.
QObject *ask(QQuickWindow *window, Ask ask);

// Closes `dialog` wherever it stands in the window's stack (normally at its top); nothing once it is gone.
void close_dialog(QQuickWindow *window, QObject *dialog);

} // namespace wemb::ui
