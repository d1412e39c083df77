/*
 * Builds the requests of a media upload and checks the storage's answers before the client acts on
 * them. begin_request opens an upload, plan turns the reply into a Plan, and part_range and
 * status_request work from that Plan. Links and headers pass through checked_link and
 * checked_headers, and finished_object confirms the outcome. For reading, read_requests batches
 * the objects and read_links keeps the acceptable answers. Nothing is sent from here and no state
 * is kept between calls.
 */
#include "proto/rules/media_upload.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <set>

#include <boost/url/parse.hpp>

namespace wemb_proto::rules::upload {

namespace {

std::unexpected<RuleError> refuse(std::string text) {
    return std::unexpected(RuleError{std::move(text)});
}

} // namespace

std::expected<v1::MediaUploadBeginRequest, RuleError> begin_request(std::int64_t conversation_id, bool story,
                                                                    std::uint64_t size,
                                                                    std::string_view sha256,
                                                                    std::string client_request_id) {
    if (size == 0 || sha256.size() != 32) {
        return refuse("an upload needs its size and a 32-byte SHA-256");
    }
    if (!is_uuid_v4(client_request_id)) {
        return refuse("client request id must be a version-4 UUID");
    }
    // Equality catches both wrong combinations: a story with a conversation (true == true) and a
    // non-story without one (false == false).
    if (story == (conversation_id != 0)) {
        return refuse("an upload is for a chat or for a story");
    }
    v1::MediaUploadBeginRequest request;
    request.set_conversation_id(conversation_id);
    request.set_size(size);
    request.set_sha256(std::string(sha256));
    request.set_client_request_id(std::move(client_request_id));
    if (story) {
        request.set_purpose("story");
    }
    return request;
}

// Stored and Single plans leave part size and count at 0, so part_range yields an empty range for
// them.
std::expected<Plan, RuleError> plan(const v1::MediaUploadResult &result, std::uint64_t size) {
    Plan out;
    out.size = size;
    if (result.mode() == "stored") {
        out.mode = Mode::Stored;
        return out;
    }
    if (result.mode() == "single") {
        if (!result.has_single()) {
            return refuse("single upload without its link");
        }
        out.mode = Mode::Single;
        return out;
    }
    if (result.mode() != "parts") {
        return refuse("unknown upload mode: " + result.mode());
    }
    if (result.part_size() == 0 || result.part_count() == 0) {
        return refuse("upload in parts without part size or count");
    }
    // Rounds up through the remainder, since adding part_size - 1 to the size could overflow. For
    // 10 bytes in parts of 4 this is 2 + 1 = 3. The match also guarantees that every part holds at
    // least one byte, which part_range depends on.
    const std::uint64_t expected = size / result.part_size() + (size % result.part_size() != 0 ? 1 : 0);
    if (expected != result.part_count()) {
        return refuse("part count does not fit the upload's size");
    }
    out.mode = Mode::Parts;
    out.part_size = result.part_size();
    out.part_count = result.part_count();
    return out;
}

std::pair<std::uint64_t, std::uint64_t> part_range(const Plan &plan, std::uint32_t number) {
    if (plan.mode != Mode::Parts || number == 0 || number > plan.part_count) {
        return {0, 0};
    }
    // Widened before multiplying so that large offsets do not wrap. With size 10 and part size 4,
    // part 3 starts at 8 and is min(4, 2) = 2 bytes long. The subtraction cannot go below zero for
    // a Plan made by plan().
    const std::uint64_t offset = (static_cast<std::uint64_t>(number) - 1) * plan.part_size;
    return {offset, std::min(plan.part_size, plan.size - offset)};
}

v1::MediaUploadStatusRequest status_request(std::string_view upload_id, const Plan &plan,
                                            std::uint32_t from) {
    v1::MediaUploadStatusRequest request;
    request.set_upload_id(std::string(upload_id));
    // Computed in 64 bits so that a high start cannot wrap. From 100 with 120 parts, the end is
    // min(163, 120) = 120, giving 21 numbers. A start past the last part gives an empty list.
    const std::uint64_t last =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(from) + kMaxStatusNumbers - 1, plan.part_count);
    for (std::uint64_t n = std::max<std::uint32_t>(from, 1); n <= last; ++n) {
        request.add_numbers(static_cast<std::uint32_t>(n));
    }
    return request;
}

