/*
 * Each builder selects one operation in a fresh client frame, fills it and returns the encoded
 * bytes, leaving the frame's id unset.
 */
#include "proto/media_requests.hpp"

#include "proto/codec.hpp"
#include "proto/records.hpp"

namespace wemb_proto::media_requests {

std::string upload_begin(std::int64_t conversation, std::uint64_t size, std::string sha256,
                         std::string request_id) {
    v1::ClientFrame frame;
    auto *request = frame.mutable_media_upload_begin();
    request->set_conversation_id(conversation);
    request->set_size(size);
    request->set_sha256(std::move(sha256));
    request->set_client_request_id(std::move(request_id));
    return encode(frame);
}

std::string upload_finish(std::string upload_id) {
    v1::ClientFrame frame;
    frame.mutable_media_upload_finish()->set_upload_id(std::move(upload_id));
    return encode(frame);
}

std::string upload_status(std::string upload_id, std::uint32_t first, std::uint32_t last) {
    v1::ClientFrame frame;
    auto *request = frame.mutable_media_upload_status();
    request->set_upload_id(std::move(upload_id));
    // The counter is wider than the bounds: with `last` at 4294967295 a 32-bit one would wrap to 0
    // and never end. A `first` above `last` adds no numbers.
    for (std::uint64_t n = first; n <= last; ++n)
        request->add_numbers(static_cast<std::uint32_t>(n));
    return encode(frame);
}

std::string object_link(std::string object, bool story) {
    v1::ClientFrame frame;
    if (story) {
        // The story operation carries a generic struct, so the object goes in as the shape
        // {"objects": ["..."]}; `operator[]` creates the entry.
        auto &objects = (*frame.mutable_story_media_urls()->mutable_fields())["objects"];
        objects.mutable_list_value()->add_values()->set_string_value(std::move(object));
    } else {
        frame.mutable_media_urls()->add_objects(std::move(object));
    }
    return encode(frame);
}

} // namespace wemb_proto::media_requests
