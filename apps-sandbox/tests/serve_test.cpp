#include "apps-sandbox/serve.hpp"

#include <gtest/gtest.h>

namespace wemb_apps_sandbox {
namespace {

const std::string kHttps = "https://app.brask.localhost/";

TEST(PackagePath, TurnsAppUrlsIntoPathsAndRefusesWaysOut) {
    struct Case {
        std::string rest;
        std::optional<std::string> path;
    } cases[] = {
        {"", "index.html"},         {"?v=2", "index.html"},    {"js/app.js#top", "js/app.js"},
        {"a%20b.png", "a b.png"},   {"a+b.png", "a+b.png"},    {"%E2%82%AC.css", "€.css"},
        {"%e2%82%ac.css", "€.css"}, {"%zz.css", std::nullopt}, {"x%", std::nullopt},
        {"x%4", std::nullopt},      {"%FF.css", std::nullopt}, {"../x", std::nullopt},
        {"a/./b", std::nullopt},    {"a/../b", std::nullopt},  {"%2e%2e/x", std::nullopt},
        {"a%5Cb", std::nullopt},    {"/x", std::nullopt},      {"_brask/x", std::nullopt},
        {"_Brask/x", "_Brask/x"},   {"a//b.js", "a//b.js"},
    };
    for (const auto &c : cases) {
        for (const std::string &prefix :
             {kHttps, std::string("http://app.brask.localhost/"), std::string("brask-app://localhost/")})
            EXPECT_EQ(package_path(prefix + c.rest), c.path) << prefix << c.rest;
    }
    for (const char *other : {"https://example.com/index.html", "https://app.brask.localhost.evil/x.js",
                              "brask-app://other/x.js", "file:///etc/passwd", "app.brask.localhost/x.js"})
        EXPECT_EQ(package_path(other), std::nullopt) << other;
}

TEST(Mime, ComesFromTheLowerCasedExtensionOnly) {
    struct Case {
        const char *path;
        std::optional<std::string_view> type;
    } cases[] = {
        {"a.js", "text/javascript; charset=utf-8"},
        {"a.MJS", "text/javascript; charset=utf-8"},
        {"a.css", "text/css; charset=utf-8"},
        {"Page.HTML", "text/html; charset=utf-8"},
        {"a.json", "application/json"},
        {"a.png", "image/png"},
        {"a.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.gif", "image/gif"},
        {"a.webp", "image/webp"},
        {"a.svg", "image/svg+xml"},
        {"a.wasm", "application/wasm"},
        {"a.mp3", "audio/mpeg"},
        {"a.ogg", "audio/ogg"},
        {"a.woff2", "font/woff2"},
        {"a.htm", std::nullopt},
        {"a.txt", std::nullopt},
        {"a.ico", std::nullopt},
        {"a.woff", std::nullopt},
        {"a.mp4", std::nullopt},
        {"a.wav", std::nullopt},
        {"README", std::nullopt},
        {"a.", std::nullopt},
        {"v1.2/app", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mime(c.path), c.type) << c.path;
}

TEST(WithHead, PutsThePolicyAndScriptBeforeThePage) {
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kPolicy) + "\">";
    EXPECT_EQ(kPolicy.size(), 294u);
    struct Case {
        std::string page;
        std::optional<std::string> script;
        std::string expected;
    } cases[] = {
        {"\xEF\xBB\xBF\xEF\xBB\xBF\n\n  <!DOCTYPE HTML><html>x</html>", "go()",
         "<!doctype html>" + meta + "<script>go()</script><html>x</html>"},
        {"<p>hi</p>", std::nullopt, "<!doctype html>" + meta + "<p>hi</p>"},
        {"\u3000<p>wide space</p>", std::nullopt, "<!doctype html>" + meta + "<p>wide space</p>"},
        {"", "a('</script><b>');b('</SCRIPT>')",
         "<!doctype html>" + meta + "<script>a('<\\/script><b>');b('</SCRIPT>')</script>"},
        {"<!doctype", std::nullopt, "<!doctype html>" + meta + "<!doctype"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(with_head(c.page, c.script), c.expected) << c.page;
}

TEST(Serve, AnswersFromThePackageWithTheSameHeadersOnEveryResponse) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    MemoryPackage package(Files{{"index.html", "<!doctype html><p>\xFF</p>"},
                                {"js/app.js", "run()"},
                                {"README", "text"},
                                {"Page.HTML", "<b>x</b>"},
                                {"a b.png", "PNG"}});
    Options options{.script = std::string("S")};
    const auto headers = [](std::string_view type) {
        return std::vector<std::pair<std::string, std::string>>{
            {"Content-Type", std::string(type)},
            {"X-Content-Type-Options", "nosniff"},
            {"Cache-Control", "no-store"},
            {"Content-Security-Policy", std::string(kPolicy)}};
    };
    struct Case {
        const char *method;
        std::string url;
        std::uint16_t status;
        std::string type;
        std::string body;
    } cases[] = {
        {"GET", kHttps, 200, "text/html; charset=utf-8", with_head("<p>\uFFFD</p>", "S")},
        {"GET", "brask-app://localhost/js/app.js?x", 200, "text/javascript; charset=utf-8", "run()"},
        {"GET", kHttps + "a%20b.png", 200, "image/png", "PNG"},
        {"GET", kHttps + "Page.HTML", 200, "text/html; charset=utf-8", with_head("<b>x</b>", "S")},
        {"GET", kHttps + "README", 404, "text/plain", ""},
        {"GET", kHttps + "missing.js", 404, "text/plain", ""},
        {"GET", kHttps + "../index.html", 404, "text/plain", ""},
        {"GET", "https://example.com/index.html", 404, "text/plain", ""},
        {"POST", kHttps, 403, "text/plain", ""},
        {"HEAD", kHttps, 403, "text/plain", ""},
    };
    for (const auto &c : cases) {
        const auto r = serve(package, c.method, c.url, options);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.url;
        EXPECT_EQ(r.headers, headers(c.type)) << c.url;
        EXPECT_EQ(r.text(), c.body) << c.url;
    }
    MemoryPackage empty(Files{{"index.html", ""}});
    EXPECT_EQ(serve(empty, "GET", kHttps, options).text(),
              "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"" +
                  std::string(kPolicy) + "\"><script>S</script>");
}

// However many answers serve a file at once, they share its bytes: the package's own, and for a page
// its head and, where its bytes needed mending, the mended bytes made once.
TEST(Serve, SharesTheBytesOfEveryAnswer) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const auto package = std::make_shared<MemoryPackage>(
        Files{{"big.wasm", std::string(1'000, 'w')}, {"a.html", "<p>a</p>"}, {"b.html", "<p>\xFF</p>"}});
    Server server(package, Options{.script = std::string("S")});
    const auto owners = [&](const char *path) {
        const auto r = server.serve("GET", kHttps + path);
        std::vector<const std::string *> out;
        for (const auto &piece : r.body)
            out.push_back(piece.bytes.get());
        return out;
    };
    EXPECT_EQ(owners("big.wasm"), std::vector<const std::string *>{package->file("big.wasm").get()});
    const auto a = owners("a.html"), b = owners("b.html");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1], package->file("a.html").get());
    EXPECT_EQ(b, owners("b.html"));
    EXPECT_EQ(a[0], b[0]) << "one head for every page";
    EXPECT_EQ(server.serve("GET", kHttps + "b.html").text(), with_head("<p>\uFFFD</p>", "S"));
}

} // namespace
} // namespace wemb_apps_sandbox
