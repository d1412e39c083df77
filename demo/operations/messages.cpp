/*
 * Routes each message operation to its handler and answers the reading ones here. The readers take
 * the state as const, collect pointers to stored messages, and turn them into enriched copies only
 * for the page they return. History pages run oldest to newest, while shared media and search walk
 * the stored list backwards. Each paged reader hands out a cursor that it parses itself on the
 * next request, and a cursor that does not parse means the first page. Operations that change the
 * state go to send and the handle_ functions of the same namespace.
 */
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "demo/operations/links.hpp"
#include "demo/operations/message_family.hpp"
#include "proto/rules/common.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace wemb_demo::operations::messages {

namespace {

constexpr std::size_t kHistoryPage = 30;
constexpr std::size_t kMediaPage = 20;
constexpr std::size_t kSearchPage = 50;
constexpr std::size_t kQueryLimit = 128;
constexpr std::uint32_t kContextLifetime = 300;
constexpr std::string_view kBefore = "before:";
// Nothing in the demo checks the token; it only has the shape of one.
constexpr std::string_view kContextToken = "demo-app-context";
// The demo app's card in the dialog with Oskar, where he is always "in the app".
constexpr Id kAppChat = 205;
constexpr Id kAppMessage = 843;
constexpr Id kAppPeer = 106;

// The member pointer picks which result field of the response is filled. Calling it sets that
// field even for an empty page, so the reader gets an empty list rather than no result. The
// pointers in the page must stay valid until this returns.
v1::Response messages_result(const State &state, const std::vector<const v1::Message *> &page,
                             v1::MessagesResult *(v1::Response::*member)()) {
    v1::Response r;
    auto *result = (r.*member)();
    for (const auto *m : page)
        *result->add_messages() = state.enriched(*m);
    return r;
}

Outcome history(const State &state, const v1::MessagesRequest &request) {
    const Id chat = request.conversation_id();
    if (!known_chat(state, chat))
        return missing(std::string(kNoChat));

    // A request for one message ignores the cursor and the thread. An id that is unknown or
    // belongs to another chat gives an empty list, not an error.
    if (request.has_message_id()) {
        std::vector<const v1::Message *> one;
        if (const auto *m = state.find_message(request.message_id()); m && m->conversation_id() == chat)
            one.push_back(m);
        return Outcome::of(messages_result(state, one, &v1::Response::mutable_messages));
    }

    // The bound is exclusive. Without a usable "before:" cursor it stays at the maximum, which
    // selects the newest page.
    Id bound = std::numeric_limits<Id>::max();
    if (std::string_view cursor = request.cursor(); cursor.starts_with(kBefore))
        if (auto value = parse_cursor(cursor.substr(kBefore.size())))
            bound = *value;

    std::optional<Id> thread;
    if (request.has_thread_id()) {
        thread = request.thread_id();
        if (!state.threads.contains(*thread) && !state.commented(*thread))
            return missing("Ветка не найдена.");
    }

    std::vector<const v1::Message *> candidates;
    for (const auto &m : state.messages) {
        if (m.conversation_id() != chat || m.id() >= bound)
            continue;
        // A thread view holds the root message and its replies; the plain chat view leaves out
        // whatever carries a thread id.
        const bool in_view = thread ? (m.id() == *thread || (m.has_thread_id() && m.thread_id() == *thread))
                                    : !m.has_thread_id();
        if (in_view)
            candidates.push_back(&m);
    }
    const bool more = candidates.size() > kHistoryPage;
    // Stored order is taken as oldest first, so dropping the front keeps the newest 30. With ids 1
    // to 75 the first page is 46 to 75 with the cursor "before:46", the next is 16 to 45, and the
    // last is 1 to 15 without a cursor.
    if (more)
        candidates.erase(candidates.begin(), candidates.end() - kHistoryPage);
    auto r = messages_result(state, candidates, &v1::Response::mutable_messages);
    if (more)
        r.mutable_messages()->set_next_cursor(std::string(kBefore) +
                                              std::to_string(candidates.front()->id()));
    return Outcome::of(std::move(r));
}

bool fits(const v1::Message &m, std::string_view category) {
    if (category == "apps")
        return m.has_app();
    if (category == "voice")
        return m.has_media() && m.media().kind() == "voice";
    if (category == "files")
        return m.has_media() && m.media().kind() == "file";
    if (category == "links")
        return m.has_link_preview() || first_link(m.text()).has_value();
    // The default "media" category ends up here, and so does any category name not tested above.
    return m.has_photo_id() || (m.has_media() && m.media().kind() == "video");
}

Outcome shared_media(const State &state, const v1::MediaRequest &request) {
    const std::string_view category =
        request.category().empty() ? std::string_view("media") : std::string_view(request.category());
    std::vector<const v1::Message *> candidates;
    for (auto it = state.messages.rbegin(); it != state.messages.rend(); ++it)
        if (it->conversation_id() == request.conversation_id() && fits(*it, category))
            candidates.push_back(&*it);

    auto start = candidates.begin();
    // The cursor is the id of the last message already given, and the page starts just after it.
    // If that message is not among the candidates, for instance after a deletion, the list starts
    // again from the newest.
    if (auto after = parse_cursor(request.cursor())) {
        auto at = std::find_if(candidates.begin(), candidates.end(),
                               [&](const v1::Message *m) { return m->id() == *after; });
        if (at != candidates.end())
            start = at + 1;
    }
    const auto count = std::min<std::size_t>(kMediaPage, static_cast<std::size_t>(candidates.end() - start));
    std::vector<const v1::Message *> page(start, start + static_cast<std::ptrdiff_t>(count));
    auto r = messages_result(state, page, &v1::Response::mutable_media);
    // A full page gets a cursor even when nothing follows: 20 matches give one page with a cursor
    // and then an empty page without one.
    if (page.size() == kMediaPage)
        r.mutable_media()->set_next_cursor(std::to_string(page.back()->id()));
    return Outcome::of(std::move(r));
}

Outcome search(const State &state, const v1::SearchMessagesRequest &request) {
    const std::string trimmed(wemb_base::trim(request.query()));
    const std::size_t length = wemb_base::utf8::length(trimmed);
    if (length == 0 || length > kQueryLimit)
        return error(400, "Введите от 1 до 128 символов.");
    // matches lower-cases the message's side only, so the query has to be trimmed and lower-cased
    // before the loop.
    const std::string query = wemb_proto::rules::unicode_lower(trimmed);
    const Id bound = parse_cursor(request.cursor()).value_or(std::numeric_limits<Id>::max());

    std::vector<const v1::Message *> found;
    // The walk stops at 50 hits. Paging compares ids instead of looking for the cursor's message,
    // so it goes on correctly even if that message has been deleted meanwhile.
    for (auto it = state.messages.rbegin(); it != state.messages.rend() && found.size() < kSearchPage; ++it)
        if (it->conversation_id() == request.conversation_id() && it->id() < bound && matches(*it, query))
            found.push_back(&*it);
    auto r = messages_result(state, found, &v1::Response::mutable_search_messages);
    if (found.size() == kSearchPage)
        r.mutable_search_messages()->set_next_cursor(std::to_string(found.back()->id()));
    return Outcome::of(std::move(r));
}

Outcome pinned(const State &state, const v1::PinnedMessagesRequest &request) {
    v1::Response r;
    auto *result = r.mutable_pinned_messages();
    // A chat without pins, known or not, gives an empty result and no error.
    if (auto it = state.pins.find(request.conversation_id()); it != state.pins.end()) {
        // A pin whose message is gone is left out of both lists: only_me names returned messages.
        for (const auto &[id, only_me] : it->second) {
            const auto *m = state.find_message(id);
            if (!m)
                continue;
            *result->add_messages() = state.enriched(*m);
            if (only_me)
                result->add_only_me(id);
        }
    }
    return Outcome::of(std::move(r));
}

Outcome app_context(const State &state, const v1::AppContextRequest &request) {
    const auto *m = state.find_message(request.message_id());
    if (!m || !m->has_app())
        return missing(std::string(kNoMessage));
    v1::Response r;
    auto *result = r.mutable_app_context();
    result->set_token(std::string(kContextToken));
    result->set_app(m->app().id());
    // The sum is made in 64 bits so that it cannot wrap before the clamp: 4294967200 + 300 =
    // 4294967500 becomes 4294967295.
    const std::uint64_t expires = std::uint64_t{state.now()} + kContextLifetime;
    result->set_expires_at(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(expires, std::numeric_limits<std::uint32_t>::max())));
    return Outcome::of(std::move(r));
}

