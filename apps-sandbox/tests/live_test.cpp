#include "apps-sandbox/live.hpp"

#include "base/hex.hpp"
#include "base/text.hpp"
#include "http/tls.hpp"
#include "media/container.hpp"
#include "runtime/runtime.hpp"
#include "session/tests/account_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <future>
#include <sstream>
#include <thread>

namespace wemb::apps::live {
namespace {

using namespace std::chrono_literals;
using namespace wemb_session::testing;

Request get(std::vector<std::string> path) {
    Request r;
    r.path = std::move(path);
    return r;
}

std::string header(const Seen &s, std::string_view name) {
    for (const auto &[n, v] : s.headers)
        if (wemb_base::equal_ascii_nocase(n, name))
            return v;
    return {};
}

// The apps service beside the account service: apps sessions are numbered "s1", "s2", ...; a test sets
// the replies of the paths below /apps.
struct AppsService {
    std::mutex mutex;
    int sessions = 0;
    double expires_in = 3600;
    std::string valid; // the apps token the service takes now
    std::function<Reply(const Seen &)> answer = [](const Seen &) { return Reply{200, "{}"}; };
    std::shared_ptr<Gate> session_gate;

    Reply session() {
        std::lock_guard lock(mutex);
        valid = "s" + std::to_string(++sessions) + "-apps-session-token";
        Json j{{"token", valid},
               {"expires_at",
                std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
                    expires_in}};
        Reply r{200, j.dump()};
        r.gate = session_gate;
        return r;
    }
    Reply handle(const Seen &s) {
        {
            std::lock_guard lock(mutex);
            if (s.authorization != "Bearer " + valid)
                return Reply{401, R"({"error":{"code":"forbidden","message":"expired"}})"};
        }
        return answer(s);
    }
};

class LiveTest : public ::testing::Test {
protected:
    LiveTest() {
        pki();
        auto c = wemb_http::ClientHttp::create(wemb_http::tls::build_config(), nullptr, nullptr);
        http = std::make_shared<wemb_http::ClientHttp>(std::move(*c));
        server = std::make_unique<TestServer>([this](const Seen &s) {
            if (s.target == "/apps/session" && s.authorization == "Bearer " + accounts_service.access)
                return apps_service.session();
            if (s.target.starts_with("/apps/"))
                return apps_service.handle(s);
            return accounts_service.handle(s);
        });
        base = "https://127.0.0.1:" + std::to_string(server->port());
        accounts.emplace(base, http, store, wemb_session::Device{}, false);
        EXPECT_TRUE(wait(accounts->sign_in(
            "/auth/password", wemb_session::Accounts::fields({{"email", "ann"}, {"password", "pw"}}))));
        apps = LiveApps::create(base + "//", Network{wemb_http::tls::build_config(), nullptr, nullptr},
                                *accounts);
    }

    template <class T> T wait(asio::awaitable<T> task) { return run(rt->executor(), std::move(task)); }
    template <class T> std::future<T> start(asio::awaitable<T> task) {
        return asio::co_spawn(rt->executor(), std::move(task), asio::use_future);
    }
    std::vector<Seen> apps_requests() const {
        std::vector<Seen> out;
        for (auto &s : server->seen())
            if (s.target.starts_with("/apps/") && s.target != "/apps/session")
                out.push_back(s);
        return out;
    }
    std::size_t session_requests() const { return server->count("/apps/session"); }

    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 2);
    AccountService accounts_service;
    AppsService apps_service;
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    std::shared_ptr<wemb_http::ClientHttp> http;
    std::unique_ptr<TestServer> server;
    std::string base;
    std::optional<wemb_session::Accounts> accounts;
    std::shared_ptr<LiveApps> apps;
};

TEST_F(LiveTest, SendsWithTheSessionLanguageAndContext) {
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->base(), base + "/apps");
    apps_service.answer = [](const Seen &) { return Reply{200, R"({"success":true,"seq":4})"}; };
    auto r = wait(apps->write("ctx_1-A", "ctx-token", Json{{"op", "slot.set"}}));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->dump(), R"({"seq":4})");
    const auto seen = apps_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/apps/contexts/ctx_1-A/write");
    EXPECT_EQ(seen[0].authorization, "Bearer s1-apps-session-token");
    EXPECT_EQ(header(seen[0], "Accept-Language"), "ru");
    EXPECT_EQ(header(seen[0], "X-Wemb-Context"), "ctx-token");
    EXPECT_EQ(seen[0].content_type, "application/json");
    EXPECT_EQ(seen[0].body, R"({"op":"slot.set"})");

    // The session is reused; an empty context token is not sent.
    apps_service.answer = [](const Seen &) { return Reply{200, R"({"match":{"id":"m"}})"}; };
    EXPECT_EQ(wait(apps->match_get("c", ""))->dump(), R"({"id":"m"})");
    EXPECT_EQ(header(apps_requests().back(), "X-Wemb-Context"), "");
    EXPECT_EQ(apps_requests().back().method, "GET");
    EXPECT_EQ(session_requests(), 1u);
}

