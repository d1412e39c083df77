// Building new polls and votes, and walking an option's voters.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::polls {

struct NewPoll {
    std::string question;
    std::vector<std::string> options;
    bool public_voters = false;
    bool multiple = false;
    bool quiz = false;
    std::int32_t correct_option = 0;
    std::optional<std::string> explanation;
    std::uint32_t closes_at = 0; // 0: no deadline
};

// A poll as the server takes it: a question that is not blank (sent trimmed), 2 to 10 options that are
// not blank (sent trimmed), a quiz with one answer and a right option among them, an explanation only
// for a quiz, and a deadline after `now` when one is given.
std::expected<v1::PollInput, RuleError> poll_input(const NewPoll &poll, std::uint32_t now);

// The reader's whole choice in `poll`: positions inside the options, each once, in ascending order; at
// most one unless the poll allows several; an empty choice takes the vote back. A closed poll takes no
// vote.
std::expected<v1::VotePollRequest, RuleError> vote(std::int64_t message_id, const v1::Poll &poll,
                                                   std::span<const std::int32_t> positions);

// The voters of one option, first page; refused for an anonymous poll and an option out of range.
std::expected<v1::PollVotersRequest, RuleError> first_voters_page(std::int64_t message_id,
                                                                  const v1::Poll &poll, std::int32_t option);

// The request of the page after `page`, or nothing when `page` has no `next_cursor`.
std::optional<v1::PollVotersRequest> next_voters_page(const v1::PollVotersRequest &asked,
                                                      const v1::PollVotersResult &page);

// The messages of `result` that answer a `poll_results` request: those asked for that carry a poll.
std::vector<const v1::Message *> polls_answered(const v1::PollResultsRequest &asked,
                                                const v1::MessagesResult &result);

} // namespace wemb_proto::rules::polls
