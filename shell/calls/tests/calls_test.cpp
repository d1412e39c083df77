// The one-to-one call views: the screen's plan and status as tables, frame polling from blocks in POSIX
// shared memory, the call's loop (timers, busy answers, glare, lost links, blocked callers, refusals),
// and over the real chat core and demo server with the demo's simulated peer: a call from the header
// that becomes secure, turns the camera on and off and hangs up, and incoming calls answered and declined.
#include "calls/demo.hpp"
#include "calls/process.hpp"
#include "model/store_text.hpp"
#include "shell/calls/calls.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/chat/column_view.hpp"
#include "shell/tests/support.hpp"

#include "chat-core/core.hpp"
#include "demo/server.hpp"
#include "runtime/background.hpp"
#include "ui/root.hpp"
#include "ui/video_picture.hpp"

#include <QMetaEnum>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using wemb::calls::session::CallEnd;
using wemb::calls::session::CallPhase;
using wemb::calls::session::Session;
using wemb::calls::video::Feed;
namespace in = wemb::calls::session::input;
namespace fx = wemb::calls::session::effect;
namespace ev = wemb::calls::media::event;
using chime::Chime;
using Clock = std::chrono::steady_clock;

// --- The screen's plan -------------------------------------------------------------------------------

call::CallState state_in(CallPhase phase, bool video = false) {
    call::CallState c{Session(phase, "c1", "9", video)};
    c.peer_name = "Аня";
    c.color_id = 9;
    return c;
}

QStringList ids(const call::ScreenPlan &p) {
    QStringList out;
    for (const auto &b : p.buttons) {
        out << b.id;
        // Each button hands back the action its id names.
        EXPECT_EQ(b.id, QStringLiteral("call-") +
                            QString::fromLatin1(
                                QMetaEnum::fromType<call::RoundButton::Action>().valueToKey(int(b.action)))
                                .toLower());
    }
    return out;
}

TEST(CallScreen, TheStatusFollowsThePhaseTheTalkTimeAndTheLink) {
    const Clock::time_point t0(1000s);
    struct Case {
        const char *what;
        CallPhase phase;
        bool video;
        std::optional<std::int64_t> talked;
        std::uint8_t quality;
        QString status;
    };
    const Case cases[] = {
        {"calling", CallPhase::Calling, false, {}, 0, "Звонок…"},
        {"calling with video", CallPhase::Calling, true, {}, 0, "Видеозвонок…"},
        {"ringing", CallPhase::Ringing, false, {}, 0, "Входящий звонок"},
        {"ringing with video", CallPhase::Ringing, true, {}, 0, "Входящий видеозвонок"},
        {"connecting", CallPhase::Connecting, false, {}, 0, "Соединение…"},
        {"reconnecting", CallPhase::Reconnecting, false, {}, 0, "Переподключение…"},
        {"59 s", CallPhase::Active, false, 59, 0, "0:59"},
        {"60 s", CallPhase::Active, false, 60, 0, "1:00"},
        {"no hour field", CallPhase::Active, false, 3723, 0, "62:03"},
        {"not yet counted", CallPhase::Active, false, {}, 0, "0:00"},
        {"a start in the future", CallPhase::Active, false, -5, 0, "0:00"},
        {"poor link", CallPhase::Active, false, 5, 1, "0:05 · слабая связь"},
        {"lost link", CallPhase::Active, false, 760, 2, "12:40 · связь потеряна"},
    };
    for (const auto &k : cases) {
        auto c = state_in(k.phase, k.video);
        if (k.talked)
            c.talk_since = t0 - std::chrono::seconds(*k.talked);
        c.quality = k.quality;
        EXPECT_EQ(call::status(c, t0), k.status) << k.what;
    }

    // Ended calls: the end's own text, or the text the machine gave.
    struct End {
        in::News news;
        QString status;
    };
    auto ended = [](const char *reason) {
        wemb_proto::v1::CallInfo info;
        info.set_id("c1");
        info.set_state("ended");
        info.set_end_reason(reason);
        return in::News{"ended", info};
    };
    for (const auto &[news, text] :
         {End{ended("hangup"), "Звонок завершён"}, End{ended("declined"), "Звонок отклонён"},
          End{ended("missed"), "Нет ответа"}, End{ended("busy"), "Линия занята"},
          End{ended("failed"), "Не удалось соединиться"}}) {
        auto c = state_in(CallPhase::Calling);
        c.session.handle(news);
        EXPECT_EQ(call::status(c, t0), text) << news.call.end_reason();
    }
    auto elsewhere = state_in(CallPhase::Ringing);
    wemb_proto::v1::CallInfo accepted;
    accepted.set_id("c1");
    accepted.set_state("active");
    elsewhere.session.handle(in::News{"accepted", accepted});
    EXPECT_EQ(call::status(elsewhere, t0), "Принят на другом устройстве");
    auto lost = state_in(CallPhase::Connecting);
    lost.session.handle(in::Lost{});
    EXPECT_EQ(call::status(lost, t0), "Связь потеряна") << "the machine's own end text";
    testing::English english;
    EXPECT_EQ(call::status(lost, t0), "Connection lost") << "in the language in force";
}

