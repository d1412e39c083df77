// Standard Base64 (RFC 4648, "+" and "/") with strict canonical decoding: padding required, no
// whitespace, no stray bits in the last group. OpenSSL's own decoder accepts far more.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_media::base64 {

std::string encode(std::span<const std::uint8_t> bytes);

// Nothing unless the text is the canonical encoding of some bytes. The caller wipes the result when it
// holds a secret.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace wemb_media::base64
