/*
 * Builds story requests as free-form objects, reads a few story fields, and works out how a file
 * is cut into parts for upload. The request builders that carry ids go through id_request, which
 * fixes how ids are written. For an upload, upload_plan must succeed first; upload_part and
 * content_range then derive each part from that plan by index alone, so a part can be computed
 * again at any time with the same result.
 */
#include "proto/rules/stories.hpp"

#include <algorithm>
#include <string>

#include <boost/url/parse.hpp>
#include <boost/url/scheme.hpp>

namespace wemb_proto::rules::stories {

google::protobuf::Struct
id_request(std::initializer_list<std::pair<std::string_view, std::int64_t>> ids,
           std::optional<std::pair<std::string_view, std::vector<std::int64_t>>> list) {
    google::protobuf::Struct object;
    auto &fields = *object.mutable_fields();
    for (const auto &[key, id] : ids) {
        // Numbers in a Struct are doubles, exact only up to 2^53, so an id such as
        // 9007199254740993 would change if written as a number. Text keeps every digit.
        fields[std::string(key)].set_string_value(std::to_string(id));
    }
    if (list) {
        // Asking for the mutable list already sets the field's kind, which is why an empty list
        // still appears as an empty array.
        auto *values = fields[std::string(list->first)].mutable_list_value();
        for (const auto id : list->second) {
            values->add_values()->set_string_value(std::to_string(id));
        }
    }
    return object;
}

google::protobuf::Struct feed_request() {
    return {};
}

google::protobuf::Struct peer_request(std::int64_t user_id) {
    return id_request({{"user_id", user_id}});
}

google::protobuf::Struct view_request(std::int64_t user_id, std::int64_t story_id) {
    return id_request({{"user_id", user_id}}, std::pair{std::string_view("ids"), std::vector{story_id}});
}

google::protobuf::Struct read_request(std::int64_t user_id, std::int64_t max_id) {
    return id_request({{"user_id", user_id}, {"max_id", max_id}});
}

google::protobuf::Struct close_friends_request(std::optional<std::vector<std::int64_t>> user_ids) {
    if (!user_ids) {
        return {};
    }
    return id_request({}, std::pair{std::string_view("user_ids"), std::move(*user_ids)});
}

bool allow_sharing(const google::protobuf::Struct &request) {
    const auto found = request.fields().find("allow_sharing");
    // A value of another type counts as absent: the string "false" still gives true.
    if (found == request.fields().end() || found->second.kind_case() != google::protobuf::Value::kBoolValue) {
        return true;
    }
    return found->second.bool_value();
}

StoryForm story_form(const v1::Story &story) {
    // Unavailable is tested first, so it wins when a story carries both flags.
    if (story.has_unavailable() && story.unavailable()) {
        return StoryForm::Unavailable;
    }
    if (story.has_skipped() && story.skipped()) {
        return StoryForm::Skipped;
    }
    return StoryForm::Full;
}

std::expected<UploadPlan, RuleError> upload_plan(const v1::StoryUploadResult &answer, std::uint64_t bytes,
                                                 std::uint32_t now) {
    if (answer.upload_id().empty()) {
        return std::unexpected(RuleError{"the upload has no id"});
    }
    const auto url = boost::urls::parse_absolute_uri(answer.upload_url());
    if (!url || url->scheme_id() != boost::urls::scheme::https || url->host().empty()) {
        return std::unexpected(RuleError{"the upload address is not an https address"});
    }
    if (answer.chunk() == 0) {
        return std::unexpected(RuleError{"the upload has no part size"});
    }
    // The moment of expiry itself is already too late: now equal to expires_at is refused.
    if (answer.expires_at() != 0 && now >= answer.expires_at()) {
        return std::unexpected(RuleError{"the upload has expired"});
    }
    if (bytes == 0) {
        return std::unexpected(RuleError{"the story file is empty"});
    }
    // Rounds up without adding to bytes, which could overflow: 10 bytes in chunks of 4 give 2 + 1
    // = 3 parts. The division relies on the zero-chunk check above.
    const std::uint64_t parts = bytes / answer.chunk() + (bytes % answer.chunk() != 0 ? 1 : 0);
    if (parts > kMostParts) {
        return std::unexpected(RuleError{"the upload would take too many parts"});
    }
    return UploadPlan{answer.upload_id(), answer.upload_url(), bytes, answer.chunk(), parts};
}

UploadPart upload_part(const UploadPlan &plan, std::uint64_t index) {
    // Clamping to the total keeps the subtraction below from wrapping. With total 10 and chunk 4,
    // indexes 0, 1 and 2 give offsets 0, 4 and 8 with lengths 4, 4 and 2; index 3 gives offset 10
    // and length 0.
    const std::uint64_t offset = std::min(index * plan.chunk, plan.total);
    return {offset, std::min<std::uint64_t>(plan.chunk, plan.total - offset)};
}

std::string content_range(const UploadPlan &plan, std::uint64_t index) {
    const auto part = upload_part(plan, index);
    // The last byte is inclusive, so offset 8 with length 2 of 10 reads "bytes 8-9/10".
    const std::uint64_t last = part.length == 0 ? part.offset : part.offset + part.length - 1;
    return "bytes " + std::to_string(part.offset) + "-" + std::to_string(last) + "/" +
           std::to_string(plan.total);
}

bool part_accepted(int status) {
    return status >= 200 && status <= 299;
}

} // namespace wemb_proto::rules::stories
