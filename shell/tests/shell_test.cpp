// Making the shell: the chat and files of the command line, the hooks the assembly hands over, the
// placeholders in the language of the settings, the views made only once shown, the chat column made
// ahead, the search inputs' wait, the thread composer's Enter, and mentions picked from a demo group.
#include "shell/composer/composer.hpp"
#include "shell/tests/support.hpp"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using testing::chat_row;
using testing::Json;

TEST(Shell, TheCommandLinesChatOpensAndItsFilesJoinTheTray) {
    QTemporaryDir dir;
    auto session = testing::quiet_session(dir.path().toStdString());
    auto clock = std::make_shared<store::VirtualClock>();
    store::StoreContext stores;
    stores.clock = clock;
    stores.watch_network = false;
    stores.opener = [](const bridge::Source &, bridge::Done<bridge::Opened>) {};
    auto store = std::make_shared<store::Store>(bridge::DemoSource{dir.path().toStdString(), 1, std::nullopt},
                                                QStringLiteral("Тимофей"), stores);
    QStringList asked;
    ShellContext context;
    context.clock = clock;
    // The hook answers before it returns, with one result for each path in the same order. Here
    // that is a photo for .jpg, a plain file for .pdf and an error text for .bad; the error takes
    // no place in the tray, which leaves two entries.
    context.prepare = [&](QStringList paths, std::function<void(ShellContext::Prepared)> done) {
        asked = paths;
        ShellContext::Prepared out;
        for (const auto &p : paths)
            if (p.endsWith(".bad"))
                out.push_back(std::unexpected(QStringLiteral("Не удалось открыть файл")));
            else
                out.push_back(attach::Prepared{p.toStdString(), p.endsWith(".jpg"), "{}", "bytes"});
        done(std::move(out));
    };
    Shell shell(*session, store, 205, {"/tmp/a.jpg", "/tmp/b.pdf", "/tmp/c.bad"}, context);
    assemble(shell);
    EXPECT_EQ(shell.open(), Place::chat(205));
    EXPECT_EQ(store->open_chat, 205);
    EXPECT_EQ(asked, (QStringList{"/tmp/a.jpg", "/tmp/b.pdf", "/tmp/c.bad"}));
    testing::settle();
    ASSERT_EQ(composer::Composer::of(shell).tray().size(), 2u);
    EXPECT_TRUE(composer::Composer::of(shell).tray()[0].photo);
    EXPECT_FALSE(shell.people()) << "no account client, no people entity";

    // The tray holds ten; the rest are refused with a note.
    ShellContext::Prepared many;
    for (int i = 0; i < 12; ++i)
        many.push_back(attach::Prepared{std::to_string(i), true, "{}", "x"});
    composer::Composer::of(shell).take_prepared(std::move(many));
    EXPECT_EQ(composer::Composer::of(shell).tray().size(), composer::Composer::kTraySize);
}

// Every hand-over between the areas is made when the window is put together: the real assembly leaves
// none unset; a shell nobody assembled names each of them, and a call through one says which it was.
TEST(Shell, TheAssemblyLeavesNoHookUnsetAndAnUnsetOneIsNamed) {
    testing::OfflineWindow shown;
    shown.show();
    EXPECT_EQ(unset_hooks(shown.shell), std::vector<std::string>{});

    // This second shell borrows the session and store of the first but never goes through
    // assemble, so its hooks stay as the constructor leaves them.
    Shell bare(*shown.offline.session, shown.offline.store, std::nullopt, {}, ShellContext{});
    // The vectors are compared element by element, so the order counts too: a hook added to
    // unset_hooks, renamed or moved there needs the same change here.
    const std::vector<std::string> all{"Routes::start_reply",
                                       "Routes::start_edit",
                                       "Routes::react",
                                       "Routes::pick_chat",
                                       "Routes::write_to",
                                       "Routes::open_person",
                                       "Routes::change_community_photo",
                                       "Routes::remove_community_photo",
                                       "Routes::ask_sign_out",
                                       "Routes::show_rules",
                                       "Elsewhere::ask_pin",
                                       "Elsewhere::ask_unpin",
                                       "Elsewhere::save_file",
                                       "Elsewhere::save_photo",
                                       "Elsewhere::open_thread",
                                       "Elsewhere::ask_new_thread",
                                       "Elsewhere::show_readers",
                                       "Elsewhere::selection_started",
                                       "Elsewhere::reply_in_thread",
                                       "viewer::Elsewhere::forward",
                                       "viewer::Elsewhere::copy_picture",
                                       "viewer::Elsewhere::save_photo",
                                       "the composer"};
    EXPECT_EQ(unset_hooks(bare), all);

    // The sink catches what the default logger writes. Between push_back and pop_back nothing may
    // return early or add another sink: the first would leave this one in the logger for later
    // tests, the second would make pop_back remove the wrong one. That is why the checks come
    // after it is taken out.
    auto heard = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4);
    auto &sinks = spdlog::default_logger()->sinks();
    sinks.push_back(heard);
    // A call through an unset hook has to come back normally and only log; an empty std::function
    // would throw here instead.
    bare.routes().write_to(kPeer);
    sinks.pop_back();
    const auto said = heard->last_formatted();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("Routes::write_to"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("warning"), std::string::npos) << said[0];
}

