// The server route against real HTTPS servers on loopback probed by the account client's prober, and
// the route follower with its saved-choice file.

#include "base/text.hpp"
#include "http/client.hpp"
#include "http/tests/certs.hpp"
#include "http/tls.hpp"
#include "net/follower.hpp"
#include "net/log.hpp"
#include "net/route.hpp"
#include "peers/ping_server.hpp"
#include "runtime/runtime.hpp"
#include "runtime/tests/support.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace wemb_net::route {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::PingServer;
using Answer = PingServer::Answer;

struct Pki {
    wemb_http::testing::KeyPair ca = wemb_http::testing::make_ca("wemb test CA");
    wemb_http::testing::KeyPair server =
        wemb_http::testing::make_server_cert(ca, {"localhost"}, {"127.0.0.1"});
    Pki() { setenv("SSL_CERT_FILE", wemb_http::testing::write_temp("route-ca.pem", ca.cert_pem).c_str(), 1); }
};
const Pki &pki() {
    static Pki p;
    return p;
}

using wemb_runtime::testing::co_quiet_for;
using wemb_runtime::testing::eventually;

// The body runs on one strand, with the route's tasks and the choices it starts: between two of its
// waits nothing else of the route runs.
template <class T> T run(std::function<asio::awaitable<T>()> body, std::chrono::seconds limit = 30s) {
    wemb_runtime::Runtime rt("core", 2);
    return wemb_runtime::testing::block_on(rt.make_strand(), body(), limit);
}

PingServer::Script always(unsigned status, std::chrono::milliseconds delay = 0ms) {
    return [=](int) { return Answer{status, delay}; };
}
PingServer::Script in_turn(std::vector<Answer> answers) {
    return [=](int n) {
        return answers[std::min<std::size_t>(static_cast<std::size_t>(n), answers.size() - 1)];
    };
}

// Names only, as in production; the probe below sends them to the loopback servers.
Hosts test_hosts() {
    return {{"api.test", "api2.test"}, "front.test", "direct.test", {"rtc.test"}, "/livekit", "/ping"};
}

// Limits that a probe on a loaded machine keeps well within; a test that needs a window to pass moves
// the route's record of its last choice back instead of waiting it out.
Timing fast() {
    Timing t;
    t.direct_probe = 2s;
    t.front_probe = 1min;
    t.moved_wait = 10s;
    t.quiet = 1min;
    return t;
}

// The last choice as if it had ended `ago`; gives that moment.
Clock::time_point chosen_ago(Route &route, Clock::duration ago) {
    auto st = route.state();
    st->chosen_at = Clock::now() - ago;
    return *st->chosen_at;
}

asio::awaitable<bool> probe_via(Probe real, std::string url, Clock::duration limit) {
    co_return co_await real(std::move(url), limit);
}

// The direct host and the front host, each a real HTTPS server, and the prober that reaches them.
struct Servers {
    Servers(PingServer::Script direct_script, PingServer::Script front_script)
        : direct(pki().server, std::move(direct_script)), front(pki().server, std::move(front_script)) {}

    Probe probe() const {
        auto real = wemb_http::probe(wemb_http::tls::client_config(),
                                     [](std::string_view) { return std::optional<std::string>(); });
        EXPECT_TRUE(real) << real.error();
        const std::string direct_to = "https://127.0.0.1:" + std::to_string(direct.port()) + "/";
        const std::string front_to = "https://localhost:" + std::to_string(front.port()) + "/";
        return [real = *real, direct_to, front_to](std::string url, Clock::duration limit) {
            for (auto [from, to] : {std::pair<std::string, std::string>{"https://direct.test/", direct_to},
                                    std::pair<std::string, std::string>{"https://front.test/", front_to}})
                if (url.starts_with(from))
                    url = to + url.substr(from.size());
            return probe_via(real, std::move(url), limit);
        };
    }

    // Both saw exactly this many probes.
    bool saw(int direct_probes, int front_probes) const {
        return direct.count() == direct_probes && front.count() == front_probes;
    }

