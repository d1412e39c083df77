// The community side of the sidebar: the sections grouped under their categories (channels without a
// category first), the rows of the section list with collapsed categories, and the community menu's
// entries.
#pragma once

#include "model/rows.hpp"
#include "shell/communities/channels.hpp"
#include "shell/sidebar/menus.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace wemb::shell::sidebar {

struct SectionRow {
    enum class Kind { Category, Channel } kind = Kind::Channel;
    std::int64_t id = 0;
    // The element id: "category-<id>" or "section-<id>".
    QString key;
    QString name;
    QString icon;
    // The accessible label.
    QString label;
    bool collapsed = false;
    bool open = false;
    bool unread = false;
    bool voice = false;
    // "@" and the unread mentions (at most 99); empty for none.
    QString mentions;
    // "people/limit" of a voice channel with a limit; empty otherwise.
    QString occupancy;
    bool operator==(const SectionRow &) const = default;
};

// The rows of the section list: each category, and its channels unless it is collapsed (a channel that
// is unread, has mentions or is open stays).
std::vector<SectionRow> section_rows(const store::Community &community,
                                     const std::set<std::int64_t> &collapsed,
                                     std::optional<std::int64_t> open_chat);

// The context menu of a section row: a text or feed channel's notification levels under "Уведомления",
// a voice channel's heading, then for one who may manage channels the entries that add a channel to a
// category, edit the section, its permissions (with the rights to change them), move it one place and
// delete it. Empty when it offers nothing.
std::vector<Entry> section_menu(const store::Community &community, const store::Section &section);

// Why a click on a voice channel's row does not enter it: the reader may not join it, or its call is
// full and the reader is not in it (`inside`) and may not manage voice. Null where it is entered.
const char *voice_refusal(const store::Section &section, bool inside);

// The community menu: the notification submenu, then each tool that the member's rights and ownership
// reach (photo removal only while it has a `photo`; new channels and categories only once the
// `channel_editor` is there), their own roles while the community offers some, the report entries of a
// member (with `reports`), and leaving or, for the owner, deleting.
std::vector<Entry> community_menu(const store::Community &community, bool reports, bool photo = false,
                                  bool channel_editor = false);

} // namespace wemb::shell::sidebar
