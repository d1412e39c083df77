// The window's dialog stack: dialogs open on top of each other, are modal, and Escape (or close_top)
// closes the top one first.
#pragma once

#include <vector>

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace wemb::ui {

class DialogStack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the window root")
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    // Dialogs show over `host` (the window's root).
    explicit DialogStack(QQuickItem &host, QObject *parent = nullptr);
    ~DialogStack() override;

    // Opens the dialog that `component` makes (a Dialog of Wemb.Ui, or any Popup) on top; none when the
    // component fails to make one.
    Q_INVOKABLE QObject *open(QQmlComponent *component, const QVariantMap &properties = {});
    // Closes the top dialog; false when none is open.
    Q_INVOKABLE bool close_top();
    // Escape: closes the top dialog unless it holds Escape (its `escapable` property is false), in which
    // case the key is taken and only the dialog's `escaped()` signal, when it has one, runs; false when
    // no dialog is open.
    bool escape();
    // Closes the top `n` dialogs (an action that also leaves the dialog below its own).
    Q_INVOKABLE void close(int n);

    int count() const { return int(dialogs_.size()); }
    QObject *top() const { return dialogs_.empty() ? nullptr : dialogs_.back().data(); }

Q_SIGNALS:
    void count_changed();

private Q_SLOTS:
    void dialog_closed();

private:
    void forget(QObject *dialog);

    QQuickItem &host_;
    std::vector<QPointer<QObject>> dialogs_;
};

} // namespace wemb::ui
