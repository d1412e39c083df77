// What a link preview shows and offers, and who the invite dialog lists.
#include "shell/communities/inviting.hpp"
#include "shell/communities/join.hpp"

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using join::Preview;

// Without a kind the field stays unset, which the cases below expect to read as a group. The three
// flags are independent, so a case can set several at once and show which one wins.
v1::InvitePreview invite(std::optional<std::string> kind, bool member, bool approval, bool requested) {
    v1::InvitePreview p;
    p.set_conversation_id(77);
    p.set_title("Кружок");
    p.set_member_count(12);
    if (kind)
        p.set_kind(*kind);
    p.set_member(member);
    p.set_requires_approval(approval);
    p.set_requested(requested);
    return p;
}

// The cases fix an order of precedence: membership comes first, then a request already sent, then
// the need for approval, then plain joining. The community member has all three flags set and
// still gets only "open", with no note.
TEST(LinkPreview, TheOneFittingActionAndItsNote) {
    struct Case {
        const char *what;
        Preview preview;
        // A request made from this view, which the loaded preview doesn't know of. Either this or
        // the preview's own flag is enough to offer cancelling.
        bool requested_here;
        // Given to action_of() alone, so the note can't depend on it. While busy, the label
        // changes to "Вступаем…" but the action stays "join".
        bool busy;
        join::Action action;
        QString note;
        // Channels keep the group wording in the action, so this flag is what tells them apart
        // from groups.
        bool channel;
    };
    v1::SpacePreview space;
    space.set_space_id(403);
    space.set_kind("community");
    // A separate copy, so changing its kind leaves the community preview above untouched.
    v1::SpacePreview channel = space;
    channel.set_kind("channel");
    const Case cases[] = {
        {"a member of a group",
         invite(std::nullopt, true, false, false),
         false,
         false,
         {"open", "Открыть группу"},
         "",
         false},
        {"a member of a community",
         invite("community", true, true, true),
         false,
         false,
         {"open", "Открыть сообщество"},
         "",
         false},
        {"approval needed",
         invite(std::nullopt, false, true, false),
         false,
         false,
         {"join", "Подать заявку"},
         "Администраторы группы рассмотрят заявку.",
         false},
        {"approval in a community",
         invite("community", false, true, false),
         false,
         false,
         {"join", "Подать заявку"},
         "Модераторы сообщества рассмотрят заявку.",
         false},
        {"requested before",
         invite(std::nullopt, false, true, true),
         false,
         false,
         {"cancel-request", "Отменить заявку"},
         "Заявка отправлена. Вас добавят, когда администратор её одобрит.",
         false},
        {"requested here",
         invite(std::nullopt, false, true, false),
         true,
         false,
         {"cancel-request", "Отменить заявку"},
         "Заявка отправлена. Вас добавят, когда администратор её одобрит.",
         false},
        {"joining", invite(std::nullopt, false, false, false), false, true, {"join", "Вступаем…"}, "", false},
        {"a group",
         invite(std::nullopt, false, false, false),
         false,
         false,
         {"join", "Вступить в группу"},
         "",
         false},
        {"a community by name", space, false, false, {"join", "Вступить в сообщество"}, "", false},
        {"a channel by name", channel, false, false, {"join", "Вступить в группу"}, "", true},
        {"a channel by invitation",
         invite("channel", false, false, false),
         false,
         false,
         {"join", "Вступить в группу"},
         "",
         true},
    };
    for (const auto &c : cases) {
        // The preview and the local request are merged once here, and both the action and the note
        // are worked out from that one result.
        const join::Shown shown = join::shown_of(c.preview, c.requested_here);
        EXPECT_EQ(join::action_of(shown, c.busy), c.action) << c.what;
        EXPECT_EQ(join::note_of(shown), c.note) << c.what;
        EXPECT_EQ(shown.channel, c.channel) << c.what;
    }
}

