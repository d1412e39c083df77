// The shell's own entities (the home page, the dock, the chat column, the timeline, ...): each exists
// once per shell as a child of it, made on first use, and QML reaches it through a singleton door.
#pragma once

#include "shell/shell.hpp"

#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>

#include <utility>

namespace wemb::shell {

// The shell's child entity of type T, made with `args` after the shell on first use. A non-empty `name`
// tells apart several children of one type (the chat's timeline and the thread's).
template <class T, class... Args> T &entity_of(Shell &shell, const QString &name = {}, Args &&...args) {
    if (auto *found = shell.findChild<T *>(name, Qt::FindDirectChildrenOnly))
        return *found;
    return *new T(shell, std::forward<Args>(args)...);
}

// The shell that `object` is or lives under (QML passes the shell or one of its entities); null for none.
Shell *shell_of(QObject *object);

namespace detail {
template <class T> T *pointer(T &entity) {
    return &entity;
}
template <class T> T *pointer(T *entity) {
    return entity;
}
} // namespace detail

// A QML door's lookup: `of` applied to the shell of `object`, null without one. The entity stays owned by
// its shell; QML's collector never takes it.
template <class Of> auto entity_for_qml(QObject *object, Of of) {
    Shell *shell = shell_of(object);
    decltype(detail::pointer(of(*shell))) entity = nullptr;
    if (shell == nullptr)
        return entity;
    entity = detail::pointer(of(*shell));
    QQmlEngine::setObjectOwnership(entity, QQmlEngine::CppOwnership);
    return entity;
}

// What a view object's `changed()` tells QML: the values of the properties that it notifies. An object
// that redraws at every store change emits only when one of them differs, so that QML does not rebuild
// its rows for a change that is not theirs (a rebuild between a press and its release loses the click).
class Shown {
public:
    // Whether those properties of `object` differ from the last call's (always at the first call).
    bool differ(const QObject &object);

private:
    std::optional<QVariantList> last_;
};

} // namespace wemb::shell