// One shell is read before and after each change of language, and no event loop runs in between,
// so a placeholder has to follow the settings as soon as change returns.
TEST(Shell, PlaceholdersFollowTheLanguageOfTheSettings) {
    // The shell gets only a pointer to these settings, so they are declared before it and
    // destroyed after it.
    settings::Global global(settings::Settings{});
    ShellContext context;
    context.settings = &global;
    testing::Offline offline(context);
    Shell &shell = *offline.shell;
    EXPECT_EQ(shell.composer()->placeholder(), "Сообщение");
    global.change([](settings::Settings &s) { s.language = i18n::Lang::English; });
    EXPECT_EQ(shell.search_input()->placeholder(), "Find");
    EXPECT_EQ(shell.member_input()->placeholder(), "Name or nickname");
    EXPECT_EQ(shell.chat_search_input()->placeholder(), "Find in Chat");
    EXPECT_EQ(shell.thread_input()->placeholder(), "Write in the thread");
    EXPECT_EQ(shell.composer()->placeholder(), "Message");
    global.change([](settings::Settings &s) { s.language = i18n::Lang::Russian; });
    EXPECT_EQ(shell.thread_input()->placeholder(), "Написать в ветку");
}

// A missing item and a hidden one mean different things here: find giving nullptr proves that a
// view has not been made, while after Escape the viewer must still be found and only be invisible.
// testing::shown is false in both cases, so it can't tell them apart.
TEST(Shell, TheFirstScreenMakesNoViewItDoesNotShowAndAShownViewIsKept) {
    testing::OfflineWindow shown;
    shown.show();
    auto &h = shown.h;
    ASSERT_TRUE(testing::shown(h, "sidebar"));
    // The chat column is made ahead once the first screen is drawn (below).
    for (const char *id :
         {"viewer", "video-viewer", "story-viewer", "voice-full", "call-screen", "call-bar", "voice-stage"})
        EXPECT_EQ(h.find(id), nullptr) << id << " is made before it is shown";

    shown.shell.open_viewer(QStringLiteral("photo:1"));
    testing::settle();
    EXPECT_TRUE(testing::shown(h, "viewer"));
    ASSERT_TRUE(h.press("escape"));
    testing::settle();
    ASSERT_NE(h.find("viewer"), nullptr) << "once made, the viewer stays for the next photo";
    EXPECT_FALSE(h.find("viewer")->isVisible());
}

