// Edits, deletions, reactions, pins, listened marks and app cards, on the demo world directly.
#include "demo/operations/links.hpp"
#include "demo/operations/message_family.hpp"
#include "demo/tests/util.hpp"

namespace wemb_demo::testing::ops_message_changes {
namespace {

using operations::Outcome;
using state::Id;
using state::State;

// Takes the frame by value, so a test can pass a temporary or keep its own frame and send it again
// with one field changed. It calls the family's handler directly, without the common entry point.
Outcome changes(State &s, v1::ClientFrame f) {
    return operations::messages::handle_changes(s, f);
}

// A refusal changes nothing and pushes nothing.
void expect_refused(const Outcome &out, const State &before, const State &after, int code,
                    std::string_view text) {
    // Callers may run the operation inside the argument list: it finishes before this body starts,
    // and the state after it is a reference, so the comparison sees the result. The state before
    // must be a copy made earlier.
    expect_refusal(out, before, after, code, text);
    EXPECT_TRUE(same_records(before.messages, after.messages));
    EXPECT_EQ(after.pins, before.pins);
}

v1::ClientFrame edit(Id id, std::string text) {
    v1::ClientFrame f;
    // Sets neither an address for the card nor the flag that closes it, so by default the card
    // depends on the text.
    f.mutable_edit()->set_message_id(id);
    f.mutable_edit()->set_text(std::move(text));
    return f;
}

v1::ClientFrame remove(Id id, bool for_everyone) {
    v1::ClientFrame f;
    // The trailing underscore comes from protobuf, because delete is a C++ keyword.
    f.mutable_delete_()->set_message_id(id);
    f.mutable_delete_()->set_for_everyone(for_everyone);
    return f;
}

v1::ClientFrame remove_many(std::vector<Id> ids, bool for_everyone = false) {
    v1::ClientFrame f;
    // Repeated ids are passed on as they are, which the tests on duplicates and on the limit rely
    // on.
    for (Id id : ids)
        f.mutable_delete_messages()->add_message_ids(id);
    f.mutable_delete_messages()->set_for_everyone(for_everyone);
    return f;
}

v1::ClientFrame react(Id id, std::string emoji, bool active) {
    v1::ClientFrame f;
    f.mutable_react()->set_message_id(id);
    f.mutable_react()->set_emoji(std::move(emoji));
    // The flag is the state wanted afterwards and not a switch, so sending the same frame twice
    // does not undo the reaction.
    f.mutable_react()->set_active(active);
    return f;
}

v1::ClientFrame pin(Id chat, std::optional<Id> id, bool pinned) {
    v1::ClientFrame f;
    f.mutable_pin_message()->set_conversation_id(chat);
    // Without an id the field stays unset. That is refused when pinning but answered when
    // unpinning.
    if (id)
        f.mutable_pin_message()->set_message_id(*id);
    f.mutable_pin_message()->set_pinned(pinned);
    return f;
}

v1::ClientFrame card(Id id, std::optional<std::string> text, std::vector<std::string> turn = {}) {
    v1::ClientFrame f;
    f.mutable_app_card()->set_message_id(id);
    // A missing line and an empty one are different requests, so the field is set only when a text
    // is given.
    if (text)
        f.mutable_app_card()->set_text(*text);
    for (auto &t : turn)
        f.mutable_app_card()->add_turn(t);
    return f;
}

TEST(DemoMessageChanges, EditSetsTextFormattingTimeAndLinkCard) {
    auto s = make_world(quiet_options());
    // Moved away from the starting time, so that the edit time can only match if it was taken from
    // the world's clock.
    s.clock = kClock + 50;
    auto f = edit(902, "  Смотри example.org/events  ");
    f.mutable_edit()->add_entities()->set_type("bold");
    const auto out = changes(s, f);
    ASSERT_TRUE(out.response && out.response->has_edit());
    const auto &m = out.response->edit().message();
    EXPECT_EQ(m.text(), "Смотри example.org/events");
    EXPECT_EQ(m.entities_size(), 1);
    EXPECT_EQ(m.edited_at(), kClock + 50);
    ASSERT_TRUE(m.has_link_preview());
    // The expected card is built with the same functions from the stored text, so the test checks
    // which address was chosen and not how a card looks.
    EXPECT_TRUE(
        wemb_proto::equal(m.link_preview(), operations::link_card(*operations::first_link(m.text()))));
    // The answer and the stored message must agree; changing only the copy in the answer would
    // fail here.
    EXPECT_TRUE(wemb_proto::equal(*s.find_message(902), m));
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].event(), "edited");
    EXPECT_EQ(out.changes[0].conversation_id(), 201);
    EXPECT_TRUE(wemb_proto::equal(out.changes[0].message(), m));

