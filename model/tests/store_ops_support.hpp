// The operations' test bench: an opened store over the scripted core with a media facade whose
// answers the test gives, frames written in text form, and the picture helpers.
#pragma once

#include "model/tests/store_fake.hpp"
#include "proto/rules/common.hpp"

#include <QBuffer>
#include <QImage>
#include <QThreadPool>

#include <google/protobuf/text_format.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>

namespace wemb::store::testing {

// A media facade that holds every ask until the test answers it.
class FakeMedia final : public Media {
public:
    template <class T> using Asks = std::deque<std::pair<std::string, bridge::Done<T>>>;
    Asks<Result<std::string>> photos, playables, keeps, fetches, stickers;
    std::deque<std::tuple<std::string, std::int64_t, std::string, bridge::Done<Ack>>> uploads;
    std::deque<std::tuple<std::string, std::filesystem::path, bridge::Done<Ack>>> saves;
    std::vector<std::string> sticker_bodies;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> limits;
    bool has_cache = false;
    bool is_live = true;

    bool live() const override { return is_live; }
    bool cached() const override { return has_cache; }
    void photo(std::string id, bridge::Done<Result<std::string>> done) override {
        photos.emplace_back(std::move(id), std::move(done));
    }
    void playable(std::string key, bridge::Done<Result<std::string>> done) override {
        playables.emplace_back(std::move(key), std::move(done));
    }
    void kept(std::string key, MediaKind, bridge::Done<Result<std::string>> done) override {
        keeps.emplace_back(std::move(key), std::move(done));
    }
    void fetched(std::string key, MediaKind, QString, bridge::Done<Result<std::string>> done) override {
        fetches.emplace_back(std::move(key), std::move(done));
    }
    void save(std::string key, MediaKind, std::filesystem::path target, bridge::Done<Ack> done) override {
        saves.emplace_back(std::move(key), std::move(target), std::move(done));
    }
    void put_sticker(std::string path, std::string png, bridge::Done<Result<std::string>> done) override {
        sticker_bodies.push_back(png);
        stickers.emplace_back(std::move(path), std::move(done));
    }
    void put_photo(std::string id, std::int64_t chat, std::string jpeg, bridge::Done<Ack> done) override {
        uploads.emplace_back(std::move(id), chat, std::move(jpeg), std::move(done));
    }
    void keep_within(std::uint64_t bytes, std::uint32_t days) override { limits.emplace_back(bytes, days); }

    // Answers the oldest ask of a queue.
    template <class T, class V> static void give(Asks<T> &asks, V value) {
        ASSERT_FALSE(asks.empty()) << "nothing was asked";
        auto done = std::move(asks.front().second);
        asks.pop_front();
        done(T(std::move(value)));
        settle();
    }
};

// Runs queued calls until the picture pool is idle too.
inline void drain() {
    for (int i = 0; i < 5; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        settle();
    }
}

// A picture file the test makes: PNG of the size, filled with one colour.
inline std::string png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A frame from its text form.
inline v1::ClientFrame frame(const std::string &text) {
    v1::ClientFrame f;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &f)) << text;
    return f;
}
inline v1::Response response(const std::string &text) {
    v1::Response r;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &r)) << text;
    return r;
}

inline std::string shown(const google::protobuf::Message &m) {
    std::string out;
    google::protobuf::TextFormat::PrintToString(m, &out);
    return out;
}

// An opened store whose core and media are the test's.
struct Ops : Fixture {
    Openings::Made made;
    std::shared_ptr<FakeMedia> media = std::make_shared<FakeMedia>();
    std::vector<player::Command> voice;
    struct Clip final : video::Clip {
        int toggles = 0;
        bool failed = false;
        void toggle() override { ++toggles; }
        void pause(bool) override {}
        void seek(double) override {}
        video::State state() const override {
            video::State s;
            s.failed = failed;
            return s;
        }
    };
    std::vector<std::pair<std::string, video::Settings>> clips_started;
    std::vector<std::shared_ptr<Clip>> clips;
    std::vector<pictures::Shared> retired;
    std::function<void(std::string, bridge::Done<std::optional<std::pair<std::string, bool>>>)> route;

    Ops() : Ops(nullptr) {}
    // With `decode` in place of the real decoder, when it is set.
    explicit Ops(pictures::Decoder decode) : Fixture(context(this, std::move(decode))) {
        made = openings.open();
        made.core->follow_ups = true;
        store->media = media;
    }
    static StoreContext context(Ops *self, pictures::Decoder decode = nullptr) {
        StoreContext c;
        if (decode)
            c.decode = std::move(decode);
        c.voice = [self](player::Command command) { self->voice.push_back(std::move(command)); };
        c.clip_player = [self](std::string bytes, video::Settings settings) {
            self->clips_started.emplace_back(std::move(bytes), settings);
            self->clips.push_back(std::make_shared<Clip>());
            return std::static_pointer_cast<video::Clip>(self->clips.back());
        };
        c.retire = [self](pictures::Shared p) { self->retired.push_back(std::move(p)); };
        c.routed = [self](std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>> done) {
            self->route(std::move(url), std::move(done));
        };
        return c;
    }
    FakeCore &core() { return *made.core; }
    void batch(const Json &b) {
        made.signal->changed();
        settle();
        core().pull(b);
    }
    // The frame the core got last, taken off its queue of requests still waiting.
    v1::ClientFrame sent() {
        EXPECT_FALSE(core().requests.empty()) << "nothing was sent";
        return core().requests.empty() ? v1::ClientFrame{} : core().requests.back().frame;
    }
    // Answers the request sent last (the store's own follow-ups, such as friends and stories after a
    // connection, wait before it).
    void reply(const v1::Response &r) {
        v1::ServerFrame f;
        *f.mutable_response() = r;
        reply_bytes(wemb_proto::encode(f));
    }
    void reply_bytes(bridge::ChatResult<std::string> bytes) {
        ASSERT_FALSE(core().requests.empty()) << "no request is waiting";
        auto last = std::move(core().requests.back());
        core().requests.pop_back();
        last.done(std::move(bytes));
        settle();
    }
    void answer(const std::string &text) { reply(response(text)); }
    void refuse(const std::string &message) {
        v1::Response r;
        r.mutable_error()->set_message(message);
        reply(r);
    }
    void fail(const std::string &text) { reply_bytes(std::unexpected(bridge::ChatError(text))); }
};

// Expects the frame, with its id 0; client ids that the check names are compared by form and taken out.
inline void expect_frame(const v1::ClientFrame &got, const std::string &wanted) {
    EXPECT_EQ(got.id(), 0u);
    const auto want = frame(wanted);
    EXPECT_TRUE(wemb_proto::equal(got, want)) << "got:\n" << shown(got) << "wanted:\n" << shown(want);
}

// Holds what an answer yields, once it does.
template <class T> std::shared_ptr<std::optional<T>> hold(const Answer<T> &answer) {
    auto box = std::make_shared<std::optional<T>>();
    answer.then(nullptr, [box](T v) { *box = std::move(v); });
    return box;
}

} // namespace wemb::store::testing
