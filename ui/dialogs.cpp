/*
 * Keeps the open dialogs in a vector whose last entry is the top one, as guarded pointers that
 * turn null when a dialog is deleted elsewhere. open() creates, parents and connects a dialog
 * before showing it. close_top() takes it off the vector before calling its close(), and the
 * closed() signal then leads to dialog_closed(), which deletes it. forget() removes dialogs that
 * close or die by themselves, and reports a new count only when the vector shrank.
 */
#include "ui/dialogs.hpp"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <cstdio>

namespace wemb::ui {

DialogStack::DialogStack(QQuickItem &host, QObject *parent) : QObject(parent), host_(host) {}

DialogStack::~DialogStack() {
    for (auto &dialog : dialogs_)
        delete dialog.data();
}

QObject *DialogStack::open(QQmlComponent *component, const QVariantMap &properties) {
    if (component == nullptr)
        return nullptr;
    // A component declared in QML carries the context it was written in, so its dialog can see the
    // ids around it; one made in C++ has none and takes the host's.
    QQmlContext *context = component->creationContext();
    if (context == nullptr)
        context = qmlContext(&host_);
    QObject *dialog = component->beginCreate(context);
    if (dialog == nullptr) {
        std::fprintf(stderr, "dialog does not load: %s\n", qPrintable(component->errorString()));
        return nullptr;
    }
    // Initial properties, not plain ones: only these count as set for a dialog's required properties.
    component->setInitialProperties(dialog, properties);
    dialog->setProperty("parent", QVariant::fromValue(&host_));
    dialog->setParent(this);
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    // Component.onCompleted runs here, so the properties and the parent have to be in place before
    // it.
    component->completeCreate();
    // A dialog leaves the stack once it has closed, by the stack or by a button of its own.
    const int closed = dialog->metaObject()->indexOfSignal("closed()");
    if (closed >= 0)
        connect(dialog, dialog->metaObject()->method(closed), this,
                metaObject()->method(metaObject()->indexOfSlot("dialog_closed()")));
    // Covers a dialog deleted without closing. Only its address is still usable then, and forget()
    // merely compares it.
    connect(dialog, &QObject::destroyed, this, [this, dialog] { forget(dialog); });
    dialogs_.emplace_back(dialog);
    Q_EMIT count_changed();
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

bool DialogStack::close_top() {
    while (!dialogs_.empty() && dialogs_.back().isNull())
        dialogs_.pop_back();
    if (dialogs_.empty())
        return false;
    QObject *dialog = dialogs_.back().data();
    dialogs_.pop_back();
    Q_EMIT count_changed();
    QMetaObject::invokeMethod(dialog, "close");
    return true;
}

bool DialogStack::escape() {
    while (!dialogs_.empty() && dialogs_.back().isNull())
        dialogs_.pop_back();
    if (dialogs_.empty())
        return false;
    QObject *top = dialogs_.back().data();
    // A dialog without this property gives an invalid variant and counts as escapable.
    const QVariant escapable = top->property("escapable");
    if (escapable.isValid() && !escapable.toBool()) {
        // A dialog that holds Escape may still take it as its own cancel, which asks before losing work.
        if (top->metaObject()->indexOfSignal("escaped()") >= 0)
            QMetaObject::invokeMethod(top, "escaped");
        return true;
    }
    return close_top();
}

void DialogStack::close(int n) {
    // Stops when the stack runs out: with 2 dialogs open, close(5) closes 2.
    for (int i = 0; i < n && close_top(); ++i) {
    }
}

void DialogStack::dialog_closed() {
    QObject *dialog = sender();
    forget(dialog);
    // Deferred because the dialog is still in the middle of emitting closed().
    dialog->deleteLater();
}

void DialogStack::forget(QObject *dialog) {
    const auto before = dialogs_.size();
    std::erase_if(dialogs_,
                  [dialog](const QPointer<QObject> &d) { return d.isNull() || d.data() == dialog; });
    if (dialogs_.size() != before)
        Q_EMIT count_changed();
}

} // namespace wemb::ui
