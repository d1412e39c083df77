/*
 * Answers the chat-list operations of a client frame: the list itself, searches over people and
 * messages, opening a chat, catching up on events, and contacts. The entry point picks an
 * operation by the frame's case and hands those it does not know to handle_settings, which gives
 * the final answer. A successful answer is a v1::Response wrapped by Outcome::of. Of the
 * operations answered here, only list and create take the shared State as mutable. No paging
 * position is stored between calls, so paging rests on the cursor or pts that the client sends.
 */
#include "demo/operations/message_family.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "proto/rules/common.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace wemb_demo::operations::chats {

// Chat settings, folders, drafts, typing and account settings (chats_settings.cpp).
Outcome handle_settings(State &state, v1::ClientFrame &operation);

namespace {

// Counted in bytes of the lowered query after its leading '@' signs are gone: "anna" reaches it
// with four letters, two Cyrillic letters reach it as well.
constexpr std::size_t kStrangerQueryBytes = 4;
constexpr std::size_t kMaxQuery = 128;
constexpr std::size_t kSearchPage = 30;
constexpr int kDifferenceLimit = 100;

constexpr std::string_view kSavedName = "Избранное";
constexpr std::string_view kBadQuery = "Запрос должен содержать от 1 до 128 символов.";

// The sections whose messages make a community's row: no categories, no voice rooms.
bool heard(const v1::SpaceSection &section) {
    return section.type() != "category" && section.kind() != "voice";
}

// A section without a read mark is unread as soon as it has a last message. With last id 10, a
// mark of 7 gives unread and a mark of 10 does not.
bool has_unread(const v1::SpaceSection &section) {
    const Id last = section.has_last_id() ? section.last_id() : 0;
    return section.has_read_id() ? section.read_id() < last : last > 0;
}

v1::SpaceSummary summary(const State &state, const state::SpaceEntry &entry) {
    const v1::Space view = state.space_view(entry);
    // These pointers lead into view, so view must stay alive and unchanged until the row is
    // complete.
    std::vector<const v1::SpaceSection *> sections;
    for (const auto &section : view.sections())
        if (heard(section))
            sections.push_back(&section);
    auto section_of = [&](Id id) -> const v1::SpaceSection * {
        for (const auto *section : sections)
            if (section->id() == id)
                return section;
        return nullptr;
    };

    const v1::Message *latest = nullptr;
    // Messages inside threads and in sections that are not heard never become the row's latest
    // message. The >= lets the later stored message win when ids are equal.
    for (const auto &m : state.messages)
        if (!m.has_thread_id() && section_of(m.conversation_id()) && (!latest || m.id() >= latest->id()))
            latest = &m;

    v1::SpaceSummary row;
    row.set_id(view.id());
    row.set_title(view.title());
    if (view.has_photo())
        row.set_photo(view.photo());
    row.set_pts(view.pts());
    row.set_member_count(view.member_count());
    row.set_rights(view.rights());

    bool unread = false;
    std::int64_t mentions = 0;
    for (const auto *section : sections) {
        // A muted section adds nothing to the unread flag, but its mentions still count.
        unread = unread || (!section->is_muted() && has_unread(*section));
        mentions += section->unread_mentions();
    }
    row.set_unread(unread && !entry.muted);
    // The sum is kept in 64 bits and capped, so many sections cannot overflow the 32-bit field.
    // Muting the community hides the unread flag above but not this number.
    row.set_unread_mentions(static_cast<std::int32_t>(
        std::min<std::int64_t>(mentions, std::numeric_limits<std::int32_t>::max())));

    if (latest) {
        row.set_last_at(latest->created_at());
        row.set_last_text(state.preview_text(*latest));
        // The section lookup cannot give null here, because latest was chosen only among messages
        // whose section was found.
        row.set_last_section(section_of(latest->conversation_id())->name());
        row.set_last_sender_id(latest->sender_id());
        row.set_last_sender_name(state.name_of(latest->sender_id()));
    }
    row.set_voice_people(0);
    row.set_is_muted(entry.muted);
    row.set_is_pinned(false);
    row.set_is_archived(false);
    return row;
}

Outcome list(State &state) {
    // The refresh must come before the copies below, or the answer would carry the conversations
    // as they were before it.
    state.refresh();
    v1::Response r;
    auto *result = r.mutable_list();
    for (const auto &c : state.conversations)
        *result->add_conversations() = c;
    for (const auto &[id, entry] : state.spaces)
        *result->add_spaces() = summary(state, entry);
    return Outcome::of(std::move(r));
}

// Splits people by whether a conversation already has them as peer. Known people match on any part
// of the name or username. Strangers match only on the start of a username, and only with a long
// enough query. An empty query therefore finds every known person and no stranger.
Outcome search(const State &state, const v1::SearchRequest &request) {
    const std::string lowered = wemb_proto::rules::unicode_lower(wemb_base::trim(request.query()));
    // A view into lowered, which must outlive it. For "@Ann" names are searched for "@ann" and
    // usernames for "ann".
    std::string_view bare = lowered;
    while (!bare.empty() && bare.front() == '@')
        bare.remove_prefix(1);

    std::unordered_set<std::string> known;
    // Peer ids are stored as decimal strings, so the numeric person id is converted before each
    // lookup.
    for (const auto &c : state.conversations)
        known.insert(c.peer_id());

    v1::Response r;
    auto *result = r.mutable_search();
    for (const auto &[id, person] : state.people) {
        if (known.contains(std::to_string(person.id()))) {
            const bool found =
                wemb_proto::rules::unicode_lower(person.name()).find(lowered) != std::string::npos ||
                (!bare.empty() && person.username().find(bare) != std::string::npos);
            if (found) {
                auto *copy = result->add_users();
                *copy = person;
                copy->clear_global();
            }
        } else if (bare.size() >= kStrangerQueryBytes && person.has_username() &&
                   std::string_view(person.username()).starts_with(bare)) {
            auto *copy = result->add_users();
            *copy = person;
            copy->set_global(true);
        }
    }
    return Outcome::of(std::move(r));
}

Outcome create(State &state, const v1::CreateRequest &request) {
    const Id user = request.user_id();
    const auto person = state.people.find(user);
    // The user's own id is accepted even without an entry in people, since it opens the saved
    // chat.
    if (user != state.me && person == state.people.end())
        return missing(std::string(kNoDialog));

    auto answer = [](const v1::Conversation &c) {
        v1::Response r;
        *r.mutable_create()->mutable_conversation() = c;
        return Outcome::of(std::move(r));
    };
    const std::string peer = std::to_string(user);
    // Asking again for the same peer returns the existing chat instead of adding a second one.
    // Conversations that have a kind are passed over.
    for (const auto &c : state.conversations)
        if (!c.has_kind() && c.peer_id() == peer)
            return answer(c);

    v1::Conversation c;
    c.set_id(state.next_id());
    c.set_peer_id(peer);
    const bool saved = user == state.me;
    // For the saved chat person may be end(), so the fixed name has to be chosen before person is
    // dereferenced.
    c.set_name(saved ? std::string(kSavedName) : person->second.name());
    c.set_is_saved(saved);
    c.set_last_text("");
    if (person != state.people.end()) {
        if (person->second.has_mobile_account_id())
            c.set_mobile_account_id(person->second.mobile_account_id());
        if (person->second.has_username())
            c.set_username(person->second.username());
    }
    c.set_peer_read_id(0);
    c.set_unread(0);
    c.set_pinned_count(0);
    state.conversations.insert(state.conversations.begin(), c);
    return answer(c);
}

Outcome search_all(const State &state, const v1::SearchAllRequest &request) {
    const std::string lowered = wemb_proto::rules::unicode_lower(wemb_base::trim(request.query()));
    const std::size_t length = wemb_base::utf8::length(lowered);
    if (length == 0 || length > kMaxQuery)
        return error(400, std::string(kBadQuery));

    // Community sections are not searched: only the chats of the list.
    std::unordered_set<Id> chats;
    for (const auto &c : state.conversations)
        chats.insert(c.id());
    std::vector<const v1::Message *> found;
    for (const auto &m : state.messages)
        if (chats.contains(m.conversation_id()) && messages::matches(m, lowered))
            found.push_back(&m);
    // Newest first. The sort is stable, so messages with the same time keep their stored order and
    // the pages do not shift between calls on unchanged data.
    std::stable_sort(found.begin(), found.end(), [](const v1::Message *a, const v1::Message *b) {
        return a->created_at() > b->created_at();
    });

    std::size_t start = 0;
    // The cursor is the id of the last hit already sent, and the page starts right after it. If it
    // does not parse or is not among the hits, start stays 0 and the first page is returned.
    if (request.has_cursor() && !found.empty())
        if (const auto cursor = messages::parse_cursor(request.cursor())) {
            const auto at = std::find_if(found.begin(), found.end(),
                                         [&](const v1::Message *m) { return m->id() == *cursor; });
            if (at != found.end())
                start = static_cast<std::size_t>(at - found.begin()) + 1;
        }
    const std::size_t end = std::min(found.size(), start + kSearchPage);

    v1::Response r;
    auto *result = r.mutable_search_all();
    for (std::size_t i = start; i < end; ++i) {
        const auto &m = *found[i];
        auto *hit = result->add_messages();
        hit->set_id(m.id());
        hit->set_conversation_id(m.conversation_id());
        hit->set_sender_id(m.sender_id());
        hit->set_text(state.preview_text(m));
        hit->set_created_at(m.created_at());
    }
    // Only a full page gets a cursor. With 70 hits the pages hold 30, 30 and 10, and the last has
    // none. With exactly 60, the second page still gets one and the third comes back empty.
    if (end - start == kSearchPage)
        result->set_next_cursor(std::to_string(found[end - 1]->id()));
    return Outcome::of(std::move(r));
}

// Returns the events of one conversation that are newer than the client's pts. With 250 such
// events the first 100 are copied, pts becomes that of the last copied one and more is true, so
// the client can ask again from there. An unknown conversation gives no events and the same pts
// back.
Outcome difference(const State &state, const v1::DifferenceRequest &request) {
    v1::Response r;
    auto *result = r.mutable_difference();
    result->set_pts(request.pts());
    std::size_t above = 0;
    if (auto log = state.events.find(request.conversation_id()); log != state.events.end()) {
        for (const auto &event : log->second) {
            if (event.pts() <= request.pts())
                continue;
            ++above;
            // Skips instead of stopping, because above must go on counting for the more flag.
            if (result->events_size() >= kDifferenceLimit)
                continue;
            auto *copy = result->add_events();
            *copy = event;
            if (copy->has_message())
                *copy->mutable_message() = state.enriched(event.message());
            // Follows the last copied event, so the log has to be in ascending pts order for the
            // next request to continue without gaps.
            result->set_pts(event.pts());
        }
    }
    result->set_more(above > static_cast<std::size_t>(result->events_size()));
    result->set_too_long(false);
    return Outcome::of(std::move(r));
}

Outcome contacts(const State &state) {
    v1::Response r;
    auto *result = r.mutable_contacts();
    for (const auto &[id, person] : state.people)
        *result->add_users() = person;
    return Outcome::of(std::move(r));
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kList:
        return list(state);
    case Op::kSearch:
        return search(state, operation.search());
    case Op::kCreate:
        return create(state, operation.create());
    case Op::kSearchAll:
        return search_all(state, operation.search_all());
    case Op::kDifference:
        return difference(state, operation.difference());
    case Op::kContacts:
        return contacts(state);
    default:
        // Receives all other cases, including a frame with no operation set, which handle_settings
        // refuses.
        return handle_settings(state, operation);
    }
}

} // namespace wemb_demo::operations::chats