    PingServer direct;
    PingServer front;
};

class RouteTest : public ::testing::Test {
protected:
    void SetUp() override { pki(); }
};

TEST(RouteUrl, RewritesForTheWayInForce) {
    const Hosts &h = Hosts::defaults();
    EXPECT_EQ(h.front, h.api[0]);
    const std::string api = h.api[0], direct = h.direct, front = h.front, rtc = h.rtc[0];
    struct Case {
        Way way;
        std::string in;
        std::string out; // empty: unchanged
    };
    const Case cases[] = {
        {Way::Direct, "https://" + api + "/auth/refresh", "https://" + direct + "/auth/refresh"},
        {Way::Direct, "https://" + api + ":8443/auth/refresh?x=1",
         "https://" + direct + ":8443/auth/refresh?x=1"},
        {Way::Direct, "wss://" + wemb_base::ascii_upper(h.api[1]) + "/socket", "wss://" + direct + "/socket"},
        {Way::Direct, "https://" + direct + "/ping", ""},
        {Way::Direct, "wss://" + rtc + ":7880/rtc?t=1", ""},
        {Way::Cloudflare, "https://" + api + "/auth/refresh", ""},
        {Way::Cloudflare, "wss://" + wemb_base::ascii_upper(direct) + ":444/socket?a=b",
         "wss://" + front + ":444/socket?a=b"},
        {Way::Cloudflare, "wss://" + rtc + ":7880/rtc?access_token=t",
         "wss://" + front + "/livekit/rtc?access_token=t"},
        {Way::Cloudflare, "https://" + h.rtc[1] + "/", "https://" + front + "/livekit/"},
        {Way::Direct, "https://other.example/x", ""},
        {Way::Cloudflare, "https://other.example/x", ""},
        {Way::Direct, "not a url", ""},
        {Way::Cloudflare, " wss://" + direct + "/s", ""},
        {Way::Direct, "mailto:someone@" + api, ""},
        {Way::Cloudflare, "https:///" + direct, ""},
    };
    Route route;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        const std::string want = c.out.empty() ? c.in : c.out;
        EXPECT_EQ(rewrite(h, c.way, c.in), want);
        route.state()->current = c.way;
        EXPECT_EQ(route.url(c.in), want);
    }
    EXPECT_TRUE(route.handles("https://" + wemb_base::ascii_upper(api) + "/x"));
    EXPECT_TRUE(route.handles("wss://" + rtc + ":1/"));
    EXPECT_TRUE(route.handles_host(wemb_base::ascii_upper(h.rtc[1])));
    for (const std::string url : {"https://other.example/", "not a url", "mailto:x", "https:///x"})
        EXPECT_FALSE(route.handles(url)) << url;
}

TEST_F(RouteTest, EveryOutcomeOfTheChoice) {
    // Answers after a minute are never in time: the front's limit is a minute and the run's hang guard
    // half of that, so a choice that waited for one fails the test.
    const Answer ok{200}, bad{500}, never{200, 1min};
    struct Case {
        const char *name;
        std::vector<Answer> direct;
        Answer front;
        Way fallback;
        Way want;
    };
    const Case cases[] = {
        {"all direct probes answer", {ok}, ok, Way::Cloudflare, Way::Direct},
        {"direct answers while the front has not", {ok}, never, Way::Cloudflare, Way::Direct},
        {"two of three direct probes answer", {ok, bad, ok}, ok, Way::Direct, Way::Cloudflare},
        {"direct fails first, the front answers later", {bad}, {200, 400ms}, Way::Direct, Way::Cloudflare},
        {"the front answers first, direct later", {{200, 400ms}}, ok, Way::Cloudflare, Way::Direct},
        {"direct probes time out", {never}, ok, Way::Direct, Way::Cloudflare},
        {"both fail, direct stays", {bad}, {503}, Way::Direct, Way::Direct},
        {"both fail, cloudflare stays", {bad}, {404}, Way::Cloudflare, Way::Cloudflare},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Servers s(in_turn(c.direct), always(c.front.status, c.front.delay));
        Way got = run<Way>([&]() { return choose(test_hosts(), s.probe(), c.fallback, fast()); });
        EXPECT_EQ(got, c.want);
        // A probe that times out may do so before its request reaches the server.
        if (c.direct.front().delay < fast().direct_probe) {
            EXPECT_EQ(s.direct.count(), 3);
        } else {
            EXPECT_LE(s.direct.count(), 3);
        }
        // A direct way that wins drops the front probe, sometimes before it reaches its server.
        if (c.want == Way::Direct) {
            EXPECT_LE(s.front.count(), 1);
        } else {
            EXPECT_EQ(s.front.count(), 1);
        }
        for (const auto &r : s.direct.requests())
            EXPECT_EQ(r.target + " " + r.cache_control, "/ping no-store");
        for (const auto &r : s.front.requests())
            EXPECT_EQ(r.target + " " + r.cache_control, "/ping no-store");
    }
}

