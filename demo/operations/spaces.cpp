// Communities: their lifecycle, public names and joining, sections, roles, members, moderation and
// the invitations posted in personal chats. Only the invitations push changes.
#include "proto/rules/spaces.hpp"
#include "base/text.hpp"
#include "demo/fixtures/builders.hpp"
#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"
#include "demo/settings.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/space_rights.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

#include <algorithm>
#include <limits>
#include <string_view>

namespace wemb_demo::operations::spaces {

// Also used by joining through invite links; families.hpp declares only the entry point.
// The result of `kind` (a member holding a Space) with the community's view, or 404.
Outcome space_outcome(State &state, v1::Response::ResultCase kind, Id space);
// The bare public name of a typed name, "@name" or address ending in "/c/name".
std::string public_name(std::string_view typed);

namespace {

using Kind = v1::Response::ResultCase;

constexpr std::int32_t kAllRights = fixtures::kAllRights;
constexpr std::int32_t kMemberRights = fixtures::kMemberRights;
constexpr std::int32_t kManageChannels = wemb_proto::rules::rights::kManageChannels;
constexpr std::int32_t kManageRoles = wemb_proto::rules::rights::kManageRoles;
constexpr std::size_t kPageSize = 50;
constexpr std::size_t kInviteLimit = 50;

constexpr std::string_view kNoName = "Сообщество не найдено.";
constexpr std::string_view kBadCreate = "Введите название и выберите тип сообщества.";
constexpr std::string_view kBadTitle = "Введите название сообщества.";
constexpr std::string_view kBadSectionName = "Введите название канала.";
constexpr std::string_view kSectionsChanged = "Список каналов изменился. Обновите его.";
constexpr std::string_view kNoSection = "Канал недоступен.";
constexpr std::string_view kBadLevel = "Такого уровня уведомлений нет.";
constexpr std::string_view kSectionNotFound = "Канал не найден.";
constexpr std::string_view kRolesChanged = "Список ролей изменился. Обновите его.";
constexpr std::string_view kRolesAbove = "Роли не ниже вашей переставить нельзя.";
constexpr std::string_view kNoMember = "Участник не найден.";
constexpr std::string_view kOwnerStays = "Владельца нельзя исключить.";
constexpr std::string_view kBadMentions = "Упоминаний — от 1 до 50.";
constexpr std::string_view kTooMany = "Не больше 50 человек за раз.";
constexpr std::string_view kNoInviteMessage = "Сообщение не найдено.";
constexpr std::string_view kNotInvite = "Это не приглашение.";
constexpr std::string_view kNotRecipient = "Ответить может только приглашённый.";
constexpr std::string_view kAnswered = "На приглашение уже ответили.";

Outcome fail(std::int32_t code, std::string_view text) {
    return error(code, std::string(text));
}

Outcome no_space() {
    return missing(std::string(kNoSpace));
}

std::int32_t capped(std::size_t n) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

state::SpaceEntry *joined(State &state, Id id) {
    auto it = state.spaces.find(id);
    return it == state.spaces.end() ? nullptr : &it->second;
}

void bump(state::SpaceEntry &entry) {
    entry.space.set_pts(entry.space.pts() + 1);
}

using Detail = std::optional<std::pair<std::string, std::string>>;

// The audit entry of a change the account made; `about` names the member it concerned.
void audit_change(const State &state, state::SpaceEntry &entry, std::string action, Detail detail = {},
                  std::optional<Id> about = std::nullopt) {
    std::optional<std::pair<Id, std::string>> target;
    if (about)
        target.emplace(*about, state.name_of(*about));
    entry.log(state.me, state.now(), std::move(action), std::move(detail), std::move(target));
}

Detail detail(std::string key, Id id) {
    return std::pair{std::move(key), std::to_string(id)};
}

Detail flag(std::string key) {
    return std::pair{std::move(key), std::string()};
}

// ---- lifecycle, public names and joining ----------------------------------------------------------

v1::SpaceSection new_section(Id id, std::string kind, std::string name) {
    v1::SpaceSection s;
    s.set_id(id);
    s.set_type("section");
    s.set_kind(std::move(kind));
    s.set_name(std::move(name));
    s.set_position(0);
    s.set_synced(true);
    s.set_rights(kAllRights);
    return s;
}

Outcome create(State &state, v1::SpaceCreateRequest request) {
    const std::string title(wemb_base::trim(request.title()));
    const bool channel = request.kind() == "channel";
    if (title.empty() || (!channel && request.kind() != "community"))
        return fail(400, kBadCreate);
    const std::string &request_id = request.client_request_id();
    if (!request_id.empty())
        if (auto it = state.space_requests.find(request_id); it != state.space_requests.end())
            return space_outcome(state, Kind::kSpaceCreate, it->second);

    // Three ids at once; a channel leaves the third unused.
    const Id id = state.last_message_id + 1;
    state.last_message_id += 3;
    std::vector<v1::SpaceSection> sections;
    if (channel) {
        sections.push_back(new_section(id + 1, "feed", state.say("Новости")));
    } else {
        auto category = fixtures::category(id + 2, state.say("Текстовые каналы"), 0);
        auto section = new_section(id + 1, "text", state.say("Общий"));
        section.set_category_id(id + 2);
        sections.push_back(std::move(category));
        sections.push_back(std::move(section));
    }
    std::optional<std::string> public_name;
    if (request.has_public_name())
        public_name = request.public_name();
    auto entry = fixtures::community(id, title, request.about(), std::move(public_name), state.me, 1,
                                     std::move(sections), {}, state.me);
    entry.space.set_kind(request.kind());
    entry.members = {state.me};
    if (channel) {
        v1::Conversation feed;
        feed.set_id(id);
        feed.set_kind("channel");
        feed.set_name(title);
        state.conversations.push_back(std::move(feed));
    }
    state.spaces[id] = std::move(entry);
    if (!request_id.empty())
        state.space_requests[request_id] = id;
    return space_outcome(state, Kind::kSpaceCreate, id);
}

Outcome get(State &state, const v1::SpaceRequest &request) {
    const auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    v1::Response r;
    *r.mutable_space_get() = state.space_view(*entry);
    return Outcome::of(std::move(r));
}

Outcome edit(State &state, v1::SpaceEditRequest request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    std::optional<std::string> title;
    if (request.has_title()) {
        title = std::string(wemb_base::trim(request.title()));
        if (title->empty())
            return fail(400, kBadTitle);
    }
    auto &space = entry->space;
    if (title || request.has_about() || request.has_public_name() || request.has_photo_upload_id() ||
        (request.has_remove_photo() && request.remove_photo()))
        audit_change(state, *entry, "info");
    if (title)
        space.set_title(std::move(*title));
    if (request.has_about())
        space.set_about(request.about());
    if (request.has_public_name()) {
        std::string name(wemb_base::trim(request.public_name()));
        if (name.empty())
            space.clear_public_name();
        else
            space.set_public_name(std::move(name));
    }
    if (request.has_photo_upload_id())
        space.set_photo(request.photo_upload_id());
    if (request.has_remove_photo() && request.remove_photo())
        space.clear_photo();
    if (request.has_notify()) {
        if (request.notify().empty())
            space.clear_notify();
        else
            space.set_notify(request.notify());
    }
    if (request.has_suppress_all())
        space.set_suppress_all(request.suppress_all());
    if (request.has_suppress_roles())
        space.set_suppress_roles(request.suppress_roles());
    if (request.has_rules()) {
        std::string rules(wemb_base::trim(request.rules()));
        if (rules.empty())
            space.clear_rules();
        else
            space.set_rules(std::move(rules));
        space.set_rules_accepted(false);
        audit_change(state, *entry, "info", flag("rules"));
    }
    if (request.has_nickname()) {
        if (request.nickname().empty()) {
            entry->nicknames.erase(state.me);
            space.clear_nickname();
        } else {
            entry->nicknames[state.me] = request.nickname();
            space.set_nickname(request.nickname());
        }
        audit_change(state, *entry, "member", {}, state.me);
    }
    bump(*entry);
    return empty(Kind::kSpaceEdit);
}

// Deleting and leaving both end the community here; a channel's feed goes with it. The push tells the
// account's other clients to list their communities again.
Outcome remove_space(State &state, const v1::SpaceRequest &request, Kind kind) {
    const Id id = request.space_id();
    if (!state.spaces.erase(id))
        return no_space();
    std::erase_if(state.conversations, [id](const v1::Conversation &c) { return c.id() == id; });
    return empty(kind).changed(state.changed("space", id));
}

// The community with this public name: joined ones first, by id, then public ones, by name.
const state::SpaceEntry *by_public_name(const State &state, const std::string &name) {
    auto named = [&](const state::SpaceEntry &entry) {
        return entry.space.has_public_name() && entry.space.public_name() == name;
    };
    for (const auto &[id, entry] : state.spaces)
        if (named(entry))
            return &entry;
    for (const auto &[key, entry] : state.public_spaces)
        if (named(entry))
            return &entry;
    return nullptr;
}

Outcome resolve(State &state, const v1::SpaceResolveRequest &request) {
    const auto *entry = by_public_name(state, public_name(request.public_name()));
    if (!entry)
        return fail(404, kNoName);
    const auto &space = entry->space;
    v1::Response r;
    auto *preview = r.mutable_space_resolve();
    preview->set_space_id(space.id());
    preview->set_kind(space.kind());
    preview->set_title(space.title());
    preview->set_about(space.about());
    if (space.has_photo())
        preview->set_photo(space.photo());
    preview->set_public_name(space.public_name());
    preview->set_member_count(space.member_count());
    preview->set_member(state.spaces.contains(space.id()));
    for (const auto &s : space.sections()) {
        if (s.type() != "section")
            continue;
        auto *p = preview->add_sections();
        p->set_id(s.id());
        p->set_kind(s.has_kind() ? s.kind() : "text");
        p->set_name(s.name());
        if (s.has_category_id()) {
            const auto &all = space.sections();
            auto parent = std::find_if(all.begin(), all.end(),
                                       [&](const v1::SpaceSection &c) { return c.id() == s.category_id(); });
            if (parent != all.end())
                p->set_category(parent->name());
        }
        const std::uint32_t people = s.has_call() ? s.call().participants() : 0;
        p->set_voice_people(static_cast<std::int32_t>(std::min<std::uint32_t>(
            people, static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))));
    }
    return Outcome::of(std::move(r));
}

Outcome join(State &state, const v1::SpaceJoinRequest &request) {
    const auto *entry = by_public_name(state, public_name(request.public_name()));
    if (!entry)
        return fail(404, kNoName);
    const Id id = entry->space.id();
    admit(state, id);
    const auto *member = joined(state, id);
    if (!member)
        return no_space();
    v1::Response r;
    *r.mutable_space_join() = state.space_view(*member);
    return Outcome::of(std::move(r));
}

// ---- sections and categories ----------------------------------------------------------------------

v1::SpaceSection *find_section(state::SpaceEntry &entry, Id id) {
    for (auto &s : *entry.space.mutable_sections())
        if (s.id() == id)
            return &s;
    return nullptr;
}

// The owner, or a member holding every one of `bits` (the administrator right holds them all).
bool holds_all(const state::SpaceEntry &entry, std::int32_t bits) {
    const auto rights = entry.space.rights();
    return wemb_proto::rules::spaces::is_owner(entry.space) ||
           (rights & wemb_proto::rules::rights::kAdministrator) != 0 || (rights & bits) == bits;
}

Outcome section_save(State &state, const v1::SectionSaveRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    if (!holds_all(*entry, kManageChannels))
        return fail(403, kNoRight);
    std::string name(wemb_base::trim(request.name()));
    if (name.empty())
        return fail(400, kBadSectionName);
    const Id id = request.has_section_id() ? request.section_id() : state.next_id();
    auto *found = find_section(*entry, id);
    if (!found) {
        v1::SpaceSection s;
        s.set_id(id);
        const std::string kind = request.has_kind() ? request.kind() : "text";
        if (kind == "category") {
            s.set_type("category");
        } else {
            s.set_type("section");
            s.set_kind(kind);
        }
        s.set_name(std::move(name));
        if (request.has_topic())
            s.set_topic(request.topic());
        if (request.has_category_id())
            s.set_category_id(request.category_id());
        s.set_synced(request.has_synced() ? request.synced() : true);
        s.set_slow_mode(request.slow_mode());
        s.set_user_limit(request.user_limit());
        s.set_signatures(request.signatures());
        s.set_comments(request.comments());
        s.set_position(capped(static_cast<std::size_t>(entry->space.sections_size())));
        s.set_rights(kMemberRights);
        found = entry->space.add_sections();
        *found = std::move(s);
        audit_change(state, *entry, "structure", detail("added", id));
    } else {
        found->set_name(std::move(name));
        if (request.has_kind()) {
            // A section turned into a category keeps its old kind text.
            if (request.kind() == "category")
                found->set_type("category");
            else
                found->set_kind(request.kind());
        }
        if (request.has_topic())
            found->set_topic(request.topic());
        if (request.has_category_id())
            found->set_category_id(request.category_id());
        if (request.has_synced())
            found->set_synced(request.synced());
        if (request.has_slow_mode())
            found->set_slow_mode(request.slow_mode());
        if (request.has_signatures())
            found->set_signatures(request.signatures());
        if (request.has_comments())
            found->set_comments(request.comments());
        if (request.has_user_limit())
            found->set_user_limit(request.user_limit());
        audit_change(state, *entry, "structure", detail("changed", id));
    }
    v1::Response r;
    *r.mutable_section_save() = *found;
    bump(*entry);
    return Outcome::of(std::move(r));
}

Outcome section_delete(State &state, const v1::SectionRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    if (!holds_all(*entry, kManageChannels))
        return fail(403, kNoRight);
    const Id id = request.section_id();
    auto *sections = entry->space.mutable_sections();
    const auto before = sections->size();
    sections->erase(std::remove_if(sections->begin(), sections->end(),
                                   [id](const v1::SpaceSection &s) { return s.id() == id; }),
                    sections->end());
    bump(*entry);
    // Only a section that was there takes its messages along: an id of another chat keeps its history.
    if (sections->size() != before) {
        std::erase_if(state.messages, [id](const v1::Message &m) { return m.conversation_id() == id; });
        // A deleted category's channels stay, without a category, as the confirmation tells the user.
        for (auto &s : *sections)
            if (s.has_category_id() && s.category_id() == id)
                s.clear_category_id();
        audit_change(state, *entry, "structure", detail("removed", id));
    }
    return empty(Kind::kSectionDelete);
}

Outcome sections_order(State &state, const v1::SectionsOrderRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    if (!holds_all(*entry, kManageChannels))
        return fail(403, kNoRight);
    auto *sections = entry->space.mutable_sections();
    const auto &places = request.places();
    const bool listed = std::all_of(sections->begin(), sections->end(), [&](const v1::SpaceSection &s) {
        return std::any_of(places.begin(), places.end(),
                           [&](const v1::SectionPlace &p) { return p.id() == s.id(); });
    });
    if (places.size() != sections->size() || !listed)
        return fail(409, kSectionsChanged);
    for (int i = 0; i < places.size(); ++i) {
        const auto &place = places[i];
        auto *s = find_section(*entry, place.id());
        if (!s)
            continue;
        s->set_position(capped(static_cast<std::size_t>(i)));
        if (place.has_category_id())
            s->set_category_id(place.category_id());
        else
            s->clear_category_id();
    }
    std::stable_sort(
        sections->begin(), sections->end(),
        [](const v1::SpaceSection &a, const v1::SpaceSection &b) { return a.position() < b.position(); });
    bump(*entry);
    audit_change(state, *entry, "structure");
    return empty(Kind::kSectionsOrder);
}

Outcome section_permissions(State &state, const v1::SectionPermissionsRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    auto *s = find_section(*entry, request.section_id());
    if (!s)
        return missing(std::string(kNoSection));
    // Overrides are changed by those who manage both the channels and the roles.
    if (!holds_all(*entry, kManageChannels | kManageRoles))
        return fail(403, kNoRight);
    *s->mutable_overrides() = request.overrides();
    s->set_synced(false);
    bump(*entry);
    audit_change(state, *entry, "structure", detail("permissions", s->id()));
    return empty(Kind::kSectionPermissions);
}

Outcome section_notify(State &state, const v1::SectionNotifyRequest &request) {
    std::optional<std::string> level;
    if (request.has_notify() && !request.notify().empty()) {
        const auto &text = request.notify();
        if (text != "all" && text != "mentions" && text != "none")
            return fail(400, kBadLevel);
        level = text;
    }
    for (auto &[id, entry] : state.spaces) {
        if (auto *s = find_section(entry, request.conversation_id())) {
            if (level)
                s->set_notify(*level);
            else
                s->clear_notify();
            return empty(Kind::kSectionNotify);
        }
    }
    return missing(std::string(kSectionNotFound));
}

Outcome section_watch(State &state, const v1::SectionWatchRequest &request) {
    if (request.watching())
        state.watched.insert(request.conversation_id());
    else
        state.watched.erase(request.conversation_id());
    return empty(Kind::kSectionWatch);
}

// ---- roles ----------------------------------------------------------------------------------------

Outcome role_save(State &state, const v1::RoleSaveRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    auto &space = entry->space;
    const Id id = request.has_role_id() ? request.role_id() : state.next_id();
    v1::Response r;
    if (id == space.id()) {
        // «@все»: only what every member may do changes.
        if (!space.has_everyone()) {
            auto *everyone = space.mutable_everyone();
            everyone->set_id(space.id());
            everyone->set_name("@все");
            everyone->set_position(0);
        }
        space.mutable_everyone()->set_permissions(request.permissions());
        *r.mutable_role_save() = space.everyone();
        bump(*entry);
        audit_change(state, *entry, "roles", detail("changed", id));
        return Outcome::of(std::move(r));
    }
    auto *roles = space.mutable_roles();
    auto found = std::find_if(roles->begin(), roles->end(),
                              [id](const v1::SpaceRole &role) { return role.id() == id; });
    v1::SpaceRole *role = nullptr;
    audit_change(state, *entry, "roles", detail(found == roles->end() ? "added" : "changed", id));
    if (found == roles->end()) {
        const std::int32_t position = capped(static_cast<std::size_t>(roles->size()) + 1);
        role = space.add_roles();
        role->set_id(id);
        role->set_name(request.has_name() ? request.name() : "Новая роль");
        if (request.has_color())
            role->set_color(request.color());
        role->set_position(position);
        role->set_permissions(request.permissions());
        role->set_hoist(request.hoist());
        role->set_mentionable(request.mentionable());
        role->set_self_assignable(request.self_assignable());
    } else {
        role = &*found;
        if (request.has_name())
            role->set_name(request.name());
        // A change without a colour takes the colour away.
        if (request.has_color())
            role->set_color(request.color());
        else
            role->clear_color();
        role->set_permissions(request.permissions());
        if (request.has_hoist())
            role->set_hoist(request.hoist());
        if (request.has_mentionable())
            role->set_mentionable(request.mentionable());
        if (request.has_self_assignable())
            role->set_self_assignable(request.self_assignable());
    }
    *r.mutable_role_save() = *role;
    // The list stays highest first: a new role stands above the others.
    std::stable_sort(roles->begin(), roles->end(), [](const v1::SpaceRole &a, const v1::SpaceRole &b) {
        return a.position() > b.position();
    });
    bump(*entry);
    return Outcome::of(std::move(r));
}

Outcome role_delete(State &state, const v1::RoleRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    const Id id = request.role_id();
    auto *roles = entry->space.mutable_roles();
    const auto before = roles->size();
    roles->erase(
        std::remove_if(roles->begin(), roles->end(), [id](const v1::SpaceRole &r) { return r.id() == id; }),
        roles->end());
    for (auto &[member, held] : entry->member_roles)
        std::erase(held, id);
    bump(*entry);
    if (roles->size() != before)
        audit_change(state, *entry, "roles", detail("removed", id));
    return empty(Kind::kRoleDelete);
}

Outcome roles_order(State &state, const v1::RolesOrderRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    auto *roles = entry->space.mutable_roles();
    const auto &ids = request.role_ids();
    const bool listed = std::all_of(roles->begin(), roles->end(), [&](const v1::SpaceRole &r) {
        return std::find(ids.begin(), ids.end(), r.id()) != ids.end();
    });
    if (ids.size() != roles->size() || !listed)
        return fail(409, kRolesChanged);
    // A role at or above the reader's own highest one keeps its place.
    const std::int32_t rank = wemb_proto::rules::spaces::reader_rank(entry->space);
    for (int i = 0; i < roles->size(); ++i)
        if ((*roles)[i].position() >= rank && ids[i] != (*roles)[i].id())
            return fail(403, kRolesAbove);
    const auto n = static_cast<std::size_t>(ids.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto role = std::find_if(roles->begin(), roles->end(),
                                 [&](const v1::SpaceRole &r) { return r.id() == ids[static_cast<int>(i)]; });
        if (role != roles->end())
            role->set_position(capped(n - i));
    }
    std::stable_sort(roles->begin(), roles->end(), [](const v1::SpaceRole &a, const v1::SpaceRole &b) {
        return a.position() > b.position();
    });
    bump(*entry);
    audit_change(state, *entry, "roles");
    return empty(Kind::kRolesOrder);
}

// ---- members, time-outs and bans ------------------------------------------------------------------

v1::SpaceMember member_view(const State &state, const state::SpaceEntry &entry, Id id) {
    v1::SpaceMember m;
    m.set_id(id);
    const auto nickname = entry.nicknames.find(id);
    const bool nicknamed = nickname != entry.nicknames.end();
    m.set_name(nicknamed ? nickname->second : state.name_of(id));
    if (auto p = state.people.find(id); p != state.people.end()) {
        if (p->second.has_username())
            m.set_username(p->second.username());
        if (p->second.has_mobile_account_id())
            m.set_mobile_account_id(p->second.mobile_account_id());
    }
    const bool owner = id == entry.space.owner_id();
    m.set_role(owner ? "owner" : "member");
    if (auto held = entry.member_roles.find(id); held != entry.member_roles.end())
        for (auto role : held->second)
            m.add_roles(role);
    if (nicknamed)
        m.set_nickname(nickname->second);
    if (auto t = entry.timeouts.find(id); t != entry.timeouts.end())
        m.set_timeout_until(t->second);
    m.set_admin_rights(owner ? kAllRights : 0);
    m.set_appointed_by_me(false);
    return m;
}

bool passes(const v1::SpaceMember &member, const std::string &query) {
    if (query.empty())
        return true;
    if (wemb_proto::rules::unicode_lower(member.name()).find(query) != std::string::npos)
        return true;
    const auto bare = query.substr(std::min(query.find_first_not_of('@'), query.size()));
    return member.has_username() && member.username().find(bare) != std::string::npos;
}

Outcome members(State &state, const v1::SpaceMembersRequest &request) {
    const auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    const std::string query =
        request.has_query() ? wemb_proto::rules::unicode_lower(request.query()) : std::string();
    const Id cursor = request.has_cursor() ? messages::parse_cursor(request.cursor()).value_or(0) : 0;
    std::vector<Id> candidates = entry->members;
    candidates.push_back(entry->space.owner_id());
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<v1::SpaceMember> kept;
    for (auto id : candidates) {
        if (id <= cursor)
            continue;
        auto m = member_view(state, *entry, id);
        if (passes(m, query))
            kept.push_back(std::move(m));
    }
    v1::Response r;
    auto *page = r.mutable_space_members();
    page->set_count(capped(kept.size()));
    for (std::size_t i = 0; i < kept.size() && i < kPageSize; ++i)
        *page->add_members() = std::move(kept[i]);
    if (kept.size() > kPageSize)
        page->set_next_cursor(std::to_string(page->members(static_cast<int>(kPageSize) - 1).id()));
    return Outcome::of(std::move(r));
}

Outcome member(State &state, const v1::SpaceMemberRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    const Id user = request.user_id();
    const bool listed = std::find(entry->members.begin(), entry->members.end(), user) != entry->members.end();
    if (!listed && user != entry->space.owner_id())
        return missing(std::string(kNoMember));
    if (request.has_set_roles() && request.set_roles()) {
        entry->member_roles[user] = std::vector<Id>(request.roles().begin(), request.roles().end());
        audit_change(state, *entry, "member", flag("roles"), user);
    }
    if (request.has_nickname()) {
        if (request.nickname().empty())
            entry->nicknames.erase(user);
        else
            entry->nicknames[user] = request.nickname();
        audit_change(state, *entry, "member", {}, user);
    }
    if (request.has_timeout_until()) {
        if (request.timeout_until() == 0)
            entry->timeouts.erase(user);
        else
            entry->timeouts[user] = request.timeout_until();
        audit_change(state, *entry, "rights", {}, user);
    }
    bump(*entry);
    return empty(Kind::kSpaceMember);
}

Outcome admin(State &state, const v1::SpaceAdminRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    if (request.rights() == 0)
        entry->member_roles.erase(request.user_id());
    else
        entry->member_roles[request.user_id()] = {entry->space.id()};
    bump(*entry);
    audit_change(state, *entry, "member", flag("admin"), request.user_id());
    return empty(Kind::kSpaceAdmin);
}

Outcome remove_member(State &state, const v1::SpaceRemoveRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    const Id user = request.user_id();
    if (user == entry->space.owner_id())
        return fail(403, kOwnerStays);
    const auto removed = std::erase(entry->members, user);
    entry->member_roles.erase(user);
    const bool ban = request.has_ban() && request.ban();
    if (ban) {
        std::optional<std::uint32_t> until;
        if (request.has_until() && request.until() != 0)
            until = request.until();
        entry->banned[user] = until;
    }
    if (ban || removed > 0)
        audit_change(state, *entry, "members", ban ? flag("banned") : Detail{}, user);
    // The count is a display value; it drops only for somebody who actually left the list.
    auto &space = entry->space;
    if (removed > 0 && space.member_count() > std::numeric_limits<std::int32_t>::min())
        space.set_member_count(space.member_count() - 1);
    bump(*entry);
    return empty(Kind::kSpaceRemove);
}

Outcome unban(State &state, const v1::SpaceUnbanRequest &request) {
    if (auto *entry = joined(state, request.space_id()))
        if (entry->banned.erase(request.user_id()) > 0)
            audit_change(state, *entry, "members", flag("unbanned"), request.user_id());
    return empty(Kind::kSpaceUnban);
}

Outcome banned(State &state, const v1::SpaceRequest &request) {
    v1::Response r;
    auto *result = r.mutable_space_banned();
    if (const auto *entry = joined(state, request.space_id())) {
        for (const auto &[id, until] : entry->banned) {
            auto *person = result->add_users();
            person->set_id(id);
            person->set_name(state.name_of(id));
            if (auto p = state.people.find(id); p != state.people.end()) {
                if (p->second.has_username())
                    person->set_username(p->second.username());
                if (p->second.has_mobile_account_id())
                    person->set_mobile_account_id(p->second.mobile_account_id());
            }
        }
    }
    return Outcome::of(std::move(r));
}

// ---- rules, automoderation and the audit log ------------------------------------------------------

Outcome accept_rules(State &state, const v1::SpaceRequest &request) {
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    entry->space.set_rules_accepted(true);
    bump(*entry);
    return empty(Kind::kSpaceAcceptRules);
}

Outcome automod(State &state, const v1::SpaceAutomodRequest &request) {
    const auto now = state.now();
    auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    // Read as unsigned, a negative limit is out of range too.
    if (static_cast<std::uint32_t>(request.max_mentions()) > 50)
        return fail(400, kBadMentions);
    v1::SpaceAutomod filter;
    for (const auto &word : request.words()) {
        auto folded = wemb_proto::rules::unicode_lower(wemb_base::trim(word));
        if (!folded.empty())
            filter.add_words(std::move(folded));
    }
    filter.set_links(request.links());
    filter.set_invites(request.invites());
    filter.set_max_mentions(request.max_mentions());
    *entry->space.mutable_automod() = std::move(filter);
    bump(*entry);
    entry->log(state.me, now, "automod");
    return empty(Kind::kSpaceAutomod);
}

Outcome audit(State &state, const v1::SpaceAuditRequest &request) {
    const auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    const Id limit = request.has_before_id() ? request.before_id() : std::numeric_limits<Id>::max();
    v1::Response r;
    auto *result = r.mutable_space_audit();
    for (auto it = entry->audit.rbegin(); it != entry->audit.rend(); ++it) {
        if (static_cast<std::size_t>(result->entries_size()) == kPageSize)
            break;
        if (it->id() < limit)
            *result->add_entries() = *it;
    }
    return Outcome::of(std::move(r));
}

// ---- invitations in personal chats ----------------------------------------------------------------

const v1::Conversation *personal_chat(const State &state, Id user) {
    const std::string peer = std::to_string(user);
    for (const auto &c : state.conversations)
        if (!c.has_kind() && c.peer_id() == peer)
            return &c;
    return nullptr;
}

bool open_invitation(const State &state, Id space, Id user) {
    return std::any_of(state.messages.begin(), state.messages.end(), [&](const v1::Message &m) {
        return m.sender_id() == state.me && m.has_invite() && m.invite().space_id() == space &&
               m.invite().recipient_id() == user && !m.invite().has_answer();
    });
}

Outcome invite(State &state, const v1::SpaceInviteRequest &request) {
    const auto *entry = joined(state, request.space_id());
    if (!entry)
        return no_space();
    if (static_cast<std::size_t>(request.user_ids_size()) > kInviteLimit)
        return fail(400, kTooMany);
    const Id space = request.space_id();
    const std::string title = entry->space.title();
    const std::vector<Id> listed = entry->members;
    const std::string code = invites::space_code(space);

    Outcome outcome;
    v1::Response r;
    auto *result = r.mutable_space_invite();
    for (auto user : request.user_ids()) {
        if (std::find(listed.begin(), listed.end(), user) != listed.end()) {
            result->add_members(user);
            continue;
        }
        if (open_invitation(state, space, user)) {
            result->add_pending(user);
            continue;
        }
        const auto *chat = personal_chat(state, user);
        if (!chat) {
            result->add_refused(user);
            continue;
        }
        const Id chat_id = chat->id();
        v1::Message message;
        message.set_id(state.next_id());
        message.set_conversation_id(chat_id);
        message.set_sender_id(state.me);
        message.set_created_at(state.now());
        message.set_text(std::string(settings::kShortLinks) + "/join/" + code);
        auto *info = message.mutable_invite();
        info->set_space_id(space);
        info->set_code(code);
        info->set_title(title);
        info->set_recipient_id(user);
        const auto shown = state.enriched(state.append(std::move(message)));
        outcome.changes.push_back(state.changed("message", chat_id, &shown));
        auto *sent = result->add_sent();
        sent->set_user_id(user);
        sent->set_conversation_id(chat_id);
        sent->set_message_id(shown.id());
    }
    outcome.response = std::move(r);
    return outcome;
}

Outcome invite_answer(State &state, const v1::SpaceInviteAnswerRequest &request) {
    auto *message = state.find_message(request.message_id());
    if (!message)
        return missing(std::string(kNoInviteMessage));
    if (!message->has_invite())
        return fail(400, kNotInvite);
    if (message->invite().recipient_id() != state.me)
        return fail(403, kNotRecipient);
    const bool join = request.join();
    const std::string answer = join ? "joined" : "declined";
    const Id space = message->invite().space_id();
    auto answered = [&](const v1::SpaceInviteInfo &info) {
        v1::Response r;
        auto *result = r.mutable_space_invite_answer();
        *result->mutable_invite() = info;
        if (join)
            result->set_conversation_id(space);
        return r;
    };
    if (message->invite().has_answer()) {
        if (message->invite().answer() != answer)
            return error(409, std::string(kAnswered));
        return Outcome::of(answered(message->invite()));
    }
    if (join && !admit(state, space))
        return no_space();
    message->mutable_invite()->set_answer(answer);
    auto outcome = Outcome::of(answered(message->invite()));
    auto change = state.changed("invite", message->conversation_id());
    change.set_message_id(message->id());
    outcome.changes.push_back(std::move(change));
    if (join)
        outcome.changes.push_back(state.changed("space", space));
    return outcome;
}

} // namespace

