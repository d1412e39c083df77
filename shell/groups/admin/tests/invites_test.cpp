// A group's invite links and join requests: a link's status line and address, the split of a load, and
// over the real chat core and the demo server a link made, edited, copied, revoked and deleted, who
// joined by it, and join requests approved and declined.
#include "shell/groups/admin/invites.hpp"
#include "shell/groups/groups.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell::group_invites_tests {
namespace {

namespace gi = group_invites;

v1::InviteLink link(std::int64_t id, bool primary = false, bool revoked = false) {
    v1::InviteLink l;
    l.set_id(id);
    l.set_url("https://https://wemb.example/join/" + std::to_string(id));
    l.set_primary(primary);
    l.set_revoked(revoked);
    return l;
}

TEST(GroupInvites, StatusLinesAndAddresses) {
    const std::int64_t now = 1'700'000'000;
    struct Case {
        const char *what;
        std::optional<std::uint32_t> expires;
        std::optional<std::int32_t> limit;
        std::int32_t count;
        std::int32_t pending;
        bool revoked;
        const char *status;
    };
    const std::vector<Case> cases{
        {"revoked and expired", std::uint32_t(now - 5), std::nullopt, 0, 0, true, "Отозвана"},
        {"expiring now", std::uint32_t(now), std::nullopt, 0, 0, false, "Срок истёк"},
        {"full", std::nullopt, 5, 5, 0, false, "Места закончились"},
        {"partly used", std::nullopt, 5, 3, 0, false, "3 из 5 вступили"},
        {"a limit of 0 is none", std::nullopt, 0, 0, 0, false, "Пока никто не вступил"},
        {"a negative limit is none", std::nullopt, -1, 21, 0, false, "21 человек вступил"},
        {"two", std::nullopt, std::nullopt, 22, 0, false, "22 человека вступили"},
        {"eleven", std::nullopt, std::nullopt, 11, 1, false, "11 человек вступили · 1 заявка"},
        {"a hundred and twelve", std::nullopt, std::nullopt, 112, 3, false,
         "112 человек вступили · 3 заявки"},
        {"with an end", std::uint32_t(now + 600), std::nullopt, 0, 5, false, nullptr},
    };
    for (const auto &c : cases) {
        v1::InviteLink l = link(1);
        if (c.expires)
            l.set_expires_at(*c.expires);
        if (c.limit)
            l.set_usage_limit(*c.limit);
        l.set_usage_count(c.count);
        l.set_pending(c.pending);
        l.set_revoked(c.revoked);
        if (c.status != nullptr) {
            EXPECT_EQ(gi::status(l, now), c.status) << c.what;
        } else {
            EXPECT_TRUE(gi::status(l, now).startsWith("Пока никто не вступил · 5 заявок · действует до "))
                << gi::status(l, now).toStdString();
        }
    }
    EXPECT_EQ(gi::shown_url("https://https://wemb.example/j"), "wemb.example/j");
    EXPECT_EQ(gi::shown_url("wemb.example/j"), "wemb.example/j");
    auto titled = link(2);
    EXPECT_EQ(gi::link_row(titled, now).line, "wemb.example/join/2") << "no title: the address";
    titled.set_title("Первокурсники");
    EXPECT_EQ(gi::link_row(titled, now).line, "Первокурсники");

    // Who manages links: the owner, or an admin who may add members.
    store::Chat chat;
    EXPECT_FALSE(gi::can_manage(nullptr));
    chat.is_admin = true;
    chat.rights = 16;
    EXPECT_FALSE(gi::can_manage(&chat));
    chat.rights = 4;
    EXPECT_TRUE(gi::can_manage(&chat));
    chat.is_admin = false;
    chat.is_owner = true;
    chat.rights = 0;
    EXPECT_TRUE(gi::can_manage(&chat));
}

TEST(GroupInvites, ALoadSplitsTheLinksAndAFailedOneKeepsThem) {
    testing::OfflineWindow shown;
    gi::Links links(shown.shell, 5, true);
    links.took(
        std::vector<v1::InviteLink>{link(1), link(2, true, true), link(3, true), link(4, true), link(5)},
        std::vector<v1::InviteLink>{link(2, true, true)});
    ASSERT_TRUE(links.main_link);
    EXPECT_EQ(links.main_link->id(), 3) << "the first active main link; a revoked one does not count";
    ASSERT_EQ(links.extra_links.size(), 2u) << "the second main link is shown nowhere";
    EXPECT_EQ(links.extra_links[0].id(), 1);
    EXPECT_EQ(links.extra_links[1].id(), 5);
    EXPECT_EQ(links.revoked_links.size(), 1u);
    EXPECT_EQ(links.state(), gi::Links::State::Ready);

    // A failed reload keeps the lists; a failed revoked list is its text, not "none".
    links.took(std::unexpected(QStringLiteral("Не удалось загрузить ссылки")), std::nullopt);
    EXPECT_EQ(links.state(), gi::Links::State::Ready);
    EXPECT_EQ(links.failure_text(), "Не удалось загрузить ссылки");
    EXPECT_EQ(links.extra_links.size(), 2u);
    links.took(std::vector<v1::InviteLink>{link(3, true)}, std::unexpected(QStringLiteral("Нет соединения")));
    EXPECT_TRUE(links.revoked_links.empty());
    EXPECT_EQ(links.revoked_failure(), "Нет соединения");
    EXPECT_TRUE(links.failure_text().isEmpty());
}

std::optional<std::vector<v1::InviteLink>> links_of(store::Store &store, bool revoked) {
    // Held apart from this frame, so that an answer after a give-up lands nowhere harmful.
    auto got = std::make_shared<std::optional<store::Result<std::vector<v1::InviteLink>>>>();
    store.invite_links(kGroup, revoked).then(nullptr, [got](auto r) { *got = std::move(r); });
    if (!testing::until([&] { return got->has_value(); }) || !**got)
        return std::nullopt;
    return ***got;
}

TEST(GroupInvitesScenario, DemoMakesEditsRevokesAndDeletesALinkAndAnswersRequests) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        auto &h = shown.h;
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::open_group(shown));

        // The group had no main link: the dialog asks for one and shows it; the copy is the server's.
        ASSERT_TRUE(testing::choose_group_entry(h, "group-links"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "link-copy-main"); }));
        auto *links = testing::top_dialog(h)->property("links").value<gi::Links *>();
        ASSERT_NE(links, nullptr);
        ASSERT_TRUE(links->main_link);
        EXPECT_TRUE(links->can_manage);
        ASSERT_TRUE(h.click("link-copy-main"));
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), links->main_link->url());
        ASSERT_TRUE(testing::until(
            [&] { return testing::toasts(h).contains(light ? "Ссылка скопирована" : "Link copied"); }));

        // A new link with approval, a trimmed title, a day's term.
        ASSERT_TRUE(h.click("link-create"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "link-save"); }));
        auto *draft = testing::top_dialog(h)->property("draft").value<gi::Draft *>();
        ASSERT_NE(draft, nullptr);
        EXPECT_TRUE(h.find("link-term-3")->property("selected").toBool());
        EXPECT_TRUE(h.find("link-limit-0")->property("selected").toBool());
        EXPECT_FALSE(testing::shown(h, "link-revoke"));
        const QString title = light ? "  Для первокурсников, кто ещё не вступил  " : " First-years ";
        draft->title_input()->edited(title, int(title.size()));
        ASSERT_TRUE(h.click("link-limit-10"));
        ASSERT_TRUE(h.click("link-approval"));
        ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "link-limit-10"); }));
        ASSERT_TRUE(h.click("link-term-1"));
        const std::int64_t before = shown.shell->wall_now();
        h.park_pointer();
        h.screenshot(light ? "group-link-new-ru-light" : "group-link-new-en-dark");
        ASSERT_TRUE(h.click("link-save"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1 && links->extra_links.size() == 1; }));
        const v1::InviteLink made = links->extra_links[0];
        EXPECT_EQ(made.title(), light ? "Для первокурсников, кто ещё не в" : "First-years");
        EXPECT_TRUE(made.requires_approval());
        EXPECT_FALSE(made.has_usage_limit()) << "approval sends no limit";
        EXPECT_GE(std::int64_t(made.expires_at()), before + 86400);
        h.park_pointer();
        h.screenshot(light ? "group-links-ru-light" : "group-links-en-dark");
        const QString row = QStringLiteral("link-%1").arg(made.id());

        if (light) {
            // The join requests: one accepted at once, the rest declined after the confirm.
            ASSERT_TRUE(h.click("links-close"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
            ASSERT_TRUE(testing::choose_group_entry(h, "group-requests"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "request-yes-107"); }));
            auto *requests = testing::top_dialog(h)->property("requests").value<gi::Requests *>();
            ASSERT_NE(requests, nullptr);
            EXPECT_TRUE(testing::shown(h, "requests-all-yes")) << "two requests";
            h.park_pointer();
            h.screenshot("group-requests-ru-light");
            // Declining all asks first; cancelling changes nothing.
            ASSERT_TRUE(h.click("requests-all-no"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-cancel"); }));
            ASSERT_TRUE(h.click("confirm-cancel"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
            EXPECT_TRUE(testing::shown(h, "request-no-105"));
            ASSERT_TRUE(testing::press(h, "request-yes-107"));
            EXPECT_EQ(requests->rows().size(), 1) << "the row goes at once";
            ASSERT_TRUE(testing::until([&] { return !testing::shown(h, "requests-all-yes"); }));
            ASSERT_TRUE(testing::press(h, "request-no-105"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "requests-empty"); }));
            EXPECT_TRUE(testing::shown(h, "links-close"));
            EXPECT_TRUE(testing::toasts(h).filter("Не все приняты").isEmpty()) << "a decline says nothing";
            ASSERT_TRUE(h.click("links-close"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));

            // The accepted member joined by the approval link: its editor lists them.
            ASSERT_TRUE(testing::choose_group_entry(h, "group-links"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, row); }));
            links = testing::top_dialog(h)->property("links").value<gi::Links *>();
            ASSERT_TRUE(testing::press(h, row));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "group-person-107"); }));
            draft = testing::top_dialog(h)->property("draft").value<gi::Draft *>();
            EXPECT_FALSE(h.find("link-term-1")->property("selected").toBool()) << "the link keeps its end";
            h.park_pointer();
            h.screenshot("group-link-joined-ru-light");

            // Editing: approval off and a limit of 50; the end is sent unchanged.
            ASSERT_TRUE(h.click("link-approval"));
            ASSERT_TRUE(testing::until([&] { return testing::shown(h, "link-limit-50"); }));
            ASSERT_TRUE(h.click("link-limit-50"));
            ASSERT_TRUE(h.click("link-save"));
            ASSERT_TRUE(testing::until([&] {
                return shown.dialogs() == 1 && links->extra_links.size() == 1 &&
                       links->extra_links[0].usage_limit() == 50;
            }));
            EXPECT_EQ(links->extra_links[0].expires_at(), made.expires_at());
            EXPECT_FALSE(links->extra_links[0].requires_approval());
        }

        // Revoking from the editor closes both dialogs; the link moves to the revoked ones and goes.
        ASSERT_TRUE(testing::press(h, row));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "link-revoke"); }));
        ASSERT_TRUE(h.click("link-revoke"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1 && links->revoked_links.size() == 1; }));
        EXPECT_TRUE(links->extra_links.empty());
        ASSERT_TRUE(testing::reveal(h, "links", "links-delete-revoked"));
        h.park_pointer();
        h.screenshot(light ? "group-links-revoked-ru-light" : "group-links-revoked-en-dark");
        ASSERT_TRUE(testing::press(h, QStringLiteral("link-delete-%1").arg(made.id())));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return links->revoked_links.empty(); }));
        EXPECT_FALSE(testing::shown(h, "links-delete-revoked"));
        EXPECT_EQ(links_of(store, true).value_or(std::vector<v1::InviteLink>(1)).size(), 0u)
            << "none, and not a failure";
        ASSERT_TRUE(h.click("links-close"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
    }
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell::group_invites_tests
