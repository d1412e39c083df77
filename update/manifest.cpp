/*
 * Decides whether a downloaded description may lead to an installer being run. `open` reads the
 * envelope as JSON, checks the signature over the exact bytes of its "signed" string, and only
 * then parses that string as a second JSON document whose fields pass one gate after another. A
 * refusal comes back as an error, while a sound release that is not newer comes back as a success
 * holding nothing. The version and file name rules are pure functions, and `digest` pulls bytes
 * through a `Reader`, so the hashing does not depend on where they come from.
 */
#include "update/manifest.hpp"

#include "base/base64.hpp"
#include "base/hex.hpp"
#include "base/text.hpp"
#include "update/json.hpp"

#include <openssl/evp.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace wemb_update {

namespace {

using json::Json;

// Nesting beyond this is no manifest.
constexpr std::size_t kDepth = 128;

// A key repeated at the root, such as two "url" members, makes the text unreadable, so a field
// cannot have two readings. Valid JSON that is no object, such as `[]`, is refused too.
std::optional<Json> read_record(std::string_view text) {
    auto doc = json::read(text, kDepth, json::root_keys);
    if (!doc || !doc->is_object())
        return std::nullopt;
    return doc;
}

// A required string member; absent or of another type fails.
bool take_string(const Json &record, std::string_view key, std::string &into) {
    // On failure `into` keeps its earlier value.
    const Json *v = json::member(record, key);
    if (!v || !v->is_string())
        return false;
    into = v->get<std::string>();
    return true;
}

bool verify(std::string_view signature, std::string_view message, const Key &key) {
    if (signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
    if (!pkey)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // The call gives 0 for a mismatch and may give a negative value for other errors, so only 1
    // counts as verified.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char *>(message.data()),
                            message.size()) == 1;
}

// Upper-case digits are refused because `Digest` holds lower-case text and compares it as a
// string.
bool lower_hex_digest(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string_view text(Refused reason) {
    switch (reason) {
    case Refused::Unreadable:
        return "the description is not readable";
    case Refused::BadSignature:
        return "the signature does not match the release key";
    case Refused::OtherPlatform:
        return "the release is for another platform";
    case Refused::OutsideFolder:
        return "the installer lies outside the site's folder";
    }
    return "the description is not readable";
}

std::optional<Key> decode_key(std::string_view text) {
    auto bytes = wemb_base::base64::decode(text);
    // The length check also keeps the copy below inside the 32-byte array.
    if (!bytes || bytes->size() != Key{}.size())
        return std::nullopt;
    Key key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

const Key &release_key() {
    // Decoded once, on the first call; later callers share the same object by reference.
    static const Key key = [] {
        auto decoded = decode_key(build::release_key);
        if (!decoded) {
            // The build checks the key's form; reaching this means the build itself is broken.
            spdlog::critical("the release key is 32 bytes in base64");
            std::abort();
        }
        return *decoded;
    }();
    return key;
}

std::string download_folder() {
    return std::string(build::api) + std::string(build::download_path);
}

Opened open(std::string_view body, const Key &key, std::string_view version, std::string_view folder) {
    auto envelope = read_record(body);
    std::string signed_text, signature_text;
    if (!envelope || !take_string(*envelope, "signed", signed_text) ||
        !take_string(*envelope, "signature", signature_text))
        return std::unexpected(Refused::Unreadable);

    // White space is trimmed from the signature alone; the signed text must stay byte for byte as
    // it was signed. Text that is not base64 is Unreadable, but a decoded signature of the wrong
    // length fails in `verify` and is BadSignature.
    auto signature = wemb_base::base64::decode(wemb_base::trim(signature_text));
    if (!signature)
        return std::unexpected(Refused::Unreadable);
    // Nothing of the signed text is read before it is known to be the release key's.
    if (!verify(*signature, signed_text, key))
        return std::unexpected(Refused::BadSignature);

    auto document = read_record(signed_text);
    Release r;
    if (!document || !take_string(*document, "platform", r.platform) ||
        !take_string(*document, "version", r.version) || !take_string(*document, "url", r.url) ||
        !take_string(*document, "sha256", r.sha256))
        return std::unexpected(Refused::Unreadable);
    const Json *size = json::member(*document, "size");
    if (!size)
        return std::unexpected(Refused::Unreadable);
    // Negative numbers and fractions such as 10.0 stop here, before the conversion to an unsigned
    // integer.
    if (!size->is_number_unsigned()) // "-0" is no unsigned integer either
        return std::unexpected(Refused::Unreadable);
    r.size = size->get<std::uint64_t>();
    // Notes may be absent and then stay empty, but notes that are not a string refuse the whole
    // document.
    if (json::member(*document, "notes") && !take_string(*document, "notes", r.notes))
        return std::unexpected(Refused::Unreadable);

    // The platform comes before the address, so a release for another platform is reported as that
    // even when its address also lies outside `folder`.
    if (r.platform != build::platform)
        return std::unexpected(Refused::OtherPlatform);
    if (!file_name(r.url, folder))
        return std::unexpected(Refused::OutsideFolder);
    if (r.size == 0 || r.size > kMaxInstaller)
        return std::unexpected(Refused::Unreadable);
    if (!lower_hex_digest(r.sha256))
        return std::unexpected(Refused::Unreadable);
    // The version comes last, so an old release with a faulty field is still refused. A version
    // that `numbers` cannot read also ends here, as nothing to do.
    if (!newer(r.version, version))
        return std::optional<Release>();
    return std::optional<Release>(std::move(r));
}

Opened open(std::string_view body, const Key &key, std::string_view version) {
    return open(body, key, version, download_folder());
}

// "0.10.2" is cut at its first dot into "0" and "10.2", then into "10" and "2", giving {0, 10, 2}.
// "1.2" fails in the second round, where no dot is left.
std::optional<std::array<std::uint64_t, 3>> numbers(std::string_view version) {
    std::string_view rest = wemb_base::trim(version);
    std::array<std::uint64_t, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto dot = rest.find('.');
        std::string_view piece = i + 1 < out.size() ? rest.substr(0, dot) : rest;
        if (i + 1 < out.size() && dot == std::string_view::npos)
            return std::nullopt;
        if (piece.empty())
            return std::nullopt;
        for (char c : piece)
            if (c < '0' || c > '9')
                return std::nullopt; // also a fourth piece: its "." is no digit
        // The piece holds only digits by now, so what can still fail is a number too large for 64
        // bits.
        auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), out[i]);
        if (ec != std::errc() || end != piece.data() + piece.size())
            return std::nullopt;
        if (i + 1 < out.size())
            rest.remove_prefix(dot + 1);
    }
    return out;
}

