// The client's side of putting an encrypted file into the media storage and reading it back: the
// upload plan, the parts, the links it may use and the headers it may send.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::upload {

constexpr std::size_t kMaxStatusNumbers = 64;
constexpr std::size_t kMaxReadObjects = 100;

// A begin request for `size` bytes of ciphertext; `story` uploads go without a chat.
std::expected<v1::MediaUploadBeginRequest, RuleError> begin_request(std::int64_t conversation_id, bool story,
                                                                    std::uint64_t size,
                                                                    std::string_view sha256,
                                                                    std::string client_request_id);

enum class Mode { Stored, Single, Parts };

struct Plan {
    Mode mode = Mode::Stored;
    std::uint64_t size = 0;
    std::uint64_t part_size = 0;
    std::uint32_t part_count = 0;
};

// What a begin result asks for an upload of `size` bytes: "stored", "single" with its link, or "parts"
// whose `part_size` and `part_count` are above 0 and whose count is `size` / `part_size` rounded up.
// Anything else ends the upload.
std::expected<Plan, RuleError> plan(const v1::MediaUploadResult &result, std::uint64_t size);

// Bytes [offset, offset + length) of part `number` (from 1).
std::pair<std::uint64_t, std::uint64_t> part_range(const Plan &plan, std::uint32_t number);

// The part numbers to ask `media_upload_status` for when part `from` has no link: `from` up to
// `from` + 63 or the last part, whichever is smaller.
v1::MediaUploadStatusRequest status_request(std::string_view upload_id, const Plan &plan, std::uint32_t from);

// A link the client may use against the storage: https (in any case), no user name or password, and a
// host (with its port when the link names one) among `media_hosts`, compared without case. The
// requests made with it follow no redirects.
std::expected<std::string, RuleError> checked_link(std::string_view url,
                                                   std::span<const std::string> media_hosts);

// The headers of a PUT link, all of them and no others, when each is safe to send: a name that is an
// HTTP token and not one the HTTP client owns (Host, Content-Length, Transfer-Encoding, Connection),
// and a value without CR, LF or NUL.
std::expected<std::vector<std::pair<std::string, std::string>>, RuleError>
checked_headers(const v1::MediaLink &link);

// The finish result names the upload's object.
std::expected<std::string, RuleError> finished_object(const v1::MediaUploadFinishResult &result,
                                                      std::string_view upload_id);

// `media_urls` requests of at most 100 objects each, every object once.
std::vector<v1::MediaUrlsRequest> read_requests(std::span<const std::string> objects);

// The usable read links of a result, by object: only objects that were asked for and links that pass
// `checked_link`; a missing object is not available to this reader.
std::map<std::string, std::string> read_links(const v1::MediaUrlsResult &result,
                                              std::span<const std::string> asked,
                                              std::span<const std::string> media_hosts);

// Until when links given at `now` with `expires_in` seconds may be used, `margin` seconds kept back.
std::uint32_t links_usable_until(std::uint32_t now, std::uint32_t expires_in, std::uint32_t margin);

} // namespace wemb_proto::rules::upload