    // The request's own address wins; the closed card clears it; no link and no address: none.
    f = edit(902, "Смотри example.org");
    // Three sources are tried on one frame. This address beats example.org in the text, and the
    // closed flag set next beats them both, although the address is still in the frame.
    f.mutable_edit()->set_link_preview("https://other.example.com/x");
    EXPECT_EQ(changes(s, f).response->edit().message().link_preview().url(),
              operations::link_card("https://other.example.com/x").url());
    f.mutable_edit()->set_no_link_preview(true);
    EXPECT_FALSE(changes(s, f).response->edit().message().has_link_preview());
    EXPECT_FALSE(changes(s, edit(902, "без ссылки")).response->edit().message().has_link_preview());
    EXPECT_TRUE(s.find_message(902)->entities().empty()); // replaced by the empty list
}

TEST(DemoMessageChanges, EditOfAPhotoMayDropItsCaptionAndNeverGetsACard) {
    auto s = make_world(quiet_options());
    // The photo belongs to the other person in the demo world and could not be edited otherwise.
    // Blank text is accepted here because the photo remains, while the same edit of a plain text
    // message is refused.
    s.find_message(904)->set_sender_id(s.me);
    auto out = changes(s, edit(904, "   "));
    ASSERT_TRUE(out.response && out.response->has_edit());
    EXPECT_EQ(s.find_message(904)->text(), "");
    out = changes(s, edit(904, "фото с example.org"));
    ASSERT_TRUE(out.response->has_edit());
    EXPECT_FALSE(s.find_message(904)->has_link_preview());
}

