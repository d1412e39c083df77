// The members column: its sections, status lines and footer from the store's member list, and over the
// real chat core and the demo server a group of eight paged in twice, searched and cleared, and the
// members button over a thread and in a narrow window.
#include "shell/groups/column.hpp"
#include "shell/groups/groups.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/tests/hostile_window.hpp"
#include "ui/theme.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::members_column_tests {
namespace {

using namespace std::chrono_literals;

store::Member someone(std::int64_t id, const char *name, std::vector<std::int64_t> roles = {}) {
    store::Member m;
    m.id = id;
    m.name = QString::fromUtf8(name);
    m.roles = std::move(roles);
    return m;
}

QStringList drawn(const members::ColumnPlan &plan) {
    QStringList out;
    for (const auto &l : plan.lines)
        out << (l.heading ? l.id + QStringLiteral(": ") + l.text : l.id);
    return out;
}

TEST(MembersColumnPlan, SectionsFollowTheHoistedRolesInListOrder) {
    store::Community space;
    space.roles = {{30, QStringLiteral("Модераторы"), 1, 3, 0, true},
                   {20, QStringLiteral("Ведущие"), std::nullopt, 2, 0, true},
                   {10, QStringLiteral("Новички"), std::nullopt, 1, 0, false}};
    std::optional<store::Members> state = store::Members{};
    state->conversation_id = 9;
    state->list = {someone(1, "Аня", {20, 30}), someone(2, "Борис", {10}), someone(3, "Вера", {20}),
                   someone(4, "Глеб"), someone(5, "Дина", {20})};
    const auto plan = members::column_plan({&state, 9, &space.roles, 1000});
    EXPECT_EQ(drawn(plan),
              (QStringList{"members-30: Модераторы — 1", "member-1", "members-20: Ведущие — 2", "member-3",
                           "member-5", "members-0: Участники — 2", "member-2", "member-4"}));
    EXPECT_TRUE(plan.status.isEmpty());
    EXPECT_TRUE(plan.footer.isEmpty()) << "no cursor, no failure";

    // A group: the owner and two admins above five members; the owner's row carries the crown.
    const auto admins = members::group_roles();
    state->list.clear();
    store::Member owner = someone(11, "Олег", {members::kAdminRole});
    owner.is_owner = true;
    state->list.push_back(owner);
    for (std::int64_t id = 12; id < 19; ++id)
        state->list.push_back(
            someone(id, "Участник",
                    id < 14 ? std::vector<std::int64_t>{members::kAdminRole} : std::vector<std::int64_t>{}));
    const auto group = members::column_plan({&state, 9, &admins, 1000});
    ASSERT_EQ(group.lines.size(), 10u);
    EXPECT_EQ(group.lines[0].text, "Администраторы — 3");
    EXPECT_EQ(group.lines[4].text, "Участники — 5");
    EXPECT_TRUE(group.lines[1].owner);
    EXPECT_EQ(group.lines[1].label, "Олег, владелец");
    EXPECT_FALSE(group.lines[2].owner);
}

TEST(MembersColumnPlan, StatusLinesTimeOutsAndTheFooter) {
    const auto none = members::group_roles();
    auto with = [](std::int64_t target, std::vector<store::Member> list, bool loading, bool failed,
                   QString query, std::optional<std::string> cursor) {
        std::optional<store::Members> s = store::Members{};
        s->conversation_id = target;
        s->list = std::move(list);
        s->loading = loading;
        s->failed = failed;
        s->query = std::move(query);
        s->cursor = std::move(cursor);
        return s;
    };
    struct Case {
        const char *what;
        std::optional<store::Members> state;
        const char *status;
        bool retry;
        const char *footer;
        bool active;
        bool more;
        bool error;
    };
    const std::vector<Case> cases{
        {"no list yet", std::nullopt, "Загружаем участников…", false, "", false, false, false},
        {"another place's list", with(8, {someone(1, "Аня")}, false, false, "", {}), "Загружаем участников…",
         false, "", false, false, false},
        {"first page failed", with(9, {}, false, true, "", {}), "Не удалось загрузить участников", true, "",
         false, false, false},
        {"first page loading", with(9, {}, true, false, "", {}), "Загружаем участников…", false, "", false,
         false, false},
        {"nobody found", with(9, {}, false, false, "зз", {}), "Никого не нашли", false, "", false, false,
         false},
        {"nobody yet", with(9, {}, false, false, "", {}), "Участников пока нет", false, "", false, false,
         false},
        {"a next page", with(9, {someone(1, "Аня")}, false, false, "", "6"), "", false, "Показать ещё", true,
         true, false},
        {"the next page loading", with(9, {someone(1, "Аня")}, true, false, "", "6"), "", false, "Загружаем…",
         false, true, false},
        {"a later page failed", with(9, {someone(1, "Аня")}, false, true, "", "6"), "", false,
         "Не удалось загрузить. Повторить", true, true, true},
        {"a failed reload with a list and no cursor", with(9, {someone(1, "Аня")}, false, true, "", {}), "",
         false, "Не удалось загрузить. Повторить", true, false, true},
    };
    for (const auto &c : cases) {
        const auto plan = members::column_plan({&c.state, 9, &none, 1000});
        EXPECT_EQ(plan.status, c.status) << c.what;
        EXPECT_EQ(plan.retry, c.retry) << c.what;
        EXPECT_EQ(plan.footer, c.footer) << c.what;
        EXPECT_EQ(plan.footer_active, c.active) << c.what;
        EXPECT_EQ(plan.footer_error, c.error) << c.what;
        if (!plan.footer.isEmpty()) {
            EXPECT_EQ(plan.footer_more, c.more) << c.what;
        }
    }

    // A running time-out shows and labels the row; one that ended a minute ago shows nothing.
    store::Member quiet = someone(3, "Вера");
    quiet.timeout_until = 1600;
    auto timed = with(9, {quiet}, false, false, "", {});
    const auto running = members::column_plan({&timed, 9, &none, 1000});
    ASSERT_EQ(running.lines.size(), 2u);
    EXPECT_TRUE(running.lines[1].timeout.startsWith("Тайм-аут до "))
        << running.lines[1].timeout.toStdString();
    EXPECT_EQ(running.lines[1].label, "Вера, " + running.lines[1].timeout.toLower());
    const auto ended = members::column_plan({&timed, 9, &none, 1660});
    EXPECT_TRUE(ended.lines[1].timeout.isEmpty());
    EXPECT_EQ(ended.lines[1].label, "Вера");
}

TEST(MembersColumnPlan, TheSearchIsTrimmedAndCut) {
    EXPECT_EQ(members::member_query(QStringLiteral("  Аня \t")), "Аня");
    EXPECT_EQ(members::member_query(QString(70, QChar(u'ж'))), QString(64, QChar(u'ж')));
    // Characters, not UTF-16 units: 70 emoji keep 64 whole ones.
    const QString emoji = QString::fromUtf8("😀");
    EXPECT_EQ(members::member_query(emoji.repeated(70)), emoji.repeated(64));
    EXPECT_EQ(members::member_query(QStringLiteral("   ")), "");
}

bool listed_all(store::Store &store, std::int64_t chat, std::size_t count) {
    const auto &m = store.members;
    return m && m->conversation_id == chat && !m->loading && m->list.size() == count;
}

QString heading(Shell &shell, const char *id) {
    for (const auto &l : group::Groups::of(shell).column_plan().lines)
        if (l.heading && l.id == QLatin1String(id))
            return l.text;
    return {};
}

TEST(MembersColumnScenario, DemoGroupOfEightPagesSearchesAndClears) {
    testing::Demo demo;
    for (const bool light : {true, false}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::until([&] { return h.find("chat-201") != nullptr; }));
        std::int64_t made = 0;
        if (light) {
            // Everybody of the demo world: the owner and seven members, one page of six and one of two.
            std::optional<store::Result<std::pair<std::int64_t, std::vector<std::int64_t>>>> got;
            store
                .create_group(QStringLiteral("Поток 2025"), {102, 103, 104, 105, 106, 107, 108},
                              "7d1c2a3e-5f60-4b71-8c92-a3b4c5d6e7f8")
                .then(nullptr, [&](auto r) { got = std::move(r); });
            ASSERT_TRUE(testing::until([&] { return got.has_value(); }));
            ASSERT_TRUE(*got) << got->error().toStdString();
            made = (*got)->first;
        } else {
            for (const auto &c : store.lists.chats)
                if (c.name == "Поток 2025")
                    made = c.id;
        }
        ASSERT_NE(made, 0);
        shell.open_chat(made);
        if (!shell.members_shown) {
            ASSERT_TRUE(h.click("members-toggle"));
        }
        ASSERT_TRUE(
            testing::until([&] { return testing::shown(h, "members-more") && listed_all(store, made, 6); }));
        EXPECT_TRUE(testing::shown(h, "members--1"));
        EXPECT_TRUE(testing::shown(h, "crown-101"));
        EXPECT_EQ(heading(shell, "members-0"), light ? "Участники — 5" : "Members — 5");
        EXPECT_EQ(store.members->list.size(), 6u);
        h.park_pointer();
        h.screenshot(light ? "members-column-ru-light" : "members-column-en-dark");

        // "Показать ещё" appends the second page; then there is no footer.
        ASSERT_TRUE(h.click("members-more"));
        ASSERT_TRUE(testing::until([&] { return listed_all(store, made, 8); }));
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "members-more"); }));
        EXPECT_EQ(heading(shell, "members-0"), light ? "Участники — 7" : "Members — 7");
        // The list makes the appended rows as it lays out, after the footer has gone.
        EXPECT_TRUE(testing::until([&] { return testing::shown(h, "member-108"); }));

        // Hiding and showing again keeps the list and sends nothing.
        const auto generation = store.members->generation;
        ASSERT_TRUE(h.click("members-toggle"));
        ASSERT_TRUE(testing::until([&] { return h.find("members-list") == nullptr; }));
        ASSERT_TRUE(h.click("members-toggle"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-108"); }));
        EXPECT_EQ(store.members->generation, generation);

        // A search with spaces around it asks once for the trimmed text; clearing asks for everybody.
        shell.member_input()->edited(QStringLiteral("  basil "), 8);
        ASSERT_TRUE(
            testing::until([&] { return store.members->query == "basil" && listed_all(store, made, 1); }));
        EXPECT_EQ(store.members->generation, generation + 1);
        ASSERT_TRUE(testing::until([&] { return h.find("member-102") == nullptr; }));
        EXPECT_TRUE(testing::shown(h, "member-104"));
        shell.member_input()->edited(QStringLiteral("zz"), 2);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "members-status"); }));
        EXPECT_EQ(h.find("members-status")->property("text").toString(),
                  light ? "Никого не нашли" : "No one found");
        shell.member_input()->edited(QString(), 0);
        ASSERT_TRUE(
            testing::until([&] { return store.members->query.isEmpty() && listed_all(store, made, 6); }));
        EXPECT_TRUE(testing::shown(h, "members-more"));
    }
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell::members_column_tests