TEST_F(RouteTest, ConcurrentAskersShareOneChoice) {
    Servers s(always(500), always(200));
    s.front.hold(); // the choice runs until the test lets the front answer
    Route route(test_hosts(), fast());
    std::atomic<int> saves = 0;
    route.configure(s.probe(), Memory{[] { return std::optional<Way>(); },
                                      [&](Way w) {
                                          EXPECT_EQ(w, Way::Cloudflare);
                                          ++saves;
                                      }});
    auto reader = route.changes.subscribe();
    const auto version = reader.seen_version();

    auto ways = run<std::vector<Way>>([&]() -> asio::awaitable<std::vector<Way>> {
        auto ex = co_await asio::this_coro::executor;
        auto a = wemb_runtime::spawn(ex, route.run(true));
        auto b = wemb_runtime::spawn(ex, route.run(false));
        auto c = wemb_runtime::spawn(ex, route.run(true));
        EXPECT_TRUE(co_await eventually([&] { return route.choosing(); }));
        // A caller of moved() waits for the doubted choice, then gets the new way's address. The front
        // answers only once this body waits: moved() takes the choice before anything else runs.
        s.front.release();
        auto moved = co_await route.moved("https://api.test/auth");
        EXPECT_EQ(moved, "https://api.test/auth") << "cloudflare leaves API addresses alone";
        std::vector<Way> out;
        for (auto *h : {&a, &b, &c}) {
            auto w = co_await h->join();
            out.push_back(w ? *w : Way::Direct);
        }
        co_return out;
    });
    EXPECT_EQ(ways, (std::vector<Way>{Way::Cloudflare, Way::Cloudflare, Way::Cloudflare}));
    EXPECT_TRUE(s.saw(3, 1)) << s.direct.count() << " " << s.front.count();
    EXPECT_EQ(saves, 3) << "saved once per caller";
    reader.get();
    EXPECT_EQ(reader.seen_version() - version, 1u) << "published once";
    auto st = route.state();
    EXPECT_EQ(st->current, Way::Cloudflare);
    EXPECT_TRUE(st->known && st->settled && st->chosen_at);
    EXPECT_FALSE(st->choosing);
}

