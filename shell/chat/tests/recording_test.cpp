// Voice messages from the composer: the recording bar's time and level bars, the flow around a scripted
// microphone (one recording at a time, cancel and send while the microphone opens, too short, the
// microphone going away, the chat it belongs to, the reply), and over the demo server with the private
// sound server: record from its sine input, send, see the voice card and play it, in both themes.
#include "local-media/player.hpp"
#include "local-media/testing/scripted.hpp"
#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"
#include "shell/chat/composer_view.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using recorder::testing::Script;
using recorder::testing::scripted;
using testing::Json;
using voice_message::VoiceFlow;

TEST(RecordingBar, TimeText) {
    const std::pair<double, const char *> cases[] = {
        {0, "0:00"},  {0.49, "0:00"}, {0.5, "0:01"},  {59.6, "1:00"}, {61, "1:01"},
        {65, "1:05"}, {120, "2:00"},  {600, "10:00"}, {-3, "0:00"},   {750.2, "12:30"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(voice_message::recording_time(seconds), text) << seconds;
}

TEST(RecordingBar, LevelBarsPackTheNewestToTheRight) {
    EXPECT_EQ(voice_message::bar_heights({}), std::vector<double>(48, 3.0));
    const auto five = voice_message::bar_heights({0.0f, 0.25f, 1.0f, 4.0f, -1.0f});
    ASSERT_EQ(five.size(), 48u);
    EXPECT_EQ(std::vector<double>(five.begin(), five.begin() + 43), std::vector<double>(43, 3.0));
    EXPECT_EQ(std::vector<double>(five.begin() + 43, five.end()), (std::vector<double>{3, 13.5, 24, 24, 3}));
    std::vector<float> sixty(60, 0.0f);
    sixty[12] = 1.0f; // the oldest of the newest 48
    sixty[11] = 1.0f; // gone off the left end
    const auto last = voice_message::bar_heights(sixty);
    EXPECT_EQ(last.front(), 24.0);
    EXPECT_EQ(std::count(last.begin(), last.end(), 24.0), 1);
}

ShellContext voice_context() {
    ShellContext context;
    context.animations = false;
    return context;
}

// A shell over a store that never opens, its toasts counted.
struct Flow {
    testing::OfflineWindow w{true, voice_context()};
    VoiceFlow &flow = VoiceFlow::of(w.shell);
    std::vector<QString> toasts;

    Flow() {
        Json batch = testing::connected(7, Json::array());
        batch["conversations"] = Json::array(
            {Json{{"reset", Json::array({testing::chat_row(1, "Первый"), testing::chat_row(2, "Второй")})}}});
        w.feed(batch);
        w.show();
        auto *list = ui::RootItem::of(w.window.window())->toasts();
        watch = QObject::connect(list, &ui::Toasts::count_changed, list, [this, list] {
            if (list->count() > shown)
                toasts.push_back(list->text(list->count() - 1));
            shown = list->count();
        });
    }
    // A send still finishing as the window goes can toast then: the count is no longer watched, since
    // `toasts` goes before the window.
    ~Flow() { QObject::disconnect(watch); }
    QMetaObject::Connection watch;
    int shown = 0;
    bool recording() const { return flow.recorder() && flow.recorder()->recording; }
    // Waits for `ok` while the watch's 100 ms pass on the shell's clock.
    bool watched(const std::function<bool()> &ok) {
        return testing::until([&] {
            w.offline.clock->advance(100ms);
            return ok();
        });
    }
};

TEST(RecordingFlow, OneRecordingAtATimeForTheChatOfTheButton) {
    Flow f;
    f.flow.microphone = scripted({48000, 1, 48000});
    auto &bar = chat::ComposerBarView::of(f.w.shell);
    bar.record_clicked(1);
    bar.record_clicked(1);
    bar.record_clicked(2);
    ASSERT_TRUE(testing::until([&] { return f.recording(); }));
    EXPECT_EQ(f.flow.recorder()->chat, 1);
    EXPECT_EQ(bar.recording, std::optional<std::int64_t>(1));
    EXPECT_TRUE(bar.composer_plan(1).recording_here);
    // Another chat keeps its ordinary row with the voice button.
    EXPECT_FALSE(bar.composer_plan(2).recording_here);
    EXPECT_TRUE(bar.composer_plan(2).record);
    ASSERT_TRUE(f.watched([&] { return f.flow.bar_plan().time == "0:01"; }));
    EXPECT_EQ(f.flow.bar_plan().heights.size(), 48);
    EXPECT_EQ(f.flow.bar_plan().heights.back().toDouble(), 3.0 + 21.0 * std::sqrt(0.5));
    f.flow.cancel_recording();
    EXPECT_FALSE(f.flow.recorder());
    EXPECT_FALSE(bar.recording);
    EXPECT_TRUE(f.toasts.empty());
}

TEST(RecordingFlow, CancelOrSendWhileTheMicrophoneOpensLeavesNothing) {
    for (bool send : {false, true}) {
        Flow f;
        Script s{48000, 1, 48000};
        s.hold_open = std::make_shared<std::atomic<bool>>(true);
        f.flow.microphone = scripted(s);
        f.flow.start_recording(1);
        EXPECT_EQ(f.flow.bar_plan().time, "Микрофон…");
        EXPECT_EQ(f.flow.bar_plan().heights, QVariantList(48, 3.0));
        send ? f.flow.finish_recording() : f.flow.cancel_recording();
        EXPECT_FALSE(f.flow.recorder());
        *s.hold_open = false;
        testing::settle();
        wemb_runtime::testing::quiet_for(100ms);
        testing::settle();
        EXPECT_FALSE(f.flow.recorder()) << "the late opening is dropped";
        EXPECT_TRUE(f.toasts.empty());
    }
}

TEST(RecordingFlow, TooShortAndAMicrophoneThatGoesAway) {
    Flow f;
    // 0.2 s, then a stream that stays quiet.
    f.flow.microphone = scripted({48000, 1, 9600});
    f.flow.start_recording(1);
    ASSERT_TRUE(
        testing::until([&] { return f.recording() && f.flow.recorder()->recording->seconds() >= 0.2; }));
    f.flow.finish_recording();
    EXPECT_FALSE(f.flow.recorder());
    ASSERT_TRUE(testing::until([&] { return !f.toasts.empty(); }));
    EXPECT_EQ(f.toasts.back(), "Слишком короткое голосовое сообщение");

    // The microphone goes after 0.5 s: the text says so and the recording stays, to be sent or dropped.
    Script gone{48000, 1, 24000};
    gone.ends = true;
    f.flow.microphone = scripted(gone);
    f.flow.start_recording(2);
    ASSERT_TRUE(f.watched([&] { return f.toasts.size() == 2; }));
    EXPECT_EQ(f.toasts.back(), "Микрофон отключился");
    ASSERT_TRUE(f.recording());
    EXPECT_EQ(f.flow.bar_plan().time, "0:01");
    EXPECT_DOUBLE_EQ(f.flow.recorder()->recording->seconds(), 0.5);
}

TEST(RecordingFlow, TwoMinutesSendByThemselves) {
    Flow f;
    f.flow.microphone = scripted({48000, 1, 48000 * 125});
    f.flow.start_recording(1);
    ASSERT_TRUE(testing::until([&] { return f.recording(); }));
    // The watch finishes the recording at 120 s; the bar never reads more than 2:00.
    EXPECT_TRUE(f.watched([&] {
        if (f.recording()) {
            EXPECT_LE(f.flow.recorder()->recording->seconds(), 120.0);
        }
        return !f.flow.recorder();
    }));
}

// The voice message's message in the timeline, once it is there.
const store::Message *voice_message(store::Store &s) {
    for (const auto &m : s.lists.messages)
        if (m.file_card && m.file_card->kind == store::FileKind::Voice && m.id > 0)
            return &m;
    return nullptr;
}

TEST(RecordingScenario, RecordSendSeeAndPlayOverTheDemo) {
    auto &pulse = wemb_runtime::testing::Pulse::shared();
    ASSERT_TRUE(pulse.ready()) << wemb_runtime::testing::Pulse::missing();
    store::StoreContext stores;
    stores.voice_player = player::start_channel;
    testing::Demo demo(stores);
    for (bool light : {true, false}) {
        testing::DemoWindow w(demo, light, voice_context());
        ASSERT_TRUE(w.shell);
        auto &h = w.h;
        constexpr std::int64_t kChat = 202;
        w.shell->open_chat(kChat);
        ASSERT_TRUE(testing::until([&] { return w.store().lists.history_chat == kChat; }));
        ASSERT_TRUE(h.wait_until([&] { return h.find("record") && h.find("record")->isVisible(); }));
        const std::size_t before =
            std::count_if(w.store().lists.messages.begin(), w.store().lists.messages.end(),
                          [](const store::Message &m) { return m.file_card.has_value(); });
        ASSERT_TRUE(h.click("record"));
        ASSERT_TRUE(
            h.wait_until([&] { return h.find("recording-bar") && h.find("recording-bar")->isVisible(); }));
        EXPECT_FALSE(h.find("composer")->isVisible());
        // Two seconds of the sine input, then the bar shows their time (a loaded machine may draw later).
        auto &flow = VoiceFlow::of(*w.shell);
        ASSERT_TRUE(h.wait_until(
            [&] {
                return flow.recorder() && flow.recorder()->recording &&
                       flow.recorder()->recording->seconds() >= 2;
            },
            60s))
            << "toasts: " << ui::RootItem::of(w.window.window())->toasts()->count();
        ASSERT_TRUE(h.wait_until([&] {
            auto *t = h.find("record-time");
            const QString text = t ? t->property("text").toString() : QString();
            return text.startsWith("0:0") && text != "0:00" && text != "0:01";
        }));
        h.screenshot(light ? "voice-recording-bar-light" : "voice-recording-bar-dark");
        // In the dark round the message answers the chat's last text, and the reply strip goes.
        std::optional<std::int64_t> answered;
        if (!light) {
            for (const auto &m : w.store().lists.messages)
                if (m.id > 0 && !m.text.isEmpty())
                    answered = m.id;
            ASSERT_TRUE(answered);
            composer::Composer::of(*w.shell).set_composing(
                Reply{*answered, "Grimsworth", "текст", std::nullopt, std::nullopt});
        }
        ASSERT_TRUE(h.click("record-send"));
        EXPECT_TRUE(h.wait_until([&] { return h.find("composer")->isVisible(); }));
        ASSERT_TRUE(testing::until([&] {
            return std::size_t(std::count_if(
                       w.store().lists.messages.begin(), w.store().lists.messages.end(),
                       [](const store::Message &m) { return m.file_card.has_value(); })) > before &&
                   voice_message(w.store());
        }));
        const store::Message *sent = nullptr;
        for (const auto &m : w.store().lists.messages)
            if (m.file_card && m.file_card->kind == store::FileKind::Voice &&
                m.sender_id == w.shell->own_id())
                sent = &m;
        ASSERT_NE(sent, nullptr);
        const QString key = sent->file_card->id;
        if (answered) {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(*w.shell).composing()));
            ASSERT_TRUE(sent->reply.has_value());
            EXPECT_EQ(sent->reply->id, *answered);
        } else {
            EXPECT_FALSE(sent->reply.has_value());
        }
        ASSERT_TRUE(sent->file_card->duration.has_value());
        // The recording went on while the bar was drawn: at least the two seconds it showed.
        EXPECT_GE(*sent->file_card->duration, 1.5);
        ASSERT_EQ(sent->file_card->waveform.size(), 64u);
        // The sine input at half scale: every bucket's byte is about sqrt(0.5) * 255.
        EXPECT_NEAR(sent->file_card->waveform[32], 180, 8);
        // The timeline scrolls to the new card: it is drawn whole above the composer.
        auto above = [&] {
            auto *card = h.find("voice-" + key);
            auto *composer = h.find("composer-card");
            return card && composer && card->isVisible() &&
                   card->mapToScene(QPointF(0, card->height())).y() < composer->mapToScene(QPointF(0, 0)).y();
        };
        ASSERT_TRUE(h.wait_until(above));
        testing::settle();
        ASSERT_TRUE(h.wait_until(above));
        h.screenshot(light ? "voice-card-light" : "voice-card-dark");

        // The older page the opening asked for may come after the send and make the rows afresh, the
        // card among them: the click goes to the card that stays.
        ASSERT_TRUE(testing::press(h, "voice-" + key));
        ASSERT_TRUE(testing::until([&] { return w.store().playing && w.store().playing->position > 0.3; }));
        EXPECT_EQ(w.store().playing->clip, key.toStdString());
        h.screenshot(light ? "voice-card-playing-light" : "voice-card-playing-dark");
        EXPECT_TRUE(testing::until([&] { return !w.store().playing; }));
        EXPECT_TRUE(w.store().voice_broken.empty());
    }
}

} // namespace
} // namespace wemb::shell