TEST(DemoMessageChanges, EditRefusals) {
    auto s = make_world(quiet_options());
    // Both messages are made the account's own, or made sure to be a forwarded one, so that these
    // rows test the kind of message and not the sender.
    s.find_message(905)->set_sender_id(s.me);                      // an own sticker
    s.find_message(863)->set_forward_sender_name("Rowan Tilbury"); // an own forwarded copy
    // The last row mixes an ordinary space, the wide space U+3000 and a line break: all of it is
    // trimmed, so nothing is left and the text counts as empty.
    struct Case {
        Id id;
        std::string text;
        int code;
        std::string_view error;
    } cases[] = {
        {5555, "x", 404, "Сообщение недоступно."},
        {901, "x", 403, "Изменить можно только своё сообщение."},
        {905, "x", 403, "Изменить можно только своё сообщение."},
        {863, "x", 403, "Изменить можно только своё сообщение."},
        {902, " \u3000\n", 400, "Пустое сообщение."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const auto before = s;
        const auto out = changes(s, edit(c.id, c.text));
        expect_refused(out, before, s, c.code, c.error);
    }
}

TEST(DemoMessageChanges, DeleteOneRemovesTheMessageAndItsPin) {
    auto s = make_world(quiet_options());
    // Each pair holds the message id and whether the pin is for the account only. The pin of 903
    // has to survive when 901 is deleted.
    s.pins[201] = {{903, false}, {901, false}};
    // A copy, since the message is gone from the world after the deletion while the answer still
    // has to carry it.
    const auto stored = *s.find_message(901);
    // Another person's message, for the requester only.
    auto out = changes(s, remove(901, false));
    ASSERT_TRUE(out.response && out.response->has_delete_());
    EXPECT_TRUE(wemb_proto::equal(out.response->delete_().message(), stored));
    EXPECT_EQ(s.find_message(901), nullptr);
    EXPECT_EQ(s.pins[201], (std::vector<std::pair<Id, bool>>{{903, false}}));
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].event(), "deleted");
    EXPECT_EQ(out.changes[0].message_id(), 901);
    EXPECT_FALSE(out.changes[0].has_pts()); // a personal dialog keeps no log of deletions

    // In the group the account is an admin that may delete others' messages; the log records it.
    out = changes(s, remove(861, true));
    ASSERT_TRUE(out.response->has_delete_());
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].kind(), "delete");
    // In a group the deletion is also written to the log, and the change must bear the number of
    // that entry, so that a client can place it in the sequence.
    EXPECT_EQ(out.changes[0].pts(), s.events[206].back().pts());
    EXPECT_EQ(s.find_message(861), nullptr);
    // The chat list no longer shows a deleted last message.
    const Id last = s.find_conversation(206)->last_id();
    out = changes(s, remove(last, true));
    EXPECT_NE(s.find_conversation(206)->last_id(), last);

    // 903 is somebody else's message in a personal dialog. It could be deleted for the account
    // alone, but not for both sides.
    for (auto [id, code, text] :
         {std::tuple<Id, int, std::string_view>{903, 403, "Удалить у всех можно только свои сообщения."},
          {9999, 404, "Сообщение недоступно."}}) {
        const auto before = s;
        expect_refused(changes(s, remove(id, true)), before, s, code, text);
    }
}

TEST(DemoMessageChanges, DeleteManyIsAllOrNothing) {
    auto s = make_world(quiet_options());
    // 903 is named twice and first, yet there are two changes, with 901 ahead of it: the order
    // follows the stored messages and not the request.
    auto out = changes(s, remove_many({903, 903, 901}));
    ASSERT_TRUE(out.response && out.response->has_delete_messages());
    ASSERT_EQ(out.changes.size(), 2u); // stored order, repeats once
    EXPECT_EQ(out.changes[0].message_id(), 901);
    EXPECT_EQ(out.changes[1].message_id(), 903);
    EXPECT_EQ(s.find_message(901), nullptr);
    EXPECT_EQ(s.find_message(903), nullptr);
    EXPECT_EQ(s.find_conversation(201)->last_id(), 906);

    // Round brackets matter: this is 101 copies of 902, whereas braces would make a list of two
    // ids. The limit counts the ids as sent, so the list is too long although it names one
    // message.
    const std::vector<Id> hundred_and_one(101, 902);
    struct Case {
        std::vector<Id> ids;
        bool for_everyone;
        int code;
        std::string_view text;
    } cases[] = {
        {{}, false, 400, "Можно удалить от 1 до 100 сообщений."},
        {hundred_and_one, false, 400, "Можно удалить от 1 до 100 сообщений."},
        {{902, 9999}, false, 404, "Сообщение недоступно."},
        {{902, 904}, true, 403, "Удалить у всех можно только свои сообщения."},
        {{904, 9999}, true, 404, "Сообщение недоступно."}, // every id is looked up before any right
    };
    // In the third row 902 could be deleted, but the unknown 9999 stops the whole request and 902
    // must remain.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ids.size());
        const auto before = s;
        expect_refused(changes(s, remove_many(c.ids, c.for_everyone)), before, s, c.code, c.text);
    }
    const std::vector<Id> hundred(100, 902);
    // Exactly at the limit. It also needs 902 to be there still, which holds because the refusals
    // above removed nothing.
    EXPECT_TRUE(changes(s, remove_many(hundred, true)).response->has_delete_messages());
}

v1::Reaction reaction(std::string emoji, int count, bool me) {
    v1::Reaction r;
    // The count includes the account's own mark when the flag is true.
    r.set_emoji(std::move(emoji));
    r.set_count(count);
    r.set_me(me);
    return r;
}

