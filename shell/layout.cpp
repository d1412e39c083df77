#include "shell/layout.hpp"

#include "model/store_text.hpp"

#include <algorithm>

namespace wemb::shell {

QString fade_key(const Place &open, std::optional<std::int64_t> section) {
    switch (open.kind) {
    case Place::Kind::Nothing:
        return QStringLiteral("home");
    case Place::Kind::Chat:
        return QStringLiteral("chat-%1").arg(open.id);
    case Place::Kind::Community:
        return QStringLiteral("community-%1-%2").arg(open.id).arg(section.value_or(0));
    }
    return {};
}

store::Community group_community(const store::Chat &chat) {
    store::Community out;
    out.id = chat.id;
    out.member_count = chat.member_count.value_or(0);
    store::CommunityRole admins;
    admins.id = 0;
    admins.name = store::text::tr("Администраторы");
    out.roles.push_back(std::move(admins));
    return out;
}

double column_width(Column column, double room) {
    struct Widths {
        double own;
        double least;
    };
    Widths w{};
    switch (column) {
    case Column::None:
        return 0;
    case Column::Search:
    case Column::Shared:
    case Column::Members:
        w = {240, 240};
        break;
    case Column::Person:
        w = {300, 280};
        break;
    case Column::Thread:
    case Column::Threads:
        w = {380, 300};
        break;
    }
    const double beside = room - kChatLeast;
    if (beside >= w.own)
        return w.own;
    if (beside >= w.least)
        return beside;
    return std::max(room, 0.0);
}

LayoutChoice choose_layout(const LayoutInput &in) {
    LayoutChoice out;
    out.fade_key = fade_key(in.open, in.section);
    const bool members = in.members_shown && (in.width >= kMembersWidth || in.members_asked);
    switch (in.open.kind) {
    case Place::Kind::Nothing:
        out.centre = Centre::Home;
        return out;
    case Place::Kind::Chat: {
        const std::int64_t id = in.open.id;
        if (in.stage_shown && in.voice_section == id) {
            out.centre = Centre::Stage;
            out.centre_id = id;
            return out;
        }
        out.centre = Centre::Chat;
        out.centre_id = id;
        if (in.search_shown)
            out.column = Column::Search;
        else if (in.shared_shown)
            out.column = Column::Shared;
        else if (in.peer_shown && in.chat && !in.chat->is_group)
            out.column = Column::Person;
        else if (in.chat && in.chat->is_group && members)
            out.column = Column::Members;
        return out;
    }
    case Place::Kind::Community: {
        if (in.voice_section && in.stage_shown) {
            out.centre = Centre::Stage;
            out.centre_id = *in.voice_section;
            return out;
        }
        if (!in.section) {
            out.centre = Centre::Empty;
            return out;
        }
        const std::int64_t s = *in.section;
        out.centre = Centre::Chat;
        out.centre_id = s;
        if (in.thread_chat == s)
            out.column = Column::Thread;
        else if (in.thread_list_chat == s)
            out.column = Column::Threads;
        else if (in.search_shown)
            out.column = Column::Search;
        else if (in.community == in.open.id && members)
            out.column = Column::Members;
        return out;
    }
    }
    return out;
}

} // namespace wemb::shell