Outcome space_outcome(State &state, v1::Response::ResultCase kind, Id space) {
    const auto *entry = joined(state, space);
    if (!entry)
        return no_space();
    v1::Response r;
    const auto *field = v1::Response::descriptor()->FindFieldByNumber(static_cast<int>(kind));
    if (!field || field->message_type() != v1::Space::descriptor())
        return fail(400, kNotOffered);
    r.GetReflection()->MutableMessage(&r, field)->CopyFrom(state.space_view(*entry));
    return Outcome::of(std::move(r));
}

std::string public_name(std::string_view typed) {
    std::string name(wemb_base::trim(typed));
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    if (auto slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    name.erase(0, std::min(name.find_first_not_of('@'), name.size()));
    return name;
}

bool admit(State &state, Id space) {
    if (state.spaces.contains(space))
        return true;
    auto it = std::find_if(state.public_spaces.begin(), state.public_spaces.end(),
                           [space](const auto &named) { return named.second.space.id() == space; });
    if (it == state.public_spaces.end())
        return false;
    auto entry = std::move(it->second);
    state.public_spaces.erase(it);
    if (std::find(entry.members.begin(), entry.members.end(), state.me) == entry.members.end())
        entry.members.push_back(state.me);
    if (entry.space.member_count() < std::numeric_limits<std::int32_t>::max())
        entry.space.set_member_count(entry.space.member_count() + 1);
    state.spaces[space] = std::move(entry);
    return true;
}

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kSpaceCreate:
        return create(state, std::move(*operation.mutable_space_create()));
    case Op::kSpaceGet:
        return get(state, operation.space_get());
    case Op::kSpaceEdit:
        return edit(state, std::move(*operation.mutable_space_edit()));
    case Op::kSpaceDelete:
        return remove_space(state, operation.space_delete(), Kind::kSpaceDelete);
    case Op::kSpaceLeave:
        return remove_space(state, operation.space_leave(), Kind::kSpaceLeave);
    case Op::kSpaceResolve:
        return resolve(state, operation.space_resolve());
    case Op::kSpaceJoin:
        return join(state, operation.space_join());
    case Op::kSectionSave:
        return section_save(state, operation.section_save());
    case Op::kSectionDelete:
        return section_delete(state, operation.section_delete());
    case Op::kSectionsOrder:
        return sections_order(state, operation.sections_order());
    case Op::kSectionPermissions:
        return section_permissions(state, operation.section_permissions());
    case Op::kSectionNotify:
        return section_notify(state, operation.section_notify());
    case Op::kSectionWatch:
        return section_watch(state, operation.section_watch());
    case Op::kRoleSave:
        return role_save(state, operation.role_save());
    case Op::kRoleDelete:
        return role_delete(state, operation.role_delete());
    case Op::kRolesOrder:
        return roles_order(state, operation.roles_order());
    case Op::kSpaceMembers:
        return members(state, operation.space_members());
    case Op::kSpaceMember:
        return member(state, operation.space_member());
    case Op::kSpaceAdmin:
        return admin(state, operation.space_admin());
    case Op::kSpaceRemove:
        return remove_member(state, operation.space_remove());
    case Op::kSpaceUnban:
        return unban(state, operation.space_unban());
    case Op::kSpaceBanned:
        return banned(state, operation.space_banned());
    case Op::kSpaceAcceptRules:
        return accept_rules(state, operation.space_accept_rules());
    case Op::kSpaceAutomod:
        return automod(state, operation.space_automod());
    case Op::kSpaceAudit:
        return audit(state, operation.space_audit());
    case Op::kSpaceInvite:
        return invite(state, operation.space_invite());
    case Op::kSpaceInviteAnswer:
        return invite_answer(state, operation.space_invite_answer());
    default:
        return fail(400, kNotOffered);
    }
}

} // namespace wemb_demo::operations::spaces
