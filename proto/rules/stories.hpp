// Rules of stories: the free-form request objects (ids as decimal strings, an absent list apart from
// an empty one) and how a story record reads.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/struct.pb.h>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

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

// ---- upload ----

// How a story file goes up, read from the answer to `story_upload_begin`: PUT to `url`, part by part,
// `chunk` bytes each (the last one the rest).
struct UploadPlan {
    std::string upload_id;
    std::string url;
    std::uint64_t total = 0;
    std::uint32_t chunk = 0;
    std::uint64_t parts = 0;
};
struct UploadPart {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool operator==(const UploadPart &) const = default;
};
inline constexpr std::string_view kUploadMethod = "PUT";
// The most parts one upload may take: a tiny part size must not turn one file into endless requests.
inline constexpr std::uint64_t kMostParts = 10000;

// Refuses an answer without an id, with an address that is not an absolute https one, with part size
// 0, one that has expired at `now` (an `expires_at` of 0 gives no time), and a file that is empty or
// would take more than `kMostParts` parts.
std::expected<UploadPlan, RuleError> upload_plan(const v1::StoryUploadResult &answer, std::uint64_t bytes,
                                                 std::uint32_t now);
// Part `index` (below `plan.parts`).
UploadPart upload_part(const UploadPlan &plan, std::uint64_t index);
// Its "Content-Range" value: "bytes first-last/total".
std::string content_range(const UploadPlan &plan, std::uint64_t index);
// A part counts as taken on any 2xx status.
bool part_accepted(int status);

} // namespace wemb_proto::rules::stories
