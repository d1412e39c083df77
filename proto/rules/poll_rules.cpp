/*
 * Checks a poll draft, a vote or a request for voters, and builds the protocol message from it.
 * The builders that can refuse stop at the first broken rule and return its text as a RuleError,
 * so a caller sees one reason at a time. Paging starts with `first_voters_page`, and
 * `next_voters_page` then derives each later request from the previous one and its result. No
 * state is kept between calls.
 */
#include "proto/rules/poll_rules.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <unordered_set>

namespace wemb_proto::rules::polls {

namespace {
// The unexpected value converts to any `std::expected` with a RuleError, so one helper serves
// builders with different result types.
std::unexpected<RuleError> refuse(std::string text) {
    return std::unexpected(RuleError{std::move(text)});
}
} // namespace

std::expected<v1::PollInput, RuleError> poll_input(const NewPoll &poll, std::uint32_t now) {
    v1::PollInput input;
    // Trimming comes before the emptiness test, so a question of spaces alone is refused too.
    input.set_question(std::string(wemb_base::trim(poll.question)));
    if (input.question().empty()) {
        return refuse("a poll needs a question");
    }
    // Counting the raw options is enough: the loop below refuses a blank one instead of skipping
    // it, so the number sent equals the number counted here.
    if (poll.options.size() < 2 || poll.options.size() > 10) {
        return refuse("a poll has 2 to 10 options");
    }
    for (const auto &option : poll.options) {
        std::string trimmed(wemb_base::trim(option));
        if (trimmed.empty()) {
            return refuse("an option needs text");
        }
        // Options keep the draft's order, which lets `correct_option` serve unchanged as an index
        // into the built message.
        input.add_options(std::move(trimmed));
    }
    if (poll.quiz) {
        if (poll.multiple) {
            return refuse("a quiz has one answer");
        }
        // Positions count from 0: with three options 0, 1 and 2 pass, while -1 and 3 are refused.
        if (poll.correct_option < 0 || poll.correct_option >= input.options_size()) {
            return refuse("a quiz needs its right option");
        }
        input.set_correct_option(poll.correct_option);
        if (poll.explanation) {
            input.set_explanation(*poll.explanation);
        }
    } else if (poll.explanation || poll.correct_option != 0) {
        // `correct_option` is a plain integer, so outside a quiz only a nonzero value shows that
        // one was chosen; 0 passes as unset.
        return refuse("only a quiz has a right option and an explanation");
    }
    // A deadline equal to `now` already counts as passed.
    if (poll.closes_at != 0 && poll.closes_at <= now) {
        return refuse("the poll's deadline has passed");
    }
    input.set_public_voters(poll.public_voters);
    input.set_multiple(poll.multiple);
    input.set_quiz(poll.quiz);
    input.set_closes_at(poll.closes_at);
    return input;
}

std::expected<v1::VotePollRequest, RuleError> vote(std::int64_t message_id, const v1::Poll &poll,
                                                   std::span<const std::int32_t> positions) {
    if (poll.closed()) {
        return refuse("Опрос уже завершён.");
    }
    std::vector<std::int32_t> chosen(positions.begin(), positions.end());
    // `std::unique` drops only neighbouring repeats, so the sort must come first: 2, 0, 2 becomes
    // 0, 2, 2 and then 0, 2.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (const std::int32_t position : chosen) {
        if (position < 0 || position >= poll.options_size()) {
            return refuse("Выберите варианты ответа.");
        }
    }
    // Repeats are gone by now, so 1, 1 counts as a single answer, and an empty choice passes.
    if (!poll.multiple() && chosen.size() > 1) {
        return refuse("Выберите варианты ответа.");
    }
    v1::VotePollRequest request;
    request.set_message_id(message_id);
    for (const std::int32_t position : chosen) {
        request.add_options(position);
    }
    return request;
}

std::expected<v1::PollVotersRequest, RuleError> first_voters_page(std::int64_t message_id,
                                                                  const v1::Poll &poll, std::int32_t option) {
    if (poll.anonymous()) {
        return refuse("Это анонимный опрос.");
    }
    if (option < 0 || option >= poll.options_size()) {
        return refuse("no such option");
    }
    v1::PollVotersRequest request;
    request.set_message_id(message_id);
    request.set_option(option);
    return request;
}

std::optional<v1::PollVotersRequest> next_voters_page(const v1::PollVotersRequest &asked,
                                                      const v1::PollVotersResult &page) {
    if (!page.has_next_cursor()) {
        return std::nullopt;
    }
    // Copying the earlier request keeps its message and option, so the cursor stays with the list
    // it came from.
    v1::PollVotersRequest next = asked;
    next.set_cursor(page.next_cursor());
    return next;
}

std::vector<const v1::Message *> polls_answered(const v1::PollResultsRequest &asked,
                                                const v1::MessagesResult &result) {
    const std::unordered_set<std::int64_t> ids(asked.message_ids().begin(), asked.message_ids().end());
    std::vector<const v1::Message *> out;
    for (const auto &message : result.messages()) {
        if (message.has_poll() && ids.contains(message.id()) &&
            message.conversation_id() == asked.conversation_id()) {
            // The pointers lead into `result`, which must outlive them and stay unmodified while
            // they are used.
            out.push_back(&message);
        }
    }
    return out;
}

} // namespace wemb_proto::rules::polls
