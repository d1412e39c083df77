// The offline media back-ends of the demo: a one-to-one call whose other party is a second call machine
// of ours, and a voice room filled with scripted members who run room machines of their own. Their
// cameras and screen shares are demo video blocks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "calls/media.hpp"
#include "calls/room.hpp"
#include "calls/session.hpp"

namespace wemb::calls::media {

// How the demo's scripted threads wait; a test steps a manual clock instead of waiting seconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual void sleep(std::chrono::milliseconds d) = 0;
};

// The steady clock.
std::shared_ptr<Clock> real_clock();

// A clock that moves only when told: each sleep ends once `advance` has moved past its end.
class ManualClock final : public Clock {
public:
    void sleep(std::chrono::milliseconds d) override;
    void advance(std::chrono::milliseconds d);
    // How many sleeps have not come to their end yet; one whose end has passed no longer counts, even
    // before its thread runs again.
    std::size_t sleeping() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable moved_;
    std::chrono::milliseconds now_{0};
    std::multiset<std::chrono::milliseconds> ends_;
};

using Running = std::shared_ptr<std::atomic<bool>>;
using Channel = std::pair<EventSender, Events>;

// The local camera of a demo call: a 640 × 360 demo video while on.
class DemoCamera {
public:
    void set(bool on, const std::string &identity, const EventSender &events);

private:
    std::mutex mutex_;
    Running running_;
};

// The local screen share of a demo call: a 1280 × 720 demo video while on.
class DemoShare {
public:
    void set(bool on, const std::string &identity, const EventSender &events);

private:
    std::mutex mutex_;
    Running running_;
};

// The other party of a demo call.
struct DemoPeer {
    session::Session session;
    std::string identity;
    Attributes attributes;
    // What the local side last published.
    Attributes ours;
    bool joined = false;
};

// What both demo back-ends share: their event channel and the operations that do nothing offline.
class DemoBase : public CallMedia {
public:
    void microphone(bool) override {}
    void frame_key(std::string, std::uint32_t, FrameKeyBytes) override {}
    Events events() override { return receiver_.share(); }
    void meter(bool) override {}
    void echo(bool) override {}
    void preview(bool) override {}
    void deafen(bool) override {}
    void screens_on_demand(bool) override {}
    void audio(const AudioChoice &) override {}

protected:
    DemoBase() : DemoBase(wemb_runtime::unbounded<MediaEvent>()) {}

    EventSender sender_;
    Events receiver_;

private:
    explicit DemoBase(Channel channel)
        : sender_(std::move(channel.first)), receiver_(std::move(channel.second)) {}
};

class DemoMedia final : public DemoBase {
public:
    static std::shared_ptr<DemoMedia> create(std::string call, std::string peer,
                                             std::shared_ptr<Clock> clock = real_clock());
    // Ends the demo videos it started.
    ~DemoMedia() override;

    void connect(std::string url, std::string token, std::string identity, bool microphone,
                 bool camera) override;
    void disconnect() override;
    void camera(bool on) override;
    void publish(Attributes attributes) override;
    void sources() override {}
    void unshare() override {}
    void watch(std::string, bool) override {}
    void hide_video(std::string, bool) override {}
    void moderated(std::string, bool) override {}

    // Carries out the other party's effects: its publications, as events once it has joined.
    static void run(DemoPeer &peer, std::vector<session::Effect> effects, const EventSender &events);

private:
    struct Slot {
        std::mutex mutex;
        std::optional<DemoPeer> peer;
    };
    DemoMedia(std::string call, std::string peer, std::shared_ptr<Clock> clock);
    std::string own_identity();

    std::string call_;
    std::string peer_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Slot> slot_;
    std::mutex identity_mutex_;
    std::string identity_;
    DemoCamera camera_;
};

// A scripted member of a demo room.
struct DemoBot {
    std::string identity;
    room::Room room;
    Attributes attributes;
    // Its machine has asked to connect: only then does it speak, hear publications and get announced.
    bool joined = false;
};

struct DemoRoomState {
    std::string identity;
    std::vector<DemoBot> bots;
    std::set<std::string> deafened;
    Attributes attributes;
    bool connected = false;
    // Counts the connects, so that the threads of an earlier one end even after a quick reconnect.
    std::uint64_t round = 0;

    // A bot's attributes as the views see them: marked "deafened" while a moderator holds it so.
    PeerAttributesMap shown(const std::string &identity, const Attributes &attributes) const;
};

class DemoRoomMedia final : public DemoBase {
public:
    static std::shared_ptr<DemoRoomMedia> create(std::string call, std::int64_t section,
                                                 std::vector<std::string> members,
                                                 std::shared_ptr<Clock> clock = real_clock());
    // Resets the room, so that its threads end and its videos stop.
    ~DemoRoomMedia() override;

    void connect(std::string url, std::string token, std::string identity, bool microphone,
                 bool camera) override;
    void disconnect() override;
    void camera(bool on) override;
    void publish(Attributes attributes) override;
    void sources() override;
    void share(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps) override;
    void unshare() override;
    void watch(std::string identity, bool on) override;
    void hide_video(std::string identity, bool hide) override;
    void moderated(std::string identity, bool on) override;
    void removed(std::string user) override;

    using Queue = std::deque<std::pair<std::size_t, session::Input>>;
    // Passes the bots' outputs on until nothing is left to deliver; the state lock is held.
    static void settle(DemoRoomState &state, Queue queue, const EventSender &events);
    // A bot's camera video: its running flag, or none when no video could be made.
    static Running bot_camera_on(const std::string &identity, const EventSender &events);

    struct Shared {
        std::mutex state_mutex;
        DemoRoomState state;
        std::mutex watched_mutex;
        Running watched;
        std::mutex screen_mutex;
        std::optional<std::string> screen_bot;
        std::mutex camera_mutex;
        std::optional<std::pair<std::string, Running>> camera_bot;
    };

private:
    DemoRoomMedia(std::string call, std::int64_t section, std::vector<std::string> members,
                  std::shared_ptr<Clock> clock);
    std::string own_identity();

    std::string call_;
    std::int64_t section_;
    std::vector<std::string> members_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Shared> shared_;
    DemoCamera camera_;
    DemoShare share_;
};

// The phrase of the one demo screen (a translation key; the views translate it).
inline constexpr std::string_view demo_screen_title = "Экран 1";

} // namespace wemb::calls::media
