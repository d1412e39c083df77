/*
 * Turns the loosely typed JSON stored with an attachment into descriptor fields and a thumbnail
 * choice. metadata_of parses the text first; describe and thumbnail_of then read the result
 * through small helpers that give an empty result for a missing or wrongly typed value, so bad
 * metadata drops a hint or picks a default. The kind is settled first, since it decides which
 * hints are read. No state is kept between calls.
 */
#include "transfer/describe.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wemb::media {

namespace {

constexpr std::uint64_t most_u32 = std::numeric_limits<std::uint32_t>::max();

// The pointer leads into meta, so it is good only while meta lives unchanged. A key holding JSON
// null gives a non-null pointer; callers' type checks refuse it.
const nlohmann::json *member(const nlohmann::json &meta, const char *key) {
    if (!meta.is_object()) {
        return nullptr;
    }
    auto it = meta.find(key);
    return it == meta.end() ? nullptr : &*it;
}

std::optional<std::string> text(const nlohmann::json &meta, const char *key) {
    const auto *value = member(meta, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

// An integer JSON number from 0 to the largest 32-bit value.
std::optional<std::uint32_t> whole_u32(const nlohmann::json *value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_unsigned() && value->get<std::uint64_t>() <= most_u32) {
        return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    }
    // Reached by integers stored as signed, such as those set from an int in code. The sign is
    // tested before the cast, or -1 would become a huge unsigned value. A float such as 640.0 is
    // refused.
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0 &&
        static_cast<std::uint64_t>(value->get<std::int64_t>()) <= most_u32) {
        return static_cast<std::uint32_t>(value->get<std::int64_t>());
    }
    return std::nullopt;
}

std::optional<std::uint32_t> duration_ms(const nlohmann::json &meta) {
    const auto *value = member(meta, "duration");
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    const double seconds = value->get<double>();
    if (!std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    const double ms = std::round(seconds * 1000.0);
    // Capped before the cast, as converting a double beyond the target's range is undefined. 1.5 s
    // gives 1500; 5,000,000 s gives 4294967295.
    if (ms >= static_cast<double>(most_u32)) {
        return static_cast<std::uint32_t>(most_u32);
    }
    return static_cast<std::uint32_t>(ms);
}

std::string kind_of(const nlohmann::json &meta, bool photo) {
    if (photo) {
        return "photo";
    }
    const auto kind = text(meta, "kind");
    // Metadata saying "photo" without the photo flag ends up as "file" too.
    return kind && (*kind == "video" || *kind == "voice") ? *kind : "file";
}

} // namespace

nlohmann::json metadata_of(const std::optional<std::string> &text) {
    if (!text) {
        return nullptr;
    }
    // With exceptions off, malformed text comes back as a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
}

void describe(wemb_proto::v1::MediaFile &file, const nlohmann::json &meta, bool photo) {
    const std::string kind = kind_of(meta, photo);
    file.set_kind(kind);
    if (photo) {
        file.set_mime("image/jpeg");
    } else {
        const auto mime = text(meta, "mime");
        // A type over 127 bytes is replaced whole, not cut.
        file.set_mime(mime && !mime->empty() && mime->size() <= 127 ? *mime : "application/octet-stream");
        if (auto name = text(meta, "name")) {
            file.set_name(*name);
        }
    }
    if (kind == "photo" || kind == "video") {
        if (auto width = whole_u32(member(meta, "width"))) {
            file.set_width(*width);
        }
        if (auto height = whole_u32(member(meta, "height"))) {
            file.set_height(*height);
        }
    }
    if (kind == "video" || kind == "voice") {
        if (auto ms = duration_ms(meta)) {
            file.set_duration_ms(*ms);
        }
    }
    if (kind == "voice") {
        if (const auto *levels = member(meta, "waveform"); levels != nullptr && levels->is_array()) {
            for (const auto &level : *levels) {
                // Counts stored levels, so skipped entries use up none of the 64. [300, -1, 2.5,
                // 7] stores 255 and 7.
                if (file.waveform_size() == 64) {
                    break;
                }
                const bool whole = level.is_number_unsigned() ||
                                   (level.is_number_integer() && level.get<std::int64_t>() >= 0);
                if (whole) {
                    file.add_waveform(static_cast<std::uint32_t>(std::min<std::uint64_t>(
                        level.is_number_unsigned() ? level.get<std::uint64_t>()
                                                   : static_cast<std::uint64_t>(level.get<std::int64_t>()),
                        255)));
                }
            }
        }
    }
}

Thumbnail thumbnail_of(const nlohmann::json &meta, bool photo) {
    if (photo) {
        return Thumbnail::Photo;
    }
    // An absent kind compares unequal to the literal, giving None.
    return text(meta, "kind") == "video" ? Thumbnail::Video : Thumbnail::None;
}

std::pair<std::uint32_t, std::uint32_t> thumbnail_size(std::uint64_t width, std::uint64_t height) {
    // A zero side counts as 1, which keeps the divisions below defined.
    const double w = static_cast<double>(std::max<std::uint64_t>(width, 1));
    const double h = static_cast<double>(std::max<std::uint64_t>(height, 1));
    // The tighter side sets the scale: 1280 × 720 takes 0.25 and gives 320 × 180.
    const double factor = std::min(320.0 / w, 320.0 / h);
    auto side = [](double v) { return std::max(1.0, std::round(v)); };
    double new_w = side(w * factor);
    double new_h = side(h * factor);
    const double most = static_cast<double>(most_u32);
    if (new_w > most) {
        new_w = most;
        new_h = side(most * h / w);
    }
    if (new_h > most) {
        new_h = most;
        new_w = side(most * w / h);
    }
    return {static_cast<std::uint32_t>(new_w), static_cast<std::uint32_t>(new_h)};
}

} // namespace wemb::media
