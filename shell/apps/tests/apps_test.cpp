// Mini-app windows: the window's plan as tables, and the bridge dispatch over the offline back-end and a
// store that never opens its core, with a window of the test's own that records the commands.
#include "shell/apps/apps.hpp"
#include "shell/apps/consent.hpp"
#include "shell/apps/tests/service.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"

#include "apps-sandbox/json.hpp"
#include "http/client.hpp"
#include "http/tls.hpp"
#include "model/rows.hpp"
#include "model/store.hpp"
#include "runtime/runtime.hpp"
#include "runtime/tests/support.hpp"
#include "session/tests/account_service.hpp"
#include "ui/root.hpp"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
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
    // The seed is in the script as the text of a JSON string.
    EXPECT_NE(pages[0].spec->script.find(R"(\"token\":\"demo\")"), std::string::npos);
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
    // The long text was read off the UI thread; what came after it waited for it.
    EXPECT_TRUE(testing::until([&] { return page.messages().size() >= 9u; }));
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

TEST_F(Dispatch, CardsWaitASecondTheNewestForThemAllAndNeedTheirMessage) {
    Page &page = open();
    page.send(call(1, "card.set", {{"text", "a"}}));
    page.send(call(2, "card.set", {{"text", "b"}}));
    page.send(call(3, "card.set", {{"text", "c"}}));
    page.send(call(4, "app.ready"));
    // The first card goes at once; the next wait a second on the shell's clock, the newest standing for
    // them, while the window goes on with what came after them.
    const auto ids = [&] {
        std::vector<std::uint64_t> out;
        for (const auto &m : page.messages())
            out.push_back(m["id"].get<std::uint64_t>());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 4}));
    offline.clock->advance(std::chrono::milliseconds(999));
    EXPECT_EQ(ids().size(), 2u);
    offline.clock->advance(std::chrono::milliseconds(1));
    testing::settle();
    EXPECT_EQ(ids(), (std::vector<std::uint64_t>{1, 4, 2, 3}));
    const auto got = page.messages();
    EXPECT_EQ(got[2]["error"], got[3]["error"]) << "one store call answers both";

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
    EXPECT_NE(pages.back().spec->script.find(R"(\"context\":\"personal\")"), std::string::npos);

    // After the window closes nothing more is handled.
    const auto answered = page.messages().size();
    page.closed();
    page.send(call(5, "app.ready"));
    testing::settle();
    EXPECT_EQ(page.messages().size(), answered);
}

