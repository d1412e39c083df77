#include "shell/menus.hpp"

namespace wemb::shell::menus {

Entry menu_item(QString id, QString label, QString icon, QString action, QVariantMap args, bool enabled) {
    Entry e;
    e.id = std::move(id);
    e.text = std::move(label);
    e.icon = std::move(icon);
    e.action = std::move(action);
    e.args = std::move(args);
    e.enabled = enabled;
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

std::optional<std::pair<store::ChatFlag, bool>> chat_change(const QString &action, const store::Chat &chat) {
    using store::ChatFlag;
    if (action == u"pin")
        return std::pair{ChatFlag::Pinned, !chat.is_pinned};
    if (action == u"mute")
        return std::pair{ChatFlag::Muted, !chat.is_muted};
    if (action == u"read")
        return std::pair{ChatFlag::Read, true};
    if (action == u"unread")
        return std::pair{ChatFlag::Unread, true};
    if (action == u"archive")
        return std::pair{ChatFlag::Archived, !chat.is_archived};
    return std::nullopt;
}

} // namespace wemb::shell::menus
