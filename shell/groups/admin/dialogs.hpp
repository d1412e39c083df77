// What the administration dialogs share: opening a dialog of this folder with its entity, the window's
// notifications, closing the topmost dialog, and the entity that answers come back on.
#pragma once

#include "shell/groups/groups.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

namespace wemb::shell::group_admin {

inline void toast(Shell *shell, const QString &text, ui::Toasts::Kind kind) {
    if (shell == nullptr)
        return;
    if (auto *root = ui::RootItem::of(shell->window()))
        root->toasts()->push(text, kind);
}

inline void close_top(Shell *shell) {
    if (shell != nullptr)
        if (auto *root = ui::RootItem::of(shell->window()))
            root->dialogs()->close_top();
}

// Closes the topmost `n` dialogs.
inline void close_dialogs(Shell *shell, int n) {
    if (shell != nullptr)
        if (auto *root = ui::RootItem::of(shell->window()))
            root->dialogs()->close(n);
}

// The group views' entity: what a request's answer comes back on, so that it is dropped with the window
// and not with the dialog.
inline QObject *home(Shell *shell) {
    return shell != nullptr ? static_cast<QObject *>(&group::Groups::of(*shell)) : nullptr;
}

// Opens `file` of `folder` with `entity` as its property `name`; the entity then goes with the dialog.
template <class E>
E *opened(Shell &shell, std::unique_ptr<E> entity, const QString &file, const QString &name,
          const QString &folder = QStringLiteral("groups/admin")) {
    QQmlEngine::setObjectOwnership(entity.get(), QQmlEngine::CppOwnership);
    QObject *dialog =
        group::Groups::of(shell).open_dialog(file, {{name, QVariant::fromValue(entity.get())}}, folder);
    if (dialog == nullptr)
        return nullptr;
    E *made = entity.release();
    made->setParent(dialog);
    return made;
}

template <class T> QVariantList variants(const std::vector<T> &items) {
    QVariantList out;
    for (const auto &i : items)
        out.push_back(QVariant::fromValue(i));
    return out;
}

} // namespace wemb::shell::group_admin

namespace wemb::shell::group_exceptions {

// A failure text as the window's error notification.
inline void told(Shell *shell, const QString &text) {
    group_admin::toast(shell, text, ui::Toasts::Kind::Error);
}

} // namespace wemb::shell::group_exceptions
