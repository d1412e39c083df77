// The entries of the sidebar's context menus (a chat, a folder tab, the chats heading), built from the
// window's menu blocks. QML draws a list of entries as it is; choosing one hands its action
// and arguments back to the sidebar.
#pragma once

#include "model/lists.hpp"
#include "proto/records.hpp"
#include "shell/menus.hpp"
#include "shell/sidebar/listing.hpp"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::sidebar {

namespace v1 = wemb_proto::v1;

// The menus' building blocks, shared with the other areas' menus.
using menus::chat_mark;
using menus::Entry;
using menus::menu_item;
using menus::menu_separator;
using menus::separate;
using menus::submenu;

// What an entry of the sidebar's menus (a chat's, a tab's, the heading's, a community's and a section's)
// does; QML hands it back to the sidebar as the entry carries it.
namespace menu_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(SidebarAction)
enum class Action {
    // A chat's.
    Pin,
    Mute,
    Read,
    Unread,
    Archive,
    Folder,
    NewFolder,
    AutoDelete,
    Block,
    Report,
    Delete,
    Leave,
    // A tab's and the heading's.
    EditFolder,
    DeleteFolder,
    ReadChats,
    Order,
    // A community's: its notifications, then its tools.
    NotifyLevel,
    NotifyMuted,
    NotifySuppressAll,
    NotifySuppressRoles,
    AskInvite,
    NewChannel,
    NewCategory,
    ShowRoles,
    EditCommunity,
    ChangeCommunityPhoto,
    RemoveCommunityPhoto,
    EditRules,
    EditAutomod,
    ShowSpaceBanned,
    ShowAudit,
    PickRoles,
    EditNickname,
    CopyCommunityLink,
    AskDeleteCommunity,
    ReportCommunity,
    AskLeaveCommunity,
    // A section's.
    SectionNotify,
    AddChannel,
    EditSection,
    SectionPermissions,
    MoveSection,
    AskDeleteSection,
};
Q_ENUM_NS(Action)
} // namespace menu_action
using menu_action::Action;

// The auto-delete lengths the menu offers, in seconds.
inline constexpr std::uint32_t kAutoDelete[] = {0, 86400, 604800, 2592000};

std::vector<Entry> chat_menu(const store::Chat &chat, const std::vector<Folder> &folders,
                             const store::Connection &connection, bool reports);
// `unread`: the tab's unread chats, which its "Прочитать все" marks read.
std::vector<Entry> tab_menu(const TabInfo &tab, std::size_t folder_count,
                            const std::vector<std::int64_t> &unread);
std::vector<Entry> heading_menu(const std::vector<std::int64_t> &unread);

} // namespace wemb::shell::sidebar
