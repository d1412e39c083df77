/*
 * Wraps menu entries in variants for QML, a submenu's own entries only when that property is read.
 */
#include "ui/entries.hpp"

namespace wemb::ui {

QVariantList MenuEntry::entries_list() const {
    return menu_entries(entries);
}

QVariantList menu_entries(const std::vector<MenuEntry> &entries) {
    QVariantList out;
    out.reserve(qsizetype(entries.size()));
    // Each variant holds a copy, so later edits to the vector don't reach it.
    for (const auto &entry : entries)
        out.push_back(QVariant::fromValue(entry));
    return out;
}

} // namespace wemb::ui
