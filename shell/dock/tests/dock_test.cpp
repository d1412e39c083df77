// The dock: the voice bar's status and buttons by the room's state, the account panel's name and status,
// and the card in the window with a room, without one, and with the stopped-chat note and its retry.
#include "shell/dock/dock.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell::dock {
namespace {

using voice::Press;
using voice::VoiceState;
using wemb::calls::room::RoomPhase;
namespace in = wemb::calls::session::input;

VoiceState room(RoomPhase phase = RoomPhase::Connected, bool may_speak = true, bool may_video = true) {
    return testing::voice_room(phase, 3, QStringLiteral("Общий голосовой"), Place::home(), may_speak,
                               may_video);
}

const VoiceButton &slot(const VoiceBar &bar, const char *id) {
    for (const auto &b : bar.toggles)
        if (b.id == QLatin1String(id))
            return b;
    static const VoiceButton none;
    ADD_FAILURE() << "no " << id;
    return none;
}

TEST(VoiceBar, StatusByPhaseKeysAndQuality) {
    settings::Settings s;
    struct Case {
        RoomPhase phase;
        // Someone has joined whose key has not arrived.
        bool keys;
        std::uint8_t quality;
        QString status;
        Tone tone;
    };
    using P = RoomPhase;
    for (const auto &c : std::vector<Case>{
             {P::Joining, true, 0, "Подключение…", Tone::Tertiary},
             {P::Connected, false, 1, "Обмен ключами…", Tone::Tertiary},
             {P::Connected, true, 0, "Голосовая связь", Tone::Online},
             {P::Connected, true, 1, "Слабая связь", Tone::Warning},
             {P::Connected, true, 2, "Связь потеряна", Tone::Danger},
             {P::Left, true, 0, "Отключено", Tone::Tertiary},
         }) {
        SCOPED_TRACE(c.status.toStdString());
        VoiceState v = room(c.phase);
        if (!c.keys)
            v.room.step(in::PeerJoined{{}, "8:them"});
        v.quality = c.quality;
        const VoiceBar bar = voice_bar(v, s);
        EXPECT_EQ(bar.status, c.status);
        EXPECT_EQ(bar.tone, c.tone);
        EXPECT_EQ(bar.room, "Общий голосовой");
        // Once ended: the status and the name, no leave button, no toggles.
        EXPECT_EQ(bar.leave, c.phase != P::Left);
        EXPECT_EQ(bar.toggles.size(), c.phase == P::Left ? 0u : 4u);
    }
}

TEST(VoiceBar, ButtonsByTheRoomsRulesAndTheUsersState) {
    settings::Settings s;
    s.shortcuts = false;
    VoiceState v = room();
    v.room.step(in::ToggleMicrophone{});
    auto bar = voice_bar(v, s);
    ASSERT_EQ(bar.toggles.size(), 4u);
    EXPECT_EQ(bar.toggles[0].id, "voice-microphone");
    EXPECT_EQ(bar.toggles[3].id, "voice-share");
    EXPECT_EQ(slot(bar, "voice-microphone").label, "Включить микрофон");
    EXPECT_EQ(slot(bar, "voice-microphone").icon, "mic-off");
    EXPECT_EQ(slot(bar, "voice-share").press, Press::Share);

    v.room.step(in::ToggleMicrophone{});
    v.room.step(in::ToggleCamera{});
    v.sharing = v.deafened = true;
    bar = voice_bar(v, s);
    EXPECT_EQ(slot(bar, "voice-microphone").label, "Выключить микрофон");
    EXPECT_EQ(slot(bar, "voice-microphone").icon, "mic");
    EXPECT_EQ(slot(bar, "voice-deafen").label, "Включить звук");
    EXPECT_EQ(slot(bar, "voice-camera").label, "Выключить камеру");
    EXPECT_EQ(slot(bar, "voice-share").press, Press::Unshare);
    EXPECT_EQ(slot(bar, "voice-share").icon, "screen-share-off");

    // A room without speaking or video, a moderator's silence over the user's own choice.
    v = room(RoomPhase::Connected, false, false);
    v.room.step(in::Deafen{true});
    bar = voice_bar(v, s);
    for (const char *id : {"voice-microphone", "voice-deafen", "voice-camera", "voice-share"}) {
        EXPECT_FALSE(slot(bar, id).usable) << id;
        EXPECT_EQ(slot(bar, id).press, std::nullopt) << id;
    }
    EXPECT_EQ(slot(bar, "voice-microphone").tip, "Говорить в этом канале нельзя");
    EXPECT_EQ(slot(bar, "voice-deafen").tip, "Звук отключил модератор");
    EXPECT_EQ(slot(bar, "voice-camera").tip, "Камера в этом канале недоступна");
    EXPECT_EQ(slot(bar, "voice-share").tip, "Показ экрана в этом канале недоступен");

    // The hotkeys join the tooltips of the two usable audio buttons when shortcuts are on.
    s.shortcuts = true;
    v = room();
    bar = voice_bar(v, s);
    EXPECT_EQ(slot(bar, "voice-microphone").tip,
              "Выключить микрофон · " + QString::fromStdString(s.mute_key.name()));
    EXPECT_EQ(slot(bar, "voice-deafen").tip,
              "Отключить звук · " + QString::fromStdString(s.deafen_key.name()));
    EXPECT_EQ(slot(bar, "voice-camera").tip, "Включить камеру");
    v = room(RoomPhase::Connected, false);
    EXPECT_EQ(slot(voice_bar(v, s), "voice-microphone").tip, "Говорить в этом канале нельзя");
}

TEST(AccountPanel, StatusTakesTheNetworkFirst) {
    EXPECT_EQ(account_status(false, "connected"), "Ожидание сети…");
    EXPECT_EQ(account_status(true, "stopped"), "Чат остановился");
    EXPECT_EQ(account_status(true, "connected"), "В сети");
    EXPECT_EQ(account_status(true, "connecting"), "Соединение…");
    EXPECT_EQ(account_status(true, ""), "Соединение…");
}

TEST(Dock, TheCardWithAndWithoutARoomAndTheStoppedNote) {
    for (const bool light : {false, true}) {
        testing::OfflineWindow shown(light);
        shown.feed(testing::connected(7, testing::Json::array()));
        shown.show();
        auto &h = shown.h;
        Shell &shell = shown.shell;

        // No people entity here: the name the store knows, and the profile button does nothing.
        ASSERT_NE(h.find("dock"), nullptr);
        h.click("me");
        testing::settle();
        EXPECT_EQ(ui::RootItem::of(shown.window.window())->dialogs()->count(), 0);
        EXPECT_EQ(h.find("me-name")->property("text").toString(), "Демьян");
        EXPECT_EQ(h.find("me-status")->property("text").toString(), "В сети");
        EXPECT_FALSE(h.find("voice-bar")->isVisible());
        shown.store().network_update(false, 1);
        testing::settle();
        EXPECT_EQ(h.find("me-status")->property("text").toString(), "Ожидание сети…");
        shown.store().network_update(true, 2);

        // A room that does not let the user speak: its microphone does nothing, the others go through.
        VoiceState v = room(RoomPhase::Connected, false);
        v.quality = 1;
        call::Live::of(shell).voice = std::move(v);
        shell.repaint();
        testing::settle();
        ASSERT_TRUE(h.find("voice-bar")->isVisible());
        EXPECT_EQ(h.find("voice-status")->property("text").toString(), "Слабая связь");
        h.screenshot(light ? "dock-voice-light-ru" : "dock-voice-dark-ru");
        h.click("voice-microphone");
        EXPECT_FALSE(call::Live::of(shell).voice->room.microphone());
        ASSERT_TRUE(h.click("voice-deafen"));
        EXPECT_TRUE(call::Live::of(shell).voice->deafened);
        // Only what the bar offers now goes through: not the microphone it refuses, nor a number that
        // names no press.
        for (const int press : {int(Press::Microphone), -1, int(Press::Leave) + 1})
            Dock::of(shell).pressed(press);
        EXPECT_FALSE(call::Live::of(shell).voice->room.microphone());
        EXPECT_EQ(call::Live::of(shell).voice->room.phase(), RoomPhase::Connected);
        ASSERT_TRUE(h.click("voice-leave"));
        EXPECT_EQ(call::Live::of(shell).voice->room.phase(), RoomPhase::Left);
        testing::settle();
        EXPECT_EQ(h.find("voice-status")->property("text").toString(), "Отключено");

        // The stopped note above the dock; its retry clears the flag and opens the core again.
        call::Live::of(shell).voice.reset();
        shown.store().stopped = true;
        shown.store().notify();
        testing::settle();
        ASSERT_TRUE(h.find("stopped")->isVisible());
        h.screenshot(light ? "dock-stopped-light-ru" : "dock-stopped-dark-ru");
        const auto generation = shown.store().generation;
        ASSERT_TRUE(h.click("stopped-retry"));
        EXPECT_FALSE(shown.store().stopped);
        EXPECT_GT(shown.store().generation, generation);
        testing::settle();
        EXPECT_FALSE(h.find("stopped")->isVisible());
        shown.h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
}

} // namespace
} // namespace wemb::shell::dock
