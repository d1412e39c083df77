#pragma once

// The pure rules of the self-update: the signed manifest and the release it describes, version
// comparison, the installer's file name, and the SHA-256 of a file. Each rule is a gate that the
// release passes before anything downloaded is run.

#include "update/build.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wemb_update {

// Why a manifest was refused.
enum class Refused { Unreadable, BadSignature, OtherPlatform, OutsideFolder };

// The fixed English text of a refusal (for the log).
std::string_view text(Refused reason);

// The signed release document.
struct Release {
    std::string platform;
    std::string version;
    std::string url;
    std::string sha256;
    std::string notes;
    std::uint64_t size = 0;
};

// The largest installer a release may describe (512 MiB).
inline constexpr std::uint64_t kMaxInstaller = 512ull * 1024 * 1024;

// An Ed25519 public key.
using Key = std::array<std::uint8_t, 32>;

// The key from its standard base64 text, or nothing unless that is exactly 32 bytes.
std::optional<Key> decode_key(std::string_view text);

// The release key built into the program.
const Key &release_key();

// Where every installer lives: https, the production host and the platform's download path.
std::string download_folder();

// A verified manifest: nothing when its release is not newer than `version`, else the release.
using Opened = std::expected<std::optional<Release>, Refused>;

// Checks, in order: the envelope, the signature over the exact "signed" text, the release document,
// its platform, its installer address (within `folder`), size and digest, and finally whether it is
// newer than `version`.
Opened open(std::string_view body, const Key &key, std::string_view version, std::string_view folder);
Opened open(std::string_view body, const Key &key, std::string_view version);

// The three numbers of "major.minor.patch" (white space around it allowed), or nothing.
std::optional<std::array<std::uint64_t, 3>> numbers(std::string_view version);

// Whether `candidate` is strictly newer than `current`; an unreadable version never is.
bool newer(std::string_view candidate, std::string_view current);

// The installer's name: the part of `url` after `folder`, made of ASCII letters, digits, "-" and "."
// only, not starting with ".", without "..", and ending in the platform's installer suffix.
std::optional<std::string_view> file_name(std::string_view url, std::string_view folder);
std::optional<std::string_view> file_name(std::string_view url);

// The SHA-256 of everything read, as 64 lower-case hexadecimal digits, and the number of bytes.
struct Digest {
    std::string sha256;
    std::uint64_t size = 0;
    bool operator==(const Digest &) const = default;
};

// Reads into the buffer and gives the count, 0 at the end, or the error's text.
using Reader = std::function<std::expected<std::size_t, std::string>(std::span<char> into)>;

// Reads `reader` to its end in 64 KiB pieces; a read error ends it with that error.
std::expected<Digest, std::string> digest(Reader reader);

// A reader over an open file descriptor (not closed by it); interrupted reads are repeated.
Reader fd_reader(int fd);

} // namespace wemb_update
