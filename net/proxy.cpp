/*
 * Works out which HTTP proxy, if any, a URL should use, and opens tunnels through it. for_url()
 * first rules out destinations that are reached directly, then takes the first usable address from
 * the environment; from_windows() derives an address from registry values handed to it. Both
 * sources return address text only after Proxy::parse() has accepted it. ProxySetting separately
 * holds a current proxy behind a reader-writer lock.
 */
#include "net/proxy.hpp"

#include "base/base64.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

#include "net/address.hpp"
#include "net/route.hpp"
#include "net/tunnel.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace wemb_net::proxy {
namespace {

constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2, kRegDword = 4, kRegQword = 11;

// UTF-16LE registry text without its trailing NULs; none when it is not valid UTF-16.
std::optional<std::string> registry_text(const std::vector<std::uint8_t> &data) {
    std::vector<std::uint16_t> units;
    // Joins byte pairs with the low byte first, so 0x68 0x00 becomes 0x0068; an odd last byte is
    // ignored.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units.push_back(static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
    while (!units.empty() && units.back() == 0)
        units.pop_back();
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                return std::nullopt;
            // Joins a surrogate pair and steps over its second half: 0xD83D 0xDE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        wemb_base::utf8::append(out, static_cast<char32_t>(cp));
    }
    return out;
}

