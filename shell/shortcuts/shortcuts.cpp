/*
 * Lists the main window's keyboard shortcuts in the language in force and shows them in a QML
 * dialog. The dialog is opened on the root item of the shell's window and receives this object as
 * its `shortcuts` property, through which it can call back for the rows. The table is display
 * text: no key is bound here.
 */
#include "shell/shortcuts/shortcuts.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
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
        // The only keys with words, which an English window reads in English.
        {tr("↑ в пустом поле"), tr("Изменить своё последнее сообщение")},
        {QStringLiteral("Enter"), tr("Отправить")},
        {QStringLiteral("Shift Enter"), tr("Новая строка")},
        {QStringLiteral("Esc"), tr("Отменить ответ, правку или поиск")},
        {QStringLiteral("Ctrl ,"), tr("Настройки")},
        {QStringLiteral("Ctrl /"), tr("Сочетания клавиш")},
    };
}

} // namespace shortcuts

namespace shortcuts {

Shortcuts::Shortcuts(Shell &shell) : QObject(&shell), shell_(shell) {}

Shortcuts::~Shortcuts() = default;

Shortcuts &Shortcuts::of(Shell &shell) {
    return entity_of<Shortcuts>(shell);
}

QVariantList Shortcuts::rows_list() const {
    QVariantList out;
    for (const auto &r : rows())
        out.push_back(
            QVariantMap{{QStringLiteral("keys"), r.keys}, {QStringLiteral("description"), r.description}});
    return out;
}

// Does nothing while the window has no root item, or that item has no QML engine.
void Shortcuts::show() {
    auto *root = ui::RootItem::of(shell_.window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    // The component needs the engine, so it is made at the first opening and reused afterwards.
    if (!dialog_)
        dialog_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Shortcuts/ShortcutsDialog.qml")));
    // Keeps the QML engine from garbage-collecting this object, which belongs to the shell as its
    // child.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    root->dialogs()->open(dialog_.get(), {{QStringLiteral("shortcuts"), QVariant::fromValue(this)}});
}

} // namespace shortcuts

} // namespace wemb::shell
