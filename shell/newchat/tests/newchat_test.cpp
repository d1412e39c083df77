// The new-chat dialog: who is listed for a term (the known people merged with the search's), the line
// under the lists, the search's wait and its one request per burst of typing, and writing to a person
// with a chat and to one without over the real chat core and the demo server.
#include "shell/newchat/newchat.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using namespace std::chrono_literals;
using new_chat::NewChat;
using store::Friend;

Friend person(std::int64_t id, const char *name, std::optional<QString> username = std::nullopt,
              bool global = false) {
    Friend f;
    f.id = id;
    f.name = QString::fromUtf8(name);
    f.username = std::move(username);
    f.global = global;
    return f;
}

store::Chat direct(std::int64_t id, std::optional<std::int64_t> peer, const char *name,
                   std::optional<QString> username = {}) {
    store::Chat c;
    c.id = id;
    c.peer = peer;
    c.name = QString::fromUtf8(name);
    c.username = std::move(username);
    return c;
}

std::vector<std::int64_t> ids(const std::vector<Friend> &list) {
    std::vector<std::int64_t> out;
    for (const auto &f : list)
        out.push_back(f.id);
    return out;
}

TEST(NewChatLists, KnownPeopleAreOnceEachSortedWithoutTheUser) {
    const std::vector<Friend> friends{person(3, "Вера"), person(1, "Я сам")};
    store::Chat group = direct(50, 9, "Группа");
    group.is_group = true;
    store::Chat notes = direct(51, 1, "Заметки");
    notes.is_saved = true;
    const std::vector<store::Chat> chats{direct(60, 3, "Вера из чата"), direct(61, 4, "@марк", "mark"), group,
                                         notes, direct(62, std::nullopt, "Без собеседника")};
    const std::vector<store::Chat> archived{direct(70, 4, "Марк в архиве"), direct(71, 5, "антон")};

    const auto known = new_chat::known(friends, chats, archived, 1);
    // Sorted by name without "@", lower-cased: "антон", "вера", "марк".
    EXPECT_EQ(ids(known), (std::vector<std::int64_t>{5, 3, 4}));
    EXPECT_EQ(known[1].name, "Вера") << "the friend entry beats the chat";
    EXPECT_EQ(known[2].name, "@марк") << "the list beats the archive";
    EXPECT_EQ(ids(new_chat::known(std::nullopt, chats, archived, std::nullopt, {3})),
              (std::vector<std::int64_t>{5, 4}))
        << "members are never offered";
}

TEST(NewChatLists, ShownForATerm) {
    const std::vector<Friend> known{person(2, "Аня", "anya"), person(3, "Борис", "boris"),
                                    person(4, "@marisol", "marisol")};
    struct Case {
        const char *term;
        std::vector<Friend> found;
        std::vector<std::int64_t> people;
        std::vector<std::int64_t> global;
    };
    const std::vector<Case> cases{
        {"", {}, {2, 3, 4}, {}},
        {"бор", {}, {3}, {}},
        {"@bor", {}, {3}, {}},
        {"@mar", {}, {4}, {}},
        {"@", {}, {4}, {}},
        // A found known person stays at the known place; a found one who is not global follows the
        // known matches; a global one goes to the second list; the user is never listed.
        {"ан",
         {person(2, "Аня"), person(8, "Анатолий"), person(9, "Ангелина", {}, true), person(1, "Я")},
         {2, 8},
         {9}},
        {"ан", {person(8, "Анатолий"), person(8, "Анатолий")}, {2, 8}, {}},
    };
    for (const auto &c : cases) {
        const auto got = new_chat::shown(known, c.found, QString::fromUtf8(c.term), 1);
        EXPECT_EQ(ids(got.people), c.people) << c.term;
        EXPECT_EQ(ids(got.global), c.global) << c.term;
    }
    EXPECT_TRUE(
        new_chat::shown(known, {person(3, "Борис", {}, true)}, QStringLiteral("ян"), 1, {3}).global.empty())
        << "a member found by the search is left out too";
}

