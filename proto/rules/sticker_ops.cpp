/*
 * Builds the free-form request objects for sticker operations and checks what comes back from the
 * server. Requests that carry a picture share one helper, which validates the file name and emoji
 * before it writes either. An upload goes in two steps: upload_request turns the server's answer
 * into a URL once check_upload has passed it, and upload_reply later reads the file name out of
 * the HTTP response. That name is the kind of value the set-building functions take as their file
 * argument. No state is kept between calls.
 */
#include "proto/rules/sticker_ops.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace wemb_proto::rules::stickers {

namespace {

using google::protobuf::Struct;
using google::protobuf::Value;

constexpr std::string_view kUploadPrefix = "/stickers/upload/";

void put_text(Struct &object, std::string_view key, std::string_view text) {
    (*object.mutable_fields())[std::string(key)].set_string_value(std::string(text));
}

// The check comes first because it also guarantees at least one element: the list kind of the
// Value is only set inside the loop, so an empty input would otherwise give a Value with no kind
// at all.
std::expected<Value, RuleError> sticker_emoji(const std::vector<std::string> &emoji) {
    if (auto checked = check_emoji(emoji); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    Value list;
    for (const auto &one : emoji) {
        list.mutable_list_value()->add_values()->set_string_value(one);
    }
    return list;
}

// Both inputs are checked before the first write, so on an error the object is left as the caller
// passed it.
std::expected<void, RuleError> fill_sticker(Struct &object, std::string_view file,
                                            const std::vector<std::string> &emoji) {
    if (file.empty()) {
        return std::unexpected(RuleError{"the sticker has no picture file"});
    }
    auto list = sticker_emoji(emoji);
    if (!list) {
        return std::unexpected(std::move(list.error()));
    }
    put_text(object, "file", file);
    (*object.mutable_fields())["emoji"] = std::move(*list);
    return {};
}

} // namespace

std::expected<void, RuleError> check_emoji(const std::vector<std::string> &emoji) {
    // The size test covers both ends: 0 and 4 emoji are refused, 1 to 3 go on to the check of each
    // one.
    if (emoji.empty() || emoji.size() > 3) {
        return std::unexpected(RuleError{"a sticker has one to three emoji"});
    }
    if (std::any_of(emoji.begin(), emoji.end(), [](const std::string &one) { return one.empty(); })) {
        return std::unexpected(RuleError{"an emoji is empty"});
    }
    return {};
}

bool sticker_sets_offered(const v1::Ready &ready) {
    const auto &features = ready.features();
    return std::find(features.begin(), features.end(), kFeature) != features.end();
}

Struct empty_request() {
    return Struct{};
}

Struct set_request(std::string_view set) {
    Struct object;
    put_text(object, "set", set);
    return object;
}

Struct favorite_request(std::string_view sticker_id, bool on) {
    Struct object;
    put_text(object, "sticker", sticker_id);
    (*object.mutable_fields())["on"].set_bool_value(on);
    return object;
}

std::expected<Struct, RuleError> set_create_request(std::string_view title, std::string_view file,
                                                    const std::vector<std::string> &emoji) {
    Struct sticker;
    if (auto filled = fill_sticker(sticker, file, emoji); !filled) {
        return std::unexpected(std::move(filled.error()));
    }
    // The sticker is built on its own first, then moved into a one-element "stickers" array, so a
    // refused sticker ends the call before the outer object exists.
    Struct object;
    put_text(object, "title", title);
    *(*object.mutable_fields())["stickers"].mutable_list_value()->add_values()->mutable_struct_value() =
        std::move(sticker);
    return object;
}

std::expected<Struct, RuleError> add_request(std::string_view set, std::string_view file,
                                             const std::vector<std::string> &emoji) {
    // Unlike a new set, the sticker's fields go straight into the top-level object, next to "set".
    Struct object;
    if (auto filled = fill_sticker(object, file, emoji); !filled) {
        return std::unexpected(std::move(filled.error()));
    }
    put_text(object, "set", set);
    return object;
}

bool favorite_matches(const v1::StickerFavorite &favorite, std::string_view set, std::string_view id) {
    return favorite.set() == set && favorite.id() == id;
}

std::expected<std::string, RuleError> picture_path(std::string_view file) {
    // The name becomes part of a path, so it has to pass as a single segment before it is joined.
    if (!is_safe_path_segment(file)) {
        return std::unexpected(RuleError{"the sticker file name is not a safe path segment"});
    }
    return "/stickers/file/" + std::string(file) + ".png";
}

std::expected<void, RuleError> check_upload(const v1::StickerUploadResult &answer,
                                            std::size_t picture_bytes) {
    // A negative limit is raised to 0 before the cast. Cast directly, -1 would become the largest
    // size_t and let every picture through; as 0 it refuses any picture of one byte or more.
    const auto most = static_cast<std::size_t>(std::max(answer.max_bytes(), 0));
    if (picture_bytes > most) {
        return std::unexpected(RuleError{std::string(kPictureTooLarge)});
    }
    const std::string_view path = answer.path();
    // The prefix keeps the upload under the sticker path, and the second test covers the rest of
    // the text, since the path is later appended to the media base unchanged.
    if (!path.starts_with(kUploadPrefix) || !is_safe_path_text(path)) {
        return std::unexpected(RuleError{std::string(kUploadFailed)});
    }
    return {};
}

std::expected<UploadRequest, RuleError> upload_request(const v1::StickerUploadResult &answer,
                                                       std::size_t picture_bytes,
                                                       std::string_view media_base) {
    if (auto checked = check_upload(answer, picture_bytes); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    const std::string_view path = answer.path();
    // The path starts with "/", so slashes at the end of the base are dropped: "base//" and
    // "/stickers/upload/x" join as "base/stickers/upload/x". A base made only of slashes ends up
    // empty and is refused below.
    while (media_base.ends_with('/')) {
        media_base.remove_suffix(1);
    }
    if (media_base.empty()) {
        return std::unexpected(RuleError{std::string(kUploadFailed)});
    }
    UploadRequest request;
    request.url = std::string(media_base) + std::string(path);
    return request;
}

std::expected<std::string, RuleError> upload_reply(int status, std::string_view body) {
    // With exceptions off, a malformed body gives a discarded value that is not an object, so it
    // falls through to the general error text.
    const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    const bool object = json.is_object();
    // Only status 200 with a non-empty string "file" succeeds. A 200 without one is treated like a
    // failed status: the server's own message is used if there is one.
    if (status == 200 && object) {
        const auto file = json.find("file");
        if (file != json.end() && file->is_string() && !file->get_ref<const std::string &>().empty()) {
            return file->get<std::string>();
        }
    }
    if (object) {
        const auto message = json.find("message");
        if (message != json.end() && message->is_string() &&
            !message->get_ref<const std::string &>().empty()) {
            return std::unexpected(RuleError{message->get<std::string>()});
        }
    }
    return std::unexpected(RuleError{std::string(kUploadFailed)});
}

} // namespace wemb_proto::rules::stickers
