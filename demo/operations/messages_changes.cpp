// Operations that change messages already in the world: edits, deletions, reactions, pins,
// listened marks and the live cards of app messages.
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "demo/operations/links.hpp"
#include "demo/operations/message_family.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

namespace wemb_demo::operations::messages {

namespace {

constexpr std::string_view kNotOwnEdit = "Изменить можно только своё сообщение.";
constexpr std::string_view kNotOwnDelete = "Удалить у всех можно только свои сообщения.";
constexpr std::string_view kBulkDeleteLimit = "Можно удалить от 1 до 100 сообщений.";
constexpr std::string_view kBadReaction = "Некорректная реакция.";
constexpr std::string_view kBadCard = "Карточка — одна строка до 60 символов.";
constexpr std::size_t kBulkDeleteMax = 100;
constexpr std::size_t kReactionsPerUser = 3;
constexpr std::size_t kCardMax = 60;
// The own user's id inside the demo mini-apps.
constexpr std::string_view kAppUser = "demo-me";

// Puts one message into the response field picked by the member pointer. Callers move their copy
// in here, so a push that needs it must be built beforehand.
v1::Response message_result(v1::MessageResult *(v1::Response::*member)(), v1::Message message) {
    v1::Response r;
    *(r.*member)()->mutable_message() = std::move(message);
    return r;
}

// Replaces the text, mentions, entities and link card of an own message. The checks come first, so
// a refused edit leaves the message as it was.
Outcome edit(State &state, v1::EditRequest request) {
    auto *m = state.find_message(request.message_id());
    if (!m)
        return missing(std::string(kNoMessage));
    // Forwards and stickers cannot be edited even by the account that sent them.
    if (m->sender_id() != state.me || m->has_forward_sender_name() || m->has_sticker())
        return error(403, std::string(kNotOwnEdit));
    const bool attachment = m->has_photo_id() || m->has_media();
    std::string text(wemb_base::trim(request.text()));
    // An attachment may lose its caption, but a message without one must keep some text after
    // trimming.
    if (text.empty() && !attachment)
        return error(400, std::string(kEmptyMessage));

    *m->mutable_mentions() = std::move(*request.mutable_mentions());
    *m->mutable_entities() = std::move(*request.mutable_entities());
    m->set_edited_at(state.now());
    // Captions of photos and videos never get a card.
    std::optional<std::string> link;
    // no_link_preview wins over everything, then comes the link named in the request, then the
    // first link in the text. The text is moved away further down, so the search has to happen
    // before that.
    if (!attachment && !request.no_link_preview())
        link = request.has_link_preview() ? std::optional(request.link_preview()) : first_link(text);
    if (link)
        *m->mutable_link_preview() = link_card(*link);
    else
        m->clear_link_preview();
    m->set_text(std::move(text));

    auto shown = state.enriched(*m);
    const Id chat = shown.conversation_id();
    // The push reads shown through a pointer, so it is built before shown is moved into the
    // response.
    auto change = state.changed(std::string("edited"), chat, &shown);
    return Outcome::of(message_result(&v1::Response::mutable_edit, std::move(shown)))
        .changed(std::move(change));
}

// Removes every stored copy of the message and its pin; the caller rebuilds the chat list.
void erase(State &state, Id id, Id chat) {
    // Removing elements invalidates pointers into the message list. Callers must copy whatever
    // they still need, as delete_one does and delete_many does with its id and chat pairs.
    std::erase_if(state.messages, [&](const v1::Message &m) { return m.id() == id; });
    remove_pin(state, chat, id);
}

bool may_delete_for_everyone(const State &state, const v1::Message &m) {
    return m.sender_id() == state.me || can_moderate(state, m.conversation_id());
}

Outcome delete_one(State &state, const v1::DeleteRequest &request) {
    const auto *m = state.find_message(request.message_id());
    if (!m)
        return missing(std::string(kNoMessage));
    // The right to delete is asked for only when the message goes for everyone; without that flag
    // this check is passed over.
    if (request.for_everyone() && !may_delete_for_everyone(state, *m))
        return error(403, std::string(kNotOwnDelete));
    // This copy outlives the erase below, which destroys what m points to, and it becomes the
    // response.
    v1::Message before = *m;
    erase(state, before.id(), before.conversation_id());
    state.refresh();
    auto change = deletion_changed(state, before.id(), before.conversation_id());
    return Outcome::of(message_result(&v1::Response::mutable_delete_, std::move(before)))
        .changed(std::move(change));
}

// Deletes all the messages or none: existence and rights are checked for the whole selection
// before the first one goes.
Outcome delete_many(State &state, const v1::DeleteMessagesRequest &request) {
    const auto count = static_cast<std::size_t>(request.message_ids_size());
    // Counts the ids as sent, before duplicates are dropped: 101 ids are refused even if they name
    // only one message.
    if (count == 0 || count > kBulkDeleteMax)
        return error(400, std::string(kBulkDeleteLimit));
    const std::set<Id> ids(request.message_ids().begin(), request.message_ids().end());
    for (Id id : ids)
        if (!state.find_message(id))
            return missing(std::string(kNoMessage));
    if (request.for_everyone())
        for (Id id : ids)
            if (!may_delete_for_everyone(state, *state.find_message(id)))
                return error(403, std::string(kNotOwnDelete));
    // Deleted in stored order, each by the chat of its first stored copy.
    std::vector<std::pair<Id, Id>> order;
    // insert reports whether the id is new, so a message stored twice yields one pair and one
    // push. The pairs are gathered first because erasing while walking the list would break the
    // loop.
    std::set<Id> seen;
    for (const auto &m : state.messages)
        if (ids.contains(m.id()) && seen.insert(m.id()).second)
            order.emplace_back(m.id(), m.conversation_id());
    Outcome out = empty(v1::Response::kDeleteMessages);
    for (const auto &[id, chat] : order) {
        erase(state, id, chat);
        out.changed(deletion_changed(state, id, chat));
    }
    // One refresh after the loop covers all the deletions.
    state.refresh();
    return out;
}

// Sets or withdraws the account's reaction with one emoji. It keeps one entry per emoji, with a
// total count and a flag for the account's own share.
Outcome react(State &state, const v1::ReactRequest &request) {
    auto *m = state.find_message(request.message_id());
    if (!m)
        return missing(std::string(kNoMessage));
    const std::string &emoji = request.emoji();
    if (emoji.empty())
        return error(400, std::string(kBadReaction));
    auto &reactions = *m->mutable_reactions();
    auto is_emoji = [&](const v1::Reaction &r) { return r.emoji() == emoji; };

    // Sending an emoji the account already holds must not push out another one, so the limit below
    // is skipped in that case.
    const bool held = std::any_of(reactions.begin(), reactions.end(),
                                  [&](const v1::Reaction &r) { return is_emoji(r) && r.me(); });
    if (request.active() && !reactions.empty() && !held) {
        const auto mine =
            std::count_if(reactions.begin(), reactions.end(), [](const auto &r) { return r.me(); });
        // A fourth emoji replaces the first own one in the list. Touched emojis are put back at
        // the end, so among those set through this function it is the one left alone longest.
        if (static_cast<std::size_t>(mine) >= kReactionsPerUser) {
            auto first =
                std::find_if(reactions.begin(), reactions.end(), [](const auto &r) { return r.me(); });
            // Only the account's share is withdrawn: a count of 5 becomes 4 and stays for the
            // others, while a count of 1 becomes 0 and the entry is removed below.
            first->set_count(first->count() - 1);
            first->set_me(false);
            reactions.erase(std::remove_if(reactions.begin(), reactions.end(),
                                           [](const v1::Reaction &r) { return r.count() <= 0; }),
                            reactions.end());
        }
    }

    std::int64_t count = request.active() ? 1 : 0;
    // The own share is taken out of the old count before the new one is added, so repeating a
    // request changes nothing in the total. With 4 including mine, active gives 1 + 4 - 1 = 4 and
    // inactive gives 0 + 4 - 1 = 3.
    if (auto it = std::find_if(reactions.begin(), reactions.end(), is_emoji); it != reactions.end())
        count += std::int64_t{it->count()} - (it->me() ? 1 : 0);
    reactions.erase(std::remove_if(reactions.begin(), reactions.end(), is_emoji), reactions.end());
    // At zero the entry is not added again, so the emoji disappears from the message.
    if (count >= 1) {
        auto *entry = reactions.Add();
        entry->set_emoji(emoji);
        // The count is kept in 64 bits until here, so adding one to a full 32-bit count is cut to
        // the maximum and does not overflow.
        entry->set_count(static_cast<std::int32_t>(
            std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max())));
        entry->set_me(request.active());
    }

