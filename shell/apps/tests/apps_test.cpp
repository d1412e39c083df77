// Mini-app windows: the window's plan as tables, and the bridge dispatch over the offline back-end and a
// store that never opens its core, with a window of the test's own that records the commands.
#include "shell/apps/apps.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"

#include "apps-sandbox/json.hpp"
#include "model/store.hpp"
#include "ui/root.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <deque>

// A namespace of its own: the test units are built in batches.
namespace wemb::shell::apps_tests {

namespace sandbox = app_window::sandbox;
using app_window::Json;

app_window::Prepared prepared(std::string light = "#FFFFFF", std::string dark = "#101820") {
    app_window::Prepared p;
    p.name = "Крокодил";
    p.app = "app-1";
    p.context = "ctx";
    p.kind = "chat";
    p.user = "u1";
    p.background = {std::move(light), std::move(dark)};
    p.members = true;
    return p;
}

TEST(AppWindowPlan, ColoursFollowTheThemeAndTheAppsOwnBackground) {
    const auto light = theme::Palette::light();
    const auto dark = theme::Palette::dark();
    ASSERT_FALSE(app_window::dark(light));
    ASSERT_TRUE(app_window::dark(dark));

    auto l = app_window::look(dark, prepared());
    EXPECT_TRUE(l.dark);
    EXPECT_EQ(l.background, (std::array<std::uint8_t, 3>{16, 24, 32}));
    EXPECT_EQ(l.colours.background, "#101820");
    EXPECT_EQ(app_window::spec(prepared(), l).theme, sandbox::Theme::Dark);
    l = app_window::look(light, prepared());
    EXPECT_EQ(l.background, (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(app_window::spec(prepared(), l).theme, sandbox::Theme::Light);

    // A colour that is not "#" and six hexadecimal digits gives way to the palette's background.
    const auto palette_background = app_window::css(light.background);
    for (const char *bad : {"#FFF", "FFFFFFF", "#FFFFFG", "#-12345", "", "#FFFFFFFF"}) {
        const auto fallback = app_window::look(light, prepared(bad));
        EXPECT_EQ(fallback.colours.background, palette_background) << bad;
    }
    struct Case {
        const char *text;
        std::optional<std::array<std::uint8_t, 3>> rgb;
    };
    for (const auto &c : {Case{"#0a0B0c", std::array<std::uint8_t, 3>{10, 11, 12}},
                          Case{"#+FFFFF", std::array<std::uint8_t, 3>{15, 255, 255}},
                          Case{"# 12345", std::nullopt}, Case{"#12345", std::nullopt}})
        EXPECT_EQ(app_window::rgb_of(c.text), c.rgb) << c.text;
    EXPECT_EQ(app_window::css(QColor::fromHslF(0.607, 0.873, 0.537)), "#226CF0");
}

TEST(AppWindowPlan, SeedMenuAndTheHostItStartsWith) {
    auto p = prepared();
    const auto l = app_window::look(theme::Palette::light(), p);
    // No token: no key at all; the page's language stays Russian even in an English interface.
    {
        testing::English english;
        EXPECT_EQ(
            app_window::seed(p).dump(),
            R"({"launch":{"app":"app-1","context":"chat","version":1,"user":"u1","lang":"ru"},"private":{}})");
    }
    p.token = "t";
    EXPECT_EQ(app_window::seed(p)["launch"]["token"], "t");

    const auto menu = app_window::menu(false);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].label, "Перезапустить");
    EXPECT_EQ(menu[0].id, 4u);
    EXPECT_EQ(menu[1].id, 0u);
    ASSERT_EQ(menu[1].children.size(), 6u);
    EXPECT_EQ(menu[1].children.front().id, 100u);
    EXPECT_EQ(menu[1].children.back().label, "Другое");
    EXPECT_EQ(menu[2].id, 6u);
    const auto linked = app_window::menu(true);
    ASSERT_EQ(linked.size(), 4u);
    EXPECT_EQ(linked[0].label, "Скопировать ссылку");

    // The members are the app's only in a chat it was opened from, with the permission.
    EXPECT_TRUE(app_window::host(p, l, true).members);
    EXPECT_FALSE(app_window::host(p, l, false).members);
    p.members = false;
    EXPECT_FALSE(app_window::host(p, l, true).members);
    p.members = true;
    p.kind = "personal";
    EXPECT_FALSE(app_window::host(p, l, true).members);
    const auto h = app_window::host(p, l, true);
    EXPECT_EQ(h.match_seq, -1);
    EXPECT_FALSE(h.main.visible);
}

TEST(AppWindowPlan, OfflinePreparationServesOnlyTheBuiltInApp) {
    Json manifest;
    for (const auto &[path, bytes] : apps::demo::DemoApps::files())
        if (path == "brask.app.json")
            manifest = Json::parse(bytes);
    apps::demo::DemoApps demo(manifest.dump());
    const std::string app(apps::demo::kAppId);
    auto card = app_window::offline_prepared(demo, app, 42);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->context, "chat-42");
    EXPECT_EQ(card->kind, "chat");
    EXPECT_EQ(card->name, "Vuvurari");
    EXPECT_EQ(card->background.dark, "#101113");
    EXPECT_EQ(card->user, "demo-self");
    EXPECT_TRUE(card->members);
    ASSERT_TRUE(card->files);
    EXPECT_TRUE(card->files->file("index.html"));
    EXPECT_FALSE(card->files->file("/index.html"));
    EXPECT_FALSE(card->files->file("INDEX.html"));
    auto alone = app_window::offline_prepared(demo, app, std::nullopt);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->context, "chat--1");
    EXPECT_EQ(alone->kind, "personal");
    auto other = app_window::offline_prepared(demo, "chess", 42);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), (app_window::Refusal{"Приложение недоступно.", "not_found"}));

    // A manifest without a name or a dark colour gives the defaults.
    manifest.erase("name");
    manifest["background_color"]["dark"] = 5;
    apps::demo::DemoApps bare(manifest.dump());
    auto plain = app_window::offline_prepared(bare, app, 1);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Приложение");
    EXPECT_EQ(plain->background.dark, "#000000");
    EXPECT_EQ(plain->background.light, "#F5F6F8");
}

