// The fields whose values never reach a log: the debug text shows them only by their length.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "proto/codec_internal.hpp"

namespace wemb_proto::detail {

namespace {

// "Record.field"; kept sorted.
constexpr std::array<std::string_view, 19> kSecretFields = {
    "AppContextResult.token",       // the apps service's token
    "CallJoinResult.token",         // admits the reader to the call's room
    "HighlightCover.poster",        // signed link
    "IceServer.credential",         // relay credentials
    "IceServer.username",           //
    "Identify.resume",              // resume key
    "Identify.ticket",              // chat-session ticket
    "MediaFile.key",                // the file's own key
    "MediaLink.url",                // signed upload link
    "MediaUrl.url",                 // signed read link
    "Ready.resume",                 // resume key for the next connection
    "RegisterPushRequest.key",      // push sealing key
    "RegisterPushRequest.token",    // push token
    "StickerUploadResult.path",     // carries the upload token
    "StickerUploadResult.token",    // upload token
    "StoryMedia.poster",            // signed link
    "StoryMedia.url",               // signed link
    "StoryUploadResult.upload_url", // signed upload link
    "UnregisterPushRequest.token",  // push token
};

} // namespace

bool is_secret_field(const google::protobuf::FieldDescriptor *field) {
    static_assert(std::is_sorted(kSecretFields.begin(), kSecretFields.end()));
    const std::string key = field->containing_type()->name() + "." + field->name();
    return std::binary_search(kSecretFields.begin(), kSecretFields.end(), std::string_view(key));
}

} // namespace wemb_proto::detail