TEST(DemoMessageChanges, ReactionsAsTheWantedState) {
    using List = std::vector<v1::Reaction>;
    // The account holds at most three marks, and a fourth takes away its first. If "a" had a count
    // of 1, it disappears; with 2 it stays in place as 1 without the own mark. Setting or clearing
    // a held mark puts the emoji at the end if anyone still holds it, so "a" with 2 ends up after
    // "b" even when it is set again.
    struct Case {
        std::string name;
        List before;
        std::string emoji;
        bool active;
        List after;
    } cases[] = {
        {"first", {}, "👍", true, {reaction("👍", 1, true)}},
        {"fourth takes the own mark off the first",
         {reaction("a", 1, true), reaction("b", 2, true), reaction("c", 3, true)},
         "d",
         true,
         {reaction("b", 2, true), reaction("c", 3, true), reaction("d", 1, true)}},
        {"fourth keeps the first when others hold it",
         {reaction("a", 2, true), reaction("b", 1, true), reaction("c", 1, true)},
         "a2",
         true,
         {reaction("a", 1, false), reaction("b", 1, true), reaction("c", 1, true), reaction("a2", 1, true)}},
        {"fourth joining another's emoji",
         {reaction("a", 1, true), reaction("b", 1, true), reaction("c", 1, true), reaction("x", 4, false)},
         "x",
         true,
         {reaction("b", 1, true), reaction("c", 1, true), reaction("x", 5, true)}},
        {"same again moves to the end",
         {reaction("a", 2, true), reaction("b", 1, false)},
         "a",
         true,
         {reaction("b", 1, false), reaction("a", 2, true)}},
        {"off leaves the other person's",
         {reaction("a", 2, true), reaction("b", 1, false)},
         "a",
         false,
         {reaction("b", 1, false), reaction("a", 1, false)}},
        {"off of the last one removes it", {reaction("a", 1, true)}, "a", false, {}},
        {"off of one not held", {reaction("a", 1, false)}, "a", false, {reaction("a", 1, false)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, since reactions left by one would add up with the next.
        auto s = make_world(quiet_options());
        auto *m = s.find_message(903);
        for (const auto &r : c.before)
            *m->add_reactions() = r;
        const auto out = changes(s, react(903, c.emoji, c.active));
        ASSERT_TRUE(out.response && out.response->has_react());
        const auto &got = s.find_message(903)->reactions();
        // Must stop the test on a difference, because the loop below reads both lists by the same
        // index.
        ASSERT_EQ(static_cast<std::size_t>(got.size()), c.after.size());
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_TRUE(wemb_proto::equal(got[static_cast<int>(i)], c.after[i]))
                << wemb_proto::debug_text(got[static_cast<int>(i)]);
        EXPECT_TRUE(wemb_proto::equal(out.response->react().message(), s.enriched(*s.find_message(903))));
        // One change is expected in each case, also when clearing a mark that was not held left
        // the list as it was.
        ASSERT_EQ(out.changes.size(), 1u);
        EXPECT_EQ(out.changes[0].event(), "reaction");
        EXPECT_EQ(out.changes[0].conversation_id(), 201);
    }

    auto s = make_world(quiet_options());
    auto before = s;
    expect_refused(changes(s, react(9999, "👍", true)), before, s, 404, "Сообщение недоступно.");
    expect_refused(changes(s, react(903, "", true)), before, s, 400, "Некорректная реакция.");
}

TEST(DemoMessageChanges, PinsStaySortedAndGroupsGetNotices) {
    auto s = make_world(quiet_options());
    // Pinned out of order on purpose: the list must come out by descending id, not by time of
    // pinning.
    for (Id id : {901, 903, 902}) {
        auto f = pin(201, id, true);
        f.mutable_pin_message()->set_only_me(id == 903);
        const auto out = changes(s, f);
        ASSERT_TRUE(out.response && out.response->has_pin_message());
        ASSERT_EQ(out.changes.size(), 1u);
        EXPECT_EQ(out.changes[0].event(), "message");
        EXPECT_EQ(out.changes[0].conversation_id(), 201);
        // The change only names the chat; it carries no message, as pinning in a personal dialog
        // creates none.
        EXPECT_FALSE(out.changes[0].has_message());
    }
    EXPECT_EQ(s.pins[201], (std::vector<std::pair<Id, bool>>{{903, true}, {902, false}, {901, false}}));
    EXPECT_EQ(s.find_conversation(201)->pinned_count(), 3);
    // The chat list shows the pin with the highest id, although 902 was pinned last.
    EXPECT_EQ(s.find_conversation(201)->pinned().id(), 903);
    EXPECT_EQ(s.last_message_id, 1000); // no notices in a personal dialog

    // In a group only_me is ignored, and every pin posts a notice, also a repeated one.
    for (int i = 0; i < 2; ++i) {
        auto f = pin(206, 862, true);
        f.mutable_pin_message()->set_only_me(true);
        f.mutable_pin_message()->set_silent(true);
        ASSERT_TRUE(changes(s, f).response->has_pin_message());
    }
    // Pinning again leaves a single entry, and its flag is false in spite of only_me.
    EXPECT_EQ(s.pins[206], (std::vector<std::pair<Id, bool>>{{862, false}}));
    // The counter stood at 1000, so the two notices are 1001 and 1002.
    for (Id id : {1001, 1002}) {
        const auto *notice = s.find_message(id);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->conversation_id(), 206);
        EXPECT_EQ(notice->sender_id(), s.me);
        EXPECT_EQ(notice->text(), "");
        EXPECT_EQ(notice->service().type(), "pin");
        EXPECT_EQ(notice->service().message_id(), 862);
        EXPECT_TRUE(notice->service().silent());
    }

    // Unpinning one, then nothing named (still answered and pushed), then all.
    ASSERT_TRUE(changes(s, pin(201, 902, false)).response->has_pin_message());
    EXPECT_EQ(s.pins[201], (std::vector<std::pair<Id, bool>>{{903, true}, {901, false}}));
    const auto out = changes(s, pin(201, std::nullopt, false));
    ASSERT_TRUE(out.response->has_pin_message());
    EXPECT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(s.pins[201].size(), 2u);
    auto all = pin(202, std::nullopt, false);
    all.mutable_pin_message()->set_all(true);
    ASSERT_TRUE(changes(s, all).response->has_pin_message());
    // The check with contains has to come first: operator[] would create the empty entry and hide
    // that the operation had not.
    EXPECT_TRUE(s.pins.contains(202) && s.pins[202].empty());
    all.mutable_pin_message()->set_conversation_id(201);
    changes(s, all);
    EXPECT_TRUE(s.pins[201].empty());
    EXPECT_EQ(s.find_conversation(201)->pinned_count(), 0);

    struct Case {
        Id chat;
        std::optional<Id> id;
        std::string_view text;
    } cases[] = {
        {9999, 901, "Диалог недоступен."},
        {201, 862, "Сообщение недоступно."}, // a message of another chat
        {206, 860, "Сообщение недоступно."}, // a service message
        {201, std::nullopt, "Сообщение недоступно."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chat);
        // The refusal must also come before a notice is posted, or the messages would differ from
        // this copy.
        const auto before = s;
        expect_refused(changes(s, pin(c.chat, c.id, true)), before, s, 404, c.text);
    }
    // A community section is a known chat.
    EXPECT_TRUE(changes(s, pin(413, std::nullopt, false)).response->has_pin_message());
}

TEST(DemoMessageChanges, VoiceListenedMarksOnlySomeoneElsesPlayedMessage) {
    auto s = make_world(quiet_options());
    v1::ClientFrame f;
    f.mutable_voice_listened()->set_message_id(837);
    auto out = changes(s, f);
    ASSERT_TRUE(out.response && out.response->has_voice_listened());
    EXPECT_TRUE(out.changes.empty());
    EXPECT_TRUE(s.find_message(837)->listened());

    // The own round video and a message without a mark stay as they are.
    s.find_message(837)->set_listened(false);
    // As the account's own message it must stay unmarked, so the mark set above is first taken
    // back.
    s.find_message(837)->set_sender_id(s.me);
    changes(s, f);
    EXPECT_FALSE(s.find_message(837)->listened());
    f.mutable_voice_listened()->set_message_id(836);
    changes(s, f);
    // The field has to remain absent. Writing false into it would turn a message without a mark
    // into an unplayed one.
    EXPECT_FALSE(s.find_message(836)->has_listened());

    f.mutable_voice_listened()->set_message_id(9999);
    const auto before = s;
    expect_refused(changes(s, f), before, s, 404, "Сообщение недоступно.");
}

TEST(DemoMessageChanges, AppCardLines) {
    auto s = make_world(quiet_options());
    s.clock = kClock + 7;
    // The line is 60 characters with its two spaces and is stored as 58. The turn is the account's
    // because "demo-me" is among the names, whatever else is listed.
    auto out = changes(s, card(843, " " + std::string(58, 'x') + " ", {"someone", "demo-me"}));
    ASSERT_TRUE(out.response && out.response->has_app_card());
    const auto &c = s.find_message(843)->app().card();
    EXPECT_EQ(c.text(), std::string(58, 'x'));
    EXPECT_TRUE(c.your_turn());
    EXPECT_EQ(c.updated_at(), kClock + 7);
    ASSERT_EQ(out.changes.size(), 1u);
    EXPECT_EQ(out.changes[0].event(), "reaction");
    EXPECT_EQ(out.changes[0].conversation_id(), 205);
    EXPECT_TRUE(wemb_proto::equal(out.changes[0].message(), s.enriched(*s.find_message(843))));

    // Sixty characters of two bytes each pass.
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "ж";
    ASSERT_TRUE(changes(s, card(843, sixty)).response->has_app_card());
    // Each request replaces the whole card: the turn set before is gone because this one names
    // nobody.
    EXPECT_FALSE(s.find_message(843)->app().card().your_turn());

    // Only whose turn it is: a card without a line.
    auto f = card(843, std::nullopt);
    // No name is given here, and this flag alone makes it the account's turn.
    f.mutable_app_card()->set_turn_others(true);
    changes(s, f);
    EXPECT_FALSE(s.find_message(843)->app().card().has_text());
    EXPECT_TRUE(s.find_message(843)->app().card().your_turn());
    // Neither a line nor a turn: no card.
    changes(s, card(843, std::nullopt, {"someone"}));
    EXPECT_FALSE(s.find_message(843)->app().has_card());

    // One character too many, only spaces, a line break, and two control characters, DEL and
    // U+0085. The last is two bytes in UTF-8, so a check of single ASCII bytes would miss it.
    for (const std::string &text : {sixty + "ж", std::string("   "), std::string("две\nстроки"),
                                    std::string("a\x7f"), std::string("a\u0085")}) {
        SCOPED_TRACE(text);
        const auto before = s;
        expect_refused(changes(s, card(843, text)), before, s, 400, "Карточка — одна строка до 60 символов.");
    }
    const auto before = s;
    // The line is fine, but 901 cannot carry a card, so the answer is 404 and not 400.
    expect_refused(changes(s, card(901, "x")), before, s, 404, "Сообщение недоступно.");
}

TEST(DemoMessageChanges, OtherOperationsAreNotTheirs) {
    auto s = make_world(quiet_options());
    // A ping belongs to another family, so the handler has to answer with its general refusal
    // instead of leaving the response empty.
    const auto out = changes(s, ping(1));
    ASSERT_TRUE(out.response && out.response->has_error());
    EXPECT_EQ(out.response->error().message(), operations::kNotOffered);
}

} // namespace
} // namespace wemb_demo::testing::ops_message_changes
