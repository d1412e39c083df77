/*
 * Turns a chat, a folder tab or a list of unread ids into the entries of a context menu. The
 * builders only read their arguments and return a new list: an entry carries an action and a map
 * of arguments, and nothing is carried out here. What does not apply to a chat or tab at all is
 * left out, while what applies but cannot be done now stays in the list with a false condition as
 * its last argument. The limits on folders and the unread test come from the listing code, so the
 * menus and the list go by the same rules.
 */
#include "shell/sidebar/menus.hpp"

#include "model/store_text.hpp"
#include "shell/ids.hpp"

#include <algorithm>

namespace wemb::shell::sidebar {

using store::text::tr;

namespace {

// Ids travel as text because a view's number is a double: 9007199254740993 would come back as
// 9007199254740992 and name another chat.
QVariantMap chat_args(const store::Chat &chat) {
    return {{QStringLiteral("chat"), view_text(chat.id)}, {QStringLiteral("name"), chat.name}};
}

// Labels the lengths in kAutoDelete. Only three have a case, and 2592000 (30 days) falls to the
// default, so a length added to that list needs its own case here or it reads as a month.
QString auto_delete_label(std::uint32_t seconds) {
    switch (seconds) {
    case 0:
        return tr("Выключено");
    case 86400:
        return tr("1 день");
    case 604800:
        return tr("1 неделя");
    default:
        return tr("1 месяц");
    }
}

} // namespace

std::vector<Entry> chat_menu(const store::Chat &chat, const std::vector<Folder> &folders,
                             const store::Connection &connection, bool reports) {
    std::vector<Entry> menu;
    const QVariantMap args = chat_args(chat);
    // Both forms send the same action with the same arguments; only the entry's id, text and icon
    // tell pinning from unpinning. Mute and Archive work the same way, while reading has two
    // separate actions.
    menu.push_back(chat.is_pinned ? menu_item("chat-unpin", tr("Открепить"), "pin-off", Action::Pin, args)
                                  : menu_item("chat-pin", tr("Закрепить"), "pin", Action::Pin, args));
    // The saved chat's menu ends here, so nothing below has to allow for it.
    if (chat.is_saved)
        return menu;
    menu.push_back(chat.is_muted
                       ? menu_item("chat-unmute", tr("Включить звук"), "bell", Action::Mute, args)
                       : menu_item("chat-mute", tr("Выключить звук"), "bell-off", Action::Mute, args));
    menu.push_back(has_unread(chat) ? menu_item("chat-read", tr("Пометить как прочитанное"), "check-check",
                                                Action::Read, args)
                                    : menu_item("chat-unread", tr("Пометить как непрочитанное"),
                                                "message-square-dot", Action::Unread, args));
    menu.push_back(
        chat.is_archived
            ? menu_item("chat-unarchive", tr("Вернуть из архива"), "archive-restore", Action::Archive, args)
            : menu_item("chat-archive", tr("Архивировать"), "archive", Action::Archive, args));

    Entry in_folders = submenu("chat-folders", tr("Добавить в папку"), "folder-plus");
    for (const auto &folder : folders) {
        // Looks in the folder's own list of chats rather than asking in_folder, which also heeds
        // exclusions: the tick shows what choosing the entry would change.
        const bool in = std::find(folder.conversation_ids.begin(), folder.conversation_ids.end(), chat.id) !=
                        folder.conversation_ids.end();
        const std::size_t size = folder.conversation_ids.size();
        // A chat can be taken out unless it is the folder's only one, and put in while the folder
        // is below its limit. With 100 chats a listed chat can still leave (100 != 1) but a new
        // one cannot enter; with 99 it can.
        Entry e = menu_item(
            QStringLiteral("chat-folder-%1").arg(folder.id), folder.name, QString(), Action::Folder,
            {{QStringLiteral("chat"), view_text(chat.id)}, {QStringLiteral("folder"), view_text(folder.id)}},
            in ? size != 1 : size < kFolderChats);
        e.kind = Entry::Kind::Check;
        e.checked = in;
        in_folders.entries.push_back(std::move(e));
    }
    // Without folders the submenu holds just the new-folder entry, and a line above it would
    // divide nothing.
    if (!folders.empty())
        separate(in_folders.entries);
    // Carries the chat along, unlike the tab menu's entry of the same action, which has no
    // arguments. It is available with 9 folders and not with 10.
    in_folders.entries.push_back(menu_item("chat-new-folder", tr("Новая папка…"), "folder-plus",
                                           Action::NewFolder, {{QStringLiteral("chat"), view_text(chat.id)}},
                                           folders.size() < kMostFolders));
    menu.push_back(std::move(in_folders));

    if (!chat.is_group && connection.has("auto_delete")) {
        Entry timer = submenu("chat-auto-delete", tr("Автоудаление"), "timer");
        // A chat with no timer set counts as 0, so the "off" entry is ticked. A length outside
        // kAutoDelete, say 3600, leaves all of them unticked.
        const std::uint32_t now = chat.auto_delete.value_or(0);
        for (const std::uint32_t seconds : kAutoDelete) {
            // The seconds stay a number: 32 bits fit a double exactly, so they need no text form
            // as the ids do.
            Entry e = menu_item(QStringLiteral("auto-delete-%1").arg(seconds), auto_delete_label(seconds),
                                QString(), Action::AutoDelete,
                                {{QStringLiteral("chat"), view_text(chat.id)},
                                 {QStringLiteral("seconds"), QVariant::fromValue<quint32>(seconds)}});
            e.kind = Entry::Kind::Check;
            e.checked = seconds == now;
            timer.entries.push_back(std::move(e));
        }
        menu.push_back(std::move(timer));
    }
    // The peer is tested before it is dereferenced; a chat without one gets no block entry.
    if (!chat.is_group && chat.peer) {
        // Names the person, not the chat, and `block` is the state wanted: false for someone
        // blocked now, true otherwise.
        QVariantMap block{{QStringLiteral("person"), view_text(*chat.peer)},
                          {QStringLiteral("name"), chat.name},
                          {QStringLiteral("block"), !chat.blocked}};
        menu.push_back(
            chat.blocked ? menu_item("chat-unblock", tr("Разблокировать"), "user-check", Action::Block, block)
                         : menu_item("chat-block", tr("Заблокировать"), "ban", Action::Block, block));
    }
    if (reports) {
        Entry report = menu_item("chat-report", tr("Пожаловаться"), QString(), Action::Report, args);
        report.kind = Entry::Kind::Report;
        menu.push_back(std::move(report));
    }
    separate(menu);
    // Leaving or deleting comes last, after the separator, so that it stands apart from the
    // everyday entries.
    Entry last = chat.is_group
                     ? menu_item("chat-leave", tr("Покинуть группу"), "log-out", Action::Leave, args)
                     : menu_item("chat-delete", tr("Удалить чат"), "trash", Action::Delete, args);
    last.kind = Entry::Kind::Destructive;
    menu.push_back(std::move(last));
    return menu;
}

// `folder_count` is needed only for the new-folder limit; the tab's own place among the folders is
// already worked out in `tab.left` and `tab.right`.
std::vector<Entry> tab_menu(const TabInfo &tab, std::size_t folder_count,
                            const std::vector<std::int64_t> &unread) {
    std::vector<Entry> menu;
    // Built before the branch because both kinds of tab end with it; each path moves it into the
    // menu once.
    Entry create = menu_item("tab-new-folder", tr("Новая папка"), "folder-plus", Action::NewFolder, {},
                             folder_count < kMostFolders);
    // A tab without a folder has nothing to edit, delete or move, so its menu is this one entry.
    if (!tab.folder) {
        menu.push_back(std::move(create));
        return menu;
    }
    const QVariantMap folder{{QStringLiteral("folder"), view_text(tab.folder->id)}};
    auto ids = [](const std::vector<std::int64_t> &list) {
        QVariantList out;
        for (const auto id : list)
            out.push_back(view_text(id));
        return out;
    };
    menu.push_back(menu_item("tab-edit", tr("Изменить папку"), "pencil", Action::EditFolder, folder));
    Entry remove = menu_item("tab-delete", tr("Удалить папку"), "trash", Action::DeleteFolder, folder);
    remove.kind = Entry::Kind::Destructive;
    menu.push_back(std::move(remove));
    menu.push_back(menu_item("tab-read", tr("Прочитать все"), "check-check", Action::ReadChats,
                             {{QStringLiteral("chats"), ids(unread)}}, !unread.empty()));
    menu.push_back(menu_separator());
    // Sends the whole new order, not a direction: with folders 1, 2, 3 the menu of 2 carries 2, 1,
    // 3 here and 1, 3, 2 for the right. At an end there is no order; the empty list only fills the
    // argument and the condition is false.
    menu.push_back(menu_item("tab-left", tr("Левее"), "arrow-left", Action::Order,
                             {{QStringLiteral("order"), ids(tab.left.value_or(std::vector<std::int64_t>{}))}},
                             tab.left.has_value()));
    menu.push_back(
        menu_item("tab-right", tr("Правее"), "arrow-right", Action::Order,
                  {{QStringLiteral("order"), ids(tab.right.value_or(std::vector<std::int64_t>{}))}},
                  tab.right.has_value()));
    menu.push_back(menu_separator());
    menu.push_back(std::move(create));
    return menu;
}

// The chats are fixed when the menu is built: one that becomes unread while it is open is not in
// the list.
std::vector<Entry> heading_menu(const std::vector<std::int64_t> &unread) {
    QVariantList ids;
    for (const auto id : unread)
        ids.push_back(view_text(id));
    return {menu_item("heading-read", tr("Прочитать все"), "check-check", Action::ReadChats,
                      {{QStringLiteral("chats"), ids}}, !unread.empty())};
}

} // namespace wemb::shell::sidebar
