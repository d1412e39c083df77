// A menu as data: the area builds its entries in C++ and EntriesMenu.qml draws them; a chosen entry goes
// back to the area whole.
#pragma once

#include <vector>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace wemb::ui {

struct MenuEntry {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(bool checked MEMBER checked)
    Q_PROPERTY(int action MEMBER action)
    Q_PROPERTY(QVariantMap args MEMBER args)
    Q_PROPERTY(QVariantList entries READ entries_list)

public:
    // Action: an entry in the text colour. Destructive: one in the danger colour. Check: an entry with a
    // check mark while `checked`. Heading: a caption over the entries after it. Separator: a hairline.
    // Submenu: opens `entries`. Report: the kit's report submenu. Custom: drawn by the menu's own
    // component for it (a slider). A menu may draw its headings in its own look.
    enum class Kind { Action, Destructive, Check, Heading, Separator, Submenu, Report, Custom };
    Q_ENUM(Kind)

    Kind kind = Kind::Action;
    // The entry's objectName.
    QString id{};
    QString text{};
    QString icon{};
    bool enabled = true;
    bool checked = false;
    // What choosing it does: a value of the area's own enum of actions (none: -1), with its arguments.
    // QML hands the number back as it is; the area reads it with `enum_of`.
    int action = -1;
    QVariantMap args{};
    std::vector<MenuEntry> entries{};

    QVariantList entries_list() const;
    bool operator==(const MenuEntry &) const = default;
};

// The entries as EntriesMenu's `entries`.
QVariantList menu_entries(const std::vector<MenuEntry> &entries);

namespace menu_entry_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::ui::MenuEntry)
QML_NAMED_ELEMENT(EntryKind)
} // namespace menu_entry_qml

} // namespace wemb::ui