// A page asking faster than a person can follow: its toasts and copies go at most once per gap, each
// time the newest; while the window waits for the user, what the page sends waits up to a bound, and a
// request beyond it is refused at once.
TEST(AppsFlood, TheWindowPacesToastsAndCopiesAndHoldsTheRestToABound) {
    std::deque<Page> pages;
    testing::OfflineWindow shown;
    Apps &apps = Apps::of(shown.shell);
    record(apps, pages);
    apps.open_instance(42, std::string(apps::demo::kAppId), std::nullopt, std::nullopt);
    testing::settle();
    ASSERT_EQ(pages.size(), 1u);
    Page &page = pages.back();
    for (int i = 0; i < 100; ++i)
        page.send(call(i, "ui.toast", {{"text", "t" + std::to_string(i)}}));
    for (int i = 0; i < 100; ++i)
        page.send(call(100 + i, "clipboard.writeText", {{"text", "c" + std::to_string(i)}}));
    EXPECT_EQ(page.messages().size(), 200u);
    const QString copied = "«Vuvurari» скопировало текст в буфер обмена";
    EXPECT_EQ(testing::toasts(shown.h), (QStringList{"t0", copied}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "c0");
    shown.offline.clock->advance(std::chrono::milliseconds(250));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "c99");
    shown.offline.clock->advance(std::chrono::milliseconds(750));
    const auto later = testing::toasts(shown.h);
    EXPECT_TRUE(later.contains("t99")) << later.join('|').toStdString();
    EXPECT_FALSE(later.contains("t1"));

    // The erase confirm waits for the user: 16 texts of 250 KB are held (4 MiB), then 240 small ones
    // (256 in all); the 4 large and 60 small ones past the bounds are refused.
    page.out(sandbox::out::Menu{6});
    ASSERT_TRUE(testing::until([&] { return testing::shown(shown.h, "confirm-action"); }));
    const auto before = page.messages().size();
    for (int i = 0; i < 20; ++i)
        page.send(call(1'000 + i, "app.ready", {{"pad", std::string(250'000, ' ')}}));
    for (int i = 0; i < 300; ++i)
        page.send(call(2'000 + i, "app.ready"));
    auto got = page.messages();
    ASSERT_EQ(got.size(), before + 64);
    EXPECT_EQ(got[before].dump(), R"({"id":1016,"error":{"code":"rate_limited"}})");
    EXPECT_EQ(got.back()["id"], 2'299);
    // Once the user has answered, the held ones are answered in their order, the long ones read off the
    // UI thread, over several of its turns.
    ui::RootItem::of(shown.window.window())->dialogs()->close_top();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(testing::until([&] { return page.messages().size() >= before + 64 + 256; }));
    got = page.messages();
    ASSERT_EQ(got.size(), before + 64 + 256);
    EXPECT_EQ(got[before + 64]["id"], 1'000);
    EXPECT_EQ(got.back().dump(), R"({"id":2239,"result":true})");
}

// The demo's chat 205 shown at its app card, message 843.
bool show_card(testing::DemoWindow &shown) {
    shown.shell->open_chat(205);
    store::Store &store = shown.store();
    if (!testing::until([&] {
            return std::any_of(store.lists.messages.begin(), store.lists.messages.end(),
                               [](const store::Message &m) { return m.id == 843; });
        }))
        return false;
    store.jump(205, 843);
    testing::settle();
    return shown.h.wait_until([&] { return shown.h.find("app-open-843") != nullptr; });
}

// The card's open button, pressed once it stands in view.
bool press_card(ui::testing::Harness &h) {
    return testing::until(
        [&] { return testing::reveal(h, "timeline", "app-open-843") && h.click("app-open-843"); });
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

        ASSERT_TRUE(show_card(shown));
        const auto open_card = [&] { return press_card(h); };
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

TEST(LivePlan, ConsentLinesTextsAndPauses) {
    const std::vector<std::string> asked{"storage", "chat.members", "profile.basic", "camera"};
    EXPECT_EQ(app_window::consent_lines(asked),
              (std::vector<std::string>{
                  "Сохранять данные в Wemb: ваши ответы и записи. В чате их видят участники этого чата.",
                  "Видеть имена участников этого чата.", "Видеть ваше имя и фото в Wemb.", "«camera»"}));
    {
        testing::English english;
        const auto lines = app_window::consent_lines(asked);
        EXPECT_EQ(lines[1], "See the names of this chat's members.");
        EXPECT_EQ(lines[3], "«camera»") << "a name the client does not know is shown as it is";
        EXPECT_EQ(app_window::consent_texts(true).headline, "Official Wemb app");
    }
    EXPECT_EQ(app_window::consent_texts(true).headline, "Официальное приложение Wemb");
    EXPECT_EQ(app_window::consent_texts(false).headline, "Это приложение сделал не Wemb");
    EXPECT_TRUE(app_window::consent_texts(false).second.startsWith("Не вводите"));

    std::vector<long> pauses;
    for (std::uint32_t attempt = 0; attempt < 8; ++attempt)
        pauses.push_back(static_cast<long>(app_window::Follow::pause(attempt).count()));
    EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
}

TEST(LivePlan, PreparedFromTheOpenAnswer) {
    apps::live::LiveOpened opened;
    opened.context = "ctx-1";
    opened.kind = "chat";
    opened.app = "app-1";
    opened.name = "Крокодил";
    opened.number = 7;
    opened.launch_token = "launch";
    struct Case {
        const char *what;
        std::optional<Json> snapshot;
        Json manifest;
        Json private_items;
        std::int64_t seq;
        bool members;
        std::string light, dark;
    };
    const Json obj = Json::object();
    const Case cases[] = {
        {"no snapshot", std::nullopt, obj, obj, 0, false, "#FFFFFF", "#000000"},
        {"snapshot not an object", Json::array({1}), obj, obj, 0, false, "#FFFFFF", "#000000"},
        {"fractional seq", Json{{"seq", 12.5}, {"private", {{"k", 1}}}}, obj, Json{{"k", 1}}, 0, false,
         "#FFFFFF", "#000000"},
        {"negative seq, private of any kind", Json{{"seq", -3}, {"private", "x"}}, obj, "x", -3, false,
         "#FFFFFF", "#000000"},
        {"seq past 64 bits", Json{{"seq", 18446744073709551615u}}, obj, obj, 0, false, "#FFFFFF", "#000000"},
        {"members and colours", Json{{"seq", 4}},
         Json{{"permissions", {"storage", "chat.members"}},
              {"background_color", {{"light", ""}, {"dark", 5}}}},
         obj, 4, true, "", "#000000"},
        {"members only asked, not declared", Json{{"seq", 4}}, Json{{"permissions", "chat.members"}}, obj, 4,
         false, "#FFFFFF", "#000000"},
    };
    for (const auto &c : cases) {
        auto o = opened;
        o.snapshot = c.snapshot;
        o.manifest = c.manifest;
        const auto p = app_window::prepared_of(o, std::make_shared<app_window::Files>());
        EXPECT_EQ(p.private_items, c.private_items) << c.what;
        EXPECT_EQ(p.seq, c.seq) << c.what;
        EXPECT_EQ(p.members, c.members) << c.what;
        EXPECT_EQ(p.background.light, c.light) << c.what;
        EXPECT_EQ(p.background.dark, c.dark) << c.what;
        EXPECT_EQ(p.user, "") << c.what;
        EXPECT_EQ(p.version, 7);
        EXPECT_EQ(p.token, std::optional<std::string>("launch"));
    }
}

using apps_testing::AppsService;
using wemb_http::testing::Seen;

// A live instance over the demo's chat core (for its context tokens) and the loopback apps service.
struct LiveApp : ::testing::Test {
    // First in, last out: the clients' connections belong to its loop.
    std::unique_ptr<wemb_runtime::Runtime> rt = wemb_runtime::Runtime::create("test", 1);
    testing::Demo demo;
    wemb_session::testing::AccountService accounts_service;
    AppsService service;
    std::unique_ptr<wemb_http::testing::TestServer> server;
    std::optional<wemb_session::Accounts> accounts;
    std::shared_ptr<apps::live::LiveApps> client;
    QObject context;

    void SetUp() override {
        wemb_http::testing::pki();
        server = std::make_unique<wemb_http::testing::TestServer>([this](const Seen &s) {
            if (s.target == "/apps/session" && s.authorization == "Bearer " + accounts_service.access)
                return service.session();
            if (s.target.starts_with("/apps/"))
                return service.handle(s);
            return accounts_service.handle(s);
        });
        const auto failed = testing::sign_in_loopback(accounts, *rt, server->port());
        ASSERT_FALSE(failed) << *failed;
        client = apps::live::LiveApps::create(
            "https://127.0.0.1:" + std::to_string(server->port()),
            apps::live::Network{wemb_http::tls::build_config(), nullptr, nullptr}, *accounts);
        ASSERT_TRUE(client);
        ASSERT_TRUE(demo.ready());
    }
    std::shared_ptr<app_window::Live> live(std::optional<std::int64_t> message = 843) {
        auto l = std::make_shared<app_window::Live>();
        l->message = message;
        if (!message)
            l->input = app_window::Live::Input{"app-1", "lvl-2"};
        l->apps = client;
        l->store = demo.store.get();
        return l;
    }
    std::vector<Seen> to_apps(const std::string &target) const {
        std::vector<Seen> out;
        for (auto &s : server->seen())
            if (s.target.starts_with(target))
                out.push_back(s);
        return out;
    }
    app_window::Preparation prepare(const std::shared_ptr<app_window::Live> &l, std::vector<bool> answers,
                                    std::vector<app_window::ConsentRequest> *asked = nullptr) {
        std::optional<app_window::Preparation> out;
        auto ask = [&answers, asked](app_window::ConsentRequest r, std::function<void(bool)> done) {
            if (asked)
                asked->push_back(r);
            const bool yes = !answers.empty() && answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            done(yes);
        };
        app_window::live_prepared(l, &context, ask, [&](app_window::Preparation p) { out = std::move(p); });
        EXPECT_TRUE(testing::until([&] { return out.has_value(); }));
        return out ? std::move(*out) : app_window::Preparation(app_window::Declined{});
    }
};

TEST_F(LiveApp, PreparationAsksConsentGrantsOpensAgainAndDownloads) {
    // Declined: nothing is granted.
    service.consent = {{"storage", "camera"}};
    std::vector<app_window::ConsentRequest> asked;
    auto l = live();
    EXPECT_TRUE(std::holds_alternative<app_window::Declined>(prepare(l, {false}, &asked)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "«Крокодил»");
    EXPECT_FALSE(asked[0].official);
    EXPECT_EQ(asked[0].lines.back(), "«camera»");
    EXPECT_TRUE(service.grants.empty());
    // The open went with the card's context token from the chat server.
    const auto opens = to_apps("/apps/open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(Json::parse(opens[0].body)["context_token"].get<std::string>().size(), 16u);
    ASSERT_TRUE(l->context_token);

    // Agreed twice: each grant carries exactly what was asked, and the app is opened again each time.
    service.consent = {{"storage", "camera"}, {"chat.members"}};
    asked.clear();
    auto ready = prepare(live(), {true, true}, &asked);
    ASSERT_TRUE(std::holds_alternative<app_window::Prepared>(ready));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(service.grants, (std::vector<Json>{Json{{"permissions", {"storage", "camera"}}},
                                                 Json{{"permissions", {"chat.members"}}}}));
    const auto &p = std::get<app_window::Prepared>(ready);
    EXPECT_EQ(p.context, "ctx-1");
    EXPECT_EQ(p.user, "u-self");
    EXPECT_EQ(p.link, std::optional<std::string>("https://wemb.example/app-1"));
    EXPECT_TRUE(p.members);
    ASSERT_TRUE(p.files);
    ASSERT_TRUE(p.files->file("index.html"));
    EXPECT_EQ(*p.files->file("index.html"), AppsService::kPage);
    EXPECT_FALSE(p.files->file("/index.html"));
    // The file is downloaded once per run.
    ASSERT_TRUE(std::holds_alternative<app_window::Prepared>(prepare(live(), {})));
    EXPECT_EQ(server->count(std::string("/apps/files/") + AppsService::kPageHash), 1u);

    // A card-less instance opens by its app id and start, without a context token.
    const auto before = to_apps("/apps/open").size();
    ASSERT_TRUE(std::holds_alternative<app_window::Prepared>(prepare(live(std::nullopt), {})));
    const auto personal = to_apps("/apps/open");
    ASSERT_EQ(personal.size(), before + 1);
    EXPECT_EQ(Json::parse(personal.back().body), (Json{{"app", "app-1"}, {"start", "lvl-2"}}));
    for (const auto &[name, value] : personal.back().headers)
        EXPECT_NE(name, "X-Wemb-Context");

    // A refused grant ends the preparation with the service's text and forgets the token.
    service.consent = {{"storage"}};
    service.grant_status = 403;
    auto refused_live = live();
    auto refused = prepare(refused_live, {true});
    ASSERT_TRUE(std::holds_alternative<app_window::Refusal>(refused));
    EXPECT_EQ(std::get<app_window::Refusal>(refused).message, "Нет доступа.");
    EXPECT_FALSE(refused_live->context_token);

    // A cached token is reused while more than a minute of it is left.
    auto cached = live();
    cached->wall = [] { return std::int64_t{1000}; };
    for (const auto &[expiry, asks] :
         {std::pair{std::int64_t{1061}, false}, std::pair{std::int64_t{1060}, true}}) {
        cached->context_token = app_window::Live::Token{"old", expiry};
        std::optional<std::string> got;
        app_window::chat(cached, &context, [&](auto t) { got = t.value_or("refused"); });
        ASSERT_TRUE(testing::until([&] { return got.has_value(); }));
        EXPECT_EQ(*got == "old", !asks) << expiry;
    }
}

// The window's live back-end and its subscription, with a page of the test's own.
TEST_F(LiveApp, TheWindowFollowsItsContextAndTalksToTheService) {
    auto clock = std::make_shared<store::VirtualClock>();
    ShellContext shell_context;
    shell_context.clock = clock;
    Shell shell(*demo.session, demo.store, std::nullopt, QStringList{}, shell_context);
    assemble(shell);
    Apps &apps = Apps::of(shell);
    std::deque<Page> pages;
    record(apps, pages);
    auto ready = prepare(live(), {});
    ASSERT_TRUE(std::holds_alternative<app_window::Prepared>(ready));
    // The first connection brings presence, a change by another member and a match move; the second
    // says the log is too long to follow.
    service.log.push_back(Json{{"seq", 1}, {"op", "slot.set"}, {"value", "theirs"}});
    service.streams = {"data: {\"present\":[\"p-ira\",\"u-self\",\"p-ira\"]}\n"
                       "data: {\"seq\":1}\n"
                       "event: x\n"
                       "data: {\"match\":2}\n",
                       "data: {\"seq\":9}\n"};
    service.match = Json{{"id", "m1"}, {"seq", 2}, {"state", "playing"}};
    apps.show_app(std::get<app_window::Prepared>(std::move(ready)), 205, 843, live());
    ASSERT_EQ(pages.size(), 1u);
    Page &page = pages.back();
    auto events = [&] {
        std::vector<std::string> names;
        for (const auto &m : page.messages())
            if (m.contains("event"))
                names.push_back(m["event"]);
        return names;
    };
    // The reader may hand the hints over in more than one take, each after the last one's gap; the
    // reconnection waits a second after the end, which no gap here reaches.
    ASSERT_TRUE(testing::until([&] {
        if (events().size() < 3)
            clock->advance(app_window::Follow::kGap);
        return events().size() == 3;
    })) << page.messages().size();
    EXPECT_EQ(events(), (std::vector<std::string>{"context.presence", "storage.changed", "match.changed"}));
    const auto got = page.messages();
    EXPECT_EQ(got[0]["data"]["ids"], (Json{"p-ira", "u-self"}));
    EXPECT_EQ(got[1]["data"]["changes"][0]["value"], "theirs");
    EXPECT_EQ(got[2]["data"]["match"]["state"], "playing");

    // The stream ended with hints: the next connection comes after a second, and its too-long hint resets.
    service.too_long = true;
    ASSERT_TRUE(testing::until([&] {
        clock->advance(std::chrono::milliseconds(100));
        return events().size() == 4;
    }));
    EXPECT_EQ(events().back(), "storage.reset");
    EXPECT_EQ(apps.windows()[0]->host().seq, 9);
    service.too_long = false;

    // The page's own write is answered with its change; its snapshot moves the host's number.
    page.send(call(1, "storage.write", {{"store", "players"}, {"op", "slot.set"}, {"value", "mine"}}));
    ASSERT_TRUE(testing::until([&] { return page.messages().back().contains("id"); }));
    EXPECT_EQ(page.messages().back()["result"]["seq"], 2);
    page.send(call(2, "storage.snapshot"));
    ASSERT_TRUE(testing::until([&] { return page.messages().back().value("id", 0) == 2; }));
    EXPECT_EQ(apps.windows()[0]->host().seq, 2);
    page.send(call(3, "match.get"));
    ASSERT_TRUE(testing::until([&] { return page.messages().back().value("id", 0) == 3; }));
    EXPECT_EQ(page.messages().back()["result"]["state"], "playing");

    // The chat's peer gets the person id the service gives their account, asked for once per window.
    page.send(call(4, "context.members"));
    ASSERT_TRUE(testing::until([&] { return page.messages().back().value("id", 0) == 4; }));
    const auto members = page.messages().back()["result"]["members"];
    ASSERT_EQ(members.size(), 2u) << page.messages().back().dump();
    EXPECT_EQ(members[0]["id"], "u-self");
    EXPECT_TRUE(members[1]["id"].get<std::string>().starts_with("p-")) << members.dump();
    EXPECT_EQ(members[1]["name"], "Oskar Brennholt");
    page.send(call(5, "context.members"));
    ASSERT_TRUE(testing::until([&] { return page.messages().back().value("id", 0) == 5; }));
    EXPECT_EQ(page.messages().back()["result"]["members"], members);
    EXPECT_EQ(service.people_asked.size(), 1u);

    // A report goes to the service.
    page.out(sandbox::out::Menu{101});
    ASSERT_TRUE(testing::until([&] { return !service.reports.empty(); }));
    EXPECT_EQ(service.reports, (std::vector<std::string>{"fraud"}));
}

// A live window on a virtual clock, its page the test's own.
struct Shown {
    std::shared_ptr<store::VirtualClock> clock = std::make_shared<store::VirtualClock>();
    std::unique_ptr<Shell> shell;
    std::deque<Page> pages;

    Shown(testing::Demo &demo, LiveApp &live) {
        ShellContext context;
        context.clock = clock;
        shell = std::make_unique<Shell>(*demo.session, demo.store, std::nullopt, QStringList{}, context);
        assemble(*shell);
        record(Apps::of(*shell), pages);
        auto ready = live.prepare(live.live(), {});
        EXPECT_TRUE(std::holds_alternative<app_window::Prepared>(ready));
        if (auto *prepared = std::get_if<app_window::Prepared>(&ready))
            Apps::of(*shell).show_app(std::move(*prepared), 205, 843, live.live());
    }
    Page &page() { return pages.back(); }
    // The events the page got, by name, leaving out the scripts longer than a mebibyte.
    std::vector<std::string> events(const char *name) const {
        std::vector<std::string> out;
        for (const auto &c : pages.back().commands)
            if (const auto *script = std::get_if<sandbox::command::Script>(&c);
                script && script->text.size() < (1u << 20) &&
                script->text.find(std::string("\\\"event\\\":\\\"") + name) != std::string::npos)
                out.push_back(script->text);
        return out;
    }
    std::size_t long_scripts() const {
        return static_cast<std::size_t>(
            std::count_if(pages.back().commands.begin(), pages.back().commands.end(), [](const auto &c) {
                const auto *script = std::get_if<sandbox::command::Script>(&c);
                return script && script->text.size() >= (1u << 20);
            }));
    }
};

// A stream of hints at socket speed: each kind is merged while the window hears the last (who is present
// the newest, the storage's number the highest), the stream is read only as fast as the window hears it,
// and neither what the page is sent nor the client's heap grows with it.
TEST_F(LiveApp, AFloodingStreamIsMergedAndReadAtTheWindowsPace) {
    std::string flood;
    for (int i = 0; i < 60'000; ++i)
        flood += i % 2 ? "data: {\"present\":[\"p-a\"]}\n" : "data: {\"present\":[\"p-b\"]}\n";
    for (int i = 1; i <= 20'000; ++i)
        flood += "data: {\"seq\":" + std::to_string(i) + "}\n";
    flood += "data: {\"present\":[\"p-last\"]}\n";
    service.streams = {flood};
    const std::size_t heap = wemb_runtime::testing::heap_in_use();
    std::size_t most = heap;
    Shown shown(demo, *this);
    ASSERT_EQ(shown.pages.size(), 1u);
    // Written once the window has its snapshot: the stream's numbers lead to it.
    {
        std::lock_guard lock(service.mutex);
        service.log.push_back(Json{{"seq", 20'000}, {"op", "slot.set"}, {"value", "theirs"}});
    }
    ASSERT_TRUE(testing::until([&] {
        most = std::max(most, wemb_runtime::testing::heap_in_use());
        shown.clock->advance(app_window::Follow::kGap);
        const auto present = shown.events("context.presence");
        return !present.empty() && present.back().find("p-last") != std::string::npos;
    }));
    const auto present = shown.events("context.presence");
    std::printf("flooding stream: %zu presence events, %zu changes read, heap grown %.1f MiB\n",
                present.size(), to_apps("/apps/contexts/ctx-1/changes").size(),
                (static_cast<double>(most) - static_cast<double>(heap)) / (1 << 20));
    EXPECT_LT(present.size(), 1'000u);
    EXPECT_EQ(shown.events("storage.changed").size(), 1u);
    EXPECT_LT(to_apps("/apps/contexts/ctx-1/changes").size(), 100u);
    EXPECT_LT(static_cast<double>(most) - static_cast<double>(heap), 32.0 * (1 << 20));
}

// A changes answer of 7 MiB reaches the page as a script made off the UI thread, whose turns stay short;
// what the page is pushed is paced, so that the next such answer waits out the bytes of the last.
TEST_F(LiveApp, ChangesOfMegabytesAreMadeOffTheUiThreadAndPaced) {
    const std::string big(7 * 1024 * 1024, 'v');
    Shown shown(demo, *this);
    ASSERT_EQ(shown.pages.size(), 1u);
    auto &window = *Apps::of(*shown.shell).windows().front();
    {
        std::lock_guard lock(service.mutex);
        service.log.push_back(Json{{"seq", 1}, {"op", "slot.set"}, {"value", big}});
    }
    window.follow()->catch_up(1);
    qint64 longest = 0;
    QElapsedTimer since;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    since.start();
    tick.start(5);
    ASSERT_TRUE(testing::until([&] { return shown.long_scripts() == 1; }));
    tick.stop();
    std::printf("changes of 7 MiB: longest UI gap %lld ms\n", static_cast<long long>(longest));
    EXPECT_LT(longest, 100);
    EXPECT_EQ(window.host().seq, 1);

    // The next 7 MiB wait out what the last one took at the pushed rate.
    {
        std::lock_guard lock(service.mutex);
        service.log.push_back(Json{{"seq", 2}, {"op", "slot.set"}, {"value", big}});
    }
    window.follow()->catch_up(2);
    const auto pause = app_window::Follow::push_pause(big.size());
    ASSERT_GT(pause, std::chrono::seconds(3));
    shown.clock->advance(pause - std::chrono::milliseconds(200));
    testing::settle();
    EXPECT_EQ(shown.long_scripts(), 1u);
    shown.clock->advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(testing::until([&] { return shown.long_scripts() == 2; }));
    EXPECT_EQ(window.host().seq, 2);
}

// A hostile open answer: consent for 100,000 permissions is none the client takes, before any dialog is
// made; a name of a mebibyte titles the consent, the window and its notices by one line's worth.
TEST_F(LiveApp, AnOpenAnswersTextsAreBoundedBeforeTheyAreShown) {
    std::vector<std::string> many;
    for (int i = 0; i < 100'000; ++i)
        many.push_back("p" + std::to_string(i));
    service.consent = {many};
    std::vector<app_window::ConsentRequest> asked;
    auto refused = prepare(live(), {true}, &asked);
    ASSERT_TRUE(std::holds_alternative<app_window::Refusal>(refused));
    EXPECT_EQ(std::get<app_window::Refusal>(refused).message, "Служба приложений ответила непонятно.");
    EXPECT_TRUE(asked.empty());

    std::string name;
    for (int i = 0; i < 512 * 1024; ++i)
        name += "Я";
    service.name = name;
    service.consent = {{"storage"}};
    auto ready = prepare(live(), {true}, &asked);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title.size(),
              std::string("«»").size() + 2 * store::kLineCharacters + std::string("…").size());
    ASSERT_TRUE(std::holds_alternative<app_window::Prepared>(ready));
    const auto &shown_name = std::get<app_window::Prepared>(ready).name;
    EXPECT_EQ(shown_name.size(), 2 * store::kLineCharacters + std::string("…").size());
    EXPECT_TRUE(shown_name.ends_with("…"));
}

TEST(ConsentDialog, TellsWhoMadeTheAppAndAnswersOnce) {
    app_window::ConsentRequest request{"«Крокодил»", false,
                                       app_window::consent_lines({"storage", "chat.members", "camera"})};
    std::vector<bool> answers;
    const auto record_answer = [&answers](bool a) { answers.push_back(a); };
    // No window to ask in: no, at once.
    app_window::ask_consent(nullptr, request, record_answer);
    EXPECT_EQ(answers, std::vector<bool>{false});

    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::Window window({900, 720}, light);
        auto &h = window.harness;
        auto *dialogs = ui::RootItem::of(window.window())->dialogs();
        answers.clear();
        request.lines = app_window::consent_lines({"storage", "chat.members", "camera"});

        app_window::ask_consent(window.window(), request, record_answer);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "app-consent-yes"); }));
        EXPECT_EQ(h.find("app-consent-title")->property("text").toString(), "«Крокодил»");
        EXPECT_EQ(h.find("app-consent-headline")->property("text").toString(),
                  light ? "Это приложение сделал не Wemb" : "This app was not made by Wemb");
        EXPECT_EQ(h.find("app-consent-line-2")->property("text").toString(), "«camera»");
        ASSERT_TRUE(h.click("app-consent-yes"));
        testing::settle();
        EXPECT_EQ(dialogs->count(), 0);

        request.official = true;
        app_window::ask_consent(window.window(), request, record_answer);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "app-consent-no"); }));
        EXPECT_EQ(h.find("app-consent-headline")->property("text").toString(),
                  light ? "Официальное приложение Wemb" : "Official Wemb app");
        h.screenshot(light ? "apps-consent-official-light-ru" : "apps-consent-official-dark-en");
        ASSERT_TRUE(h.click("app-consent-no"));
        testing::settle();

        // Closed without a button (Escape, the window going): no.
        app_window::ask_consent(window.window(), request, record_answer);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "app-consent-no"); }));
        dialogs->close_top();
        testing::settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
        request.official = false;
    }
}