namespace wemb::shell::members_column_tests {
namespace {

// Renamed, the user goes by the new name in a group's member list at once, as in the account panel.
TEST(MembersColumnScenario, TheOwnNewNameShowsInTheGroupsMembers) {
    ShellContext context;
    context.people = people::Backend::demo(std::make_shared<people::DemoData>());
    testing::DemoWindow shown(true, context);
    ASSERT_TRUE(shown.shell);
    Shell &shell = *shown.shell;
    auto &h = shown.h;
    ASSERT_TRUE(testing::until([&] { return shell.own_id() != 0 && shell.people()->account().has_value(); }));
    ASSERT_TRUE(testing::open_group(shown));
    if (!shell.members_shown) {
        ASSERT_TRUE(h.click("members-toggle"));
    }
    const QString own = QStringLiteral("member-%1").arg(shell.own_id());
    ASSERT_TRUE(testing::until([&] { return testing::shown(h, own); }));

    bool renamed = false;
    shell.watch(shell.people()->rename(QStringLiteral("Дёма")),
                std::function<void(people::Pending<void>::Outcome)>([&](auto) { renamed = true; }));
    ASSERT_TRUE(testing::until([&] { return renamed && shell.people()->account()->full_name == "Дёма"; }));
    const auto line = [&] {
        for (const auto &l : group::Groups::of(shell).column_plan().lines)
            if (l.id == own)
                return l.text;
        return QString();
    };
    ASSERT_TRUE(testing::until([&] { return line() == "Дёма"; })) << line().toStdString();
    ASSERT_TRUE(testing::until([&] {
        for (auto *item : h.find(own)->findChildren<QQuickItem *>())
            if (item->property("text").toString() == "Дёма")
                return true;
        return false;
    }));
    h.screenshot("members-column-own-new-name");
}

// The members button shows what it says: over an open thread the first click closes the thread and shows
// the members, the next hides them and the one after shows them again; where the window is too narrow for
// the members to come by themselves, the button stays in the header and brings them.
TEST(MembersColumnScenario, TheMembersButtonShowsThemOverAThreadAndInANarrowWindow) {
    testing::Demo demo;
    {
        testing::DemoWindow shown(demo, true);
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        auto column = [&] { return Column(shell.column()); };
        shell.open_community(401);
        ASSERT_TRUE(testing::until([&] { return store.community && store.community->section(413); }));
        shell.open_section(413);
        ASSERT_TRUE(testing::until([&] { return store.lists.history_chat == 413; }));
        threads::Threads::of(shell).open_thread(413, 951);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "thread-column"); }));
        ASSERT_EQ(column(), Column::Thread);

        ASSERT_TRUE(h.click("members-toggle"));
        EXPECT_EQ(column(), Column::Members) << "one click shows the members";
        EXPECT_FALSE(store.thread);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "members-list"); }));
        ASSERT_TRUE(h.click("members-toggle"));
        EXPECT_EQ(column(), Column::None);
        ASSERT_TRUE(h.click("members-toggle"));
        EXPECT_EQ(column(), Column::Members);

        // A thread opened over the members gives way to them again, and closing it shows them at once.
        threads::Threads::of(shell).open_thread(413, 951);
        ASSERT_TRUE(testing::until([&] { return column() == Column::Thread; }));
        threads::Threads::of(shell).close_thread();
        EXPECT_EQ(column(), Column::Members);
    }
    {
        testing::DemoWindow shown(demo, true, {}, QSize(960, 720));
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        ASSERT_TRUE(testing::open_group(shown));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "members-toggle"); }));
        EXPECT_EQ(Column(shell.column()), Column::None) << "no room for the members by themselves";
        ASSERT_TRUE(h.click("members-toggle"));
        EXPECT_EQ(Column(shell.column()), Column::Members);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "member-101"); }));
        testing::settle();
        h.park_pointer();
        h.screenshot("members-column-narrow");
        ASSERT_TRUE(h.click("members-toggle"));
        EXPECT_EQ(Column(shell.column()), Column::None);
    }
}