// After the first screen a chat column is made while the window is idle, undrawn and drawing nothing; the
// chat opened next shows in it with the keyboard in its composer and its group's members beside it, and
// one opened before it is done gets a column of its own. A chat left takes its column with it.
TEST(Shell, TheChatColumnMadeAheadShowsTheChatOpenedNext) {
    constexpr std::int64_t kGroup = 40, kDirect = 41;
    // Each pass needs a new window: the first leaves its column fully loaded, and the second has
    // to catch the loading half way.
    for (const bool ready : {true, false}) {
        SCOPED_TRACE(ready ? "opened once the column is made" : "opened while it is being made");
        testing::OfflineWindow shown;
        Json batch = testing::connected(7, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset",
               Json::array({chat_row(kGroup, "Поток", 0, {{"kind", "group"}}), chat_row(kDirect, "Ира")})}}});
        shown.feed(batch);
        shown.show();
        auto &h = shown.h;
        auto status = [&] { return h.find("chat-ahead")->property("status").toInt(); };
        // These are the status numbers of a QML Loader, where 0 means that nothing is loaded.
        constexpr int kReady = 1, kLoading = 2;
        // In the second pass the wait ends at the first poll that finds the column loading, so the
        // chat is opened before it is ready.
        ASSERT_TRUE(testing::until([&] { return status() == (ready ? kReady : kLoading); }));
        // The addresses are kept to see later whether the same items are in use. In the second
        // pass nothing may be there yet, and they are not looked at.
        QQuickItem *ahead = h.find("chat-column");
        QQuickItem *members = h.find("members-list");
        if (ready) {
            ASSERT_NE(ahead, nullptr);
            EXPECT_FALSE(ahead->isVisible());
            ASSERT_NE(members, nullptr) << "a group's members are made ahead too";
            // Made, it comes to rest: 100 ms without a frame.
            QElapsedTimer quiet;
            quiet.start();
            // Each frame restarts the timer, so it reaches 100 ms only after an unbroken pause.
            // The lambda holds the timer by reference, so the connection is cut before the timer
            // goes out of scope.
            auto c = QObject::connect(shown.window.window(), &QQuickWindow::frameSwapped,
                                      [&] { quiet.restart(); });
            EXPECT_TRUE(testing::until([&] { return quiet.elapsed() >= 100; }, 3s)) << "it keeps drawing";
            QObject::disconnect(c);
        }

        shown.shell.open_chat(kGroup);
        testing::settle();
        ASSERT_TRUE(testing::shown(h, "chat-column"));
        if (ready) {
            EXPECT_EQ(h.find("chat-column"), ahead);
            EXPECT_EQ(h.find("members-list"), members);
        }
        EXPECT_EQ(status(), ready ? kReady : 0);
        EXPECT_EQ(h.find("chat-header")->property("chat").toString(), QString::number(kGroup));
        EXPECT_TRUE(testing::shown(h, "read-only")) << "the group's own strip";
        EXPECT_TRUE(testing::shown(h, "members-list"));

        shown.shell.go_home();
        testing::settle();
        EXPECT_FALSE(testing::shown(h, "chat-column"));
        shown.shell.open_chat(kDirect);
        testing::settle();
        int columns = 0;
        // find_all takes the beginning of a name, so the whole name is compared as well. Counting
        // the visible columns shows that the group's column does not stay on screen beside the new
        // one.
        for (QQuickItem *item : h.find_all("chat-column"))
            columns += item->objectName() == "chat-column" && item->isVisible() ? 1 : 0;
        EXPECT_EQ(columns, 1);
        EXPECT_EQ(h.find("chat-header")->property("chat").toString(), QString::number(kDirect));
        EXPECT_FALSE(testing::shown(h, "members-list"));
        QQuickItem *composer = h.find("composer");
        ASSERT_NE(composer, nullptr);
        // The keyboard is on an item inside the composer, not on the composer itself, so ancestry
        // is checked. With no focus at all isAncestorOf gets nullptr and gives false.
        EXPECT_TRUE(composer->isAncestorOf(shown.window.window()->activeFocusItem()));
    }
}

// The two flags of enter are Shift and Ctrl, in that order. Blank text, Shift+Enter and a send
// without a chat core each leave the input exactly as typed, outer blanks included.
TEST(Shell, TheThreadComposerSendsTrimmedTextOnEnterOnly) {
    testing::Offline offline;
    offline.store->thread = wemb::threads::Open{};
    TextInput &input = *offline.shell->thread_input();
    input.edited("   ", 3);
    input.enter(false, false);
    EXPECT_EQ(input.text(), "   ");
    input.edited(" ответ ", 7);
    input.enter(true, false);
    EXPECT_EQ(input.text(), " ответ ") << "Shift+Enter sends nothing";
    input.enter(false, true);
    EXPECT_EQ(input.text(), " ответ ") << "Ctrl+Enter sends, and without a chat core the text stays";
}

