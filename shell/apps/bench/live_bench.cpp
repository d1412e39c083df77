// What a hostile apps service costs the client, through the live back-end of an app window whose page is
// the benchmark's own (its scripts counted and let go): a live stream of presence or of storage numbers
// at socket speed, changes answers near 8 MiB, consent for 100,000 permissions, an app named in 7 MiB, and
// requests of keys sharing one hash refused while the window waits for the service. For each: the UI
// thread's longest pause and its most work between two ticks, and the growth of the peak resident memory.
#include "shell/apps/apps.hpp"
#include "shell/apps/tests/service.hpp"
#include "shell/bench/frames.hpp"
#include "shell/tests/support.hpp"

#include "apps-sandbox/tests/support.hpp"
#include "http/tls.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/runtime.hpp"
#include "session/tests/account_service.hpp"

#include <QApplication>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace wemb::shell;
namespace support = wemb::shell::testing;
namespace sandbox = app_window::sandbox;
using wemb_apps_sandbox::testing::Cost;
using wemb_apps_sandbox::testing::cost_until;
using wemb_bench::figure;
using Json = app_window::Json;

constexpr double kTurnAim = 50;
constexpr double kMemoryAim = 32;
// An answer of 8 MiB is held as its bytes, as its value and as the page's script, each in turn, while the
// service of the same process writes the next.
constexpr double kAnswerMemoryAim = 64;

// The live apps service and a client signed in to it, beside the demo's chat core for context tokens.
struct Service {
    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("bench", 1);
    support::Demo demo;
    wemb_session::testing::AccountService accounts_service;
    apps_testing::AppsService service;
    std::unique_ptr<wemb_http::testing::TestServer> server;
    std::optional<wemb_session::Accounts> accounts;
    std::shared_ptr<wemb::apps::live::LiveApps> client;

    std::optional<std::string> start() {
        wemb_http::testing::pki();
        server = std::make_unique<wemb_http::testing::TestServer>([this](const apps_testing::Seen &s) {
            if (s.target == "/apps/session" && s.authorization == "Bearer " + accounts_service.access)
                return service.session();
            if (s.target.starts_with("/apps/"))
                return service.handle(s);
            return accounts_service.handle(s);
        });
        if (auto failed = support::sign_in_loopback(accounts, *rt, server->port()))
            return failed;
        client = wemb::apps::live::LiveApps::create(
            "https://127.0.0.1:" + std::to_string(server->port()),
            wemb::apps::live::Network{wemb_http::tls::build_config(), nullptr, nullptr}, *accounts);
        if (!client)
            return "no apps client";
        if (!demo.ready())
            return "the demo did not open";
        return std::nullopt;
    }
    std::shared_ptr<app_window::Live> live() {
        auto l = std::make_shared<app_window::Live>();
        l->message = 843;
        l->apps = client;
        l->store = demo.store.get();
        return l;
    }
};

// The page of one window: what it is sent is counted, not kept.
struct Page {
    sandbox::OnOut out;
    sandbox::OnClosed closed;
    std::size_t scripts = 0;
    std::size_t bytes = 0;
    std::size_t presence = 0;
};

// A window of `shell`'s apps opened on the prepared app, its page the bench's.
Page *show(Shell &shell, Service &s, app_window::Prepared prepared, std::unique_ptr<Page> &page) {
    page = std::make_unique<Page>();
    Page *p = page.get();
    Apps &apps = Apps::of(shell);
    apps.open_window = [p](sandbox::Spec, sandbox::OnOut out, sandbox::OnClosed closed) {
        p->out = std::move(out);
        p->closed = std::move(closed);
        return std::optional<Apps::Sender>([p](sandbox::Command c) {
            if (const auto *script = std::get_if<sandbox::command::Script>(&c)) {
                ++p->scripts;
                p->bytes += script->text.size();
                p->presence += script->text.find("context.presence") != std::string::npos;
            }
            return true;
        });
    };
    apps.show_app(std::move(prepared), 205, 843, s.live());
    return p;
}

