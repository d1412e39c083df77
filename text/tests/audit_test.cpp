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
        {of("info").with("owner", 3), "Сообщество перешло к участнику \u2068Олег\u2069"},
        {of("info").with("rules", ""), "\u2068Ира\u2069 изменил(а) правила"},
        {of("info").with_null("owner"), "\u2068Ира\u2069 изменил(а) сведения о сообществе"},
        {nameless, "Участник изменил(а) сведения о сообществе"},
        {blank, " изменил(а) сведения о сообществе"},
        {of("roles").with("added", 5), "\u2068Ира\u2069 создал(а) роль «\u2068Модераторы\u2069»"},
        {of("roles").with("added", 77), "\u2068Ира\u2069 создал(а) роль "},
        {of("roles").with("removed", 5), "\u2068Ира\u2069 удалил(а) роль"},
        {of("roles").with("changed", "6"), "\u2068Ира\u2069 изменил(а) роль «\u2068Гости\u2069»"},
        {of("roles").with("changed", 6.9), "\u2068Ира\u2069 изменил(а) роль «\u2068Гости\u2069»"},
        {of("roles").with_bool("changed", true), "\u2068Ира\u2069 изменил(а) роль "},
        {of("roles"), "\u2068Ира\u2069 изменил(а) порядок ролей"},
        {of("rights"), "\u2068Ира\u2069 изменил(а) тайм-аут: \u2068Олег\u2069"},
        {of("member").with("roles", 1), "\u2068Ира\u2069 изменил(а) роли: \u2068Олег\u2069"},
        {of("member").with_bool("admin", false),
         "\u2068Ира\u2069 изменил(а) права администратора: \u2068Олег\u2069"},
        {of("member"), "\u2068Ира\u2069 изменил(а) ник: \u2068Олег\u2069"},
        {of("members").with_bool("banned", true), "\u2068Ира\u2069 заблокировал(а): \u2068Олег\u2069"},
        {of("members").with("unbanned", 1), "\u2068Ира\u2069 разблокировал(а): \u2068Олег\u2069"},
        {untargeted, "\u2068Ира\u2069 исключил(а): участника"},
        {Entry(automod).with("reason", "words"),
         "Автомодерация остановила сообщение: \u2068Олег\u2069, запрещённое слово"},
        {Entry(automod).with("reason", "links"),
         "Автомодерация остановила сообщение: \u2068Олег\u2069, ссылка"},
        {Entry(automod).with("reason", "invites"),
         "Автомодерация остановила сообщение: \u2068Олег\u2069, приглашение"},
        {Entry(automod).with("reason", "mentions"),
         "Автомодерация остановила сообщение: \u2068Олег\u2069, слишком много упоминаний"},
        {automod, "Автомодерация остановила сообщение: \u2068Олег\u2069, правила"},
        {of("automod").with("reason", "words"), "\u2068Ира\u2069 изменил(а) автомодерацию"},
        {of("structure").with("added", 40), "\u2068Ира\u2069 добавил(а) «\u2068общий\u2069»"},
        {of("structure").with("added", 99), "\u2068Ира\u2069 добавил(а) чат"},
        {of("structure").with("removed", 40), "\u2068Ира\u2069 удалил(а) чат"},
        {of("structure").with("permissions", 41), "\u2068Ира\u2069 изменил(а) права «\u2068новости\u2069»"},
        {of("structure").with("changed", 99), "\u2068Ира\u2069 изменил(а) чат"},
        {of("structure"), "\u2068Ира\u2069 изменил(а) порядок чатов"},
        {of("thread_locked"), "\u2068Ира\u2069 закрыл(а) ветку"},
        {of("thread_unlocked"), "\u2068Ира\u2069 открыл(а) ветку"},
        {of("message_deleted").with("section", 41),
         "\u2068Ира\u2069 удалил(а) сообщение: \u2068Олег\u2069 в «\u2068новости\u2069»"},
        {of("message_deleted").with("section", 5), "\u2068Ира\u2069 удалил(а) сообщение: \u2068Олег\u2069"},
        {of("renamed"), "\u2068Ира\u2069: renamed"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(said(c.entry), c.russian);
    }
}

TEST(AuditLine, EnglishTemplates) {
    i18n::NOW = i18n::Lang::English;
    Entry automod = of("automod").with("reason", "mentions");
    automod.actor_id = false;
    EXPECT_EQ(said(automod), "Automod stopped a message: \u2068Олег\u2069, too many mentions");
    EXPECT_EQ(said(of("structure").with("changed", 99)), "\u2068Ира\u2069 changed a chat");
    EXPECT_EQ(said(of("message_deleted").with("section", 40)),
              "\u2068Ира\u2069 deleted a message: \u2068Олег\u2069 in \"\u2068общий\u2069\"");
    Entry nameless = of("rights");
    nameless.actor.reset();
    nameless.target.reset();
    EXPECT_EQ(said(nameless), "Participant changed the timeout: a member");
    // The reader's own entry, which the server names in its own language.
    Entry own = of("automod");
    own.actor = "Вы";
    EXPECT_EQ(line(own.record(), kRoles, kSections, 1), "You changed automod");
    EXPECT_EQ(line(own.record(), kRoles, kSections, 2), "\u2068Вы\u2069 changed automod");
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