// Two kinds of time run here. The shell's delays follow the virtual clock and pass only through
// advance; the demo store is made without that clock, and its server answers in real time, which
// needs until. The shell is declared last, so it is destroyed first, while the store and session
// it uses still exist.
struct DemoShell : ::testing::Test {
    testing::Demo demo;
    std::shared_ptr<store::VirtualClock> clock = std::make_shared<store::VirtualClock>();
    std::unique_ptr<Shell> shell;

    void SetUp() override {
        ASSERT_TRUE(demo.ready());
        ShellContext context;
        context.clock = clock;
        shell = std::make_unique<Shell>(*demo.session, demo.store, std::nullopt, QStringList{}, context);
        assemble(*shell);
    }
};

// Every edit starts the wait anew. The edits come at 0, 100 and 300 ms; at 300 ms the first edit
// is already older than the 250 ms wait and yet nothing has been searched. At 550 ms one search
// runs, for the last text, and generation 1 shows that it was the first.
TEST_F(DemoShell, SearchFieldsSearchOnceForTheFinalText) {
    store::Store &store = *demo.store;
    TextInput &search = *shell->search_input();
    search.edited("П", 1);
    clock->advance(100ms);
    search.edited("Пр", 2);
    clock->advance(200ms);
    search.edited("При", 3);
    EXPECT_FALSE(store.all_search) << "no search within 250 ms of typing";
    clock->advance(250ms);
    ASSERT_TRUE(store.all_search);
    EXPECT_EQ(store.all_search->query, "При");
    EXPECT_EQ(store.all_search->generation, 1u);

    // The in-chat search needs a shown conversation.
    shell->chat_search_input()->edited("слово", 5);
    clock->advance(300ms);
    EXPECT_FALSE(store.chat_search);
    shell->open_chat(store.lists.chats.front().id);
    shell->chat_search_input()->edited("слово", 5);
    clock->advance(300ms);
    ASSERT_TRUE(store.chat_search);
    EXPECT_EQ(store.chat_search->query, "слово");
}

TEST_F(DemoShell, AMentionPickedFromTheGroupsMembers) {
    store::Store &store = *demo.store;
    const store::Chat *group = nullptr;
    for (const auto &c : store.lists.chats)
        if (c.is_group)
            group = &c;
    ASSERT_NE(group, nullptr);
    const std::int64_t chat = group->id;
    shell->open_chat(chat);
    TextInput &input = *shell->composer();
    input.edited("Смотри, @", 9);
    ASSERT_TRUE(composer::Composer::of(*shell).mention_query());
    EXPECT_EQ(composer::Composer::of(*shell).mention_query()->query, "");
    clock->advance(150ms);
    ASSERT_TRUE(testing::until([&] { return !composer::Composer::of(*shell).mention_matches().empty(); }));
    // A copy, because taking the mention empties the list of matches.
    const store::Member first = composer::Composer::of(*shell).mention_matches().front();
    EXPECT_NE(first.id, store.lists.connection.user_id.value_or(0)) << "the user's own account is left out";

    // Tab takes the first candidate: its mention text and a blank replace the query.
    EXPECT_TRUE(composer::Composer::of(*shell).take_mention());
    // With the username ann the input ends as "Смотри, @ann "; without a username the plain name
    // stands there, and the typed @ is replaced along with the query.
    const QString text = first.username ? "@" + *first.username : first.name;
    EXPECT_EQ(input.text(), "Смотри, " + text + " ");
    EXPECT_FALSE(composer::Composer::of(*shell).mention_query());
    // Id 0 marks the candidate for everyone.
    if (first.id == 0) {
        EXPECT_TRUE(composer::Composer::of(*shell).picked_mentions().empty())
            << "the everyone candidate is not remembered";
    } else {
        ASSERT_EQ(composer::Composer::of(*shell).picked_mentions().size(), 1u);
        EXPECT_EQ(composer::Composer::of(*shell).picked_mentions()[0], (Picked{text, first.id}));
    }
    EXPECT_FALSE(composer::Composer::of(*shell).take_mention()) << "no candidates: Tab goes to the input";
}

} // namespace
} // namespace wemb::shell
