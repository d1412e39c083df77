// Rules of the sticker-set operations: their free-form requests, the reading of their results, the
// picture paths and the request and reply of a sticker picture's upload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/struct.pb.h>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::stickers {

inline constexpr std::string_view kUploadFailed = "Не удалось загрузить стикер";
inline constexpr std::string_view kPictureTooLarge = "Картинка слишком большая";

// The sticker operations exist only where the server lists this feature.
inline constexpr std::string_view kFeature = "sticker_sets";
bool sticker_sets_offered(const v1::Ready &ready);

// ---- requests (free-form objects) ----

google::protobuf::Struct empty_request();
// `sticker_set`, `sticker_library_add`, `sticker_library_remove`.
google::protobuf::Struct set_request(std::string_view set);
google::protobuf::Struct favorite_request(std::string_view sticker_id, bool on);
// A sticker's emoji: one to three, none empty.
std::expected<void, RuleError> check_emoji(const std::vector<std::string> &emoji);
// A new set with one sticker: "title" and "stickers" holding one object of "file" and "emoji".
std::expected<google::protobuf::Struct, RuleError>
set_create_request(std::string_view title, std::string_view file, const std::vector<std::string> &emoji);
// A sticker added to one of the reader's own sets: "set", "file" and "emoji" at the top level.
std::expected<google::protobuf::Struct, RuleError> add_request(std::string_view set, std::string_view file,
                                                               const std::vector<std::string> &emoji);

// A favourite matches a sticker by set and id.
bool favorite_matches(const v1::StickerFavorite &favorite, std::string_view set, std::string_view id);

// ---- pictures ----

// "/stickers/file/{file}.png" for a server-given file name; an unsafe name is refused.
std::expected<std::string, RuleError> picture_path(std::string_view file);

// ---- upload ----

// Where and how a picture is put.
struct UploadRequest {
    std::string url; // the media endpoint's base followed by the upload path
    std::string_view method = "PUT";
    std::string_view content_type = "image/png";
};
// Checks the upload answer against the picture's size and its path; the errors carry the
// user-facing texts.
std::expected<void, RuleError> check_upload(const v1::StickerUploadResult &answer, std::size_t picture_bytes);
// Checks the upload answer against the picture's size and its path, then builds the request on
// `media_base` (the media endpoint of the media transfer, without a trailing "/"). The errors carry
// the user-facing texts.
std::expected<UploadRequest, RuleError>
upload_request(const v1::StickerUploadResult &answer, std::size_t picture_bytes, std::string_view media_base);
// The file name that an upload reply gives, or the text to show.
std::expected<std::string, RuleError> upload_reply(int status, std::string_view body);

} // namespace wemb_proto::rules::stickers
