// The product's own links in clicked addresses: invitations into groups and communities, and the
// public addresses of communities. Such links open inside the client; every other address is an
// ordinary web link.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace wemb::links {

// The product's web hosts: the short-link host, the product's site and the maker's site.
inline constexpr std::string_view kShortLinkHost = "wemb.me";
inline constexpr std::array<std::string_view, 6> kHosts = {"wemb.me",      "www.wemb.me", "wemb.app",
                                                           "www.wemb.app", "wemb.team",   "www.wemb.team"};

// An invitation code, as written in the address.
struct Invite {
    std::string code;
    bool operator==(const Invite &) const = default;
};
// A community's public name, lower-cased.
struct Community {
    std::string name;
    bool operator==(const Community &) const = default;
};
using Target = std::variant<Invite, Community>;

// "<host>/join/<code>" or "<host>/c/<name>" on one of the product's hosts, over http or https.
std::optional<Target> parse(std::string_view address);

// 20 to 32 ASCII letters (either case) and digits.
bool is_code(std::string_view text);
// 5 to 32 lower-case ASCII letters, digits and "_".
bool is_name(std::string_view text);

} // namespace wemb::links
