// The message menu's entries for each kind of message, chat and right; the chat's allowances behind
// them; the link that is copied.
#include "model/store.hpp"
#include "shell/messages/message_menu.hpp"
#include "shell/tests/support.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::messages {
namespace {

// The entries as words: their names in order, "~" before a disabled one, "|" for the separator. Each
// entry's name is the name of the action it hands back ("copy-text", CopyText).
std::string spelled(const std::vector<MenuEntry> &entries) {
    // Besides spelling the entries, this checks each id against its action, so every case in the
    // table below also tests that pairing.
    std::string out;
    for (const auto &e : entries) {
        if (!out.empty())
            out += ' ';
        if (e.kind == MenuEntry::Kind::Separator) {
            // A separator is skipped before the id is cut, since `sliced` requires an id at least
            // as long as "entry-".
            out += '|';
            continue;
        }
        const QString name = e.id.sliced(QStringLiteral("entry-").size());
        // `valueToKey` returns null for a value the enum does not have; the empty string used then
        // makes the comparison fail instead of crashing.
        const char *key = QMetaEnum::fromType<messages::Action>().valueToKey(e.action);
        // "copy-text" loses its hyphen and "CopyText" its capitals, and both become "copytext".
        // `remove` changes the string in place, hence the copy: `name` is still needed with its
        // hyphens.
        EXPECT_EQ(QString(name).remove(u'-'), QString::fromLatin1(key ? key : "").toLower())
            << e.id.toStdString();
        out += (e.enabled ? "" : "~") + name.toStdString();
    }
    return out;
}

// The id is not zero, so the message counts as sent; sender 9 is somebody other than user 7 of the
// last test.
store::Message text_message(const char *text) {
    store::Message m;
    m.id = 5;
    m.sender_id = 9;
    m.text = QString::fromUtf8(text);
    return m;
}

store::Connection features(std::vector<std::string> list) {
    store::Connection c;
    c.features = std::move(list);
    return c;
}

TEST(MessageMenu, EntriesFollowTheMessageTheChatAndTheServer) {
    store::Message photo = text_message("");
    photo.photo = store::Photo{std::nullopt, std::nullopt, QStringLiteral("p1")};
    store::Message captioned = photo;
    captioned.text = QStringLiteral("подпись");
    store::Message file = text_message("");
    file.file_card = store::FileCard{};
    store::Message poll = text_message("");
    poll.poll = store::Poll{};
    // Showing its voters takes "forward" out of the menu, a vote cast adds "retract-vote", and the
    // right to close adds "close-poll".
    poll.poll->anonymous = false;
    poll.poll->voted = true;
    poll.poll->can_close = true;
    // The copy keeps `voted`, so the missing "retract-vote" is due to the quiz alone. Being
    // anonymous, it may be forwarded again.
    store::Message quiz = poll;
    quiz.poll->quiz = true;
    quiz.poll->anonymous = true;
    store::Message pending = text_message("ещё в пути");
    // Id 0 marks a message the server has not confirmed; its menu has no "forward".
    pending.id = 0;
    store::Message linked = text_message("");
    // The text is empty, so the address can come from the card alone: "copy-link" appears while
    // "copy-text" is disabled.
    linked.link_card = store::LinkCard{QStringLiteral("https://example.org"), {}, {}, {}, {}};
    store::Message call = text_message("");
    call.service = service::Service{};
    call.service->type = "call";
    store::Message sticker = text_message("🎉");
    sticker.sticker = store::Sticker{};
    store::Message forwarded = text_message("переслано");
    forwarded.forward = store::Forward{};

    MenuContext everything;
    // The second value says whether the message is pinned already: false gives "pin", true gives
    // "unpin". In the same way `MayCreate` gives "new-thread" and `Existing` gives "open-thread".
    everything.pin_target = std::pair{store::Chat{}, false};
    everything.thread = ThreadState::MayCreate;
    everything.can_report = true;
    everything.can_see_readers = true;
    everything.can_select = true;
    MenuContext pinned_thread;
    pinned_thread.pin_target = std::pair{store::Chat{}, true};
    pinned_thread.thread = ThreadState::Existing;

    // `context` holds what the chat allows, `features` what the server offers, and `ready` whether
    // the picture has loaded. `menu_entries` takes them all as arguments, so these cases need no
    // store.
    struct Case {
        const char *what;
        store::Message message;
        bool mine;
        MenuContext context;
        std::vector<std::string> features;
        bool ready;
        std::string entries;
    };
    // Neighbouring cases differ in little, so a failure points at its rule. The same photo, for
    // example, has "copy-picture" and "sticker" when ready, but "~copy-picture" and no "sticker"
    // while loading.
    const std::vector<Case> cases = {
        {"another's text, no features",
         text_message("привет"),
         false,
         {},
         {},
         false,
         "reply copy-text forward | delete"},
        {"own text with quotes",
         text_message("привет"),
         true,
         {},
         {"quotes"},
         false,
         "reply reply-elsewhere quote edit copy-text forward | delete"},
        {"quotes but no text",
         file,
         false,
         {},
         {"quotes"},
         false,
         "reply reply-elsewhere ~copy-text forward save | delete"},
        {"a ready photo without caption",
         photo,
         false,
         {},
         {"sticker_sets"},
         true,
         "reply copy-picture forward sticker save | delete"},
        {"a photo still loading",
         photo,
         false,
         {},
         {"sticker_sets"},
         false,
         "reply ~copy-picture forward save | delete"},
        {"a ready photo with caption",
         captioned,
         false,
         {},
         {},
         true,
         "reply copy-picture copy-text forward save | delete"},
        {"own voted poll that shows voters",
         poll,
         true,
         {},
         {},
         false,
         "reply ~copy-text retract-vote close-poll | delete"},
        {"a quiz never takes a vote back",
         quiz,
         false,
         {},
         {},
         false,
         "reply ~copy-text forward close-poll | delete"},
        {"a message on its way", pending, true, {}, {}, false, "reply edit copy-text | delete"},
        {"an own call record", call, true, {}, {}, false, "reply ~copy-text forward | delete"},
        {"an own sticker, its emoji no words",
         sticker,
         true,
         {},
         {"quotes"},
         false,
         "reply reply-elsewhere forward | delete"},
        {"an own forwarded message, its words another's",
         forwarded,
         true,
         {},
         {},
         false,
         "reply copy-text forward | delete"},
        {"only a preview card's link",
         linked,
         false,
         {},
         {},
         false,
         "reply ~copy-text copy-link forward | delete"},
        {"every allowance",
         text_message("привет"),
         false,
         everything,
         {},
         false,
         "reply copy-text forward pin new-thread report readers select | delete"},
        {"pinned, with a thread",
         text_message("привет"),
         false,
         pinned_thread,
         {},
         false,
         "reply copy-text forward unpin open-thread | delete"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spelled(menu_entries(c.message, c.mine, c.context, features(c.features), c.ready)),
                  c.entries)
            << c.what;

    // Labels that depend on the message; the delete entry is the danger one.
    const auto quiz_entries = menu_entries(quiz, false, {}, features({}), false);
    // Index 3 is "close-poll" in both menus: the quiz has reply, copy-text and forward before it,
    // the user's own poll has reply, copy-text and retract-vote.
    EXPECT_EQ(quiz_entries[3].text, "Завершить викторину");
    EXPECT_EQ(menu_entries(poll, true, {}, features({}), false)[3].text, "Завершить опрос");
    EXPECT_EQ(quiz_entries.back().kind, MenuEntry::Kind::Destructive);
    EXPECT_EQ(quiz_entries.back().text, "Удалить");
}

TEST(MessageMenu, TheFirstLinkOfTheTextElseTheCard) {
    store::Message m = text_message("см. b.org и a.org");
    // The starts are 10, 6 and 6. The second link wins over the first by its smaller start, and
    // the third, being equal, does not displace it; the order of the list matters only between
    // equals.
    m.formatting.links = {{"http://b.org", std::nullopt, 10, 15},
                          {"http://a.org", std::nullopt, 6, 11},
                          {"http://c.org", std::nullopt, 6, 11}};
    m.link_card = store::LinkCard{QStringLiteral("https://card.org"), {}, {}, {}, {}};
    EXPECT_EQ(first_link(m), "http://a.org") << "the smallest start, the first of equal ones";
    // The card's address is used only when the text has no links at all.
    m.formatting.links.clear();
    EXPECT_EQ(first_link(m), "https://card.org");
    m.link_card.reset();
    EXPECT_EQ(first_link(m), std::nullopt);
}

TEST(MessageMenu, TheOpenChatDecidesPinsModerationReadersAndReports) {
    testing::Offline offline;
    store::Store &store = *offline.store;
    // User 7 is the one whose messages count as own. The features listed are what the report and
    // selection checks in the loop rely on.
    store.lists.connection.user_id = 7;
    store.lists.connection.features = {"reports", "message_selection"};
    auto chat = [](std::int64_t id, bool group, std::int64_t rights, bool blocked) {
        store::Chat c;
        c.id = id;
        c.is_group = group;
        c.rights = rights;
        c.blocked = blocked;
        return c;
    };
    // 0x20 is the right to delete the messages of others. Chats 4 and 5 have 100 and 101 members,
    // one on each side of the limit up to which readers can be seen.
    store::Chat moderated = chat(4, true, 0x20, false);
    moderated.member_count = 100;
    store::Chat crowded = chat(5, true, 0x08, false);
    crowded.member_count = 101;
    // The owner has no rights set, so moderation in chat 6 must come from ownership itself.
    store::Chat owned = chat(6, true, 0, false);
    owned.is_owner = true;
    store::Chat pinned = chat(7, false, 0, true);
    // The pin names message 5, the id `text_message` gives, so the message under test is the
    // pinned one.
    pinned.pinned = store::Pin{5, QStringLiteral("закреп"), false};
    // Differs from chat 7 in its id and `only_me`. Both are blocked, yet a pin the user alone sees
    // can still be taken off.
    store::Chat only_me = pinned;
    only_me.id = 8;
    only_me.pinned->only_me = true;
    store.lists.chats = {chat(1, false, 0, false),
                         chat(2, false, 0, true),
                         chat(3, true, 0x08, true),
                         moderated,
                         crowded,
                         owned,
                         pinned,
                         only_me};

    struct Case {
        std::int64_t chat;
        bool mine;
        bool pin, pinned, moderation, readers;
    };
    // Chats 1 and 2 differ in the block alone, which takes the pin away; in chat 3 it does so
    // despite the right 0x08 that lets chat 5 pin. Chat 4 appears twice: another's message offers
    // moderation, the user's own offers its readers.
    const Case cases[] = {
        {1, false, true, false, false, false},  {2, false, true, false, false, false},
        {3, false, false, false, false, false}, {4, false, false, false, true, false},
        {4, true, false, false, false, true},   {5, true, true, false, false, false},
        {6, false, false, false, true, false},  {7, false, false, true, false, false},
        {8, false, true, true, false, false},
    };
    for (const auto &c : cases) {
        // `menu_context` reads the chat from the store, so the open chat has to be set before each
        // call.
        store.open_chat = c.chat;
        store::Message m = text_message("x");
        m.sender_id = c.mine ? 7 : 9;
        const MenuContext context = menu_context(store, m, c.mine);
        EXPECT_EQ(context.pin_target.has_value(), c.pin) << c.chat;
        // The pair exists only when pinning or unpinning is allowed; reading it without this check
        // would be undefined for the cases that expect none.
        if (context.pin_target) {
            EXPECT_EQ(context.pin_target->second, c.pinned) << c.chat;
        }
        EXPECT_EQ(context.moderation_chat.has_value(), c.moderation) << c.chat << " mine " << c.mine;
        EXPECT_EQ(context.can_see_readers, c.readers) << c.chat << " mine " << c.mine;
        EXPECT_EQ(context.can_report, !c.mine) << c.chat;
        EXPECT_TRUE(context.can_select);
        EXPECT_EQ(context.thread, ThreadState::None);
    }
    // Chat 8 is still open from the last case, where reporting, selecting and unpinning were all
    // offered; the id 0 alone takes them away.
    store::Message pending = text_message("x");
    pending.id = 0;
    const MenuContext none = menu_context(store, pending, false);
    EXPECT_FALSE(none.can_report || none.can_select || none.pin_target || none.moderation_chat);
}

} // namespace
} // namespace wemb::shell::messages