TEST(CallScreen, TheButtonsFollowThePhaseAndTheSwitches) {
    const Clock::time_point now(1000s);
    auto ringing = call::screen_plan(state_in(CallPhase::Ringing, true), now, {});
    EXPECT_EQ(ids(ringing), (QStringList{"call-decline", "call-accept"})) << "decline on the left";
    EXPECT_EQ(ringing.buttons[0].look, call::RoundButton::Danger);
    EXPECT_EQ(ringing.buttons[1].look, call::RoundButton::Go);
    EXPECT_TRUE(ringing.ringing && ringing.rings && ringing.buttons_shown);
    EXPECT_FALSE(ringing.emoji_shown) << "no security block before the keys";
    EXPECT_EQ(ringing.status, "Входящий видеозвонок");

    auto calling = state_in(CallPhase::Calling);
    auto p = call::screen_plan(calling, now, {});
    EXPECT_EQ(ids(p), (QStringList{"call-microphone", "call-camera", "call-fold", "call-hangup"}));
    EXPECT_EQ(p.buttons[0].look, call::RoundButton::Glass);
    EXPECT_EQ(p.buttons[0].icon, "mic");
    EXPECT_EQ(p.buttons[1].look, call::RoundButton::Glass) << "camera off: translucent";
    EXPECT_EQ(p.buttons[1].icon, "video-off");
    EXPECT_EQ(p.buttons[1].label, "Камера выключена");
    EXPECT_EQ(p.buttons[1].caption, "Камера");

    calling.session.handle(in::ToggleMicrophone{});
    calling.session.handle(in::ToggleCamera{});
    p = call::screen_plan(calling, now, {});
    EXPECT_EQ(p.buttons[0].look, call::RoundButton::Solid) << "muted: a white circle with a dark icon";
    EXPECT_EQ(p.buttons[0].icon, "mic-off");
    EXPECT_EQ(p.buttons[0].label, "Микрофон выключен");
    EXPECT_EQ(p.buttons[0].caption, "Микрофон");
    EXPECT_EQ(p.buttons[1].look, call::RoundButton::Solid);
    EXPECT_EQ(p.buttons[1].icon, "video");

    {
        testing::English english;
        p = call::screen_plan(calling, now, {});
        EXPECT_NE(p.buttons[0].label, "Микрофон выключен");
        EXPECT_EQ(p.buttons[0].caption, store::text::tr("Микрофон")) << "shortened in English too";
        EXPECT_NE(p.buttons[0].caption, p.buttons[0].label);
    }

    auto talking = state_in(CallPhase::Active);
    p = call::screen_plan(talking, now, {});
    EXPECT_FALSE(p.rings) << "no rings once the call runs";
    EXPECT_FALSE(p.video);

    auto over = state_in(CallPhase::Calling);
    over.session.handle(in::Hangup{});
    p = call::screen_plan(over, now, {});
    EXPECT_TRUE(p.shown);
    EXPECT_FALSE(p.buttons_shown) << "an ended call shows only its end";
    EXPECT_FALSE(p.rings);

    over.folded = true;
    EXPECT_FALSE(call::screen_plan(over, now, {}).shown) << "a folded call is the call bar";
}

TEST(CallScreen, ThePeersScreenShareIsTheMainPictureAndTheOwnCameraThePreview) {
    auto c = state_in(CallPhase::Connecting);
    c.session.handle(in::Joined{"7:me"});
    (void)c.session.take_effects();
    auto add = [&](const char *who, const char *track, bool screen, bool picture) {
        Feed f;
        f.identity = who;
        f.track = track;
        f.screen = screen;
        if (picture) {
            f.image = QImage(4, 4, QImage::Format_ARGB32);
            f.image.fill(screen ? Qt::blue : Qt::green);
        }
        c.feeds.push_back(std::move(f));
    };
    add("9:x", "peer-cam", false, true);
    add("7:me", "own-cam", false, true);
    add("9:x", "peer-screen", true, true);
    auto shown = call::pictures(c);
    ASSERT_TRUE(shown.main && shown.preview);
    EXPECT_EQ(shown.main->track, "peer-screen");
    EXPECT_EQ(shown.preview->track, "own-cam");

    c.feeds.erase(c.feeds.begin(), c.feeds.begin() + 1);
    c.feeds.erase(c.feeds.begin() + 1);
    shown = call::pictures(c);
    ASSERT_TRUE(shown.main);
    EXPECT_EQ(shown.main->track, "own-cam") << "only the own camera: it fills the region";
    EXPECT_EQ(shown.preview, nullptr);

    c.feeds.clear();
    add("9:x", "peer-cam", false, false);
    EXPECT_EQ(call::pictures(c).main, nullptr) << "a feed without a frame yet counts for nothing";
}

