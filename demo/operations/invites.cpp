#include "base/text.hpp"
#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"
#include "demo/settings.hpp"

#include <algorithm>
#include <limits>

namespace wemb_demo::operations::invites {

// Code helpers that community invitations share.
std::string code(std::string_view text);
std::optional<Id> space_of_code(std::string_view text);
std::optional<v1::InvitePreview> resolve(const State &state, std::string_view text);

namespace {

constexpr std::string_view kNoInvite = "Приглашение недоступно.";
constexpr std::string_view kInvalid = "Приглашение недействительно.";
constexpr std::string_view kBadAction = "Неизвестное действие с приглашением.";

// The olympiad club exists only through its code until someone joins it.
constexpr std::string_view kClubCode = "TrieQkajshGyicxqml9865c";
constexpr Id kClub = 299;
constexpr std::string_view kClubTitle = "Олимпиадный клуб";
constexpr std::string_view kClubAbout = "Задачи, разборы и командные турниры.";
constexpr std::int32_t kClubShownMembers = 18;

constexpr Id kNews = 403;
constexpr std::string_view kNewsCode = "DemoInviteWembNews2026x";
constexpr std::string_view kSpacePrefix = "DemoSpace";
constexpr std::string_view kLinkSuffix = "InviteLink";

std::int32_t capped(std::size_t n) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

bool contains(const std::vector<Id> &ids, Id id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

// The bare code of a pasted code or join link.
std::string code(std::string_view text) {
    std::string trimmed(wemb_base::trim(text));
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    if (auto slash = trimmed.rfind('/'); slash != std::string::npos)
        return trimmed.substr(slash + 1);
    return trimmed;
}

// A community's invite code.
std::string space_code(Id space) {
    if (space == kNews)
        return std::string(kNewsCode);
    return std::string(kSpacePrefix) + std::to_string(space) + std::string(kLinkSuffix);
}

namespace {} // namespace

// The community that a community code names.
std::optional<Id> space_of_code(std::string_view text) {
    if (text == kNewsCode)
        return kNews;
    if (!text.starts_with(kSpacePrefix) || !text.ends_with(kLinkSuffix) ||
        text.size() < kSpacePrefix.size() + kLinkSuffix.size())
        return std::nullopt;
    text.remove_prefix(kSpacePrefix.size());
    text.remove_suffix(kLinkSuffix.size());
    return messages::parse_cursor(text);
}

namespace {

// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::string url_of(std::string_view link_code) {
    return std::string(settings::kShortLinks) + "/join/" + std::string(link_code);
}
#pragma GCC diagnostic pop

const state::SpaceEntry *find_space(const State &state, Id id) {
    if (auto it = state.spaces.find(id); it != state.spaces.end())
        return &it->second;
    for (const auto &[name, entry] : state.public_spaces)
        if (entry.space.id() == id)
            return &entry;
    return nullptr;
}

struct LinkTarget {
    Id group = 0;
    const v1::InviteLink *link = nullptr;
};

// A live link with this code whose group is still in the chat list.
LinkTarget find_live_link(const State &state, std::string_view link_code) {
    for (const auto &[group, links] : state.invite_links) {
        if (!state.groups.contains(group) || !state.find_conversation(group))
            continue;
        for (const auto &link : links)
            if (!link.revoked() && link.code() == link_code)
                return {group, &link};
    }
    return {};
}

} // namespace

// What a pasted code or link leads to, as the joining dialog shows it.
std::optional<v1::InvitePreview> resolve(const State &state, std::string_view text) {
    const std::string bare = code(text);
    v1::InvitePreview preview;
    preview.set_code(bare);
    if (bare == kClubCode) {
        preview.set_conversation_id(kClub);
        preview.set_title(std::string(kClubTitle));
        preview.set_about(std::string(kClubAbout));
        preview.set_member_count(kClubShownMembers);
        return preview;
    }
    if (auto id = space_of_code(bare)) {
        const auto *entry = find_space(state, *id);
        if (!entry)
            return std::nullopt;
        preview.set_conversation_id(*id);
        preview.set_title(entry->space.title());
        preview.set_about(entry->space.about());
        preview.set_member_count(entry->space.member_count());
        preview.set_kind(entry->space.kind());
        preview.set_member(state.spaces.contains(*id));
        return preview;
    }
    const auto target = find_live_link(state, bare);
    if (!target.link)
        return std::nullopt;
    const auto &group = state.groups.at(target.group);
    preview.set_conversation_id(target.group);
    preview.set_title(state.find_conversation(target.group)->name());
    preview.set_about(group.about);
    if (group.photo)
        preview.set_photo(*group.photo);
    preview.set_member_count(capped(group.members.size()));
    preview.set_requires_approval(target.link->requires_approval());
    preview.set_member(contains(group.members, state.me));
    preview.set_requested(std::any_of(group.join_requests.begin(), group.join_requests.end(),
                                      [&](const v1::JoinRequest &r) { return r.id() == state.me; }));
    return preview;
}

namespace {

v1::InviteLink new_link(State &state, Id id, std::string link_code) {
    v1::InviteLink link;
    link.set_id(id);
    link.set_url(url_of(link_code));
    link.set_code(std::move(link_code));
    link.set_created_by(state.me);
    link.set_creator_name(state.name_of(state.me));
    link.set_created_at(state.now());
    return link;
}

std::string group_code(Id id) {
    return "DemoGroup" + std::to_string(id) + std::string(kLinkSuffix);
}

v1::InviteLink *find_link(std::vector<v1::InviteLink> &links, Id id) {
    auto it = std::find_if(links.begin(), links.end(), [&](const v1::InviteLink &l) { return l.id() == id; });
    return it == links.end() ? nullptr : &*it;
}

Outcome save(State &state, const v1::InviteSaveRequest &request) {
    const Id chat = request.conversation_id();
    if (!state.groups.contains(chat))
        return missing(std::string(kNoGroup));
    v1::Response r;
    auto *result = r.mutable_invite_save();
    if (request.has_invite_id()) {
        auto found = state.invite_links.find(chat);
        v1::InviteLink *link =
            found == state.invite_links.end() ? nullptr : find_link(found->second, request.invite_id());
        if (!link)
            return missing(std::string(kNoInvite));
        if (request.has_title())
            link->set_title(request.title());
        if (request.has_expires_at()) {
            if (request.expires_at() != 0)
                link->set_expires_at(request.expires_at());
            else
                link->clear_expires_at();
        }
        if (request.has_usage_limit()) {
            if (request.usage_limit() > 0)
                link->set_usage_limit(request.usage_limit());
            else
                link->clear_usage_limit();
        }
        if (request.has_requires_approval())
            link->set_requires_approval(request.requires_approval());
        *result->mutable_link() = *link;
        return Outcome::of(std::move(r));
    }
    const Id id = state.next_id();
    auto link = new_link(state, id, "DemoInvite" + std::to_string(id) + "x");
    if (request.has_title())
        link.set_title(request.title());
    if (request.has_expires_at() && request.expires_at() != 0)
        link.set_expires_at(request.expires_at());
    if (request.has_usage_limit() && request.usage_limit() > 0)
        link.set_usage_limit(request.usage_limit());
    link.set_requires_approval(request.has_requires_approval() && request.requires_approval());
    *result->mutable_link() = link;
    state.invite_links[chat].push_back(std::move(link));
    return Outcome::of(std::move(r));
}

Outcome action(State &state, const v1::InviteActionRequest &request) {
    const auto &what = request.action();
    if (what != "primary" && what != "reset" && what != "revoke" && what != "delete" &&
        what != "delete_revoked")
        return error(400, std::string(kBadAction));
    const Id chat = request.conversation_id();
    // Links are kept only for groups that exist.
    if (!state.groups.contains(chat))
        return missing(std::string(kNoGroup));
    auto &links = state.invite_links[chat];
    v1::Response r;
    auto *result = r.mutable_invite_action();

    if (what == "delete_revoked") {
        std::erase_if(links, [](const v1::InviteLink &l) { return l.revoked(); });
        return Outcome::of(std::move(r));
    }
    std::optional<Id> target;
    if (request.has_invite_id()) {
        target = request.invite_id();
    } else if (what == "primary" || what == "reset") {
        auto it = std::find_if(links.begin(), links.end(),
                               [](const v1::InviteLink &l) { return l.primary() && !l.revoked(); });
        if (it != links.end()) {
            target = it->id();
        } else {
            const Id id = state.next_id();
            auto link = new_link(state, id, group_code(id));
            link.set_primary(true);
            links.push_back(std::move(link));
            target = id;
        }
    }
    if (what == "delete") {
        if (!target)
            return missing(std::string(kNoInvite));
        std::erase_if(links, [&](const v1::InviteLink &l) { return l.id() == *target; });
        return Outcome::of(std::move(r));
    }
    // The link is found before any mark moves, so that an unknown id changes nothing.
    v1::InviteLink *link = target ? find_link(links, *target) : nullptr;
    if (!link)
        return missing(std::string(kNoInvite));
    if (what == "primary") {
        for (auto &other : links)
            other.set_primary(other.id() == *target);
    } else if (what == "reset") {
        const auto fresh = group_code(state.next_id());
        link->set_url(url_of(fresh));
        link->set_code(fresh);
        link->set_usage_count(0);
        link->set_revoked(false);
    } else {
        link->set_revoked(true);
    }
    *result->mutable_link() = *link;
    return Outcome::of(std::move(r));
}

Outcome list(const State &state, const v1::InviteLinksRequest &request) {
    v1::Response r;
    auto *result = r.mutable_invite_links();
    const bool only_revoked = request.has_revoked() && request.revoked();
    if (auto it = state.invite_links.find(request.conversation_id()); it != state.invite_links.end())
        for (const auto &link : it->second)
            if (!only_revoked || link.revoked())
                *result->add_links() = link;
    return Outcome::of(std::move(r));
}

Outcome joined(const State &state, Id invite) {
    std::optional<Id> owner;
    const v1::InviteLink *link = nullptr;
    for (const auto &[group, links] : state.invite_links) {
        auto it = std::find_if(links.begin(), links.end(),
                               [&](const v1::InviteLink &l) { return l.id() == invite; });
        if (it != links.end()) {
            owner = group;
            link = &*it;
            break;
        }
    }
    if (!link)
        return missing(std::string(kNoInvite));
    v1::Response r;
    auto *result = r.mutable_invite_joined();
    auto group = state.groups.find(*owner);
    if (group == state.groups.end() || link->usage_count() <= 0)
        return Outcome::of(std::move(r));
    std::int32_t taken = 0;
    const auto &members = group->second.members;
    for (auto it = members.rbegin(); it != members.rend() && taken < link->usage_count(); ++it) {
        if (*it == state.me)
            continue;
        ++taken;
        if (auto person = state.people.find(*it); person != state.people.end())
            *result->add_users() = person->second;
    }
    return Outcome::of(std::move(r));
}

Outcome preview(const State &state, const v1::InviteCodeRequest &request) {
    auto found = resolve(state, request.code());
    if (!found)
        return missing(std::string(kInvalid));
    v1::Response r;
    *r.mutable_invite_resolve() = std::move(*found);
    return Outcome::of(std::move(r));
}

Outcome join_answer(Id chat, std::string joined_state) {
    v1::Response r;
    r.mutable_invite_join()->set_conversation_id(chat);
    r.mutable_invite_join()->set_state(std::move(joined_state));
    return Outcome::of(std::move(r));
}

Outcome join(State &state, const v1::InviteCodeRequest &request) {
    const std::string bare = code(request.code());
    if (bare == kClubCode) {
        if (!state.find_conversation(kClub)) {
            v1::Conversation entry;
            entry.set_id(kClub);
            entry.set_kind("group");
            entry.set_name(std::string(kClubTitle));
            state.conversations.push_back(std::move(entry));
            state::GroupState club;
            club.members = {state.me, 102, 103, 104};
            club.about = std::string(kClubAbout);
            club.owner = 103;
            club.member_rights = 15;
            club.history_visible = true;
            state.groups.insert_or_assign(kClub, std::move(club));
        }
        state.refresh();
        return join_answer(kClub, "joined");
    }
    if (auto space = space_of_code(bare)) {
        std::string joined_state = state.spaces.contains(*space) ? "member" : "joined";
        if (!spaces::admit(state, *space))
            return missing(std::string(kInvalid));
        return join_answer(*space, std::move(joined_state));
    }
    auto found = resolve(state, bare);
    if (!found)
        return missing(std::string(kInvalid));
    const Id chat = found->conversation_id();
    if (found->member())
        return join_answer(chat, "member");
    auto &group = state.groups.at(chat);
    if (found->requires_approval()) {
        if (!found->requested()) {
            v1::JoinRequest mine;
            mine.set_id(state.me);
            mine.set_name(state.name_of(state.me));
            mine.set_mobile_account_id("");
            mine.set_requested_at(state.now());
            group.join_requests.push_back(std::move(mine));
        }
        return join_answer(chat, "requested");
    }
    if (!contains(group.members, state.me))
        group.members.push_back(state.me);
    return join_answer(chat, "joined");
}

Outcome requests(const State &state, const v1::JoinRequestsRequest &request) {
    v1::Response r;
    auto *result = r.mutable_join_requests();
    if (auto it = state.groups.find(request.conversation_id()); it != state.groups.end())
        for (const auto &item : it->second.join_requests)
            if (!request.has_invite_id() || (item.has_invite_id() && item.invite_id() == request.invite_id()))
                *result->add_requests() = item;
    return Outcome::of(std::move(r));
}

// The link an approved request joined by: the one it names, else the group's newest active link that
// asks for approval.
v1::InviteLink *approval_link(State &state, Id chat, const v1::JoinRequest &item) {
    auto found = state.invite_links.find(chat);
    if (found == state.invite_links.end())
        return nullptr;
    auto &links = found->second;
    if (item.has_invite_id())
        return find_link(links, item.invite_id());
    auto it = std::find_if(links.rbegin(), links.rend(),
                           [](const v1::InviteLink &l) { return l.requires_approval() && !l.revoked(); });
    return it == links.rend() ? nullptr : &*it;
}

Outcome decide(State &state, const v1::JoinRequestDecideRequest &request) {
    auto it = state.groups.find(request.conversation_id());
    if (it == state.groups.end())
        return missing(std::string(kNoGroup));
    auto &group = it->second;
    const bool all = request.has_all() && request.all();
    const std::vector<Id> named(request.user_ids().begin(), request.user_ids().end());
    v1::Response r;
    auto *result = r.mutable_join_request_decide();
    std::vector<v1::JoinRequest> kept;
    for (auto &item : group.join_requests) {
        if (!all && !contains(named, item.id())) {
            kept.push_back(std::move(item));
            continue;
        }
        if (request.approve()) {
            if (!contains(group.members, item.id())) {
                group.members.push_back(item.id());
                if (auto *link = approval_link(state, request.conversation_id(), item))
                    link->set_usage_count(link->usage_count() + 1);
            }
            result->add_approved(item.id());
        } else {
            result->add_refused(item.id());
        }
    }
    group.join_requests = std::move(kept);
    state.refresh();
    return Outcome::of(std::move(r));
}

Outcome cancel(State &state, Id chat) {
    if (auto it = state.groups.find(chat); it != state.groups.end())
        std::erase_if(it->second.join_requests, [&](const v1::JoinRequest &r) { return r.id() == state.me; });
    return empty(v1::Response::kJoinRequestCancel);
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kInviteSave:
        return save(state, operation.invite_save());
    case Op::kInviteAction:
        return action(state, operation.invite_action());
    case Op::kInviteLinks:
        return list(state, operation.invite_links());
    case Op::kInviteJoined:
        return joined(state, operation.invite_joined().invite_id());
    case Op::kInviteResolve:
        return preview(state, operation.invite_resolve());
    case Op::kInviteJoin:
        return join(state, operation.invite_join());
    case Op::kJoinRequests:
        return requests(state, operation.join_requests());
    case Op::kJoinRequestDecide:
        return decide(state, operation.join_request_decide());
    case Op::kJoinRequestCancel:
        return cancel(state, operation.join_request_cancel().conversation_id());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::invites