TEST_F(LiveTest, RefusesABadPathBeforeAskingForASession) {
    for (const std::string &id : std::vector<std::string>{"a.b", "a b", "ё", std::string(129, 'a'), ""}) {
        auto r = wait(apps->write(id, std::nullopt, Json::object()));
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), (Refusal{"Неверный адрес приложения.", "unsupported"})) << id;
    }
    EXPECT_EQ(session_requests(), 0u);
    EXPECT_TRUE(wait(apps->write(std::string(128, 'a'), std::nullopt, Json::object())));
}

TEST_F(LiveTest, RenewsTheSessionOnceOn401AndBeforeItExpires) {
    ASSERT_TRUE(wait(apps->match_get("c", std::nullopt)));
    // The service forgets the session: one renewal, one repeat.
    {
        std::lock_guard lock(apps_service.mutex);
        apps_service.valid = "gone";
    }
    auto again = wait(apps->match_get("c", std::nullopt));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(session_requests(), 2u);
    EXPECT_EQ(apps_requests().back().authorization, "Bearer s2-apps-session-token");

    // 401 on both attempts: the refusal comes from the second answer.
    apps_service.answer = [](const Seen &) { return Reply{401, R"({"message":"nope"})"}; };
    auto refused = wait(apps->match_get("c", std::nullopt));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (Refusal{"nope", "internal"}));
    EXPECT_EQ(session_requests(), 3u);

    // A session 59 seconds from its end is renewed first; one 61 seconds away is kept.
    apps_service.answer = [](const Seen &) { return Reply{200, "{}"}; };
    apps_service.expires_in = 59;
    {
        std::lock_guard lock(apps_service.mutex);
        apps_service.valid = "gone";
    }
    ASSERT_TRUE(wait(apps->match_get("c", std::nullopt)));
    const auto before = session_requests();
    ASSERT_TRUE(wait(apps->match_get("c", std::nullopt)));
    EXPECT_EQ(session_requests(), before + 1);
    apps_service.expires_in = 61;
    ASSERT_TRUE(wait(apps->match_get("c", std::nullopt)));
    EXPECT_EQ(session_requests(), before + 2);
    ASSERT_TRUE(wait(apps->match_get("c", std::nullopt)));
    EXPECT_EQ(session_requests(), before + 2);
}

TEST_F(LiveTest, ConcurrentRequestsShareOneSessionRequest) {
    apps_service.session_gate = std::make_shared<Gate>();
    auto a = start(apps->match_get("c", std::nullopt));
    auto b = start(apps->match_get("d", std::nullopt));
    ASSERT_TRUE(wemb_runtime::testing::wait_until([&] { return session_requests() == 1; }));
    wemb_runtime::testing::quiet_for(100ms);
    apps_service.session_gate->open();
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    EXPECT_EQ(session_requests(), 1u);
    for (const auto &s : apps_requests())
        EXPECT_EQ(s.authorization, "Bearer s1-apps-session-token");
}