std::optional<app_window::Prepared> prepare(Service &s, QObject &context, bool *asked = nullptr) {
    std::optional<app_window::Preparation> out;
    auto ask = [asked](app_window::ConsentRequest, std::function<void(bool)> done) {
        if (asked)
            *asked = true;
        done(true);
    };
    app_window::live_prepared(s.live(), &context, ask,
                              [&](app_window::Preparation p) { out = std::move(p); });
    support::until([&] { return out.has_value(); });
    if (out)
        if (auto *prepared = std::get_if<app_window::Prepared>(&*out))
            return std::move(*prepared);
    return std::nullopt;
}

void figures(const std::string &what, const Cost &c, const std::string &note = {},
             double memory = kMemoryAim) {
    figure("longest UI-thread pause while " + what, c.pause_ms, "ms", kTurnAim, wemb_bench::Aim::AtMost,
           note);
    figure("the UI thread's most work between two ticks while " + what, c.busy_ms, "ms", kTurnAim);
    figure("peak resident growth while " + what, c.rss_mib, "MiB", memory);
}

// Runs the loop for `ms`.
Cost cost_for(int ms) {
    QElapsedTimer t;
    t.start();
    return cost_until([&] { return t.elapsed() >= ms; }, ms + 1'000);
}

// `lines` of `line` each, a stream's body of about `bytes`.
std::string stream_of(const std::function<std::string(std::size_t)> &line, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i)
        out += line(i);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    bench::offscreen_software();
    QApplication app(argc, argv);
    std::printf(
        "the live back-end of an app window over a loopback HTTPS apps service; the machine is shared\n");
    Service s;
    if (const auto failed = s.start()) {
        std::fprintf(stderr, "%s\n", failed->c_str());
        return 1;
    }
    QObject context;
    auto ready = prepare(s, context);
    if (!ready) {
        std::fprintf(stderr, "the app did not open\n");
        return 1;
    }
    const auto run_window = [&](const char *what, std::string body, int ms,
                                const std::function<void(Page &)> &note_of = {}, double memory = kMemoryAim) {
        {
            std::lock_guard lock(s.service.mutex);
            s.service.streams = {std::move(body)};
        }
        Shell shell(*s.demo.session, s.demo.store, std::nullopt, QStringList{}, ShellContext{});
        assemble(shell);
        std::unique_ptr<Page> page;
        Page *p = show(shell, s, *ready, page);
        const auto cost = cost_for(ms);
        char note[96];
        std::snprintf(note, sizeof note, "%zu scripts, %.1f MiB to the page in %d s", p->scripts,
                      static_cast<double>(p->bytes) / (1 << 20), ms / 1000);
        figures(what, cost, note, memory);
        if (note_of)
            note_of(*p);
        if (p->closed)
            p->closed();
        support::let_go(shell);
    };

    // Presence at socket speed: the newest is heard, the stream read at the window's pace.
    run_window("a service streams presence hints at socket speed",
               stream_of(
                   [](std::size_t i) {
                       return i % 2 ? "data: {\"present\":[\"p-a\"]}\n" : "data: {\"present\":[\"p-b\"]}\n";
                   },
                   8u << 20),
               5'000);
    // Rising storage numbers: the highest is heard, one small change for each pass.
    s.service.fresh = "x";
    run_window(
        "a service streams rising storage numbers at socket speed",
        stream_of([](std::size_t i) { return "data: {\"seq\":" + std::to_string(i + 1) + "}\n"; }, 8u << 20),
        5'000);
    // Changes answers of 7.5 MiB, each new, hinted at socket speed for ten seconds.
    s.service.fresh = std::string(7'680 * 1024, 'v');
    run_window(
        "a service answers changes near 8 MiB",
        stream_of([](std::size_t i) { return "data: {\"seq\":" + std::to_string(i + 1) + "}\n"; }, 1u << 20),
        10'000,
        [](Page &p) {
            figure("MiB of changes pushed to a page in 10 s of answers near 8 MiB",
                   static_cast<double>(p.bytes) / (1 << 20), "MiB",
                   10.0 * app_window::Follow::kPushedPerSecond / (1 << 20) + 8);
        },
        kAnswerMemoryAim);
    s.service.fresh.reset();

    // Consent for 100,000 permissions: refused where the answer is read, no dialog made.
    {
        std::vector<std::string> many;
        for (int i = 0; i < 100'000; ++i)
            many.push_back(std::string("p").append(std::to_string(i)));
        s.service.consent = {many};
        bool asked = false;
        std::optional<app_window::Preparation> out;
        const auto cost = [&] {
            app_window::live_prepared(
                s.live(), &context,
                [&](app_window::ConsentRequest, std::function<void(bool)> done) {
                    asked = true;
                    done(false);
                },
                [&](app_window::Preparation p) { out = std::move(p); });
            return cost_until([&] { return out.has_value(); });
        }();
        figures("a service asks consent for 100,000 permissions", cost,
                asked ? "a dialog was asked for" : "refused unasked");
    }
    // An app named in 7 MiB, opened with consent and shown.
    {
        std::string name;
        for (int i = 0; i < 3'670'016; ++i)
            name += "Я";
        s.service.name = std::move(name);
        s.service.consent = {{"storage"}};
        std::optional<app_window::Prepared> named;
        Shell shell(*s.demo.session, s.demo.store, std::nullopt, QStringList{}, ShellContext{});
        assemble(shell);
        std::unique_ptr<Page> page;
        const auto cost = cost_until([&] {
            if (!named) {
                named = prepare(s, context);
                if (!named)
                    return true;
                Page *p = show(shell, s, std::move(*named), page);
                p->out(sandbox::out::Message{Json{
                    {"brask", 1}, {"id", 1}, {"method", "clipboard.writeText"}, {"params", {{"text", "x"}}}}
                                                 .dump()});
            }
            return true;
        });
        figures("a service names the app in 7 MiB", cost);
        if (page && page->closed)
            page->closed();
        support::let_go(shell);
        s.service.name = "Крокодил";
        s.service.consent.clear();
    }
    // 300 requests of 240 KB, each of 8,000 keys sharing one standard hash, while the window waits three
    // seconds for the service: what the window holds is read in turn, the rest refused unread.
    {
        s.service.write_delay = std::chrono::milliseconds(3'000);
        Shell shell(*s.demo.session, s.demo.store, std::nullopt, QStringList{}, ShellContext{});
        assemble(shell);
        std::unique_ptr<Page> page;
        Page *p = show(shell, s, *ready, page);
        const std::string keys = wemb_apps_sandbox::testing::keys_object(8'000, true);
        const auto request = [&](int id) {
            return R"({"brask":1,"id":)" + std::to_string(id) +
                   R"(,"method":"app.supports","params":{"keys":)" + keys + "}}";
        };
        const auto cost = cost_until([&, sent = false]() mutable {
            if (!sent) {
                sent = true;
                p->out(
                    sandbox::out::Message{Json{{"brask", 1},
                                               {"id", 1},
                                               {"method", "storage.write"},
                                               {"params", {{"store", "s"}, {"op", "slot.set"}, {"value", 1}}}}
                                              .dump()});
                for (int i = 0; i < 300; ++i)
                    p->out(sandbox::out::Message{request(2 + i)});
            }
            return p->scripts >= 301;
        });
        char note[64];
        std::snprintf(note, sizeof note, "%zu answered", p->scripts);
        figures("a page's requests of keys sharing one hash are held and refused", cost, note);
        p->closed();
        support::let_go(shell);
        s.service.write_delay = {};
    }
    return wemb_bench::exit_status();
}
