/*
 * Turns a community's flat section list into groups, reorders them, and flattens them back into
 * one complete order; a second half turns the editor's values into a save request. Both moved and
 * dropped build groups, locate the section by index, edit that copy and write it out with places,
 * so the caller's list stays as it was. Group 0 belongs to the channels without a category, and
 * the index arithmetic relies on that. In the editor half, starting fills the values, changed
 * compares the texts and options with the section held inside them, and save_request hands them to
 * the shared rules.
 */
#include "shell/communities/channels.hpp"

#include "model/store_text.hpp"
#include "proto/rules/space_forms.hpp"
#include "shell/communities/role_rights.hpp"

#include <algorithm>
#include <utility>

namespace wemb::shell::channels {

std::vector<Group> groups(const std::vector<store::Section> &sections) {
    // Group 0 is there from the start, even for an empty list, so begin() below can be
    // dereferenced.
    std::vector<Group> out(1);
    // Categories get a pass of their own, so a channel listed ahead of its category still finds
    // the group. Channel 5 in category 9, followed by category 9, gives {none: []}, {9: [5]}.
    for (const auto &s : sections)
        if (s.kind == store::SectionKind::Category)
            out.push_back({s.id, {}});
    for (const auto &s : sections) {
        if (s.kind == store::SectionKind::Category)
            continue;
        // Group 0 is the fallback: a channel whose category is not in the list stays in the order
        // instead of vanishing from it.
        auto group = out.begin();
        if (s.category)
            if (auto it = std::find_if(out.begin() + 1, out.end(),
                                       [&](const Group &g) { return g.category == s.category; });
                it != out.end())
                group = it;
        group->sections.push_back(s.id);
    }
    return out;
}

std::vector<Place> places(const std::vector<Group> &groups) {
    std::vector<Place> out;
    for (const auto &g : groups) {
        // Group 0 has no category and so adds no place of its own: {none: [1]}, {9: [5]} becomes
        // (1, none), (9, none), (5, 9).
        if (g.category)
            out.push_back({*g.category, std::nullopt});
        for (const auto id : g.sections)
            out.push_back({id, g.category});
    }
    return out;
}

namespace {

// The index of the group of category `id`, and where the channel `id` stands: (group, position).
std::optional<std::size_t> category_at(const std::vector<Group> &gs, std::int64_t id) {
    // The search skips group 0, so an index found here is at least 1.
    for (std::size_t i = 1; i < gs.size(); ++i)
        if (gs[i].category == id)
            return i;
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> channel_at(const std::vector<Group> &gs, std::int64_t id) {
    for (std::size_t i = 0; i < gs.size(); ++i)
        if (auto it = std::find(gs[i].sections.begin(), gs[i].sections.end(), id); it != gs[i].sections.end())
            return std::pair{i, std::size_t(it - gs[i].sections.begin())};
    return std::nullopt;
}

} // namespace

std::optional<std::vector<Place>> moved(const std::vector<store::Section> &sections, std::int64_t id,
                                        bool up) {
    auto gs = groups(sections);
    if (auto i = category_at(gs, id)) {
        // Index 1 is the topmost category, as group 0 may not be passed. With two categories the
        // size is 3: the one at 2 can go up, but not down, since 2 + 1 reaches the size.
        if (up ? *i <= 1 : *i + 1 >= gs.size())
            return std::nullopt;
        // Whole groups are swapped, so the channels travel with their category.
        std::swap(gs[*i], gs[up ? *i - 1 : *i + 1]);
        return places(gs);
    }
    if (auto at = channel_at(gs, id)) {
        auto &list = gs[at->first].sections;
        const std::size_t k = at->second;
        // The check for 0 also keeps k - 1 below from wrapping around, as the index is unsigned.
        if (up ? k == 0 : k + 1 >= list.size())
            return std::nullopt;
        std::swap(list[k], list[up ? k - 1 : k + 1]);
        return places(gs);
    }
    return std::nullopt;
}

std::optional<std::vector<Place>> dropped(const std::vector<store::Section> &sections, std::int64_t id,
                                          std::int64_t target, bool below) {
    if (id == target)
        return std::nullopt;
    // Kept to compare with at the end, which tells a real change from a drop that lands where it
    // started.
    const auto before = groups(sections);
    auto gs = before;
    const auto target_category = category_at(gs, target);
    const auto target_channel = channel_at(gs, target);
    if (!target_category && !target_channel)
        return std::nullopt;
    if (auto from = category_at(gs, id)) {
        // Where the category lands, counted among the groups once it is taken out.
        std::size_t at = 0;
        if (target_category)
            at = *target_category + (below ? 1 : 0);
        else
            at = target_channel->first == 0 ? 1 : target_channel->first + (below ? 1 : 0);
        Group group = std::move(gs[*from]);
        gs.erase(gs.begin() + std::ptrdiff_t(*from));
        // The landing index was counted with the dragged group still in the list, so one past it
        // moves down by one. With A, B, C at 1, 2, 3, dropping A below B gives 3, then 2 after the
        // erase: B, A, C.
        if (at > *from)
            --at;
        gs.insert(gs.begin() + std::ptrdiff_t(std::max<std::size_t>(at, 1)), std::move(group));
    } else if (auto from = channel_at(gs, id)) {
        auto &source = gs[from->first].sections;
        source.erase(source.begin() + std::ptrdiff_t(from->second));
        if (target_category) {
            auto &list = gs[*target_category].sections;
            // Erasing a channel leaves the number of groups alone, so the category's index found
            // earlier still holds.
            list.insert(list.begin(), id);
        } else {
            // The target's place is found again: taking the dragged one out may have moved it.
            const auto to = channel_at(gs, target);
            // The target is still there to be found, because a section dropped on itself was
            // turned away at the top.
            auto &list = gs[to->first].sections;
            // Dragging 1 below 3 in [1, 2, 3]: the erase leaves [2, 3], the target stands at 1,
            // and the insert at 2 gives [2, 3, 1].
            list.insert(list.begin() + std::ptrdiff_t(to->second + (below ? 1 : 0)), id);
        }
    } else {
        return std::nullopt;
    }
    // A category dropped on one of its own channels ends here, for example, as it returns to its
    // old index.
    if (gs == before)
        return std::nullopt;
    return places(gs);
}

bool may_manage(const store::Community &community) {
    return community.owner || roles::holds(community.rights, kManageChannels);
}

bool may_override(const store::Community &community) {
    return may_manage(community) && (community.owner || roles::holds(community.rights, roles::kManageRoles));
}

// --- The editor ----------------------------------------------------------------------------------

Values starting(bool is_category, std::optional<store::Section> section,
                std::optional<std::int64_t> category) {
    Values v;
    v.is_category = is_category;
    v.category = category;
    if (section) {
        v.category = section->category;
        v.kind = section->kind == store::SectionKind::Voice  ? ChannelKind::Voice
                 : section->kind == store::SectionKind::Feed ? ChannelKind::Feed
                                                             : ChannelKind::Text;
        v.slow_mode = section->slow_mode;
        v.user_limit = section->user_limit;
        v.synced = section->synced;
        // Moved last, because the lines above still read from the section.
        v.section = std::move(section);
    }
    return v;
}

bool changed(const Values &values, const QString &name, const QString &topic) {
    // While creating, only typed text counts; choosing another kind, slow mode or limit alone is
    // not a change.
    if (!values.section)
        return !name.isEmpty() || !topic.isEmpty();
    const store::Section &s = *values.section;
    if (name != s.name)
        return true;
    // A category is compared by name alone; the fields after this belong to channels.
    if (values.is_category)
        return false;
    return topic != s.topic.value_or(QString()) || values.slow_mode != s.slow_mode ||
           values.user_limit != s.user_limit || values.synced != s.synced;
}

std::size_t length(const QString &text) {
    // A character outside the basic plane, such as most emoji, takes two units in a QString but
    // counts as one here.
    return std::size_t(text.toUcs4().size());
}

bool savable(const Values &values, const QString &name, const QString &topic, bool busy) {
    const auto n = length(name);
    return !busy && changed(values, name, topic) && n >= 1 && n <= kNameLimit && length(topic) <= kTopicLimit;
}

std::optional<v1::SectionSaveRequest> save_request(std::int64_t space, const Values &values,
                                                   const QString &name, const QString &topic) {
    namespace rules = wemb_proto::rules::spaces;
    if (length(topic) > kTopicLimit)
        return std::nullopt;
    rules::SectionForm form{store::utf8(name), store::utf8(topic), values.category,
                            values.synced,     values.slow_mode,   values.user_limit};
    const auto kind = [&] {
        if (values.is_category)
            return rules::SectionKind::Category;
        switch (values.kind) {
        case ChannelKind::Feed:
            return rules::SectionKind::Feed;
        case ChannelKind::Voice:
            return rules::SectionKind::Voice;
        case ChannelKind::Text:
            break;
        }
        return rules::SectionKind::Text;
    }();
    std::expected<v1::SectionSaveRequest, wemb_proto::rules::RuleError> request;
    if (values.section) {
        // The rules get a record with just the id, type and kind of the saved section; the edited
        // values travel in the form.
        v1::SpaceSection saved;
        saved.set_id(values.section->id);
        if (kind == rules::SectionKind::Category) {
            saved.set_type("category");
        } else {
            saved.set_type("section");
            saved.set_kind(std::string(rules::kind_word(kind)));
        }
        request = rules::section_change_request(space, saved, form);
    } else {
        request = rules::section_create_request(space, kind, form);
    }
    // The rule that was broken is dropped here; the caller learns only that there is no request.
    if (!request)
        return std::nullopt;
    return std::move(*request);
}

} // namespace wemb::shell::channels
