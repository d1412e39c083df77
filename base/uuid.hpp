#pragma once

// The written form of a UUID: 8-4-4-4-12 hexadecimal digits (either case) joined by hyphens, as
// clients send idempotency keys.

#include <string_view>

namespace wemb_base {

constexpr bool is_uuid_text(std::string_view text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

static_assert(is_uuid_text("123e4567-E89B-12d3-a456-426614174000"));
static_assert(!is_uuid_text("123e4567e89b-12d3-a456-4266141740000"));

} // namespace wemb_base