TEST(NewChatLists, TermFootnoteAndSubtitle) {
    EXPECT_EQ(new_chat::term(QStringLiteral("  \u3000ВаСя \t")), "вася");
    EXPECT_EQ(new_chat::scalars(QStringLiteral("😀")), 1) << "one character, two UTF-16 units";

    const QString hint = "Найдите человека по имени или по началу имени пользователя.";
    struct Case {
        bool searching;
        std::optional<QString> error;
        bool nothing;
        bool no_global;
        const char *term;
        QString note;
    };
    const std::vector<Case> cases{
        {true, QStringLiteral("Нет соединения"), true, true, "ан", "Поиск…"},
        {true, std::nullopt, false, false, "ан", ""},
        {false, QStringLiteral("Нет соединения"), false, true, "ан", "Нет соединения"},
        {false, std::nullopt, false, true, "ан", ""},
        {false, std::nullopt, true, true, "", hint},
        {false, std::nullopt, true, true, "а", hint},
        {false, std::nullopt, true, true, "ан", "Никого не нашлось."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(new_chat::footnote(c.searching, c.error, c.nothing, c.no_global, QString::fromUtf8(c.term)),
                  c.note)
            << c.term << " searching " << c.searching;

    EXPECT_EQ(new_chat::subtitle(person(1, "Аня", "anya")), "@anya");
    EXPECT_EQ(new_chat::subtitle(person(1, "@anya", "anya")), "") << "shown once";
    EXPECT_EQ(new_chat::subtitle(person(1, "Аня")), "");
}

NewChat *state_of(ui::testing::Harness &h) {
    QQuickItem *body = h.find("new-chat-dialog");
    return body != nullptr ? body->property("newChat").value<NewChat *>() : nullptr;
}

TEST(NewChatScenario, DemoFindsAPersonAndWritesToThem) {
    ShellContext context;
    auto clock = std::make_shared<store::VirtualClock>();
    context.clock = clock;
    testing::DemoWindow shown(false, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));

    // The sidebar's button opens the dialog with the people the user knows.
    ASSERT_TRUE(h.click("new-chat"));
    ASSERT_TRUE(testing::until([&] { return h.find("write-102") && h.find("write-103"); }));
    NewChat *chat = state_of(h);
    ASSERT_NE(chat, nullptr);
    EXPECT_TRUE(chat->query()->focused() || h.find("new-chat-search")->hasActiveFocus());
    h.screenshot("new-chat-demo-known");

    // One letter filters at once and sends nothing.
    h.type(QStringLiteral("i"));
    clock->advance(1s);
    testing::settle();
    EXPECT_FALSE(chat->searching);
    EXPECT_TRUE(chat->found.empty());
    // Typing on sends one search, for the term after the last keystroke, 300 ms after it.
    h.type(QStringLiteral("ngri"));
    clock->advance(299ms);
    EXPECT_FALSE(chat->searching) << "still waiting";
    clock->advance(1ms);
    EXPECT_TRUE(chat->searching);
    ASSERT_TRUE(testing::until([&] { return !chat->searching; }));
    ASSERT_EQ(chat->found.size(), 1u);
    EXPECT_EQ(chat->found[0].id, 107);
    // Every demo person is a friend too: the one found is listed once, among the people the user knows.
    ASSERT_TRUE(testing::until([&] { return h.find("write-107") != nullptr; }));
    EXPECT_EQ(h.find("write-found-107"), nullptr);
    EXPECT_EQ(h.find("write-102"), nullptr) << "the term filters the known people";
    h.screenshot("new-chat-demo-found");

    // A person with no chat yet, the only one found: Enter in the search closes the dialog, and the
    // chat is made and opened.
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] { return h.find("new-chat-dialog") == nullptr; }));
    ASSERT_TRUE(testing::until([&] {
        const store::Chat *open =
            shell.open().kind == Place::Kind::Chat ? shown.store().lists.find_chat(shell.open().id) : nullptr;
        return open != nullptr && open->peer == 107;
    }));

    // A known person opens the chat there is, reached with Down and taken with Enter; with two people
    // listed, Enter in the search takes neither.
    ASSERT_TRUE(h.click("new-chat"));
    ASSERT_TRUE(testing::until([&] { return h.find("write-102") != nullptr; }));
    h.type(QStringLiteral("r"));
    testing::settle();
    ASSERT_TRUE(testing::until([&] { return h.find("write-102") && h.find("write-103"); }));
    ASSERT_TRUE(h.press("enter"));
    testing::settle();
    EXPECT_NE(h.find("new-chat-dialog"), nullptr);
    h.type(QStringLiteral("ow"));
    ASSERT_TRUE(testing::until([&] { return h.find("write-102") && !h.find("write-103"); }));
    ASSERT_TRUE(h.press("down"));
    EXPECT_EQ(shown.window.window()->activeFocusItem(), h.find("write-102"));
    h.screenshot("new-chat-demo-keyboard");
    ASSERT_TRUE(h.press("enter"));
    ASSERT_TRUE(testing::until([&] { return shell.open() == Place::chat(201); }));
    EXPECT_EQ(h.find("new-chat-dialog"), nullptr);
}

