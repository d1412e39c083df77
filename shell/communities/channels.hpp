// The order of a community's sections and what changes it: the groups the side panel draws (channels
// without a category first, then each category with its channels), a move one place up or down, a
// dragged section dropped on another row, and the complete order the server is sent. Then the values
// of the channel and category editor: whether they differ from the saved section, whether they may be
// saved, and the request they make.
#pragma once

#include "model/rows.hpp"
#include "proto/records.hpp"
#include "proto/rules/space_rights.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::channels {

namespace v1 = wemb_proto::v1;

inline constexpr store::SpacePermissions kManageChannels = wemb_proto::rules::rights::kManageChannels;

// One category (none for the first group, which holds the channels without one) and its sections' ids.
struct Group {
    std::optional<std::int64_t> category;
    std::vector<std::int64_t> sections;
    bool operator==(const Group &) const = default;
};
// The groups of sections in store order: group 0 without a category, then one per category; a channel
// whose category is missing or unknown goes to group 0.
std::vector<Group> groups(const std::vector<store::Section> &sections);

// Where one section stands in an order: its id and its category (none for a category itself).
struct Place {
    std::int64_t id = 0;
    std::optional<std::int64_t> category;
    bool operator==(const Place &) const = default;
};
// Every section of `groups` in order: each category before its channels.
std::vector<Place> places(const std::vector<Group> &groups);
// The whole order after moving `id` one place, or none when it cannot move that way: a category moves
// among the categories (never above the channels without one), a channel within its own group.
std::optional<std::vector<Place>> moved(const std::vector<store::Section> &sections, std::int64_t id,
                                        bool up);
// The whole order after dropping the dragged section `id` on the row of `target`, before it or, with
// `below`, after it; none when the drop changes nothing or is not allowed. A channel dropped on a channel
// joins that channel's group beside it; dropped on a category it becomes that category's first channel.
// A category dropped on a category goes before or after that whole category; dropped on a channel, it
// goes beside that channel's category (first among the categories for a channel without one).
std::optional<std::vector<Place>> dropped(const std::vector<store::Section> &sections, std::int64_t id,
                                          std::int64_t target, bool below);

// The owner, or a member who may manage channels or is an administrator.
bool may_manage(const store::Community &community);
// Whether the member may also change a section's permission overrides (the roles right as well).
bool may_override(const store::Community &community);

// --- The editor ----------------------------------------------------------------------------------

// The slow modes and user limits offered, in the order shown.
inline constexpr std::uint32_t kSlowModes[] = {0, 10, 30, 60, 300, 900, 3600};
inline constexpr std::uint32_t kUserLimits[] = {0, 2, 5, 10, 25, 50, 99};
inline constexpr std::size_t kNameLimit = 100;
inline constexpr std::size_t kTopicLimit = 1024;

// The kinds of channel the editor makes; its choices hand the number back.
namespace channel_kind_qml {
Q_NAMESPACE
enum class ChannelKind { Text, Feed, Voice };
Q_ENUM_NS(ChannelKind)
} // namespace channel_kind_qml
using channel_kind_qml::ChannelKind;

// What the editor holds besides its two texts.
struct Values {
    // The section being changed; none while creating.
    std::optional<store::Section> section;
    std::optional<std::int64_t> category;
    ChannelKind kind = ChannelKind::Text;
    std::uint32_t slow_mode = 0;
    std::uint32_t user_limit = 0;
    bool is_category = false;
    bool synced = true;
};
// The values a new channel or category, or a saved section, starts from.
Values starting(bool is_category, std::optional<store::Section> section,
                std::optional<std::int64_t> category);
// Whether saving would make or change anything; `name` and `topic` are trimmed.
bool changed(const Values &values, const QString &name, const QString &topic);
// A text's length in characters (code points).
std::size_t length(const QString &text);
// Changed, a name of 1 to 100 characters, a topic of at most 1024 (also while its field is hidden).
bool savable(const Values &values, const QString &name, const QString &topic, bool busy);
// The save request in the community `space`; none when the values may not be saved as they stand.
std::optional<v1::SectionSaveRequest> save_request(std::int64_t space, const Values &values,
                                                   const QString &name, const QString &topic);

} // namespace wemb::shell::channels
