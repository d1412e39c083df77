/*
 * Answers the group operations against the in-memory State: creating and editing groups,
 * membership, roles, restrictions, bans, mentions and readers. handle() picks a function by the
 * operation's case; that function typically finds the group in state.groups, runs its checks,
 * changes the record and builds the Outcome. A group is spread over two places, its GroupState and
 * the account's conversation entry, which holds the title and slow mode, so a change may have to
 * touch both. Where a change is announced in the chat, service() must run before changed(),
 * because the push takes its position from the last logged event.
 */
#include "base/text.hpp"
#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"
#include "proto/rules/common.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace wemb_demo::operations::groups {

// A group's service messages and its change push, for any family that writes into a group.
v1::Message service(State &state, Id chat, v1::ServiceInfo info);
v1::Changed changed(State &state, Id chat);

namespace {

// Refusal texts for the client, kept as views and copied into a std::string where error() or
// missing() takes them.
constexpr std::string_view kNoMember = "Участник не найден.";
// Shared by remove() and by the ban in moderate(), so its wording has to suit both.
constexpr std::string_view kOwnerStays = "Владельца нельзя исключить.";
constexpr std::string_view kDemoteFirst = "Сначала разжалуйте администратора.";
constexpr std::string_view kNoTitle = "Введите название группы.";
// The text spells out the steps of kSlowModes in words, so the two have to change together.
constexpr std::string_view kBadSlowMode =
    "Медленный режим: выключен, 10 или 30 секунд, 1, 5 или 15 минут, 1 час.";
constexpr std::string_view kAuthorOnly = "Кто прочитал, видит только автор.";
constexpr std::string_view kOwnRightsOnly = "Нельзя выдать права, которых у вас нет.";
constexpr std::string_view kOwnerKeeps = "Владельца нельзя разжаловать.";
constexpr std::string_view kOwnerUnrestricted = "Владельца нельзя ограничить.";
constexpr std::string_view kOwnerOneByOne = "Сообщения владельца удаляются только по одному.";

// Rights are bit masks. 255 is kAdminRights plus kAddAdminsRight (127 + 128), so an admin
// appointed with the default rights can do what the lower seven bits allow but cannot change
// roles.
constexpr std::int32_t kOwnerRights = 255;
constexpr std::int32_t kAdminRights = 127;
// Limits the withheld rights that members() reports to the five lowest bits, 1 to 16.
constexpr std::int32_t kMemberBits = 31;
constexpr std::int32_t kEditRight = 16;
constexpr std::int32_t kAddAdminsRight = 128;
// The accepted slow modes in seconds; edit() refuses a value that is not exactly one of these, and
// 0 turns the mode off.
constexpr std::array<std::uint32_t, 7> kSlowModes = {0, 10, 30, 60, 300, 900, 3600};
// Members come a page at a time; the cursor is the place of the next page's first match.
constexpr std::size_t kMemberPage = 6;

// Narrows a container size to the protocol's signed 32-bit count. Sizes above 2147483647 are held
// at that value, where a bare cast could come out negative.
std::int32_t capped(std::size_t n) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(n, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

// Turns an optional end time of a request into the stored form. An absent value and an explicit 0
// both become nullopt, which stands for a measure without an end; 1700000000 is kept as it is.
std::optional<std::uint32_t> until_of(bool has, std::uint32_t value) {
    if (has && value != 0)
        return value;
    return std::nullopt;
}

// A linear search, as members are kept in a vector whose order matters: members() pages through it
// and leave() picks the next owner from its front.
bool contains(const std::vector<Id> &ids, Id id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Removes every occurrence while the remaining ids keep their order; an id that is not there
// changes nothing.
void erase_all(std::vector<Id> &ids, Id id) {
    std::erase(ids, id);
}

// Takes the chat out of the account's list only. The GroupState and the messages stay, so a caller
// that wants the whole group gone, as remove_group() does, has to erase those itself.
void erase_conversations(State &state, Id chat) {
    std::erase_if(state.conversations, [&](const v1::Conversation &c) { return c.id() == chat; });
}

} // namespace

// Writes one service message of the account into the chat and logs it for catch-up.
v1::Message service(State &state, Id chat, v1::ServiceInfo info) {
    // The id comes from the state's shared counter, the same one that numbers new groups.
    v1::Message message;
    message.set_id(state.next_id());
    message.set_sender_id(state.me);
    message.set_conversation_id(chat);
    message.set_created_at(state.now());
    *message.mutable_service() = std::move(info);
    // The message that append() returns is the one logged and handed back, so the log and the
    // caller see it as the state recorded it and not as it was built here.
    v1::Message copy = state.append(message);
    state.log(chat, "message", &copy);
    return copy;
}

namespace {

// The type string tells the kinds of service message apart; callers then fill in only the fields
// that belong to that type, such as users for "add" or a title for "title".
v1::ServiceInfo info_of(std::string type) {
    v1::ServiceInfo info;
    info.set_type(std::move(type));
    return info;
}

} // namespace

// The push that makes every client fetch the group again; it carries the log's last position.
v1::Changed changed(State &state, Id chat) {
    auto change = state.changed("message", chat);
    // A chat with nothing logged yet keeps the push as state.changed() made it, without a position
    // taken from here. Otherwise the kind is replaced too, so that position and kind describe the
    // same event.
    if (auto it = state.events.find(chat); it != state.events.end() && !it->second.empty()) {
        change.set_pts(it->second.back().pts());
        change.set_kind(it->second.back().kind());
    }
    return change;
}

namespace {

// Success without a payload, plus the group's push. Call it after the service message has been
// written, since changed() reads the log at this moment.
Outcome done(State &state, Id chat, v1::Response::ResultCase kind) {
    return empty(kind).changed(changed(state, chat));
}

// The common answer for a conversation id that has no GroupState, which covers private chats as
// well as unknown ids.
Outcome no_group() {
    return missing(std::string(kNoGroup));
}

// The owner is tested first because ownership is held in a field of its own, not in the admins
// map. Anyone else who is not an admin comes out as "member", even an id that is not in the group.
std::string role_of(const state::GroupState &group, Id user) {
    if (group.owner == user)
        return "owner";
    return group.admins.contains(user) ? "admin" : "member";
}

// The rights that apply by role: 255 for the owner, the stored mask for an admin, the group's
// default for the rest. Personal restrictions are not subtracted, so a caller that cares has to
// look at group.restricted too.
std::int32_t rights_of(const state::GroupState &group, Id user) {
    if (group.owner == user)
        return kOwnerRights;
    if (auto it = group.admins.find(user); it != group.admins.end())
        return it->second;
    return group.member_rights;
}

// The owner may do everything; an admin what their rights hold.
bool may(const state::GroupState &group, Id user, std::int32_t right) {
    if (group.owner == user)
        return true;
    // Only admins are looked up, so the group's default rights never count here. With
    // member_rights of 31, a plain member is still refused kEditRight (16), while an admin holding
    // 127 passes, since 127 & 16 is 16.
    auto it = group.admins.find(user);
    return it != group.admins.end() && (it->second & right) != 0;
}

// Creates a group owned by the account, with the known people among the requested ids as members.
// The title is checked before anything is stored, so a blank one leaves no trace.
Outcome create(State &state, const v1::GroupCreateRequest &request) {
    const std::string title(wemb_base::trim(request.title()));
    if (title.empty())
        return error(400, std::string(kNoTitle));
    const auto &request_id = request.client_request_id();
    // A repeated client_request_id returns the group made the first time, so a client may resend
    // after a lost reply without getting a second group. An empty id switches this off. If the
    // conversation has left the list since, the reply is still a group_create but has no
    // conversation in it.
    if (auto it = state.group_requests.find(request_id);
        !request_id.empty() && it != state.group_requests.end()) {
        v1::Response r;
        auto *result = r.mutable_group_create();
        if (const auto *c = state.find_conversation(it->second))
            *result->mutable_conversation() = *c;
        return Outcome::of(std::move(r));
    }
    // Ids that are not in state.people are dropped silently; the reply does not name them.
    std::vector<Id> kept;
    for (Id user : request.user_ids())
        if (state.people.contains(user))
            kept.push_back(user);

    const Id id = state.next_id();
    v1::Conversation entry;
    entry.set_id(id);
    entry.set_kind("group");
    entry.set_name(title);
    entry.set_role("owner");
    entry.set_rights(kOwnerRights);
    // New groups go to the front of the list. The entry is moved away here, which is why the reply
    // below looks the conversation up again.
    state.conversations.insert(state.conversations.begin(), std::move(entry));

    state::GroupState group;
    group.members.push_back(state.me);
    group.members.insert(group.members.end(), kept.begin(), kept.end());
    group.owner = state.me;
    // 15 is the four lowest bits. kEditRight (16) is not among them, although kMemberBits would
    // have room for it.
    group.member_rights = 15;
    group.history_visible = true;
    state.groups.insert_or_assign(id, std::move(group));

    auto info = info_of("create");
    info.set_title(title);
    for (Id user : kept)
        info.add_users(user);
    // Written once both the conversation entry and the GroupState exist, so the first message
    // never belongs to a chat the state does not know.
    service(state, id, std::move(info));
    if (!request_id.empty())
        state.group_requests[request_id] = id;

    state.refresh();
    v1::Response r;
    // The else branch still touches group_create, because that selects the response's oneof case;
    // without it the reply would have no kind at all.
    if (const auto *c = state.find_conversation(id))
        *r.mutable_group_create()->mutable_conversation() = *c;
    else
        r.mutable_group_create();
    return Outcome::of(std::move(r));
}

// Sorts the requested ids three ways: unknown people and present members are passed over, banned
// people are returned as refused, and the rest join. A request naming one member, one banned
// person and one newcomer answers with one refused and one added.
Outcome add(State &state, const v1::GroupAddRequest &request) {
    const Id chat = request.conversation_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    v1::Response r;
    auto *result = r.mutable_group_add();
    std::vector<Id> added;
    for (Id user : request.user_ids()) {
        if (!state.people.contains(user) || contains(group.members, user))
            continue;
        if (group.banned.contains(user)) {
            result->add_refused(user);
        } else {
            added.push_back(user);
            result->add_added(user);
        }
    }
    // With nobody new there is no service message, but the outcome still carries a push, built
    // from whatever was logged last.
    if (!added.empty()) {
        group.members.insert(group.members.end(), added.begin(), added.end());
        auto info = info_of("add");
        for (Id user : added)
            info.add_users(user);
        service(state, chat, std::move(info));
    }
    state.refresh();
    return Outcome::of(std::move(r)).changed(changed(state, chat));
}

// Takes one member out, with a ban if asked. Membership is checked before ownership, so a stranger
// gets the missing-member answer and only a present owner gets the 403.
Outcome remove(State &state, const v1::GroupRemoveRequest &request) {
    const Id chat = request.conversation_id();
    const Id user = request.user_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    if (!contains(group.members, user))
        return missing(std::string(kNoMember));
    if (user == group.owner)
        return error(403, std::string(kOwnerStays));
    erase_all(group.members, user);
    // Admin rights live apart from the member list. Left behind, they would still satisfy may()
    // and role_of() if the person were added again.
    group.admins.erase(user);
    // A ban is what makes add() refuse the person later; a plain removal lets them be added back
    // at once. A null end means the ban has no end.
    if (request.has_ban() && request.ban())
        group.banned[user] = until_of(request.has_until(), request.until());
    auto info = info_of("remove");
    info.set_user(user);
    service(state, chat, std::move(info));
    state.refresh();
    return done(state, chat, v1::Response::kGroupRemove);
}

Outcome leave(State &state, const v1::GroupLeaveRequest &request) {
    const Id chat = request.conversation_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    erase_all(group.members, state.me);
    // The account was erased just above, so front() is somebody else: the earliest remaining
    // member. An emptied group keeps its owner field, as front() on an empty vector would be
    // undefined.
    if (group.owner == state.me && !group.members.empty())
        group.owner = group.members.front();
    // The GroupState stays for the other members; only the account's own entry in the list goes.
    erase_conversations(state, chat);
    return done(state, chat, v1::Response::kGroupLeave);
}

// Sets a member's role. "owner" and "admin" have branches of their own, and any other string
// demotes to a plain member.
Outcome role(State &state, const v1::GroupRoleRequest &request) {
    const Id chat = request.conversation_id();
    const Id user = request.user_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    if (!contains(group.members, user))
        return missing(std::string(kNoMember));
    // Has to be read before the maps change, because it decides below whether the change is
    // announced.
    const bool was_admin = group.admins.contains(user);
    const auto &role = request.role();
    if (!may(group, state.me, kAddAdminsRight))
        return error(403, std::string(kNoRight));
    if (user == group.owner && role != "owner")
        return error(403, std::string(kOwnerKeeps));
    // An admin hands on only the rights they hold themselves.
    if (role == "admin" && group.owner != state.me && request.has_admin_rights() &&
        (request.admin_rights() & ~rights_of(group, state.me)) != 0)
        return error(403, std::string(kOwnRightsOnly));
    if (role == "owner") {
        // The old owner's id is saved first, as the next line overwrites the only place that holds
        // it.
        const Id previous = group.owner;
        group.owner = user;
        group.admins.erase(user);
        // The former owner stays on as an admin with every right.
        group.admins[previous] = kOwnerRights;
    } else if (role == "admin") {
        // A request without explicit rights gives 127. When rights are given, an admin holding 144
        // (128 + 16) who tries to grant 127 was already refused above, because 127 & ~144 leaves
        // 111.
        group.admins[user] = request.has_admin_rights() ? request.admin_rights() : kAdminRights;
        // Remembers who was made admin through this operation; members() returns it as
        // appointed_by_me.
        group.appointed.insert(user);
    } else {
        group.admins.erase(user);
        group.appointed.erase(user);
    }
    // Giving new rights to someone who is already an admin changes no role, so it is saved and
    // pushed without a service message.
    if (!(role == "admin" && was_admin)) {
        auto info = info_of("role");
        info.set_user(user);
        info.set_role(role);
        service(state, chat, std::move(info));
    }
    state.refresh();
    return done(state, chat, v1::Response::kGroupRole);
}

// Applies the fields present in the request and leaves the others alone. The title and slow mode
// go to the conversation entry; the about text, default rights, history setting and photo go to
// the GroupState.
Outcome edit(State &state, const v1::GroupEditRequest &request) {
    const Id chat = request.conversation_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    // Every check comes first, so that a refused edit leaves the group as it was.
    std::optional<std::string> title;
    if (request.has_title()) {
        title = std::string(wemb_base::trim(request.title()));
        if (title->empty())
            return error(400, std::string(kNoTitle));
    }
    if (request.has_slow_mode() &&
        std::find(kSlowModes.begin(), kSlowModes.end(), request.slow_mode()) == kSlowModes.end())
        return error(400, std::string(kBadSlowMode));
    if ((request.has_member_rights() || request.has_history_visible() || request.has_slow_mode()) &&
        !may(group, state.me, kEditRight))
        return error(403, std::string(kNoRight));

    auto *entry = state.find_conversation(chat);
    // Holds at most one service message per edit. The photo branches come later and overwrite it,
    // so an edit of title and photo together announces the photo.
    std::optional<v1::ServiceInfo> pending;
    if (title) {
        if (entry)
            entry->set_name(*title);
        pending = info_of("title");
        pending->set_title(*title);
    }
    // Off is stored as an absent field and not as 0, which lets info() decide by has_slow_mode()
    // alone.
    if (request.has_slow_mode() && entry) {
        if (request.slow_mode() == 0)
            entry->clear_slow_mode();
        else
            entry->set_slow_mode(request.slow_mode());
    }
    if (request.has_about())
        group.about = request.about();
    if (request.has_member_rights())
        group.member_rights = request.member_rights();
    if (request.has_history_visible())
        group.history_visible = request.history_visible();
    if (request.has_photo_upload_id()) {
        group.photo = request.photo_upload_id();
        pending = info_of("photo");
    } else if (request.has_remove_photo() && request.remove_photo() && group.photo) {
        // Reached only when a photo was set, so removing a missing photo writes no message.
        group.photo.reset();
        pending = info_of("photo");
        pending->set_removed(true);
    }
    if (pending)
        service(state, chat, std::move(*pending));
    state.refresh();
    return done(state, chat, v1::Response::kGroupEdit);
}

// Erases the group from all three places that hold it: the record, the conversation list and the
// messages. No service message is written, since the chat it would go to is gone.
Outcome remove_group(State &state, const v1::GroupDeleteRequest &request) {
    const Id chat = request.conversation_id();
    if (!state.groups.contains(chat))
        return no_group();
    state.groups.erase(chat);
    erase_conversations(state, chat);
    std::erase_if(state.messages, [&](const v1::Message &m) { return m.conversation_id() == chat; });
    return done(state, chat, v1::Response::kGroupDelete);
}

Outcome info(const State &state, const v1::GroupInfoRequest &request) {
    const Id chat = request.conversation_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    const auto &group = it->second;
    // May be null when the account has left but the record remains; the title is then empty and
    // the slow mode is not sent.
    const auto *entry = state.find_conversation(chat);
    v1::Response r;
    auto *result = r.mutable_group_info();
    result->set_id(chat);
    result->set_title(entry ? entry->name() : std::string());
    result->set_about(group.about);
    result->set_member_count(capped(group.members.size()));
    result->set_role(role_of(group, state.me));
    result->set_rights(rights_of(group, state.me));
    result->set_member_rights(group.member_rights);
    result->set_history_visible(group.history_visible);
    // Entries of group.restricted are pairs: first the rights that remain, second the optional
    // end. Only the end is sent here, and an open-ended restriction sends none.
    if (auto mine = group.restricted.find(state.me); mine != group.restricted.end()) {
        result->set_restricted(true);
        if (mine->second.second)
            result->set_restricted_until(*mine->second.second);
    }
    if (group.photo)
        result->set_photo(*group.photo);
    if (state.presence_visible)
        result->set_online(2);
    if (entry && entry->has_slow_mode())
        result->set_slow_mode(entry->slow_mode());
    return Outcome::of(std::move(r));
}

// Lists members in stored order, optionally narrowed to one id or to a search text, a page at a
// time.
Outcome members(const State &state, const v1::GroupMembersRequest &request) {
    auto it = state.groups.find(request.conversation_id());
    if (it == state.groups.end())
        return no_group();
    const auto &group = it->second;
    const std::string query = wemb_proto::rules::unicode_lower(request.query());
    // A view into query with leading @ signs removed, so "@ann" finds the username "ann"; query
    // has to outlive it unchanged. For a bare "@" the view is empty, and an empty text is found in
    // any username, so everybody matches.
    std::string_view handle_query = query;
    while (!handle_query.empty() && handle_query.front() == '@')
        handle_query.remove_prefix(1);

    // One member asked for by id is found on any page.
    const std::size_t first =
        request.has_cursor() && !request.has_user_id()
            ? std::size_t(std::max<Id>(0, messages::parse_cursor(request.cursor()).value_or(0)))
            : 0;
    // Counts matches, not members, so that the cursor keeps its meaning under a search. With
    // cursor "6" the first six matches are skipped, the next six are sent, and a thirteenth sets
    // the next cursor to "12".
    std::size_t matched = 0;
    v1::Response r;
    auto *result = r.mutable_group_members();
    for (Id user : group.members) {
        if (request.has_user_id() && request.user_id() != user)
            continue;
        const auto person = state.people.find(user);
        const v1::Person *record = person == state.people.end() ? nullptr : &person->second;
        const std::string name = state.name_of(user);
        if (!query.empty()) {
            const std::string username = record && record->has_username() ? record->username() : "";
            if (wemb_proto::rules::unicode_lower(name).find(query) == std::string::npos &&
                username.find(handle_query) == std::string::npos)
                continue;
        }
        if (matched++ < first)
            continue;
        // The page is closed only when one more match turns up. Exactly six matches therefore give
        // a full page without a cursor, and the client does not fetch an empty one.
        if (std::size_t(result->members_size()) == kMemberPage) {
            result->set_next_cursor(std::to_string(first + kMemberPage));
            break;
        }
        auto *member = result->add_members();
        member->set_id(user);
        member->set_name(name);
        if (record && record->has_username())
            member->set_username(record->username());
        member->set_mobile_account_id(record && record->has_mobile_account_id() ? record->mobile_account_id()
                                                                                : std::string());
        member->set_role(role_of(group, user));
        member->set_admin_rights(group.owner == user           ? kOwnerRights
                                 : group.admins.contains(user) ? group.admins.at(user)
                                                               : 0);
        member->set_appointed_by_me(group.appointed.contains(user));
        if (auto restricted = group.restricted.find(user); restricted != group.restricted.end()) {
            // Sends the rights taken away, while the map stores those that remain. With defaults
            // of 15 and 3 remaining, 15 & ~3 & 31 gives 12.
            member->set_restricted_rights(group.member_rights & ~restricted->second.first & kMemberBits);
            if (restricted->second.second)
                member->set_restricted_until(*restricted->second.second);
        }
    }
    // The size of the whole group, whatever the search or page.
    result->set_count(capped(group.members.size()));
    return Outcome::of(std::move(r));
}

// Limits what one member may do. Admins and the owner are turned away, since their rights do not
// come from the group's defaults.
Outcome restrict(State &state, const v1::RestrictMemberRequest &request) {
    auto it = state.groups.find(request.conversation_id());
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    const Id user = request.user_id();
    if (group.admins.contains(user) || group.owner == user)
        return error(403, std::string(kDemoteFirst));
    // A restriction can only take away: rights outside the group's defaults are masked off. With
    // defaults of 15, asking for 31 leaves 15, which equals the defaults and lifts the
    // restriction, while asking for 8 stores 8.
    const std::int32_t kept = request.rights() & group.member_rights;
    if (kept == group.member_rights)
        group.restricted.erase(user);
    else
        group.restricted[user] = {kept, until_of(request.has_until(), request.until())};
    return empty(v1::Response::kRestrictMember);
}

// An unknown group gives an empty list and not an error. The rights sent are those that remain,
// the opposite of restricted_rights in members().
Outcome restricted(const State &state, Id chat) {
    v1::Response r;
    auto *result = r.mutable_group_restricted();
    if (auto it = state.groups.find(chat); it != state.groups.end())
        for (const auto &[user, entry] : it->second.restricted) {
            auto *item = result->add_users();
            item->set_id(user);
            item->set_name(state.name_of(user));
            item->set_mobile_account_id("");
            item->set_rights(entry.first);
            if (entry.second)
                item->set_until(*entry.second);
        }
    return Outcome::of(std::move(r));
}

// Like restricted(), answers an unknown group with an empty list; a ban without an end is sent
// without an until field.
Outcome banned(const State &state, Id chat) {
    v1::Response r;
    auto *result = r.mutable_group_banned();
    if (auto it = state.groups.find(chat); it != state.groups.end())
        for (const auto &[user, until] : it->second.banned) {
            auto *item = result->add_users();
            item->set_id(user);
            item->set_name(state.name_of(user));
            item->set_mobile_account_id("");
            if (until)
                item->set_until(*until);
        }
    return Outcome::of(std::move(r));
}

// Succeeds even when the group or the ban does not exist, so repeating it is harmless. It only
// lifts the ban and does not bring the person back as a member.
Outcome unban(State &state, const v1::GroupUnbanRequest &request) {
    if (auto it = state.groups.find(request.conversation_id()); it != state.groups.end())
        it->second.banned.erase(request.user_id());
    return empty(v1::Response::kGroupUnban);
}

// Combines deleting messages with an optional ban or restriction and reports how many messages
// went. The owner check precedes the deletion, so a refused request removes nothing.
Outcome moderate(State &state, const v1::ModerateMemberRequest &request) {
    const Id chat = request.conversation_id();
    const Id user = request.user_id();
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return no_group();
    auto &group = it->second;
    // One message of the owner goes as anyone's does; a measure, or a sweep of all the owner's
    // messages, does not reach the owner, and the refusal names what was refused.
    const bool ban = request.has_action() && request.action() == "ban";
    // Inside this function the name hides restrict() above. At most one of ban and restrict can be
    // true, as both compare the same action string.
    const bool restrict = request.has_action() && request.action() == "restrict";
    const bool all = request.has_delete_all() && request.delete_all();
    if (user == group.owner && (ban || restrict || all))
        return error(403, std::string(restrict ? kOwnerUnrestricted : ban ? kOwnerStays : kOwnerOneByOne));

    // Only this group's messages: a moderator's id of a message elsewhere removes nothing.
    std::size_t deleted = 0;
    // A sweep takes precedence over a single message_id and spares service messages, so the
    // group's record of joins and role changes survives.
    if (all) {
        deleted = std::erase_if(state.messages, [&](const v1::Message &m) {
            return m.conversation_id() == chat && m.sender_id() == user && !m.has_service();
        });
    } else if (request.has_message_id()) {
        deleted = std::erase_if(state.messages, [&](const v1::Message &m) {
            return m.id() == request.message_id() && m.conversation_id() == chat && m.sender_id() == user;
        });
    }
    const auto until = until_of(request.has_until(), request.until());
    if (ban) {
        erase_all(group.members, user);
        group.banned[user] = until;
    } else if (restrict) {
        // Without explicit rights nothing remains to the person: 0 & 15 is 0. Given rights are cut
        // to the group's defaults, as in restrict().
        group.restricted[user] = {(request.has_rights() ? request.rights() : 0) & group.member_rights, until};
    }
    state.refresh();
    v1::Response r;
    auto *result = r.mutable_moderate_member();
    result->set_deleted(capped(deleted));
    result->set_reported(request.has_report() && request.report());
    return Outcome::of(std::move(r)).changed(changed(state, chat));
}

// Collects unread messages by others that mention the account. Read means an id up to the
// conversation's read_id; without an entry or a read_id the limit is 0, and all such messages with
// a positive id count.
Outcome mentions(const State &state, Id chat) {
    const auto *entry = state.find_conversation(chat);
    const Id read = entry && entry->has_read_id() ? entry->read_id() : 0;
    v1::Response r;
    auto *result = r.mutable_group_mentions();
    for (const auto &m : state.messages) {
        if (m.conversation_id() != chat || m.id() <= read || m.sender_id() == state.me)
            continue;
        if (std::any_of(m.mentions().begin(), m.mentions().end(),
                        [&](const v1::Mention &x) { return x.user_id() == state.me; }))
            result->add_message_ids(m.id());
    }
    return Outcome::of(std::move(r));
}

Outcome readers(const State &state, Id message_id) {
    const auto *message = state.find_message(message_id);
    if (!message)
        return missing(std::string(kNoMessage));
    auto it = state.groups.find(message->conversation_id());
    if (it == state.groups.end())
        return missing(std::string(kNoMessage));
    if (message->sender_id() != state.me)
        return error(403, std::string(kAuthorOnly));
    const std::uint32_t now = state.now();
    // The times are unsigned, so a message stamped later than now would wrap round to a huge age;
    // it counts as 0 instead.
    const std::uint32_t elapsed = now > message->created_at() ? now - message->created_at() : 0;
    v1::Response r;
    auto *result = r.mutable_readers();
    // At 60 seconds the list is still empty; from 61 on it holds the first three members other
    // than the account, so repeated requests agree while the member list stays the same.
    if (elapsed > 60) {
        for (Id user : it->second.members) {
            if (user == state.me)
                continue;
            if (result->readers_size() == 3)
                break;
            auto *reader = result->add_readers();
            reader->set_id(user);
            reader->set_name(state.name_of(user));
        }
    }
    return Outcome::of(std::move(r));
}

} // namespace

// The group family's entry point. Its cases mirror the group labels in the dispatcher, and an
// operation routed here without a case of its own falls to the 400 refusal.
Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kGroupCreate:
        return create(state, operation.group_create());
    case Op::kGroupAdd:
        return add(state, operation.group_add());
    case Op::kGroupRemove:
        return remove(state, operation.group_remove());
    case Op::kGroupLeave:
        return leave(state, operation.group_leave());
    case Op::kGroupRole:
        return role(state, operation.group_role());
    case Op::kGroupEdit:
        return edit(state, operation.group_edit());
    case Op::kGroupDelete:
        return remove_group(state, operation.group_delete());
    case Op::kGroupInfo:
        return info(state, operation.group_info());
    case Op::kGroupMembers:
        return members(state, operation.group_members());
    case Op::kRestrictMember:
        return restrict(state, operation.restrict_member());
    case Op::kGroupRestricted:
        return restricted(state, operation.group_restricted().conversation_id());
    case Op::kGroupBanned:
        return banned(state, operation.group_banned().conversation_id());
    case Op::kGroupUnban:
        return unban(state, operation.group_unban());
    case Op::kModerateMember:
        return moderate(state, operation.moderate_member());
    case Op::kGroupMentions:
        return mentions(state, operation.group_mentions().conversation_id());
    case Op::kReaders:
        return readers(state, operation.readers().message_id());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::groups