TEST(CallScreen, TheWindowAsksForAttentionWithoutTakingTheUsersFocus) {
    EXPECT_EQ(call::attention(true, false), call::Attention::None);
    EXPECT_EQ(call::attention(false, true), call::Attention::Alert) << "typing in another window of ours";
    EXPECT_EQ(call::attention(false, false), call::Attention::Raise);
}

// --- Frame polling -------------------------------------------------------------------------------------

// A block in POSIX shared memory written by the test as the helper would.
struct Block {
    std::string name;
    std::string path;
    std::size_t size;
    std::uint8_t *bytes = nullptr;

    Block(std::uint32_t w, std::uint32_t h, std::uint32_t stride, std::size_t extra = 0)
        : size(64 + std::size_t(h) * stride + extra) {
        static std::atomic<int> n{0};
        path = "/wemb-video-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
        name = "Local\\" + path.substr(1);
        const int fd = ::shm_open(path.c_str(), O_CREAT | O_RDWR | O_EXCL, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, off_t(size)), 0);
        bytes = static_cast<std::uint8_t *>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        ::close(fd);
        std::memcpy(bytes, "BRV1", 4);
        put32(4, w);
        put32(8, h);
        put32(12, stride);
    }
    ~Block() {
        ::munmap(bytes, size);
        ::shm_unlink(path.c_str());
    }
    void put32(std::size_t at, std::uint32_t v) { std::memcpy(bytes + at, &v, 4); }
    void sequence(std::uint64_t s) {
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(bytes + 16, &s, 8);
    }
    // A whole frame of one colour under this (even) sequence.
    void frame(std::uint64_t s, std::uint8_t blue) {
        sequence(s - 1);
        std::memset(bytes + 64, blue, size - 64);
        sequence(s);
    }
    Feed feed() const {
        Feed f;
        f.reader = wemb::calls::video::Reader::open(name, size);
        f.track = name;
        return f;
    }
};

TEST(FramePolling, OnlyWholeNewFramesOfSoundBlocksBecomePictures) {
    Block good(4, 2, 16), odd(4, 2, 16), stride(4, 2, 20);
    good.frame(2, 0x40);
    odd.sequence(3);
    stride.frame(2, 0x40);
    std::vector<Feed> feeds;
    feeds.push_back(good.feed());
    feeds.push_back(odd.feed());
    feeds.push_back(stride.feed());
    feeds.push_back(Feed{}) /* a block that could not be opened */;
    ASSERT_TRUE(feeds[0].reader && feeds[1].reader && feeds[2].reader);

    EXPECT_TRUE(voice::poll_feeds(feeds));
    EXPECT_EQ(feeds[0].image.size(), QSize(4, 2));
    EXPECT_EQ(qBlue(feeds[0].image.pixel(0, 0)), 0x40);
    EXPECT_TRUE(feeds[1].image.isNull()) << "a frame being written";
    EXPECT_TRUE(feeds[2].image.isNull()) << "a stride that is not width × 4";
    EXPECT_TRUE(feeds[3].image.isNull());
    EXPECT_FALSE(voice::poll_feeds(feeds)) << "nothing new: no redraw";

    odd.frame(4, 0x80);
    EXPECT_TRUE(voice::poll_feeds(feeds)) << "the frame is taken once it is whole";
    EXPECT_EQ(qBlue(feeds[1].image.pixel(3, 1)), 0x80);
    good.frame(4, 0x90);
    EXPECT_TRUE(voice::poll_feeds(feeds));
    EXPECT_EQ(qBlue(feeds[0].image.pixel(0, 0)), 0x90) << "a changed frame replaces the picture";
    EXPECT_TRUE(feeds[2].image.isNull()) << "never shown";
}