TEST(AppWindowPlan, MembersReaderPieces) {
    struct Id {
        std::string account, person;
    };
    for (const auto &c : {Id{"abc-12", "demo-abc-12"}, Id{"a:b_c.d e", "demo-abcde"}, Id{"ЖжA", "demo-A"},
                          Id{std::string(60, 'x'), "demo-" + std::string(48, 'x')}, Id{"::", "demo-"}})
        EXPECT_EQ(app_window::offline_person(c.account), c.person) << c.account;

    app_window::Known known;
    known.ids["acc-2"] = "p2";
    const std::vector<store::AppMember> page = {{"", std::nullopt, true},
                                                {"Ира", QString("acc-2"), false},
                                                {"Без", std::nullopt, false},
                                                {"Лёва", QString("acc-3"), false},
                                                {"Лёва 2", QString("acc-3"), false}};
    // An account two members share is asked for twice; known ones and the user's not at all.
    EXPECT_EQ(app_window::unknown_accounts(page, known), (std::vector<std::string>{"acc-3", "acc-3"}));
    const auto list = app_window::entries(page, known, "me-id", "Демьян");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].dump(), R"({"id":"me-id","name":"Демьян"})");
    EXPECT_EQ(list[1].dump(), R"({"id":"p2","name":"Ира"})");
    EXPECT_EQ(known.names, (std::map<std::string, std::string>{{"me-id", "Демьян"}, {"p2", "Ира"}}));

    EXPECT_EQ(app_window::names_of({"p2", "nobody", "p2"}, known).dump(), R"({"names":{"p2":"Ира"}})");
    struct Need {
        std::vector<std::string> ids;
        bool done;
        int pages;
        bool need;
    };
    for (const auto &c :
         {Need{{"p2"}, false, 0, false}, Need{{"p9"}, false, 0, true}, Need{{"p9"}, true, 0, false},
          Need{{"p9"}, false, 40, false}, Need{{}, false, 0, false}}) {
        known.done = c.done;
        EXPECT_EQ(app_window::names_need_page(c.ids, known, c.pages), c.need) << c.pages;
    }
}

