// Reading what a message carries besides its text: its kind, attachment details, link cards,
// stickers and app cards. Server names become URL paths only through these checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "proto/records.hpp"

namespace wemb_proto::rules::attachments {

enum class MessageKind {
    Text,
    Photo,
    Video,
    Voice,
    File,
    EncryptedFile,
    Sticker,
    App,
    Poll,
    Service,
    Invite,
    Unsupported
};

// The kind follows from the content field that is set, in the order photo (`photo_id` with `photo`),
// `media` (by its kind; an unknown media kind reads as a file), `file`, `sticker`, `app`, `poll`,
// `service`, `invite`, `unsupported`; with none it is a text message.
MessageKind message_kind(const v1::Message &message);

// "/chat/photos/link/{id}" for a card whose picture exists and whose id is a plain name.
std::optional<std::string> link_photo_path(const v1::LinkPreview &preview);

// "/stickers/file/{file}.png" for a sticker of a set that people make, when `file` is a plain name.
std::optional<std::string> sticker_file_path(const v1::StickerRef &sticker);

// A card the client shows: only when its `url` is an openable http(s) link.
bool link_preview_usable(const v1::LinkPreview &preview);

// An app instance's start parameter: 1 to 64 characters of [A-Za-z0-9_-].
bool start_param_valid(std::string_view start);

// A voice message's levels, when there are exactly 64 and each is at most 255.
std::optional<std::array<std::uint8_t, 64>>
usable_waveform(const google::protobuf::RepeatedField<std::uint32_t> &levels);

// The line an app card shows under the app's name: the first line of `text`, at most 60 characters.
// Nothing when the card has no text.
std::optional<std::string> app_card_line(const v1::AppCard &card);

} // namespace wemb_proto::rules::attachments