// A hostile server's pages of ten thousand members: the column takes a page up to its bound, draws only
// the rows in sight, and the next page merges within the turn's bound; the list stops at what it keeps.
TEST(MembersColumnScenario, PagesOfTenThousandMembersStayBounded) {
    namespace v1 = wemb_proto::v1;
    using testing::Json;
    using testing::hostile::longest_turn_until;
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        testing::hostile::Scripted s(light);
        Json batch = testing::connected(kMe, Json::array());
        batch["conversations"] = Json::array(
            {{{"reset", Json::array({testing::chat_row(300, "Поток", 0, {{"kind", "group"}})})}}});
        s.feed(batch);
        s.shown.shell.open_chat(300);
        auto &h = s.h();
        if (!s.shown.shell.members_shown) {
            ASSERT_TRUE(h.click("members-toggle"));
        }
        const auto is_page = [](const v1::ClientFrame &f) { return f.has_group_members(); };
        ASSERT_TRUE(testing::until([&] {
            return std::any_of(s.core().requests.begin(), s.core().requests.end(),
                               [&](const auto &r) { return is_page(r.frame); });
        }));
        const double before = testing::hostile::resident_mib();
        double turn = wemb_bench::thread_cpu_seconds();
        ASSERT_TRUE(s.answer(is_page, testing::hostile::members_page(1000)));
        double longest = (wemb_bench::thread_cpu_seconds() - turn) * 1000.0;
        longest = std::max(longest, longest_turn_until([&] { return testing::shown(h, "member-1001"); },
                                                       std::chrono::seconds(30)));
        ASSERT_EQ(s.store().members->list.size(), store::kMembersPage);
        EXPECT_LT(h.find_all("member-").size(), 60) << "only the rows in sight are made";
        EXPECT_LT(longest, 400) << "ms of one turn of the UI thread";
        h.park_pointer();
        h.screenshot(QStringLiteral("members-column-hostile-") + (light ? "light-ru" : "dark-en"));

        // The next page through the footer's button, at the list's end.
        QQuickItem *list = h.find("members");
        ASSERT_NE(list, nullptr);
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "members-more"); }));
        EXPECT_EQ(h.find("members-more")->property("text").toString(), light ? "Показать ещё" : "Show More");
        ASSERT_TRUE(h.click("members-more"));
        ASSERT_TRUE(testing::until([&] {
            return std::any_of(s.core().requests.begin(), s.core().requests.end(), [&](const auto &r) {
                return is_page(r.frame) && r.frame.group_members().has_cursor();
            });
        }));
        turn = wemb_bench::thread_cpu_seconds();
        ASSERT_TRUE(s.answer(is_page, testing::hostile::members_page(1100)));
        longest = (wemb_bench::thread_cpu_seconds() - turn) * 1000.0;
        for (int frame = 0; frame < 3; ++frame) {
            turn = wemb_bench::thread_cpu_seconds();
            h.window().grabWindow();
            QCoreApplication::processEvents();
            longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
        }
        EXPECT_EQ(s.store().members->list.size(), store::kMembersPage + 100) << "repeats are listed once";
        EXPECT_LT(longest, 400) << "ms of one turn of the UI thread";
        EXPECT_LT(testing::hostile::resident_mib() - before, 200) << "MiB the window grew by";
    }
}

} // namespace
} // namespace wemb::shell::members_column_tests