TEST_F(RouteTest, MovedWaitsWithinItsBoundAndOnlyForServedAddresses) {
    Servers s(always(500), always(200));
    s.front.hold(); // the choice lasts until the front is released
    Timing t = fast();
    t.moved_wait = 300ms;
    Route route(test_hosts(), t);
    route.configure(s.probe(), Memory{});
    // Callers that would wait a minute if they waited at all.
    Timing patient = fast();
    patient.moved_wait = 1min;
    Route idle(test_hosts(), patient);
    idle.configure(s.probe(), Memory{});
    run<bool>([&]() -> asio::awaitable<bool> {
        auto ex = co_await asio::this_coro::executor;
        auto choice = wemb_runtime::spawn(ex, route.run(true));
        EXPECT_TRUE(co_await eventually([&] { return route.choosing(); }));

        // A caller that gives up after its bound is back while the choice still runs.
        auto t0 = Clock::now();
        EXPECT_EQ(co_await route.moved("https://api.test/x"), "https://direct.test/x");
        EXPECT_GE(Clock::now() - t0, 250ms);
        EXPECT_TRUE(route.choosing()) << "the caller waited for the whole choice";

        EXPECT_EQ(co_await route.moved("https://other.test/x"), "https://other.test/x");
        EXPECT_TRUE(route.choosing()) << "an address the route does not serve waited";

        s.front.release();
        auto w = co_await choice.join();
        EXPECT_EQ(w.value_or(Way::Direct), Way::Cloudflare);
        EXPECT_EQ(co_await route.moved("wss://direct.test/socket"), "wss://front.test/socket");

        // Unsettled, with no choice running: nothing to wait for (the run's guard is half the bound).
        EXPECT_FALSE(idle.state()->settled);
        EXPECT_EQ(co_await idle.moved("wss://direct.test/socket"), "wss://direct.test/socket");
        co_return true;
    });
}

TEST_F(RouteTest, FailureReportsAreDamped) {
    Servers s(always(500), always(503));
    Route route(test_hosts(), fast());
    run<bool>([&]() -> asio::awaitable<bool> {
        auto ex = co_await asio::this_coro::executor;
        // Not configured: no probing at all. failed() is what a report starts; awaited here, its end
        // is known.
        EXPECT_EQ(co_await route.run(true), Way::Direct);
        co_await route.failed();
        EXPECT_TRUE(s.saw(0, 0));

        route.configure(s.probe(), Memory{});
        route.report("https://other.test/x", ex); // not ours
        route.report("https://api.test/x", ex);
        EXPECT_TRUE(co_await eventually([&] { return route.choosing(); }));
        route.report("https://rtc.test/x", ex); // joins the choice in progress
        EXPECT_TRUE(co_await eventually([&] { return !route.choosing() && route.state()->chosen_at; }));
        EXPECT_TRUE(s.saw(3, 1)) << s.direct.count() << " " << s.front.count();
        // Both sides failed: the way stays, but the choice counts as made.
        EXPECT_EQ(route.way(), Way::Direct);

        co_await route.failed();
        EXPECT_FALSE(route.choosing());
        EXPECT_TRUE(s.saw(3, 1)) << "a report within the quiet window starts nothing";

        const auto before = chosen_ago(route, fast().quiet);
        route.report("https://direct.test/x", ex);
        // Once the outcome is recorded the reporting task has ended: nothing is left running.
        EXPECT_TRUE(co_await eventually(
            [&] { return s.saw(6, 2) && !route.choosing() && route.state()->chosen_at > before; }));
        co_return true;
    });
}

TEST_F(RouteTest, ConfigureAppliesTheSavedWayOnlyBeforeAChoice) {
    Servers s(always(200), always(200));
    Route route(test_hosts(), fast());
    auto reader = route.changes.subscribe();
    std::vector<Way> saved;
    std::mutex m;
    auto memory = [&](std::optional<Way> load) {
        return Memory{[load] { return load; },
                      [&](Way w) {
                          std::lock_guard lock(m);
                          saved.push_back(w);
                      }};
    };

    route.configure(s.probe(), memory(Way::Cloudflare));
    EXPECT_EQ(route.way(), Way::Cloudflare);
    EXPECT_TRUE(route.state()->known);
    EXPECT_FALSE(route.state()->settled);
    EXPECT_EQ(reader.select_take(), std::optional<bool>(true));
    EXPECT_EQ(route.url("https://direct.test/s"), "https://front.test/s");

    EXPECT_EQ(run<Way>([&] { return route.run(false); }), Way::Direct);
    EXPECT_EQ(reader.select_take(), std::optional<bool>(true)) << "a change of way is published";

    route.configure(s.probe(), memory(Way::Cloudflare));
    EXPECT_EQ(route.way(), Way::Direct) << "a saved way never overrides a choice";
    EXPECT_FALSE(reader.select_take());

    EXPECT_EQ(run<Way>([&] { return route.run(true); }), Way::Direct);
    EXPECT_FALSE(reader.select_take()) << "an unchanged way is saved but not published";
    EXPECT_EQ(saved, (std::vector<Way>{Way::Direct, Way::Direct}));

    // The saved way is published even when it is the way in force already.
    Route fresh(test_hosts(), fast());
    auto fresh_reader = fresh.changes.subscribe();
    fresh.configure(s.probe(), memory(Way::Direct));
    EXPECT_EQ(fresh_reader.select_take(), std::optional<bool>(true));
}

