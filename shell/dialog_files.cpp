#include "shell/dialog_files.hpp"

#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell {

QVariantMap dialog_button(const QString &id, const QString &label, ui::button_style::Style style) {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("label"), label},
            {QStringLiteral("style"), int(style)},
            {QStringLiteral("action"), -1}};
}

QQmlComponent &component_of(Components &cache, QQmlEngine &engine, const QString &folder,
                            const QString &file) {
    auto &component = cache[folder + QLatin1Char('/') + file];
    if (!component) {
        // Each area's files lie in its own module, Wemb.Shell.<Area>: "communities/overrides" names the
        // folder overrides/ of Wemb/Shell/Communities/.
        QString path = folder;
        if (!path.isEmpty())
            path[0] = path[0].toUpper();
        component = std::make_unique<QQmlComponent>(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/") + path + QLatin1Char('/') + file));
    }
    return *component;
}

QObject *open_dialog(QQuickWindow *window, Components &cache, const QString &folder, const QString &file,
                     const QVariantMap &properties) {
    auto *root = ui::RootItem::of(window);
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return nullptr;
    return root->dialogs()->open(&component_of(cache, *engine, folder, file), properties);
}

} // namespace wemb::shell
