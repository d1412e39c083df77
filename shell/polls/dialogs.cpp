/*
 * Puts QML dialogs of the Polls folder on the window's dialog stack. The component of a file is
 * built on first use and found again later by its object name among the shell's children. Opening
 * a dialog for an entity takes the same path and then ties the entity to the dialog that shows it.
 */
#include "shell/polls/dialogs.hpp"

#include "shell/shell.hpp"
#include "ui/dialogs.hpp"
#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>

namespace wemb::shell::polls {

QObject *open_polls_dialog(Shell &shell, const QString &file, const QVariantMap &properties) {
    auto *root = ui::RootItem::of(shell.window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return nullptr;
    const QString name = QStringLiteral("polls/") + file;
    // One component a file, kept by the shell.
    auto *component = shell.findChild<QQmlComponent *>(name, Qt::FindDirectChildrenOnly);
    if (component == nullptr) {
        component =
            new QQmlComponent(engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Polls/") + file), &shell);
        // The lookup above depends on this name, such as "polls/PollQuestion.qml"; without it each
        // opening would add another component to the shell.
        component->setObjectName(name);
    }
    QVariantMap with = properties;
    with.insert(QStringLiteral("shell"), QVariant::fromValue(&shell));
    return root->dialogs()->open(component, with);
}

QObject *open_owning(Shell &shell, const QString &file, const char *property, QObject *entity) {
    // The entity may have no parent until the dialog exists, so this keeps the QML engine from
    // collecting it.
    QQmlEngine::setObjectOwnership(entity, QQmlEngine::CppOwnership);
    QObject *dialog =
        open_polls_dialog(shell, file, {{QString::fromLatin1(property), QVariant::fromValue(entity)}});
    if (dialog == nullptr) {
        delete entity;
        return nullptr;
    }
    entity->setParent(dialog);
    return dialog;
}

void close_if_top(Shell &shell, const QPointer<QObject> &dialog) {
    auto *root = ui::RootItem::of(shell.window());
    if (root && dialog && root->dialogs()->top() == dialog)
        root->dialogs()->close_top();
}

} // namespace wemb::shell::polls