TEST(FramePolling, FramesRewrittenWhileTheyAreCopiedAreNeverShownTorn) {
    Block block(256, 256, 1024);
    block.frame(2, 0);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint64_t s = 4; !done; s += 2) {
            block.frame(s, std::uint8_t(s / 2));
            // A pause now and then, so that a whole frame stands long enough to be taken on a loaded machine.
            if (s % 16 == 0)
                std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<Feed> feeds;
    feeds.push_back(block.feed());
    int taken = 0;
    EXPECT_TRUE(testing::until([&] {
        if (voice::poll_feeds(feeds)) {
            ++taken;
            const QImage &img = feeds[0].image;
            EXPECT_EQ(qBlue(img.pixel(0, 0)), qBlue(img.pixel(255, 255))) << "a torn frame";
        }
        return taken >= 20;
    }));
    done = true;
    writer.join();
}

// A call with the peer's camera and the own one in a window: the peer's fills the screen under the own
// preview, and polls with new frames redraw the two pictures alone, the screen's plan left as it was.
TEST(CallScreen, ThePeersCameraFillsTheScreenUnderTheOwnPreviewAndNewFramesRedrawThePicturesAlone) {
    testing::OfflineWindow shown;
    testing::Json batch = testing::connected(kMe, testing::Json::array());
    batch["conversations"] =
        testing::Json::array({{{"reset", testing::Json::array({testing::chat_row(kPeer, "Аня")})}}});
    shown.feed(batch);
    Shell &shell = shown.shell;
    Session s(CallPhase::Active, "c1", std::to_string(kPeer), true);
    s.handle(in::Joined{std::to_string(kMe) + ":a"});
    (void)s.take_effects();
    auto &live = call::Live::of(shell);
    live.call.emplace(std::move(s));
    live.call->peer = std::to_string(kPeer);
    live.call->chat_id = kPeer;
    Block peer(64, 36, 256), own(32, 18, 128);
    peer.frame(2, 0x40);
    own.frame(2, 0x80);
    auto &calls = call::Calls::of(shell);
    calls.apply(ev::Video{std::to_string(kPeer) + ":b", "cam-peer", false, peer.name, peer.size});
    calls.apply(ev::Video{std::to_string(kMe) + ":a", "cam-own", false, own.name, own.size});
    shown.show();
    auto &h = shown.h;
    auto step = [&] {
        std::this_thread::sleep_for(10ms);
        shown.offline.clock->advance(33ms);
        testing::settle();
    };
    ASSERT_TRUE(testing::until([&] {
        step();
        return testing::shown(h, "call-video") && testing::shown(h, "call-preview");
    }));
    auto *main = qobject_cast<ui::VideoPictureItem *>(h.find("call-video"));
    auto *preview = h.find("call-preview")->findChild<ui::VideoPictureItem *>();
    ASSERT_TRUE(main && preview);
    auto blue = [](const ui::VideoPictureItem *v) {
        return v->image().isNull() ? -1 : qBlue(v->image().pixel(0, 0));
    };
    ASSERT_TRUE(testing::until([&] {
        step();
        return blue(main) == 0x40 && blue(preview) == 0x80;
    })) << "the peer's camera is the main picture, the own one the preview";

    int changes = 0, frames = 0;
    QObject counting;
    QObject::connect(&calls, &ui::Entity::changed, &counting, [&] { ++changes; });
    QObject::connect(&calls, &call::Calls::frames_changed, &counting, [&] { ++frames; });
    peer.frame(4, 0x50);
    own.frame(4, 0x90);
    ASSERT_TRUE(testing::until([&] {
        step();
        return blue(main) == 0x50 && blue(preview) == 0x90;
    })) << "later frames reach both pictures";
    EXPECT_GT(frames, 0);
    EXPECT_EQ(changes, 0) << "the screen's plan was not made again for new frames";
    live.call.reset();
}

// --- The loop over the real chat core and the demo server ---------------------------------------------

constexpr std::int64_t kRowan = 201; // the demo's personal chat with person 102
constexpr std::int64_t kStudy = 206; // a group

ShellContext virtual_time(const std::shared_ptr<store::VirtualClock> &clock) {
    ShellContext c;
    c.clock = clock;
    return c;
}

// A demo window whose calls run on the demo's simulated peer, with the shell's waits on a virtual clock,
// the peer's arrival on a manual one, and the chimes and attention requests written down.
struct Rig {
    std::shared_ptr<store::VirtualClock> clock = std::make_shared<store::VirtualClock>();
    std::shared_ptr<wemb::calls::media::ManualClock> peer_clock =
        std::make_shared<wemb::calls::media::ManualClock>();
    // What the window's hooks write down outlives the window.
    std::vector<Chime> chimes;
    std::vector<call::Attention> attended;
    std::vector<QString> toasts;
    testing::DemoWindow w;
    call::Calls *calls = nullptr;

