/*
 * Turns attachment JSON into a MediaFile and keeps the key, digest and size it carried in a
 * process-wide map under the canonical object id. parse() finishes its checks before it touches
 * that map, so a refused attachment leaves no trace there; sealed() later looks the secrets up by
 * id, and forget() drops them. One mutex guards the map. The readers are templates because
 * nlohmann's json and ordered_json are distinct types.
 */
#include "media/sealed.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "base/base64.hpp"
#include "base/hex.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

namespace wemb::sealed {

namespace {

constexpr std::array<std::string_view, 4> kinds = {"photo", "video", "voice", "file"};
constexpr std::size_t most_mime = 127;
constexpr std::size_t most_name = 240;
constexpr std::size_t most_waveform = 64;
// This limit and the next fit in 32 bits, which the narrowing cast in bounded() relies on;
// 86'400'000 ms is 24 hours.
constexpr std::uint64_t largest_side = 16'384;
constexpr std::uint64_t longest_ms = 86'400'000;

// Entries are keyed by ids from canonical_uuid(), and `mutex` is held for every read or write of
// them.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, Sealed> entries;
};

Registry &registry() {
    static Registry instance;
    return instance;
}

// nlohmann stores an integer as signed or unsigned by its origin: the parser keeps 5 as unsigned,
// one built from a C++ int is signed. Both are taken; -1 and 5.0 give nothing.
template <class Json> std::optional<std::uint64_t> unsigned_of(const Json &value) {
    if (value.is_number_unsigned()) {
        return value.template get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.template get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.template get<std::int64_t>());
    }
    return std::nullopt;
}

// A size as a number or as decimal digits with an optional leading "+".
template <class Json> std::optional<std::uint64_t> size_of(const Json &value) {
    if (value.is_number()) {
        return unsigned_of(value);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string_view text = value.template get_ref<const std::string &>();
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Catches both an empty string and a lone "+", which would otherwise read as 0.
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With n = 1844674407370955161 a digit 5 still fits
        // and gives the 64-bit maximum; for a digit 6 the bound drops to 1844674407370955160 and
        // the text is refused.
        if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        n = n * 10 + digit;
    }
    return n;
}

// Decodes 32 bytes of standard base64 into the key; the decoded copy is wiped.
template <class Json> bool decode_32(const Json &value, std::span<std::uint8_t, 32> out) {
    if (!value.is_string()) {
        return false;
    }
    auto decoded = wemb_base::base64::decode(value.template get_ref<const std::string &>());
    if (!decoded) {
        return false;
    }
    // `out` is written only when the length is exactly 32, so a failed decode leaves it as it was.
    const bool ok = decoded->size() == out.size();
    if (ok) {
        std::copy(decoded->begin(), decoded->end(), out.begin());
    }
    // Runs for a wrong length too, which is why the result is kept in `ok` instead of being
    // returned early.
    OPENSSL_cleanse(decoded->data(), decoded->size());
    return ok;
}

// The pointer refers into `object` and lasts no longer than it. A member that is present but null
// still gives a pointer, so callers test the type as well.
template <class Json> const Json *member(const Json &object, const char *name) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// An unusable value counts as absent and does not refuse the attachment: a width of 16'384 is
// kept, while 0, 16'385 or the string "640" give nothing.
template <class Json>
std::optional<std::uint32_t> bounded(const Json &object, const char *name, std::uint64_t most) {
    const Json *value = member(object, name);
    if (value == nullptr || !value->is_number()) {
        return std::nullopt;
    }
    auto n = unsigned_of(*value);
    if (!n || *n < 1 || *n > most) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*n);
}

