#include "apps-sandbox/tests/support.hpp"

#include "apps-sandbox/apart.hpp"
#include "apps-sandbox/json.hpp"
#include "model/session_async.hpp"
#include "runtime/testing/process.hpp"

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

namespace wemb_apps_sandbox::testing {

namespace bridge = wemb::apps::bridge;

namespace {
std::string manifest() {
    for (const auto &[path, bytes] : wemb::apps::demo::DemoApps::files())
        if (path == "brask.app.json")
            return bytes;
    return {};
}
constexpr const char *kKey = "k";
// As the client's.
constexpr std::chrono::milliseconds kTurn{8};
using Clock = std::chrono::steady_clock;
} // namespace

namespace {
std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> kept;
} // namespace

void capture_log() {
    kept = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    spdlog::default_logger()->sinks().push_back(kept);
}

std::string logged() {
    std::string out;
    if (kept)
        for (const auto &line : kept->last_formatted())
            out += line;
    return out;
}

int quit(QApplication &app, int code) {
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    app.exec();
    return code;
}

// The libstdc++ hash of bytes steps through them 8 at a time, each step undoable: the second half of
// each key is chosen to cancel the first.
std::string keys_object(std::size_t n, bool collide) {
    constexpr std::uint64_t kMul = 0xc6a4a7935bd1e995ULL;
    std::uint64_t inverse = kMul;
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - kMul * inverse;
    const auto mix = [](std::uint64_t v) { return v ^ (v >> 47); };
    const auto step = [&](std::uint64_t block) { return mix(block * kMul) * kMul; };
    const std::uint64_t start = 0xc70f6907ULL ^ (16 * kMul);
    const std::uint64_t target = 0x0123456789abcdefULL;
    std::mt19937_64 random(7);
    std::string text = "{";
    std::vector<std::string> made;
    for (std::uint64_t counter = 0; made.size() < n; ++counter) {
        std::uint64_t first = 0;
        for (int i = 0; i < 8; ++i)
            first |= std::uint64_t("abcdefghijklmnopqrstuvwxyzABCDEF"[(counter >> (5 * i)) & 31]) << (8 * i);
        const std::uint64_t second =
            collide ? mix((target ^ ((start ^ step(first)) * kMul)) * inverse) * inverse : random();
        if ((second & 0x8080808080808080ULL) != 0)
            continue;
        std::string key;
        for (const std::uint64_t half : {first, second})
            for (int i = 0; i < 8; ++i)
                key += static_cast<char>((half >> (8 * i)) & 0xff);
        made.push_back(key);
        text += made.size() > 1 ? ",\"" : "\"";
        for (const char c : key) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            text += c < 0x20 || c == 0x7f || c == '"' || c == '\\' ? std::string(escaped) : std::string(1, c);
        }
        text += "\":0";
    }
    if (collide) {
        const auto h = std::hash<std::string_view>{}(made.front());
        for (const auto &key : made)
            if (std::hash<std::string_view>{}(key) != h)
                throw std::logic_error("the keys do not share the standard hash of this library");
    }
    return text + "}";
}

