#include "proto/rules/attachments.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>

#include "proto/rules/common.hpp"
#include "proto/rules/text_entities.hpp"

namespace wemb_proto::rules::attachments {

MessageKind message_kind(const v1::Message &message) {
    if (message.has_photo_id() && message.has_photo()) {
        return MessageKind::Photo;
    }
    if (message.has_media()) {
        const auto &kind = message.media().kind();
        if (kind == "video") {
            return MessageKind::Video;
        }
        if (kind == "voice") {
            return MessageKind::Voice;
        }
        return MessageKind::File;
    }
    if (message.has_file()) {
        return MessageKind::EncryptedFile;
    }
    if (message.has_sticker()) {
        return MessageKind::Sticker;
    }
    if (message.has_app()) {
        return MessageKind::App;
    }
    if (message.has_poll()) {
        return MessageKind::Poll;
    }
    if (message.has_service()) {
        return MessageKind::Service;
    }
    if (message.has_invite()) {
        return MessageKind::Invite;
    }
    if (message.has_unsupported()) {
        return MessageKind::Unsupported;
    }
    return MessageKind::Text;
}

std::optional<std::string> link_photo_path(const v1::LinkPreview &preview) {
    if (!preview.has_photo() || !is_plain_name(preview.id())) {
        return std::nullopt;
    }
    return "/chat/photos/link/" + preview.id();
}

std::optional<std::string> sticker_file_path(const v1::StickerRef &sticker) {
    if (!sticker.has_file() || !is_plain_name(sticker.file())) {
        return std::nullopt;
    }
    return "/stickers/file/" + sticker.file() + ".png";
}

bool link_preview_usable(const v1::LinkPreview &preview) {
    return text::is_openable_link(preview.url());
}

bool start_param_valid(std::string_view start) {
    return start.size() <= 64 && is_plain_name(start);
}

std::optional<std::array<std::uint8_t, 64>>
usable_waveform(const google::protobuf::RepeatedField<std::uint32_t> &levels) {
    if (levels.size() != 64) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 64> out{};
    for (int i = 0; i < 64; ++i) {
        if (levels.Get(i) > 255) {
            return std::nullopt;
        }
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(levels.Get(i));
    }
    return out;
}

std::optional<std::string> app_card_line(const v1::AppCard &card) {
    if (!card.has_text()) {
        return std::nullopt;
    }
    std::string_view line = card.text();
    line = line.substr(0, std::min(line.find('\n'), line.find('\r')));
    return std::string(wemb_base::utf8::first(wemb_base::trim(line), 60));
}

} // namespace wemb_proto::rules::attachments