// Strict, unlike bounded(): a missing or malformed id, size, key or digest refuses the whole
// descriptor. A size of 0 is refused as well.
template <class Json> std::optional<Object> object_of_impl(const Json &value, std::uint64_t largest) {
    const Json *object = member(value, "object");
    if (object == nullptr || !object->is_string()) {
        return std::nullopt;
    }
    auto id = canonical_uuid(object->template get_ref<const std::string &>());
    if (!id) {
        return std::nullopt;
    }
    const Json *size = member(value, "size");
    auto n = size == nullptr ? std::nullopt : size_of(*size);
    if (!n || *n < 1 || *n > largest) {
        return std::nullopt;
    }
    // The key is decoded straight into this object, so no second copy of it has to be tracked on
    // the failure paths.
    Object out{std::move(*id), Sealed{}};
    out.sealed.size = *n;
    const Json *key = member(value, "key");
    const Json *sha = member(value, "sha256");
    if (key == nullptr || !decode_32(*key, out.sealed.key.mutable_bytes()) || sha == nullptr ||
        !decode_32(*sha, std::span<std::uint8_t, 32>(out.sealed.sha256))) {
        return std::nullopt; // the key already decoded is wiped with `out`
    }
    return out;
}

// The registry is written last, after the final return that can refuse. A new check belongs above
// that block, or a refused attachment would leave its secrets registered.
template <class Json> std::optional<MediaFile> parse_impl(const Json &attachment) {
    auto main = object_of_impl(attachment, largest_file);
    if (!main) {
        return std::nullopt;
    }
    const Json *kind = member(attachment, "kind");
    if (kind == nullptr || !kind->is_string() ||
        std::find(kinds.begin(), kinds.end(), kind->template get_ref<const std::string &>()) == kinds.end()) {
        return std::nullopt;
    }
    const Json *mime = member(attachment, "mime");
    // A mime of another JSON type is ignored, not refused; only a string that is too long fails.
    // The name follows the same rule.
    if (mime != nullptr && mime->is_string() &&
        wemb_base::utf8::length(mime->template get_ref<const std::string &>()) > most_mime) {
        return std::nullopt;
    }
    MediaFile file;
    if (mime != nullptr && mime->is_string()) {
        file.mime = mime->template get<std::string>();
    }
    if (const Json *name = member(attachment, "name"); name != nullptr && name->is_string()) {
        if (wemb_base::utf8::length(name->template get_ref<const std::string &>()) > most_name) {
            return std::nullopt;
        }
        file.name = name->template get<std::string>();
    }
    const Json *waveform = member(attachment, "waveform");
    if (waveform != nullptr && waveform->is_array() && waveform->size() > most_waveform) {
        return std::nullopt;
    }
    std::optional<Object> thumbnail;
    if (const Json *thumb = member(attachment, "thumbnail"); thumb != nullptr && thumb->is_object()) {
        thumbnail = object_of_impl(*thumb, largest_thumbnail);
        // A broken thumbnail refuses the whole attachment. So does one that reuses the main
        // object's id, since both are registered by id and the second would replace the first.
        if (!thumbnail || thumbnail->object == main->object) {
            return std::nullopt;
        }
        file.thumbnail = thumbnail->object;
    }

    // Copied, not moved: the id is needed again below as the registry key.
    file.object = main->object;
    file.kind = kind->template get<std::string>();
    file.size = main->sealed.size;
    file.width = bounded(attachment, "width", largest_side);
    file.height = bounded(attachment, "height", largest_side);
    file.duration_ms = bounded(attachment, "duration_ms", longest_ms);
    if (waveform != nullptr && waveform->is_array()) {
        for (const auto &level : *waveform) {
            auto n = level.is_number() ? unsigned_of(level) : std::nullopt;
            // A level that is not a non-negative integer becomes 0 instead of being dropped, so
            // the number of levels is kept; 300 is capped to 255.
            file.waveform.push_back(n ? static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 255)) : 0);
        }
    }
    if (const Json *round = member(attachment, "round"); round != nullptr && round->is_boolean()) {
        file.round = round->template get<bool>();
    }

    {
        Registry &r = registry();
        const std::lock_guard lock(r.mutex);
        // A later descriptor with the same id replaces the earlier secrets. Both inserts share one
        // lock, so no other thread sees the object without its thumbnail.
        r.entries.insert_or_assign(main->object, std::move(main->sealed));
        if (thumbnail) {
            r.entries.insert_or_assign(thumbnail->object, std::move(thumbnail->sealed));
        }
    }
    return file;
}

} // namespace

