#include "shell/sidebar/entries.hpp"

#include <QMetaEnum>

namespace wemb::shell::sidebar {

Entries::Roles entry_roles() {
    return {
        {"kind", [](const ListRow &r) { return QVariant(int(r.kind)); }},
        {"record", [](const ListRow &r) { return QVariant::fromValue(r.row); }},
        {"note", [](const ListRow &r) { return QVariant(r.text); }},
        {"busy", [](const ListRow &r) { return QVariant(r.busy); }},
        {"key",
         [](const ListRow &r) {
             return QVariant(
                 r.row.key.isEmpty()
                     ? QString::fromLatin1(QMetaEnum::fromType<ListRow::Kind>().valueToKey(r.kind))
                     : r.row.key);
         }},
    };
}

} // namespace wemb::shell::sidebar