TEST(AppWindowPlan, ErasingOwnDataKeepsOthersAndRetractsLogEntriesInPlace) {
    apps::demo::Context c;
    c.seq = 7;
    c.private_items = Json{{"k", "v"}};
    c.slots["players"] = {{"demo-self", 1}, {"other", 2}};
    c.counters["score"]["a"] = {{"demo-self", 3}};
    c.counters["score"]["b"] = {{"demo-self", 3}, {"other", 1}};
    c.logs["timeline"] = {{1, "demo-self", "x", 10, false}, {2, "other", "y", 11, false}};
    c.docs["board"] = {Json{{"v", 1}}, 2};
    app_window::erase_own(c);
    EXPECT_EQ(c.private_items, Json::object());
    EXPECT_EQ(c.slots["players"], (std::map<std::string, Json>{{"other", 2}}));
    EXPECT_FALSE(c.counters["score"].contains("a"));
    EXPECT_EQ(c.counters["score"]["b"], (std::map<std::string, std::int64_t>{{"other", 1}}));
    ASSERT_EQ(c.logs["timeline"].size(), 2u);
    EXPECT_TRUE(c.logs["timeline"][0].retracted);
    EXPECT_TRUE(c.logs["timeline"][0].value.is_null());
    EXPECT_FALSE(c.logs["timeline"][1].retracted);
    EXPECT_EQ(c.docs["board"].second, 2);
    EXPECT_EQ(c.seq, 8);
    ASSERT_FALSE(c.changes.empty());
    EXPECT_EQ(c.changes.back().dump(), R"({"seq":8,"op":"reset"})");
}

// The page's side of one window: what the window was opened with and the commands it was sent.
struct Page {
    std::optional<sandbox::Spec> spec;
    std::vector<sandbox::Command> commands;
    sandbox::OnOut out;
    sandbox::OnClosed closed;

    // The messages the page got, each as the JSON that the delivery script carries.
    std::vector<Json> messages() const {
        std::vector<Json> got;
        const std::string open = "({ data: ", close = " });";
        for (const auto &c : commands)
            if (const auto *s = std::get_if<sandbox::command::Script>(&c)) {
                const auto at = s->text.find(open);
                const auto end = s->text.rfind(close);
                if (at == std::string::npos || end == std::string::npos || end < at)
                    continue;
                const auto literal = Json::parse(s->text.substr(at + open.size(), end - at - open.size()));
                got.push_back(Json::parse(literal.get<std::string>()));
            }
        return got;
    }
    void send(const Json &request) { out(sandbox::out::Message{request.dump()}); }
};

// The windows of `apps` open as pages of the test's own.
void record(Apps &apps, std::deque<Page> &pages) {
    apps.open_window = [&pages](sandbox::Spec spec, sandbox::OnOut out,
                                sandbox::OnClosed closed) -> std::optional<Apps::Sender> {
        pages.push_back({std::move(spec), {}, std::move(out), std::move(closed)});
        Page *page = &pages.back();
        return Apps::Sender([page](sandbox::Command c) {
            page->commands.push_back(std::move(c));
            return true;
        });
    };
}