    auto shown = state.enriched(*m);
    auto change = state.changed(std::string("reaction"), shown.conversation_id(), &shown);
    return Outcome::of(message_result(&v1::Response::mutable_react, std::move(shown)))
        .changed(std::move(change));
}

// Pins one message, unpins one, or clears the list. An unpin request with neither all nor a
// message id changes no pins but still succeeds and sends the push.
Outcome pin(State &state, const v1::PinMessageRequest &request) {
    const Id chat = request.conversation_id();
    if (!known_chat(state, chat))
        return missing(std::string(kNoDialog));
    const bool group = state.groups.contains(chat);
    // Group pins are shared, so the wish to pin for oneself is dropped there.
    const bool only_me = request.only_me() && !group;

    if (request.pinned()) {
        const Id id = request.message_id();
        const auto *m = state.find_message(id);
        // The message must belong to this very chat, and service notices, such as the one made
        // below, cannot be pinned.
        if (!m || m->conversation_id() != chat || m->has_service())
            return missing(std::string(kNoMessage));
        auto &list = state.pins[chat];
        // A message that is already pinned keeps its entry and its only_me flag; pinning it again
        // does not change the flag.
        if (std::none_of(list.begin(), list.end(), [&](const auto &p) { return p.first == id; })) {
            list.emplace_back(id, only_me);
            // Keeps the list ordered by falling message id, so pinned messages are returned newest
            // first and not in the order they were pinned.
            std::stable_sort(list.begin(), list.end(),
                             [](const auto &a, const auto &b) { return a.first > b.first; });
        }
        // The notice is added on each successful pin in a group, even if the message was pinned
        // before. It gets no push of its own; the general one at the end of the function stands
        // for it.
        if (group) {
            v1::Message notice;
            notice.set_id(state.next_id());
            notice.set_conversation_id(chat);
            notice.set_sender_id(state.me);
            notice.set_created_at(state.now());
            auto *service = notice.mutable_service();
            service->set_type("pin");
            service->set_message_id(id);
            if (request.has_silent())
                service->set_silent(request.silent());
            state.append(std::move(notice));
        }
    } else if (request.all()) {
        state.pins[chat].clear();
    } else if (request.has_message_id()) {
        remove_pin(state, chat, request.message_id());
    }

    // Runs after the pins and the notice are in place, so the chat list is rebuilt from the final
    // state.
    state.refresh();
    return empty(v1::Response::kPinMessage).changed(state.changed(std::string("message"), chat));
}

// Marks a voice message as heard. Own messages and those without a listened field are left alone,
// yet the answer is still a success, and no push is sent.
Outcome voice_listened(State &state, const v1::VoiceListenedRequest &request) {
    auto *m = state.find_message(request.message_id());
    if (!m)
        return missing(std::string(kNoMessage));
    // Only someone else's voice or round video carries a mark for this reader.
    if (m->sender_id() != state.me && m->has_listened() && !m->listened())
        m->set_listened(true);
    return empty(v1::Response::kVoiceListened);
}

// Looks for control characters from U+0000 to U+001F and from U+007F to U+009F. The text must be
// decoded first, because bytes in the upper range also occur inside ordinary letters: U+0410 is
// stored as D0 90.
bool has_control(std::string_view text) {
    const auto size = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < size;) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, size, c);
        // U8_NEXT moves i forward itself and gives a negative value for malformed bytes. The c >=
        // 0 test keeps those from counting as control characters.
        if ((c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F))
            return true;
    }
    return false;
}

