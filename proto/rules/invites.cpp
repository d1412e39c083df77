/*
 * Builds and checks invite-link requests, then applies them to a vector of links that the caller
 * owns. A save goes through save_link, which either edits the named link or appends one built from
 * the caller's LinkSource and records its creation key. An action goes through
 * apply_invite_action, which first runs check_invite_action and then changes, adds or erases links
 * in place. Results carry a copy of the link, while the internal helpers pass pointers into the
 * vector, which hold only until the next insertion or erasure. The remaining functions parse link
 * texts, predict the answer to a join, and sort waiting join requests.
 */
#include "proto/rules/invites.hpp"

#include "base/text.hpp"

#include <algorithm>

namespace wemb_proto::rules::invites {

namespace {

// Both directions of the word mapping scan this table, so a new action needs a row here. Without
// one, invite_action rejects its word and invite_action_word returns an empty view. The texts are
// literals, so views handed out from here never dangle.
constexpr std::pair<std::string_view, InviteAction> kActions[] = {
    {"primary", InviteAction::Primary},
    {"reset", InviteAction::Reset},
    {"revoke", InviteAction::Revoke},
    {"delete", InviteAction::Delete},
    {"delete_revoked", InviteAction::DeleteRevoked},
};

// Primary and Reset can fall back to the main link and DeleteRevoked works on the whole list, so
// only these two are meaningless without an id. The sender's builder and the receiver's check
// share this test and so cannot drift apart.
bool needs_link(InviteAction action) {
    return action == InviteAction::Revoke || action == InviteAction::Delete;
}

} // namespace

std::optional<InviteAction> invite_action(std::string_view word) {
    for (const auto &[text, action] : kActions) {
        if (text == word) {
            return action;
        }
    }
    return std::nullopt;
}

std::string_view invite_action_word(InviteAction action) {
    for (const auto &[text, known] : kActions) {
        if (known == action) {
            return text;
        }
    }
    return {};
}

std::expected<v1::InviteActionRequest, RuleError>
invite_action_request(std::int64_t conversation_id, InviteAction action,
                      std::optional<std::int64_t> invite_id) {
    if (needs_link(action) && !invite_id) {
        return std::unexpected(RuleError{"this action needs the link"});
    }
    v1::InviteActionRequest request;
    request.set_conversation_id(conversation_id);
    // An id given for DeleteRevoked is dropped silently instead of being refused. For Primary and
    // Reset a missing id is meaningful: named_or_main then picks the main link.
    if (invite_id && action != InviteAction::DeleteRevoked) {
        request.set_invite_id(*invite_id);
    }
    request.set_action(std::string(invite_action_word(action)));
    return request;
}

// apply_invite_action relies on this having passed: its Revoke and Delete branches read the id
// without testing for its presence.
std::expected<InviteAction, RuleError> check_invite_action(const v1::InviteActionRequest &request) {
    const auto action = invite_action(request.action());
    if (!action) {
        return std::unexpected(RuleError{"unknown invite action"});
    }
    if (needs_link(*action) && !request.has_invite_id()) {
        return std::unexpected(RuleError{"this action needs the link"});
    }
    return *action;
}

LinkState link_state(const v1::InviteLink &link, std::uint32_t now) {
    if (link.revoked()) {
        return LinkState::Revoked;
    }
    // The expiry moment itself is already too late: with expires_at 1000, a link is usable at 999
    // and expired at 1000.
    if (link.has_expires_at() && now >= link.expires_at()) {
        return LinkState::Expired;
    }
    // The limit must be above 0 before the counts are compared, otherwise a stored limit of 0
    // would make an unused link full (0 >= 0). With a limit of 5, the link is full once the count
    // reaches 5.
    if (link.has_usage_limit() && link.usage_limit() > 0 && link.usage_count() >= link.usage_limit()) {
        return LinkState::Full;
    }
    return LinkState::Active;
}

namespace {

// Shared by creation and change, with three cases per limit: an absent field leaves the link
// alone, a "none" value clears it, and another value replaces it. Clearing rather than storing 0
// matters for expires_at, since link_state would read a present 0 as long expired.
void set_limits(v1::InviteLink &link, const v1::InviteSaveRequest &request) {
    if (request.has_expires_at()) {
        if (request.expires_at() == 0) {
            link.clear_expires_at();
        } else {
            link.set_expires_at(request.expires_at());
        }
    }
    if (request.has_usage_limit()) {
        if (request.usage_limit() <= 0) {
            link.clear_usage_limit();
        } else {
            link.set_usage_limit(request.usage_limit());
        }
    }
}

} // namespace

void apply_new_link(v1::InviteLink &link, const v1::InviteSaveRequest &request) {
    if (request.has_title()) {
        link.set_title(request.title());
    } else {
        link.clear_title();
    }
    // set_limits keeps what the request leaves out, so old limits have to go first for the link to
    // start with the requested ones alone.
    link.clear_expires_at();
    link.clear_usage_limit();
    set_limits(link, request);
    link.set_requires_approval(request.has_requires_approval() && request.requires_approval());
    link.set_usage_count(0);
    link.set_pending(0);
    link.set_revoked(false);
    link.set_primary(false);
}

// Counters, the revoked flag and the main mark are left as they are. A link that has 5 joins and
// gets its limit lowered to 3 therefore turns Full at once.
void apply_link_change(v1::InviteLink &link, const v1::InviteSaveRequest &request) {
    if (request.has_title()) {
        link.set_title(request.title());
    }
    set_limits(link, request);
    if (request.has_requires_approval()) {
        link.set_requires_approval(request.requires_approval());
    }
}

// save_link does not repeat these checks. Given both an id and a key, it would take the change
// branch and ignore the key. A creation without a key is accepted here.
std::expected<void, RuleError> check_invite_save(const v1::InviteSaveRequest &request) {
    if (request.has_invite_id() && request.has_client_request_id()) {
        return std::unexpected(RuleError{"a change of a link carries no creation key"});
    }
    if (request.has_client_request_id() && !is_uuid_v4(request.client_request_id())) {
        return std::unexpected(RuleError{"the creation key is not a version-4 UUID"});
    }
    return {};
}

std::string link_url(std::string_view site, std::string_view code) {
    return std::string(site) + "/join/" + std::string(code);
}

v1::InviteLink *main_link(std::vector<v1::InviteLink> &links) {
    for (auto &link : links) {
        if (link.primary() && !link.revoked()) {
            return &link;
        }
    }
    return nullptr;
}

namespace {

// Draws one id and one code from the source. The code is set before the URL because the URL is
// built from the stored code. The result is not a main link, since apply_new_link clears that
// mark.
v1::InviteLink made_link(const v1::InviteSaveRequest &request, const LinkSource &source) {
    v1::InviteLink link;
    link.set_id(source.next_id());
    link.set_code(source.next_code());
    link.set_url(link_url(source.site, link.code()));
    link.set_created_by(source.sender);
    if (source.sender_name) {
        link.set_creator_name(*source.sender_name);
    }
    link.set_created_at(source.now);
    apply_new_link(link, request);
    return link;
}

// The pointer refers to an element of the vector, so it must not be used after a push_back or an
// erase. Null means no link has this id.
v1::InviteLink *find_link(std::vector<v1::InviteLink> &links, std::int64_t id) {
    const auto found = std::find_if(links.begin(), links.end(), [&](const auto &l) { return l.id() == id; });
    return found == links.end() ? nullptr : &*found;
}

// The link an action names, or the main link (made first when the group has none).
v1::InviteLink *named_or_main(std::vector<v1::InviteLink> &links, const v1::InviteActionRequest &request,
                              const LinkSource &source) {
    // A named id that is not found gives null and never falls back to the main link, so a stale id
    // cannot change a different link.
    if (request.has_invite_id()) {
        return find_link(links, request.invite_id());
    }
    if (auto *main = main_link(links)) {
        return main;
    }
    // An empty request yields a link with no title, limits or approval. The main mark has to be
    // set afterwards, because made_link leaves it off.
    auto link = made_link(v1::InviteSaveRequest{}, source);
    link.set_primary(true);
    links.push_back(std::move(link));
    return &links.back();
}

RuleError no_such_link() {
    return RuleError{"the group has no such link"};
}

} // namespace

std::expected<v1::InviteLinkResult, RuleError> save_link(std::vector<v1::InviteLink> &links,
                                                         const v1::InviteSaveRequest &request,
                                                         const LinkSource &source, CreationKeys &keys) {
    v1::InviteLinkResult result;
    if (request.has_invite_id()) {
        auto *link = find_link(links, request.invite_id());
        if (link == nullptr) {
            return std::unexpected(no_such_link());
        }
        apply_link_change(*link, request);
        *result.mutable_link() = *link;
        return result;
    }
    const std::string_view key =
        request.has_client_request_id() ? std::string_view(request.client_request_id()) : std::string_view();
    // A remembered key ends the call even when its link has since been deleted, so a late retry
    // does not bring the link back. If the first call made link 12, a repeat answers with link 12
    // and draws no new id or code.
    if (const auto made = keys.made(source.sender, key)) {
        if (const auto *link = find_link(links, *made)) {
            *result.mutable_link() = *link;
        }
        return result;
    }
    // The key is remembered only once the link is in the list, with the id that was really
    // assigned to it.
    links.push_back(made_link(request, source));
    keys.remember(source.sender, key, links.back().id());
    *result.mutable_link() = links.back();
    return result;
}

std::expected<v1::InviteLinkResult, RuleError> apply_invite_action(std::vector<v1::InviteLink> &links,
                                                                   const v1::InviteActionRequest &request,
                                                                   const LinkSource &source) {
    const auto action = check_invite_action(request);
    if (!action) {
        return std::unexpected(action.error());
    }
    v1::InviteLinkResult result;
    switch (*action) {
    case InviteAction::Primary: {
        auto *link = named_or_main(links, request, source);
        if (link == nullptr) {
            return std::unexpected(no_such_link());
        }
        // Without an id the link is already the main one or was just made so. With an id, one pass
        // sets the mark on the chosen element and takes it from the others, revoked ones included.
        // Comparing addresses singles out exactly one element.
        if (request.has_invite_id()) {
            for (auto &other : links) {
                other.set_primary(&other == link);
            }
        }
        *result.mutable_link() = *link;
        return result;
    }
    case InviteAction::Reset: {
        auto *link = named_or_main(links, request, source);
        if (link == nullptr) {
            return std::unexpected(no_such_link());
        }
        // A revoked main link coming back must not make a second main link beside the current one.
        if (link->primary() && link->revoked()) {
            // Example: main link 1 is revoked and keeps its mark, then link 2 is made as the new
            // main link. Resetting link 1 finds link 2 here and unmarks link 1. Were there no
            // current main link, link 1 would return as the main one. This must run before the
            // revoked flag is cleared, because main_link skips revoked links.
            const auto *current = main_link(links);
            if (current != nullptr && current != link) {
                link->set_primary(false);
            }
        }
        // Replacing the code and URL changes what the link is reached by, while its id, title,
        // limits and approval setting stay. An expiry already passed therefore still applies after
        // a reset.
        link->set_code(source.next_code());
        link->set_url(link_url(source.site, link->code()));
        link->set_usage_count(0);
        link->set_revoked(false);
        *result.mutable_link() = *link;
        return result;
    }
    case InviteAction::Revoke: {
        auto *link = find_link(links, request.invite_id());
        if (link == nullptr) {
            return std::unexpected(no_such_link());
        }
        // The main mark is kept on purpose of main_link's rule: it skips revoked links, so the
        // next Primary or Reset without an id makes a new main link.
        link->set_revoked(true);
        *result.mutable_link() = *link;
        return result;
    }
    case InviteAction::Delete: {
        const auto found = std::find_if(links.begin(), links.end(),
                                        [&](const auto &l) { return l.id() == request.invite_id(); });
        if (found == links.end()) {
            return std::unexpected(no_such_link());
        }
        // Erasing shifts later elements, so pointers and iterators into the list are invalid from
        // here on. The result goes back without a link.
        links.erase(found);
        return result;
    }
    case InviteAction::DeleteRevoked:
        std::erase_if(links, [](const auto &l) { return l.revoked(); });
        return result;
    }
    // Each case above returns and check_invite_action yields only actions from the table, so this
    // merely gives the function a value at its end.
    return std::unexpected(RuleError{"unknown invite action"});
}

// For " /join/Abc// " the trim gives "/join/Abc//", the loop leaves "/join/Abc", and the cut after
// the last slash gives "Abc". Text without a slash comes back whole, and text of slashes alone
// comes back empty. The form of the code is not checked here; is_invite_code does that.
std::string invite_code(std::string_view text) {
    std::string trimmed(wemb_base::trim(text));
    std::string_view rest = trimmed;
    while (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    if (const auto slash = rest.rfind('/'); slash != std::string_view::npos) {
        rest.remove_prefix(slash + 1);
    }
    return std::string(rest);
}

bool is_invite_code(std::string_view code) {
    if (code.size() < 20 || code.size() > 32) {
        return false;
    }
    // Explicit ranges keep the test to ASCII whatever the locale, and avoid passing a negative
    // char to the character-class functions.
    return std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The order matters: a member is reported as Member even if the link requires approval, and an
// open request is reported before a new one would be.
JoinOutcome join_outcome(const v1::InvitePreview &preview) {
    if (preview.member()) {
        return JoinOutcome::Member;
    }
    if (preview.requested()) {
        return JoinOutcome::Requested;
    }
    if (preview.requires_approval()) {
        return JoinOutcome::WouldRequest;
    }
    return JoinOutcome::Joined;
}

// An unknown or empty state also counts as membership.
bool joined_state_is_member(std::string_view state) {
    return state != "requested";
}

Decision decide_join_requests(const std::vector<v1::JoinRequest> &waiting,
                              const v1::JoinRequestDecideRequest &request,
                              const std::function<bool(std::int64_t)> &admissible) {
    const bool all = request.has_all() && request.all();
    const auto &named = request.user_ids();
    Decision decision;
    // Walking the waiting list rather than the named ids means that an id nobody is waiting under
    // is ignored, and an id named twice is decided once.
    for (const auto &entry : waiting) {
        const bool covered = all || std::find(named.begin(), named.end(), entry.id()) != named.end();
        if (!covered) {
            decision.still_waiting.push_back(entry);
            continue;
        }
        // Someone to be approved but not admissible is refused, not left waiting. The callback
        // gets only an id, so a limit on free places must take account of earlier approvals from
        // this same call on its own.
        if (request.approve() && admissible(entry.id())) {
            decision.result.add_approved(entry.id());
        } else {
            decision.result.add_refused(entry.id());
        }
    }
    return decision;
}

} // namespace wemb_proto::rules::invites