std::optional<MediaFile> parse(const nlohmann::json &attachment) {
    return parse_impl(attachment);
}
std::optional<MediaFile> parse(const nlohmann::ordered_json &attachment) {
    return parse_impl(attachment);
}

std::optional<Object> object_of(const nlohmann::json &value, std::uint64_t largest) {
    return object_of_impl(value, largest);
}
std::optional<Object> object_of(const nlohmann::ordered_json &value, std::uint64_t largest) {
    return object_of_impl(value, largest);
}

// Folds case only: an id in braces, with a urn prefix or without hyphens is not found, so such
// forms go through canonical_uuid() first.
std::optional<Sealed> sealed(std::string_view object) {
    const std::string id = wemb_base::ascii_lower(object);
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) {
        return std::nullopt;
    }
    // Handing out a copy lets the caller work without the lock, and the copy outlives a later
    // forget().
    return it->second;
}

void forget() {
    Registry &r = registry();
    const std::lock_guard lock(r.mutex);
    r.entries.clear();
}

std::optional<std::string> canonical_uuid(std::string_view text) {
    constexpr std::string_view urn = "urn:uuid:";
    // The prefix and the braces are only recognised around the hyphenated form: 45 and 38
    // characters in total.
    if (text.size() == 36 + urn.size() && wemb_base::equal_ascii_nocase(text.substr(0, urn.size()), urn)) {
        text.remove_prefix(urn.size());
    } else if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    std::string hex;
    if (text.size() == 32) {
        hex = text;
    } else if (text.size() == 36) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
            // Refuses both a missing hyphen and one in the wrong place.
            if (hyphen != (text[i] == '-')) {
                return std::nullopt;
            }
            if (!hyphen) {
                hex += text[i];
            }
        }
    } else {
        return std::nullopt;
    }
    // The 32-character form has had no check but its length until here.
    if (!std::all_of(hex.begin(), hex.end(), wemb_base::hex::is_digit)) {
        return std::nullopt;
    }
    std::string out = wemb_base::ascii_lower(hex);
    // Inserting from the back keeps the earlier offsets valid, so 20, 16, 12 and 8 are plain digit
    // counts and the hyphens end up at 23, 18, 13 and 8.
    out.insert(20, 1, '-');
    out.insert(16, 1, '-');
    out.insert(12, 1, '-');
    out.insert(8, 1, '-');
    return out;
}

bool allowed(std::string_view link, std::span<const std::string> hosts) {
    auto parsed = boost::urls::parse_absolute_uri(link);
    if (!parsed) {
        return false;
    }
    const boost::urls::url_view url = *parsed;
    if (url.scheme_id() != boost::urls::scheme::https || url.has_userinfo()) {
        return false;
    }
    const std::string host =
        wemb_base::ascii_lower(std::string_view(url.encoded_host().data(), url.encoded_host().size()));
    if (host.empty()) {
        return false;
    }
    std::string candidate = host;
    // An explicit port other than 443 is added to the candidate: port 8443 on host h matches the
    // entry "h:8443" or plain "h". Port 443 is dropped, so entries name it without a port.
    if (url.has_port() && !url.port().empty()) {
        std::uint64_t port = 0;
        for (char c : url.port()) {
            port = port * 10 + static_cast<std::uint64_t>(c - '0'); // the grammar allows digits only
            // Checking after each digit keeps a long run of digits from overflowing; leading zeros
            // are harmless, as "00443" gives 443.
            if (port > 65'535) {
                return false;
            }
        }
        if (port != 443) {
            candidate += ':' + std::to_string(port);
        }
    }
    return std::any_of(hosts.begin(), hosts.end(), [&](const std::string &entry) {
        return wemb_base::equal_ascii_nocase(entry, candidate) || wemb_base::equal_ascii_nocase(entry, host);
    });
}

} // namespace wemb::sealed
