// Rules of channel and community records: how a client reads a space and its sections, public names,
// the requests it builds for members, bans, sections and roles, automoderation and the audit log.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"
#include "proto/rules/space_rights.hpp"

namespace wemb_proto::rules::spaces {

inline constexpr std::int32_t kAdminRight = rights::kAdministrator;
inline constexpr std::string_view kEveryoneName = "@все";

// ---- the space as the reader sees it ----

bool is_owner(const v1::Space &space);
// The rules count as accepted when `rules_accepted` is set or the reader is "owner" or "admin".
bool rules_accepted(const v1::Space &space);
// Absent, empty or blank rules are no rules.
std::optional<std::string> rules_text(const v1::Space &space);
enum class Notify { All, Mentions, None };
// An absent or empty level (and an unknown word) is heard as "all".
Notify space_notify(const v1::Space &space);
std::optional<std::string> public_name(const v1::Space &space);
std::optional<std::string> nickname(const v1::Space &space);
// The reader's rank: the largest int32 for the owner, else the highest position among their roles.
std::int32_t reader_rank(const v1::Space &space);
bool can_change_role(const v1::Space &space, const v1::SpaceRole &role);
std::vector<v1::SpaceRole> self_assignable_roles(const v1::Space &space);
// An absent block reads as nothing set; a negative mention limit as 0.
v1::SpaceAutomod automod_of(const v1::Space &space);

// ---- sections ----

enum class SectionKind { Category, Text, Feed, Voice };
SectionKind section_kind(const v1::SpaceSection &section);
bool section_unread(const v1::SpaceSection &section);
// Nothing: the space's level applies.
std::optional<Notify> section_notify(const v1::SpaceSection &section);
// The category that holds a section in the layout: nothing for 0, an absent id and an id that names
// no category of `sections`.
std::optional<std::int64_t>
layout_category(const v1::SpaceSection &section,
                const google::protobuf::RepeatedPtrField<v1::SpaceSection> &sections);
// A voice room is full for a reader who may not manage voice rooms once its call holds `user_limit`.
bool voice_room_full(const v1::SpaceSection &section, bool may_manage_voice);

// The moved layout, or nothing when the move is not possible.
std::optional<v1::SectionsOrderRequest> move_section(const v1::Space &space, std::int64_t id, bool up);
// The complete override list after saving one target; both masks 0 leave the target out.
std::vector<v1::SpaceOverride> overrides_after_save(const v1::SpaceSection &section,
                                                    const v1::SpaceSection *category,
                                                    std::string_view target_kind, std::int64_t target_id,
                                                    std::int32_t allow, std::int32_t deny);
// A `section_notify` word: "all", "mentions", "none" or empty.
bool section_notify_allowed(std::string_view word);

// ---- public names ----

// 5 to 32 characters, each a lower-case Latin letter, a digit or "_".
bool is_public_name(std::string_view name);
// The serving side's reduction of a name or address: trimmed, trailing "/" removed, the last
// segment, leading "@" removed.
std::string reduce_public_name(std::string_view text);
// The name of an http or https link to one of `hosts` whose path is /c/ and the name, lowered to
// ASCII lower case; nothing otherwise.
std::optional<std::string> community_link_name(std::string_view link, const std::vector<std::string> &hosts);

// ---- creation and members ----

std::expected<v1::SpaceCreateRequest, RuleError> community_create(std::string_view title,
                                                                  std::string_view about,
                                                                  std::optional<std::string_view> public_name,
                                                                  std::string_view client_request_id);
// The serving side's check: "Введите название и выберите тип сообщества.".
std::expected<void, RuleError> check_space_create(const v1::SpaceCreateRequest &request);
// The search text of the members column: trimmed, cut to 64 characters, nothing when empty.
std::optional<std::string> members_query(std::string_view typed);
// Whether a member matches a search text as the serving side decides it.
bool member_matches(const v1::SpaceMember &member, std::string_view query);
std::optional<v1::SpaceMembersRequest> next_members_page(const v1::SpaceMembersRequest &asked,
                                                         const v1::SpaceMembersResult &page);
// A time-out for one of the offered terms (60 s to 28 days), capped at the largest moment.
std::expected<v1::SpaceMemberRequest, RuleError> timeout_request(std::int64_t space_id, std::int64_t user_id,
                                                                 std::uint32_t now, std::uint32_t term);
v1::SpaceMemberRequest lift_timeout_request(std::int64_t space_id, std::int64_t user_id);
bool timed_out(const v1::SpaceMember &member, std::uint32_t now);
// The reader's roles that are not self-assignable, in order, then the picked self-assignable ones.
v1::SpaceMemberRequest self_roles_request(const v1::Space &space, std::int64_t reader_id,
                                          const std::vector<std::int64_t> &picked);
// A ban for a day or a week, or for good (`term` nothing).
std::expected<v1::SpaceRemoveRequest, RuleError> ban_request(std::int64_t space_id, std::int64_t user_id,
                                                             std::uint32_t now,
                                                             std::optional<std::uint32_t> term);
// What a removal does: nothing for a plain removal, else the ban's end (0: for good).
std::optional<std::uint32_t> removal_ban(const v1::SpaceRemoveRequest &request);
// The list of the banned is offered to the owner and to rights with bit 0x40 or the admin bit.
bool may_list_banned(const v1::Space &space);

// ---- roles ----

v1::RoleSaveRequest everyone_permissions(std::int64_t space_id, std::int32_t permissions);
std::optional<v1::RolesOrderRequest> move_role(const v1::Space &space, std::int64_t role_id, bool up);
// New positions for an accepted order: the first id gets the number of roles, the last 1.
std::expected<std::vector<std::pair<std::int64_t, std::int32_t>>, RuleError>
role_positions(const std::vector<std::int64_t> &current, const v1::RolesOrderRequest &request);

} // namespace wemb_proto::rules::spaces
