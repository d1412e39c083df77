#include "apps-sandbox/bridge.hpp"
#include "apps-sandbox/json.hpp"
#include "apps-sandbox/tests/support.hpp"

#include "proto/rules/common.hpp"
#include "text/i18n.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace wemb::apps::bridge {
namespace {

Json parse(std::string_view text) {
    return Json::parse(text);
}

// The reply of a request the host answers itself (none when it leaves it without one).
std::optional<Json> reply_of(const Outcome &o) {
    const auto *d = std::get_if<outcome::Done>(&o);
    return d ? d->reply : std::optional<Json>(Json("not done"));
}

Host host() {
    Host h;
    h.context = "c1";
    h.user = "u1";
    h.kind = "chat";
    h.colours = {"#226CF0", "#F5F6F8", "#FFFFFF", "#1B1E24", "#757C88"};
    return h;
}

TEST(Envelope, AcceptsOnlyWellFormedRequests) {
    struct Case {
        std::string text;
        bool accepted;
    } cases[] = {
        {R"({"brask":1,"id":3,"method":"app.ready","params":{"a":1}})", true},
        {R"({"brask":1,"id":18446744073709551615,"method":"x"})", true},
        {R"({"brask":1.0,"id":3,"method":"x"})", false},
        {R"({"brask":"1","id":3,"method":"x"})", false},
        {R"({"brask":1,"id":-1,"method":"x"})", false},
        {R"({"brask":1,"id":1.5,"method":"x"})", false},
        {R"({"brask":1,"id":1,"method":5})", false},
        {R"([1])", false},
        {"not json", false},
        {R"({"brask":1,"id":1,"method":"x","pad":")" + std::string(262'144, 'a') + "\"}", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_request(c.text).has_value(), c.accepted) << c.text.substr(0, 80);
    const auto r =
        read_request(R"({"brask":1,"id":7,"method":")" + std::string(70, 'm') + R"(","params":[1]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method.size(), 64u);
    EXPECT_EQ(r->params, Json::object());
}

// The id of a text refused unread: a member of the outermost object, found among its first bytes.
TEST(Envelope, FindsTheIdOfATextWithoutReadingIt) {
    const std::string pad = "\"params\":{\"pad\":\"" + std::string(4 * 1024 * 1024, 'x') + "\"}";
    struct Case {
        std::string text;
        std::optional<std::uint64_t> id;
    } cases[] = {
        {R"({"brask":1,"id":7,)" + pad + "}", 7},
        {R"({ "params": {"id": 3, "x": [{"id": 5}]}, "id" : 18446744073709551615 })", 18446744073709551615u},
        {R"({"brask":1,"id":7)", 7},
        {"{" + pad + R"(,"id":7})", std::nullopt},
        {R"({"id":"7"})", std::nullopt},
        {R"({"id":-7})", std::nullopt},
        {R"({"id":{"id":7}})", std::nullopt},
        {R"([{"id":7}])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(request_id(c.text), c.id) << c.text.substr(0, 80);
}

TEST(Envelope, RefusesNestingDeeperThanSixtyFourLevels) {
    // The envelope is the first level.
    auto nested = [](std::size_t levels) {
        return R"({"brask":1,"id":1,"method":"storage.write","params":{"a":)" + std::string(levels - 2, '[') +
               std::string(levels - 2, ']') + "}}";
    };
    EXPECT_TRUE(read_request(nested(64)));
    EXPECT_FALSE(read_request(nested(65)));
    // A page's 200 KB message nested 100,000 deep, refused before any of it is copied.
    const auto deep = nested(100'000);
    ASSERT_LT(deep.size(), 262'144u);
    EXPECT_FALSE(read_request(deep));
}

TEST(Envelope, TakesEveryKeyOfAWideMessageAndACutEmoji) {
    // 262 KB with 27,000 distinct keys: each is found by hash as it is read, not among all before it.
    std::string text = R"({"brask":1,"id":1,"method":"storage.private.set","params":{"items":{)";
    const auto key = [](int i) {
        std::string k;
        for (; i > 0 || k.empty(); i /= 36)
            k += "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
        return k;
    };
    for (int i = 0; i < 27'000; ++i)
        text += (i ? ",\"" : "\"") + key(i) + "\":0";
    text += R"(,"5":"last","\ud83d":"\ude00 cut"}}})";
    ASSERT_LT(text.size(), 262'144u);
    const auto r = read_request(text);
    ASSERT_TRUE(r);
    const auto &items = r->params["items"];
    EXPECT_EQ(items.size(), 27'001u);
    EXPECT_EQ(items.begin().key(), "0");
    EXPECT_EQ(items["5"], "last");
    EXPECT_EQ(items["\uFFFD"], "\uFFFD cut");
}

TEST(ReadJson, KeepsKeysInOrderBoundsTheNestingAndMendsHalvesOfPairs) {
    struct Case {
        std::string text;
        std::optional<std::string> read; // compact, or none
    } cases[] = {
        // A repeated key: its last value in the place of its first, in a small object and an indexed one.
        {R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})"},
        {R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,"k11":11,)"
         R"("k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k1":"again","k17":17})",
         R"({"k0":0,"k1":"again","k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,)"
         R"("k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k17":17})"},
        {R"({"a":{"x":[1]},"a":[true]})", R"({"a":[true]})"},
        // Halves of surrogate pairs alone become U+FFFD, in values and keys; pairs and escaped
        // backslashes stay.
        {R"(["\ud83d","x\ude00","\ud83d\ude00","\ud83d\u0041","\\ud83d"])",
         "[\"\uFFFD\",\"x\uFFFD\",\"\U0001F600\",\"\uFFFDA\",\"\\\\ud83d\"]"},
        {R"({"\uDC00":"\uD800"})", "{\"\uFFFD\":\"\uFFFD\"}"},
        // Three levels are allowed, a fourth is not.
        {"[[[1]]]", "[[[1]]]"},
        {"[[[[1]]]]", std::nullopt},
        {R"({"a":{"b":{"c":{}}}})", std::nullopt},
        {"[1] x", std::nullopt},
        {"", std::nullopt},
        {R"("\u12")", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto read = read_json(c.text, 3);
        EXPECT_EQ(read ? std::optional<std::string>(read->dump()) : std::nullopt, c.read) << c.text;
    }
}

// Keys a service or a page makes to share the standard hash cost what any keys cost; an object's keys
// are bounded.
TEST(ReadJson, KeysMadeToShareAHashReadAsFastAsAnyAndTheirCountIsBounded) {
    using Clock = std::chrono::steady_clock;
    const auto timed = [](const std::string &text) {
        const auto start = Clock::now();
        const auto read = read_json(text, kAnswerLevels);
        EXPECT_TRUE(read && read->size() == 20'000u);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    const double distinct = timed(wemb_apps_sandbox::testing::keys_object(20'000, false));
    const double colliding = timed(wemb_apps_sandbox::testing::keys_object(20'000, true));
    EXPECT_LT(colliding, 5 * distinct + 50) << "distinct " << distinct << " ms";

    std::string most = "{";
    for (std::size_t i = 0; i <= kMostKeys; ++i)
        most += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    EXPECT_FALSE(read_json(most + "}", kAnswerLevels));
    const auto cut = most.rfind(',');
    const auto kept = read_json(most.substr(0, cut) + R"(,"0":1})", kAnswerLevels);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), kMostKeys) << "a repeated key is no new one";
}

TEST(Host, AnswersItsOwnMethods) {
    auto h = host();
    struct Case {
        const char *method;
        const char *params;
        const char *reply; // "none" for a request left without a reply
    } cases[] = {
        {"bridge.hello", "{}", "none"},
        {"app.ready", "{}", R"({"id":1,"result":true})"},
        {"app.supports", R"({"name":"card.set"})", R"({"id":1,"result":true})"},
        {"app.supports", R"({"name":"storage.private.set"})", R"({"id":1,"result":true})"},
        {"app.supports", R"({"name":"card.get"})", R"({"id":1,"result":false})"},
        {"app.supports", "{}", R"({"id":1,"result":false})"},
        {"ui.theme", "{}",
         R"({"id":1,"result":{"scheme":"light","colors":{"accent":"#226CF0","background":"#F5F6F8","surface":"#FFFFFF","text":"#1B1E24","muted":"#757C88"}}})"},
        {"ui.safeArea", "{}", R"({"id":1,"result":{"top":0,"bottom":0,"left":0,"right":0}})"},
        {"user.get", "{}", R"({"id":1,"result":{"id":"u1","locale":"ru"}})"},
        {"context.get", "{}", R"({"id":1,"result":{"kind":"chat","preview":false}})"},
        {"context.present", "{}", R"({"id":1,"result":{"ids":["u1"]}})"},
        {"diagnostics.error", R"({"x":1})", R"({"id":1,"result":true})"},
        {"clipboard.writeText", R"({"text":5})",
         R"({"id":1,"error":{"code":"unsupported","message":"text is required"}})"},
        {"context.members", "{}",
         R"({"id":1,"error":{"code":"forbidden","message":"Участники чата — только приложению в чате с разрешением chat.members"}})"},
        {"links.openApp", R"({"app":"my app"})",
         R"({"id":1,"error":{"code":"unsupported","message":"app: ID приложения"}})"},
        {"share.toChat", R"({"start_param":""})",
         R"({"id":1,"error":{"code":"unsupported","message":"start_param: 1–64 символа A-Z a-z 0-9 _ -"}})"},
        {"App.Ready", "{}", R"({"id":1,"error":{"code":"unsupported"}})"},
        {"card.set", R"({"text":"a\nb"})",
         R"({"id":1,"error":{"code":"unsupported","message":"text: одна строка до 60 символов"}})"},
        {"card.set", R"({"text":"","turn":"all"})",
         R"({"id":1,"error":{"code":"unsupported","message":"text: одна строка до 60 символов"}})"},
        {"card.set", R"({"turn":"all"})",
         R"({"id":1,"error":{"code":"unsupported","message":"turn: \"others\" или до 20 ID"}})"},
        {"card.set", R"({"turn":[""]})",
         R"({"id":1,"error":{"code":"unsupported","message":"turn: \"others\" или до 20 ID"}})"},
    };
    for (const auto &c : cases) {
        const auto reply = reply_of(h.handle(1, c.method, parse(c.params)));
        EXPECT_EQ(reply ? reply->dump() : "none", c.reply) << c.method << " " << c.params;
    }
    h.present = {"u2", "u1"};
    h.dark = true;
    EXPECT_EQ(reply_of(h.handle(2, "context.present", {}))->dump(),
              R"({"id":2,"result":{"ids":["u2","u1"]}})");
    EXPECT_EQ((*reply_of(h.handle(2, "ui.theme", {})))["result"]["scheme"], "dark");
    wemb::i18n::NOW = wemb::i18n::Lang::English;
    EXPECT_EQ((*reply_of(h.handle(3, "user.get", {})))["result"]["locale"], "en");
    wemb::i18n::NOW = wemb::i18n::Lang::Russian;
}

TEST(Host, PassesOnWhatTheWindowCarriesOut) {
    auto h = host();
    h.members = true;
    const auto card =
        std::get<outcome::Card>(h.handle(4, "card.set", parse(R"({"text":"  ход  ","turn":["x","x","y"]})")));
    EXPECT_EQ(card.card, (Card{"ход", {"x", "y"}, false}));
    EXPECT_EQ(std::get<outcome::Card>(h.handle(4, "card.set", parse(R"({"turn":"others"})"))).card,
              (Card{std::nullopt, {}, true}));
    EXPECT_EQ(std::get<outcome::Card>(h.handle(4, "card.set", parse("{}"))).card, Card{});
    std::string sixty, turn = "[";
    for (int i = 0; i < 60; ++i)
        sixty += "ж";
    EXPECT_TRUE(std::holds_alternative<outcome::Card>(h.handle(4, "card.set", Json{{"text", sixty}})));
    EXPECT_FALSE(std::holds_alternative<outcome::Card>(h.handle(4, "card.set", Json{{"text", sixty + "ж"}})));
    for (int i = 0; i < 21; ++i)
        turn += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    EXPECT_FALSE(
        std::holds_alternative<outcome::Card>(h.handle(4, "card.set", Json{{"turn", parse(turn + "]")}})));
    EXPECT_FALSE(std::holds_alternative<outcome::Card>(
        h.handle(4, "card.set", Json{{"turn", Json::array({std::string(65, 'a')})}})));

    const auto move = std::get<outcome::Match>(h.handle(5, "match.move", parse(R"({"move":null})")));
    ASSERT_TRUE(move.operation);
    EXPECT_EQ((*move.operation)["op"], "move");
    EXPECT_TRUE(wemb_proto::rules::is_uuid_v4((*move.operation)["op_id"].get<std::string>()));
    EXPECT_TRUE((*move.operation).contains("move") && (*move.operation)["move"].is_null());
    const auto sit =
        std::get<outcome::Match>(h.handle(5, "match.sit", Json{{"op_id", std::string(65, 'a')}}));
    EXPECT_EQ((*sit.operation)["op_id"].get<std::string>().size(), 36u);
    EXPECT_FALSE((*sit.operation).contains("move"));
    EXPECT_EQ(
        (*std::get<outcome::Match>(h.handle(5, "match.start", parse(R"({"op_id":"k","options":{"a":1}})")))
              .operation)
            .dump(),
        R"({"op":"start","op_id":"k","options":{"a":1}})");
    EXPECT_FALSE(std::get<outcome::Match>(h.handle(5, "match.get", {})).operation);

    EXPECT_FALSE(
        std::get<outcome::Share>(h.handle(6, "share.toChat", parse(R"({"start_param":null})"))).start);
    EXPECT_EQ(std::get<outcome::OpenApp>(
                  h.handle(6, "links.openApp", parse(R"({"app":"A_b-1","start_param":"s1"})")))
                  .start,
              "s1");
    const auto names = std::get<outcome::People>(h.handle(7, "context.names", parse(R"({"ids":["a","a"]})")));
    EXPECT_EQ(std::get<people::Names>(names.what).ids, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(reply_of(h.handle(7, "context.names", parse(R"({"ids":[1]})")))->dump(),
              R"({"id":7,"error":{"code":"unsupported","message":"ids"}})");
    EXPECT_EQ(reply_of(h.handle(7, "context.members", Json{{"cursor", std::string(257, 'c')}}))->dump(),
              R"({"id":7,"error":{"code":"unsupported","message":"cursor"}})");
    EXPECT_EQ(std::get<people::Members>(
                  std::get<outcome::People>(h.handle(7, "context.members", Json{{"cursor", ""}})).what)
                  .cursor,
              "");
    const auto priv = std::get<outcome::Storage>(h.handle(8, "storage.private.set", {}));
    EXPECT_EQ(std::get<outcome::Private>(priv.what).write.dump(), R"({"op":"private.set","items":null})");
    const auto write =
        std::get<outcome::Storage>(h.handle(8, "storage.write", parse(R"({"op":"slot.set"})")));
    EXPECT_EQ(std::get<outcome::Write>(write.what).params.dump(), R"({"op":"slot.set"})");
}

TEST(Host, FooterButtonsKeepTheirTextAndResetTheirFlags) {
    auto h = host();
    const auto buttons = [&](const std::string &params) {
        auto d = std::get<outcome::Done>(h.handle(1, "ui.mainButton", parse(params)));
        EXPECT_EQ(d.reply->dump(), R"({"id":1,"result":true})");
        return std::get<action::Buttons>(d.actions.at(0));
    };
    EXPECT_EQ(buttons(R"({"text":"Играть"})").main, (sandbox::Button{"Играть", true, false}));
    EXPECT_EQ(buttons(R"({"enabled":false})").main, (sandbox::Button{"Играть", false, false}));
    EXPECT_EQ(buttons(R"({"visible":false})").main, std::nullopt);
    EXPECT_EQ(buttons(R"({"progress":true})").main, (sandbox::Button{"Играть", true, true}));
    EXPECT_EQ(buttons(R"({"text":""})").main, std::nullopt);
    EXPECT_EQ(buttons(R"({"text":")" + std::string(50, 'x') + "\"}").main->text, std::string(40, 'x'));
    EXPECT_EQ(buttons("{}").secondary, std::nullopt);
}

TEST(Host, KeepsOnePopupAndOrdersItsButtons) {
    auto h = host();
    const auto shown = [&](std::uint64_t id, const char *params) {
        auto d = std::get<outcome::Done>(h.handle(id, "ui.popup", parse(params)));
        EXPECT_FALSE(d.reply);
        return std::get<action::Popup>(d.actions.at(0)).popup;
    };
    const auto p = shown(
        3,
        R"({"message":"Точно?","buttons":[{"id":"A","type":"cancel"},{"id":"B","type":"destructive","text":"Стереть"}]})");
    EXPECT_EQ(p, (sandbox::Popup{"", "Точно?", {{"Стереть", "destructive"}, {"Отмена", "cancel"}}}));
    ASSERT_TRUE(h.popup);
    EXPECT_EQ(h.popup->request, 3u);
    EXPECT_EQ(h.popup->ids, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(h.popup->closed, "A");
    EXPECT_EQ(reply_of(h.handle(4, "ui.popup", {}))->dump(),
              R"({"id":4,"error":{"code":"rate_limited","message":"Окно уже открыто."}})");
    EXPECT_EQ(h.popup->request, 3u);

    const auto [none, none_ids, none_closed] = popup(Json::object());
    EXPECT_EQ(none.buttons, (std::vector<sandbox::PopupButton>{{"ОК", "default"}}));
    EXPECT_EQ(none_ids, (std::vector<std::string>{"ok"}));
    EXPECT_EQ(none_closed, "");
    const auto [five, five_ids, five_closed] = popup(parse(
        R"({"message":5,"buttons":[1,{"id":"a","text":"   "},{"id":"b"},{"id":"c"},{"id":"d"},{"id":"e"}]})"));
    EXPECT_EQ(five_ids, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(five.buttons[0].text, "ОК");
    EXPECT_EQ(five.message, "");
}

TEST(Host, CopiesQuietlyOnlyRightAfterAUserAction) {
    auto h = host();
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    const auto copy = [&](std::chrono::steady_clock::time_point at, const Json &params) {
        auto d = std::get<outcome::Done>(h.handle(1, "clipboard.writeText", params, at));
        return d.actions.empty() ? std::optional<action::Copy>() : std::get<action::Copy>(d.actions[0]);
    };
    EXPECT_TRUE(copy(t0, Json{{"text", "x"}})->named);
    h.last_input = t0;
    EXPECT_FALSE(copy(t0 + std::chrono::seconds(5), Json{{"text", "x"}})->named);
    EXPECT_TRUE(copy(t0 + std::chrono::seconds(6), Json{{"text", "x"}})->named);
    std::string many;
    for (int i = 0; i < 10'000; ++i)
        many += "ю";
    EXPECT_EQ(copy(t0, Json{{"text", many}})->text, many);
    EXPECT_EQ(reply_of(h.handle(1, "clipboard.writeText", Json{{"text", many + "ю"}}))->dump(),
              R"({"id":1,"error":{"code":"too_large"}})");
}

TEST(Host, HeardKeepsOnlyNewerChanges) {
    auto h = host();
    h.seq = 4;
    const auto changed =
        h.heard({parse(R"({"seq":5})"), parse(R"({"seq":3})"), parse(R"({"seq":7,"op":"x"})"),
                 parse(R"({"seq":6.5})"), parse(R"({"seq":"8"})"), parse("9"),
                 parse(R"({"seq":18446744073709551615})")});
    ASSERT_TRUE(changed);
    const auto &kept = std::get<action::Changed>(*changed).changes;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["seq"], 5);
    EXPECT_EQ(kept[1]["seq"], 7);
    EXPECT_EQ(h.seq, 7);
    EXPECT_FALSE(h.heard({parse(R"({"op":"x"})"), parse(R"({"seq":7})")}));
    EXPECT_EQ(h.seq, 7);
}

TEST(Host, MatchStatesGoOnlyForward) {
    auto h = host();
    struct Step {
        const char *state;
        bool delivered;
        std::optional<std::string> id;
        std::int64_t seq;
    } steps[] = {
        {R"({"id":"m1","seq":3})", true, "m1", 3}, {R"({"id":"m1","seq":2})", false, "m1", 3},
        {R"({"id":"m1","seq":3})", true, "m1", 3}, {R"({"id":"m2","seq":1})", true, "m2", 1},
        {R"({"id":"m3"})", true, "m2", 1},         {"null", true, std::nullopt, -1},
        {R"({"seq":4})", true, std::nullopt, 4},   {R"({"seq":2})", false, std::nullopt, 4},
        {R"({"other":1})", true, std::nullopt, 4},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(h.match_newer(parse(s.state)), s.delivered) << s.state;
        EXPECT_EQ(h.match_id, s.id) << s.state;
        EXPECT_EQ(h.match_seq, s.seq) << s.state;
    }
}

TEST(Deliver, HandsThePageTheReplyAsOneStringLiteral) {
    const auto reply = Host::answer(3, "say \"hi\" \\ </script>");
    const auto script = deliver(reply);
    const std::string head = "(window.braskBridge && window.braskBridge.onmessage) && "
                             "window.braskBridge.onmessage({ data: ";
    ASSERT_TRUE(script.starts_with(head));
    ASSERT_TRUE(script.ends_with(" });"));
    const auto literal = Json::parse(script.substr(head.size(), script.size() - head.size() - 4));
    ASSERT_TRUE(literal.is_string());
    EXPECT_EQ(Json::parse(literal.get<std::string>()), reply);
    EXPECT_TRUE(deliver(Json(std::string("\xFF"))).ends_with("{ data: \"{}\" });"));
}

TEST(PageScript, TakesTheSeedAsJsonWithItsAngleBracketsEscaped) {
    const Json seed{{"launch", Json::object()}, {"private", {{"__proto__", "p"}, {"k", "</script><b>"}}}};
    const auto script = page_script(seed);
    EXPECT_EQ(script.find("/*BRASK_SEED*/{}"), std::string::npos);
    EXPECT_EQ(script.find("</script"), std::string::npos);
    // JSON.parse of a string literal, so that "__proto__" is a key like any other; the literal is JSON.
    const std::string open = "var seed = JSON.parse(";
    const auto at = script.find(open);
    ASSERT_NE(at, std::string::npos);
    const auto end = script.find(");", at);
    const auto literal = Json::parse(script.substr(at + open.size(), end - at - open.size()));
    EXPECT_EQ(Json::parse(literal.get<std::string>()), seed);
}

} // namespace
} // namespace wemb::apps::bridge
