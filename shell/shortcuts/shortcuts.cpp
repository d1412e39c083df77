#include "shell/shortcuts/shortcuts.hpp"

#include "model/store_text.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariantMap>

namespace wemb::shell {

namespace shortcuts {

std::vector<Row> rows() {
    using store::text::tr;
    return {
        {QStringLiteral("Ctrl K"), tr("Найти чат")},
        {QStringLiteral("Ctrl F"), tr("Найти в чате")},
        {QStringLiteral("Ctrl N"), tr("Новый чат")},
        {QStringLiteral("Alt ↑ / Alt ↓"), tr("Предыдущий или следующий чат")},
        {QStringLiteral("Alt Shift ↑ / ↓"), tr("Ближайший чат с непрочитанным")},
        {QStringLiteral("↑ в пустом поле"), tr("Изменить своё последнее сообщение")},
        {QStringLiteral("Enter"), tr("Отправить")},
        {QStringLiteral("Shift Enter"), tr("Новая строка")},
        {QStringLiteral("Esc"), tr("Отменить ответ, правку или поиск")},
        {QStringLiteral("Ctrl ,"), tr("Настройки")},
        {QStringLiteral("Ctrl /"), tr("Сочетания клавиш")},
    };
}

} // namespace shortcuts

QVariantList Shell::shortcut_rows() const {
    QVariantList out;
    for (const auto &r : shortcuts::rows())
        out.push_back(
            QVariantMap{{QStringLiteral("keys"), r.keys}, {QStringLiteral("description"), r.description}});
    return out;
}

void Shell::show_shortcuts() {
    auto *root = ui::RootItem::of(context_.window);
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    if (!shortcuts_dialog_)
        shortcuts_dialog_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/shortcuts/ShortcutsDialog.qml")));
    root->dialogs()->open(shortcuts_dialog_.get(), {{QStringLiteral("shell"), QVariant::fromValue(this)}});
}

} // namespace wemb::shell