TEST_F(LiveApp, ScenarioACardOpensTheLiveAppAfterConsentAndAnotherMembersMoveArrives) {
    // The demo's chat with a session that holds the apps-service client.
    store::StoreContext stores;
    stores.watch_network = false;
    demo.session = std::make_unique<session::Session>(
        session::Session::Setup{wemb::account::Server{"http://127.0.0.1:9", std::nullopt}, std::nullopt,
                                client, demo.dir.path().toStdString() + "/scratch", stores});
    for (const bool light : {true, false}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        std::deque<Page> pages;
        record(Apps::of(shell), pages);
        {
            std::lock_guard lock(service.mutex);
            service.consent = {{"storage", "chat.members"}};
            service.moves = {Json{{"op", "slot.set"}, {"value", light ? "ход Иры" : "Ira's move"}}};
        }

        ASSERT_TRUE(show_card(shown));
        ASSERT_TRUE(press_card(h));

        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "app-consent-yes"); }));
        EXPECT_EQ(h.find("app-consent-title")->property("text").toString(), "«Крокодил»");
        EXPECT_EQ(h.find("app-consent-line-1")->property("text").toString(),
                  light ? "Видеть имена участников этого чата." : "See the names of this chat's members.");
        h.screenshot(light ? "apps-live-consent-light-ru" : "apps-live-consent-dark-en");
        ASSERT_TRUE(h.click("app-consent-yes"));

        ASSERT_TRUE(testing::until([&] { return pages.size() == 1; }));
        Page &page = pages[0];
        EXPECT_EQ(page.spec->title, "Крокодил");
        ASSERT_TRUE(testing::until([&] {
            const auto got = page.messages();
            return std::any_of(got.begin(), got.end(), [&](const Json &m) {
                return m.value("event", "") == "storage.changed" &&
                       m["data"]["changes"].back()["value"] == (light ? "ход Иры" : "Ira's move");
            });
        }));
        EXPECT_EQ(service.grants.back(), (Json{{"permissions", {"storage", "chat.members"}}}));

        // Erasing one's data: refused, it says so and leaves the page; done, the page reloads.
        service.erase_status = light ? 403 : 200;
        page.out(sandbox::out::Menu{6});
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        ASSERT_TRUE(h.click("confirm-action"));
        if (light)
            ASSERT_TRUE(
                testing::until([&] { return testing::toasts(h).contains("Не удалось удалить данные."); }));
        else
            ASSERT_TRUE(testing::until([&] { return reloads(page) == 1; }));
        EXPECT_EQ(reloads(page), light ? 0u : 1u);
        EXPECT_EQ(server->count("/apps/contexts/ctx-1/mine"), light ? 1u : 2u);
        testing::let_go(shell);
    }
}

} // namespace wemb::shell::apps_tests