TEST_F(LiveTest, TurnsFailuresIntoRefusals) {
    struct Case {
        Reply reply;
        Refusal refusal;
    } cases[] = {
        {Reply{404, R"({"error":{"code":"not_found","message":"Нет такого"}})"}, {"Нет такого", "not_found"}},
        {Reply{404, "<html>gone</html>"}, {"Служба приложений недоступна.", "not_found"}},
        {Reply{500, R"({"code":"offline","message":"m"})"}, {"m", "internal"}},
        {Reply{409, R"({"code":"conflict","message":"t"})"}, {"t", "conflict"}},
        {Reply{429, "{}"}, {"Служба приложений недоступна.", "rate_limited"}},
        {Reply{302, "", {}, Reply::Mode::Normal, {}, {{"Location", "https://example.com/"}}},
         {"Служба приложений недоступна.", "internal"}},
        {Reply{200, ""}, {"Служба приложений ответила непонятно.", "internal"}},
        {Reply{200, "", {}, Reply::Mode::Vanish}, {"Нет связи со службой приложений.", "offline"}},
    };
    for (auto &c : cases) {
        apps_service.answer = [&](const Seen &) { return c.reply; };
        auto r = wait(apps->json(get({"x"})));
        ASSERT_FALSE(r) << c.reply.status;
        EXPECT_EQ(r.error(), c.refusal) << c.reply.status << " " << c.reply.body;
    }
    EXPECT_EQ(server->count("https://example.com/"), 0u);

    accounts_service.expire();
    accounts_service.refuse_refresh = true;
    LiveApps::create(base, Network{wemb_http::tls::build_config(), nullptr, nullptr}, *accounts).swap(apps);
    auto no_session = wait(apps->json(get({"x"})));
    ASSERT_FALSE(no_session);
    EXPECT_EQ(no_session.error().code, "internal");
    EXPECT_FALSE(no_session.error().message.empty());

    EXPECT_FALSE(LiveApps::create(
        base, Network{std::unexpected(std::string("no trust store")), nullptr, nullptr}, *accounts));
}

TEST_F(LiveTest, ReadsPagesOfChanges) {
    struct Case {
        const char *body;
        std::size_t changes;
        bool too_long, more;
    } cases[] = {
        {R"({"changes":[{"op":"reset","seq":9}],"more":false})", 1, true, false},
        {R"({"changes":"x"})", 0, false, false},
        {R"({"changes":[{"seq":1},{"seq":2}],"too_long":false,"more":true})", 2, false, true},
        {R"({"too_long":true,"more":"yes"})", 0, true, false},
    };
    for (const auto &c : cases) {
        apps_service.answer = [&](const Seen &) { return Reply{200, c.body}; };
        auto page = wait(apps->changes("c", "t", -5));
        ASSERT_TRUE(page) << c.body;
        EXPECT_EQ(page->changes.size(), c.changes) << c.body;
        EXPECT_EQ(page->too_long, c.too_long) << c.body;
        EXPECT_EQ(page->more, c.more) << c.body;
        EXPECT_EQ(apps_requests().back().target, "/apps/contexts/c/changes?after=0");
    }
}

TEST_F(LiveTest, KeepsTheTokensOutOfTheLog) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    auto logger = std::make_shared<spdlog::logger>("apps-test", sink);
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(logger);
    apps_service.answer = [](const Seen &) { return Reply{200, "", {}, Reply::Mode::Vanish}; };
    auto r = wait(apps->json([] {
        auto r = get({"x"});
        r.query = std::pair<std::string, std::string>{"after", "1"};
        return r;
    }()));
    spdlog::set_default_logger(previous);
    ASSERT_FALSE(r);
    logger->flush();
    const auto text = out.str();
    EXPECT_NE(text.find("apps service"), std::string::npos) << text;
    EXPECT_EQ(text.find("s1-apps-session-token"), std::string::npos) << text;
    EXPECT_EQ(text.find(accounts_service.access), std::string::npos) << text;
}

