#include <gtest/gtest.h>

#include "text/links.hpp"
#include "text/url.hpp"

namespace wemb {
namespace {

TEST(Url, ParsesHttpAddressesTheWayBrowsersDo) {
    const struct {
        std::string_view text;
        std::string href;
    } cases[] = {
        {"https://Example.COM/a/../b/./c?x=1#f", "https://example.com/b/c?x=1#f"},
        {"HTTP://example.com:80/", "http://example.com/"},
        {"https://example.com:0443", "https://example.com/"},
        {"https://example.com:8443", "https://example.com:8443/"},
        {"http://example.com:", "http://example.com/"},
        {"  https://example.com/a b\n", "https://example.com/a%20b"},
        {"https://exam\tple.com/", "https://example.com/"},
        {"https:example.com", "https://example.com/"},
        {"https:\\\\example.com\\a\\..\\b", "https://example.com/b"},
        {"https://user:pa ss@host/", "https://user:pa%20ss@host/"},
        {"https://a@b@host/", "https://a%40b@host/"},
        {"http://пример.рф/путь", "http://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C"},
        {"https://münchen.DE", "https://xn--mnchen-3ya.de/"},
        {"https://XN--MNCHEN-3YA.de", "https://xn--mnchen-3ya.de/"},
        {"https://exa%41mple.com", "https://exaample.com/"},
        {"https://a..b./", "https://a..b./"},
        {"https://0x7f.1/", "https://127.0.0.1/"},
        {"https://192.168.0.1.", "https://192.168.0.1/"},
        {"https://[::1]:8080/", "https://[::1]:8080/"},
        {"https://[1:0:0:2::3]", "https://[1:0:0:2::3]/"},
        {"https://[0:0:1:0:0:0:0:1]", "https://[0:0:1::1]/"},
        {"https://[::ffff:1.2.3.4]", "https://[::ffff:102:304]/"},
        {"https://h/?q='a b'\"#x y`", "https://h/?q=%27a%20b%27%22#x%20y%60"},
        {"https://h/%2e/a/%2E%2e/b/c/..", "https://h/b/"},
        {"https://h/{x}", "https://h/%7Bx%7D"},
    };
    for (const auto &c : cases) {
        const auto url = url::parse(c.text);
        ASSERT_TRUE(url.has_value()) << c.text;
        EXPECT_EQ(url->href(), c.href) << c.text;
    }
    const auto parts = url::parse("https://u:p@Host.com:81/p?q#f");
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, (url::Url{"https", "u", "p", "host.com", 81, "/p", "q", "f"}));
}

TEST(Url, RefusesWhatIsNoHttpAddress) {
    const struct {
        std::string_view text;
        url::Error error;
    } cases[] = {
        {"", url::Error::NoScheme},
        {"example.com", url::Error::NoScheme},
        {"1http://example.com", url::Error::NoScheme},
        {"ftp://example.com", url::Error::OtherScheme},
        {"javascript:alert(1)", url::Error::OtherScheme},
        {"https://", url::Error::Host},
        {"https://user@/", url::Error::Host},
        {"https://exa mple.com", url::Error::Host},
        {"https://ex%00ample.com", url::Error::Host},
        {"https://a<b.com", url::Error::Host},
        {"https://256.0.0.1", url::Error::Host},
        {"https://1.2.3.4.5", url::Error::Host},
        {"https://[::1", url::Error::Host},
        {"https://[1:2:3:4:5:6:7:8:9]", url::Error::Host},
        {"https://[::1::2]", url::Error::Host},
        {"https://xn--a.com", url::Error::Host},
        {"https://example.com:99999", url::Error::Port},
        {"https://example.com:8o", url::Error::Port},
    };
    for (const auto &c : cases) {
        const auto url = url::parse(c.text);
        ASSERT_FALSE(url.has_value()) << c.text << " gave " << url->href();
        EXPECT_EQ(url.error(), c.error) << c.text;
    }
}

TEST(ProductLinks, InvitationsAndCommunityNames) {
    using links::Community;
    using links::Invite;
    const std::string code = "AbCdEfGhIjKlMnOpQrSt"; // 20 characters
    const struct {
        std::string text;
        std::optional<links::Target> target;
    } cases[] = {
        {"https://wemb.me/join/" + code, Invite{code}},
        {"http://www.wemb.app/join/" + code + "/", Invite{code}},
        {"https://wemb.team//join//" + code + "?x=1#top", Invite{code}},
        {"  https://WEMB.ME:8443/join/" + code + "  ", Invite{code}},
        {"https://a:b@wemb.me/join/" + code, Invite{code}},
        {"https://wemb.me/join/" + code + "0123456789AB", Invite{code + "0123456789AB"}},
        {"https://wemb.me/join/" + code.substr(1), std::nullopt},
        {"https://wemb.me/join/" + code + "0123456789ABC", std::nullopt},
        {"https://wemb.me/join/" + code.substr(1) + "-", std::nullopt},
        {"https://wemb.me/join/" + code.substr(1) + "_", std::nullopt},
        {"https://wemb.me/join/" + code + "/more", std::nullopt},
        {"https://wemb.me/JOIN/" + code, std::nullopt},
        {"https://wemb.me.example.com/join/" + code, std::nullopt},
        {"ftp://wemb.me/join/" + code, std::nullopt},
        {"wemb.me/join/" + code, std::nullopt},
        {"https://www.wemb.app/c/Wemb_News", Community{"wemb_news"}},
        {"https://wemb.me/c/abcde", Community{"abcde"}},
        {"https://wemb.me/c/abcd", std::nullopt},
        {"https://wemb.me/c/wemb-news", std::nullopt},
        {"https://wemb.me/c/новости", std::nullopt},
        {"https://wemb.me/C/wemb_news", std::nullopt},
        {"https://wemb.me/", std::nullopt},
        {"not a link at all", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(links::parse(c.text), c.target) << c.text;
    }
    EXPECT_TRUE(links::is_code(std::string(32, 'Z')));
    EXPECT_FALSE(links::is_name("Upper"));
    EXPECT_TRUE(links::is_name(std::string(32, '_')));
}

} // namespace
} // namespace wemb