// As the user makes a group from nothing: Ctrl+N, "Создать группу", two people, a title, "Создать".
TEST(NewChatScenario, CtrlNMakesAGroupFromScratchOverTheDemo) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));
    const std::size_t chats = shown.store().lists.chats.size();

    ASSERT_TRUE(h.press("ctrl-n"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "new-group"); }));
    ASSERT_TRUE(h.click("new-group"));
    ASSERT_TRUE(
        testing::until([&] { return testing::shown(h, "member-102") && testing::shown(h, "member-103"); }));
    EXPECT_FALSE(h.find("new-group-next")->isEnabled()) << "nobody picked yet";
    auto place = [&] {
        h.settle_layout();
        QQuickItem *next = h.find("new-group-next");
        return next->mapToScene(QPointF(next->width() / 2, next->height() / 2));
    };
    const QPointF next_at = place();
    auto row_at = [&] {
        h.settle_layout();
        return h.find("member-103")->mapToScene(QPointF(0, 0));
    };
    const QPointF second_at = row_at();
    ASSERT_TRUE(h.click("member-102"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "chosen-102"); }));
    EXPECT_EQ(row_at(), second_at) << "the first chip moved the next person from under the pointer";
    ASSERT_TRUE(h.click("member-103"));
    ASSERT_TRUE(testing::until([&] { return h.find("new-group-next")->isEnabled(); }));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "chosen-103"); }));
    EXPECT_EQ(place(), next_at) << "the chips take no room from under the pointer";
    h.screenshot("new-chat-group-chips");
    ASSERT_TRUE(h.click("new-group-next"));
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, "new-group-title"); }));
    EXPECT_FALSE(h.find("new-group-create")->isEnabled()) << "a group needs its title";
    ASSERT_TRUE(h.click("new-group-title"));
    h.type("Курсовая");
    ASSERT_TRUE(testing::until([&] { return h.find("new-group-create")->isEnabled(); }));
    h.screenshot("new-chat-group-named");
    ASSERT_TRUE(h.click("new-group-create"));

    // The dialog closes and the new group opens, in the chat list too.
    ASSERT_TRUE(testing::until([&] { return h.find("new-chat-dialog") == nullptr; }));
    const store::Chat *made = nullptr;
    ASSERT_TRUE(testing::until([&] {
        made =
            shell.open().kind == Place::Kind::Chat ? shown.store().lists.find_chat(shell.open().id) : nullptr;
        return made != nullptr && made->is_group;
    }));
    EXPECT_EQ(made->name, "Курсовая");
    EXPECT_EQ(shown.store().lists.chats.size(), chats + 1);
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, QStringLiteral("chat-%1").arg(made->id)); }));
    const std::int64_t group = made->id;
    ASSERT_TRUE(testing::until([&] { return shown.store().lists.history_chat == group; }));
    EXPECT_TRUE(testing::until([&] { return !shown.store().lists.messages.empty(); }))
        << "the group opens on the line that says it was made";
    testing::settle();
    h.screenshot("new-chat-group-made");
}

