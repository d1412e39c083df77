// What the window's hostile-record test and benchmark share: a peer's records put into the demo world,
// the UI thread's turns timed in its own processor time, a record's bubble brought into view, and a
// peer's huge picture.
#pragma once

#include "chat-core/history.hpp"
#include "demo/server.hpp"
#include "model/tests/hostile_records.hpp"
#include "model/tests/store_fake.hpp"
#include "runtime/bench/process.hpp"
#include "runtime/tests/wait.hpp"
#include "shell/tests/support.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace wemb::shell::testing::hostile {

namespace v1 = wemb_proto::v1;
using State = wemb_demo::state::State;
using namespace wemb::testing::hostile;

inline constexpr std::int64_t kRowan = 201; // the demo's dialogs with 102 and 106
inline constexpr std::int64_t kOskar = 205;

// A message of the peer's in the dialog with Oskar, made by `make`; its id.
inline std::int64_t from_peer(State &w, const std::function<void(v1::Message &)> &make) {
    v1::Message m;
    make(m);
    m.set_id(w.next_id());
    m.set_conversation_id(kOskar);
    m.set_sender_id(106);
    m.set_created_at(w.now());
    return w.append(std::move(m)).id();
}

inline double resident_mib() {
    return wemb_bench::rollup_mib(getpid(), "Rss");
}

// The UI thread's longest turn of its event loop in its own processor time, in ms, while `ok` waits.
inline double longest_turn_until(const std::function<bool()> &ok, std::chrono::seconds limit) {
    double longest = 0;
    wemb_runtime::testing::RunningDeadline guard(limit, std::chrono::milliseconds(22));
    while (!ok() && !guard.passed()) {
        const double turn = wemb_bench::thread_cpu_seconds();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
        QThread::msleep(2);
    }
    return longest;
}

// Whether the open chat `chat`'s rows hold every one of the messages.
inline bool arrived(const store::Store &store, std::int64_t chat, std::initializer_list<std::int64_t> ids) {
    const auto &messages = store.lists.messages;
    return store.lists.history_chat == chat && std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) {
               return std::any_of(messages.begin(), messages.end(),
                                  [id](const store::Message &m) { return m.id == id; });
           });
}

// Places the timeline's row of message `id` in view and gives its bubble.
inline QQuickItem *bubble(const store::Store &store, ui::testing::Harness &h, std::int64_t id) {
    const auto &messages = store.lists.messages;
    int row = -1;
    for (std::size_t i = 0; i < messages.size(); ++i)
        if (messages[i].id == id)
            row = int(i);
    if (row < 0)
        return nullptr;
    const QString name = QStringLiteral("message-%1").arg(id);
    h.wait_until([&] {
        QMetaObject::invokeMethod(h.find("timeline"), "place", Q_ARG(QVariant, row), Q_ARG(QVariant, 0));
        settle();
        return shown(h, name);
    });
    return h.find(name);
}

// A PNG of side × side pixels of one colour: small as a file, large once decoded.
inline std::string huge_png(int side) {
    QImage picture(side, side, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 9);
    return png.toStdString();
}

// Puts a peer's photo, `png` of side × side pixels, into the dialog with Oskar; the message's id, 0 when
// the world did not answer.
inline std::int64_t huge_photo(store::Store &store, const std::string &png, std::uint32_t side) {
    std::int64_t id = 0;
    const bool done = with_world(store, [&](State &w) {
        w.store_media("huge-photo", {png, "image/png", std::nullopt, "photo", {}, std::nullopt, side, side});
        id = from_peer(w, [side](v1::Message &m) {
            m.set_photo_id("huge-photo");
            m.mutable_photo()->set_width(side);
            m.mutable_photo()->set_height(side);
        });
    });
    return done ? id : 0;
}

