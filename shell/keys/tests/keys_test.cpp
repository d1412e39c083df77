// The main window's keys through the window's dispatcher: each binding in its context only, Ctrl+K's
// focus, the order in which Escape closes things, and the bindings of a second shell.
#include "local-media/testing/scripted.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/shortcuts/shortcuts.hpp"
#include "shell/stories/stories.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::chat_row;
using testing::connected;
using testing::Json;

struct Keys : ::testing::Test {
    testing::OfflineWindow shown;
    testing::Window &window = shown.window;
    Shell *shell = &shown.shell;

    void SetUp() override {
        Json batch = connected(1, Json::array({"formatting"}));
        batch["conversations"] =
            Json::array({Json{{"reset", Json::array({chat_row(10, "Аня"), chat_row(11, "Боря", 3)})}}});
        shown.feed(batch);
        shown.show();
    }
    ui::Actions &actions() { return *ui::RootItem::of(window.window())->actions(); }
    QQuickItem *focused() { return window.window()->activeFocusItem(); }
};

TEST_F(Keys, EachBindingActsInItsOwnContext) {
    const auto bound = [&](const char *keys, const char *context) {
        return actions().bound(*ui::Keystroke::parse(keys), QString::fromLatin1(context), ui::Phase::Bubble);
    };
    EXPECT_EQ(bound("ctrl-k", ""), "wemb::FindChat");
    EXPECT_EQ(bound("escape", ""), "wemb::CancelComposing");
    EXPECT_EQ(bound("ctrl-/", ""), "wemb::ShowShortcuts");
    EXPECT_EQ(bound("ctrl-b", "Shell"), "wemb::FormatBold");
    EXPECT_EQ(bound("ctrl-shift-m", "Shell"), "wemb::FormatCode");
    EXPECT_EQ(bound("ctrl-b", ""), std::nullopt) << "formatting only inside the main view";
    EXPECT_EQ(bound("right", "StoryViewer"), "stories::StoryOn");
    EXPECT_EQ(bound("space", ""), std::nullopt) << "story keys only in the story viewer";

    // A second shell adds the same bindings again: still one action per key.
    ShellContext context;
    context.window = window.window();
    Shell second(*shown.offline.session, shown.offline.store, std::nullopt, {}, context);
    EXPECT_EQ(bound("ctrl-k", ""), "wemb::FindChat");
    EXPECT_EQ(bound("alt-down", ""), "wemb::NextChat");
}

TEST_F(Keys, CtrlKFocusesTheSearchFieldAndKeepsItsText) {
    shell->search_input()->set_text("старый поиск");
    auto &h = window.harness;
    ASSERT_TRUE(h.press("ctrl-k"));
    testing::settle();
    ASSERT_NE(focused(), nullptr);
    QQuickItem *field = h.find("search-input");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_EQ(shell->search_input()->text(), "старый поиск");
}

TEST_F(Keys, AltDownOpensTheFirstChatAndCtrlFItsSearch) {
    auto &h = window.harness;
    ASSERT_TRUE(h.press("ctrl-f"));
    EXPECT_FALSE(shell->search_shown) << "no conversation: nothing";
    ASSERT_TRUE(h.press("alt-down"));
    EXPECT_EQ(shell->open(), Place::chat(10));
    ASSERT_TRUE(h.press("alt-shift-down"));
    EXPECT_EQ(shell->open(), Place::chat(11));
    ASSERT_TRUE(h.press("ctrl-f"));
    EXPECT_TRUE(shell->search_shown);
}