Outcome link_preview(const v1::LinkPreviewRequest &request) {
    v1::Response r;
    *r.mutable_link_preview()->mutable_preview() = link_card(request.url());
    return Outcome::of(std::move(r));
}

Outcome app_present(const State &state, const v1::AppPresentRequest &request) {
    v1::Response r;
    auto *result = r.mutable_app_present();
    // For other chats, or once the card's message is gone, the result is present but lists no
    // apps.
    if (request.conversation_id() == kAppChat && state.find_message(kAppMessage)) {
        auto *present = result->add_apps();
        present->set_conversation_id(kAppChat);
        present->set_message_id(kAppMessage);
        present->add_users(kAppPeer);
    }
    return Outcome::of(std::move(r));
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kMessages:
        return history(state, operation.messages());
    case Op::kMedia:
        return shared_media(state, operation.media());
    case Op::kSearchMessages:
        return search(state, operation.search_messages());
    case Op::kPinnedMessages:
        return pinned(state, operation.pinned_messages());
    case Op::kAppContext:
        return app_context(state, operation.app_context());
    case Op::kLinkPreview:
        return link_preview(operation.link_preview());
    case Op::kAppPresent:
        return app_present(state, operation.app_present());
    case Op::kSend:
        // The request is moved out of the frame, so the frame's send part must not be read
        // afterwards.
        return send(state, std::move(*operation.mutable_send()));
    case Op::kEdit:
    case Op::kDelete:
    case Op::kDeleteMessages:
    case Op::kReact:
    case Op::kPinMessage:
    case Op::kVoiceListened:
    case Op::kAppCard:
        return handle_changes(state, operation);
    case Op::kSendAlbum:
    case Op::kForwardMessages:
    case Op::kAutoDelete:
        return handle_albums(state, operation);
    case Op::kScheduleMessage:
    case Op::kScheduledMessages:
    case Op::kScheduledEdit:
    case Op::kScheduledDelete:
    case Op::kScheduledSendNow:
        return handle_scheduled(state, operation);
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::messages
