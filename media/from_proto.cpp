/*
 * Builds attachment JSON from a record, with binary fields as base64 and a thumbnail through
 * recursion.
 */
#include "media/from_proto.hpp"

#include <string>

#include "base/base64.hpp"

namespace wemb::sealed::from_proto {

nlohmann::ordered_json json(const wemb_proto::v1::MediaFile &file) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["object"] = file.object();
    out["key"] = wemb_base::base64::encode(file.key());
    out["sha256"] = wemb_base::base64::encode(file.sha256());
    // size_of() in the descriptor reader takes a size as decimal digits too.
    out["size"] = std::to_string(file.size());
    out["kind"] = file.kind();
    out["mime"] = file.mime();
    // An unset value becomes null, which bounded() reads as absent.
    out["width"] = file.has_width() ? nlohmann::ordered_json(file.width()) : nlohmann::ordered_json(nullptr);
    out["height"] =
        file.has_height() ? nlohmann::ordered_json(file.height()) : nlohmann::ordered_json(nullptr);
    out["duration_ms"] =
        file.has_duration_ms() ? nlohmann::ordered_json(file.duration_ms()) : nlohmann::ordered_json(nullptr);
    // The recursion ends at a record without a thumbnail.
    if (file.has_thumbnail()) {
        out["thumbnail"] = json(file.thumbnail());
    }
    return out;
}

} // namespace wemb::sealed::from_proto