Json call(std::uint64_t id, const char *method, Json params = Json::object()) {
    return Json{{"brask", 1}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

std::size_t reloads(const Page &page) {
    return static_cast<std::size_t>(
        std::count_if(page.commands.begin(), page.commands.end(),
                      [](const auto &c) { return std::holds_alternative<sandbox::command::Reload>(c); }));
}

struct Dispatch : ::testing::Test {
    testing::Offline offline;
    Shell &shell = *offline.shell;
    Apps &apps = Apps::of(shell);
    // A deque: a page stays where it is while later windows open.
    std::deque<Page> pages;

    void SetUp() override {
        record(apps, pages);
        Json batch = testing::connected(kMe, Json::array());
        batch["conversations"] =
            Json::array({{{"reset", Json::array({testing::chat_row(kChat, "Ира Белова", 0,
                                                                   {{"peer_id", std::to_string(kPeer)},
                                                                    {"mobile_account_id", "acc-9"}})})}}});
        offline.feed(batch);
    }

    Page &open(std::optional<std::int64_t> message = 42, std::optional<std::int64_t> chat = kChat) {
        apps.open_instance(message, std::string(apps::demo::kAppId), std::nullopt, chat);
        testing::settle();
        return pages.back();
    }
};

TEST_F(Dispatch, OpeningOnceAtATimeAndRefusingOtherApps) {
    apps.open_instance(42, std::string(apps::demo::kAppId), std::nullopt, kChat);
    apps.open_instance(42, std::string(apps::demo::kAppId), std::nullopt, kChat);
    apps.open_instance(43, std::string(apps::demo::kAppId), std::nullopt, kChat);
    EXPECT_EQ(apps.opening(), (std::set<std::int64_t>{42, 43}));
    testing::settle();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(apps.opening().empty());
    EXPECT_EQ(pages[0].spec->title, "Vuvurari");
    EXPECT_NE(pages[0].spec->script.find(R"("token":"demo")"), std::string::npos);
    // The key is free again once the window is up: the same card opens a further window.
    open(42);
    EXPECT_EQ(pages.size(), 3u);

    apps.open_instance(std::nullopt, "chess", std::nullopt, std::nullopt);
    testing::settle();
    EXPECT_EQ(pages.size(), 3u);
    EXPECT_TRUE(apps.opening().empty());

    // A window that cannot open says so and leaves nothing behind.
    apps.open_window = [](auto, auto, auto) { return std::optional<Apps::Sender>(); };
    open(44);
    EXPECT_EQ(apps.windows().size(), 3u);
}

TEST_F(Dispatch, RequestsAreAnsweredInOrderOverTheOfflineBackEnd) {
    Page &page = open();
    const std::string uuid = "0b7d2c3e-4f5a-4b6c-8d9e-0f1a2b3c4d5e";
    // Texts the envelope check drops get no reply at all.
    page.out(sandbox::out::Message{"not json"});
    page.out(sandbox::out::Message{R"({"brask":1.0,"id":1,"method":"app.ready"})"});
    page.out(sandbox::out::Message{R"({"brask":1,"id":-1,"method":"app.ready"})"});
    page.out(sandbox::out::Message{std::string(262'145, ' ')});
    EXPECT_TRUE(page.messages().empty());

    page.send(call(1, "storage.write",
                   {{"store", "players"}, {"op", "slot.set"}, {"value", "ready"}, {"write_id", uuid}}));
    page.send(call(2, "storage.snapshot"));
    page.send(call(3, "match.get"));
    page.send(call(4, "match.sit", {{"seat", 0}}));
    page.send(call(5, "context.members"));
    page.send(call(6, "context.names", {{"ids", {"demo-acc-9", "nobody"}}}));
    page.send(call(7, "card.set", {{"text", "Ход Иры"}}));
    page.out(sandbox::out::Button{true});
    const auto got = page.messages();
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0]["id"], 1);
    EXPECT_TRUE(got[0].contains("result"));
    // The write's own change comes after its reply.
    EXPECT_EQ(got[1]["event"], "storage.changed");
    EXPECT_EQ(got[1]["data"]["changes"][0]["op"], "slot");
    EXPECT_EQ(got[2]["id"], 2);
    EXPECT_EQ(got[2]["result"]["seq"], 1);
    EXPECT_EQ(got[3].dump(), R"({"id":3,"result":null})");
    EXPECT_EQ(got[4]["error"]["code"], "unsupported");
    EXPECT_EQ(
        got[5]["result"].dump(),
        R"({"members":[{"id":"demo-self","name":"Вы"},{"id":"demo-acc-9","name":"Ира Белова"}],"cursor":null})");
    EXPECT_EQ(got[6]["result"].dump(), R"({"names":{"demo-acc-9":"Ира Белова"}})");
    // The store has no core: the card's request fails with its text.
    EXPECT_EQ(got[7]["error"].dump(), R"({"code":"forbidden","message":"Нет соединения"})");
    EXPECT_EQ(got[8].dump(), R"({"event":"ui.mainButton.clicked","data":{}})");
}

TEST_F(Dispatch, CardsWaitASecondAndNeedTheirMessage) {
    Page &page = open();
    page.send(call(1, "card.set", {{"text", "a"}}));
    page.send(call(2, "card.set", {{"text", "b"}}));
    page.send(call(3, "app.ready"));
    // The second card waits a second on the shell's clock, and what came after it waits too.
    EXPECT_EQ(page.messages().size(), 1u);
    offline.clock->advance(std::chrono::milliseconds(999));
    EXPECT_EQ(page.messages().size(), 1u);
    offline.clock->advance(std::chrono::milliseconds(1));
    testing::settle();
    const auto got = page.messages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1]["id"], 2);
    EXPECT_EQ(got[2]["id"], 3);

    Page &alone = open(std::nullopt, std::nullopt);
    alone.send(call(9, "card.set", {{"text", "a"}}));
    alone.send(call(10, "context.members"));
    const auto refused = alone.messages();
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0]["error"]["message"], "Карточка есть только у экземпляра в чате.");
    // Without a chat the host keeps the members from the app before the window is asked.
    EXPECT_EQ(refused[1]["error"]["code"], "forbidden");
}

