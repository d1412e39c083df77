// Proxy addresses, the Internet Settings values, the environment and the per-address rule.

#include "base/text.hpp"
#include "net/address.hpp"
#include "net/proxy.hpp"
#include "net/route.hpp"
#include "net/ws.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace wemb_net::proxy {
namespace {

struct ParseCase {
    const char *text;
    const char *host; // nullptr: an error is expected
    std::uint16_t port;
    std::optional<std::string> credentials;
    const char *error;
};

TEST(ProxyParse, AddressesAndErrors) {
    const ParseCase cases[] = {
        {"http://proxy.local:3128", "proxy.local", 3128, std::nullopt, nullptr},
        {"HTTP://Proxy.LOCAL:3128/ignored?q#f", "proxy.local", 3128, std::nullopt, nullptr},
        {"http://proxy.local", "proxy.local", 80, std::nullopt, nullptr},
        {"http://proxy.local:80", "proxy.local", 80, std::nullopt, nullptr},
        {"http://10.0.0.1:8080", "10.0.0.1", 8080, std::nullopt, nullptr},
        {"http://[::1]:8080", "[::1]", 8080, std::nullopt, nullptr},
        // "user:p@ss" and "ü:x" (percent-escaped in the address)
        {"http://user:p%40ss@proxy.local:1", "proxy.local", 1, "dXNlcjpwQHNz", nullptr},
        {"http://user@proxy.local:1", "proxy.local", 1, "dXNlcjo=", nullptr},
        {"http://:secret@proxy.local:1", "proxy.local", 1, std::nullopt, nullptr},
        {"http://%C3%BC:x@proxy.local:1", "proxy.local", 1, "w7w6eA==", nullptr},
        {"https://proxy.local:443", nullptr, 0, std::nullopt, "the proxy: https is not an HTTP proxy"},
        {"socks5://proxy.local:1080", nullptr, 0, std::nullopt, "the proxy: socks5 is not an HTTP proxy"},
        {"proxy.local:3128", nullptr, 0, std::nullopt, "the proxy: proxy.local is not an HTTP proxy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto p = Proxy::parse(c.text);
        if (!c.host) {
            ASSERT_FALSE(p);
            EXPECT_EQ(p.error(), c.error);
            continue;
        }
        ASSERT_TRUE(p) << p.error();
        EXPECT_EQ(p->host, c.host);
        EXPECT_EQ(p->port, c.port);
        EXPECT_EQ(p->credentials, c.credentials);
    }
    // An IP address without a scheme is no URL at all: the parser's own message follows the prefix.
    auto ip = Proxy::parse("127.0.0.1:8080");
    ASSERT_FALSE(ip);
    EXPECT_TRUE(ip.error().starts_with("the proxy: ")) << ip.error();
    EXPECT_FALSE(Proxy::parse("http://"));
}

TEST(ProxyParse, CredentialsNeverInErrors) {
    auto p = Proxy::parse("https://alice:hunter2@proxy.local");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().find("hunter2"), std::string::npos);
    EXPECT_EQ(p.error().find("alice"), std::string::npos);
}

RegistryValue dword(std::uint32_t v) {
    return {4, {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}};
}
RegistryValue qword(std::uint64_t v) {
    RegistryValue r{11, {}};
    for (int i = 0; i < 8; ++i)
        r.data.push_back(std::uint8_t(v >> (8 * i)));
    return r;
}
RegistryValue sz(std::u16string text, std::uint32_t type = 1) {
    RegistryValue r{type, {}};
    text.push_back(0);
    for (char16_t c : text) {
        r.data.push_back(std::uint8_t(c));
        r.data.push_back(std::uint8_t(c >> 8));
    }
    return r;
}

TEST(ProxyWindows, InternetSettingsValues) {
    struct Case {
        std::optional<RegistryValue> enable;
        std::optional<RegistryValue> server;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {dword(1), sz(u"proxy.corp:8080"), "http://proxy.corp:8080"},
        {dword(1), sz(u"  http://proxy.corp:8080  "), "http://proxy.corp:8080"},
        {dword(1), sz(u"proxy.corp:8080", 2), "http://proxy.corp:8080"},
        {qword(1), sz(u"proxy.corp:8080"), "http://proxy.corp:8080"},
        {dword(0), sz(u"proxy.corp:8080"), std::nullopt},
        {qword(0x100000000ull), sz(u"proxy.corp:8080"), std::nullopt},
        {RegistryValue{4, {1, 0}}, sz(u"proxy.corp:8080"), std::nullopt},
        {std::nullopt, sz(u"proxy.corp:8080"), std::nullopt},
        {dword(1), std::nullopt, std::nullopt},
        {dword(1), RegistryValue{3, {'a', 0}}, std::nullopt},
        {dword(1), RegistryValue{1, {0x00, 0xD8, 'a', 0}}, std::nullopt}, // a lone surrogate
        {dword(1), sz(u"http=h1:80;https=h2:443"), "http://h2:443"},
        {dword(1), sz(u"https=h2:443;http=h1:80"), "http://h2:443"},
        {dword(1), sz(u"ftp=f:21;socks=s:1080"), std::nullopt},
        {dword(1), sz(u"socks=s:1080; HTTPS = h2:3128 "), "http://h2:3128"},
        {dword(1), sz(u"https=;http=h1:80"), std::nullopt},
        {dword(1), sz(u"noequals;http=h1:80"), "http://h1:80"},
        {dword(1), sz(u"https=socks5://h:1"), std::nullopt},
        {dword(1), sz(u""), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(from_windows({cases[i].enable, cases[i].server}), cases[i].want);
    }
}

class ProxyEnv : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *v : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ProxyEnv, VariablesInOrderFirstValidWins) {
    EXPECT_EQ(from_environment(), std::nullopt);
    setenv("all_proxy", "http://d:4", 1);
    EXPECT_EQ(from_environment(), "http://d:4");
    setenv("ALL_PROXY", " http://c:3 ", 1);
    EXPECT_EQ(from_environment(), "http://c:3");
    setenv("https_proxy", "http://b:2", 1);
    EXPECT_EQ(from_environment(), "http://b:2");
    // Without a scheme the value is no proxy here, and the next variable is used.
    setenv("HTTPS_PROXY", "proxy.corp:8080", 1);
    EXPECT_EQ(from_environment(), "http://b:2");
    setenv("HTTPS_PROXY", "http://a:1", 1);
    EXPECT_EQ(system_address(), "http://a:1");
}

TEST_F(ProxyEnv, ExemptHostsGoDirect) {
    setenv("HTTPS_PROXY", "http://proxy.corp:8080", 1);
    const std::string direct = route::Hosts::defaults().direct;
    const std::string upper = wemb_base::ascii_upper(direct);
    for (const std::string &url : std::vector<std::string>{
             "wss://localhost:9/x", "https://127.0.0.1/", "wss://127.5.6.7:1", "wss://[::1]:443/",
             "wss://" + direct + "/socket", "https://" + upper + "/ping", "not a url", "mailto:x"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(for_url(url), std::nullopt);
    }
    EXPECT_EQ(for_url("wss://chat.example/socket"), "http://proxy.corp:8080");
    EXPECT_EQ(for_url("https://localhost.example/"), "http://proxy.corp:8080");
}

TEST(ChatUrl, Rules) {
    struct Case {
        const char *text;
        bool allow_plain;
        bool accepted;
    };
    const Case cases[] = {
        {"wss://chat.example/socket", false, true},
        {"wss://127.0.0.1:9/socket", false, true},
        {"WSS://Chat.Example/socket", false, true},
        {"wss://user@chat.example/", false, false},
        {"wss://:pw@chat.example/", false, false},
        {"wss://@chat.example/", false, true},
        {"ws://localhost:8080/socket", true, true},
        {"ws://127.9.9.9/socket", true, true},
        {"ws://[::1]:80/socket", true, true},
        {"ws://localhost:8080/socket", false, false},
        {"ws://chat.example/socket", true, false},
        {"ws://[::ffff:127.0.0.1]/", true, false},
        {"ws://10.0.0.1/", true, false},
        {"https://chat.example/", true, false},
        {"ftp://localhost/", true, false},
        {"not a url", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(chat_url(c.text, c.allow_plain).has_value(), c.accepted);
    }
}

TEST(Address, RewriteForTheWay) {
    const auto &h = route::Hosts::defaults();
    using route::Way;
    std::string api = "https://" + h.api[0] + "/auth/refresh";
    EXPECT_EQ(route::rewrite(h, Way::Direct, api), "https://" + h.direct + "/auth/refresh");
    EXPECT_EQ(route::rewrite(h, Way::Direct, "wss://" + h.api[1] + ":8443/s"),
              "wss://" + h.direct + ":8443/s");
    EXPECT_EQ(route::rewrite(h, Way::Cloudflare, api), api);
    EXPECT_EQ(route::rewrite(h, Way::Cloudflare, "wss://" + h.direct + "/socket"),
              "wss://" + h.front + "/socket");
    EXPECT_EQ(route::rewrite(h, Way::Cloudflare, "wss://" + h.rtc[0] + ":7880/rtc?a=1"),
              "wss://" + h.front + "/livekit/rtc?a=1");
    for (const std::string &same : std::vector<std::string>{"wss://other.example/x", "not a url", "mailto:x",
                                                            "wss://" + h.direct + "/s"})
        EXPECT_EQ(route::rewrite(h, Way::Direct, same), same);
}

} // namespace
} // namespace wemb_net::proxy
