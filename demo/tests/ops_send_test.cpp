// Sending one message: checks, what the stored message carries, pushes and later events.
#include "demo/fixtures/builders.hpp"
#include "demo/operations/families.hpp"
#include "demo/tests/util.hpp"
#include "proto/rules/common.hpp"

#include <functional>
#include <limits>
#include <sstream>

namespace wemb_demo::testing::ops_send {
namespace {

using operations::Effect;
using operations::Outcome;
using state::Id;

// The default client id suits tests that send once per world. A second send in the same world
// needs its own id, or it is answered with the first message instead of being stored.
v1::SendRequest text_to(Id chat, std::string text, std::string client_id = "c-1") {
    v1::SendRequest r;
    r.set_conversation_id(chat);
    r.set_text(std::move(text));
    r.set_client_message_id(std::move(client_id));
    return r;
}

// Wraps the request in a frame and goes through the general dispatcher. The request is copied, so
// a test can still compare its fields with the result afterwards.
Outcome send(state::State &s, const v1::SendRequest &request) {
    v1::ClientFrame f;
    *f.mutable_send() = request;
    return operations::handle(s, std::move(f));
}

// The sent message of a successful outcome (fails the test otherwise).
v1::Message sent(const Outcome &o) {
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a message. On failure the caller gets an empty message, and its own checks then fail
    // without touching a missing response.
    EXPECT_TRUE(o.response && o.response->has_send()) << (o.response ? o.response->DebugString() : "none");
    return o.response && o.response->has_send() ? o.response->send().message() : v1::Message();
}

// Sending to chat 413 of space 401 is refused with 403 until this flag is set, so tests aimed at
// later checks set it first.
void accept_rules(state::State &s, Id space) {
    s.spaces[space].space.set_rules_accepted(true);
}

// What a refused send must leave alone, in one comparable text.
std::string footprint(const state::State &s) {
    std::ostringstream out;
    out << s.messages.size() << ' ' << s.last_message_id << ' ' << s.seq << ' ' << s.next_poll_id << ' '
        << s.polls.size() << ' ' << s.client_ids.size() << '|';
    // The two flags print as 0 or 1 side by side: chat 201 with a draft but no draft time gives
    // "201:10 ".
    for (const auto &c : s.conversations)
        out << c.id() << ':' << c.has_draft() << c.has_draft_at() << ' ';
    out << '|';
    // An archived thread 951 followed by 101 and 102 prints as "951a[101,102,] ". A thread that
    // was opened, brought back from the archive or newly followed therefore changes the text.
    for (const auto &[root, t] : s.threads) {
        out << root << (t.archived ? "a" : "") << '[';
        for (auto f : t.followers)
            out << f << ',';
        out << "] ";
    }
    return out.str();
}

// The setup receives a new world and a valid text request to chat 201 and spoils one thing. It
// runs before the footprint is taken, so its own changes are not blamed on the send.
struct Refusal {
    std::string name;
    std::function<void(state::State &, v1::SendRequest &)> setup;
    int code;
    std::string text;
};

TEST(DemoSend, RefusalsChangeNothingNotEvenTheDraftOrTheThreads) {
    auto sticker = [](std::string set, std::string name) {
        // Captures by copy because the returned function outlives the call that made it.
        // References to the set and name parameters would dangle by the time the case runs.
        return [=](state::State &, v1::SendRequest &r) {
            r.mutable_sticker()->set_set(set);
            r.mutable_sticker()->set_name(name);
        };
    };
    auto poll = [](std::string question, int options) {
        return [=](state::State &, v1::SendRequest &r) {
            // Polls are accepted in groups, so the request moves to group 206. Otherwise the
            // refusal about the chat would hide the one about question and options.
            r.set_conversation_id(206);
            r.mutable_poll()->set_question(question);
            for (int k = 0; k < options; ++k)
                r.mutable_poll()->add_options("вариант " + std::to_string(k));
        };
    };
    // A new post of the commented feed 411, whose comment thread does not exist yet.
    auto fresh_post = [](state::State &s) {
        // Without accepted rules the send would stop at 403 before the thread is looked at.
        accept_rules(s, 401);
        fixtures::say(s, 2000, 411, 103, "Новый пост", kClock);
    };
    const std::vector<Refusal> cases = {
        {"no client id", [](auto &, auto &r) { r.set_client_message_id(""); }, 400, "Пустое сообщение."},
        {"unknown chat", [](auto &, auto &r) { r.set_conversation_id(999); }, 404, "Чат не найден."},
        {"rules not accepted", [](auto &, auto &r) { r.set_conversation_id(413); }, 403,
         "Сначала примите правила сообщества."},
        {"unknown photo", [](auto &, auto &r) { r.set_photo_upload_id("nope"); }, 400,
         "Вложение не загружено."},
        {"unknown media", [](auto &, auto &r) { r.set_media_upload_id("nope"); }, 400,
         "Вложение не загружено."},
        {"blanks only", [](auto &, auto &r) { r.set_text(" \n\t\u00a0"); }, 400, "Пустое сообщение."},
        {"a file alone",
         [](auto &, auto &r) {
             // The empty file part is present, but it does not count as content, so with the text
             // removed the message is empty.
             r.set_text("");
             r.mutable_file();
         },
         400, "Пустое сообщение."},
        {"unknown forward without text",
         [](auto &, auto &r) {
             // An unknown forward is not an error in itself: with text, the message goes out as a
             // plain one. Here the text is cleared, so nothing is left to send.
             r.set_text("");
             r.set_forward_message_id(99999);
         },
         400, "Пустое сообщение."},
        {"built-in name with more letters", sticker("brask", "hellox"), 400, "Такого стикера нет."},
        {"built-in name cut short", sticker("brask", "hell"), 400, "Такого стикера нет."},
        {"a title is no name", sticker("brask", "Привет"), 400, "Такого стикера нет."},
        {"unknown made sticker", sticker("wemb_places", "9"), 400, "Такого стикера нет."},
        {"unknown set", sticker("set_77", "1"), 400, "Такого стикера нет."},
        {"unknown thread",
         [](auto &s, auto &r) {
             accept_rules(s, 401);
             r.set_conversation_id(413);
             r.set_thread_id(952);
         },
         404, "Ветка не найдена."},
        {"thread of another chat",
         [](auto &, auto &r) {
             // Thread 951 belongs to chat 413, so naming it together with chat 421 must not find
             // it.
             r.set_conversation_id(421);
             r.set_thread_id(951);
         },
         404, "Ветка не найдена."},
        {"comments of a post of another chat",
         [=](auto &s, auto &r) {
             // Post 2000 lives in feed 411 while the request names chat 413. The post's id must
             // not open a comment thread from another chat.
             fresh_post(s);
             r.set_conversation_id(413);
             r.set_thread_id(2000);
         },
         404, "Ветка не найдена."},
        {"locked thread",
         [](auto &s, auto &r) {
             accept_rules(s, 401);
             s.threads[951].locked = true;
             r.set_conversation_id(413);
             r.set_thread_id(951);
         },
         403, "Ветка закрыта."},
        {"comments of a new post, then an unknown reply",
         [=](auto &s, auto &r) {
             // The thread part of this request is valid and would open comments for post 2000. The
             // bad reply must still refuse the whole request without leaving that thread behind.
             fresh_post(s);
             r.set_conversation_id(411);
             r.set_thread_id(2000);
             r.set_reply_to_id(99999);
         },
         404, "Сообщение недоступно."},
        {"archived thread, then a poll outside a group",
         [](auto &s, auto &r) {
             accept_rules(s, 401);
             // Writing to an archived thread normally brings it back. This request fails on its
             // poll, so the archive mark has to survive, and the "a" in the footprint shows
             // whether it did.
             s.threads[951].archived = true;
             r.set_conversation_id(413);
             r.set_thread_id(951);
             // The poll has no options either, yet the expected text is about groups, so the kind
             // of chat is checked before the poll's contents.
             r.mutable_poll()->set_question("Когда?");
         },
         400, "Опросы — только в группах."},
        {"quote in another letter case",
         [](auto &, auto &r) {
             r.set_reply_to_id(901);
             r.mutable_quote()->set_text("видел");
         },
         400, "Цитата не найдена в сообщении."},
        {"empty quote",
         [](auto &, auto &r) {
             r.set_reply_to_id(901);
             // An empty string is contained in any text, so a plain substring search would accept
             // it. The empty quote has to be refused as a case of its own.
             r.mutable_quote()->set_text("");
         },
         400, "Цитата не найдена в сообщении."},
        {"poll in a dialog", [](auto &, auto &r) { r.mutable_poll()->set_question("Когда?"); }, 400,
         "Опросы — только в группах."},
        {"poll of one option", poll("Когда?", 1), 400, "Нужны вопрос и от 2 до 10 вариантов."},
        {"poll of eleven options", poll("Когда?", 11), 400, "Нужны вопрос и от 2 до 10 вариантов."},
        {"poll question of blanks", poll("   ", 3), 400, "Нужны вопрос и от 2 до 10 вариантов."},
        {"unknown app", [](auto &, auto &r) { r.mutable_app()->set_id("nope"); }, 404,
         "Приложение не открывается."},
        {"start of 65 characters",
         [](auto &, auto &r) {
             r.mutable_app()->set_id("05XO7sDAiw7QxbUoYSx87A");
             // The characters are all allowed here, so the length alone, one over the limit of 64,
             // causes the refusal.
             r.mutable_app()->set_start(std::string(65, 'a'));
         },
         400, "start_param: до 64 символов из латиницы, цифр, _ и -."},
        {"start with a dot",
         [](auto &, auto &r) {
             r.mutable_app()->set_id("05XO7sDAiw7QxbUoYSx87A");
             // Short enough, but the dot is outside the allowed characters, so this case isolates
             // the character check.
             r.mutable_app()->set_start("a.b");
         },
         400, "start_param: до 64 символов из латиницы, цифр, _ и -."},
        {"story of somebody else",
         [](auto &, auto &r) {
             // Chat 201 is the dialog with user 102, so a story of user 103 does not belong to the
             // person being written to.
             r.mutable_reply_to_story()->set_user_id(103);
             r.mutable_reply_to_story()->set_story_id(1);
         },
         400, "Ответ на историю отправляется её автору."},
        {"story answered in a group",
         [](auto &, auto &r) {
             r.set_conversation_id(206);
             // The author is 102, as in the accepted story reply further down. What makes this
             // request fail is that it goes to a group instead of the author's dialog.
             r.mutable_reply_to_story()->set_user_id(102);
         },
         400, "Ответ на историю отправляется её автору."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps accepted rules, locks and extra posts of one setup from
        // reaching the next.
        auto world = make_world(quiet_options());
        // A successful send clears the chat's draft. Both chats that most cases use get one, so
        // that a refusal which cleared it too early would be noticed.
        world.find_conversation(201)->set_draft("черновик");
        world.find_conversation(206)->set_draft("черновик группы");
        auto request = text_to(201, "Привет");
        c.setup(world, request);
        // Taken after the setup and right before the send, so any difference found later comes
        // from the send itself.
        const auto before = footprint(world);
        auto o = send(world, request);
        ASSERT_TRUE(o.response && o.response->has_error()) << o.response->DebugString();
        EXPECT_EQ(o.response->error().code(), c.code);
        EXPECT_EQ(o.response->error().message(), c.text);
        EXPECT_TRUE(o.changes.empty() && o.effects.empty());
        EXPECT_EQ(footprint(world), before);
        EXPECT_FALSE(world.threads.contains(2000));
    }
}

TEST(DemoSend, ATextMessageIsStoredPushedAndClearsTheDraft) {
    auto world = make_world(quiet_options());
    world.find_conversation(201)->set_draft("черновик");
    // A fixed sequence number makes the draft time predictable: 1234 appears below as the fraction
    // .234 added to the clock.
    world.seq = 1234;
    const Id id = world.last_message_id + 1;
    // The blanks at both ends show that the text is not trimmed, unlike that of a scheduled
    // message. The comma right after the address must not become part of the link in the card.
    auto request = text_to(201, " Расписание: https://tulm.edu/x, приходи ");
    auto *mention = request.add_mentions();
    mention->set_user_id(102);
    auto o = send(world, request);
    const auto m = sent(o);
    EXPECT_EQ(m.id(), id);
    EXPECT_EQ(world.last_message_id, id);
    EXPECT_EQ(m.conversation_id(), 201);
    EXPECT_EQ(m.sender_id(), 101);
    EXPECT_EQ(m.created_at(), kClock);
    EXPECT_EQ(m.text(), request.text()); // stored as sent, blanks included
    EXPECT_EQ(m.client_message_id(), "c-1");
    EXPECT_EQ(m.mentions_size(), 1);
    ASSERT_TRUE(m.has_link_preview());
    EXPECT_EQ(m.link_preview().url(), "https://tulm.edu/x");
    EXPECT_EQ(m.link_preview().site_name(), "Тессар Ульмора");

    ASSERT_EQ(o.changes.size(), 1u);
    EXPECT_EQ(o.changes[0].event(), "message");
    EXPECT_EQ(o.changes[0].conversation_id(), 201);
    // The push and the answer must carry the same message, byte for byte, so the two ways of
    // learning about it cannot disagree.
    EXPECT_EQ(o.changes[0].message().SerializeAsString(), m.SerializeAsString());
    EXPECT_EQ(o.effects, (std::vector<Effect>{Effect{Effect::Read{201, id}}}));
    EXPECT_TRUE(o.typing.empty() && o.calls.empty());

    EXPECT_EQ(world.client_ids.at("c-1"), id);
    EXPECT_EQ(world.messages.back().id(), id);
    const auto *chat = world.find_conversation(201);
    EXPECT_FALSE(chat->has_draft());
    // Clearing a draft also records when it happened. The whole part is the clock and the fraction
    // comes from the sequence number set above.
    EXPECT_DOUBLE_EQ(chat->draft_at(), kClock + 0.234);
    EXPECT_EQ(chat->last_id(), id);

    // A chat without a draft keeps its draft time unset.
    send(world, text_to(202, "Привет", "c-2"));
    EXPECT_FALSE(world.find_conversation(202)->has_draft_at());
}

TEST(DemoSend, ARepeatedClientIdAnswersTheFirstMessageAlone) {
    auto world = make_world(quiet_options());
    const auto first = sent(send(world, text_to(201, "Первое")));
    const auto counter = world.last_message_id;
    const auto seq = world.seq;
    // Chat and text differ, but text_to gives both requests the client id "c-1". The id alone
    // decides, so the first message comes back and nothing goes to chat 202.
    auto again = send(world, text_to(202, "Другое"));
    EXPECT_EQ(sent(again).SerializeAsString(), first.SerializeAsString());
    EXPECT_TRUE(again.changes.empty() && again.effects.empty());
    EXPECT_EQ(world.last_message_id, counter);
    EXPECT_EQ(world.seq, seq);

    // Removes the message but leaves its entry in client_ids. The repeated request is then
    // answered with 404 instead of being sent again as new.
    std::erase_if(world.messages, [&](const v1::Message &m) { return m.id() == first.id(); });
    auto gone = send(world, text_to(201, "Первое"));
    ASSERT_TRUE(gone.response && gone.response->has_error());
    EXPECT_EQ(gone.response->error().code(), 404);
    EXPECT_EQ(gone.response->error().message(), "Сообщение уже удалено.");
}

TEST(DemoSend, PhotoAndMediaUploads) {
    auto world = make_world(quiet_options());
    // The content "abc" is three bytes long, which is the size expected of the photo below.
    world.store_media("photo-1",
                      MediaObject{"abc", "image/png", std::nullopt, "photo", {}, std::nullopt, 2, 3});
    auto request = text_to(201, "   https://wemb.app");
    // Differs from the stored id in letter case alone, so this also shows that uploads are found
    // regardless of case. The message then carries the stored form "photo-1".
    request.set_photo_upload_id("PHOTO-1");
    const auto photo = sent(send(world, request));
    EXPECT_EQ(photo.text(), "   https://wemb.app");
    EXPECT_EQ(photo.photo_id(), "photo-1");
    EXPECT_EQ(photo.photo().mime(), "image/png");
    EXPECT_EQ(photo.photo().size(), 3u);
    EXPECT_FALSE(photo.has_link_preview()); // a photo carries no card

    // The last two fields tell whether the flag is present, not its value. A video circle is shown
    // as kind "video" with the round mark, while an ordinary video has no such mark.
    struct Case {
        std::string kind;
        std::optional<std::string> name;
        std::string shown_kind;
        bool round;
        bool listened_set;
    };
    const std::vector<Case> cases = {
        {"video_circle", std::nullopt, "video", true, true},
        {"voice", std::nullopt, "voice", false, true},
        {"video", "clip.mp4", "video", false, false},
        {"file", "notes.pdf", "file", false, false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        // The capital letter checks that the id is lowered: "Up-1" must come back as "up-1" in the
        // message.
        const std::string id = "Up-" + std::to_string(++n);
        world.store_media(
            id,
            MediaObject{"12345", "application/x", c.name, c.kind, {3, 7}, 1.5, std::nullopt, std::nullopt});
        // The text is empty because an upload is enough content by itself. The client id includes
        // the upload's number, so the cases do not answer each other.
        auto r = text_to(201, "", "media-" + id);
        r.set_media_upload_id(id);
        const auto m = sent(send(world, r));
        ASSERT_TRUE(m.has_media());
        EXPECT_EQ(m.media().id(), wemb_proto::rules::unicode_lower(id));
        EXPECT_EQ(m.media().kind(), c.shown_kind);
        EXPECT_EQ(m.media().has_name(), c.name.has_value());
        EXPECT_EQ(m.media().size(), 5u);
        EXPECT_EQ(m.media().has_round(), c.round);
        EXPECT_EQ(m.media().metadata().waveform_size(), 2);
        // Voice messages and video circles start with the listened flag present and false. Other
        // kinds do not have it at all, and reading an absent flag gives false too, so presence is
        // checked separately.
        EXPECT_EQ(m.has_listened(), c.listened_set);
        EXPECT_FALSE(m.listened());
    }
}

TEST(DemoSend, ForwardsKeepTheFirstAuthorAndItsFormatting) {
    auto world = make_world(quiet_options());
    auto request = text_to(202, "", "f-1");
    request.set_forward_message_id(822); // the account's formatted door-code message
    const auto copy = sent(send(world, request));
    EXPECT_EQ(copy.forward_sender_name(), "Демьян");
    EXPECT_EQ(copy.forward_text(), world.find_message(822)->text());
    EXPECT_EQ(copy.forward_entities_size(), 4);
    // The forwarded words go into their own field, and the sender's own text stays empty instead
    // of receiving a copy.
    EXPECT_EQ(copy.text(), "");
    EXPECT_FALSE(copy.has_link_preview());

    auto again = text_to(203, "смотри", "f-2");
    // Forwards the copy, not the original. Name, text and formatting must come from the copy's
    // forward fields, since its own text is empty and its sender is the account.
    again.set_forward_message_id(copy.id());
    const auto second = sent(send(world, again));
    EXPECT_EQ(second.forward_sender_name(), "Демьян");
    EXPECT_EQ(second.forward_text(), copy.forward_text());
    EXPECT_EQ(second.forward_entities_size(), 4);
    EXPECT_EQ(second.text(), "смотри");

    auto media = text_to(203, "", "f-3");
    media.set_forward_message_id(837); // Oskar's round video
    const auto video = sent(send(world, media));
    EXPECT_EQ(video.forward_sender_name(), "Oskar Brennholt");
    EXPECT_TRUE(video.has_media() && video.media().round());
    // A circle uploaded by the account carries the listened flag, a forwarded one does not, though
    // the media and its round mark are copied.
    EXPECT_FALSE(video.has_listened());

    // An unknown source is dropped without an error as long as the message has content of its own,
    // so this goes out as ordinary text.
    auto unknown = text_to(203, "только текст", "f-4");
    unknown.set_forward_message_id(99999);
    const auto plain = sent(send(world, unknown));
    EXPECT_FALSE(plain.has_forward_sender_name() || plain.has_forward_text());
    EXPECT_EQ(plain.text(), "только текст");
}

TEST(DemoSend, StickersResolveFromTheBuiltInSetTheMadeSetAndOwnSets) {
    auto world = make_world(quiet_options());
    v1::StickerSetResult own;
    own.set_set("set_5");
    auto *item = own.add_stickers();
    item->set_id("1");
    item->add_emoji("🐱");
    item->add_emoji("😺");
    item->set_file("cat-file");
    // This sticker covers the sparse end: no emoji makes the message text empty, and the missing
    // file is still reported as a present but empty field.
    own.add_stickers()->set_id("2"); // no emoji
    world.sticker_sets.push_back(own);

    // The optional file separates two results: nullopt means the sent sticker has no file field,
    // and an empty string means the field is there without a value.
    struct Case {
        std::string set, name, emoji;
        std::optional<std::string> file;
    };
    const std::vector<Case> cases = {
        {"brask", "hug", "🤗", std::nullopt},
        {"brask", "bye", "\u270C\uFE0F", std::nullopt},
        {"brask", "running-late", "🏃", std::nullopt},
        {"wemb_places", "3", "🍕", "5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e63"},
        {"set_5", "1", "🐱", "cat-file"},
        {"set_5", "2", "", ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set + "/" + c.name);
        auto r = text_to(201, "https://wemb.app", "s-" + std::to_string(++n));
        r.mutable_sticker()->set_set(c.set);
        r.mutable_sticker()->set_name(c.name);
        // Emoji and file sent by the client must not reach the message. Both are taken from the
        // set, so the expected values never contain this word.
        r.mutable_sticker()->set_emoji("ignored");
        r.mutable_sticker()->set_file("ignored");
        const auto m = sent(send(world, r));
        // The emoji replaces the request's text, a link in this test, which is also why no card is
        // expected.
        EXPECT_EQ(m.text(), c.emoji);
        EXPECT_EQ(m.sticker().set(), c.set);
        EXPECT_EQ(m.sticker().name(), c.name);
        EXPECT_EQ(m.sticker().emoji(), c.emoji);
        EXPECT_EQ(m.sticker().has_file(), c.file.has_value());
        EXPECT_EQ(m.sticker().file(), c.file.value_or(""));
        EXPECT_FALSE(m.has_link_preview());
    }
}

TEST(DemoSend, QuotesAndRepliesAcrossChatsGetTheirOwnPreview) {
    auto world = make_world(quiet_options());
    auto quote = text_to(201, "Да", "q-1");
    quote.set_reply_to_id(901);
    quote.mutable_quote()->set_text("расписание");
    // The offset comes back in the preview as it was sent. The next quote sends none, and there
    // the field stays unset.
    quote.mutable_quote()->set_offset(6);
    const auto quoted = sent(send(world, quote));
    ASSERT_TRUE(quoted.has_reply_preview());
    const auto &p = quoted.reply_preview();
    EXPECT_EQ(p.id(), 901);
    EXPECT_EQ(p.sender_name(), "Rowan Tilbury");
    EXPECT_EQ(p.text(), "расписание");
    EXPECT_TRUE(p.quote());
    EXPECT_EQ(p.quote_offset(), 6);
    EXPECT_FALSE(p.has_conversation_id());

    // A forward without text of its own is quoted from its forwarded text.
    fixtures::say(world, 2001, 201, 102, "", kClock);
    // The message just added by say is the last one in the list. It gets forwarded text while its
    // own stays empty, so the quote can be found in the forwarded part alone.
    world.messages.back().set_forward_text("Пересланный текст");
    auto forwarded = text_to(201, "Ок", "q-2");
    forwarded.set_reply_to_id(2001);
    forwarded.mutable_quote()->set_text("текст");
    forwarded.set_reply_to_conversation_id(413);
    const auto from_forward = sent(send(world, forwarded)).reply_preview();
    EXPECT_EQ(from_forward.text(), "текст");
    EXPECT_FALSE(from_forward.has_quote_offset());
    EXPECT_EQ(from_forward.conversation_id(), 413);
    EXPECT_EQ(from_forward.conversation_name(), "#общий");

    // Message 801 belongs to chat 203. With no quote the preview takes the whole text, leaves the
    // quote mark unset and names the chat it came from.
    auto across = text_to(201, "Про конспект", "q-3");
    across.set_reply_to_id(801);
    across.set_reply_to_conversation_id(203);
    const auto other = sent(send(world, across));
    EXPECT_EQ(other.reply_preview().text(), "Кто пишет конспект лекции по матанализу?");
    EXPECT_FALSE(other.reply_preview().has_quote());
    EXPECT_EQ(other.reply_preview().conversation_id(), 203);
    EXPECT_EQ(other.reply_preview().conversation_name(), "Basil Whitcombe");

    // A plain reply stores no preview; the reader's copy gets one.
    auto plain = text_to(201, "Ага", "q-4");
    plain.set_reply_to_id(903);
    const auto answered = sent(send(world, plain));
    EXPECT_EQ(answered.reply_preview().text(), "Давай встретимся в библиотеке?");
    // The preview seen in the answer is built while reading, so the stored record keeps just the
    // id of the message it replies to.
    EXPECT_FALSE(world.messages.back().has_reply_preview());
    EXPECT_EQ(world.messages.back().reply_to_id(), 903);
}

TEST(DemoSend, PollsAreStoredWithTheirState) {
    auto world = make_world(quiet_options());
    // The blanks around the question and the options behave differently: the question is trimmed
    // and becomes the message text, while the options keep their blanks.
    auto make = [](std::string cid, int options, bool quiz, int correct) {
        auto r = text_to(206, "", std::move(cid));
        auto *poll = r.mutable_poll();
        poll->set_question("  Когда сдаём?  ");
        for (int k = 0; k < options; ++k)
            poll->add_options(" вариант " + std::to_string(k));
        poll->set_quiz(quiz);
        poll->set_correct_option(correct);
        return r;
    };
    // Two options is the lower bound. Option 0 is marked as correct although this is no quiz, and
    // the stored poll must drop that mark.
    auto two = make("p-1", 2, false, 0);
    two.mutable_poll()->set_closes_at(500);
    const auto m = sent(send(world, two));
    EXPECT_EQ(m.text(), "Когда сдаём?");
    EXPECT_EQ(m.poll().id(), 1);
    EXPECT_EQ(m.poll().question(), "Когда сдаём?");
    EXPECT_TRUE(m.poll().anonymous());
    EXPECT_EQ(m.poll().closes_at(), 500u);
    ASSERT_EQ(m.poll().options_size(), 2);
    EXPECT_EQ(m.poll().options(0).text(), " вариант 0");
    EXPECT_TRUE(m.poll().can_close());
    EXPECT_EQ(world.next_poll_id, 2);
    // Checked before the entry is read, because indexing with [] would create a missing one and
    // hide the fault.
    ASSERT_TRUE(world.polls.contains(1));
    EXPECT_EQ(world.polls[1].creator, 101);
    EXPECT_FALSE(world.polls[1].correct); // an ordinary poll has no right answer

    // Ten options is the upper bound. For a quiz, -1 means that no right answer was given, so the
    // stored value stays empty.
    const auto ten = sent(send(world, make("p-2", 10, true, -1)));
    EXPECT_EQ(ten.poll().options_size(), 10);
    EXPECT_FALSE(ten.poll().has_closes_at());
    EXPECT_FALSE(world.polls[2].correct);
    // Index 2 is the last of three options and is kept, since this poll is a quiz.
    sent(send(world, make("p-3", 3, true, 2)));
    EXPECT_EQ(world.polls[3].correct, std::optional<std::int32_t>(2));
}

TEST(DemoSend, AppsStoryRepliesAndTheLaterKindWinsTheText) {
    auto world = make_world(quiet_options());
    auto app = text_to(201, "", "a-1");
    app.mutable_app()->set_id("05XO7sDAiw7QxbUoYSx87A");
    // 32 letters, 30 underscores and the two characters "-9" make 64, exactly the limit, and
    // together touch each kind of allowed character.
    app.mutable_app()->set_start(std::string(32, 'a') + std::string(30, '_') + "-9");
    const auto m = sent(send(world, app));
    EXPECT_EQ(m.text(), "Vuvurari");
    EXPECT_EQ(m.app().name(), "Vuvurari");
    EXPECT_EQ(m.app().start().size(), 64u);
    EXPECT_FALSE(m.app().has_card());

    // Sticker, poll and app each supply a text of their own: the emoji, the question and the app's
    // name. The app's name ends up as the text, while all three parts stay in the message. Group
    // 206 is used because a poll needs one.
    auto all = text_to(206, "", "a-2");
    all.mutable_sticker()->set_set("brask");
    all.mutable_sticker()->set_name("hug");
    all.mutable_poll()->set_question("Вопрос");
    all.mutable_poll()->add_options("да");
    all.mutable_poll()->add_options("нет");
    all.mutable_app()->set_id("05XO7sDAiw7QxbUoYSx87A");
    const auto mixed = sent(send(world, all));
    EXPECT_EQ(mixed.text(), "Vuvurari");
    EXPECT_TRUE(mixed.has_sticker() && mixed.has_poll() && mixed.has_app());

    auto story = text_to(201, "Классная история", "a-3");
    story.mutable_reply_to_story()->set_user_id(102);
    story.mutable_reply_to_story()->set_story_id(7);
    const auto reply = sent(send(world, story));
    EXPECT_EQ(reply.story().user_id(), 102);
    EXPECT_EQ(reply.story().story_id(), 7);
    EXPECT_EQ(reply.story().kind(), "reply");
}

TEST(DemoSend, LaterEventsDependOnTheChat) {
    auto world = make_world(quiet_options());
    auto saved = fixtures::chat(209, 101, "Избранное");
    saved.set_peer_id("");
    saved.set_is_saved(true);
    world.conversations.push_back(saved);
    // The rule is what gives chat 202 a due reply after the read. Chat 201 expects the read alone.
    world.reply_rules[202] = state::ReplyRule{{"Ага"}, 0, false};
    // These rules are never accepted in the test, and sending to 421 must still work because the
    // space belongs to the account.
    world.spaces[402].space.set_rules("Не спорить о правилах."); // the account owns 402
    accept_rules(world, 401);

    struct Case {
        Id chat;
        // The message id is known only after the send, so each case builds its expected events
        // from it. A plain function pointer is enough because the lambdas capture nothing.
        std::vector<Effect> (*expected)(Id id);
    };
    const std::vector<Case> cases = {
        {201,
         [](Id id) {
             return std::vector<Effect>{Effect{Effect::Read{201, id}}};
         }},
        {202,
         [](Id id) {
             return std::vector<Effect>{Effect{Effect::Read{202, id}}, Effect{Effect::Reply{202, id}}};
         }},
        {209, [](Id) { return std::vector<Effect>{}; }},
        {206, [](Id) { return std::vector<Effect>{}; }},
        {421,
         [](Id) {
             return std::vector<Effect>{Effect{Effect::SpaceReply{402, 421}}};
         }},
        {413,
         [](Id) {
             return std::vector<Effect>{Effect{Effect::SpaceReply{401, 413}}};
         }},
        {431,
         [](Id) {
             return std::vector<Effect>{Effect{Effect::SpaceReply{403, 431}}};
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chat);
        // All cases share one world, so the chat number in the client id keeps the later sends
        // from being taken for repeats.
        auto o = send(world, text_to(c.chat, "Привет", "e-" + std::to_string(c.chat)));
        const auto m = sent(o);
        EXPECT_EQ(o.effects, c.expected(m.id()));
        ASSERT_EQ(o.changes.size(), 1u);
        EXPECT_EQ(o.changes[0].conversation_id(), c.chat);
    }
}

TEST(DemoSend, AutoDeleteTimerGivesTheExpiry) {
    auto world = make_world(quiet_options());
    world.find_conversation(201)->set_auto_delete(86400);
    EXPECT_EQ(sent(send(world, text_to(201, "Исчезну", "x-1"))).expires_at(), kClock + 86400);
    EXPECT_FALSE(sent(send(world, text_to(202, "Останусь", "x-2"))).has_expires_at());
    // Ten seconds before the largest 32-bit time, adding 86400 would wrap around to 86389, a
    // moment long past. The expiry has to stop at 4294967295 instead.
    world.clock = std::numeric_limits<std::uint32_t>::max() - 10;
    EXPECT_EQ(sent(send(world, text_to(201, "Поздно", "x-3"))).expires_at(), 4294967295u);
}

TEST(DemoSend, CommentsOpenAThreadAndWritingFollowsIt) {
    auto world = make_world(quiet_options());
    accept_rules(world, 401);
    // Adds a post for which no thread exists yet, so the comment below has to open it.
    fixtures::say(world, 2000, 411, 103, "Новый пост", kClock);
    auto comment = text_to(411, "Первый!", "t-1");
    comment.set_thread_id(2000);
    const auto m = sent(send(world, comment));
    EXPECT_EQ(m.thread_id(), 2000);
    ASSERT_TRUE(world.threads.contains(2000));
    const auto &thread = world.threads[2000];
    EXPECT_EQ(thread.title, "Комментарии");
    EXPECT_EQ(thread.conversation_id, 411);
    // The thread counts as created by the author of the post, 103, although the first comment of
    // 101 opened it. The writer appears as its follower instead.
    EXPECT_EQ(thread.created_by, 103);
    EXPECT_EQ(thread.followers, std::set<Id>{101});
    EXPECT_FALSE(thread.archived || thread.locked);

    // An archived thread accepts messages and comes back through them, whereas a locked one
    // refuses them with 403.
    world.threads[951].archived = true;
    auto reply = text_to(413, "Я тоже", "t-2");
    reply.set_thread_id(951);
    // The community's answer to it is due in the thread.
    EXPECT_EQ(send(world, reply).effects, (std::vector<Effect>{Effect{Effect::SpaceReply{401, 413, 951}}}));
    EXPECT_FALSE(world.threads[951].archived);
    EXPECT_EQ(world.threads[951].followers, (std::set<Id>{101, 102, 104}));
}

TEST(DemoSend, TheLinkCardFollowsTheRequest) {
    auto world = make_world(quiet_options());
    auto off = text_to(201, "https://tulm.edu", "l-1");
    // The text holds a link that would normally get a card, so the missing card is the work of
    // this flag.
    off.set_no_link_preview(true);
    EXPECT_FALSE(sent(send(world, off)).has_link_preview());

    auto chosen = text_to(201, "https://tulm.edu и example.org", "l-2");
    chosen.set_link_preview("www.wemb.team/about");
    const auto card = sent(send(world, chosen)).link_preview();
    EXPECT_EQ(card.url(), "https://www.wemb.team/about");
    EXPECT_EQ(card.site_name(), "Wemb");

    EXPECT_FALSE(sent(send(world, text_to(201, "просто слова", "l-3"))).has_link_preview());
    // A bare domain in running text counts as a link as well. The exclamation mark is left off and
    // the scheme is added.
    const auto bare = sent(send(world, text_to(201, "глянь example.org!", "l-4"))).link_preview();
    EXPECT_EQ(bare.url(), "https://example.org");
    EXPECT_EQ(bare.title(), "Страница на example.org");
}

TEST(DemoSend, OverTheLinkTheAnswerComesBeforeThePush) {
    wemb_runtime::Runtime rt("demo-test", 1);
    // This test goes through the whole server and its encoded frames, where the others call the
    // operation on a world directly.
    DemoServer server(quiet_options());
    // The address is a placeholder that the demo server does not use, as its host name says.
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    v1::ClientFrame request;
    // The request id must come back in the response, which is how an answer is matched with its
    // request on a link that also carries pushes.
    request.set_id(12);
    *request.mutable_send() = text_to(203, "Привет по связи");
    link->sender.send(frame_bytes(request));

    // Each call takes the next frame from the link, so the order of these reads is itself the
    // check: answer, then message push, then read event.
    auto answer = run(rt, next_frame(*link));
    ASSERT_TRUE(answer && answer->has_response());
    EXPECT_EQ(answer->response().id(), 12u);
    ASSERT_TRUE(answer->response().has_send());
    const auto id = answer->response().send().message().id();
    auto push = run(rt, next_frame(*link));
    ASSERT_TRUE(push && push->has_changed());
    EXPECT_EQ(push->changed().event(), "message");
    EXPECT_EQ(push->changed().message_id(), id);
    // Then the other person reads it.
    auto read = run(rt, next_frame(*link));
    ASSERT_TRUE(read && read->has_changed());
    // This is the read effect seen in the tests above, now carried out by the server and delivered
    // as a push that names the sent message.
    EXPECT_EQ(read->changed().event(), "read");
    EXPECT_EQ(read->changed().read_id(), id);
}

} // namespace
} // namespace wemb_demo::testing::ops_send