TEST_F(LiveTest, OpensGrantsReportsAndReadsContexts) {
    struct Case {
        std::function<bool()> call;
        const char *method, *target, *body;
    };
    const std::vector<Case> cases = {
        {[&] { return wait(apps->open("ctx-token")).has_value(); }, "POST", "/apps/open",
         R"({"context_token":"ctx-token"})"},
        {[&] { return wait(apps->open_personal("app_1", "level-2")).has_value(); }, "POST", "/apps/open",
         R"({"app":"app_1","start":"level-2"})"},
        {[&] { return wait(apps->open_personal("app_1", std::nullopt)).has_value(); }, "POST", "/apps/open",
         R"({"app":"app_1"})"},
        {[&] {
             return wait(apps->grant("app_1", {"chat.members", "clipboard"})).has_value();
         },
         "POST", "/apps/app_1/grants", R"({"permissions":["chat.members","clipboard"]})"},
        {[&] { return wait(apps->snapshot("c", "t")).has_value(); }, "GET", "/apps/contexts/c/snapshot", ""},
        {[&] { return wait(apps->report("app_1", "spam")).has_value(); }, "POST", "/apps/app_1/report",
         R"({"reason":"spam"})"},
        {[&] { return wait(apps->erase("c", "t")).has_value(); }, "DELETE", "/apps/contexts/c/mine", ""},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(c.call()) << c.target;
        const auto seen = apps_requests().back();
        EXPECT_EQ(seen.method, c.method) << c.target;
        EXPECT_EQ(seen.target, c.target);
        EXPECT_EQ(seen.body, c.body) << c.target;
    }
    EXPECT_FALSE(wait(apps->grant("a/b", {}))) << "an app id is one path piece";

    // The people of a context: every pair the service gives; a value that is no text spoils the answer.
    apps_service.answer = [](const Seen &) { return Reply{200, R"({"people":{"7":"p1","9":"p2"}})"}; };
    auto people = wait(apps->people("c", "t", {"7", "8"}));
    ASSERT_TRUE(people) << people.error().message;
    EXPECT_EQ(*people, (std::map<std::string, std::string>{{"7", "p1"}, {"9", "p2"}}));
    EXPECT_EQ(apps_requests().back().target, "/apps/contexts/c/people");
    EXPECT_EQ(apps_requests().back().body, R"({"accounts":["7","8"]})");
    for (const char *body : {R"({"people":{"7":1}})", R"({"people":[]})", "{}"}) {
        apps_service.answer = [&](const Seen &) { return Reply{200, body}; };
        auto bad = wait(apps->people("c", "t", {"7"}));
        ASSERT_FALSE(bad) << body;
        EXPECT_EQ(bad.error().code, "internal");
        EXPECT_EQ(bad.error().message, "Служба приложений ответила непонятно.");
    }
}

