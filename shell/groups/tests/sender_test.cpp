// A group message's sender moderation: who may be punished, the term's end and chips, and over the real
// chat core and the demo server a sender restricted for a day, another banned with all their messages,
// and a refused request that keeps the dialog and its choices.
#include "shell/groups/sender_moderation.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"
#include "ui/theme.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::sender_moderation_tests {
namespace {

using namespace std::chrono_literals;
namespace ge = group_exceptions;

TEST(SenderModeration, WhoMayBePunished) {
    auto sender = [](const char *role, bool mine) {
        v1::Member m;
        m.set_id(5);
        m.set_role(role);
        m.set_appointed_by_me(mine);
        return std::optional(m);
    };
    struct Case {
        const char *what;
        bool owner;
        std::int64_t rights;
        std::optional<v1::Member> member;
        bool punish;
    };
    const std::vector<Case> cases{
        {"the owner on a member", true, 0, sender("member", false), true},
        {"a banning admin on a member", false, 64, sender("member", false), true},
        {"an admin without the right on a member", false, 32, sender("member", false), false},
        {"the owner on an admin", true, 0, sender("admin", false), true},
        {"a banning admin on an admin they appointed", false, 64, sender("admin", true), true},
        {"a banning admin on another's admin", false, 64, sender("admin", false), false},
        {"anyone on the owner", true, 255, sender("owner", false), false},
        {"no sender loaded", true, 255, std::nullopt, false},
    };
    for (const auto &c : cases) {
        moderation::Target t;
        t.owner = c.owner;
        t.rights = c.rights;
        EXPECT_EQ(moderation::can_punish(t, c.member), c.punish) << c.what;
    }
}

TEST(SenderModeration, TermsEndAndTheirChips) {
    const std::int64_t now = 1'700'000'000;
    EXPECT_EQ(ge::until(ge::Forever{}, now), std::nullopt);
    EXPECT_EQ(ge::until(ge::Until{5}, now), 5u) << "a past end stays";
    EXPECT_EQ(ge::until(ge::For{86400}, now), std::uint32_t(now + 86400));
    EXPECT_EQ(ge::until(ge::For{86400}, 4'294'967'000), std::nullopt) << "beyond 32 bits";
    EXPECT_EQ(ge::until(ge::For{-10}, 5), std::nullopt);
    EXPECT_EQ(ge::until(ge::For{std::numeric_limits<std::int64_t>::max()}, now), std::nullopt);

    auto selected = [&](const ge::TermValue &term) {
        QStringList out;
        for (const auto &c : ge::chips(term, now))
            if (c.selected)
                out << c.id;
        return out;
    };
    EXPECT_EQ(selected(ge::Forever{}), (QStringList{"term-0"}));
    EXPECT_EQ(selected(ge::For{604800}), (QStringList{"term-604800"}));
    EXPECT_EQ(selected(ge::For{77}), QStringList{});
    EXPECT_EQ(selected(ge::Until{std::uint32_t(now + 3600)}), (QStringList{"term-own"}));
    const auto chips = ge::chips(ge::Forever{}, now);
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_EQ(chips[4].label, "Выбрать дату");
    // An end later today: only the clock time, without the leading "до ".
    const auto today = ge::chips(ge::Until{std::uint32_t(now + 60)}, now);
    EXPECT_FALSE(today[4].label.startsWith("до ")) << today[4].label.toStdString();
    EXPECT_FALSE(today[4].label.isEmpty());

    // The own date: the picker proposes tomorrow at this time, or the chosen end; its moment is kept.
    std::int64_t proposed = 0;
    ge::Term term([&] { return now; },
                  [&](std::int64_t first, std::function<void(std::uint32_t)> chosen) {
                      proposed = first;
                      chosen(std::uint32_t(now + 7200));
                  });
    const int own = int(ge::TERMS.size());
    term.pick(own);
    EXPECT_EQ(proposed, now + 86400);
    EXPECT_EQ(term.value, ge::TermValue{ge::Until{std::uint32_t(now + 7200)}});
    term.pick(own);
    EXPECT_EQ(proposed, now + 7200);
    term.pick(3);
    EXPECT_EQ(term.value, ge::TermValue{ge::Forever{}});
    term.pick(2);
    EXPECT_EQ(term.ends(), std::uint32_t(now + 2592000));
    // A number past the row picks nothing, nor asks for a moment.
    proposed = 0;
    for (const int stray : {-1, own + 1})
        term.pick(stray);
    EXPECT_EQ(term.ends(), std::uint32_t(now + 2592000));
    EXPECT_EQ(proposed, 0);
}

bool has_message(store::Store &store, std::int64_t id) {
    return std::any_of(store.lists.messages.begin(), store.lists.messages.end(),
                       [&](const store::Message &m) { return m.id == id; });
}

TEST(SenderModerationScenario, DemoRestrictsBansAndDeletesTheOwnersMessageAlone) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        ASSERT_TRUE(testing::until([&] { return store.lists.find_chat(kGroup) != nullptr; }));
        shell.open_chat(kGroup);
        ASSERT_TRUE(testing::until([&] { return has_message(store, 861); }));
        auto &actions = messages::MessageActions::of(shell);
        auto open = [&](std::int64_t message) {
            if (actions.menu(message).isEmpty())
                return false;
            actions.chosen(messages::Action::Delete);
            return testing::until([&] { return testing::shown(h, "moderate-delete"); }) &&
                   testing::until([&] { return h.find("moderate-delete")->isEnabled(); });
        };
        auto entity = [&] {
            return ui::RootItem::of(&h.window())
                ->dialogs()
                ->top()
                ->property("moderation")
                .value<moderation::Moderation *>();
        };

        // Rowan's message: a restriction for a day that keeps only adding members.
        ASSERT_TRUE(open(861));
        auto *m = entity();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kept_rights, 6) << "the group's 7 without writing";
        ASSERT_TRUE(testing::reveal(h, "moderation", "moderate-punish"));
        ASSERT_TRUE(h.click("moderate-punish"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "moderate-restrict"); }));
        ASSERT_TRUE(testing::reveal(h, "moderation", "moderate-restrict"));
        ASSERT_TRUE(h.click("moderate-restrict"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "moderate-right-2"); }));
        EXPECT_FALSE(h.find("moderate-right-8")->isEnabled()) << "the group does not grant pinning";
        ASSERT_TRUE(testing::reveal(h, "moderation", "term-86400"));
        ASSERT_TRUE(h.click("term-86400"));
        ASSERT_TRUE(testing::until([&] { return h.find("term-86400")->property("selected").toBool(); }));
        h.park_pointer();
        h.screenshot(light ? "sender-moderation-ru-light" : "sender-moderation-en-dark");
        if (!light) {
            ASSERT_TRUE(h.click("moderate-cancel"));
            ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
            EXPECT_TRUE(has_message(store, 861)) << "cancelling sends nothing";
            continue;
        }
        ASSERT_TRUE(testing::reveal(h, "moderation", "moderate-right-2"));
        ASSERT_TRUE(h.click("moderate-right-2"));
        ASSERT_TRUE(testing::until([&] { return m->kept_rights == 4; }));
        const std::int64_t before = shell.wall_now();
        ASSERT_TRUE(h.click("moderate-delete"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        ASSERT_TRUE(testing::until([&] { return !has_message(store, 861); }));
        std::optional<store::Result<std::vector<v1::RestrictedUser>>> restricted;
        store.group_restricted(kGroup).then(nullptr, [&](auto r) { restricted = std::move(r); });
        ASSERT_TRUE(testing::until([&] { return restricted.has_value(); }));
        ASSERT_TRUE(*restricted);
        ASSERT_EQ((*restricted)->size(), 1u);
        EXPECT_EQ((*restricted)->front().id(), 102);
        EXPECT_EQ((*restricted)->front().rights(), 4);
        EXPECT_GE(std::int64_t((*restricted)->front().until()), before + 86400);

        // Basil's: everything he wrote goes, and he is banned for good.
        ASSERT_TRUE(open(862));
        ASSERT_TRUE(testing::reveal(h, "moderation", "moderate-all"));
        ASSERT_TRUE(h.click("moderate-all"));
        ASSERT_TRUE(testing::until([&] { return entity()->delete_all; }));
        EXPECT_EQ(h.find("moderate-delete")->property("text").toString(), "Удалить все сообщения");
        ASSERT_TRUE(testing::reveal(h, "moderation", "moderate-punish"));
        ASSERT_TRUE(h.click("moderate-punish"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "term-0"); }));
        EXPECT_TRUE(h.find("moderate-ban")->property("selected").toBool());
        EXPECT_EQ(h.find("moderate-term-note")->property("text").toString(), "Действует, пока не снимут.");
        ASSERT_TRUE(h.click("moderate-delete"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        std::optional<store::Result<std::vector<v1::BannedUser>>> banned;
        store.group_banned(kGroup).then(nullptr, [&](auto r) { banned = std::move(r); });
        ASSERT_TRUE(testing::until([&] { return banned.has_value(); }));
        ASSERT_TRUE(*banned);
        ASSERT_EQ((*banned)->size(), 1u);
        EXPECT_EQ((*banned)->front().id(), 104);
        EXPECT_FALSE((*banned)->front().has_until());

        // The owner's message: neither punishment nor deleting all is offered, and the one message goes.
        ASSERT_TRUE(open(865));
        EXPECT_FALSE(testing::shown(h, "moderate-punish"));
        EXPECT_FALSE(testing::shown(h, "moderate-all"));
        EXPECT_TRUE(testing::shown(h, "moderate-owner-note"));
        entity()->set_delete_all(true);
        EXPECT_FALSE(entity()->delete_all) << "not even from C++";
        EXPECT_EQ(h.find("moderate-delete")->property("text").toString(), "Удалить");
        ASSERT_TRUE(h.click("moderate-delete"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 0; }));
        ASSERT_TRUE(testing::until([&] { return !has_message(store, 865); }));
        EXPECT_TRUE(testing::toasts(h).isEmpty());
    }
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell::sender_moderation_tests
