#include "apps-sandbox/demo.hpp"

#include "apps-sandbox/embedded.hpp"

#include <gtest/gtest.h>

namespace wemb::apps::demo {
namespace {

Json parse(std::string_view text) {
    return Json::parse(text);
}

const char *kManifest =
    R"({"stores":{"players":{"type":"slot"},"timeline":{"type":"log"},"doc":{"type":"doc"},
  "score":{"type":"counter"},"capped":{"type":"counter","per_user_limit":10},"odd":{"type":"blob"},"bare":{}}})";

class DemoTest : public ::testing::Test {
protected:
    DemoTest() : apps(kManifest) { apps.open("k"); }

    // A write with a fresh id.
    std::expected<Json, Refusal> write(Json params) {
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++serial);
        params["write_id"] = id;
        return apps.write("k", params);
    }
    Refusal refused(Json params) {
        auto r = write(std::move(params));
        EXPECT_FALSE(r) << r->dump();
        return r ? Refusal{} : r.error();
    }

    DemoApps apps;
    int serial = 0;
};

TEST_F(DemoTest, RefusesBadWritesAndChangesNothing) {
    struct Case {
        const char *params;
        Refusal refusal;
    } cases[] = {
        {R"({"op":"slot.set","store":"players","value":1})", {"Нужен write_id (UUID).", "unsupported"}},
        {R"({"op":"slot.set","store":"players","value":1,"write_id":"0000000-00000-4000-8000-000000000001"})",
         {"Нужен write_id (UUID).", "unsupported"}},
        {R"({"op":"slot.put","store":"players","value":1,"write_id":"00000000-0000-4000-8000-00000000000g"})",
         {"Нужен write_id (UUID).", "unsupported"}},
    };
    for (const auto &c : cases) {
        auto r = apps.write("k", parse(c.params));
        ASSERT_FALSE(r) << c.params;
        EXPECT_EQ(r.error(), c.refusal) << c.params;
    }
    struct Own {
        const char *params;
        Refusal refusal;
    } own[] = {
        {R"({"op":"slot.put","store":"players"})", {"Неизвестная операция.", "unsupported"}},
        {R"({"op":"slot.set","value":1})", {"Не указано хранилище.", "unsupported"}},
        {R"({"op":"slot.set","store":"nope","value":1})",
         {"Такого хранилища нет в манифесте.", "unsupported"}},
        {R"({"op":"log.append","store":"players","value":1})",
         {"Операция не подходит к типу хранилища.", "unsupported"}},
        {R"({"op":"slot.set","store":"odd","value":1})",
         {"Операция не подходит к типу хранилища.", "unsupported"}},
        {R"({"op":"slot.set","store":"players"})", {"Не указано значение.", "unsupported"}},
        {R"({"op":"log.retract","store":"timeline","entry":1.5})", {"Не указана запись.", "unsupported"}},
        {R"({"op":"log.retract","store":"timeline","entry":"1"})", {"Не указана запись.", "unsupported"}},
        {R"({"op":"log.retract","store":"timeline","entry":0})", {"Записи нет.", "not_found"}},
        {R"({"op":"log.retract","store":"timeline","entry":-3})", {"Записи нет.", "not_found"}},
        {R"({"op":"counter.add","store":"score","key":"","amount":1})",
         {"Нужен ключ счётчика до 64 символов.", "unsupported"}},
        {R"({"op":"counter.add","store":"score","key":"k","amount":0})",
         {"Нужно ненулевое число до миллиона.", "unsupported"}},
        {R"({"op":"counter.add","store":"score","key":"k","amount":1000001})",
         {"Нужно ненулевое число до миллиона.", "unsupported"}},
        {R"({"op":"counter.add","store":"score","key":"k","amount":-1000001})",
         {"Нужно ненулевое число до миллиона.", "unsupported"}},
        {R"({"op":"counter.add","store":"score","key":"k","amount":1.5})",
         {"Нужно ненулевое число до миллиона.", "unsupported"}},
        {R"({"op":"private.set","items":[1]})", {"Нужен объект items.", "unsupported"}},
        {R"({"op":"private.set","items":{"a":1}})", {"В localStorage только строки.", "unsupported"}},
    };
    for (const auto &c : own)
        EXPECT_EQ(refused(parse(c.params)), c.refusal) << c.params;
    EXPECT_EQ(refused(Json{{"op", "slot.set"}, {"store", "players"}, {"value", std::string(16'383, 'v')}}),
              (Refusal{"Значение больше 16 КиБ.", "too_large"}));
    EXPECT_EQ(refused(Json{{"op", "log.append"}, {"store", "timeline"}, {"value", std::string(4'094, '"')}}),
              (Refusal{"Запись журнала больше 4 КиБ.", "too_large"}));
    EXPECT_EQ(refused(Json{{"op", "private.set"}, {"items", {{"k", std::string(262'140, 'v')}}}}),
              (Refusal{"Хранилище приложения заполнено.", "too_large"}));
    EXPECT_EQ(apps.write("nobody", parse(R"({"op":"private.set","items":{}})")).error(),
              (Refusal{"Приложение недоступно.", "not_found"}));
    EXPECT_EQ(apps.changes("k", 0).size(), 0u);
    EXPECT_EQ((*apps.snapshot("k"))["seq"], 0);
}

TEST_F(DemoTest, AppliesWritesAsNumberedChanges) {
    EXPECT_EQ(write(parse(R"({"op":"slot.set","store":"players","value":{"in":true}})"))->dump(),
              R"({"seq":1})");
    EXPECT_EQ(write(parse(R"({"op":"slot.clear","store":"players"})"))->dump(), R"({"seq":2})");
    const auto log =
        *write(Json{{"op", "log.append"}, {"store", "timeline"}, {"value", std::string(4'094, 'a')}});
    EXPECT_EQ(log["entry"], 3);
    EXPECT_EQ(log["seq"], 3);
    EXPECT_EQ(write(parse(R"({"op":"log.retract","store":"timeline","entry":3})"))->dump(), R"({"seq":4})");
    EXPECT_EQ(write(parse(R"({"op":"log.retract","store":"timeline","entry":3})"))->dump(), R"({"seq":5})");
    EXPECT_EQ(write(parse(R"({"op":"doc.set","store":"doc","value":"v1"})"))->dump(),
              R"({"version":1,"seq":6})");
    EXPECT_EQ(refused(parse(R"({"op":"doc.set","store":"doc","value":"v2","version":0})")),
              (Refusal{"Документ уже изменён: версия 1.", "conflict"}));
    EXPECT_EQ(write(parse(R"({"op":"doc.set","store":"doc","value":"v2","version":1})"))->dump(),
              R"({"version":2,"seq":7})");
    EXPECT_EQ(write(parse(R"({"op":"counter.add","store":"score","key":"a","amount":1000000})"))->dump(),
              R"({"total":1000000,"mine":1000000,"seq":8})");
    EXPECT_EQ(write(parse(R"({"op":"counter.add","store":"score","key":"a","amount":-1000000})"))->dump(),
              R"({"total":0,"mine":0,"seq":9})");
    EXPECT_EQ(write(parse(R"({"op":"counter.add","store":"capped","key":"a","amount":-10})"))->dump(),
              R"({"total":-10,"mine":-10,"seq":10})");
    EXPECT_EQ(refused(parse(R"({"op":"counter.add","store":"capped","key":"a","amount":-1})")),
              (Refusal{"Можно не больше 10 от одного человека.", "forbidden"}));

    const auto changes = apps.changes("k", 0);
    ASSERT_EQ(changes.size(), 10u);
    EXPECT_EQ(changes[0].dump(),
              R"({"op":"slot","user":"demo-self","value":{"in":true},"seq":1,"store":"players"})");
    EXPECT_EQ(changes[1].dump(),
              R"({"op":"slot","user":"demo-self","value":null,"seq":2,"store":"players"})");
    EXPECT_EQ(changes[3].dump(), R"({"op":"retract","entry":3,"seq":4,"store":"timeline"})");
    EXPECT_EQ(changes[5].dump(),
              R"({"op":"doc","value":"v1","version":1,"by":"demo-self","seq":6,"store":"doc"})");
    EXPECT_EQ(changes[8].dump(),
              R"({"op":"counter","key":"a","total":0,"user":"demo-self","mine":0,"seq":9,"store":"score"})");
    EXPECT_EQ(apps.changes("k", 10).size(), 0u);
    EXPECT_EQ(apps.changes("k", 8).size(), 2u);
    EXPECT_EQ(apps.changes("other", 0).size(), 0u);

    auto snapshot = *apps.snapshot("k");
    EXPECT_EQ(snapshot["seq"], 10);
    EXPECT_EQ(snapshot["stores"]["players"].dump(), R"({"type":"slot","slots":{}})");
    EXPECT_EQ(snapshot["stores"]["timeline"]["entries"][0]["value"], nullptr);
    EXPECT_EQ(snapshot["stores"]["timeline"]["entries"][0]["retracted"], true);
    EXPECT_EQ(snapshot["stores"]["doc"].dump(), R"({"type":"doc","value":"v2","version":2})");
    EXPECT_EQ(snapshot["stores"]["score"].dump(), R"({"type":"counter","totals":{},"mine":{}})");
    EXPECT_EQ(snapshot["stores"]["capped"].dump(),
              R"({"type":"counter","totals":{"a":-10},"mine":{"a":-10}})");
    EXPECT_FALSE(snapshot["stores"].contains("odd"));
    EXPECT_FALSE(snapshot["stores"].contains("bare"));
}

TEST_F(DemoTest, ARepeatedWriteIdGivesTheFirstResult) {
    auto first = apps.write("k", parse(R"({"op":"slot.set","store":"players","value":1,
        "write_id":"6f9619ff-8b86-4d01-b42d-00cf4fc964ff"})"));
    auto again = apps.write("k", parse(R"({"op":"log.append","store":"timeline","value":2,
        "write_id":"6F9619FF-8B86-4D01-B42D-00CF4FC964FF"})"));
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*again, *first);
    EXPECT_EQ(apps.changes("k", 0).size(), 1u);
    // A refused write leaves its id free for the retry.
    auto refused_once = apps.write("k", parse(R"({"op":"slot.set","store":"players",
        "write_id":"11111111-2222-4333-8444-555555555555"})"));
    EXPECT_FALSE(refused_once);
    auto retried = apps.write("k", parse(R"({"op":"slot.set","store":"players","value":3,
        "write_id":"11111111-2222-4333-8444-555555555555"})"));
    ASSERT_TRUE(retried);
    EXPECT_EQ((*retried)["seq"], 2);
}

TEST_F(DemoTest, PrivateItemsReplaceTheCopyWithoutANumber) {
    EXPECT_EQ(apps.write("k", parse(R"({"op":"private.set","items":{"a":"1"}})"))->dump(), R"({"ok":true})");
    EXPECT_EQ((*apps.snapshot("k"))["private"].dump(), R"({"a":"1"})");
    EXPECT_TRUE(apps.write("k", parse(R"({"op":"private.set","items":{}})")));
    const auto snapshot = *apps.snapshot("k");
    EXPECT_EQ(snapshot["private"].dump(), "{}");
    EXPECT_EQ(snapshot["seq"], 0);
}

TEST_F(DemoTest, LogsAndCountersFillUp) {
    auto *c = *apps.context("k");
    for (int i = 0; i < 10'000; ++i)
        c->logs["timeline"].push_back(
            LogEntry{i + 1, i % 2 ? "someone" : std::string(kSelf), 1, 0, i % 3 == 0});
    EXPECT_EQ(refused(parse(R"({"op":"log.append","store":"timeline","value":1})")),
              (Refusal{"Хранилище приложения заполнено.", "too_large"}));
    EXPECT_EQ(refused(parse(R"({"op":"log.retract","store":"timeline","entry":2})")),
              (Refusal{"Убрать можно только свою запись.", "forbidden"}));
    for (int i = 0; i < 1'000; ++i)
        c->counters["score"]["k" + std::to_string(i)]["someone"] = 1;
    c->counters["score"]["k1"][std::string(kSelf)] = std::numeric_limits<std::int64_t>::max() - 1;
    EXPECT_EQ(refused(parse(R"({"op":"counter.add","store":"score","key":"k2","amount":1})")),
              (Refusal{"Хранилище приложения заполнено.", "too_large"}));
    EXPECT_EQ(refused(parse(R"({"op":"counter.add","store":"score","key":"k1","amount":2})")),
              (Refusal{"Слишком большое число.", "unsupported"}));
    // The person's amount fits, but the key's total would not.
    EXPECT_EQ(refused(parse(R"({"op":"counter.add","store":"score","key":"k1","amount":1})")),
              (Refusal{"Слишком большое число.", "unsupported"}));
    EXPECT_EQ((*write(parse(R"({"op":"counter.add","store":"score","key":"k1","amount":-2})")))["total"],
              std::numeric_limits<std::int64_t>::max() - 2);
}

TEST_F(DemoTest, KeepsABoundedHistoryAndTellsALateReaderToReset) {
    // A page that writes without end: many writes, then records that keep a 16 KiB value each.
    for (int i = 0; i < 1'400; ++i)
        ASSERT_TRUE(write(parse(R"({"op":"slot.clear","store":"players"})")));
    const Json big = std::string(16'000, 'v');
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(write(Json{{"op", "slot.set"}, {"store", "players"}, {"value", big}})) << i;
    const auto *c = *apps.context("k");
    std::uint64_t bytes = 0;
    for (const auto &record : c->changes)
        bytes += size(record);
    EXPECT_LE(bytes, 1'048'576u);
    EXPECT_LE(c->changes.size(), 1'000u);
    EXPECT_LE(c->write_ids.size(), 1'000u);

    // A reader that is up to date gets what it has not seen; one left behind the history resets.
    const auto last = apps.changes("k", 1'499);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0]["seq"], 1'500);
    EXPECT_TRUE(apps.changes("k", 1'500).empty());
    for (const std::int64_t behind : {0, 1'000}) {
        const auto reset = apps.changes("k", behind);
        ASSERT_EQ(reset.size(), 1u) << behind;
        EXPECT_EQ(reset[0].dump(), R"({"seq":1500,"op":"reset"})");
    }

    // The oldest write ids are forgotten, so the first one writes anew; a recent one still answers.
    auto first = Json{
        {"op", "slot.clear"}, {"store", "players"}, {"write_id", "00000000-0000-4000-8000-000000000001"}};
    EXPECT_EQ((*apps.write("k", first))["seq"], 1'501);
    auto recent = Json{
        {"op", "slot.clear"}, {"store", "players"}, {"write_id", "00000000-0000-4000-8000-000000001500"}};
    EXPECT_EQ((*apps.write("k", recent))["seq"], 1'500);
}

TEST_F(DemoTest, EachStoreHoldsAtMostItsQuota) {
    const auto part = [&](const char *name) { return size((*apps.snapshot("k"))["stores"][name]); };
    // Entries of 4 KiB fill a log long before its 10,000 entries.
    const Json value = std::string(4'000, 'a');
    std::optional<Refusal> full;
    int appended = 0;
    while (!full && appended < 1'000) {
        auto r = write(Json{{"op", "log.append"}, {"store", "timeline"}, {"value", value}});
        r ? ++appended : (full = r.error(), 0);
    }
    EXPECT_EQ(full, (Refusal{"Хранилище приложения заполнено.", "too_large"}));
    EXPECT_EQ(appended, 64);
    EXPECT_LE(part("timeline"), 262'144u);
    EXPECT_GT(part("timeline"), 262'144u - 4'200);
    // A retracted entry gives its value's room back.
    ASSERT_TRUE(write(parse(R"({"op":"log.retract","store":"timeline","entry":1})")));
    EXPECT_TRUE(write(Json{{"op", "log.append"}, {"store", "timeline"}, {"value", value}}));
    EXPECT_FALSE(write(Json{{"op", "log.append"}, {"store", "timeline"}, {"value", value}}));
    // So does one's data erased from outside the back-end, which moves the number on.
    auto *c = *apps.context("k");
    for (auto &entry : c->logs["timeline"])
        entry.value = nullptr;
    c->seq += 1;
    EXPECT_TRUE(write(Json{{"op", "log.append"}, {"store", "timeline"}, {"value", value}}));
    EXPECT_LE(part("timeline"), 262'144u);

    // Counter keys of 64 four-byte characters fill the counter storage before its 1,000 keys.
    std::string wide;
    for (int i = 0; i < 60; ++i)
        wide += "\U0001F600";
    full.reset();
    int keys = 0;
    while (!full && keys < 1'000) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04d", keys);
        auto r =
            write(Json{{"op", "counter.add"}, {"store", "score"}, {"key", wide + digits}, {"amount", 1}});
        r ? ++keys : (full = r.error(), 0);
    }
    EXPECT_EQ(full, (Refusal{"Хранилище приложения заполнено.", "too_large"}));
    EXPECT_LT(keys, 1'000);
    EXPECT_LE(part("score"), 262'144u);
    EXPECT_GT(part("score"), 262'144u - 600);
}

TEST(DemoApps, CarriesTheBuiltInPackage) {
    const auto files = DemoApps::files();
    ASSERT_EQ(files.size(), 11u);
    std::optional<std::string> manifest;
    for (const auto &[path, bytes] : files)
        if (path == "brask.app.json")
            manifest = bytes;
    ASSERT_TRUE(manifest);
    DemoApps apps(*manifest);
    EXPECT_EQ(apps.manifest()["name"], "Vuvurari");
    apps.open("i");
    const auto snapshot = *apps.snapshot("i");
    EXPECT_EQ(snapshot.dump(),
              R"({"seq":0,"private":{},"stores":{"players":{"type":"slot","slots":{}},)"
              R"("timeline":{"type":"log","entries":[]},"guesses":{"type":"log","entries":[]},)"
              R"("strokes":{"type":"log","entries":[]}}})");
    EXPECT_NE(wemb_apps_sandbox::embedded::page_script().find("/*BRASK_SEED*/{}"), std::string_view::npos);
}

} // namespace
} // namespace wemb::apps::demo