// Replaces the live card of an app message as a whole. Nothing is merged: a request without text
// but with the reader's turn yields a card without text, even if the old one had some.
Outcome app_card(State &state, const v1::AppCardRequest &request) {
    auto *m = state.find_message(request.message_id());
    if (!m || !m->has_app())
        return missing(std::string(kNoMessage));
    std::optional<std::string> text;
    if (request.has_text()) {
        text = std::string(wemb_base::trim(request.text()));
        // Length and control characters are tested on the text as sent, not as trimmed, so a line
        // break at the end is refused and outer spaces count towards the 60.
        if (text->empty() || wemb_base::utf8::length(request.text()) > kCardMax ||
            has_control(request.text()))
            return error(400, std::string(kBadCard));
    }
    // It is the reader's turn if the request says so for all others or lists the own app user by
    // name.
    const bool your_turn = request.turn_others() || std::find(request.turn().begin(), request.turn().end(),
                                                              kAppUser) != request.turn().end();

    auto *app = m->mutable_app();
    // The way to remove a card is to leave the text out and name no turn for the reader; an empty
    // text is refused above.
    if (!text && !your_turn) {
        app->clear_card();
    } else {
        v1::AppCard card;
        if (text)
            card.set_text(std::move(*text));
        card.set_your_turn(your_turn);
        card.set_updated_at(state.now());
        *app->mutable_card() = std::move(card);
    }

    const auto shown = state.enriched(*m);
    // The push goes out under the name "reaction", the same as in react, and carries the whole
    // message with its new card.
    return empty(v1::Response::kAppCard)
        .changed(state.changed(std::string("reaction"), shown.conversation_id(), &shown));
}

} // namespace

// Only edit takes its request by move, since it moves the mentions and entities into the stored
// message. The others read theirs in place.
Outcome handle_changes(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kEdit:
        return edit(state, std::move(*operation.mutable_edit()));
    case Op::kDelete:
        return delete_one(state, operation.delete_());
    case Op::kDeleteMessages:
        return delete_many(state, operation.delete_messages());
    case Op::kReact:
        return react(state, operation.react());
    case Op::kPinMessage:
        return pin(state, operation.pin_message());
    case Op::kVoiceListened:
        return voice_listened(state, operation.voice_listened());
    case Op::kAppCard:
        return app_card(state, operation.app_card());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::messages
