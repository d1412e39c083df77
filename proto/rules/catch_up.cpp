#include "proto/rules/catch_up.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <cmath>

namespace wemb_proto::rules::catch_up {

std::optional<std::int64_t> payload_id(const google::protobuf::Value &value) {
    switch (value.kind_case()) {
    case google::protobuf::Value::kNumberValue: {
        constexpr double kExact = 9007199254740992.0; // 2^53
        const double number = value.number_value();
        if (!std::isfinite(number) || std::trunc(number) != number || number > kExact || number < -kExact) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    case google::protobuf::Value::kStringValue:
        return parse_decimal_id(value.string_value());
    default:
        return std::nullopt;
    }
}

EventReading read_event(const v1::DifferenceEvent &event) {
    const std::string &kind = event.kind();
    if (kind == "message" || kind == "edit" || kind == "reaction") {
        if (!event.has_message()) {
            return {};
        }
        return {StoreMessage{event.message()}, false};
    }
    if (kind == "delete") {
        if (event.message_ids().empty()) {
            return {};
        }
        return {RemoveMessages{{event.message_ids().begin(), event.message_ids().end()}}, false};
    }
    if (kind == "read") {
        if (!event.has_reader_id() || !event.has_read_id()) {
            return {};
        }
        return {ReadMark{event.reader_id(), event.read_id()}, false};
    }
    if (kind == "purge") {
        const auto &fields = event.payload().fields();
        const auto user = fields.find("user");
        const auto up_to = fields.find("up_to");
        if (user == fields.end() || up_to == fields.end()) {
            return {}; // without both keys nothing was purged
        }
        const auto user_id = payload_id(user->second);
        const auto last_id = payload_id(up_to->second);
        if (!user_id || !last_id) {
            return {std::nullopt, true};
        }
        return {PurgeMessages{*user_id, *last_id}, false};
    }
    return {};
}

std::optional<v1::DifferenceRequest> start(std::int64_t conversation_id,
                                           std::optional<std::int64_t> known_pts,
                                           const sending::Features &features) {
    if (!known_pts || !features.has("events")) {
        return std::nullopt;
    }
    v1::DifferenceRequest request;
    request.set_conversation_id(conversation_id);
    request.set_pts(*known_pts);
    return request;
}

std::expected<Step, RuleError> on_answer(const v1::DifferenceRequest &asked,
                                         const v1::DifferenceResult &answer) {
    Step step;
    if (answer.too_long()) {
        step.reload = true;
        return step;
    }
    if (answer.more() && answer.pts() <= asked.pts()) {
        return std::unexpected(RuleError{std::string(kBadAnswer)});
    }
    for (const auto &event : answer.events()) {
        auto reading = read_event(event);
        step.reload = step.reload || reading.malformed;
        if (reading.action) {
            step.actions.push_back(std::move(*reading.action));
        }
    }
    step.pts = answer.pts();
    if (answer.more()) {
        v1::DifferenceRequest next = asked;
        next.set_pts(answer.pts());
        step.next = std::move(next);
    }
    return step;
}

std::expected<v1::SearchAllRequest, RuleError> search_all(std::string_view query) {
    std::string text = std::string(wemb_base::utf8::first(wemb_base::trim(query), 128));
    if (text.empty()) {
        return std::unexpected(RuleError{"nothing to search for"});
    }
    v1::SearchAllRequest request;
    request.set_query(std::move(text));
    return request;
}

std::optional<v1::SearchAllRequest> next_search_page(const v1::SearchAllRequest &asked,
                                                     const v1::SearchAllResult &page) {
    if (!page.has_next_cursor()) {
        return std::nullopt;
    }
    v1::SearchAllRequest next = asked;
    next.set_cursor(page.next_cursor());
    return next;
}

} // namespace wemb_proto::rules::catch_up
