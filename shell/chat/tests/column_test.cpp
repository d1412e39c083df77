// The chat column's rules as tables: write restrictions, the bottom strip, the empty timeline, the pinned
// bar, the floating buttons, the header, the composer's controls and the strips above it.
#include "shell/chat/column.hpp"
#include "shell/composer/composer.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::chat {
namespace {

constexpr std::uint32_t kNow = 1'800'000'000;

text::LocalTime now() {
    return text::LocalTime::of(kNow);
}

store::Chat group(std::int64_t rights, bool restricted = false, std::optional<std::uint32_t> until = {}) {
    store::Chat c;
    c.id = 1;
    c.peer_or_id = 1;
    c.is_group = true;
    c.rights = rights;
    c.restricted = restricted;
    c.restricted_until = until;
    return c;
}

store::Chat direct(std::int64_t id = 2) {
    store::Chat c;
    c.id = id;
    c.peer = 90;
    c.peer_or_id = 90;
    c.name = "Аня";
    return c;
}

TEST(Restriction, GroupsLimitWritingByRightAndByAnAdminsBan) {
    struct Case {
        const char *what;
        std::optional<store::Chat> row;
        std::optional<Restriction> expected;
    };
    store::Chat forbidden_direct = direct();
    forbidden_direct.restricted = true;
    const Case cases[] = {
        {"no row", std::nullopt, std::nullopt},
        {"a direct chat ignores the fields", forbidden_direct, std::nullopt},
        {"the right to write wins over a ban", group(1, true), std::nullopt},
        {"no right: admins only", group(0), Restriction{"Писать могут только администраторы", {}}},
        {"banned for good", group(0, true),
         Restriction{"Администраторы запретили вам писать в этой группе", {}}},
        {"ban ended a second ago", group(0, true, kNow - 1), std::nullopt},
        {"ban ends right now", group(0, true, kNow), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(restriction(c.row ? &*c.row : nullptr, now()), c.expected) << c.what;

    const store::Chat ninety = group(0, true, kNow + 90);
    const auto timed = restriction(&ninety, now());
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->until, kNow + 90);
    EXPECT_TRUE(timed->text.startsWith("Администраторы запретили вам писать до "))
        << timed->text.toStdString();
}

TEST(Column, TheBottomStripIsTheFirstThatApplies) {
    store::Section open_text;
    open_text.id = 411;
    open_text.can_send = true;
    store::Section closed_feed = open_text;
    closed_feed.kind = store::SectionKind::Feed;
    closed_feed.can_send = false;
    store::Community with_rules;
    with_rules.rules = QStringLiteral("Не спорить.");
    store::Community accepted = with_rules;
    accepted.rules_accepted = true;
    store::Chat blocked = direct();
    blocked.blocked = true;
    store::Chat blocked_group = group(1);
    blocked_group.blocked = true;
    const store::Chat admins_only = group(0);
    const store::Chat free = group(1);

    struct Case {
        const char *what;
        ColumnInput in;
        Strip strip;
        bool may_write;
    };
    const Case cases[] = {
        {"nothing known: the composer", {}, Strip::Composer, true},
        {"selecting beats everything", {&blocked, nullptr, nullptr, false, true}, Strip::Selection, true},
        {"selecting in a read-only chat",
         {&admins_only, nullptr, nullptr, false, true},
         Strip::Selection,
         false},
        {"a blocked peer", {&blocked}, Strip::Blocked, true},
        {"a blocked group writes on", {&blocked_group}, Strip::Composer, true},
        {"admins only", {&admins_only}, Strip::ReadOnly, false},
        {"a group member with the right", {&free}, Strip::Composer, true},
        {"rules to accept", {nullptr, &open_text, &with_rules}, Strip::Rules, true},
        {"rules accepted", {nullptr, &open_text, &accepted}, Strip::Composer, true},
        {"rules, but closed section", {nullptr, &closed_feed, &with_rules}, Strip::ReadOnly, false},
        {"a closed feed", {nullptr, &closed_feed, &accepted}, Strip::ReadOnly, false},
        {"rules without a section row", {nullptr, nullptr, &with_rules}, Strip::Composer, true},
    };
    for (const auto &c : cases) {
        const ColumnPlan p = column_plan(c.in, now());
        EXPECT_EQ(Strip(p.strip), c.strip) << c.what;
        EXPECT_EQ(p.may_write, c.may_write) << c.what;
    }
    EXPECT_EQ(column_plan({nullptr, &closed_feed, &accepted}, now()).read_only,
              "Здесь пишут только администраторы");
    EXPECT_EQ(column_plan({&admins_only}, now()).read_only, "Писать могут только администраторы");
    EXPECT_EQ(column_plan({nullptr, &open_text, &with_rules}, now()).rules, "Не спорить.");
}

TEST(Column, OnlyTheOpenTimelineOfTheChatWithNothingQueuedIsEmpty) {
    store::Lists lists;
    EXPECT_FALSE(timeline_empty(lists, 7)) << "no timeline loaded";
    lists.history_chat = 7;
    EXPECT_TRUE(timeline_empty(lists, 7));
    EXPECT_FALSE(timeline_empty(lists, 8)) << "the timeline of another chat";
    store::Queued in_thread;
    in_thread.conversation_id = 7;
    in_thread.thread_id = 99;
    lists.queue.push_back(in_thread);
    EXPECT_TRUE(timeline_empty(lists, 7)) << "a reply queued in a thread does not count";
    store::Queued plain;
    plain.conversation_id = 7;
    lists.queue.push_back(plain);
    EXPECT_FALSE(timeline_empty(lists, 7)) << "a message on its way shows the list";
}

TEST(PinBar, PreviewJoinsTheLinesAndTitlesCountDown) {
    struct Case {
        QString text;
        QString preview;
    };
    const Case cases[] = {
        {"\n\nпервая\r\nвторая\n", "первая вторая"},
        {"\r\n\n\r", "Сообщение"},
        {"", "Сообщение"},
        {"одна", "одна"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pin_preview(c.text), c.preview) << c.text.toStdString();

    store::Chat row = direct();
    EXPECT_FALSE(pin_plan(row, std::nullopt).shown) << "no pins";
    row.pinned_count = 1;
    EXPECT_FALSE(pin_plan(row, std::nullopt).shown) << "a count without a pinned record";
    row.pinned = store::Pin{50, "закреп", false};
    PinPlan one = pin_plan(row, std::nullopt);
    EXPECT_EQ(one.title, "Закреплённое сообщение");
    EXPECT_EQ(one.label, "Закреплённое сообщение: закреп");
    EXPECT_TRUE(one.unpin) << "a direct chat may unpin";

    store::Pins pins;
    pins.chat = row.id;
    pins.list = {{51, "a", false}, {52, "b", false}, {53, "c", false}};
    row.pinned_count = 3;
    for (auto [shown, title, message] : {std::tuple{0, "#3", 51}, {1, "#2", 52}, {2, "#1", 53}}) {
        pins.shown = std::size_t(shown);
        const PinPlan p = pin_plan(row, pins);
        EXPECT_TRUE(p.title.endsWith(title)) << p.title.toStdString();
        EXPECT_EQ(p.message, message);
    }
    row.pinned_count = 100'000;
    pins.shown = 1;
    EXPECT_TRUE(pin_plan(row, pins).title.endsWith("#99999")) << "the newest of more pins than are kept";
    row.pinned_count = 3;
    pins.chat = 999;
    EXPECT_EQ(pin_plan(row, pins).message, 50) << "another chat's cursor: the row's pin";

    store::Chat g = group(0);
    g.pinned_count = 1;
    g.pinned = store::Pin{60, "x", false};
    EXPECT_FALSE(pin_plan(g, std::nullopt).unpin) << "a group without the pin right";
    g.rights = 8;
    EXPECT_TRUE(pin_plan(g, std::nullopt).unpin);
    g.blocked = true;
    EXPECT_FALSE(pin_plan(g, std::nullopt).unpin);
    g.pinned->only_me = true;
    EXPECT_TRUE(pin_plan(g, std::nullopt).unpin) << "a pin of one's own side";
}

TEST(JumpButtons, LabelsCountsAndTheMentionCursor) {
    store::Chat row = group(1);
    row.unread = 12;
    row.unread_mentions = 3;
    JumpPlan p = jump_plan(&row, true, std::nullopt);
    EXPECT_TRUE(p.down);
    EXPECT_EQ(p.down_label, "К последним сообщениям, непрочитанных: 12");
    EXPECT_EQ(p.unread, 12);
    EXPECT_TRUE(p.mention);
    EXPECT_EQ(p.mention_label, "К упоминаниям, непрочитанных: 3");

    store::Store::MentionCache cursor{row.id, 3, {7, 8}};
    EXPECT_EQ(jump_plan(&row, false, cursor).mentions, 2) << "one visited";
    row.unread_mentions = 4;
    EXPECT_EQ(jump_plan(&row, false, cursor).mentions, 4) << "the count moved on: the cursor is stale";

    row.unread = 0;
    row.unread_mentions = 0;
    p = jump_plan(&row, true, std::nullopt);
    EXPECT_EQ(p.down_label, "К последним сообщениям");
    EXPECT_FALSE(p.mention);

    store::Chat one = direct();
    one.unread_mentions = 5;
    EXPECT_FALSE(jump_plan(&one, true, std::nullopt).mention) << "never in a direct chat";
    p = jump_plan(nullptr, true, std::nullopt);
    EXPECT_TRUE(p.down) << "a section can jump down";
    EXPECT_FALSE(p.mention);
}

TEST(Header, SubtitleTitleCallsAndMenus) {
    struct Case {
        const char *what;
        store::Chat row;
        HeaderInput in;
        QString title, subtitle;
        bool accent, clickable;
        HeaderPlan::Calls calls;
        bool shared;
        HeaderPlan::Menu menu;
    };
    store::Chat online = direct();
    online.peer_online = true;
    store::Chat blocked = online;
    blocked.blocked = true;
    store::Chat counted = group(1);
    counted.name = "Курс";
    counted.member_count = 22;
    store::Chat saved;
    saved.id = 5;
    saved.is_saved = true;
    saved.name = "Я";
    store::Chat odd;
    odd.id = 8;
    odd.name = "Бот";
    const HeaderInput calls{std::nullopt, false, true, true};
    const HeaderInput no_rooms{std::nullopt, false, true, false};
    const HeaderInput typing{QString("Аня печатает"), false, true};
    using H = HeaderPlan;
    const Case cases[] = {
        {"typing and online", online, typing, "Аня", "Аня печатает", true, true, H::PeerCalls, true,
         H::PeerMenu},
        {"online", online, calls, "Аня", "в сети", true, true, H::PeerCalls, true, H::PeerMenu},
        {"offline, never seen", direct(), calls, "Аня", "", false, true, H::PeerCalls, true, H::PeerMenu},
        {"blocked: no calls", blocked, calls, "Аня", "в сети", true, true, H::NoCalls, true, H::PeerMenu},
        {"no call helper", online, {}, "Аня", "в сети", true, true, H::NoCalls, true, H::PeerMenu},
        {"a group", counted, calls, "Курс", "22 участника", false, false, H::GroupVideo, true, H::GroupMenu},
        {"a group without a count", group(1), calls, "", "", false, false, H::GroupVideo, true, H::GroupMenu},
        {"a group while its video chat cannot open", counted, no_rooms, "Курс", "22 участника", false, false,
         H::NoCalls, true, H::GroupMenu},
        {"a person while group video chats cannot open", online, no_rooms, "Аня", "в сети", true, true,
         H::PeerCalls, true, H::PeerMenu},
        {"saved messages", saved, calls, "Заметки", "заметки для себя", false, false, H::NoCalls, false,
         H::NoMenu},
        {"neither peer nor group", odd, calls, "Бот", "", false, false, H::NoCalls, true, H::NoMenu},
    };
    for (const auto &c : cases) {
        const HeaderPlan p = header_plan(c.row, c.in, now());
        EXPECT_EQ(p.title, c.title) << c.what;
        EXPECT_EQ(p.subtitle, c.subtitle) << c.what;
        EXPECT_EQ(p.accent, c.accent) << c.what;
        EXPECT_EQ(p.clickable, c.clickable) << c.what;
        EXPECT_EQ(p.calls, c.calls) << c.what;
        EXPECT_EQ(p.shared, c.shared) << c.what;
        EXPECT_EQ(p.menu, c.menu) << c.what;
    }
    store::Chat seen = direct();
    seen.peer_seen_at = kNow - 600;
    EXPECT_FALSE(header_plan(seen, {}, now()).subtitle.isEmpty()) << "a last-seen line";
    for (auto [n, noun] : {std::pair{21, "21 участник"}, {22, "22 участника"}, {11, "11 участников"}}) {
        counted.member_count = n;
        EXPECT_EQ(header_plan(counted, {}, now()).subtitle, noun);
    }
}

ComposerInput bar(QString text, std::size_t tray, bool editing, const store::Chat *row,
                  const store::Connection *connection, std::optional<std::int64_t> recording = {},
                  std::int64_t chat = 0) {
    ComposerInput in;
    in.text = std::move(text);
    in.tray = tray;
    in.editing = editing;
    in.row = row;
    in.connection = connection;
    in.recording = recording;
    in.chat = chat;
    return in;
}

TEST(ComposerBar, ContentEditingAndTheRightEnd) {
    store::Connection all;
    all.features = {"silent_messages", "scheduled_messages", "polls", "stickers"};
    store::Chat g = group(1);
    g.scheduled_count = 1;
    store::Chat saved = direct();
    saved.is_saved = true;
    saved.scheduled_count = 1;
    struct Case {
        const char *what;
        ComposerInput in;
        bool send, record, silent, schedule, counter;
    };
    const Case cases[] = {
        {"blank text", bar(" \n\t ", 0, false, &g, &all), false, true, false, false, true},
        {"text", bar("привет", 0, false, &g, &all), true, false, true, true, true},
        {"a file alone: silent but not later", bar("", 1, false, &g, &all), true, false, true, false, true},
        {"editing an emptied text", bar("", 0, true, &g, &all), true, false, false, false, false},
        {"editing with text has no menu", bar("новое", 0, true, &g, &all), true, false, false, false, false},
        {"no features", bar("привет", 0, false, &g, nullptr), true, false, false, false, true},
        {"no row", bar("", 0, false, nullptr, &all), false, true, false, false, false},
        {"recording here", bar("", 0, false, &g, &all, 1, 1), false, false, false, false, true},
        {"recording elsewhere", bar("", 0, false, &g, &all, 9, 1), false, true, false, false, true},
    };
    for (const auto &c : cases) {
        const ComposerPlan p = composer_plan(c.in);
        EXPECT_EQ(p.send, c.send) << c.what;
        EXPECT_EQ(p.record, c.record) << c.what;
        EXPECT_EQ(p.silent_allowed, c.silent) << c.what;
        EXPECT_EQ(p.schedule_allowed, c.schedule) << c.what;
        EXPECT_EQ(p.menu, c.silent || c.schedule) << c.what;
        EXPECT_EQ(p.counter, c.counter) << c.what;
    }
    EXPECT_EQ(composer_plan(bar("", 0, false, &g, &all)).counter_text, "Отложенные сообщения: 1");
    EXPECT_EQ(composer_plan(bar("", 0, false, &saved, &all)).counter_text, "Напоминания: 1");
    EXPECT_TRUE(composer_plan(bar("", 0, false, &g, &all)).poll);
    EXPECT_FALSE(composer_plan(bar("", 0, false, &saved, &all)).poll) << "polls only in groups";
    EXPECT_FALSE(composer_plan(bar("", 0, false, nullptr, &all)).poll);

    ComposerInput still = bar("x", 0, false, nullptr, nullptr);
    still.motion = false;
    EXPECT_EQ(composer_plan(still).fill_stiffness, 100000);
    for (auto [p, side, alpha] :
         {std::tuple{-0.5, 26.0, 0.0}, {0.0, 26.0, 0.0}, {1.0, 32.0, 1.0}, {2.0, 33.2, 1.0}}) {
        EXPECT_DOUBLE_EQ(fill_side(p), side) << p;
        EXPECT_DOUBLE_EQ(fill_alpha(p), alpha) << p;
    }
}

TEST(Strips, ComposingMentionsLinksAndRules) {
    EXPECT_FALSE(composer::composing_plan(std::monostate{}).shown);
    const composer::ComposingPlan here =
        composer::composing_plan(Reply{5, "Аня", "привет", std::nullopt, std::nullopt});
    EXPECT_EQ(here.title, "В ответ Аня");
    EXPECT_EQ(here.preview, "привет");
    EXPECT_EQ(composer::composing_plan(
                  Reply{5, "Аня", "привет", std::pair{std::int64_t(9), QString("Курс")}, std::nullopt})
                  .title,
              "В ответ Аня · Курс");
    const composer::ComposingPlan quote =
        composer::composing_plan(Reply{5, "Аня", "всё", std::nullopt, store::Quote{"часть", 2}});
    EXPECT_EQ(quote.title, "Цитата");
    EXPECT_EQ(quote.preview, "часть");
    EXPECT_EQ(composer::composing_plan(Edit{5, "старое"}).title, "Редактирование");

    store::Member role;
    role.id = -7;
    role.name = "Модераторы";
    store::Member named;
    named.id = 5;
    named.name = "Иван";
    named.username = QStringLiteral("ivan");
    store::Member plain;
    plain.id = 6;
    plain.name = "Пётр";
    store::Community community;
    store::CommunityRole seventh;
    seventh.id = 7;
    seventh.color = 3;
    community.roles = {seventh};
    const auto rows = mention_rows({role, named, plain}, &community);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].key, "mention--7");
    EXPECT_EQ(rows[0].name, "@Модераторы");
    EXPECT_EQ(rows[0].second, "Роль");
    EXPECT_EQ(rows[0].color, 3);
    EXPECT_EQ(rows[0].label, "Упомянуть: Модераторы");
    EXPECT_EQ(rows[1].second, "@ivan");
    EXPECT_EQ(rows[2].second, "");
    EXPECT_EQ(mention_rows({role}, nullptr)[0].color, -1) << "no community open";
    seventh.color = 9;
    community.roles = {seventh};
    EXPECT_EQ(mention_rows({role}, &community)[0].color, -1) << "a colour outside the seven";

    store::ComposerLink link{"https://a.example/x", std::nullopt, 4, false};
    EXPECT_FALSE(link_plan(link, 4).shown) << "still fetching";
    link.card = store::LinkCard{"https://a.example/x", std::nullopt, "Заголовок", std::nullopt, std::nullopt};
    EXPECT_EQ(link_plan(link, 4).first, "https://a.example/x");
    link.card->site = QStringLiteral("Пример");
    EXPECT_EQ(link_plan(link, 4).first, "Пример");
    EXPECT_FALSE(link_plan(link, 5).shown) << "another chat's";
    link.dismissed = true;
    EXPECT_FALSE(link_plan(link, 4).shown);

    EXPECT_EQ(rules_lines("1. раз\r\n\r\n2. два\n"), (QStringList{"1. раз", "", "2. два", ""}));
    // A server's rules of a megabyte: a bounded number of lines, each cut, and the mark after them.
    const auto many = rules_lines(QString("правило\n").repeated(200'000));
    ASSERT_EQ(many.size(), kRulesLines + 1);
    EXPECT_EQ(many.back(), QString(QChar(store::kCutMark)));
    const auto one = rules_lines(QString(1 << 20, QLatin1Char('x')));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].size(), qsizetype(store::kShownCharacters + 1));
}

} // namespace
} // namespace wemb::shell::chat
