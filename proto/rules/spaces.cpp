/*
 * Reads community records for the interface and builds or checks the requests that change them.
 * Nothing is kept between calls: the functions work from the records passed in, and the time comes
 * as `now`. Reorderings first work out the current order, swap two neighbours and send the
 * complete new order. Where input can be refused, a builder returns a RuleError or nothing in
 * place of a request.
 */
#include "proto/rules/spaces.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

namespace wemb_proto::rules::spaces {

namespace {

// The match is exact and case-sensitive. An unknown or empty word gives nothing, and the callers
// decide what that means: `space_notify` falls back to All, while `section_notify` passes the
// absence on.
std::optional<Notify> notify_word(std::string_view word) {
    if (word == "all") {
        return Notify::All;
    }
    if (word == "mentions") {
        return Notify::Mentions;
    }
    if (word == "none") {
        return Notify::None;
    }
    return std::nullopt;
}

bool is_category(const v1::SpaceSection &section) {
    return section.type() == "category";
}

} // namespace

bool is_owner(const v1::Space &space) {
    return space.role() == "owner";
}

// The owner and admins count as having accepted, whatever the flag says.
bool rules_accepted(const v1::Space &space) {
    return space.rules_accepted() || space.role() == "owner" || space.role() == "admin";
}

std::optional<std::string> rules_text(const v1::Space &space) {
    if (!space.has_rules() || is_blank(space.rules())) {
        return std::nullopt;
    }
    // The text is returned as stored; only the test for blankness looks past white space.
    return space.rules();
}

Notify space_notify(const v1::Space &space) {
    return notify_word(space.notify()).value_or(Notify::All);
}

std::optional<std::string> public_name(const v1::Space &space) {
    // An empty stored name reads as private, the same as an absent one.
    if (!space.has_public_name() || space.public_name().empty()) {
        return std::nullopt;
    }
    return space.public_name();
}

std::optional<std::string> nickname(const v1::Space &space) {
    if (!space.has_nickname() || space.nickname().empty()) {
        return std::nullopt;
    }
    return space.nickname();
}

std::int32_t reader_rank(const v1::Space &space) {
    if (is_owner(space)) {
        return std::numeric_limits<std::int32_t>::max();
    }
    const auto &mine = space.my_roles();
    // The rank is the highest position among the reader's own roles: with positions 1 and 3 held
    // and 5 not, it is 3. Without a role it stays 0, and own ids missing from the community's list
    // are ignored.
    std::int32_t rank = 0;
    for (const auto &role : space.roles()) {
        if (std::find(mine.begin(), mine.end(), role.id()) != mine.end()) {
            rank = std::max(rank, role.position());
        }
    }
    return rank;
}

bool can_change_role(const v1::Space &space, const v1::SpaceRole &role) {
    // Strictly below: rank 3 reaches a role at position 2 but not one at 3. Rights are not looked
    // at here.
    return role.position() < reader_rank(space);
}

std::vector<v1::SpaceRole> self_assignable_roles(const v1::Space &space) {
    std::vector<v1::SpaceRole> roles;
    for (const auto &role : space.roles()) {
        if (role.self_assignable()) {
            roles.push_back(role);
        }
    }
    return roles;
}

v1::SpaceAutomod automod_of(const v1::Space &space) {
    v1::SpaceAutomod automod = space.has_automod() ? space.automod() : v1::SpaceAutomod{};
    // A negative limit reads as 0, and an absent automod becomes a default record.
    automod.set_max_mentions(std::max(automod.max_mentions(), 0));
    return automod;
}

SectionKind section_kind(const v1::SpaceSection &section) {
    // The type is tested first, so a category's `kind` has no say. An unknown kind reads as Text.
    if (is_category(section)) {
        return SectionKind::Category;
    }
    if (section.kind() == "feed") {
        return SectionKind::Feed;
    }
    if (section.kind() == "voice") {
        return SectionKind::Voice;
    }
    return SectionKind::Text;
}

bool section_unread(const v1::SpaceSection &section) {
    return section.last_id() > section.read_id(); // absent reads as 0
}

std::optional<Notify> section_notify(const v1::SpaceSection &section) {
    return notify_word(section.notify());
}

std::optional<std::int64_t>
layout_category(const v1::SpaceSection &section,
                const google::protobuf::RepeatedPtrField<v1::SpaceSection> &sections) {
    // Id 0 means the same as no category, and a category is never laid out inside another.
    if (!section.has_category_id() || section.category_id() == 0 || is_category(section)) {
        return std::nullopt;
    }
    for (const auto &other : sections) {
        // The id must name a category in this very list. One that is gone, or that belongs to an
        // ordinary section, leaves the section without a category, and `move_section` relies on
        // that.
        if (is_category(other) && other.id() == section.category_id()) {
            return other.id();
        }
    }
    return std::nullopt;
}

bool voice_room_full(const v1::SpaceSection &section, bool may_manage_voice) {
    if (may_manage_voice || section.user_limit() == 0 || !section.has_call()) {
        return false;
    }
    const auto &call = section.call();
    // The participant count is preferred; the listed people are counted only when it is absent.
    const std::uint64_t inside =
        call.has_participants() ? call.participants() : static_cast<std::uint64_t>(call.people_size());
    // A limit of 5 is reached with 5 inside, so the sixth person finds the room full.
    return inside >= section.user_limit();
}

// A category moves past its neighbour together with its sections; a section moves only within its
// own group. An unknown id or a move beyond the edge gives nothing. With section 1 outside,
// category 10 holding 2 and 3, and category 20 holding 4, moving 20 up sends 1, 20, 4, 10, 2, 3.
std::optional<v1::SectionsOrderRequest> move_section(const v1::Space &space, std::int64_t id, bool up) {
    // Groups: first the sections without a category, then each category with its sections.
    struct Group {
        std::optional<std::int64_t> category;
        std::vector<std::int64_t> sections;
    };
    std::vector<Group> groups{{std::nullopt, {}}};
    for (const auto &entry : space.sections()) {
        if (is_category(entry)) {
            groups.push_back({entry.id(), {}});
        }
    }
    for (const auto &entry : space.sections()) {
        if (is_category(entry)) {
            continue;
        }
        const auto category = layout_category(entry, space.sections());
        // The search cannot fail, which is why the result is used without a check:
        // `layout_category` gives either nothing, which matches the first group, or the id of a
        // category that got its group above.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group &g) { return g.category == category; });
        group->sections.push_back(entry.id());
    }
    bool moved = false;
    // Starts at 1 because group 0 is no category. Stopping once `moved` is set matters when moving
    // down, as the next step would otherwise meet the same category again.
    for (std::size_t g = 1; g < groups.size() && !moved; ++g) {
        if (groups[g].category == id) {
            const std::size_t other = up ? g - 1 : g + 1;
            // The uncategorised group keeps its place at the front: category group 1 cannot move
            // up to 0.
            if (other < 1 || other >= groups.size()) {
                return std::nullopt;
            }
            std::swap(groups[g], groups[other]);
            moved = true;
        }
    }
    for (auto &group : groups) {
        if (moved) {
            break;
        }
        const auto at = std::find(group.sections.begin(), group.sections.end(), id);
        if (at == group.sections.end()) {
            continue;
        }
        const auto index = static_cast<std::size_t>(at - group.sections.begin());
        // The edges are those of the group, so the first section of a category does not slip into
        // the category before it.
        if ((up && index == 0) || (!up && index + 1 == group.sections.size())) {
            return std::nullopt;
        }
        std::swap(group.sections[index], group.sections[up ? index - 1 : index + 1]);
        moved = true;
    }
    if (!moved) {
        return std::nullopt;
    }
    v1::SectionsOrderRequest request;
    request.set_space_id(space.id());
    // Sections that did not move are listed too, and those of group 0 go without a category id.
    for (const auto &group : groups) {
        if (group.category) {
            request.add_places()->set_id(*group.category);
        }
        for (const auto section : group.sections) {
            auto *place = request.add_places();
            place->set_id(section);
            if (group.category) {
                place->set_category_id(*group.category);
            }
        }
    }
    return request;
}

std::vector<v1::SpaceOverride> overrides_after_save(const v1::SpaceSection &section,
                                                    const v1::SpaceSection *category,
                                                    std::string_view target_kind, std::int64_t target_id,
                                                    std::int32_t allow, std::int32_t deny) {
    // A synced section is governed by its category, so the edit starts from the category's list.
    // Without a category at hand it starts from the section's own.
    const auto &start =
        (section.synced() && category != nullptr) ? category->overrides() : section.overrides();
    std::vector<v1::SpaceOverride> list;
    for (const auto &entry : start) {
        if (entry.target_kind() != target_kind || entry.target_id() != target_id) {
            list.push_back(entry);
        }
    }
    // The target's old entry was left out above, so two zero masks remove its override; otherwise
    // the new one goes to the end.
    if (allow != 0 || deny != 0) {
        v1::SpaceOverride edited;
        edited.set_target_kind(std::string(target_kind));
        edited.set_target_id(target_id);
        edited.set_allow(allow);
        edited.set_deny(deny);
        list.push_back(std::move(edited));
    }
    return list;
}

bool section_notify_allowed(std::string_view word) {
    // The empty word is allowed besides the three known ones; `section_notify` reads it as no
    // value.
    return word.empty() || notify_word(word).has_value();
}

bool is_public_name(std::string_view name) {
    // Bytes equal characters here, since only ASCII can pass. Upper case is refused, so callers
    // lower the name first: "Club_1" fails and "club_1" passes.
    if (name.size() < 5 || name.size() > 32) {
        return false;
    }
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

std::string reduce_public_name(std::string_view text) {
    // Owned here because `rest` is a view into it. " host/c/club_1/ " and "@club_1" both reduce to
    // "club_1"; case and validity are left to the caller.
    const std::string trimmed(wemb_base::trim(text));
    std::string_view rest = trimmed;
    // Trailing slashes go first, or the cut after the last slash would leave nothing.
    while (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    if (const auto slash = rest.rfind('/'); slash != std::string_view::npos) {
        rest.remove_prefix(slash + 1);
    }
    while (!rest.empty() && rest.front() == '@') {
        rest.remove_prefix(1);
    }
    return std::string(rest);
}

std::optional<std::string> community_link_name(std::string_view link, const std::vector<std::string> &hosts) {
    // An absolute URI needs a scheme and has no fragment, so "host/c/club_1" and a link ending in
    // "#top" are both refused. A query is accepted and ignored.
    const auto url = boost::urls::parse_absolute_uri(link);
    if (!url) {
        return std::nullopt;
    }
    if (url->scheme_id() != boost::urls::scheme::http && url->scheme_id() != boost::urls::scheme::https) {
        return std::nullopt;
    }
    // Only the link's host is lowered, so `hosts` must hold lower-case names.
    const std::string host = wemb_base::ascii_lower(url->host());
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
        return std::nullopt;
    }
    std::string_view path = url->encoded_path();
    if (!path.starts_with("/c/")) {
        return std::nullopt;
    }
    path.remove_prefix(3);
    // What follows "/c/" must be the name alone: a further slash or a percent escape fails the
    // check below, so "/c/club_1/" gives nothing.
    const std::string name = wemb_base::ascii_lower(path);
    if (!is_public_name(name)) {
        return std::nullopt;
    }
    return name;
}

std::expected<v1::SpaceCreateRequest, RuleError> community_create(std::string_view title,
                                                                  std::string_view about,
                                                                  std::optional<std::string_view> public_name,
                                                                  std::string_view client_request_id) {
    const std::string clean_title(wemb_base::trim(title));
    const std::size_t title_length = wemb_base::utf8::length(clean_title);
    if (title_length < 1 || title_length > 128) {
        return std::unexpected(RuleError{"the title must have 1 to 128 characters"});
    }
    const std::string clean_about(wemb_base::trim(about));
    if (wemb_base::utf8::length(clean_about) > 255) {
        return std::unexpected(RuleError{"the description must have at most 255 characters"});
    }
    if (!is_uuid_v4(client_request_id)) {
        return std::unexpected(RuleError{"the creation key is not a version-4 UUID"});
    }
    v1::SpaceCreateRequest request;
    request.set_kind("community");
    request.set_template_("empty");
    request.set_title(clean_title);
    // An empty description is left out, but a public name that is present and blank is refused
    // below; only an absent one means private.
    if (!clean_about.empty()) {
        request.set_about(clean_about);
    }
    if (public_name) {
        const std::string name = wemb_base::ascii_lower(wemb_base::trim(*public_name));
        if (!is_public_name(name)) {
            return std::unexpected(RuleError{"the public name must have 5 to 32 letters, digits or _"});
        }
        request.set_public_name(name);
    }
    request.set_client_request_id(std::string(client_request_id));
    return request;
}

std::expected<void, RuleError> check_space_create(const v1::SpaceCreateRequest &request) {
    // Only blankness and the kind are tested; the length limits of `community_create` are not
    // repeated.
    if (is_blank(request.title()) || (request.kind() != "channel" && request.kind() != "community")) {
        return std::unexpected(RuleError{"Введите название и выберите тип сообщества."});
    }
    return {};
}

std::optional<std::string> members_query(std::string_view typed) {
    // Trimming before the cut keeps leading blanks from using up the 64 characters.
    std::string query = std::string(wemb_base::utf8::first(wemb_base::trim(typed), 64));
    if (query.empty()) {
        return std::nullopt;
    }
    return query;
}

bool member_matches(const v1::SpaceMember &member, std::string_view query) {
    if (query.empty()) {
        return true;
    }
    const std::string lower = unicode_lower(query);
    if (unicode_lower(member.name()).find(lower) != std::string::npos) {
        return true;
    }
    // The name was searched with the text as typed; only the username ignores a leading "@". So
    // "@An" finds "ivan", and a lone "@" finds anyone with a username.
    std::string_view bare = lower;
    while (!bare.empty() && bare.front() == '@') {
        bare.remove_prefix(1);
    }
    return member.has_username() && unicode_lower(member.username()).find(bare) != std::string::npos;
}

std::optional<v1::SpaceMembersRequest> next_members_page(const v1::SpaceMembersRequest &asked,
                                                         const v1::SpaceMembersResult &page) {
    if (!page.has_next_cursor()) {
        return std::nullopt;
    }
    // The query is carried over because the cursor continues that same search; the old cursor is
    // replaced.
    v1::SpaceMembersRequest next;
    next.set_space_id(asked.space_id());
    if (asked.has_query()) {
        next.set_query(asked.query());
    }
    next.set_cursor(page.next_cursor());
    return next;
}

std::expected<v1::SpaceMemberRequest, RuleError> timeout_request(std::int64_t space_id, std::int64_t user_id,
                                                                 std::uint32_t now, std::uint32_t term) {
    constexpr std::uint32_t kTerms[] = {60, 600, 3600, 86400, 604800, 2419200};
    if (std::find(std::begin(kTerms), std::end(kTerms), term) == std::end(kTerms)) {
        return std::unexpected(RuleError{"not an offered time-out"});
    }
    v1::SpaceMemberRequest request;
    request.set_space_id(space_id);
    request.set_user_id(user_id);
    // The field holds the moment of the end, not a length, which is what `timed_out` compares with
    // `now`.
    request.set_timeout_until(moment_after(now, term));
    return request;
}

v1::SpaceMemberRequest lift_timeout_request(std::int64_t space_id, std::int64_t user_id) {
    v1::SpaceMemberRequest request;
    request.set_space_id(space_id);
    request.set_user_id(user_id);
    request.set_timeout_until(0);
    return request;
}

bool timed_out(const v1::SpaceMember &member, std::uint32_t now) {
    // The time-out is over in the very second it names, and 0, as sent to lift it, is never later
    // than `now`.
    return member.has_timeout_until() && member.timeout_until() > now;
}

v1::SpaceMemberRequest self_roles_request(const v1::Space &space, std::int64_t reader_id,
                                          const std::vector<std::int64_t> &picked) {
    std::set<std::int64_t> self_assignable;
    for (const auto &role : space.roles()) {
        if (role.self_assignable()) {
            self_assignable.insert(role.id());
        }
    }
    v1::SpaceMemberRequest request;
    request.set_space_id(space.id());
    request.set_user_id(reader_id);
    request.set_set_roles(true);
    // The reader's other roles are repeated, because the request carries the complete list.
    // Holding 1 and 2, with 2 and 3 self-assignable, picking 3 and 9 gives 1 and 3: 2 was not
    // picked and 9 is not on offer.
    for (const auto id : space.my_roles()) {
        if (!self_assignable.contains(id)) {
            request.add_roles(id);
        }
    }
    for (const auto id : picked) {
        if (self_assignable.contains(id)) {
            request.add_roles(id);
        }
    }
    return request;
}

std::expected<v1::SpaceRemoveRequest, RuleError> ban_request(std::int64_t space_id, std::int64_t user_id,
                                                             std::uint32_t now,
                                                             std::optional<std::uint32_t> term) {
    // No term is allowed and leaves `until` unset, which `removal_ban` reads as 0.
    if (term && *term != 86400 && *term != 604800) {
        return std::unexpected(RuleError{"not an offered ban term"});
    }
    v1::SpaceRemoveRequest request;
    request.set_space_id(space_id);
    request.set_user_id(user_id);
    request.set_ban(true);
    if (term) {
        request.set_until(moment_after(now, *term));
    }
    return request;
}

std::optional<std::uint32_t> removal_ban(const v1::SpaceRemoveRequest &request) {
    // Nothing means a plain removal, and a ban of false counts the same as none. A ban without an
    // end gives 0, so callers must tell 0 from nothing.
    if (!request.has_ban() || !request.ban()) {
        return std::nullopt;
    }
    return request.has_until() ? request.until() : 0;
}

bool may_list_banned(const v1::Space &space) {
    return is_owner(space) || (space.rights() & rights::kKickBanTimeOut) != 0 ||
           (space.rights() & kAdminRight) != 0;
}

v1::RoleSaveRequest everyone_permissions(std::int64_t space_id, std::int32_t permissions) {
    v1::RoleSaveRequest request;
    request.set_space_id(space_id);
    // The role that stands for everyone has the community's own id, which `role_save_request` uses
    // to recognise it.
    request.set_role_id(space_id);
    request.set_permissions(permissions);
    return request;
}

std::optional<v1::RolesOrderRequest> move_role(const v1::Space &space, std::int64_t role_id, bool up) {
    std::vector<std::int64_t> ids;
    for (const auto &role : space.roles()) {
        ids.push_back(role.id());
    }
    const auto at = std::find(ids.begin(), ids.end(), role_id);
    if (at == ids.end()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(at - ids.begin());
    if ((up && index == 0) || (!up && index + 1 == ids.size())) {
        return std::nullopt;
    }
    // Up is towards the front: moving 6 up in 5, 6, 7 gives 6, 5, 7. The complete list is sent,
    // since `role_positions` refuses a partial one.
    std::swap(ids[index], ids[up ? index - 1 : index + 1]);
    v1::RolesOrderRequest request;
    request.set_space_id(space.id());
    for (const auto id : ids) {
        request.add_role_ids(id);
    }
    return request;
}

std::expected<std::vector<std::pair<std::int64_t, std::int32_t>>, RuleError>
role_positions(const std::vector<std::int64_t> &current, const v1::RolesOrderRequest &request) {
    const auto &ids = request.role_ids();
    const std::set<std::int64_t> known(current.begin(), current.end());
    const std::set<std::int64_t> named(ids.begin(), ids.end());
    // Both tests are needed. Against current roles 1 and 2, the list 1, 1 has the right size but
    // the wrong set, while 1, 2, 2 has the right set but the wrong size.
    if (static_cast<std::size_t>(ids.size()) != current.size() || named != known) {
        return std::unexpected(RuleError{"Список ролей изменился. Обновите его."});
    }
    std::vector<std::pair<std::int64_t, std::int32_t>> positions;
    // Positions count down from the size, so three roles get 3, 2, 1. The last stays above 0, the
    // rank `reader_rank` gives someone without roles.
    auto position = static_cast<std::int32_t>(ids.size());
    for (const auto id : ids) {
        positions.emplace_back(id, position--);
    }
    return positions;
}

} // namespace wemb_proto::rules::spaces
