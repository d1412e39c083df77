// What the window's hostile-record test and benchmark share: a peer's records put into the demo world,
// the UI thread's turns timed in its own processor time, a record's bubble brought into view, and a
// peer's huge picture.
#pragma once

#include "demo/server.hpp"
#include "model/tests/hostile_records.hpp"
#include "runtime/bench/process.hpp"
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
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ok() && std::chrono::steady_clock::now() < end) {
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

// Whether the store holds the huge photo's picture, so that the message's menu offers its actions.
inline bool photo_ready(const store::Store &store) {
    const auto it = store.photos.find("huge-photo");
    return it != store.photos.end() && it->second.state == store::PhotoState::State::Ready;
}

} // namespace wemb::shell::testing::hostile
