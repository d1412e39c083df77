// The dialogs and popups of one folder of the shell's QML files, each file's component made once per
// owner.
#pragma once

#include <QQmlComponent>
#include <QQuickWindow>
#include <QString>
#include <QVariantMap>

#include "ui/enums.hpp"
#include "ui/looks.hpp"

#include <map>
#include <memory>

namespace wemb::shell {

using Components = std::map<QString, std::unique_ptr<QQmlComponent>>;

// The component of `file` in the shell's QML folder `folder` ("home", "groups", ...), made with `engine`
// into `cache` on first use.
QQmlComponent &component_of(Components &cache, QQmlEngine &engine, const QString &folder,
                            const QString &file);

// A button of a dialog whose buttons the area lists, as {id, label, style, action}: its name, label,
// ButtonStyle and the action it hands back, a value of the area's enum; a cancelling one hands back -1,
// which names no action.
QVariantMap dialog_button(const QString &id, const QString &label, ui::button_style::Style style);
template <ui::Enum Action>
QVariantMap dialog_button(const QString &id, const QString &label, ui::button_style::Style style,
                          Action action) {
    QVariantMap button = dialog_button(id, label, style);
    button.insert(QStringLiteral("action"), int(action));
    return button;
}

// Opens that file's dialog with its properties on the window's stack; none without a window root.
QObject *open_dialog(QQuickWindow *window, Components &cache, const QString &folder, const QString &file,
                     const QVariantMap &properties);

} // namespace wemb::shell
