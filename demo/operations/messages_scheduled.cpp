// The own user's scheduled messages. Nothing here sends one when its time comes: only
// scheduled_send_now turns them into messages.
#include "demo/operations/message_family.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace wemb_demo::operations::messages {

namespace {

constexpr std::string_view kBadLength = "Сообщение должно содержать от 1 до 4000 символов.";
constexpr std::string_view kGone = "Отложенное сообщение уже отправлено или удалено.";
constexpr std::size_t kTextMax = 4000;

bool valid_text(std::string_view text) {
    return wemb_base::utf8::length(text) <= kTextMax && !wemb_base::trim(text).empty();
}

v1::Changed scheduled_changed(State &state, Id chat) {
    return state.changed(std::string("scheduled"), chat);
}

Outcome schedule(State &state, v1::ScheduleMessageRequest request) {
    if (!request.has_message() || !valid_text(request.message().text()))
        return error(400, std::string(kBadLength));
    auto &message = *request.mutable_message();
    const Id chat = message.conversation_id();
    if (!state.find_conversation(chat))
        return missing(std::string(kNoDialog));

    v1::Response r;
    // An empty client id names nothing, so it never makes a repeat.
    const auto &client_id = message.client_message_id();
    if (!client_id.empty()) {
        auto same =
            std::find_if(state.scheduled.begin(), state.scheduled.end(),
                         [&](const v1::ScheduledMessage &s) { return s.client_message_id() == client_id; });
        if (same != state.scheduled.end()) {
            *r.mutable_schedule_message()->mutable_message() = *same;
            return Outcome::of(std::move(r));
        }
    }

    v1::ScheduledMessage entry;
    entry.set_id(state.next_id());
    entry.set_conversation_id(chat);
    entry.set_text(std::string(wemb_base::trim(message.text())));
    entry.set_send_at(request.send_at());
    entry.set_client_message_id(std::move(*message.mutable_client_message_id()));
    *entry.mutable_entities() = std::move(*message.mutable_entities());
    *entry.mutable_mentions() = std::move(*message.mutable_mentions());
    if (message.has_reply_to_id())
        entry.set_reply_to_id(message.reply_to_id());
    if (message.has_silent())
        entry.set_silent(message.silent());
    *r.mutable_schedule_message()->mutable_message() = entry;
    state.scheduled.push_back(std::move(entry));
    state.refresh();
    return Outcome::of(std::move(r)).changed(scheduled_changed(state, chat));
}

Outcome list(const State &state, const v1::ScheduledListRequest &request) {
    std::vector<const v1::ScheduledMessage *> found;
    for (const auto &s : state.scheduled)
        if (s.conversation_id() == request.conversation_id())
            found.push_back(&s);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto *a, const auto *b) { return a->send_at() < b->send_at(); });
    v1::Response r;
    auto *result = r.mutable_scheduled_messages();
    for (const auto *s : found)
        *result->add_messages() = *s;
    return Outcome::of(std::move(r));
}

Outcome edit(State &state, v1::ScheduledEditRequest request) {
    auto entry =
        std::find_if(state.scheduled.begin(), state.scheduled.end(), [&](const v1::ScheduledMessage &s) {
            return s.conversation_id() == request.conversation_id() && s.id() == request.message_id();
        });
    if (entry == state.scheduled.end())
        return missing(std::string(kGone));
    // New words obey the rule of new scheduled messages; they are kept as sent so that their
    // formatting runs still line up.
    if (request.has_text() && !valid_text(request.text()))
        return error(400, std::string(kBadLength));
    if (request.has_text()) {
        entry->set_text(std::move(*request.mutable_text()));
        *entry->mutable_entities() = std::move(*request.mutable_entities());
        *entry->mutable_mentions() = std::move(*request.mutable_mentions());
    }
    if (request.has_send_at())
        entry->set_send_at(request.send_at());
    v1::Response r;
    *r.mutable_scheduled_edit()->mutable_message() = *entry;
    return Outcome::of(std::move(r)).changed(scheduled_changed(state, request.conversation_id()));
}

// Takes the chat's entries named by the request out of the list, in list order.
std::vector<v1::ScheduledMessage> take(State &state, const v1::ScheduledIdsRequest &request) {
    const std::set<Id> ids(request.ids().begin(), request.ids().end());
    std::vector<v1::ScheduledMessage> taken;
    auto named = [&](const v1::ScheduledMessage &s) {
        return s.conversation_id() == request.conversation_id() && ids.contains(s.id());
    };
    for (auto &s : state.scheduled)
        if (named(s))
            taken.push_back(s);
    std::erase_if(state.scheduled, named);
    return taken;
}

Outcome drop(State &state, const v1::ScheduledIdsRequest &request) {
    take(state, request);
    state.refresh();
    return empty(v1::Response::kScheduledDelete).changed(scheduled_changed(state, request.conversation_id()));
}

Outcome send_now(State &state, const v1::ScheduledIdsRequest &request) {
    Outcome out = empty(v1::Response::kScheduledSendNow);
    for (auto &entry : take(state, request)) {
        v1::Message m;
        m.set_id(state.next_id());
        m.set_conversation_id(entry.conversation_id());
        m.set_sender_id(state.me);
        m.set_created_at(state.now());
        m.set_text(std::move(*entry.mutable_text()));
        *m.mutable_entities() = std::move(*entry.mutable_entities());
        *m.mutable_mentions() = std::move(*entry.mutable_mentions());
        if (entry.has_reply_to_id())
            m.set_reply_to_id(entry.reply_to_id());
        if (!entry.client_message_id().empty())
            m.set_client_message_id(std::move(*entry.mutable_client_message_id()));
        auto shown = state.enriched(state.append(std::move(m)));
        out.changed(state.changed(std::string("message"), shown.conversation_id(), &shown));
    }
    return std::move(out).changed(scheduled_changed(state, request.conversation_id()));
}

} // namespace

Outcome handle_scheduled(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kScheduleMessage:
        return schedule(state, std::move(*operation.mutable_schedule_message()));
    case Op::kScheduledMessages:
        return list(state, operation.scheduled_messages());
    case Op::kScheduledEdit:
        return edit(state, std::move(*operation.mutable_scheduled_edit()));
    case Op::kScheduledDelete:
        return drop(state, operation.scheduled_delete());
    case Op::kScheduledSendNow:
        return send_now(state, operation.scheduled_send_now());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::messages