using wemb_runtime::testing::TempDir;

void write_file(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}
std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(RouteFile, WhatReadsAsASavedWay) {
    TempDir dir;
    const fs::path file = dir.path() / kRouteFile;
    struct Case {
        std::string content;
        std::optional<Way> want;
    };
    const Case cases[] = {
        {"direct", Way::Direct},
        {"cloudflare", Way::Cloudflare},
        {"cloudflare\n", Way::Cloudflare},
        {"  cloudflare \r\n", Way::Cloudflare},
        {"Cloudflare", std::nullopt},
        {"cloudflare.", std::nullopt},
        {"", std::nullopt},
        {"direct\ncloudflare", std::nullopt},
        {std::string("\xff\xfe\0cloudflare", 13), std::nullopt},
        {std::string(4096, 'x'), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content.substr(0, 20));
        write_file(file, c.content);
        EXPECT_EQ(file_memory(file).load(), c.want);
    }
    fs::remove(file);
    EXPECT_EQ(file_memory(file).load(), std::nullopt) << "no file";
    fs::create_directory(file);
    EXPECT_EQ(file_memory(file).load(), std::nullopt) << "a folder in its place";
    EXPECT_EQ(file_memory(std::nullopt).load(), std::nullopt) << "no server folder";
}

TEST(RouteFile, SavingReplacesTheWholeFile) {
    TempDir dir;
    const fs::path file = dir.path() / "a" / "b" / kRouteFile;
    auto memory = file_memory(file);
    memory.save(Way::Cloudflare);
    EXPECT_EQ(read_file(file), "cloudflare");
    memory.save(Way::Direct);
    EXPECT_EQ(read_file(file), "direct");
    memory.save(Way::Direct);
    EXPECT_EQ(read_file(file), "direct");
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
    // The choice is the user's own, whatever the umask: the folders made and the file are closed to others.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir.path() / "a").permissions() & fs::perms::all, fs::perms::owner_all);

    // A folder that cannot be made: nothing happens, nothing is thrown.
    write_file(dir.path() / "plain", "x");
    file_memory(dir.path() / "plain" / kRouteFile).save(Way::Direct);
    EXPECT_EQ(read_file(dir.path() / "plain"), "x");
    file_memory(std::nullopt).save(Way::Direct);
}

// A system proxy that the test sets.
struct FakeProxy {
    std::mutex m;
    std::optional<std::string> value;
    void set(std::optional<std::string> v) {
        std::lock_guard lock(m);
        value = std::move(v);
    }
    std::function<std::optional<std::string>()> reader() {
        return [this] {
            std::lock_guard lock(m);
            return value;
        };
    }
};

Pace pace(FakeProxy &proxy, Clock::duration tick = 100ms) {
    Pace p;
    p.tick = tick;
    p.proxy_address = proxy.reader();
    return p;
}

// Stops the follower once no choice runs, so that nothing is left on the runtime.
asio::awaitable<void> stop(Route &route, std::optional<wemb_runtime::JoinHandle<void>> &follower) {
    EXPECT_TRUE(co_await eventually([&] { return !route.choosing(); }));
    follower->abort();
    co_await follower->join();
}

