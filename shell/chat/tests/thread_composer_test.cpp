// The thread column's composer over the demo server: its attach, emoji and sticker and voice buttons
// put files, an emoji, a sticker and a voice note into the open thread, never into its channel; a
// recording made for a thread goes when the thread closes. In both themes and languages.
#include "local-media/testing/scripted.hpp"
#include "runtime/tests/support.hpp"
#include "shell/chat/composer_view.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"

#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using recorder::testing::scripted;
using testing::shown;

constexpr std::int64_t kCommunity = 401;
constexpr std::int64_t kChannel = 413;
constexpr std::int64_t kRoot = 951;

// The thread's own messages from the server (sent ones have an id) that `is` picks.
std::vector<const store::Message *> in_thread(store::Store &s,
                                              const std::function<bool(const store::Message &)> &is) {
    // The root is left out so that only replies are counted, and a closed thread gives an empty
    // list. The pointers lead into the store's thread, so callers ask again after each wait
    // instead of keeping the result.
    std::vector<const store::Message *> out;
    if (s.thread)
        for (const auto &m : s.thread->messages)
            if (m.id > 0 && m.id != kRoot && is(m))
                out.push_back(&m);
    return out;
}

// Unlike in_thread this has no filter on ids, so a message still waiting to be sent in the channel
// would be found too.
bool in_channel(store::Store &s, const std::function<bool(const store::Message &)> &is) {
    return std::any_of(s.lists.messages.begin(), s.lists.messages.end(), is);
}

