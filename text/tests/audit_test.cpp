#include <cmath>

#include <gtest/gtest.h>

#include "text/audit.hpp"
#include "text/i18n.hpp"

namespace wemb::audit {
namespace {

using wemb_proto::v1::SpaceAuditEntry;

const Named kRoles[] = {{5, "Модераторы"}, {6, "Гости"}};
const Named kSections[] = {{40, "общий"}, {41, "новости"}};

struct Entry {
    std::string action;
    std::optional<std::string> actor = "Ира";
    bool actor_id = true;
    std::optional<std::string> target = "Олег";
    google::protobuf::Struct payload;

    Entry &with(const std::string &key, double number) {
        (*payload.mutable_fields())[key].set_number_value(number);
        return *this;
    }
    Entry &with(const std::string &key, const std::string &text) {
        (*payload.mutable_fields())[key].set_string_value(text);
        return *this;
    }
    Entry &with_bool(const std::string &key, bool value) {
        (*payload.mutable_fields())[key].set_bool_value(value);
        return *this;
    }
    Entry &with_null(const std::string &key) {
        (*payload.mutable_fields())[key].set_null_value(google::protobuf::NULL_VALUE);
        return *this;
    }
    SpaceAuditEntry record() const {
        SpaceAuditEntry entry;
        entry.set_action(action);
        if (actor) {
            entry.set_actor_name(*actor);
        }
        if (actor_id) {
            entry.set_actor_id(1);
        }
        if (target) {
            entry.set_target_name(*target);
        }
        *entry.mutable_payload() = payload;
        return entry;
    }
};

Entry of(std::string action) {
    Entry entry;
    entry.action = std::move(action);
    return entry;
}

std::string said(const Entry &entry) {
    return line(entry.record(), kRoles, kSections);
}

TEST(AuditLine, SentencesByActionAndPayload) {
    Entry automod = of("automod");
    automod.actor_id = false;
    automod.actor.reset();
    Entry nameless = of("info");
    nameless.actor.reset();
    Entry blank = of("info");
    blank.actor = "";
    Entry untargeted = of("members");
    untargeted.target.reset();

    const struct {
        Entry entry;
        std::string russian;
    } cases[] = {
        {of("info").with("owner", 3), "Сообщество перешло к участнику Олег"},
        {of("info").with("rules", ""), "Ира изменил(а) правила"},
        {of("info").with_null("owner"), "Ира изменил(а) сведения о сообществе"},
        {nameless, "Участник изменил(а) сведения о сообществе"},
        {blank, " изменил(а) сведения о сообществе"},
        {of("roles").with("added", 5), "Ира создал(а) роль «Модераторы»"},
        {of("roles").with("added", 77), "Ира создал(а) роль "},
        {of("roles").with("removed", 5), "Ира удалил(а) роль"},
        {of("roles").with("changed", "6"), "Ира изменил(а) роль «Гости»"},
        {of("roles").with("changed", 6.9), "Ира изменил(а) роль «Гости»"},
        {of("roles").with_bool("changed", true), "Ира изменил(а) роль "},
        {of("roles"), "Ира изменил(а) порядок ролей"},
        {of("rights"), "Ира изменил(а) тайм-аут: Олег"},
        {of("member").with("roles", 1), "Ира изменил(а) роли: Олег"},
        {of("member").with_bool("admin", false), "Ира изменил(а) права администратора: Олег"},
        {of("member"), "Ира изменил(а) ник: Олег"},
        {of("members").with_bool("banned", true), "Ира заблокировал(а): Олег"},
        {of("members").with("unbanned", 1), "Ира разблокировал(а): Олег"},
        {untargeted, "Ира исключил(а): участника"},
        {Entry(automod).with("reason", "words"),
         "Автомодерация остановила сообщение: Олег, запрещённое слово"},
        {Entry(automod).with("reason", "links"), "Автомодерация остановила сообщение: Олег, ссылка"},
        {Entry(automod).with("reason", "invites"), "Автомодерация остановила сообщение: Олег, приглашение"},
        {Entry(automod).with("reason", "mentions"),
         "Автомодерация остановила сообщение: Олег, слишком много упоминаний"},
        {automod, "Автомодерация остановила сообщение: Олег, правила"},
        {of("automod").with("reason", "words"), "Ира изменил(а) автомодерацию"},
        {of("structure").with("added", 40), "Ира добавил(а) «общий»"},
        {of("structure").with("added", 99), "Ира добавил(а) чат"},
        {of("structure").with("removed", 40), "Ира удалил(а) чат"},
        {of("structure").with("permissions", 41), "Ира изменил(а) права «новости»"},
        {of("structure").with("changed", 99), "Ира изменил(а) чат"},
        {of("structure"), "Ира изменил(а) порядок чатов"},
        {of("thread_locked"), "Ира закрыл(а) ветку"},
        {of("thread_unlocked"), "Ира открыл(а) ветку"},
        {of("message_deleted").with("section", 41), "Ира удалил(а) сообщение: Олег в «новости»"},
        {of("message_deleted").with("section", 5), "Ира удалил(а) сообщение: Олег"},
        {of("renamed"), "Ира: renamed"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(said(c.entry), c.russian);
    }
}

TEST(AuditLine, EnglishTemplates) {
    i18n::NOW = i18n::Lang::English;
    Entry automod = of("automod").with("reason", "mentions");
    automod.actor_id = false;
    EXPECT_EQ(said(automod), "Automod stopped a message: Олег, too many mentions");
    EXPECT_EQ(said(of("structure").with("changed", 99)), "Ира changed a chat");
    EXPECT_EQ(said(of("message_deleted").with("section", 40)), "Ира deleted a message: Олег in «общий»");
    Entry nameless = of("rights");
    nameless.actor.reset();
    nameless.target.reset();
    EXPECT_EQ(said(nameless), "Participant changed the timeout: a member");
    i18n::NOW = i18n::Lang::Russian;
}

TEST(AuditLine, FieldsIconsAndTime) {
    const auto entry = of("roles")
                           .with("n", -2.7)
                           .with("big", 1e30)
                           .with("s", "текст")
                           .with_bool("b", true)
                           .with_null("z")
                           .with("changed", 1)
                           .record();
    EXPECT_EQ(field(entry, "n"), "-2");
    EXPECT_EQ(field(entry, "big"), "9223372036854775807");
    EXPECT_EQ(field(entry, "s"), "текст");
    EXPECT_EQ(field(entry, "b"), "true");
    EXPECT_EQ(field(entry, "z"), std::nullopt);
    EXPECT_EQ(field(entry, "missing"), std::nullopt);
    EXPECT_TRUE(has(entry));
    EXPECT_FALSE(has(of("roles").with_null("changed").record()));

    const std::pair<const char *, const char *> icons[] = {
        {"roles", "users"},          {"rights", "clock"},          {"automod", "flag"},
        {"members", "hand"},         {"structure", "hash"},        {"thread_locked", "lock"},
        {"thread_unlocked", "lock"}, {"message_deleted", "trash"}, {"info", "pencil"},
        {"member", "pencil"},        {"other", "pencil"},
    };
    for (const auto &[action, name] : icons) {
        EXPECT_EQ(icon(of(action).record()), name) << action;
    }
    auto timed = of("info").record();
    const auto now = text::LocalTime::of(1700000000);
    EXPECT_EQ(time(timed, now), std::nullopt);
    timed.set_created_at(1700000000 - 60);
    EXPECT_EQ(time(timed, now), text::clock(1700000000 - 60));
}

} // namespace
} // namespace wemb::audit