TEST_F(LiveTest, DownloadsCheckedFilesOnceAndRefusesDamagedOnes) {
    // The SHA-256 of "<p>hi</p>", and a hash that is not that of "app();".
    const std::string page = "<p>hi</p>", script = "app();";
    const std::string page_hash = "0a4735281db700223af63abc387c351f64ea6961a1ef955631df08d96169e772";
    ASSERT_TRUE(matches(page, page_hash)) << "the fixture's digest";
    const std::string script_hash = "8E8A5C3C3F4C1A02A4A6F2E5E2B8D2F1D3E7F3C5B7A9D1E3F5A7B9C1D3E5F7A9";
    std::map<std::string, std::string> served{{page_hash, page}};
    apps_service.answer = [&](const Seen &s) {
        const auto hash = s.target.substr(std::string("/apps/files/").size());
        const auto it = served.find(hash);
        return it == served.end() ? Reply{404, "{}"} : Reply{200, it->second};
    };
    // The same file under two paths, and under its hash in upper case, is fetched once: a spelling of
    // the hash is no other file.
    std::string upper = page_hash;
    for (auto &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    served[upper] = page;
    auto files =
        wait(apps->download({{"index.html", page_hash}, {"copy.html", page_hash}, {"big.html", upper}}));
    ASSERT_TRUE(files) << files.error().message;
    ASSERT_EQ(files->size(), 3u);
    EXPECT_EQ(*files->at("copy.html"), page);
    EXPECT_EQ(files->at("index.html"), files->at("copy.html")) << "the bytes are shared, not copied";
    EXPECT_EQ(files->at("index.html"), files->at("big.html"));
    EXPECT_EQ(server->count("/apps/files/" + page_hash), 1u);
    EXPECT_EQ(server->count("/apps/files/" + upper), 0u);

    // Bytes that do not match their hash fail the download and stay out of the cache; so does a hash
    // of the wrong length.
    struct Bad {
        std::string hash, bytes;
    };
    for (const auto &b : {Bad{script_hash, script}, Bad{page_hash.substr(0, 63), page}}) {
        served[b.hash] = b.bytes;
        auto damaged = wait(apps->download({{"index.html", page_hash}, {"app.js", b.hash}}));
        ASSERT_FALSE(damaged) << b.hash;
        EXPECT_EQ(damaged.error(), (Refusal{"Файл приложения повреждён при загрузке.", "internal"}));
        EXPECT_FALSE(apps->cached(wemb_base::ascii_lower(b.hash)));
        EXPECT_EQ(server->count("/apps/files/" + page_hash), 1u) << "a cached file is not fetched again";
    }
    // A refusal of the service ends the download with it.
    auto missing = wait(apps->download({{"x.js", std::string(64, 'a')}}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "not_found");
}

std::string digest_of(std::string_view bytes) {
    const auto sum =
        wemb_media::Sha256::of(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    return wemb_base::hex::encode(std::string_view(reinterpret_cast<const char *>(sum->data()), sum->size()));
}

TEST_F(LiveTest, DownloadsStopAtTheirLimits) {
    const DownloadLimits limits{.file = 1'024, .package = 2'560, .files = 4, .cache = 3'000};
    auto small =
        LiveApps::create(base, Network{wemb_http::tls::build_config(), nullptr, nullptr}, *accounts, limits);
    std::mutex mutex;
    std::map<std::string, Reply> served;
    apps_service.answer = [&](const Seen &s) {
        std::lock_guard lock(mutex);
        const auto it = served.find(s.target.substr(std::string("/apps/files/").size()));
        return it == served.end() ? Reply{404, "{}"} : it->second;
    };
    const auto file = [&](std::size_t size, char fill, Reply::Mode mode = Reply::Mode::Normal) {
        const std::string bytes(size, fill);
        std::lock_guard lock(mutex);
        return served.emplace(digest_of(bytes), Reply{200, bytes, {}, mode}).first->first;
    };
    const auto fetched = [&](const std::string &hash) { return server->count("/apps/files/" + hash); };
    const Refusal too_large{"Приложение слишком большое.", "too_large"};

    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files;
        std::optional<Refusal> refusal;
    } cases[] = {
        {"a file of exactly the limit", {{"a.js", file(1'024, 'a')}}, std::nullopt},
        // Declared longer: refused on the declared length, before the body (which breaks off).
        {"a declared length over the limit", {{"b.js", file(1'025, 'b', Reply::Mode::BreakOff)}}, too_large},
        {"a body without a declared length over the limit",
         {{"c.js", file(1'025, 'c', Reply::Mode::Chunked)}},
         too_large},
        {"files that together pass the package's limit",
         {{"d.js", file(1'000, 'd')}, {"e.js", file(1'000, 'e')}, {"f.js", file(1'000, 'f')}},
         too_large},
        {"more files than a package may have",
         {{"1", file(1, '1')},
          {"2", file(1, '2')},
          {"3", file(1, '3')},
          {"4", file(1, '4')},
          {"5", file(1, '5')}},
         too_large},
        {"a hash that is no digest",
         {{"g.js", "abc"}},
         Refusal{"Файл приложения повреждён при загрузке.", "internal"}},
    };
    for (const auto &c : cases) {
        auto got = wait(small->download(c.files));
        if (!c.refusal) {
            EXPECT_TRUE(got) << c.what << ": " << got.error().message;
            continue;
        }
        ASSERT_FALSE(got) << c.what;
        EXPECT_EQ(got.error(), *c.refusal) << c.what;
        EXPECT_FALSE(small->cached(c.files.back().second)) << c.what;
    }
    EXPECT_EQ(fetched(cases[4].files.back().second), 0u) << "a package with too many files fetches nothing";
    // Spellings of one hash in other letter cases are one file, fetched and counted once: three of
    // 1,000 bytes stay within the package's 2,560.
    const auto once = file(1'000, 'o');
    std::string shouted = wemb_base::ascii_lower(once), mixed = once;
    for (auto &c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::size_t i = 0; i < mixed.size(); i += 2)
        mixed[i] = shouted[i];
    auto spelled = wait(small->download({{"a", once}, {"b", shouted}, {"c", mixed}}));
    ASSERT_TRUE(spelled) << spelled.error().message;
    EXPECT_EQ(spelled->at("a"), spelled->at("c"));
    EXPECT_EQ(fetched(once) + fetched(shouted) + fetched(mixed), 1u);
    EXPECT_EQ(fetched("abc"), 0u);
    // The program's own bound: a file of more than 8 MiB.
    auto huge = wait(apps->download({{"huge.wasm", file(8 * 1024 * 1024 + 1, 'h', Reply::Mode::BreakOff)}}));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), too_large);

    // The cache keeps its bound and lets the least recently used go first.
    const auto x = file(1'000, 'x'), y = file(1'000, 'y'), z = file(1'000, 'z');
    ASSERT_TRUE(wait(small->download({{"x", x}, {"y", y}})));
    EXPECT_TRUE(small->cached(x));
    ASSERT_TRUE(wait(small->download({{"z", z}})));
    EXPECT_TRUE(small->cached(x));
    EXPECT_TRUE(small->cached(z));
    EXPECT_FALSE(small->cached(y));
}

// A hostile service's answers: nested 100,000 deep (about 200 KB) where the client reads an app's
// description, in a refusal's body, or longer than the client reads whole. Each is refused, and nothing
// of that depth is built.
TEST_F(LiveTest, RefusesAnswersNestedTooDeepOrTooLong) {
    const auto nest = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const auto opened = [](const std::string &manifest) {
        return R"({"context":{"id":"c"},"app":{"id":"a","name":"n","version":{"number":1,"files":[],)"
               R"("manifest":)" +
               manifest + "}}}";
    };
    const Refusal unclear{"Служба приложений ответила непонятно.", "internal"};
    const std::size_t bound = 8 * 1024 * 1024;
    struct Case {
        const char *what;
        Reply reply;
        std::optional<Refusal> refusal;
    } cases[] = {
        {"an app's description nested 100,000 deep", Reply{200, opened(nest(100'000))}, unclear},
        {"one nested as deep as a page's values may be", Reply{200, opened(nest(100))}, std::nullopt},
        {"a refusal nested 30,000 deep", Reply{409, R"({"code":"conflict","x":)" + nest(30'000) + "}"},
         Refusal{"Служба приложений недоступна.", "internal"}},
        {"an answer declared longer than the bound",
         Reply{200, std::string(bound + 1, ' '), {}, Reply::Mode::BreakOff}, unclear},
        {"an answer longer than the bound, its length not declared",
         Reply{200, std::string(bound + 65'536, ' '), {}, Reply::Mode::Chunked}, unclear},
    };
    for (const auto &c : cases) {
        apps_service.answer = [&](const Seen &) { return c.reply; };
        auto r = wait(apps->open("t"));
        if (!c.refusal) {
            ASSERT_TRUE(r) << c.what << ": " << r.error().message;
            EXPECT_TRUE(parse_opened(*r)) << c.what;
            continue;
        }
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), *c.refusal) << c.what;
    }
}

TEST(LiveStream, HintsOfLines) {
    struct Case {
        std::string line;
        std::optional<Hint> hint;
    };
    const std::vector<Case> cases = {
        {R"(data: {"seq":7})", Seq{7}},
        {"data:{\"seq\":7}\r", Seq{7}},
        {R"(data: {"seq":1.5,"match":3})", Match{3}},
        {R"(data: {"seq":9223372036854775808,"match":-1})", Match{-1}},
        {R"(data: {"present":["a","b","a"]})", Present{{"a", "b"}}},
        {R"(data: {"present":[]})", Present{}},
        {R"(data: {"present":["a",""]})", std::nullopt},
        {"data: {\"present\":[\"" + std::string(65, 'x') + "\"]}", std::nullopt},
        {R"(data: [1])", std::nullopt},
        {R"(data: {"seq":"7"})", std::nullopt},
        {R"(event: {"seq":7})", std::nullopt},
        {"data: {\"seq\":7,\"x\":\"\xff\"}", std::nullopt},
        {"data: {\"seq\":7,\"x\":" + std::string(30'000, '[') + std::string(30'000, ']') + "}", std::nullopt},
        {"data", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hint_of(c.line), c.hint) << c.line;
    std::vector<std::string> many;
    for (int i = 0; i < 101; ++i)
        many.push_back("p" + std::to_string(i));
    EXPECT_FALSE(hint_of("data: " + Json{{"present", many}}.dump())) << "at most 100 present";
    many.pop_back();
    EXPECT_TRUE(hint_of("data: " + Json{{"present", many}}.dump()));

    // Lines run across chunks, keep their first 65,536 bytes, and a last one without LF is dropped.
    Lines lines;
    std::vector<std::string> got;
    const auto keep = [&](std::string_view line) {
        got.emplace_back(line);
        return true;
    };
    EXPECT_TRUE(lines.feed("da", keep));
    EXPECT_TRUE(lines.feed("ta: 1\n\nda", keep));
    EXPECT_TRUE(lines.feed(std::string(70'000, 'x') + "\nrest", keep));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "data: 1");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2].size(), 65'536u);
    EXPECT_TRUE(got[2].starts_with("daxx"));
    EXPECT_FALSE(lines.feed("\nnext\n", [](std::string_view) { return false; })) << "no one listens";
}

TEST_F(LiveTest, ReadsTheLiveStreamUntilItEndsOrNoOneListens) {
    apps_service.answer = [](const Seen &) {
        return Reply{200, ": hello\nevent: change\ndata: {\"seq\":3}\r\ndata: {\"present\":[\"a\"]}\n"
                          "data: {\"match\":2}\ndata: {\"seq\":9}"};
    };
    std::vector<Hint> hints;
    auto heard = wait(apps->live("ctx", "t", [&](Hint h) {
        hints.push_back(std::move(h));
        return true;
    }));
    ASSERT_TRUE(heard) << heard.error().message;
    EXPECT_TRUE(*heard);
    EXPECT_EQ(hints, (std::vector<Hint>{Seq{3}, Present{{"a"}}, Match{2}})) << "the last line had no LF";
    EXPECT_EQ(apps_requests().back().target, "/apps/contexts/ctx/live");
    EXPECT_EQ(header(apps_requests().back(), "X-Wemb-Context"), "t");

    hints.clear();
    heard = wait(apps->live("ctx", "t", [&](Hint h) {
        hints.push_back(std::move(h));
        return false;
    }));
    ASSERT_TRUE(heard);
    EXPECT_EQ(hints.size(), 1u) << "reading stops once no one listens";

    apps_service.answer = [](const Seen &) { return Reply{200, ": nothing yet\n"}; };
    heard = wait(apps->live("ctx", "t", [](Hint) { return true; }));
    ASSERT_TRUE(heard);
    EXPECT_FALSE(*heard);

    struct Failure {
        Reply reply;
        const char *code;
    } failures[] = {
        {Reply{403, R"({"error":{"code":"forbidden","message":"no"}})"}, "forbidden"},
        {Reply{200, "data: {\"seq\":1}\n" + std::string(4096, ':'), {}, Reply::Mode::BreakOff}, "offline"},
    };
    for (const auto &f : failures) {
        apps_service.answer = [&](const Seen &) { return f.reply; };
        heard = wait(apps->live("ctx", "t", [](Hint) { return true; }));
        ASSERT_FALSE(heard) << f.code;
        EXPECT_EQ(heard.error().code, f.code);
    }
}

// A normal service's hint of under 40 bytes, on a stream that then stays open, is heard at once; and while
// `ready` holds the reading up, what the service sends meanwhile is not read.
TEST_F(LiveTest, HearsASmallHintAtOnceAndReadsOnOnlyWhenReady) {
    using Clock = std::chrono::steady_clock;
    const std::string hint = "data: {\"present\":[\"p-ira\",\"u-self\"]}\n";
    ASSERT_EQ(hint.size(), 37u);
    std::atomic<Clock::rep> answered{0};
    apps_service.answer = [&](const Seen &) {
        answered = Clock::now().time_since_epoch().count();
        // The first half goes at once, the rest after a second and a half.
        return Reply{200, hint + std::string(hint.size(), ':'), {}, Reply::Mode::Stall, 1500ms};
    };
    std::optional<Clock::time_point> heard_at;
    auto heard = wait(apps->live("ctx", "t", [&](Hint h) {
        if (!heard_at)
            heard_at = Clock::now();
        EXPECT_EQ(h, Hint(Present{{"p-ira", "u-self"}}));
        return true;
    }));
    ASSERT_TRUE(heard) << heard.error().message;
    ASSERT_TRUE(heard_at);
    EXPECT_LE(*heard_at - Clock::time_point(Clock::duration(answered.load())), 100ms);

    // 2,000 hints in one answer; the taker is behind from the first piece it hears.
    std::string many;
    for (int i = 0; i < 2'000; ++i)
        many += "data: {\"seq\":" + std::to_string(i) + "}" + std::string(1000, ' ') + "\n";
    apps_service.answer = [&](const Seen &) { return Reply{200, many}; };
    std::atomic<int> count{0};
    std::atomic<bool> held{true};
    auto reading = start(apps->live(
        "ctx", "t",
        [&](Hint) {
            ++count;
            return true;
        },
        [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor);
            while (held) {
                timer.expires_after(5ms);
                co_await timer.async_wait(asio::use_awaitable);
            }
        }));
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(count.load(), 0);
    EXPECT_LT(count.load(), 1'000) << "read on while the taker was behind";
    held = false;
    ASSERT_EQ(reading.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(reading.get());
    EXPECT_EQ(count.load(), 2'000);
}

TEST(ParseOpened, ReadsTheOpenAnswer) {
    const auto full = Json::parse(R"({"context":{"id":"c1"},"app":{"id":"a","name":"N","link":"https://x/y",
        "official":true,"version":{"number":-3,"manifest":{"m":1},"files":[{"path":"index.html","hash":"h1"}]}},
        "needs_consent":[1,"chat.members"],"app_user":"u","launch_token":"lt","snapshot":{"success":true,"seq":2}})");
    const auto o = parse_opened(full);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->context, "c1");
    EXPECT_EQ(o->kind, "chat");
    EXPECT_EQ(o->number, -3);
    EXPECT_TRUE(o->official);
    EXPECT_EQ(o->link, "https://x/y");
    EXPECT_EQ(o->needs_consent, (std::vector<std::string>{"chat.members"}));
    EXPECT_EQ(o->files, (std::vector<std::pair<std::string, std::string>>{{"index.html", "h1"}}));
    EXPECT_EQ(o->snapshot->dump(), R"({"seq":2})");
    EXPECT_EQ(o->manifest.dump(), R"({"m":1})");

    const auto changed = [&](auto edit) {
        Json j = full;
        edit(j);
        return parse_opened(j);
    };
    EXPECT_FALSE(changed([](Json &j) { j["app"]["version"]["files"][0].erase("hash"); }));
    EXPECT_FALSE(changed([](Json &j) { j["app"]["version"]["number"] = 1.5; }));
    EXPECT_FALSE(changed([](Json &j) { j.erase("context"); }));
    EXPECT_FALSE(changed([](Json &j) { j["app"].erase("name"); }));
    EXPECT_FALSE(changed([](Json &j) { j["app"]["link"] = "http://x/y"; })->link);
    // The consent asked for is bounded where it is read: 32 permissions of 64 bytes at most.
    std::vector<std::string> asked(32, std::string(64, 'p'));
    EXPECT_TRUE(changed([&](Json &j) { j["needs_consent"] = asked; }));
    asked.push_back("x");
    EXPECT_FALSE(changed([&](Json &j) { j["needs_consent"] = asked; }));
    EXPECT_FALSE(changed([](Json &j) { j["needs_consent"] = Json::array({std::string(65, 'p')}); }));
    const auto bare = changed([](Json &j) {
        j["context"]["kind"] = 5;
        j["app"]["official"] = "yes";
        j["app"]["version"].erase("manifest");
        j.erase("needs_consent");
        j["snapshot"] = 1;
    });
    EXPECT_EQ(bare->kind, "chat");
    EXPECT_FALSE(bare->official);
    EXPECT_TRUE(bare->manifest.is_null());
    EXPECT_TRUE(bare->needs_consent.empty());
    EXPECT_FALSE(bare->snapshot);
}

} // namespace
} // namespace wemb::apps::live
