// The people of a voice channel end to end over the real chat core and demo server, in the community
// the account owns: the user enters a channel, shares a screen through the picker, sets a person's
// volume and mutes them from the person's menu, drags one person into the other channel, and a move
// the server refuses leaves the row and shows the server's text. The picker and the menu are taken in
// both looks.
#include "calls/demo.hpp"
#include "model/store_text.hpp"
#include "shell/calls/participants.hpp"
#include "shell/calls/picker.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/tests/support.hpp"

#include "demo/server.hpp"
#include "runtime/background.hpp"
#include "ui/root.hpp"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using wemb::calls::media::CallMedia;
using wemb::calls::room::RoomPhase;

using store::text::tr;

constexpr std::int64_t kCircle = 402;
constexpr std::int64_t kHangout = 424;
constexpr std::int64_t kGame = 425;

// The demo room's back-end, with what the views told it about people written down.
class Heard final : public CallMedia {
public:
    explicit Heard(std::shared_ptr<CallMedia> inner) : inner_(std::move(inner)) {}

    struct Log {
        std::mutex mutex;
        std::vector<std::tuple<std::string, float, bool>> volumes;
        std::vector<std::pair<std::uint64_t, bool>> shares;
        std::vector<std::string> removed;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();

    void relays(std::vector<wemb::calls::media::Relay> list) override { inner_->relays(std::move(list)); }
    void connect(std::string url, std::string token, std::string identity, bool microphone,
                 bool camera) override {
        inner_->connect(std::move(url), std::move(token), std::move(identity), microphone, camera);
    }
    void disconnect() override { inner_->disconnect(); }
    void microphone(bool on) override { inner_->microphone(on); }
    void camera(bool on) override { inner_->camera(on); }
    void publish(wemb::calls::media::Attributes a) override { inner_->publish(std::move(a)); }
    void frame_key(std::string identity, std::uint32_t index,
                   wemb::calls::media::FrameKeyBytes key) override {
        inner_->frame_key(std::move(identity), index, key);
    }
    wemb::calls::media::Events events() override { return inner_->events(); }
    void sources() override { inner_->sources(); }
    void share(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps) override {
        {
            std::lock_guard lock(log->mutex);
            log->shares.emplace_back(id, window);
        }
        inner_->share(window, id, height, fps);
    }
    void unshare() override { inner_->unshare(); }
    void meter(bool on) override { inner_->meter(on); }
    void echo(bool on) override { inner_->echo(on); }
    void preview(bool on) override { inner_->preview(on); }
    void deafen(bool on) override { inner_->deafen(on); }
    void silence(std::string identity, bool on) override { inner_->silence(std::move(identity), on); }
    void screens_on_demand(bool on) override { inner_->screens_on_demand(on); }
    void watch(std::string identity, bool on) override { inner_->watch(std::move(identity), on); }
    void hide_video(std::string identity, bool on) override { inner_->hide_video(std::move(identity), on); }
    void moderated(std::string identity, bool on) override { inner_->moderated(std::move(identity), on); }
    void removed(std::string user) override {
        {
            std::lock_guard lock(log->mutex);
            log->removed.push_back(user);
        }
        inner_->removed(std::move(user));
    }
    void volume(std::string identity, float volume, bool screen) override {
        {
            std::lock_guard lock(log->mutex);
            log->volumes.emplace_back(identity, volume, screen);
        }
        inner_->volume(std::move(identity), volume, screen);
    }
    void audio(const wemb::calls::media::AudioChoice &choice) override { inner_->audio(choice); }

private:
    std::shared_ptr<CallMedia> inner_;
};

// Drags the item `from` of the window by its middle onto the middle of `to`, in small steps.
void drag(ui::testing::Harness &h, const QString &from, const QString &to) {
    QQuickWindow *w = &h.window();
    const QPointF a = h.find(from)->mapToScene({h.find(from)->width() / 2, h.find(from)->height() / 2});
    const QPointF b = h.find(to)->mapToScene({h.find(to)->width() / 2, h.find(to)->height() / 2});
    QTest::mousePress(w, Qt::LeftButton, {}, a.toPoint());
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(w, (a + (b - a) * (i / 12.0)).toPoint(), 10);
    testing::settle();
    QTest::mouseRelease(w, Qt::LeftButton, {}, b.toPoint());
    testing::settle();
}

TEST(VoicePeopleScenario, ShareSetAVolumeMuteAndMoveAPersonByDragging) {
    testing::Demo demo;
    QTemporaryDir settings_dir;
    for (const bool light : {true, false}) {
        SCOPED_TRACE(light ? "light" : "dark");
        std::optional<testing::English> language;
        if (!light)
            language.emplace();
        const QString tail = light ? "-ru-light" : "-en-dark";
        auto clock = std::make_shared<store::VirtualClock>();
        auto people_clock = std::make_shared<wemb::calls::media::ManualClock>();
        settings::Settings record;
        // Each write of the settings sets the language the record holds.
        record.language = light ? i18n::Lang::Russian : i18n::Lang::English;
        record.path =
            std::filesystem::path(settings_dir.path().toStdString()) / (light ? "a.json" : "b.json");
        settings::Global settings(record);
        ShellContext context;
        context.clock = clock;
        context.settings = &settings;
        testing::DemoWindow shown(demo, light, context);
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        auto &rooms = voice::Rooms::of(shell);
        std::shared_ptr<Heard::Log> heard;
        rooms.hooks.media_needs_call = true;
        rooms.hooks.media = [&heard, people_clock](const std::optional<std::string> &call,
                                                   std::int64_t channel, std::vector<std::string> others) {
            auto media = std::make_shared<Heard>(wemb::calls::media::DemoRoomMedia::create(
                call.value_or(""), channel, std::move(others), people_clock));
            heard = media->log;
            return media;
        };
        rooms.hooks.chime = [](chime::Chime) {};
        auto until = [&](const std::function<bool()> &ok) {
            return testing::until([&] {
                clock->advance(33ms);
                people_clock->advance(50ms);
                return ok();
            });
        };

        // The user enters the circle's hangout: the own row first, then the demo's two people as they
        // join the media room. The shared store shows the last window's channels at once, and a tap
        // there is lost when the community's answer redraws the rows: tap once the answer came.
        const auto revision = shown.store().community_revision;
        shell.open_community(kCircle);
        ASSERT_TRUE(until([&] { return shown.store().community_revision != revision; }));
        ASSERT_TRUE(testing::press(h, QString("section-%1").arg(kHangout)));
        ASSERT_TRUE(until([&] {
            return call::Live::of(shell).voice &&
                   call::Live::of(shell).voice->room.phase() == RoomPhase::Connected;
        }));
        ASSERT_TRUE(until([&] {
            return call::Live::of(shell).voice->room.members().size() == 2 &&
                   testing::shown(h, "voice-424-2");
        }));
        const auto members = call::Live::of(shell).voice->room.members();
        ASSERT_TRUE(testing::shown(h, "voice-424-0"));

        // The share button asks for the sources; the picker lists the demo's screen and shares it. The
        // picker is told that the program's windows can be left out, as on X11, to show its switch.
        rooms.hooks.pick_screen = [&shell](const wemb::calls::media::event::Sources &sources) {
            voice::pick_screen(shell, sources, true);
        };
        ASSERT_TRUE(h.click("voice-share"));
        ASSERT_TRUE(until([&] { return testing::shown(h, "share-screen-1"); }));
        EXPECT_FALSE(testing::shown(h, "share-windows-heading")) << "no windows offered";
        ASSERT_TRUE(testing::shown(h, "share-self"));
        auto self_text = [&] { return h.find("share-self-text")->property("text").toString(); };
        EXPECT_EQ(self_text(), tr("Выключено: зрители видят экран без окон Wemb — ваши чаты не видны, и "
                                  "звонок не повторяется сам в себе."));
        ASSERT_TRUE(h.click("share-self"));
        ASSERT_TRUE(until([&] { return settings.get().share_self; })) << "the switch stores the choice";
        EXPECT_EQ(self_text(), tr("Включено: зрители видят и окна Wemb — с вашими чатами."));
        h.park_pointer();
        h.screenshot("voice-picker-self" + tail);
        ASSERT_TRUE(h.click("share-self"));
        ASSERT_TRUE(until([&] { return !settings.get().share_self; }));
        const int before = shown.dialogs();
        ASSERT_TRUE(h.click("share-1080"));
        EXPECT_EQ(shown.dialogs(), before) << "a chip that cannot be chosen does nothing";
        h.park_pointer();
        h.screenshot("voice-picker" + tail);
        ASSERT_TRUE(h.click("share-screen-1"));
        ASSERT_TRUE(until([&] { return call::Live::of(shell).voice->sharing; }));
        EXPECT_EQ(shown.dialogs(), before - 1) << "the choice closes the picker";
        {
            std::lock_guard lock(heard->mutex);
            EXPECT_EQ(heard->shares, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}}));
        }
        ASSERT_TRUE(until([&] { return testing::shown(h, "voice-424-0-live"); })) << "the own row is live";

        // The first person's menu: as the circle's owner the user moderates.
        const std::string first = members[0].user;
        ASSERT_TRUE(testing::right_click(h, "voice-424-1"));
        ASSERT_TRUE(until([&] { return testing::shown(h, "person-volume-slider"); }));
        for (const char *id : {"person-name", "person-silence", "person-mute", "person-kick"})
            EXPECT_TRUE(testing::shown(h, id)) << id;
        EXPECT_EQ(h.find("person-volume-value")->property("text").toString(),
                  QString("100") + QChar(0xA0) + "%");
        h.park_pointer();
        h.screenshot("voice-person-menu" + tail);
        if (!light) {
            // The second look only shows the two dialogs; the user leaves.
            QTest::keyClick(&h.window(), Qt::Key_Escape);
            rooms.press(voice::Press::Leave);
            continue;
        }

        // Three quarters along the slider is 150 %: stored in the settings and sent for the person.
        QQuickItem *slider = h.find("person-volume-slider");
        QTest::mouseClick(
            &h.window(), Qt::LeftButton, {},
            slider->mapToScene({8 + (slider->width() - 16) * 0.75, slider->height() / 2}).toPoint());
        testing::settle();
        EXPECT_FLOAT_EQ(settings.get().volumes.at(first), 1.5f);
        EXPECT_EQ(h.find("person-volume-value")->property("text").toString(),
                  QString("150") + QChar(0xA0) + "%");
        ASSERT_TRUE(testing::shown(h, "person-mute")) << "working the slider leaves the menu open";
        {
            std::lock_guard lock(heard->mutex);
            ASSERT_FALSE(heard->volumes.empty());
            EXPECT_EQ(heard->volumes.back(), std::make_tuple(members[0].identity, 1.5f, false));
        }

        // A moderator's mute goes to the server, which takes it: no notification.
        ASSERT_TRUE(h.click("person-mute"));
        testing::settle();
        EXPECT_TRUE(until([&] { return !testing::shown(h, "person-mute"); }));
        clock->advance(100ms);
        EXPECT_TRUE(testing::toasts(h).isEmpty()) << testing::toasts(h).join("; ").toStdString();

        // Dragged onto the game channel: the server moves them, the room's back-end hears it, and the
        // person shows under the other channel.
        drag(h, "voice-424-1", QString("section-%1").arg(kGame));
        ASSERT_TRUE(until([&] { return testing::shown(h, "voice-425-0"); }));
        ASSERT_TRUE(until([&] { return call::Live::of(shell).voice->room.members().size() == 1; }));
        {
            std::lock_guard lock(heard->mutex);
            EXPECT_EQ(heard->removed, std::vector<std::string>{first});
        }
        h.park_pointer();
        h.screenshot("voice-people-moved" + tail);

        // The other person left on the server's side without the window hearing of it: the server
        // refuses to move them, the row stays and the server's text shows.
        const std::string second = call::Live::of(shell).voice->room.members()[0].user;
        auto server = wemb_demo::DemoServer::of(shown.store().core->real()->demo_server());
        auto gone = wemb_runtime::background(server->with_state([second](wemb_demo::state::State &s) {
            auto &people = *s.calls.at("demo-voice-424").mutable_people();
            for (int i = 0; i < people.size(); ++i)
                if (people[i].id() == second)
                    people.DeleteSubrange(i, 1);
            return 0;
        }));
        ASSERT_TRUE(testing::until([&] { return gone.try_join().has_value(); }));
        drag(h, "voice-424-1", QString("section-%1").arg(kGame));
        ASSERT_TRUE(until([&] { return !testing::toasts(h).isEmpty(); }));
        EXPECT_EQ(testing::toasts(h).back(), "Участника нет в этом канале.");
        EXPECT_TRUE(testing::shown(h, "voice-424-1")) << "the row is back where it was";
        EXPECT_EQ(call::Live::of(shell).voice->room.members().size(), 1u);
        rooms.press(voice::Press::Leave);
    }
}

} // namespace
} // namespace wemb::shell
