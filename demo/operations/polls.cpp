#include "demo/operations/families.hpp"
#include "demo/operations/message_family.hpp"

#include <algorithm>
#include <limits>
#include <set>

namespace wemb_demo::operations::polls {

namespace {

constexpr std::string_view kNoPoll = "Опрос недоступен.";
constexpr std::size_t kVotersPage = 50;

// The first stored message with that id, when it carries a poll.
const v1::Message *poll_message(const State &state, Id message_id) {
    const auto *m = state.find_message(message_id);
    return m && m->has_poll() ? m : nullptr;
}

state::PollState *poll_state(State &state, const v1::Message &message) {
    auto it = state.polls.find(message.poll().id());
    return it == state.polls.end() ? nullptr : &it->second;
}

} // namespace

// The message answered as the reader now sees it, with the "poll" push of its chat.
template <v1::MessageResult *(v1::Response::*Member)()> Outcome message_outcome(State &state, Id message_id) {
    const auto *stored = state.find_message(message_id);
    if (!stored)
        return missing(std::string(kNoMessage));
    auto message = state.enriched(*stored);
    auto change = state.changed("poll", message.conversation_id(), &message);
    v1::Response r;
    *(r.*Member)()->mutable_message() = std::move(message);
    return Outcome::of(std::move(r)).changed(std::move(change));
}

namespace {

Outcome vote(State &state, const v1::VotePollRequest &request) {
    const auto *message = poll_message(state, request.message_id());
    if (!message)
        return missing(std::string(kNoPoll));
    auto *poll = poll_state(state, *message);
    const int options = poll ? poll->poll.options_size() : 0;
    for (const auto index : request.options())
        if (index < 0 || index >= options)
            return error(400, "Выберите варианты ответа.");
    if (!poll)
        return missing(std::string(kNoPoll));
    if (poll->poll.closed())
        return error(400, "Опрос уже завершён.");

    std::set<std::int32_t> chosen(request.options().begin(), request.options().end());
    if (!poll->poll.multiple() && chosen.size() > 1)
        chosen = {*chosen.begin()};
    if (chosen.empty())
        poll->votes.erase(state.me);
    else
        poll->votes[state.me] = std::move(chosen);
    return message_outcome<&v1::Response::mutable_vote_poll>(state, message->id());
}

Outcome close(State &state, const v1::ClosePollRequest &request) {
    const auto *message = poll_message(state, request.message_id());
    auto *poll = message ? poll_state(state, *message) : nullptr;
    if (!poll)
        return missing(std::string(kNoPoll));
    if (poll->creator != state.me)
        return error(403, "Завершить опрос может только его автор.");
    poll->poll.set_closed(true);
    return message_outcome<&v1::Response::mutable_close_poll>(state, message->id());
}

Outcome voters(State &state, const v1::PollVotersRequest &request) {
    const auto *message = poll_message(state, request.message_id());
    const auto *poll = message ? poll_state(state, *message) : nullptr;
    if (!poll)
        return missing(std::string(kNoPoll));
    if (poll->poll.anonymous())
        return error(403, "Это анонимный опрос.");
    const Id cursor = request.has_cursor() ? messages::parse_cursor(request.cursor()).value_or(0) : Id{0};

    v1::Response r;
    auto *result = r.mutable_poll_voters();
    std::size_t count = 0;
    Id last = 0;
    for (const auto &[voter, chosen] : poll->votes) {
        if (voter <= cursor || !chosen.contains(request.option()))
            continue;
        if (++count > kVotersPage)
            continue;
        last = voter;
        if (auto person = state.people.find(voter); person != state.people.end()) {
            *result->add_users() = person->second;
        } else {
            auto *user = result->add_users();
            user->set_id(voter);
            user->set_name(state.name_of(voter));
        }
    }
    if (count > kVotersPage)
        result->set_next_cursor(std::to_string(last));
    result->set_count(static_cast<std::int32_t>(
        std::min<std::size_t>(count, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))));
    return Outcome::of(std::move(r));
}

Outcome results(State &state, const v1::PollResultsRequest &request) {
    const std::set<Id> wanted(request.message_ids().begin(), request.message_ids().end());
    v1::Response r;
    auto *result = r.mutable_poll_results();
    for (const auto &m : state.messages)
        if (m.conversation_id() == request.conversation_id() && m.has_poll() && wanted.contains(m.id()))
            *result->add_messages() = state.enriched(m);
    return Outcome::of(std::move(r));
}

} // namespace

Outcome handle(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kVotePoll:
        return vote(state, operation.vote_poll());
    case Op::kClosePoll:
        return close(state, operation.close_poll());
    case Op::kPollVoters:
        return voters(state, operation.poll_voters());
    case Op::kPollResults:
        return results(state, operation.poll_results());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::polls