void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double status_mib(const char *key) {
    std::ifstream in("/proc/self/status");
    const std::string prefix = std::string(key) + ":";
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
    return 0;
}

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool start_x_server() {
    const auto display = wemb_runtime::testing::private_xvfb("1024x900x24");
    if (!display)
        return false;
    qputenv("DISPLAY", QByteArray::fromStdString(*display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // No session bus: without this, the bus library forks a launcher of its own (which deadlocks under
    // the sanitizer's allocator).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/wemb-apps-test-bus");
    return true;
}

OfflineHost::OfflineHost() : demo(manifest()) {
    host.user = std::string(wemb::apps::demo::kSelf);
    host.kind = "chat";
    host.context = kKey;
    demo.open(kKey);
}

window::Spec OfflineHost::spec() const {
    window::Spec spec;
    spec.title = "Vuvurari";
    spec.package = std::make_shared<MemoryPackage>(wemb::apps::demo::DemoApps::files());
    spec.script = bridge::page_script(Json{{"launch", Json::object()}, {"private", Json::object()}});
    spec.colours = {"#F5F6F8", "#226CF0", "#FFFFFF", "#FFFFFF", "#1B1E24", "#1B1E24"};
    spec.background = {245, 246, 248};
    return spec;
}

void OfflineHost::event(const char *name, Json data) {
    handle_->script(bridge::deliver(Json{{"event", name}, {"data", std::move(data)}}));
}

void OfflineHost::catch_up() {
    if (auto changed = host.heard(demo.changes(kKey, host.seq)))
        event("storage.changed", Json{{"changes", std::get<bridge::action::Changed>(*changed).changes}});
}

template <class F> void OfflineHost::turn(F f) {
    const auto start = Clock::now();
    f();
    longest_turn_ms =
        std::max(longest_turn_ms, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
}

void OfflineHost::take(window::Out out) {
    if (!handle_)
        return;
    waiting_.push_back(std::move(out));
    turn([this] { pump(); });
}

void OfflineHost::pump() {
    if (pumping_ || reading_ || yielded_)
        return;
    pumping_ = true;
    const auto start = Clock::now();
    while (!reading_ && !waiting_.empty()) {
        if (Clock::now() - start >= kTurn) {
            yielded_ = true;
            wemb::session::post_to_ui([self = std::weak_ptr(self_)] {
                if (auto host = self.lock())
                    (*host)->turn([h = *host] {
                        h->yielded_ = false;
                        h->pump();
                    });
            });
            break;
        }
        auto out = std::move(waiting_.front());
        waiting_.pop_front();
        handle(std::move(out));
    }
    pumping_ = false;
}

void OfflineHost::handle(window::Out out) {
    if (const auto *b = std::get_if<window::out::Button>(&out); b && b->main) {
        event("ui.mainButton.clicked", Json::object());
        return;
    }
    auto *m = std::get_if<window::out::Message>(&out);
    if (!m)
        return;
    if (m->text.size() <= bridge::kReadAtOnce) {
        dispatch(bridge::read_request(m->text));
        return;
    }
    reading_ = true;
    auto reading = [](std::string text) -> boost::asio::awaitable<std::optional<bridge::Request>> {
        auto read_it = [text = std::move(text)] { return bridge::read_request(text); };
        auto read = co_await wemb::apps::apart(std::move(read_it));
        co_return read ? std::move(*read) : std::nullopt;
    }(std::move(m->text));
    wemb::session::when_done(wemb_runtime::background(std::move(reading)),
                             [self = std::weak_ptr(self_)](auto read) {
                                 auto host = self.lock();
                                 if (!host)
                                     return;
                                 (*host)->turn([h = *host, &read] {
                                     h->reading_ = false;
                                     h->dispatch(read ? std::move(*read) : std::nullopt);
                                     h->pump();
                                 });
                             });
}

void OfflineHost::dispatch(std::optional<bridge::Request> request) {
    if (!request)
        return;
    if (recording)
        requests.push_back(*request);
    auto outcome = host.handle(request->id, request->method, std::move(request->params));
    if (auto *done = std::get_if<bridge::outcome::Done>(&outcome)) {
        for (auto &action : done->actions)
            if (auto *buttons = std::get_if<bridge::action::Buttons>(&action))
                handle_->buttons(buttons->main, buttons->secondary);
        if (done->reply)
            handle_->script(bridge::deliver(*done->reply));
    } else if (auto *storage = std::get_if<bridge::outcome::Storage>(&outcome)) {
        std::expected<Json, wemb::apps::demo::Refusal> result;
        if (std::holds_alternative<bridge::outcome::Snapshot>(storage->what)) {
            result = demo.snapshot(kKey);
            if (result)
                host.seq = (*result)["seq"].get<std::int64_t>();
        } else if (auto *w = std::get_if<bridge::outcome::Write>(&storage->what)) {
            result = demo.write(kKey, w->params);
        } else {
            result = demo.write(kKey, std::get<bridge::outcome::Private>(storage->what).write);
        }
        handle_->script(bridge::deliver(
            result ? bridge::Host::answer(storage->id, *result)
                   : bridge::failure(storage->id, result.error().code, result.error().message)));
        catch_up();
    } else if (auto *people = std::get_if<bridge::outcome::People>(&outcome)) {
        handle_->script(bridge::deliver(bridge::Host::answer(people->id, Json{{"names", Json::object()}})));
    } else if (auto *card = std::get_if<bridge::outcome::Card>(&outcome)) {
        handle_->script(bridge::deliver(bridge::Host::answer(card->id, true)));
    }
}

} // namespace wemb_apps_sandbox::testing