// A change batch as the core writes it for chat `chat`'s history: these messages, in order, from the peer
// unless a message names its sender.
inline Json history_batch(std::int64_t chat, const std::vector<v1::Message> &messages) {
    Json rows = Json::array();
    for (v1::Message m : messages) {
        m.set_conversation_id(chat);
        if (m.sender_id() == 0)
            m.set_sender_id(106);
        if (m.created_at() == 0)
            m.set_created_at(1'700'000'000);
        if (auto json = wemb_core::chat::message_json(m))
            rows.push_back(Json(std::move(*json)));
    }
    return Json{
        {"history",
         {{"conversation_id", std::to_string(chat)}, {"messages", Json::array({{{"reset", rows}}})}}}};
}

// A window over a store whose core the test scripts as a hostile server would be: it answers the
// store's requests and serves the media the test puts in it; the lists come as the test feeds them.
struct Scripted {
    store::testing::Openings openings;
    OfflineWindow shown;
    store::testing::Openings::Made made;

    explicit Scripted(bool light = true, QSize size = {1280, 800})
        : shown(light, {}, size, openings.opener()), made(openings.open()) {
        shown.show();
    }
    store::Store &store() { return shown.store(); }
    store::testing::FakeCore &core() { return *made.core; }
    ui::testing::Harness &h() { return shown.h; }
    void feed(const Json &batch) { shown.feed(batch); }
    // The server's frame of `response`, encoded: what the store receives.
    static std::string framed(const v1::Response &response) {
        v1::ServerFrame frame;
        *frame.mutable_response() = response;
        return wemb_proto::encode(frame);
    }
    // Answers the newest request that `is` picks with the encoded frame; false when none waits.
    bool answer(const std::function<bool(const v1::ClientFrame &)> &is, std::string frame) {
        auto &requests = core().requests;
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (is(it->frame)) {
                auto done = std::move(it->done);
                requests.erase(std::next(it).base());
                done(std::move(frame));
                return true;
            }
        return false;
    }
    bool answer(const std::function<bool(const v1::ClientFrame &)> &is, const v1::Response &response) {
        return answer(is, framed(response));
    }
    // Answers every waiting request that `is` picks with the frame of `make(request)`, from a thread of
    // its own as the chat core does, so that what the store reads where the answer arrives stays off the
    // UI thread. The frames are encoded first; `resident` gets the process's memory in MiB after that,
    // before they are given. How many were answered.
    int answer_apart(const std::function<bool(const v1::ClientFrame &)> &is,
                     const std::function<v1::Response(const v1::ClientFrame &)> &make,
                     double *resident = nullptr) {
        auto &requests = core().requests;
        std::vector<std::pair<decltype(requests.front().done), std::string>> due;
        for (auto it = requests.begin(); it != requests.end();)
            if (is(it->frame)) {
                due.emplace_back(std::move(it->done), framed(make(it->frame)));
                it = requests.erase(it);
            } else {
                ++it;
            }
        if (resident)
            *resident = resident_mib();
        std::thread core_thread([&due] {
            for (auto &[done, frame] : due)
                done(std::move(frame));
        });
        core_thread.join();
        return int(due.size());
    }
    // Answers the newest request that `is` picks from a thread of its own, as the core answers, and gives
    // the UI thread's longest turn until `ok` holds; -1 when no such request waits.
    double answer_from_core(const std::function<bool(const v1::ClientFrame &)> &is,
                            const v1::Response &response, const std::function<bool()> &ok,
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
        return answer_from_core(is, framed(response), ok, limit);
    }
    // The same with the frame encoded already, so that its making is not counted.
    double answer_from_core(const std::function<bool(const v1::ClientFrame &)> &is, std::string frame,
                            const std::function<bool()> &ok,
                            std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto &requests = core().requests;
        const auto it =
            std::find_if(requests.rbegin(), requests.rend(), [&](const auto &r) { return is(r.frame); });
        if (it == requests.rend())
            return -1;
        auto done = std::move(it->done);
        requests.erase(std::next(it).base());
        std::thread answering(
            [done = std::move(done), frame = std::move(frame)]() mutable { done(std::move(frame)); });
        const double longest = longest_turn_until(ok, limit);
        answering.join();
        return longest;
    }
    // Waits until a request that `is` picks is sent.
    bool asked(const std::function<bool(const v1::ClientFrame &)> &is) {
        return testing::until([&] {
            return std::any_of(core().requests.begin(), core().requests.end(),
                               [&](const auto &r) { return is(r.frame); });
        });
    }
};

// A hostile server's page of `count` group members from id `first` on, the first of them the owner,
// that says another page follows.
inline v1::Response members_page(std::int64_t first, std::int64_t count = 10'000) {
    v1::Response r;
    auto &members = *r.mutable_group_members();
    for (std::int64_t id = first; id < first + count; ++id) {
        auto &m = *members.add_members();
        m.set_id(id);
        m.set_name("Участник " + std::to_string(id));
        m.set_role(id == first ? "owner" : "member");
    }
    members.set_next_cursor("next");
    return r;
}

// A hostile server's audit page of ten thousand bans, newest first: the newest two between names
// `newest`, the others between names `name`.
inline v1::Response audit_page(const std::string &name, const std::string &newest) {
    v1::Response page;
    for (int id = 10'000; id > 0; --id) {
        auto &e = *page.mutable_space_audit()->add_entries();
        e.set_id(id);
        e.set_actor_id(106);
        e.set_actor_name(id > 9998 ? newest : name);
        e.set_target_name(id > 9998 ? newest : name);
        e.set_action("members");
        (*e.mutable_payload()->mutable_fields())["banned"].set_string_value("1");
    }
    return page;
}

// Whether the store holds the huge photo's picture, so that the message's menu offers its actions.
inline bool photo_ready(const store::Store &store) {
    const auto it = store.photos.find("huge-photo");
    return it != store.photos.end() && it->second.state == store::PhotoState::State::Ready;
}

} // namespace wemb::shell::testing::hostile