TEST_F(Keys, EscapeClosesOneThingAtATime) {
    auto &h = window.harness;
    shell->open_chat(10);
    shell->open_search();
    composer::Composer::of(*shell).set_composing(Reply{5, "Аня", "привет", std::nullopt, std::nullopt});
    shell->composer()->set_text("ответ");
    shell->selection = std::set<std::int64_t>{1};
    auto &voice = voice_message::VoiceFlow::of(*shell);
    voice.microphone = recorder::testing::scripted({48000, 1, 4800});
    voice.start_recording(10);
    wemb::stories::Author author;
    author.user_id = 3;
    author.items.push_back(wemb::stories::Item{1, 0, std::nullopt, std::nullopt, false, false});
    shell->store().stories = {author};
    auto &stories = stories::Stories::of(*shell);
    stories.open_at(0);
    ASSERT_TRUE(stories.open());

    h.press("escape");
    EXPECT_FALSE(stories.open()) << "the story viewer first";
    EXPECT_TRUE(voice.recorder());
    h.press("escape");
    EXPECT_FALSE(voice.recorder()) << "then the recording is discarded";
    EXPECT_TRUE(shell->selection);
    h.press("escape");
    EXPECT_FALSE(shell->selection);
    h.press("escape");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(*shell).composing()))
        << "the reply before the search";
    EXPECT_EQ(shell->composer()->text(), "ответ") << "a reply's text stays";
    EXPECT_TRUE(shell->search_shown);
    h.press("escape");
    EXPECT_FALSE(shell->search_shown);

    // An edit's text goes with it; with nothing to close Escape still lands there.
    composer::Composer::of(*shell).set_composing(Edit{9, "было"});
    shell->composer()->set_text("стало");
    h.press("escape");
    EXPECT_TRUE(shell->composer()->text().isEmpty());
    h.press("escape");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(*shell).composing()));
}

// As a user does it in the whole window over the demo: the photo opened by its click goes first, then
// the chat-list search being typed in, then the reply strip the message menu put up.
TEST(KeysInTheWindow, EscapeClosesThePhotoThenEmptiesTheSearchThenDropsTheReply) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));
    ASSERT_TRUE(h.click("chat-201"));
    const QString photo = QStringLiteral("photo-00000000-0000-4000-8000-000000000904");
    ASSERT_TRUE(testing::until([&] {
        auto *item = h.find(photo);
        return item && item->isVisible() && h.find("message-903");
    }));

    // The reply strip over the composer, from the message's menu.
    ASSERT_TRUE(testing::right_click(h, "message-903"));
    ASSERT_TRUE(h.wait_until([&] {
        auto *entry = h.find("entry-reply");
        return entry && entry->isVisible();
    }));
    h.click(h.find("entry-reply"));
    testing::settle();
    ASSERT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
    ASSERT_TRUE(testing::shown(h, "composing-strip"));

    // Then a search typed into the chat list, and the photo opened over all of it.
    ASSERT_TRUE(h.click("search-input"));
    h.type("Ro");
    testing::settle();
    ASSERT_EQ(shell.search_input()->text(), "Ro");
    ASSERT_TRUE(h.click(photo));
    ASSERT_TRUE(shell.viewer_photo);
    testing::settle();
    h.screenshot("keys-escape-photo-over-search-and-reply");

    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    EXPECT_FALSE(shell.viewer_photo);
    EXPECT_FALSE(h.find("viewer")->isVisible());
    EXPECT_EQ(shell.search_input()->text(), "Ro") << "the photo alone";
    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    EXPECT_TRUE(shell.search_input()->text().isEmpty());
    EXPECT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(composer::Composer::of(shell).composing()));
    auto *strip = h.find("composing-strip");
    EXPECT_TRUE(strip == nullptr || !strip->isVisible());
    h.screenshot("keys-escape-all-closed");
}

TEST_F(Keys, FormattingWrapsOnlyInsideTheMainView) {
    auto &h = window.harness;
    shell->open_chat(10);
    testing::settle();
    h.type("жирный");
    testing::settle();
    ASSERT_EQ(shell->composer()->text(), "жирный");
    shell->composer()->select(0, 6);
    testing::settle();
    ASSERT_TRUE(h.press("ctrl-b"));
    testing::settle();
    EXPECT_EQ(shell->composer()->text(), "**жирный**");

    // In a dialog over the window the key does nothing to the composer.
    shortcuts::Shortcuts::of(*shell).show();
    testing::settle();
    ASSERT_NE(h.find("shortcuts"), nullptr);
    shell->composer()->select(2, 8);
    h.press("ctrl-i");
    EXPECT_EQ(shell->composer()->text(), "**жирный**");
}

} // namespace
} // namespace wemb::shell