    explicit Rig(bool light = false) : w(light, virtual_time(clock)) {
        if (!w.shell)
            return;
        calls = &call::Calls::of(*w.shell);
        calls->hooks.available = [] { return true; };
        calls->hooks.media_needs_call = true;
        calls->hooks.media =
            [this](const std::optional<std::string> &id,
                   const std::string &peer) -> std::shared_ptr<wemb::calls::media::CallMedia> {
            if (!id)
                return nullptr;
            return wemb::calls::media::DemoMedia::create(*id, peer, peer_clock);
        };
        calls->hooks.chime = [this](Chime c) { chimes.push_back(c); };
        calls->hooks.attend = [this](call::Attention a) { attended.push_back(a); };
        auto *list = ui::RootItem::of(w.window.window())->toasts();
        QObject::connect(list, &ui::Toasts::count_changed, list, [this, list] {
            if (list->count() > 0)
                toasts.push_back(list->text(list->count() - 1));
        });
    }
    Shell &shell() { return *w.shell; }
    call::CallState *call() {
        return call::Live::of(*w.shell).call ? &*call::Live::of(*w.shell).call : nullptr;
    }
    const store::Chat &chat(std::int64_t id) { return *w.store().lists.find_chat(id); }

    // Runs f on the demo world and gives its result.
    template <class F> auto world(F f) {
        auto server = wemb_demo::DemoServer::of(w.store().core->real()->demo_server());
        auto handle = wemb_runtime::background(server->with_state(std::move(f)));
        decltype(handle.try_join()) out;
        EXPECT_TRUE(testing::until([&] { return (out = handle.try_join()).has_value(); }));
        return std::move(**out);
    }
    std::string call_state(const std::string &id) {
        return world([id](wemb_demo::state::State &s) {
            auto it = s.calls.find(id);
            return it == s.calls.end() ? std::string("none")
                                       : it->second.state() + "/" + it->second.end_reason();
        });
    }
    // An incoming call of the demo world, pushed as the server pushes it.
    void ring(const std::string &id, std::int64_t chat, std::string from, bool video = false) {
        wemb_proto::v1::CallFrame frame;
        frame.set_event("incoming");
        auto &info = *frame.mutable_call();
        info.set_id(id);
        info.set_conversation_id(std::to_string(chat));
        info.set_kind("direct");
        info.set_video(video);
        info.set_state("active");
        info.set_created_by(std::move(from));
        world([info](wemb_demo::state::State &s) {
            s.calls[info.id()] = info;
            return 0;
        });
        Q_EMIT w.store().call_news(frame);
    }
    bool reaches(CallPhase phase) {
        return testing::until([&] { return call() && call()->phase() == phase; });
    }
    // Moves the shell's time on in poll-sized steps until `ok` holds.
    bool advance_until(const std::function<bool()> &ok) {
        return testing::until([&] {
            clock->advance(33ms);
            return ok();
        });
    }
    // The call has joined its media room and the back-end is connected.
    bool connected() {
        return testing::until([&] {
            return call() && call()->session.identity() &&
                   !call()->timers.contains(wemb::calls::session::Timer::Connect);
        });
    }
    // The demo peer arrives, the keys check out and the call runs.
    bool talking() {
        if (!connected())
            return false;
        // The peer's thread starts its wait on its own time: an advance before it has begun would be
        // lost, and the peer would never come.
        if (!testing::until([&] { return peer_clock->sleeping() > 0; }))
            return false;
        peer_clock->advance(2s);
        return reaches(CallPhase::Active);
    }
};

struct OutgoingCall : ::testing::TestWithParam<bool> {};