TEST_F(RouteTest, FollowerStartsFromTheSavedWayAndKeepsTheFileCurrent) {
    Servers s(always(200), always(503));
    s.direct.hold(); // the first choice runs until the test lets the direct host answer
    TempDir dir;
    const fs::path file = dir.path() / kRouteFile;
    write_file(file, "cloudflare\n");
    Route route(test_hosts(), fast());
    FakeProxy proxy;
    run<bool>([&]() -> asio::awaitable<bool> {
        auto follower = follow(route, s.probe(), file, co_await asio::this_coro::executor, pace(proxy));
        EXPECT_TRUE(follower.has_value());
        EXPECT_EQ(route.way(), Way::Cloudflare);
        // The first choice runs, but the saved way is settled: nobody waits for it.
        EXPECT_TRUE(co_await eventually([&] { return route.choosing(); }));
        EXPECT_EQ(co_await route.moved("wss://direct.test/s"), "wss://front.test/s");
        EXPECT_FALSE(route.state()->chosen_at.has_value()) << "the caller waited for the choice";

        s.direct.release();
        EXPECT_TRUE(co_await eventually([&] { return route.state()->chosen_at.has_value(); }));
        EXPECT_EQ(route.way(), Way::Direct);
        EXPECT_TRUE(co_await eventually([&] { return read_file(file) == "direct"; }));
        co_await stop(route, follower);
        co_return true;
    });
}

TEST_F(RouteTest, FollowerWithoutSavedWayMakesCallersWaitForTheFirstChoice) {
    Servers s(always(500), always(200));
    s.front.hold();
    TempDir dir;
    const fs::path file = dir.path() / "server" / kRouteFile;
    Route route(test_hosts(), fast());
    FakeProxy proxy;
    run<bool>([&]() -> asio::awaitable<bool> {
        auto follower = follow(route, s.probe(), file, co_await asio::this_coro::executor, pace(proxy));
        EXPECT_TRUE(co_await eventually([&] { return route.choosing(); }));
        // moved() takes the running choice before the front's answer can be handled; only a caller
        // that waited for it gets the cloudflare way's address.
        s.front.release();
        EXPECT_EQ(co_await route.moved("wss://direct.test/s"), "wss://front.test/s");
        EXPECT_TRUE(co_await eventually([&] { return read_file(file) == "cloudflare"; }));
        co_await stop(route, follower);
        co_return true;
    });
}

TEST_F(RouteTest, FollowerNoticesEveryChangeOfTheSystemProxy) {
    Servers s(always(200), always(200));
    Route route(test_hosts(), fast());
    FakeProxy proxy;
    run<bool>([&]() -> asio::awaitable<bool> {
        auto follower =
            follow(route, s.probe(), std::nullopt, co_await asio::this_coro::executor, pace(proxy));
        // Each choice probes the direct host three times. The front probe is dropped once the direct
        // host has answered, sometimes before it reaches its server, so only the direct probes count.
        EXPECT_TRUE(co_await eventually([&] { return s.direct.count() == 3 && !route.choosing(); }));
        int rounds = 1;
        for (std::optional<std::string> next :
             {std::optional<std::string>("http://proxy.test:3128"),
              std::optional<std::string>("http://proxy.test:8080"), std::optional<std::string>()}) {
            proxy.set(next);
            ++rounds;
            EXPECT_TRUE(co_await eventually([&] {
                return s.direct.count() == 3 * rounds && !route.choosing();
            })) << next.value_or("(none)");
        }
        co_await co_quiet_for(500ms); // five looks at the proxy
        EXPECT_EQ(s.direct.count(), 3 * rounds) << "an unchanged proxy starts nothing";
        EXPECT_LE(s.front.count(), rounds);
        co_await stop(route, follower);
        co_return true;
    });
}