bool newer(std::string_view candidate, std::string_view current) {
    auto a = numbers(candidate);
    auto b = numbers(current);
    // Arrays compare number by number from the left, so 0.10.0 is newer than 0.9.9, which a
    // comparison of the texts would get wrong.
    return a && b && *a > *b;
}

// The allowed characters leave out "/", "%" and "?", so the name is a single path component
// without escapes or a query. The result is a view into `url` and must not outlive it.
std::optional<std::string_view> file_name(std::string_view url, std::string_view folder) {
    if (!url.starts_with(folder))
        return std::nullopt;
    std::string_view name = url.substr(folder.size());
    if (name.empty() || name.front() == '.')
        return std::nullopt;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.';
        if (!ok)
            return std::nullopt;
    }
    // The suffix alone is no name; at least one character must stand before it.
    if (!name.ends_with(build::installer_suffix) || name.size() <= build::installer_suffix.size())
        return std::nullopt;
    if (name.find("..") != std::string_view::npos)
        return std::nullopt;
    return name;
}

std::optional<std::string_view> file_name(std::string_view url) {
    static const std::string folder = download_folder();
    return file_name(url, folder);
}

std::expected<Digest, std::string> digest(Reader reader) {
    std::vector<char> chunk(64 * 1024, 0);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::unexpected(std::string("SHA-256 is not available"));
    Digest out;
    for (;;) {
        auto got = reader(chunk);
        if (!got)
            return std::unexpected(std::move(got.error()));
        if (*got == 0)
            break;
        // A reader may fill less than the buffer, so only the bytes it reported are hashed and
        // counted.
        EVP_DigestUpdate(ctx.get(), chunk.data(), *got);
        out.size += *got;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), md, &length);
    out.sha256 = wemb_base::hex::encode(std::span<const std::uint8_t>(md, length));
    return out;
}

// Reading starts at the descriptor's current offset and moves it, so hashing the same file again
// needs a seek back first. The descriptor must stay open as long as the reader is used.
Reader fd_reader(int fd) {
    return [fd](std::span<char> into) -> std::expected<std::size_t, std::string> {
        for (;;) {
            ssize_t n = ::read(fd, into.data(), into.size());
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR)
                return std::unexpected(std::string(std::strerror(errno)));
        }
    };
}

} // namespace wemb_update
