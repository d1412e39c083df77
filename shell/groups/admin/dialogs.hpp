// What the administration dialogs share: opening a dialog of this folder with its entity, the window's
// notifications, closing the topmost dialog, and the entity that answers come back on.
#pragma once

#include "shell/groups/groups.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <optional>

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

// The answer to a form's save: success closes the form; a refusal lets it save again and shows the
// server's text in the form's `failure` member.
template <class Form> auto close_when_saved(Shell *shell, Form *form, std::optional<QString> Form::*failure) {
    return [shell = QPointer<Shell>(shell), self = QPointer<Form>(form), failure](store::Ack ack) {
        if (!self)
            return;
        if (ack) {
            close_dialogs(shell, 1);
            return;
        }
        self->saving = false;
        (*self).*failure = ack.error();
        self->redraw();
    };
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
