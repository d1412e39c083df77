#pragma once

// Standard Base64 (RFC 4648, "+" and "/", with padding). Decoding is strict: only the canonical
// encoding of some bytes is read (padding required, no white space, no stray bits in the last group).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wemb_base::base64 {

std::string encode(std::string_view bytes);
std::string encode(std::span<const std::uint8_t> bytes);

// The bytes, or nothing unless `text` is a canonical encoding. The caller wipes the result when it
// holds a secret.
std::optional<std::string> decode(std::string_view text);

} // namespace wemb_base::base64
