#include "media/from_proto.hpp"

#include <string>

#include "media/base64.hpp"

namespace wemb::sealed::from_proto {

namespace {

std::string base64_of(const std::string &bytes) {
    return wemb_media::base64::encode(
        std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

} // namespace

nlohmann::ordered_json json(const wemb_proto::v1::MediaFile &file) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["object"] = file.object();
    out["key"] = base64_of(file.key());
    out["sha256"] = base64_of(file.sha256());
    out["size"] = std::to_string(file.size());
    out["kind"] = file.kind();
    out["mime"] = file.mime();
    out["width"] = file.has_width() ? nlohmann::ordered_json(file.width()) : nlohmann::ordered_json(nullptr);
    out["height"] =
        file.has_height() ? nlohmann::ordered_json(file.height()) : nlohmann::ordered_json(nullptr);
    out["duration_ms"] =
        file.has_duration_ms() ? nlohmann::ordered_json(file.duration_ms()) : nlohmann::ordered_json(nullptr);
    if (file.has_thumbnail()) {
        out["thumbnail"] = json(file.thumbnail());
    }
    return out;
}

} // namespace wemb::sealed::from_proto