TEST_F(RouteTest, FollowerComesBackFromCloudflareAfterItsWindow) {
    Servers s(always(500), always(200));
    Route route(test_hosts(), fast());
    FakeProxy proxy;
    Pace p = pace(proxy, 50ms);
    p.periodic = 200ms;
    p.retry_after = 1min; // the test moves the last choice back past it
    run<bool>([&]() -> asio::awaitable<bool> {
        auto follower = follow(route, s.probe(), std::nullopt, co_await asio::this_coro::executor, p);
        EXPECT_TRUE(co_await eventually([&] { return s.saw(3, 1) && route.state()->chosen_at.has_value(); }));
        EXPECT_EQ(route.way(), Way::Cloudflare);

        co_await co_quiet_for(500ms); // two periodic looks
        EXPECT_TRUE(s.saw(3, 1)) << "too soon after the last choice";
        auto before = chosen_ago(route, p.retry_after);
        EXPECT_TRUE(co_await eventually([&] { return s.saw(6, 2) && route.state()->chosen_at > before; }));

        // The retry does not make callers wait: the way stays settled.
        EXPECT_TRUE(route.state()->settled);
        s.direct.script(always(200));
        chosen_ago(route, p.retry_after);
        EXPECT_TRUE(co_await eventually([&] { return route.way() == Way::Direct; }));
        EXPECT_TRUE(co_await eventually([&] { return !route.choosing(); }));
        chosen_ago(route, p.retry_after);
        // A retry would probe the direct host again. The front's probe of the last choice was dropped
        // once the direct host answered and may still reach its server, so the front is not counted.
        const int direct = s.direct.count();
        co_await co_quiet_for(500ms); // two periodic looks, each past the window
        EXPECT_EQ(s.direct.count(), direct) << "the direct way is not retried";
        co_await stop(route, follower);
        co_return true;
    });
}

TEST_F(RouteTest, FollowerOfAFixedProxySleepsUntilTheWayChangesAndComesBackWhenDue) {
    Servers s(always(200), always(200));
    Route route(test_hosts(), fast());
    std::atomic<int> looks = 0;
    Pace p;
    p.tick.reset();
    p.periodic = 100ms;
    p.retry_after = 1s;
    p.proxy_address = [&looks] {
        ++looks;
        return std::optional<std::string>();
    };
    run<bool>([&]() -> asio::awaitable<bool> {
        auto follower = follow(route, s.probe(), std::nullopt, co_await asio::this_coro::executor, p);
        EXPECT_TRUE(co_await eventually([&] { return s.direct.count() == 3 && !route.choosing(); }));
        co_await co_quiet_for(300ms);
        EXPECT_EQ(s.direct.count(), 3) << "nothing is due on the direct way";

        // Another caller's choice takes the cloudflare way: the follower wakes and tries the way back
        // once the choice is old enough, not before.
        s.direct.script(always(500));
        EXPECT_EQ(co_await route.run(false), Way::Cloudflare);
        const auto chosen = *route.state()->chosen_at;
        s.direct.script(always(200));
        EXPECT_TRUE(co_await eventually([&] { return route.way() == Way::Direct && !route.choosing(); }));
        EXPECT_GE(Clock::now() - chosen, p.retry_after);
        EXPECT_EQ(looks.load(), 1) << "a proxy that cannot change is read once";
        co_await stop(route, follower);
        co_return true;
    });
}

TEST_F(RouteTest, FollowerWithoutProbeFunctionLeavesTheRouteAlone) {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    sink->set_pattern("%v");
    route_log().sinks().push_back(sink);
    TempDir dir;
    Route route(test_hosts(), fast());
    run<bool>([&]() -> asio::awaitable<bool> {
        auto follower = follow(route, std::unexpected(std::string("no TLS here")), dir.path() / kRouteFile,
                               co_await asio::this_coro::executor);
        EXPECT_FALSE(follower.has_value());
        EXPECT_EQ(co_await route.run(true), Way::Direct);
        co_return true;
    });
    route_log().sinks().pop_back();
    EXPECT_EQ(sink->last_formatted(),
              (std::vector<std::string>{"no check of the ways to the server error=no TLS here\n"}));
    EXPECT_FALSE(route.state()->known);
    EXPECT_FALSE(fs::exists(dir.path() / kRouteFile));
}

} // namespace
} // namespace wemb_net::route
