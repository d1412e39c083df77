#include "shell/dialog_files.hpp"

#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell {

QQmlComponent &component_of(Components &cache, QQmlEngine &engine, const QString &folder,
                            const QString &file) {
    auto &component = cache[folder + QLatin1Char('/') + file];
    if (!component)
        component = std::make_unique<QQmlComponent>(
            &engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/") + folder + QLatin1Char('/') + file));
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
