// Albums, forwards of selected messages and the auto-delete notice, on the demo world directly.
#include "demo/operations/message_family.hpp"
#include "demo/tests/util.hpp"

namespace wemb_demo::testing::ops_albums {
namespace {

using operations::Outcome;
using state::Id;
using state::State;

// Goes straight to this family's handler, with no link or dispatch between. The handler changes
// `s` in place, so a test reads the effect from the state it passed in, and the answer and pushes
// from the Outcome.
Outcome albums(State &s, v1::ClientFrame f) {
    return operations::messages::handle_albums(s, f);
}

// A refusal has to leave the world as it was: `before` is a copy taken ahead of the call and
// `after` is the live state. The client id map is compared too, since an id left behind would turn
// a later valid request into a repeat.
void expect_refused(const Outcome &out, const State &before, const State &after, int code,
                    std::string_view text) {
    expect_refusal(out, before, after, code, text);
    EXPECT_EQ(after.messages.size(), before.messages.size());
    EXPECT_EQ(after.client_ids, before.client_ids);
}

struct Item {
    std::string client_id;
    std::optional<std::string> photo, media;
};

v1::ClientFrame album(Id chat, std::vector<Item> items, std::string text = "") {
    v1::ClientFrame f;
    auto *r = f.mutable_send_album();
    r->set_conversation_id(chat);
    r->set_text(std::move(text));
    for (const auto &i : items) {
        auto *item = r->add_items();
        item->set_client_message_id(i.client_id);
        // An upload id is set only when given, because an item with no upload and one with an
        // unknown upload are refused with different texts: the first for the album's shape, the
        // second as not uploaded.
        if (i.photo)
            item->set_photo_upload_id(*i.photo);
        if (i.media)
            item->set_media_upload_id(*i.media);
    }
    return f;
}

// Copies are made in the order of these pairs, which decides the new id of each: {1001, 902, 1003}
// sent after message 1003 become 1004, 1005 and 1006.
v1::ClientFrame forward(Id chat, std::vector<std::pair<Id, std::string>> items) {
    v1::ClientFrame f;
    f.mutable_forward_messages()->set_conversation_id(chat);
    for (auto &[id, client_id] : items) {
        auto *item = f.mutable_forward_messages()->add_items();
        item->set_message_id(id);
        item->set_client_message_id(client_id);
    }
    return f;
}

v1::ClientFrame timer(Id chat, std::uint32_t seconds) {
    v1::ClientFrame f;
    f.mutable_auto_delete()->set_conversation_id(chat);
    f.mutable_auto_delete()->set_seconds(seconds);
    return f;
}

// The world with three uploads of its own: two photos and a round video.
State world() {
    // The uploads are stored under lower-case ids, and their bytes are short strings of known
    // length: `ccccc` is why the album's video is expected to have size 5.
    auto s = make_world(quiet_options());
    s.store_media("ph-a", MediaObject{"aaaa", "image/png", std::nullopt, "photo", {}, std::nullopt, 4, 3});
    s.store_media("ph-b", MediaObject{"bb", "image/jpeg", "b.jpg", "photo", {}, std::nullopt, 2, 2});
    s.store_media("vid-c", MediaObject{"ccccc", "video/mp4", "c.mp4", "video_circle", {}, 2.5, 8, 8});
    return s;
}

// The first and last upload ids differ in case from the stored `ph-a` and `vid-c`. An album made
// from them has to find the uploads and keep the stored spelling in its messages.
std::vector<Item> three() {
    return {{"c-1", "PH-A", std::nullopt}, {"c-2", "ph-b", std::nullopt}, {"c-3", std::nullopt, "Vid-C"}};
}

std::vector<Id> ids_of(const v1::MessagesResult &r) {
    std::vector<Id> ids;
    for (const auto &m : r.messages())
        ids.push_back(m.id());
    return ids;
}

TEST(DemoAlbums, AnAlbumTakesConsecutiveIdsAndTheFirstIdAsAlbum) {
    auto s = world();
    // New ids come from this counter and not from the highest id among the messages, so 1500 here
    // gives the album 1501 to 1503.
    s.last_message_id = 1500;
    auto f = album(201, three(), "  подпись  ");
    // The reply, the formatting and the mention go with the caption, so the loop below expects
    // them on the first message alone, like the trimmed text.
    f.mutable_send_album()->set_reply_to_id(902);
    f.mutable_send_album()->add_entities()->set_type("bold");
    f.mutable_send_album()->add_mentions()->set_user_id(102);
    const auto out = albums(s, f);
    ASSERT_TRUE(out.response && out.response->has_send_album()) << wemb_proto::debug_text(*out.response);
    const auto &result = out.response->send_album();
    EXPECT_EQ(ids_of(result), (std::vector<Id>{1501, 1502, 1503}));
    EXPECT_FALSE(result.has_next_cursor());
    ASSERT_EQ(out.changes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto *m = s.find_message(1501 + i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->album_id(), 1501);
        EXPECT_EQ(m->conversation_id(), 201);
        EXPECT_EQ(m->sender_id(), s.me);
        EXPECT_EQ(m->created_at(), kClock);
        EXPECT_EQ(m->client_message_id(), "c-" + std::to_string(i + 1));
        EXPECT_EQ(s.client_ids.at(m->client_message_id()), m->id());
        EXPECT_EQ(m->text(), i == 0 ? "подпись" : "");
        EXPECT_EQ(m->has_reply_to_id(), i == 0);
        EXPECT_EQ(m->entities_size(), i == 0 ? 1 : 0);
        EXPECT_EQ(m->mentions_size(), i == 0 ? 1 : 0);
        EXPECT_FALSE(m->has_expires_at());
        // The stored message is not what is sent: the answer and the push both carry its enriched
        // form, and the two must be equal.
        EXPECT_TRUE(wemb_proto::equal(result.messages(i), s.enriched(*m)));
        EXPECT_EQ(out.changes[i].event(), "message");
        EXPECT_EQ(out.changes[i].conversation_id(), 201);
        EXPECT_TRUE(wemb_proto::equal(out.changes[i].message(), result.messages(i)));
    }
    const auto &photo = *s.find_message(1501);
    EXPECT_EQ(photo.photo_id(), "ph-a");
    EXPECT_TRUE(wemb_proto::equal(photo.photo(), attachment_metadata(*s.media("ph-a"))));
    EXPECT_FALSE(photo.has_media());
    // Any media upload goes in as a plain video.
    const auto &video = s.find_message(1503)->media();
    EXPECT_EQ(video.id(), "vid-c");
    EXPECT_EQ(video.kind(), "video");
    EXPECT_EQ(video.name(), "c.mp4");
    EXPECT_EQ(video.size(), 5u);
    EXPECT_FALSE(video.has_round());
    EXPECT_TRUE(wemb_proto::equal(video.metadata(), attachment_metadata(*s.media("vid-c"))));
    EXPECT_FALSE(s.find_message(1502)->has_media());
    EXPECT_EQ(s.find_conversation(201)->last_id(), 1503);
}

TEST(DemoAlbums, ARepeatGivesBackOnlyTheMessagesOfItsClientIds) {
    auto s = world();
    ASSERT_TRUE(albums(s, album(201, three())).response->has_send_album());
    const auto last = s.last_message_id;
    const auto seq = s.seq;
    auto out = albums(s, album(201, three()));
    ASSERT_TRUE(out.response && out.response->has_send_album());
    // The world's counter stands at 1000, so the first album took 1001 to 1003. The repeat gives
    // those back without a push, a new id or a step of `seq`.
    EXPECT_EQ(ids_of(out.response->send_album()), (std::vector<Id>{1001, 1002, 1003}));
    EXPECT_TRUE(out.changes.empty());
    EXPECT_EQ(s.last_message_id, last);
    EXPECT_EQ(s.seq, seq);

    // A first client id that names a message outside any album gathers that message alone, not
    // every other message without an album.
    ASSERT_TRUE(albums(s, forward(203, {{901, "fw-1"}})).response->has_forward_messages());
    // The first client id alone decides whether this is a repeat. `fw-1` is message 1004, so 1004
    // is the whole answer, and the item `new` is not made although its id is unknown.
    out = albums(s, album(201, {{"fw-1", "ph-a", std::nullopt}, {"new", "ph-b", std::nullopt}}));
    ASSERT_TRUE(out.response && out.response->has_send_album());
    EXPECT_EQ(ids_of(out.response->send_album()), (std::vector<Id>{1004}));
    EXPECT_EQ(s.last_message_id, 1004);

    // When the first message is gone, the album is made anew.
    std::erase_if(s.messages, [](const v1::Message &m) { return m.id() == 1001; });
    // `client_ids` still maps `c-1` to 1001 here, so finding the id in the map is not enough: the
    // message itself must be there. 1002 and 1003 still exist, yet all three items are made again.
    out = albums(s, album(201, three()));
    EXPECT_EQ(ids_of(out.response->send_album()), (std::vector<Id>{1005, 1006, 1007}));
    EXPECT_EQ(out.changes.size(), 3u);
}

TEST(DemoAlbums, ItemsWithoutClientIdsNeverMakeARepeat) {
    auto s = world();
    const std::vector<Item> anonymous = {{"", "ph-a", std::nullopt}, {"", "ph-b", std::nullopt}};
    ASSERT_TRUE(albums(s, album(201, anonymous)).response->has_send_album());
    const auto out = albums(s, album(201, anonymous));
    EXPECT_EQ(ids_of(out.response->send_album()), (std::vector<Id>{1003, 1004}));
    // An empty client id is dropped and not stored. In the map it would make the second anonymous
    // album a repeat of the first, answered with 1001 and 1002.
    EXPECT_FALSE(s.find_message(1003)->has_client_message_id());
    EXPECT_FALSE(s.client_ids.contains(""));
}

TEST(DemoAlbums, AlbumRefusals) {
    auto s = world();
    std::vector<Item> eleven(11, Item{"x", "ph-a", std::nullopt});
    for (int i = 0; i < 11; ++i)
        eleven[i].client_id = "e-" + std::to_string(i);
    struct Case {
        std::string name;
        v1::ClientFrame frame;
        int code;
        std::string_view text;
    } cases[] = {
        {"one item", album(201, {{"a", "ph-a", std::nullopt}}), 400, "В альбоме от 2 до 10 фото и видео."},
        {"eleven items", album(201, eleven), 400, "В альбоме от 2 до 10 фото и видео."},
        {"unknown chat", album(9999, three()), 404, "Чат не найден."},
        {"both uploads", album(201, {{"a", "ph-a", std::nullopt}, {"b", "ph-b", "vid-c"}}), 400,
         "В альбоме от 2 до 10 фото и видео."},
        // Every item's shape is checked before any upload.
        {"no upload after an unknown one",
         album(201, {{"a", "nope", std::nullopt}, {"b", std::nullopt, std::nullopt}}), 400,
         "В альбоме от 2 до 10 фото и видео."},
        {"unknown upload", album(201, {{"a", "ph-a", std::nullopt}, {"b", std::nullopt, "nope"}}), 400,
         "Вложение не загружено."},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = s;
        expect_refused(albums(s, c.frame), before, s, c.code, c.text);
    }
    // Ten is the largest album allowed. The refused eleven left none of these client ids behind,
    // so the ten count as new, and they may all name the same upload.
    std::vector<Item> ten(eleven.begin(), eleven.begin() + 10);
    EXPECT_TRUE(albums(s, album(413, ten)).response->has_send_album()); // a community section is a chat
}

TEST(DemoForwards, AlbumsStayTogetherOnlyWithTwoOrMoreOfTheirItems) {
    auto s = world();
    ASSERT_TRUE(albums(s, album(201, three(), "подпись")).response->has_send_album()); // 1001..1003
    // Two of the album's three items go along, with an outsider between them. Their copies 1004
    // and 1006 take 1004, the first copy's id, as their album and not the source's 1001, and 1005
    // stays outside it.
    auto out = albums(s, forward(203, {{1001, "f-1"}, {902, "f-2"}, {1003, "f-3"}}));
    ASSERT_TRUE(out.response && out.response->has_forward_messages());
    EXPECT_EQ(ids_of(out.response->forward_messages()), (std::vector<Id>{1004, 1005, 1006}));
    ASSERT_EQ(out.changes.size(), 3u);
    EXPECT_EQ(s.find_message(1004)->album_id(), 1004);
    EXPECT_FALSE(s.find_message(1005)->has_album_id());
    EXPECT_EQ(s.find_message(1006)->album_id(), 1004);
    const auto &copy = *s.find_message(1004);
    EXPECT_EQ(copy.conversation_id(), 203);
    EXPECT_EQ(copy.sender_id(), s.me);
    EXPECT_EQ(copy.text(), "");
    EXPECT_EQ(copy.forward_text(), "подпись");
    EXPECT_EQ(copy.photo_id(), "ph-a");
    EXPECT_TRUE(copy.has_photo());
    EXPECT_EQ(s.find_message(1006)->media().id(), "vid-c");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(
            wemb_proto::equal(out.changes[i].message(), out.response->forward_messages().messages(i)));

    // A single item is no album, so copy 1007 has no album id although its source 1002 has one.
    out = albums(s, forward(202, {{1002, "f-4"}}));
    EXPECT_FALSE(s.find_message(1007)->has_album_id());
}

TEST(DemoForwards, CopiesKeepTheFirstAuthorAndOnlyTheirContent) {
    auto s = world();
    s.find_message(822)->set_sender_id(105); // formatted text by someone else
    // The poll, the reaction and the reply are put on 901 so that the copy has something to drop;
    // on a plain message the checks on 1003 below would prove nothing.
    s.find_message(901)->mutable_poll()->set_question("Когда?");
    s.find_message(901)->add_reactions()->set_emoji("👍");
    s.find_message(901)->set_reply_to_id(900);
    auto out = albums(s, forward(206, {{822, "a"}, {823, "b"}, {901, "c"}, {843, "d"}, {905, "e"}}));
    ASSERT_TRUE(out.response && out.response->has_forward_messages());
    const auto *door = s.find_message(1001);
    EXPECT_EQ(door->forward_sender_name(), "Mx. Static");
    EXPECT_EQ(door->forward_text(), s.find_message(822)->text());
    EXPECT_EQ(door->forward_entities_size(), 4);
    EXPECT_EQ(door->entities_size(), 0);
    EXPECT_FALSE(s.find_message(1002)->has_link_preview());
    const auto *asked = s.find_message(1003);
    EXPECT_FALSE(asked->has_poll());
    EXPECT_EQ(asked->reactions_size(), 0);
    EXPECT_FALSE(asked->has_reply_to_id());
    EXPECT_EQ(asked->forward_sender_name(), "Rowan Tilbury");
    EXPECT_EQ(s.find_message(1004)->app().id(), s.find_message(843)->app().id());
    EXPECT_EQ(s.find_message(1005)->sticker().name(), "hooray");

    // A forward of the copy names the first author with the first text and formatting.
    out = albums(s, forward(201, {{1001, "again"}}));
    // Message 1001 has no text of its own and was sent by the account, so a copy built from its
    // sender and text would name the wrong author and be empty. The forward fields of the source
    // have to win.
    const auto *twice = s.find_message(1006);
    EXPECT_EQ(twice->forward_sender_name(), "Mx. Static");
    EXPECT_EQ(twice->forward_text(), s.find_message(822)->text());
    EXPECT_EQ(twice->forward_entities_size(), 4);
}

TEST(DemoForwards, RepeatsAndRefusals) {
    auto s = world();
    ASSERT_TRUE(albums(s, forward(203, {{901, "f-1"}})).response->has_forward_messages());
    // A known client id gives its message unchanged, pushed again; the new one is made.
    auto out = albums(s, forward(203, {{901, "f-1"}, {902, "f-2"}}));
    EXPECT_EQ(ids_of(out.response->forward_messages()), (std::vector<Id>{1001, 1002}));
    // A repeated forward is pushed again, where a repeated album pushes nothing: two changes here,
    // though just one message is new.
    EXPECT_EQ(out.changes.size(), 2u);
    EXPECT_EQ(s.last_message_id, 1002);
    // No client id: a new copy every time.
    albums(s, forward(203, {{901, ""}}));
    albums(s, forward(203, {{901, ""}}));
    EXPECT_EQ(s.last_message_id, 1004);

    // 101 is one over the limit. The same source may be listed many times, and distinct client ids
    // keep its copies apart, since a known id would give back its old message.
    std::vector<std::pair<Id, std::string>> many;
    for (int i = 0; i < 101; ++i)
        many.emplace_back(901, "m-" + std::to_string(i));
    struct Case {
        std::string name;
        v1::ClientFrame frame;
        int code;
        std::string_view text;
    } cases[] = {
        {"none", forward(203, {}), 400, "Можно переслать от 1 до 100 сообщений."},
        {"101", forward(203, many), 400, "Можно переслать от 1 до 100 сообщений."},
        {"unknown chat", forward(9999, {{901, "x"}}), 404, "Чат не найден."},
        {"one unknown among known", forward(203, {{901, "x"}, {9999, "y"}}), 404, "Сообщение недоступно."},
    };
    // In the last case 901 could be copied and 9999 could not, so the whole list has to be checked
    // before the first copy is made.
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = s;
        expect_refused(albums(s, c.frame), before, s, c.code, c.text);
    }
    many.pop_back();
    EXPECT_EQ(albums(s, forward(413, many)).response->forward_messages().messages_size(), 100);
}

TEST(DemoAutoDelete, TimerAndNotice) {
    auto s = world();
    struct Case {
        std::uint32_t seconds;
        std::string_view text;
    } cases[] = {
        {86400, "⏱ Автоудаление сообщений: 1 день"},
        {604800, "⏱ Автоудаление сообщений: 1 неделя"},
        {2592000, "⏱ Автоудаление сообщений: 1 месяц"},
        {0, "⏱ Автоудаление сообщений выключено"},
    };
    // The order of the cases matters: zero comes after a timer was set, so it really turns one
    // off, and it leaves chat 202 without a timer, which the refusals at the end count on.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto out = albums(s, timer(202, c.seconds));
        ASSERT_TRUE(out.response && out.response->has_auto_delete());
        const auto *chat = s.find_conversation(202);
        // Off is a missing field and not a stored zero; `auto_delete()` then reads its default of
        // 0, so the next check holds for that case too.
        EXPECT_EQ(chat->has_auto_delete(), c.seconds != 0);
        EXPECT_EQ(chat->auto_delete(), c.seconds);
        const auto &notice = s.messages.back();
        EXPECT_EQ(notice.id(), s.last_message_id);
        EXPECT_EQ(notice.conversation_id(), 202);
        EXPECT_EQ(notice.sender_id(), s.me);
        EXPECT_EQ(notice.text(), c.text);
        // The notice is a plain text message from the account, not a service record, and it gets
        // no expiry from the timer it announces.
        EXPECT_FALSE(notice.has_service());
        EXPECT_FALSE(notice.has_expires_at());
        ASSERT_EQ(out.changes.size(), 1u);
        EXPECT_EQ(out.changes[0].event(), "message");
        EXPECT_TRUE(wemb_proto::equal(out.changes[0].message(), s.enriched(notice)));
    }

    // A chat with a timer still gets albums and forwards without an expiry.
    albums(s, timer(201, 86400));
    albums(s, album(201, three()));
    albums(s, forward(201, {{902, "fw"}}));
    EXPECT_FALSE(s.messages.back().has_expires_at());
    EXPECT_FALSE(s.messages[s.messages.size() - 2].has_expires_at());

    // 3600 is a valid number of seconds but not one of the four choices. Section 413 takes albums
    // and forwards like a chat, yet for a timer it is refused in the same way as an unknown chat.
    for (auto [chat, seconds, code, text] :
         {std::tuple<Id, std::uint32_t, int, std::string_view>{
              202, 3600, 400, "Автоудаление: выключено, 1 день, 1 неделя или 1 месяц."},
          {9999, 86400, 404, "Диалог недоступен."},
          {413, 86400, 404, "Диалог недоступен."}}) {
        SCOPED_TRACE(chat);
        const auto before = s;
        expect_refused(albums(s, timer(chat, seconds)), before, s, code, text);
        EXPECT_EQ(s.find_conversation(202)->has_auto_delete(), false);
    }
}

} // namespace
} // namespace wemb_demo::testing::ops_albums