TEST_F(Dispatch, SharingAnswersTrueOnlyOnceTheMessageIsQueued) {
    Page &page = open();
    auto &actions = messages::MessageActions::of(shell);
    page.send(call(1, "share.toChat", {{"start", "lvl-2"}}));
    page.send(call(2, "share.toChat"));
    ASSERT_EQ(page.messages().size(), 1u);
    EXPECT_EQ(page.messages()[0].dump(),
              R"({"id":2,"error":{"code":"rate_limited","message":"Выбор чата уже открыт"}})");
    // A chat is chosen, but this store has no core: nothing is queued, so the answer is false.
    actions.pick(kChat);
    testing::settle();
    ASSERT_EQ(page.messages().size(), 2u);
    EXPECT_EQ(page.messages()[1].dump(), R"({"id":1,"result":false})");
    // A picker closed without a choice answers false, and a new one may open after it.
    page.send(call(3, "share.toChat"));
    actions.picker_closed();
    testing::settle();
    ASSERT_EQ(page.messages().size(), 3u);
    EXPECT_EQ(page.messages()[2].dump(), R"({"id":3,"result":false})");
}

TEST_F(Dispatch, ButtonsPopupsCopiesAndTheMenu) {
    Page &page = open();
    page.send(call(1, "ui.mainButton", {{"text", "Начать"}, {"visible", true}}));
    page.send(call(2, "ui.popup",
                   {{"message", "Выйти?"},
                    {"buttons", {{{"id", "yes"}, {"text", "Да"}}, {{"id", "no"}, {"type", "cancel"}}}}}));
    // The popup carries the app's name as its title.
    const auto *popup = std::get_if<sandbox::command::Popup>(&page.commands.back());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->popup.title, "Vuvurari");
    page.out(sandbox::out::Popup{7});
    page.out(sandbox::out::Popup{0});
    page.send(call(3, "clipboard.writeText", {{"text", "слово"}}));
    auto got = page.messages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].dump(), R"({"id":2,"result":"no"})") << "an index outside the buttons closes the popup";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "слово");

    // Restart clears both buttons and reloads; the offline report only says it was taken.
    page.out(sandbox::out::Menu{4});
    EXPECT_TRUE(std::holds_alternative<sandbox::command::Reload>(page.commands.back()));
    auto *window = apps.windows().front();
    EXPECT_FALSE(window->host().main.visible);
    const auto before = page.commands.size();
    page.out(sandbox::out::Menu{100});
    page.out(sandbox::out::Menu{99});
    page.out(sandbox::out::Menu{1});
    EXPECT_EQ(page.commands.size(), before);

    // "links.openApp" answers true, opens the app card-less and closes this window.
    page.send(call(4, "links.openApp", {{"app", std::string(apps::demo::kAppId)}}));
    EXPECT_EQ(page.messages().back().dump(), R"({"id":4,"result":true})");
    EXPECT_TRUE(std::holds_alternative<sandbox::command::Close>(page.commands.back()));
    testing::settle();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages.back().spec->script.find(R"("context":"chat")"), std::string::npos);

    // After the window closes nothing more is handled.
    const auto answered = page.messages().size();
    page.closed();
    page.send(call(5, "app.ready"));
    testing::settle();
    EXPECT_EQ(page.messages().size(), answered);
}

