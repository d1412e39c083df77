// Web addresses: the http and https part of the WHATWG URL Standard's parser (no relative references),
// with hosts lower-cased and converted to their ASCII form by IDNA (UTS #46), as browsers do. Every
// place of the client that reads the host of an address reads it here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace wemb::url {

struct Url {
    std::string scheme; // "http" or "https"
    std::string username;
    std::string password;
    // Lower-case ASCII: a domain in its IDNA form ("xn--…"), an IPv4 address in dotted decimal, or an
    // IPv6 address in brackets.
    std::string host;
    std::optional<std::uint16_t> port;   // none for the scheme's default port
    std::string path;                    // begins with "/", percent-encoded, without "." and ".." segments
    std::optional<std::string> query;    // without the "?"
    std::optional<std::string> fragment; // without the "#"

    // The serialised address.
    std::string href() const;
    bool operator==(const Url &) const = default;
};

enum class Error {
    NoScheme,    // not an absolute address
    OtherScheme, // a scheme other than http and https
    Host,        // a missing or invalid host
    Port,        // a port that is not a number up to 65535
};

// `text` as an absolute http or https address.
std::expected<Url, Error> parse(std::string_view text);

} // namespace wemb::url
