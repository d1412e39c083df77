#pragma once

// The media service's requests as the chat core carries them: each an encoded client frame holding
// only its operation, numbered by whoever sends it.

#include <cstdint>
#include <string>

namespace wemb_proto::media_requests {

// Begins the upload of a sealed object of `size` bytes whose SHA-256 is `sha256` (32 raw bytes).
std::string upload_begin(std::int64_t conversation, std::uint64_t size, std::string sha256,
                         std::string request_id);
std::string upload_finish(std::string upload_id);
// Asks for the links of parts `first` to `last` (numbered from 1, both included).
std::string upload_status(std::string upload_id, std::uint32_t first, std::uint32_t last);
// The download link of a stored object; a story's media has its own operation.
std::string object_link(std::string object, bool story);

} // namespace wemb_proto::media_requests
