#include "proto/rules/stories.hpp"

#include <string>

namespace wemb_proto::rules::stories {

google::protobuf::Struct
id_request(std::initializer_list<std::pair<std::string_view, std::int64_t>> ids,
           std::optional<std::pair<std::string_view, std::vector<std::int64_t>>> list) {
    google::protobuf::Struct object;
    auto &fields = *object.mutable_fields();
    for (const auto &[key, id] : ids) {
        fields[std::string(key)].set_string_value(std::to_string(id));
    }
    if (list) {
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
    if (found == request.fields().end() || found->second.kind_case() != google::protobuf::Value::kBoolValue) {
        return true;
    }
    return found->second.bool_value();
}

StoryForm story_form(const v1::Story &story) {
    if (story.has_unavailable() && story.unavailable()) {
        return StoryForm::Unavailable;
    }
    if (story.has_skipped() && story.skipped()) {
        return StoryForm::Skipped;
    }
    return StoryForm::Full;
}

} // namespace wemb_proto::rules::stories
