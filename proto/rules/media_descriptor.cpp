/*
 * Filters file descriptors and compares sizes with announced limits, without keeping any state. A
 * descriptor with a bad core is rejected whole, while bad optional parts are removed from a copy,
 * and the thumbnail goes through the same two steps. In the limit functions a missing limit means
 * no objection from this side.
 */
#include "proto/rules/media_descriptor.hpp"

#include <algorithm>

#include "proto/rules/common.hpp"

namespace wemb_proto::rules::media {

namespace {

bool known_kind(std::string_view kind) {
    return kind == "photo" || kind == "video" || kind == "voice" || kind == "file";
}

// Key and hash are counted as 32 raw bytes, so a 64-character hex text fails.
bool core_usable(const v1::MediaFile &file) {
    return known_kind(file.kind()) && is_uuid_v4(file.object()) && file.size() >= 1 &&
           file.size() <= kMaxContentSize && file.key().size() == 32 && file.sha256().size() == 32;
}

void drop_bad_parts(v1::MediaFile &file) {
    if (file.has_placeholder() && file.placeholder().size() > kMaxPlaceholderBytes) {
        file.clear_placeholder();
    }
    const auto &levels = file.waveform();
    // An empty waveform is simply absent and passes.
    if (!levels.empty() && (levels.size() != 64 || std::any_of(levels.begin(), levels.end(),
                                                               [](std::uint32_t l) { return l > 255; }))) {
        file.clear_waveform();
    }
}

} // namespace

std::optional<v1::MediaFile> usable_media_file(const v1::MediaFile &file) {
    if (!core_usable(file)) {
        return std::nullopt;
    }
    v1::MediaFile out = file;
    drop_bad_parts(out);
    if (out.has_thumbnail()) {
        v1::MediaFile *thumbnail = out.mutable_thumbnail();
        // Removed before the checks, so nesting ends at one level and no recursion is needed.
        thumbnail->clear_thumbnail();
        if (core_usable(*thumbnail)) {
            drop_bad_parts(*thumbnail);
        } else {
            out.clear_thumbnail();
        }
    }
    return out;
}

std::optional<std::uint64_t> size_limit(const v1::MediaLimits *limits, std::string_view kind) {
    if (limits == nullptr) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    if (kind == "photo") {
        value = limits->photo();
    } else if (kind == "voice") {
        value = limits->voice();
    } else if (kind == "video") {
        value = limits->video();
    } else if (kind == "file") {
        value = limits->file();
    }
    // Zero stands for both an unknown kind and an unannounced limit.
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}

bool within_limit(const v1::MediaLimits *limits, std::string_view kind, std::uint64_t size) {
    // The kind is tested first because size_limit returns nothing for an unknown one, which would
    // then pass as unlimited.
    if (!known_kind(kind) || size == 0 || size > kMaxContentSize) {
        return false;
    }
    const auto limit = size_limit(limits, kind);
    return !limit || size <= *limit;
}

bool uploads_in_parts(const v1::MediaLimits *limits, std::uint64_t size) {
    // With single_upload 100, 100 bytes go whole and 101 in parts.
    return limits != nullptr && limits->single_upload() != 0 && size > limits->single_upload();
}

} // namespace wemb_proto::rules::media