// Reads a little-endian number by starting at the last byte, so 01 00 00 00 gives 1. The data size
// must match the type exactly; everything else gives none.
std::optional<std::uint32_t> registry_number(const RegistryValue &v) {
    std::uint64_t n = 0;
    if (v.type == kRegDword && v.data.size() == 4) {
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | v.data[static_cast<std::size_t>(i)];
    } else if (v.type == kRegQword && v.data.size() == 8) {
        for (int i = 7; i >= 0; --i)
            n = (n << 8) | v.data[static_cast<std::size_t>(i)];
        // Refused rather than cut, since 0x100000000 would otherwise turn into 0.
        if (n > 0xFFFFFFFFu)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

} // namespace

std::expected<Proxy, std::string> Proxy::parse(std::string_view text) {
    auto u = address::parse(text);
    if (!u)
        return std::unexpected("the proxy: " + u.error());
    if (u->scheme() != "http")
        return std::unexpected("the proxy: " + std::string(u->scheme()) + " is not an HTTP proxy");
    if (!u->has_authority() || u->host().empty())
        return std::unexpected(std::string("the proxy has no host"));
    Proxy p;
    p.host = u->host();
    // A password without a user name is ignored, while a user without a password is encoded as
    // "user:". Invalid UTF-8 is replaced before encoding.
    if (u->has_userinfo() && !u->user().empty())
        p.credentials = wemb_base::base64::encode(wemb_base::utf8::replace_invalid(u->user()) + ":" +
                                                  wemb_base::utf8::replace_invalid(u->password()));
    if (u->has_port() && !u->port().empty()) {
        // A port number of 0 is accepted only when the text is exactly "0"; with other text it
        // means the port could not be represented. An absent or empty port leaves the member's
        // default.
        if (u->port_number() == 0 && u->port() != "0")
            return std::unexpected(std::string("the proxy: invalid port"));
        p.port = u->port_number();
    }
    return p;
}

boost::asio::awaitable<std::expected<boost::asio::ip::tcp::socket, error::NetError>>
Proxy::tunnel_on(boost::asio::any_io_executor executor, std::string target_host,
                 std::uint16_t target_port) const {
    // Copies the members, so the Proxy is not needed once the coroutine has begun. It starts only
    // when awaited or spawned, and the object must live until then.
    tunnel::Via via{host, port, credentials};
    auto r = co_await tunnel::open(std::move(executor), std::move(via), std::move(target_host), target_port);
    if (!r)
        co_return std::unexpected(error::NetError{std::move(r.error())});
    co_return std::move(*r);
}

// Picks from a per-protocol list such as "http=a:1;https=b:2", which gives "b:2": https wins
// wherever it stands, and http is the fallback. The first entry of each protocol counts, names
// match in any case, and entries without "=" are skipped.
std::optional<std::string> pick_protocol(std::string_view list) {
    std::optional<std::string_view> https, http;
    while (!list.empty()) {
        auto semi = list.find(';');
        std::string_view entry = list.substr(0, semi);
        list = semi == std::string_view::npos ? std::string_view() : list.substr(semi + 1);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        auto key = wemb_base::trim_ascii(entry.substr(0, eq));
        auto value = wemb_base::trim_ascii(entry.substr(eq + 1));
        if (!https && wemb_base::equal_ascii_nocase(key, "https"))
            https = value;
        else if (!http && wemb_base::equal_ascii_nocase(key, "http"))
            http = value;
    }
    if (https)
        return std::string(*https);
    if (http)
        return std::string(*http);
    return std::nullopt;
}

std::optional<std::string> from_windows(const InternetSettings &settings) {
    if (!settings.proxy_enable)
        return std::nullopt;
    // A value of the wrong type or size counts as disabled, just like zero.
    auto enabled = registry_number(*settings.proxy_enable);
    if (!enabled || *enabled == 0)
        return std::nullopt;
    if (!settings.proxy_server ||
        (settings.proxy_server->type != kRegSz && settings.proxy_server->type != kRegExpandSz))
        return std::nullopt;
    auto text = registry_text(settings.proxy_server->data);
    if (!text)
        return std::nullopt;
    std::string_view server = wemb_base::trim_ascii(*text);
    std::string addr;
    // An "=" marks a per-protocol list; without one, the whole text is a single proxy for
    // everything.
    if (server.find('=') != std::string_view::npos) {
        auto picked = pick_protocol(server);
        if (!picked)
            return std::nullopt;
        addr = std::move(*picked);
    } else {
        addr = std::string(server);
    }
    if (addr.find("://") == std::string::npos)
        addr = "http://" + addr;
    if (!Proxy::parse(addr))
        return std::nullopt;
    return addr;
}

// Tries the names in order. A value that is not valid UTF-8 or not an HTTP proxy does not end the
// search; the next name gets its turn.
std::optional<std::string> from_environment() {
    for (const char *name : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
        const char *v = std::getenv(name);
        if (!v)
            continue;
        std::string_view value = wemb_base::trim_ascii(v);
        if (!wemb_base::utf8::valid(value))
            continue;
        if (Proxy::parse(value))
            return std::string(value);
    }
    return std::nullopt;
}

std::optional<std::string> system_address() {
    // This system has no Internet Settings key, so the environment decides.
    return from_environment();
}

bool bypasses(std::string_view url) {
    auto u = address::parse(url);
    // A URL that cannot be parsed or has no host is treated as direct, so for_url() gives no proxy
    // for it.
    if (!u || !u->has_authority() || u->host().empty())
        return true;
    std::string host = u->host();
    // Only the URL's host is lowered here, so hosts.direct has to be lower case already to match.
    if (wemb_base::ascii_lower(host) == route::shared().hosts.direct)
        return true;
    return host == "localhost" || host.starts_with("127.") || host == "[::1]";
}

// None means a direct connection, whether the URL bypasses the proxy or no usable one is
// configured.
std::optional<std::string> for_url(std::string_view url) {
    if (bypasses(url))
        return std::nullopt;
    return system_address();
}

// Returns a copy made under the shared lock, so a later set() does not alter what the caller
// holds.
std::optional<Proxy> ProxySetting::get() const {
    std::shared_lock lock(state_->mutex);
    return state_->proxy;
}

// Can be const because it changes the state behind state_, not the handle itself.
void ProxySetting::set(std::optional<Proxy> proxy) const {
    std::unique_lock lock(state_->mutex);
    state_->proxy = std::move(proxy);
}

} // namespace wemb_net::proxy
