#include "shell/menus.hpp"

namespace wemb::shell::menus {

Entry menu_entry(QString id, QString label, QString icon, int action, QVariantMap args, bool enabled) {
    Entry e;
    e.id = std::move(id);
    e.text = std::move(label);
    e.icon = std::move(icon);
    e.action = action;
    e.args = std::move(args);
    e.enabled = enabled;
    return e;
}

Entry submenu(QString id, QString label, QString icon) {
    Entry e = menu_entry(std::move(id), std::move(label), std::move(icon), -1, {}, true);
    e.kind = Entry::Kind::Submenu;
    return e;
}

Entry menu_separator() {
    Entry e;
    e.kind = Entry::Kind::Separator;
    return e;
}

void separate(std::vector<Entry> &menu) {
    if (!menu.empty() && menu.back().kind != Entry::Kind::Separator)
        menu.push_back(menu_separator());
}

bool chat_mark(store::ChatFlag flag, const store::Chat &chat) {
    switch (flag) {
    case store::ChatFlag::Pinned:
        return !chat.is_pinned;
    case store::ChatFlag::Muted:
        return !chat.is_muted;
    case store::ChatFlag::Archived:
        return !chat.is_archived;
    case store::ChatFlag::Read:
    case store::ChatFlag::Unread:
        break;
    }
    return true;
}

} // namespace wemb::shell::menus
