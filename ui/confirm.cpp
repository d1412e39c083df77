/*
 * Opens a confirm on the root's dialog stack and ties its action to the dialog's life. confirm()
 * and cancel() both empty the stored action before they close through close_dialog(), so a second
 * call of either finds nothing to run.
 */
#include "ui/confirm.hpp"

#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace wemb::ui {

Confirmation::Confirmation(QQuickWindow *window, Ask ask) : window_(window), ask_(std::move(ask)) {}

void Confirmation::confirm() {
    if (!ask_.run)
        return;
    // Taken out first: the confirm (and this object with it) may be gone once the action has run.
    auto run = std::move(ask_.run);
    ask_.run = nullptr;
    close();
    run();
}

void Confirmation::cancel() {
    ask_.run = nullptr;
    close();
}

void Confirmation::close() {
    close_dialog(window_, dialog);
}

void close_dialog(QQuickWindow *window, QObject *dialog) {
    auto *root = RootItem::of(window);
    if (root == nullptr || dialog == nullptr)
        return;
    // close_top() takes the dialog off the stack at once; one lower down gets only its own
    // close(), so those above it stay open.
    if (root->dialogs()->top() == dialog)
        root->dialogs()->close_top();
    else
        QMetaObject::invokeMethod(dialog, "close");
}

QObject *ask(QQuickWindow *window, Ask ask) {
    auto *root = RootItem::of(window);
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return nullptr;
    auto state = std::make_unique<Confirmation>(window, std::move(ask));
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    auto *component =
        new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Ui/Confirm.qml")), state.get());
    QObject *dialog = root->dialogs()->open(
        component, {{QStringLiteral("confirmation"), QVariant::fromValue(state.get())}});
    // The record is still owned here and the component is its child, so returning deletes both.
    if (dialog == nullptr)
        return nullptr;
    state->dialog = dialog;
    // The record and its action go with the dialog.
    state.release()->setParent(dialog);
    return dialog;
}

} // namespace wemb::ui
