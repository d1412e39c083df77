#include "room/fake.hpp"

#include <condition_variable>

#include <algorithm>
#include <cstdio>

namespace wemb_room {

I420Frame synthetic_frame(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    I420Frame f = I420Frame::blank(width, height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            f.y[std::size_t(r) * f.stride_y + c] = std::uint8_t(r * 7 + c * 3 + seed);
    for (std::uint32_t r = 0; r < (height + 1) / 2; ++r)
        for (std::uint32_t c = 0; c < (width + 1) / 2; ++c) {
            f.u[std::size_t(r) * f.stride_u + c] = std::uint8_t(r * 5 + c + seed * 3);
            f.v[std::size_t(r) * f.stride_v + c] = std::uint8_t(r + c * 11 + seed * 5);
        }
    return f;
}

I420Frame colour_bars(std::uint32_t width, std::uint32_t height) {
    static constexpr std::uint8_t yuv[4][3] = {{235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
    I420Frame f = I420Frame::blank(width, height);
    auto bar = [&](std::uint32_t x, std::uint32_t w) {
        return std::min<std::uint32_t>(3, x * 4 / std::max(w, 1u));
    };
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            f.y[std::size_t(r) * f.stride_y + c] = yuv[bar(c, width)][0];
    const std::uint32_t cw = (width + 1) / 2;
    for (std::uint32_t r = 0; r < (height + 1) / 2; ++r)
        for (std::uint32_t c = 0; c < cw; ++c) {
            f.u[std::size_t(r) * f.stride_u + c] = yuv[bar(c, cw)][1];
            f.v[std::size_t(r) * f.stride_v + c] = yuv[bar(c, cw)][2];
        }
    return f;
}

struct FakeRoomClient::Shared {
    mutable std::mutex mutex;
    FakeScript script;
    std::vector<std::string> calls;
    std::function<void(const std::string &)> sink;
    wemb_runtime::WakeUp connect_released, publish_released;
    std::condition_variable audio_wake;
    bool audio_released = false;
    std::optional<wemb_runtime::Sender<RoomEvent>> events; // of the open room
    std::vector<Participant> participants;
    std::shared_ptr<KeyProvider> key_provider;
    int attribute_requests = 0;
    int next_sid = 0;

    void record(std::string line) {
        std::function<void(const std::string &)> to;
        {
            std::lock_guard lock(mutex);
            calls.push_back(line);
            to = sink;
        }
        if (to)
            to(line);
    }
    template <class F> auto with(F f) {
        std::lock_guard lock(mutex);
        return f(*this);
    }
};

namespace {

const char *bit(bool b) {
    return b ? "1" : "0";
}

class FakeRoom final : public Room {
public:
    explicit FakeRoom(std::shared_ptr<FakeRoomClient::Shared> shared) : shared_(std::move(shared)) {}

    std::string local_identity() const override {
        return shared_->with([](auto &s) { return s.script.local_identity; });
    }
    std::vector<Participant> remote_participants() const override {
        return shared_->with([](auto &s) { return s.participants; });
    }

    asio::awaitable<std::expected<void, RoomError>>
    set_attributes(std::map<std::string, std::string> map) override {
        std::string line = "attributes ";
        for (auto &[k, v] : map)
            line += (line.back() == ' ' ? "" : ",") + k + "=" + v;
        shared_->record(line);
        const bool fail =
            shared_->with([](auto &s) { return s.attribute_requests++ < s.script.attribute_failures; });
        if (fail)
            co_return std::unexpected(RoomError{"request timed out"});
        co_return std::expected<void, RoomError>();
    }

    asio::awaitable<std::expected<std::string, RoomError>> publish(LocalTrack track) override {
        shared_->record("publish " + track.name);
        if (shared_->with([](auto &s) { return s.script.publish_hangs; }))
            co_await shared_->publish_released.wait();
        auto [error, sid] = shared_->with([](auto &s) {
            return std::pair(s.script.publish_error, "TR_local" + std::to_string(s.next_sid++));
        });
        if (error)
            co_return std::unexpected(RoomError{*error});
        co_return sid;
    }

    asio::awaitable<std::expected<void, RoomError>> unpublish(std::string sid) override {
        shared_->record("unpublish " + sid);
        co_return std::expected<void, RoomError>();
    }

    void set_muted(const std::string &sid, bool muted) override {
        shared_->record("mute " + sid + " " + bit(muted));
    }

    void set_media_enabled(const std::string &sid, bool on) override {
        shared_->record("media " + sid + " " + bit(on));
    }
    void set_subscribed(const std::string &sid, bool on) override {
        shared_->record("subscribe " + sid + " " + bit(on));
    }
    void set_enabled(const std::string &sid, bool on) override {
        shared_->record("enable " + sid + " " + bit(on));
    }
    void set_volume(const std::string &sid, double gain) override {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", gain);
        shared_->record("volume " + sid + " " + text);
    }

    asio::awaitable<void> close() override {
        shared_->record("close");
        if (shared_->with([](auto &s) { return s.script.close_hangs; })) {
            wemb_runtime::WakeUp never;
            co_await never.wait();
        }
        shared_->with([](auto &s) {
            s.events.reset();
            s.participants.clear();
            return 0;
        });
    }

private:
    std::shared_ptr<FakeRoomClient::Shared> shared_;
};

class FakeAudio final : public PlatformAudio {
public:
    explicit FakeAudio(std::shared_ptr<FakeRoomClient::Shared> shared) : shared_(std::move(shared)) {}
    std::vector<AudioDevice> recording_devices() override {
        return shared_->with([](auto &s) { return s.script.recording; });
    }
    std::vector<AudioDevice> playout_devices() override {
        return shared_->with([](auto &s) { return s.script.playout; });
    }
    std::expected<void, RoomError> set_recording_device(const std::string &id, bool running) override {
        return choose("recording ", id, running);
    }
    std::expected<void, RoomError> set_playout_device(const std::string &id, bool running) override {
        return choose("playout ", id, running);
    }
    void set_noise_suppression(bool on) override { shared_->record(std::string("noise ") + bit(on)); }
    void set_echo_cancellation(bool on) override { shared_->record(std::string("echo ") + bit(on)); }
    void set_auto_gain(bool on) override { shared_->record(std::string("gain ") + bit(on)); }

private:
    std::expected<void, RoomError> choose(const char *what, const std::string &id, bool running) {
        shared_->record(what + id + " " + bit(running));
        if (auto error = shared_->with([](auto &s) { return s.script.choose_error; }))
            return std::unexpected(RoomError{*error});
        return {};
    }
    std::shared_ptr<FakeRoomClient::Shared> shared_;
};

} // namespace

FakeRoomClient::FakeRoomClient(FakeScript script) : shared_(std::make_shared<Shared>()) {
    shared_->script = std::move(script);
}

FakeRoomClient::~FakeRoomClient() = default;

asio::awaitable<std::expected<Joined, RoomError>> FakeRoomClient::connect(std::string url, std::string token,
                                                                          RoomOptions options) {
    shared_->record("connect " + url + " " + token + " ice=" + std::to_string(options.ice_servers.size()) +
                    " e2ee=" + bit(options.end_to_end) + " dynacast=" + bit(options.dynacast) +
                    " adaptive=" + bit(options.adaptive_stream));
    const auto [hangs, error] =
        shared_->with([](auto &s) { return std::pair(s.script.connect_hangs, s.script.connect_error); });
    if (hangs)
        co_await shared_->connect_released.wait();
    if (error)
        co_return std::unexpected(RoomError{*error});
    auto [tx, rx] = wemb_runtime::unbounded<RoomEvent>();
    shared_->with([&](auto &s) {
        s.participants = s.script.peers;
        for (const auto &p : s.script.joining) {
            s.participants.push_back(p);
            tx.send(event::ParticipantConnected{p});
        }
        s.events.emplace(std::move(tx));
        s.key_provider = options.key_provider;
        return 0;
    });
    co_return Joined{std::make_shared<FakeRoom>(shared_), std::move(rx)};
}

std::expected<std::shared_ptr<PlatformAudio>, RoomError> FakeRoomClient::open_platform_audio() {
    shared_->record("audio");
    {
        std::unique_lock lock(shared_->mutex);
        shared_->audio_wake.wait(lock,
                                 [&] { return !shared_->script.audio_hangs || shared_->audio_released; });
    }
    if (auto error = shared_->with([](auto &s) { return s.script.audio_error; }))
        return std::unexpected(RoomError{*error});
    return std::make_shared<FakeAudio>(shared_);
}

void FakeRoomClient::update(const std::function<void(FakeScript &)> &change) {
    std::lock_guard lock(shared_->mutex);
    change(shared_->script);
}

std::vector<std::string> FakeRoomClient::calls() const {
    return shared_->with([](auto &s) { return s.calls; });
}

void FakeRoomClient::on_call(std::function<void(const std::string &)> sink) {
    std::lock_guard lock(shared_->mutex);
    shared_->sink = std::move(sink);
}

void FakeRoomClient::release_connect() {
    shared_->connect_released.notify();
}

void FakeRoomClient::release_publish() {
    shared_->publish_released.notify();
}

void FakeRoomClient::release_audio() {
    shared_->with([](auto &s) { s.audio_released = true; });
    shared_->audio_wake.notify_all();
}

std::shared_ptr<KeyProvider> FakeRoomClient::key_provider() const {
    return shared_->with([](auto &s) { return s.key_provider; });
}

bool FakeRoomClient::emit(RoomEvent event) {
    std::lock_guard lock(shared_->mutex);
    return shared_->events && shared_->events->send(std::move(event));
}

bool FakeRoomClient::peer_joins(Participant participant) {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->events)
            return false;
        shared_->participants.push_back(participant);
    }
    return emit(event::ParticipantConnected{std::move(participant)});
}

bool FakeRoomClient::peer_leaves(const std::string &identity) {
    {
        std::lock_guard lock(shared_->mutex);
        std::erase_if(shared_->participants, [&](const Participant &p) { return p.identity == identity; });
    }
    return emit(event::ParticipantDisconnected{identity});
}

namespace {
// The participant and its publication after `change`; none when either is unknown.
std::optional<std::pair<Participant, Publication>>
change_publication(std::vector<Participant> &participants, const std::string &identity,
                   const std::string &sid, const std::function<void(Publication &)> &change) {
    for (auto &p : participants)
        if (p.identity == identity)
            for (auto &pub : p.publications)
                if (pub.sid == sid) {
                    change(pub);
                    return std::pair(p, pub);
                }
    return std::nullopt;
}
} // namespace

bool FakeRoomClient::publish_remote(const std::string &identity, Publication publication) {
    Participant owner;
    {
        std::lock_guard lock(shared_->mutex);
        auto it = std::find_if(shared_->participants.begin(), shared_->participants.end(),
                               [&](const Participant &p) { return p.identity == identity; });
        if (!shared_->events || it == shared_->participants.end())
            return false;
        it->publications.push_back(publication);
        owner = *it;
    }
    return emit(event::TrackPublished{std::move(owner), std::move(publication)});
}

bool FakeRoomClient::subscribe_audio(const std::string &identity, const std::string &sid) {
    std::unique_lock lock(shared_->mutex);
    auto now =
        change_publication(shared_->participants, identity, sid, [](Publication &p) { p.subscribed = true; });
    lock.unlock();
    return now && emit(event::AudioSubscribed{std::move(now->first), std::move(now->second)});
}

bool FakeRoomClient::unsubscribe(const std::string &identity, const std::string &sid) {
    std::unique_lock lock(shared_->mutex);
    auto now = change_publication(shared_->participants, identity, sid,
                                  [](Publication &p) { p.subscribed = false; });
    lock.unlock();
    return now && emit(event::TrackUnsubscribed{std::move(now->first), std::move(now->second)});
}

std::optional<FrameSender> FakeRoomClient::mute_remote(const std::string &identity, const std::string &sid,
                                                       bool muted) {
    std::unique_lock lock(shared_->mutex);
    auto now =
        change_publication(shared_->participants, identity, sid, [&](Publication &p) { p.muted = muted; });
    lock.unlock();
    if (!now)
        return std::nullopt;
    if (muted) {
        emit(event::TrackMuted{std::move(now->first), std::move(now->second), false});
        return std::nullopt;
    }
    std::optional<FrameSender> sender;
    std::shared_ptr<FrameStream> frames;
    if (now->second.kind == TrackKind::Video && now->second.subscribed) {
        auto [tx, rx] = wemb_runtime::unbounded<std::shared_ptr<const I420Frame>>();
        sender.emplace(std::move(tx));
        frames = std::make_shared<FrameStream>(std::move(rx));
    }
    emit(event::TrackUnmuted{std::move(now->first), std::move(now->second), false, std::move(frames)});
    return sender;
}

std::optional<FrameSender> FakeRoomClient::subscribe_video(const std::string &identity,
                                                           const std::string &sid, TrackSource source) {
    Publication publication{sid, source, TrackKind::Video, false, true};
    Participant owner;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->events)
            return std::nullopt;
        auto it = std::find_if(shared_->participants.begin(), shared_->participants.end(),
                               [&](const Participant &p) { return p.identity == identity; });
        if (it == shared_->participants.end())
            it = shared_->participants.insert(shared_->participants.end(), Participant{identity, {}, {}});
        it->publications.push_back(publication);
        owner = *it;
    }
    auto [tx, rx] = wemb_runtime::unbounded<std::shared_ptr<const I420Frame>>();
    if (!emit(event::VideoSubscribed{std::move(owner), publication,
                                     std::make_shared<FrameStream>(std::move(rx))}))
        return std::nullopt;
    return std::move(tx);
}

} // namespace wemb_room
