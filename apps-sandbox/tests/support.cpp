#include "apps-sandbox/tests/support.hpp"

#include "model/session_async.hpp"
#include "runtime/testing/process.hpp"

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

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
        co_return bridge::read_request(text);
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
