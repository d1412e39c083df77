/*
 * Turns the values of the settings, section and role editors into requests, and keeps the state of
 * a members list and of the section being watched. The builders hold no state: they trim and check
 * the form, then return a request or a RuleError, and nothing is sent from here. `MembersColumn`
 * pairs replies with requests by ticket, so the ticket from `open` or `more` has to come back
 * through `take` or `failed` to end the wait. `SectionWatch` updates itself at once and returns
 * the requests that the caller must then send in order.
 */
#include "proto/rules/space_forms.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>

namespace wemb_proto::rules::spaces {

namespace {

// Trimming comes before counting, so a title of blanks has length 0 and is refused, while " Chat "
// passes as "Chat" with length 4.
std::expected<std::string, RuleError> clean_title(std::string_view title) {
    std::string clean(wemb_base::trim(title));
    const std::size_t length = wemb_base::utf8::length(clean);
    if (length < 1 || length > 128) {
        return std::unexpected(RuleError{"the title must have 1 to 128 characters"});
    }
    return clean;
}

std::expected<std::string, RuleError> clean_about(std::string_view about) {
    std::string clean(wemb_base::trim(about));
    if (wemb_base::utf8::length(clean) > 255) {
        return std::unexpected(RuleError{"the description must have at most 255 characters"});
    }
    return clean;
}

// Private is the empty name.
std::string clean_public_name(const std::optional<std::string> &name) {
    return name ? wemb_base::ascii_lower(wemb_base::trim(*name)) : std::string();
}

} // namespace

SettingsForm settings_form(const v1::Space &space) {
    return {space.title(), space.about(), public_name(space)};
}

std::expected<v1::SpaceEditRequest, RuleError>
settings_edit(std::int64_t space_id, const SettingsForm &opened, const SettingsForm &edited) {
    v1::SpaceEditRequest request;
    request.set_space_id(space_id);
    // Both sides are cleaned alike, so that an untouched field is never sent.
    if (wemb_base::trim(edited.title) != wemb_base::trim(opened.title)) {
        // The limits apply only to a changed title, so a stored one outside them does not block an
        // edit of another field.
        auto title = clean_title(edited.title);
        if (!title) {
            return std::unexpected(title.error());
        }
        request.set_title(std::move(*title));
    }
    if (wemb_base::trim(edited.about) != wemb_base::trim(opened.about)) {
        auto about = clean_about(edited.about);
        if (!about) {
            return std::unexpected(about.error());
        }
        request.set_about(std::move(*about));
    }
    const std::string name = clean_public_name(edited.public_name);
    // "Club_1" and " club_1 " both clean to "club_1", so a change of case or outer blanks alone
    // sends nothing.
    if (name != clean_public_name(opened.public_name)) {
        // The optional is tested, not the cleaned name: no value means private and skips the
        // check, whereas a present but blank name replacing a real one is refused.
        if (edited.public_name && !is_public_name(name)) {
            return std::unexpected(RuleError{"the public name must have 5 to 32 letters, digits or _"});
        }
        request.set_public_name(name);
    }
    return request;
}

MembersColumn::Ask MembersColumn::open(std::int64_t space_id, std::string_view typed) {
    v1::SpaceMembersRequest request;
    request.set_space_id(space_id);
    if (auto query = members_query(typed)) {
        request.set_query(std::move(*query));
    }
    // Kept without a cursor, as the base from which `more` builds each later page of the same
    // search.
    asked_ = request;
    first_page_ = true;
    waiting_ = true;
    // Without this, a failed first page would let `more` use the previous search's cursor under
    // the new query.
    next_cursor_.reset();
    // Raising the ticket makes a reply still on its way for an earlier request stale. The old
    // members stay listed until the new first page arrives.
    return {++newest_, std::move(request)};
}

std::optional<MembersColumn::Ask> MembersColumn::more() {
    if (waiting_ || !next_cursor_) {
        return std::nullopt;
    }
    v1::SpaceMembersRequest request = asked_;
    request.set_cursor(*next_cursor_);
    first_page_ = false;
    waiting_ = true;
    return Ask{++newest_, std::move(request)};
}

bool MembersColumn::take(std::uint64_t ticket, const v1::SpaceMembersResult &page) {
    // `waiting_` also stops a second reply with the same ticket, which would append its page
    // twice.
    if (!waiting_ || ticket != newest_) {
        return false;
    }
    waiting_ = false;
    if (first_page_) {
        members_.clear();
    }
    members_.insert(members_.end(), page.members().begin(), page.members().end());
    if (page.has_next_cursor()) {
        next_cursor_ = page.next_cursor();
    } else {
        next_cursor_.reset();
    }
    return true;
}

std::optional<std::string_view> MembersColumn::failed(std::uint64_t ticket) {
    if (!waiting_ || ticket != newest_) {
        return std::nullopt;
    }
    waiting_ = false; // the cursor stays: asking for more again repeats the page
    return kMembersFailed;
}

namespace {

bool offered(std::uint32_t value, std::initializer_list<std::uint32_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The fields that the editor sends for every kind, then those of the kind.
std::expected<void, RuleError> fill_section(v1::SectionSaveRequest &request, SectionKind kind,
                                            const SectionForm &form) {
    // The name is required of categories too. A refusal further down leaves `request` partly
    // filled, so callers must drop it, as both do.
    std::string name(wemb_base::trim(form.name));
    const std::size_t length = wemb_base::utf8::length(name);
    if (length < 1 || length > 100) {
        return std::unexpected(RuleError{"the name must have 1 to 100 characters"});
    }
    request.set_name(std::move(name));
    // For other kinds the form's topic and slow mode are neither checked nor sent, so leftover
    // values there cannot cause a refusal.
    if (kind == SectionKind::Text || kind == SectionKind::Feed) {
        std::string topic(wemb_base::trim(form.topic));
        if (wemb_base::utf8::length(topic) > 1024) {
            return std::unexpected(RuleError{"the topic must have at most 1024 characters"});
        }
        if (!offered(form.slow_mode, {0, 10, 30, 60, 300, 900, 3600})) {
            return std::unexpected(RuleError{"not an offered slow mode"});
        }
        request.set_topic(std::move(topic));
        request.set_slow_mode(form.slow_mode);
    }
    if (kind == SectionKind::Voice) {
        if (!offered(form.user_limit, {0, 2, 5, 10, 25, 50, 99})) {
            return std::unexpected(RuleError{"not an offered user limit"});
        }
        request.set_user_limit(form.user_limit);
    }
    return {};
}

} // namespace

std::string_view kind_word(SectionKind kind) {
    switch (kind) {
    case SectionKind::Category:
        return "category";
    case SectionKind::Feed:
        return "feed";
    case SectionKind::Voice:
        return "voice";
    case SectionKind::Text:
        break;
    }
    return "text";
}

std::expected<v1::SectionSaveRequest, RuleError>
section_create_request(std::int64_t space_id, SectionKind kind, const SectionForm &form) {
    v1::SectionSaveRequest request;
    request.set_space_id(space_id);
    request.set_kind(std::string(kind_word(kind)));
    if (auto filled = fill_section(request, kind, form); !filled) {
        return std::unexpected(filled.error());
    }
    // A category is never placed in another, so a `category_id` in its form is ignored.
    const bool in_category = kind != SectionKind::Category && form.category_id.has_value();
    if (in_category) {
        request.set_category_id(*form.category_id);
    }
    // A new section is synced exactly when it starts inside a category; `form.synced` is not
    // consulted.
    request.set_synced(in_category);
    return request;
}

std::expected<v1::SectionSaveRequest, RuleError>
section_change_request(std::int64_t space_id, const v1::SpaceSection &section, const SectionForm &form) {
    v1::SectionSaveRequest request;
    request.set_space_id(space_id);
    request.set_section_id(section.id());
    // The kind comes from the stored section, so the form cannot change it, and the request
    // carries no kind.
    if (auto filled = fill_section(request, section_kind(section), form); !filled) {
        return std::unexpected(filled.error());
    }
    request.set_synced(form.synced);
    return request;
}

std::string_view section_save_failure(const v1::SectionSaveRequest &request) {
    return request.has_section_id() ? "Не удалось сохранить" : "Не удалось создать";
}

std::expected<void, RuleError> check_section_save(const v1::SectionSaveRequest &request) {
    if (is_blank(request.name())) {
        return std::unexpected(RuleError{"Введите название канала."});
    }
    return {};
}

namespace {

v1::SectionWatchRequest watch(std::int64_t conversation_id, bool watching) {
    v1::SectionWatchRequest request;
    request.set_conversation_id(conversation_id);
    request.set_watching(watching);
    return request;
}

} // namespace

std::vector<v1::SectionWatchRequest> SectionWatch::open_section(std::int64_t conversation_id) {
    std::vector<v1::SectionWatchRequest> out;
    if (shown_ == conversation_id) {
        return out;
    }
    if (connected_) {
        // The old watch ends before the new one starts: going from 7 to 9 gives 7 false, then 9
        // true.
        if (shown_) {
            out.push_back(watch(*shown_, false));
        }
        out.push_back(watch(conversation_id, true));
    }
    shown_ = conversation_id;
    return out;
}

std::vector<v1::SectionWatchRequest> SectionWatch::leave_sections() {
    std::vector<v1::SectionWatchRequest> out;
    // While disconnected there is nothing to withdraw; forgetting the section is enough to keep
    // `connection` from announcing it.
    if (connected_ && shown_) {
        out.push_back(watch(*shown_, false));
    }
    shown_.reset();
    return out;
}

// Only the step from disconnected to connected announces anything; repeating the same state
// returns nothing, and losing the connection keeps `shown_`.
std::vector<v1::SectionWatchRequest> SectionWatch::connection(bool connected) {
    std::vector<v1::SectionWatchRequest> out;
    // A new connection knows nothing of the watches of the one before.
    if (connected && !connected_ && shown_) {
        out.push_back(watch(*shown_, true));
    }
    connected_ = connected;
    return out;
}

std::expected<v1::RoleSaveRequest, RuleError>
role_save_request(std::int64_t space_id, std::optional<std::int64_t> role_id, const RoleForm &form) {
    // An empty `role_id` never equals `space_id`, so a new role passes on. For the everyone role
    // the return comes before the colour check, so its name and colour are not even looked at.
    if (role_id == space_id) {
        return everyone_permissions(space_id, form.permissions);
    }
    if (form.color && (*form.color < 0 || *form.color > 6)) {
        return std::unexpected(RuleError{"the colour must be 0 to 6"});
    }
    v1::RoleSaveRequest request;
    request.set_space_id(space_id);
    if (role_id) {
        request.set_role_id(*role_id);
    }
    if (std::string name(wemb_base::trim(form.name)); !name.empty()) {
        request.set_name(std::move(name));
    }
    if (form.color) {
        request.set_color(*form.color);
    }
    request.set_permissions(form.permissions);
    // The flags and the permissions are set whether or not they changed, so on a change the form
    // must hold the values the role is to keep.
    request.set_hoist(form.hoist);
    request.set_mentionable(form.mentionable);
    return request;
}

std::string_view role_save_failure(const v1::RoleSaveRequest &request) {
    return request.has_role_id() ? "Не удалось сохранить роль" : "Не удалось создать роль";
}

} // namespace wemb_proto::rules::spaces