using testing::English;

TEST(NewChatOffline, AFailedSearchKeepsTheListAndLooksInBothThemesAndLanguages) {
    for (const bool english : {false, true}) {
        std::optional<English> language;
        if (english)
            language.emplace();
        const bool light = !english;
        testing::OfflineWindow shown(light);
        testing::Json batch = testing::connected(7, testing::Json::array());
        batch["conversations"] = testing::Json::array({testing::Json{
            {"reset", testing::Json::array({
                          testing::chat_row(2, "Аня Смирнова", 0, {{"peer_id", "12"}, {"username", "anya"}}),
                          testing::chat_row(3, "Борис", 0, {{"peer_id", "13"}}),
                          testing::chat_row(4, "Матанализ", 0, {{"kind", "group"}}),
                      })}}});
        shown.feed(batch);
        shown.show();
        auto &h = shown.h;
        new_chat::open(shown.shell);
        ASSERT_TRUE(testing::until([&] { return h.find("write-12") && h.find("write-13"); }));
        EXPECT_EQ(h.find("write-4"), nullptr) << "groups are not people";
        NewChat *chat = state_of(h);
        ASSERT_NE(chat, nullptr);

        // Without a connection the search fails at once: the text shows under the list, which stays.
        chat->found = {person(20, "Анатолий")};
        chat->query()->edited(QStringLiteral("ан"), 2);
        shown.offline.clock->advance(300ms);
        testing::settle();
        EXPECT_EQ(chat->search_error, english ? "No connection" : "Нет соединения");
        EXPECT_FALSE(chat->searching);
        ASSERT_TRUE(testing::until([&] { return h.find("write-20") && h.find("new-chat-footnote"); }));
        EXPECT_NE(h.find("write-12"), nullptr);
        h.screenshot(QString("new-chat-failed") + (english ? "-en-dark" : "-ru-light"));
        chat->query()->edited(QStringLiteral("ань"), 3);
        EXPECT_FALSE(chat->search_error) << "the next keystroke clears it";

        // A group with no title yet is lettered from the word in the window's language.
        chat->go(new_chat::Step::Name);
        testing::settle();
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "new-group-tile"); }));
        EXPECT_EQ(ui::initials(h.find("new-group-tile")->property("name").toString()), english ? "G" : "Г");
        chat->go(new_chat::Step::Person);
        testing::settle();

        ASSERT_TRUE(h.click("new-chat-cancel"));
        ASSERT_TRUE(testing::until([&] { return h.find("new-chat-dialog") == nullptr; }));
    }
    ui::Theme::instance().set_light(true);
}

// A person id above 2^53 comes back from a click whole: the person's own chat opens, not a stranger's.
TEST(NewChatOffline, AnIdAboveTwoToThe53ComesBackWhole) {
    const std::int64_t far = (std::int64_t(1) << 53) + 1;
    testing::OfflineWindow shown(true);
    testing::Json batch = testing::connected(7, testing::Json::array());
    batch["conversations"] = testing::Json::array({testing::Json{
        {"reset", testing::Json::array({
                      testing::chat_row(2, "Вера", 0, {{"peer_id", std::to_string(far)}}),
                      testing::chat_row(3, "Соседка", 0, {{"peer_id", std::to_string(far - 1)}}),
                  })}}});
    shown.feed(batch);
    shown.show();
    auto &h = shown.h;
    new_chat::open(shown.shell);
    const QString row = QStringLiteral("write-%1").arg(far);
    ASSERT_TRUE(testing::until([&] { return h.find(row) != nullptr; }));
    ASSERT_TRUE(h.click(row));
    ASSERT_TRUE(testing::until([&] { return h.find("new-chat-dialog") == nullptr; }));
    EXPECT_TRUE(testing::until([&] { return shown.shell.open() == Place::chat(2); }));
}

} // namespace
} // namespace wemb::shell
