// Rules of stories: the free-form request objects (ids as decimal strings, an absent list apart from
// an empty one) and how a story record reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/struct.pb.h>

#include "proto/records.hpp"

namespace wemb_proto::rules::stories {

// An object of `ids` (each key with one id as a decimal string) and, when given, one key holding a
// list of ids; an empty list is written as an empty array, an absent one not at all.
google::protobuf::Struct
id_request(std::initializer_list<std::pair<std::string_view, std::int64_t>> ids,
           std::optional<std::pair<std::string_view, std::vector<std::int64_t>>> list = std::nullopt);

google::protobuf::Struct feed_request();
google::protobuf::Struct peer_request(std::int64_t user_id);
// What showing one story sends, in this order: `stories_view`, then `stories_read`.
google::protobuf::Struct view_request(std::int64_t user_id, std::int64_t story_id);
google::protobuf::Struct read_request(std::int64_t user_id, std::int64_t max_id);
// Absent: read the close-friends list; given (also empty): replace it.
google::protobuf::Struct close_friends_request(std::optional<std::vector<std::int64_t>> user_ids);

// `allow_sharing` of a story request counts as true when absent.
bool allow_sharing(const google::protobuf::Struct &request);

enum class StoryForm { Full, Skipped, Unavailable };
StoryForm story_form(const v1::Story &story);

} // namespace wemb_proto::rules::stories