TEST(AppsScenario, TheBuiltInAppOpensFromItsCardPlaysAndErasesOwnData) {
    testing::Demo demo;
    for (const bool light : {true, false}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        std::deque<Page> pages;
        record(Apps::of(shell), pages);

        shell.open_chat(205);
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::until([&] {
            return std::any_of(store.lists.messages.begin(), store.lists.messages.end(),
                               [](const store::Message &m) { return m.id == 843; });
        }));
        store.jump(205, 843);
        testing::settle();
        ASSERT_TRUE(h.wait_until([&] { return h.find("app-open-843") != nullptr; }));
        const auto open_card = [&] {
            return testing::until(
                [&] { return testing::reveal(h, "timeline", "app-open-843") && h.click("app-open-843"); });
        };
        ASSERT_TRUE(open_card());
        ASSERT_TRUE(testing::until([&] { return pages.size() == 1; }));
        Page &page = pages[0];
        EXPECT_EQ(page.spec->title, "Vuvurari");
        EXPECT_EQ(page.spec->theme, light ? sandbox::Theme::Light : sandbox::Theme::Dark);
        EXPECT_EQ(page.spec->background, light ? (std::array<std::uint8_t, 3>{245, 246, 248})
                                               : (std::array<std::uint8_t, 3>{16, 17, 19}));

        // A move: the write is answered, then its change arrives.
        page.send(call(1, "app.ready"));
        page.send(call(2, "storage.write",
                       {{"store", "players"},
                        {"op", "slot.set"},
                        {"value", {{"name", "Демьян"}, {"score", 3}}},
                        {"write_id", "6f1c2b3a-4d5e-4f60-8a7b-9c0d1e2f3a4b"}}));
        auto got = page.messages();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[1]["id"], 2);
        EXPECT_TRUE(got[1].contains("result")) << got[1].dump();
        EXPECT_EQ(got[2]["event"], "storage.changed");
        EXPECT_EQ(got[2]["data"]["changes"][0]["value"]["score"], 3);

        // Another window of the same card shares its context and sees the move.
        ASSERT_TRUE(open_card());
        ASSERT_TRUE(testing::until([&] { return pages.size() == 2; }));
        Page &other = pages[1];
        other.send(call(1, "storage.snapshot"));
        EXPECT_EQ(other.messages().back()["result"]["stores"]["players"]["slots"]["demo-self"]["score"], 3);

        // Shared into a chat: true once the message is queued, with a notice naming the chat.
        page.send(call(4, "share.toChat", {{"start", "lvl-2"}}));
        messages::MessageActions::of(shell).pick(205);
        ASSERT_TRUE(
            testing::until([&] { return page.messages().back().dump() == R"({"id":4,"result":true})"; }));
        EXPECT_TRUE(testing::toasts(h).contains(light ? "Отправлено в «Oskar Brennholt»"
                                                      : "Sent to \"Oskar Brennholt\""))
            << testing::toasts(h).join(" | ").toStdString();

        // Restart reloads the page; erase asks first, and cancelling changes nothing.
        page.out(sandbox::out::Menu{4});
        EXPECT_EQ(reloads(page), 1u);
        page.out(sandbox::out::Menu{6});
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        EXPECT_EQ(h.find("confirm-title")->property("text").toString(),
                  light ? "Удалить ваши данные в «Vuvurari»?" : "Delete your data in \"Vuvurari\"?");
        const auto waiting = page.messages().size();
        page.send(call(5, "app.ready"));
        EXPECT_EQ(page.messages().size(), waiting) << "the page waits while the confirm is open";
        h.screenshot(light ? "apps-erase-light-ru" : "apps-erase-dark-en");
        ASSERT_TRUE(h.click("confirm-cancel"));
        ASSERT_TRUE(testing::until([&] { return page.messages().size() == waiting + 1; }));
        EXPECT_EQ(reloads(page), 1u);

        page.out(sandbox::out::Menu{6});
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return reloads(page) == 2; }));
        other.send(call(2, "storage.snapshot"));
        const auto after = other.messages().back()["result"];
        EXPECT_EQ(after["stores"]["players"]["slots"], Json::object());
        EXPECT_EQ(after["seq"], 2) << "the erase is one change record";
        testing::let_go(shell);
    }
}

} // namespace wemb::shell::apps_tests