TEST(LinkPreview, MembersOnlineAddressAndSections) {
    v1::SpacePreview space;
    space.set_space_id(403);
    space.set_kind("community");
    space.set_member_count(12);
    space.set_public_name("wemb_news");
    // Equal to the member count, so a separate online figure would add nothing and the online flag
    // stays off. With 3 of 12 below, both numbers appear.
    space.set_online(12);
    auto shown = join::shown_of(space, false);
    EXPECT_EQ(shown.members, "12 участников") << "everybody online: the count alone";
    EXPECT_FALSE(shown.online);
    EXPECT_EQ(shown.address, "wemb.me/c/wemb_news");
    space.set_online(3);
    shown = join::shown_of(space, false);
    EXPECT_EQ(shown.members, "3 в сети · 12 участников");
    EXPECT_TRUE(shown.online);

    struct Section {
        std::string kind;
        // "Чаты" and "Voice rooms" are dropped from the line just like a missing category. Another
        // name, such as "Учёба", is appended after the dot.
        std::optional<std::string> category;
        // People in a voice room replace its usual caption and turn the last flag on: 2 gives
        // "Сейчас там 2 участника", 0 gives "Голосовая комната".
        int people;
        join::SectionLine line;
    };
    const Section sections[] = {
        {"feed", std::nullopt, 0, {"s", "megaphone", "Объявления", false}},
        {"voice", std::nullopt, 0, {"s", "volume-2", "Голосовая комната", false}},
        {"voice", std::nullopt, 2, {"s", "volume-2", "Сейчас там 2 участника", true}},
        {"text", "Чаты", 0, {"s", "hash", "Чат", false}},
        {"text", "Voice rooms", 0, {"s", "hash", "Чат", false}},
        {"text", std::nullopt, 0, {"s", "hash", "Чат", false}},
        {"text", "Учёба", 0, {"s", "hash", "Чат · Учёба", false}},
    };
    for (const auto &s : sections) {
        v1::SpacePreviewSection section;
        section.set_name("s");
        section.set_kind(s.kind);
        // Set only when given, so the cases with nullopt test an absent field and not an empty
        // category.
        if (s.category)
            section.set_category(*s.category);
        section.set_voice_people(s.people);
        EXPECT_EQ(join::section_line(section), s.line) << s.kind << s.category.value_or("");
    }
}

TEST(InviteCandidates, PersonalChatsOnlyMatchedByName) {
    auto chat = [](std::int64_t id, QString name, std::optional<std::int64_t> peer, bool group = false,
                   bool saved = false) {
        store::Chat c;
        c.id = id;
        c.name = std::move(name);
        c.peer = peer;
        c.is_group = group;
        c.is_saved = saved;
        // Every chat shares this username, so if usernames were searched, "zed" would find them
        // all instead of none.
        c.username = QStringLiteral("zed");
        return c;
    };
    // Each excluded row isolates a reason: chat 3 has a peer but is the saved one, chat 4 is no
    // group but lacks a peer, and chat 8 has a peer but is a group.
    const std::vector<store::Chat> chats = {chat(1, "Анна", 11),
                                            chat(2, "Группа", std::nullopt, true),
                                            chat(3, "Избранное", 7, false, true),
                                            chat(4, "Без собеседника", std::nullopt),
                                            chat(5, "Борис", 15),
                                            chat(8, "Группа с peer", 18, true)};
    const std::vector<store::Chat> archived = {chat(6, "Анатолий", 16)};
    auto ids = [&](const QString &query) {
        std::vector<std::int64_t> out;
        // Reading the peer without a check relies on candidates() returning only chats that have
        // one; chats 2 and 4 don't.
        for (const auto *c : invites::candidates(chats, archived, query))
            out.push_back(*c->peer);
        return out;
    };
    EXPECT_EQ(ids("   "), (std::vector<std::int64_t>{11, 15, 16})) << "the archive comes last";
    // "Избранное" also contains these letters, but the saved chat stays out whatever the query.
    // "Анатолий" shows that the archive is filtered by the same query.
    EXPECT_EQ(ids(" АН "), (std::vector<std::int64_t>{11, 16})) << "case and spaces do not matter";
    EXPECT_EQ(ids("zed"), (std::vector<std::int64_t>{})) << "the username is not matched";
}

} // namespace
} // namespace wemb::shell