std::expected<std::string, RuleError> checked_link(std::string_view url,
                                                   std::span<const std::string> media_hosts) {
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed) {
        return refuse("not a link");
    }
    if (parsed->scheme_id() != boost::urls::scheme::https) {
        return refuse("media links must be https");
    }
    if (parsed->has_userinfo()) {
        return refuse("media links carry no user name or password");
    }
    std::string host = wemb_base::ascii_lower(parsed->encoded_host());
    if (host.empty()) {
        return refuse("media link without a host");
    }
    // A port written in the link becomes part of the name to match, even the default one: a link
    // with ":443" does not match an entry without a port.
    if (parsed->has_port()) {
        host += ":" + std::string(parsed->port());
    }
    const bool known = std::any_of(media_hosts.begin(), media_hosts.end(), [&](const std::string &allowed) {
        return wemb_base::ascii_lower(allowed) == host;
    });
    if (!known) {
        return refuse("media link to a host that is not a media host");
    }
    // Returns the link exactly as received; the lowercased host served only the comparison.
    return std::string(url);
}

std::expected<std::vector<std::pair<std::string, std::string>>, RuleError>
checked_headers(const v1::MediaLink &link) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[name, value] : link.headers()) {
        // The empty name needs its own test because all_of is true for an empty range. One bad
        // header refuses the whole list, so a request never goes out with some of its headers
        // missing.
        if (name.empty() || !std::all_of(name.begin(), name.end(), wemb_base::is_token_char)) {
            return refuse("header name is not a token");
        }
        const std::string lower = wemb_base::ascii_lower(name);
        if (lower == "host" || lower == "content-length" || lower == "transfer-encoding" ||
            lower == "connection") {
            return refuse("header " + name + " is the HTTP client's own");
        }
        // The explicit length 3 brings the NUL into the set; taken as a plain C string, the
        // literal would end before it.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            return refuse("header value holds a line break or NUL");
        }
        out.emplace_back(name, value);
    }
    // The map has no order; a stable one keeps requests reproducible.
    std::sort(out.begin(), out.end());
    return out;
}

std::expected<std::string, RuleError> finished_object(const v1::MediaUploadFinishResult &result,
                                                      std::string_view upload_id) {
    // An empty object is refused even when upload_id is empty too, where the comparison alone
    // would pass.
    if (result.object().empty() || result.object() != upload_id) {
        return refuse("finish names another object");
    }
    return result.object();
}

std::vector<v1::MediaUrlsRequest> read_requests(std::span<const std::string> objects) {
    std::vector<v1::MediaUrlsRequest> out;
    std::set<std::string> seen;
    for (const auto &object : objects) {
        // Repeats are skipped before a batch is opened, and first occurrences keep their order.
        // 250 distinct objects become requests of 100, 100 and 50, and no objects give no
        // requests.
        if (!seen.insert(object).second) {
            continue;
        }
        if (out.empty() || static_cast<std::size_t>(out.back().objects_size()) == kMaxReadObjects) {
            out.emplace_back();
        }
        out.back().add_objects(object);
    }
    return out;
}

std::map<std::string, std::string> read_links(const v1::MediaUrlsResult &result,
                                              std::span<const std::string> asked,
                                              std::span<const std::string> media_hosts) {
    const std::set<std::string> wanted(asked.begin(), asked.end());
    std::map<std::string, std::string> out;
    for (const auto &entry : result.urls()) {
        if (!wanted.contains(entry.object())) {
            continue;
        }
        // A link that fails the check is left out without failing the others. If an object appears
        // twice, its last acceptable link wins.
        if (auto link = checked_link(entry.url(), media_hosts)) {
            out.insert_or_assign(entry.object(), std::move(*link));
        }
    }
    return out;
}

std::uint32_t links_usable_until(std::uint32_t now, std::uint32_t expires_in, std::uint32_t margin) {
    // Guards the unsigned subtraction below, which would wrap to a huge lifetime. With expires_in
    // 300 and margin 30, 270 seconds are added; with 20 and 30, the links count as used up at
    // once.
    if (expires_in <= margin) {
        return now;
    }
    return moment_after(now, expires_in - margin);
}

} // namespace wemb_proto::rules::upload