TEST_P(OutgoingCall, FromTheHeaderItBecomesSecureShowsTheCameraAndHangsUp) {
    const bool light = GetParam();
    const QString theme = light ? "light" : "dark";
    Rig rig(light);
    ASSERT_TRUE(rig.calls);
    auto &h = rig.w.h;
    rig.shell().open_chat(kRowan);
    testing::settle();
    ASSERT_TRUE(testing::shown(h, "call-voice")) << "the header offers calls";
    ASSERT_TRUE(h.click("call-voice"));
    ASSERT_TRUE(rig.call());
    EXPECT_EQ(rig.call()->phase(), CallPhase::Calling);
    EXPECT_FALSE(rig.call()->session.call_id()) << "not yet confirmed by the server";
    EXPECT_TRUE(rig.call()->session.microphone());
    EXPECT_FALSE(rig.call()->session.camera());
    EXPECT_EQ(rig.call()->peer_name, "Rowan Tilbury");
    EXPECT_EQ(rig.chimes, std::vector<Chime>{Chime::Ringback});
    ASSERT_TRUE(testing::shown(h, "call-screen"));
    EXPECT_EQ(h.find("call-status")->property("text").toString(), "Звонок…");
    h.screenshot("call-calling-" + theme);

    ASSERT_TRUE(rig.talking());
    const std::string id = *rig.call()->session.call_id();
    ASSERT_GE(rig.chimes.size(), 3u);
    EXPECT_EQ(rig.chimes.front(), Chime::Ringback);
    EXPECT_EQ(rig.chimes[1], Chime::Quiet) << "the ringback stops when the peer comes";
    EXPECT_EQ(rig.chimes.back(), Chime::Joined) << "the join sounds once the call is secure";
    EXPECT_EQ(rig.call()->session.emoji().size(), 4u);
    EXPECT_TRUE(rig.call()->session.secure());
    testing::settle();
    ASSERT_TRUE(testing::shown(h, "call-emoji"));
    EXPECT_EQ(h.find("call-secure")->property("text").toString(),
              "Звонок защищён, если у собеседника те же эмодзи");
    EXPECT_EQ(h.find("call-status")->property("text").toString(), "0:00");
    rig.clock->advance(5s);
    testing::settle();
    EXPECT_EQ(h.find("call-status")->property("text").toString(), "0:05")
        << "the clock repaints every second";
    EXPECT_FALSE(testing::shown(h, "call-wave-0")) << "no rings while talking";
    h.screenshot("call-talking-" + theme);

    // The camera: the own demo video fills the screen while it is on.
    ASSERT_TRUE(h.click("call-camera"));
    EXPECT_TRUE(rig.call()->session.camera());
    ASSERT_TRUE(rig.advance_until([&] { return rig.calls->screen().video; }));
    testing::settle();
    ASSERT_TRUE(testing::shown(h, "call-video"));
    EXPECT_FALSE(testing::shown(h, "call-preview")) << "no preview of the own camera over itself";
    h.screenshot("call-video-" + theme);
    ASSERT_TRUE(h.click("call-camera"));
    ASSERT_TRUE(rig.advance_until([&] { return rig.call()->feeds.empty() && !rig.calls->screen().video; }));

    rig.chimes.clear();
    ASSERT_TRUE(h.click("call-hangup"));
    EXPECT_EQ(rig.call()->phase(), CallPhase::Ended);
    EXPECT_EQ(rig.chimes, (std::vector<Chime>{Chime::Quiet, Chime::Left}));
    testing::settle();
    EXPECT_EQ(h.find("call-status")->property("text").toString(), "Звонок завершён");
    EXPECT_FALSE(testing::shown(h, "call-hangup")) << "an ended call has no buttons";
    EXPECT_TRUE(testing::until([&] { return rig.call_state(id) == "ended/hangup"; })) << "the server heard";
    rig.clock->advance(1600ms);
    testing::settle();
    EXPECT_FALSE(rig.call()) << "gone 1.6 s after the end";
    EXPECT_FALSE(testing::shown(h, "call-screen"));
}

INSTANTIATE_TEST_SUITE_P(Themes, OutgoingCall, ::testing::Values(false, true));

struct IncomingCall : ::testing::TestWithParam<bool> {};