// Each pass builds its own window and walks the same path: attach, emoji, sticker, voice. The
// steps share one open thread, so their order matters; the emoji typed early, for one, is expected
// to survive the sticker.
TEST(ThreadComposer, FilesEmojiStickersAndVoiceGoIntoTheThread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("board.png"), notes = dir.filePath("notes.txt");
    QImage board(64, 48, QImage::Format_RGB32);
    board.fill(Qt::darkGreen);
    ASSERT_TRUE(board.save(picture));
    {
        // The enclosing block ends the file object's life, which flushes and closes it before the
        // picker hands out its path.
        QFile f(notes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("конспект лекции\n");
    }

    for (const bool light : {true, false}) {
        // Declared before the window, so the English setting of the dark pass is undone only after
        // the window is destroyed, and does not leak into another test.
        std::optional<testing::English> language;
        if (!light)
            language.emplace();
        const char *look = light ? "light-ru" : "dark-en";
        ShellContext context;
        context.animations = false;
        int picks = 0;
        // Stands in for the system's file dialog: it answers at once, inside the click, with one
        // picture and one text file. `picks` is held by reference and is declared before the
        // window, so it outlives the callback.
        context.pick_files = [&](QString, ShellContext::Pick, std::function<void(QStringList)> chosen) {
            ++picks;
            chosen({picture, notes});
        };
        testing::DemoWindow w(light, std::move(context));
        ASSERT_TRUE(w.shell);
        auto &shell = *w.shell;
        auto &h = w.h;
        store::Store &s = w.store();
        auto &flow = voice_message::VoiceFlow::of(shell);
        // Replaced before the first click on the record button, so the voice steps run without a
        // real microphone.
        flow.microphone = scripted({48000, 1, 48000 * 30});

        shell.open_community(kCommunity);
        ASSERT_TRUE(testing::until([&] { return s.community && s.community->section(kChannel); }));
        // The section is opened only once the answer to accepting the rules has arrived; the flag
        // is what carries that answer out of the callback.
        bool accepted = false;
        s.accept_rules().then(shell.window(), [&](store::Ack) { accepted = true; });
        ASSERT_TRUE(testing::until([&] { return accepted; }));
        shell.open_section(kChannel);
        ASSERT_TRUE(testing::until([&] { return s.lists.history_chat == kChannel; }));
        threads::Threads::of(shell).open_thread(kChannel, kRoot);
        // An open thread is not enough: its messages must be loaded, or the counts taken below
        // would start too low.
        ASSERT_TRUE(
            testing::until([&] { return s.thread && s.thread->state == wemb::threads::Load::Ready; }));
        for (const char *id : {"thread-attach", "thread-input", "thread-stickers", "thread-record"})
            ASSERT_TRUE(testing::until([&] { return shown(h, id); })) << id;
        testing::settle();
        h.screenshot(QStringLiteral("thread-composer-%1").arg(look));

        // Attach: each file its own message of the thread, the photo too (an album names no thread).
        const auto photo = [](const store::Message &m) { return m.photo.has_value(); };
        const auto file = [](const store::Message &m) {
            return m.file_card && m.file_card->kind == store::FileKind::File &&
                   m.file_card->name == "notes.txt";
        };
        const auto sticker = [](const store::Message &m) { return m.sticker.has_value(); };
        const auto voice = [](const store::Message &m) {
            return m.file_card && m.file_card->kind == store::FileKind::Voice;
        };
        // The thread may already hold photos, stickers and voice notes, so later checks ask for
        // one more than these counts. notes.txt needs no such start, as its name is matched and
        // exactly one is expected.
        const std::size_t photos = in_thread(s, photo).size(), stickers = in_thread(s, sticker).size(),
                          voices = in_thread(s, voice).size();
        ASSERT_TRUE(h.click("thread-attach"));
        EXPECT_EQ(picks, 1);
        // The two files travel as separate messages, so the wait covers both instead of assuming
        // which arrives first.
        ASSERT_TRUE(testing::until(
            [&] { return in_thread(s, photo).size() == photos + 1 && in_thread(s, file).size() == 1; }));
        EXPECT_EQ(in_thread(s, file).front()->thread_id, std::optional<std::int64_t>(kRoot));
        EXPECT_EQ(in_thread(s, photo).back()->thread_id, std::optional<std::int64_t>(kRoot));
        EXPECT_FALSE(in_channel(s, file));
        EXPECT_TRUE(composer::Composer::of(shell).tray().empty()) << "the chat's tray is not the thread's";

        // The panel opens over the thread's button: an emoji goes into the thread's input, a sticker into
        // the thread.
        shell.composer()->set_text(QString());
        ASSERT_TRUE(h.click("thread-stickers"));
        auto &panel = sticker_panel::Panel::of(shell);
        ASSERT_TRUE(panel.open());
        EXPECT_TRUE(panel.in_thread());
        const QString smile = QString::fromUtf8("😀");
        ASSERT_TRUE(testing::until([&] { return shown(h, "emoji-" + smile); }));
        testing::settle();
        h.screenshot(QStringLiteral("thread-composer-panel-%1").arg(look));
        ASSERT_TRUE(h.click("emoji-" + smile));
        EXPECT_EQ(shell.thread_input()->text(), smile);
        EXPECT_TRUE(shell.composer()->text().isEmpty());
        EXPECT_FALSE(shown(h, "thread-record")) << "the voice button gives way to a text";
        ASSERT_TRUE(h.click("panel-stickers"));
        const QString tile = QStringLiteral("sticker-tile-%1").arg(sticker_panel::kSetTiles);
        ASSERT_TRUE(testing::until([&] { return shown(h, tile); }));
        ASSERT_TRUE(testing::press(h, tile));
        ASSERT_TRUE(testing::until([&] { return in_thread(s, sticker).size() == stickers + 1; }));
        EXPECT_FALSE(panel.open());
        EXPECT_EQ(shell.thread_input()->text(), smile) << "the typed emoji stays for the next text";
        // The channel may have stickers of its own, so only one that also names a thread counts as
        // misplaced.
        EXPECT_FALSE(in_channel(s, [](const store::Message &m) { return m.sticker && m.thread_id; }));

        // Voice: the recording bar takes the thread's card, not the chat's; its send puts the note into
        // the thread.
        shell.thread_input()->set_text(QString());
        ASSERT_TRUE(testing::until([&] { return shown(h, "thread-record"); }));
        ASSERT_TRUE(h.click("thread-record"));
        ASSERT_TRUE(testing::until([&] { return shown(h, "recording-bar"); }));
        EXPECT_FALSE(shown(h, "thread-input"));
        // The recorder and its recording appear at different moments, so both are checked before
        // the length is read. A full second makes sure there is something to send.
        ASSERT_TRUE(testing::until([&] {
            return flow.recorder() && flow.recorder()->recording &&
                   flow.recorder()->recording->seconds() >= 1;
        }));
        // Asked about the channel, the plan must deny the recording even though one is running,
        // because the bar belongs to the thread's card.
        EXPECT_FALSE(chat::ComposerBarView::of(shell).composer_plan(kChannel).recording_here);
        ASSERT_TRUE(testing::until([&] {
            auto *t = h.find("record-time");
            return t && t->property("text").toString() != "0:00";
        }));
        testing::settle();
        h.screenshot(QStringLiteral("thread-composer-recording-%1").arg(look));
        ASSERT_TRUE(h.click("record-send"));
        ASSERT_TRUE(testing::until([&] { return in_thread(s, voice).size() == voices + 1; }));
        // Compared by id and not by kind, since the channel may hold voice notes that have nothing
        // to do with this one.
        const std::int64_t note = in_thread(s, voice).back()->id;
        EXPECT_FALSE(in_channel(s, [note](const store::Message &m) { return m.id == note; }));
        ASSERT_TRUE(testing::until([&] { return shown(h, "thread-input"); }));

        // A recording whose thread closes goes with it: nothing is sent.
        if (!light) {
            // Closing before the recording has really begun would test nothing, so the wait comes
            // between the two clicks.
            ASSERT_TRUE(h.click("thread-record"));
            ASSERT_TRUE(testing::until([&] { return flow.recorder() && flow.recorder()->recording; }));
            ASSERT_TRUE(h.click("thread-close"));
            // The recorder itself must be gone, not merely hidden, and the composer view must have
            // dropped its own recording as well.
            ASSERT_TRUE(testing::until([&] { return !flow.recorder(); }));
            EXPECT_FALSE(chat::ComposerBarView::of(shell).recording);
            // in_thread finds nothing while no thread is open, so the thread is opened again and
            // loaded before the notes are counted.
            threads::Threads::of(shell).open_thread(kChannel, kRoot);
            ASSERT_TRUE(
                testing::until([&] { return s.thread && s.thread->state == wemb::threads::Load::Ready; }));
            // The pause gives a wrongly sent note time to arrive; without it the unchanged count
            // would prove little.
            wemb_runtime::testing::quiet_for(300ms);
            testing::settle();
            EXPECT_EQ(in_thread(s, voice).size(), voices + 1);
        }
    }
}

} // namespace
} // namespace wemb::shell