TEST_P(IncomingCall, RingsAndIsAcceptedOrDeclined) {
    const bool accept = GetParam();
    Rig rig(!accept);
    ASSERT_TRUE(rig.calls);
    auto &h = rig.w.h;
    rig.ring("demo-in-1", kRowan, "102", true);
    ASSERT_TRUE(rig.call());
    EXPECT_EQ(rig.call()->phase(), CallPhase::Ringing);
    EXPECT_EQ(rig.call()->peer_name, "Rowan Tilbury");
    EXPECT_EQ(rig.chimes, std::vector<Chime>{Chime::Ring});
    ASSERT_EQ(rig.attended.size(), 1u) << "the window asks for attention";
    testing::settle();
    ASSERT_TRUE(testing::shown(h, "call-accept"));
    ASSERT_TRUE(testing::shown(h, "call-decline"));
    for (const int stray : {-1, int(call::RoundButton::Action::HangUp) + 1})
        rig.calls->press(stray);
    EXPECT_EQ(rig.call()->phase(), CallPhase::Ringing) << "a number that names no button does nothing";
    EXPECT_LT(h.find("call-decline")->mapToScene({}).x(), h.find("call-accept")->mapToScene({}).x());
    EXPECT_EQ(h.find("call-status")->property("text").toString(), "Входящий видеозвонок");
    h.screenshot(accept ? "call-ringing-dark" : "call-ringing-light");

    if (accept) {
        ASSERT_TRUE(h.click("call-accept"));
        EXPECT_EQ(rig.call()->phase(), CallPhase::Connecting);
        ASSERT_TRUE(rig.talking());
        EXPECT_EQ(rig.call()->session.emoji().size(), 4u);
        EXPECT_TRUE(rig.call()->session.camera()) << "a video call answers with the camera on";
    } else {
        {
            testing::English english;
            rig.shell().repaint();
            testing::settle();
            EXPECT_EQ(h.find("call-status")->property("text").toString(),
                      store::text::tr("Входящий видеозвонок"));
            EXPECT_NE(h.find("call-status")->property("text").toString(), "Входящий видеозвонок");
            h.screenshot("call-ringing-light-en");
        }
        rig.shell().repaint();
        ASSERT_TRUE(h.click("call-decline"));
        EXPECT_EQ(rig.call()->session.end(), CallEnd::Declined);
        EXPECT_TRUE(testing::until([&] { return rig.call_state("demo-in-1") == "ended/declined"; }));
        rig.clock->advance(1600ms);
        EXPECT_FALSE(rig.call());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, IncomingCall, ::testing::Values(true, false));

TEST(CallLoop, SecondCallsAreAnsweredBusyAndBlockedOrOwnCallsNeverRing) {
    Rig rig;
    ASSERT_TRUE(rig.calls);
    // Glare: the user calls Rowan while Rowan's call comes in: the incoming one hears a busy line.
    rig.calls->start_call(rig.chat(kRowan), false);
    ASSERT_TRUE(testing::until([&] { return rig.call()->session.call_id().has_value(); }));
    const std::string mine = *rig.call()->session.call_id();
    rig.chimes.clear();
    rig.ring("demo-glare", kRowan, "102");
    EXPECT_TRUE(testing::until([&] { return rig.call_state("demo-glare") == "ended/busy"; }));
    EXPECT_EQ(*rig.call()->session.call_id(), mine) << "the current call is untouched";
    EXPECT_TRUE(rig.chimes.empty()) << "no ring";

    // A second start while a call is shown, also once it has ended, is refused.
    rig.calls->start_call(rig.chat(202), false);
    EXPECT_EQ(*rig.call()->session.call_id(), mine);
    rig.calls->hang_up();
    rig.calls->start_call(rig.chat(202), false);
    EXPECT_EQ(rig.call()->phase(), CallPhase::Ended) << "still the ended call";
    EXPECT_EQ(std::count(rig.toasts.begin(), rig.toasts.end(), "Сначала завершите текущий звонок"), 2);
    rig.clock->advance(1600ms);
    ASSERT_FALSE(rig.call());

    // Group chats, the own call seen from another device and a blocked person start nothing.
    rig.calls->start_call(rig.chat(kStudy), false);
    EXPECT_FALSE(rig.call());
    rig.ring("demo-own", kRowan, "101");
    EXPECT_FALSE(rig.call()) << "the user's own call";
    for (auto &c : rig.w.store().lists.chats)
        if (c.id == 203)
            c.blocked = true;
    rig.chimes.clear();
    rig.ring("demo-blocked", 203, "104");
    EXPECT_FALSE(rig.call());
    EXPECT_TRUE(rig.chimes.empty()) << "a blocked person never rings";
    EXPECT_TRUE(rig.attended.empty());
    EXPECT_TRUE(testing::until([&] { return rig.call_state("demo-blocked") == "ended/busy"; }));

    // A chat the lists do not hold rings under the plain name; news of other calls start nothing.
    rig.ring("demo-stranger", 999, "555");
    ASSERT_TRUE(rig.call());
    EXPECT_EQ(rig.call()->peer_name, "Звонок");
    EXPECT_EQ(rig.call()->color_id, 0);
    rig.calls->decline();
    rig.clock->advance(1600ms);
    wemb_proto::v1::CallFrame other;
    other.set_event("ended");
    other.mutable_call()->set_id("x");
    other.mutable_call()->set_kind("direct");
    Q_EMIT rig.w.store().call_news(other);
    EXPECT_FALSE(rig.call());
}

TEST(CallLoop, TimersAndLostLinksEndTheCall) {
    struct Case {
        const char *what;
        std::function<void(Rig &)> act;
        CallEnd end;
        std::optional<std::string> reason;
        const char *server;
    };
    const Case cases[] = {
        {"nobody answers for a minute",
         [](Rig &r) { r.clock->advance(60s); },
         CallEnd::NoAnswer,
         {},
         "ended/hangup"},
        {"the link is lost", [](Rig &r) { r.calls->apply(ev::Lost{}); }, CallEnd::Failed, "Связь потеряна",
         "ended/hangup"},
    };
    for (const auto &k : cases) {
        Rig rig;
        ASSERT_TRUE(rig.calls) << k.what;
        rig.calls->start_call(rig.chat(kRowan), false);
        ASSERT_TRUE(rig.connected()) << k.what;
        const std::string id = *rig.call()->session.call_id();
        k.act(rig);
        ASSERT_TRUE(rig.reaches(CallPhase::Ended)) << k.what;
        EXPECT_EQ(rig.call()->session.end(), k.end) << k.what;
        EXPECT_EQ(rig.call()->session.reason(), k.reason) << k.what;
        EXPECT_TRUE(testing::until([&] { return rig.call_state(id) == k.server; })) << k.what;
    }
}

TEST(CallLoop, ARestartedTimerWakesOnceAndAStoppedOneNever) {
    Rig rig;
    ASSERT_TRUE(rig.calls);
    rig.calls->start_call(rig.chat(kRowan), false);
    ASSERT_TRUE(rig.connected());
    rig.calls->run_effects({fx::Schedule{wemb::calls::session::Timer::Ring, 70}});
    rig.clock->advance(65s);
    EXPECT_EQ(rig.call()->phase(), CallPhase::Calling) << "the first start's wake finds another generation";
    rig.clock->advance(5s);
    EXPECT_EQ(rig.call()->session.end(), CallEnd::NoAnswer);
    rig.clock->advance(1600ms);

    rig.calls->start_call(rig.chat(kRowan), false);
    ASSERT_TRUE(rig.connected());
    rig.calls->run_effects({fx::Cancel{wemb::calls::session::Timer::Ring}});
    rig.clock->advance(120s);
    EXPECT_EQ(rig.call()->phase(), CallPhase::Calling) << "a stopped timer never fires";
}

TEST(CallLoop, WithoutItsHelperACallShowsWhyAndLeavesNothing) {
    Rig rig;
    ASSERT_TRUE(rig.calls);
    ::setenv("WEMB_MEDIA", "/nonexistent/wemb-media", 1);
    // The program's own back-end: the helper process, which cannot start.
    rig.calls->hooks.media_needs_call = false;
    rig.calls->hooks.media = [](const std::optional<std::string> &, const std::string &) {
        return std::shared_ptr<wemb::calls::media::CallMedia>(wemb::calls::process::ProcessMedia::start());
    };
    rig.calls->start_call(rig.chat(kRowan), false);
    ::unsetenv("WEMB_MEDIA");
    EXPECT_FALSE(rig.call());
    EXPECT_TRUE(rig.chimes.empty());
    EXPECT_EQ(rig.toasts, std::vector<QString>{"Звонки недоступны: не запустился модуль звонков"});
}

// A signed-in session's calls go through the helper, whose one room client is the loopback room's: the
// address of a room service (the demo's here) ends a call at once, before any wait, saying why in the
// language in force; a voice room the same.
TEST(CallLoop, ARoomTheHelperHasNoClientForEndsTheCallAtOnceSayingWhy) {
    Rig rig;
    ASSERT_TRUE(rig.calls);
    ::setenv("WEMB_MEDIA", WEMB_MEDIA_PROGRAM, 1);
    rig.calls->hooks.media_needs_call = false;
    rig.calls->hooks.media = [](const std::optional<std::string> &, const std::string &) {
        return std::shared_ptr<wemb::calls::media::CallMedia>(wemb::calls::process::ProcessMedia::start());
    };
    rig.calls->start_call(rig.chat(kRowan), false);
    // The shell's clock stands still: no deadline can end the call.
    ASSERT_TRUE(rig.reaches(CallPhase::Ended));
    const std::string id = *rig.call()->session.call_id();
    EXPECT_EQ(rig.call()->session.end(), CallEnd::Failed);
    EXPECT_EQ(rig.call()->session.reason(),
              "Звонки пока не работают: модуль звонков ещё не умеет подключаться к серверу звонков");
    EXPECT_TRUE(testing::until([&] { return rig.call_state(id) == "ended/hangup"; }))
        << "the peer stops ringing";
    rig.clock->advance(1600ms);

    testing::English english;
    auto &rooms = voice::Rooms::of(rig.shell());
    rooms.hooks.media_needs_call = false;
    rooms.hooks.media = [](const std::optional<std::string> &, std::int64_t, std::vector<std::string>) {
        return std::shared_ptr<wemb::calls::media::CallMedia>(wemb::calls::process::ProcessMedia::start());
    };
    rig.toasts.clear();
    rooms.enter(417, "Lobby", true, true);
    EXPECT_TRUE(testing::until([&] { return !rig.toasts.empty(); }));
    ::unsetenv("WEMB_MEDIA");
    EXPECT_EQ(
        rig.toasts,
        std::vector<QString>{"Calls do not work yet: the call module cannot connect to the call server yet"});
}

} // namespace
} // namespace wemb::shell
