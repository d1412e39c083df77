// The record conversions, as tables of JSON fixtures.
#include "model/rows.hpp"
#include "model/rows_helpers.hpp"
#include "model/tests/store_support.hpp"
#include "proto/codec.hpp"
#include "runtime/testing/text.hpp"

#include <gtest/gtest.h>

namespace wemb::store {
namespace {

Json j(const char *text) {
    return Json::parse(text);
}

// Covers the small readers that the row conversions are built on. They differ in what they take:
// some accept a number written as text, others only a JSON integer, and the rows below depend on
// which one reads a field.
TEST(ReadingRules, NumberWordsPresentSeconds) {
    struct Case {
        const char *json;
        std::optional<std::int64_t> number;
    };
    // Text must be an optional sign followed by digits and nothing else: no blanks, no letters, no
    // lone sign. Values must fit 64 signed bits, so 18446744073709551615 gives none instead of
    // wrapping to -1. The smallest value, whose magnitude has no positive counterpart, is still
    // read.
    const Case cases[] = {
        {"42", 42},
        {"\"42\"", 42},
        {"\"+7\"", 7},
        {"\"-5\"", -5},
        {"\"-9223372036854775808\"", std::numeric_limits<std::int64_t>::min()},
        {"\"9223372036854775808\"", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"\"12a\"", std::nullopt},
        {"\" 12\"", std::nullopt},
        {"4.2", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(number(j(c.json)), c.number) << c.json;
    // The same text that number() reads as 3 counts as 0 here, because this reader takes JSON
    // integers only.
    EXPECT_EQ(integer_or_0(j("\"3\"")), 0);
    EXPECT_EQ(integer_or_0(j("3")), 3);
    EXPECT_EQ(words(j("5")), QString());
    EXPECT_EQ(present(j("\"\"")), std::nullopt);
    // Times fit 32 unsigned bits: 4294967295 is the largest, and the next value gives none, not 0.
    EXPECT_EQ(seconds(j("4294967295")), 4294967295u);
    EXPECT_EQ(seconds(j("4294967296")), std::nullopt);
    EXPECT_EQ(seconds(j("-1")), std::nullopt);
    EXPECT_EQ(seconds(j("\"100\"")), std::nullopt);
    // A negative index is raised to 0, so it can't turn into a huge unsigned one.
    EXPECT_EQ(index_of(j("-3")), 0u);
    // Looking up a name in something that is no object yields a null value, so callers can chain
    // lookups without checking the type first.
    EXPECT_EQ(at(j("[1]"), "x"), Json());

    // A record's fields found once answer as `at` does: small and large records, names that are
    // another's start or of the same length.
    Json large = Json::object();
    for (int i = 0; i < 20; ++i)
        large["k" + std::to_string(i)] = i;
    // The two non-objects and the empty object belong here: Fields has to be constructible from
    // whatever a peer sends.
    const Json records[] = {j(R"({"id": 1, "ix": 2, "text": "t"})"), large, j("[1]"), Json(), Json::object()};
    for (const auto &record : records) {
        const Fields fields(record);
        // Addresses are compared, not values. A present name must lead to the very element inside
        // the record, and a missing one to the same shared null that `at` returns. "i" and "idx"
        // sit around "id", and "k20" is just past the last key.
        for (const char *name : {"id", "ix", "i", "idx", "text", "k0", "k19", "k20", ""})
            EXPECT_EQ(&fields[name], &at(record, name)) << record.dump() << " " << name;
    }
}

// A chat needs a "conversation" object with a readable id; everything else has a default. The
// cases move from a bare chat through peers and roles to values of the wrong type or range.
TEST(ChatRow, Fields) {
    auto plain = chat(j(R"({"conversation": {"id": "42", "name": "A"}})"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->id, 42);
    // Without a peer the chat's own id stands in, so this field has a usable value either way.
    EXPECT_EQ(plain->peer_or_id, 42);
    EXPECT_FALSE(plain->peer);
    EXPECT_FALSE(plain->is_group || plain->is_muted || plain->is_admin);
    EXPECT_EQ(plain->unread, 0);
    EXPECT_TRUE(plain->draft.isEmpty());
    EXPECT_EQ(chat(j(R"({"conversation": {"id": 42}})"))->id, 42);
    // A fraction, empty text, or an id outside "conversation" makes no row at all, since a row
    // can't be told from others without its id.
    for (const char *bad : {R"({"conversation": {"id": "4.2"}})", R"({"conversation": {"id": ""}})",
                            R"({"conversation": {"id": 4.2}})", R"({"id": 1})"})
        EXPECT_FALSE(chat(j(bad))) << bad;

    // In a group the peer id still fills peer_or_id, but peer stays empty: that field is for
    // personal chats.
    auto group = chat(j(R"({"conversation": {"id": 1, "peer_id": "7", "kind": "group", "role": "admin"}})"));
    EXPECT_EQ(group->peer_or_id, 7);
    EXPECT_FALSE(group->peer);
    EXPECT_TRUE(group->is_admin);
    EXPECT_FALSE(group->is_owner);
    auto personal = chat(j(R"({"conversation": {"id": 1, "peer_id": "7", "role": "owner"}})"));
    EXPECT_EQ(personal->peer, 7);
    // An owner counts as an admin too, so code that asks for admin rights need not test both.
    EXPECT_TRUE(personal->is_admin && personal->is_owner);
    // A peer id of 0 means no peer, and peer_or_id falls back to the chat's id 1. A role other
    // than admin or owner gives neither flag.
    auto zero = chat(j(R"({"conversation": {"id": 1, "peer_id": "0", "role": "moderator"}})"));
    EXPECT_FALSE(zero->peer);
    EXPECT_EQ(zero->peer_or_id, 1);
    EXPECT_FALSE(zero->is_admin);

    // Each value here is just wrong for its field. 5000000000 exceeds 32 bits and becomes 0, the
    // unread count "3" is text and becomes 0, and zero times and a pin with id 0 become none. The
    // draft beside "conversation" is used, not the one inside it.
    auto odd = chat(j(R"({"draft": "d", "conversation": {"id": 1, "last_at": 0, "auto_delete": 0,
        "scheduled_count": 5000000000, "unread": "3", "pinned": {"id": "0", "text": "x"}, "draft": "no",
        "peer_online": true, "peer_seen_at": 100, "member_count": 0}})"));
    EXPECT_FALSE(odd->last_at);
    EXPECT_FALSE(odd->auto_delete);
    EXPECT_EQ(odd->scheduled_count, 0u);
    EXPECT_EQ(odd->unread, 0);
    EXPECT_FALSE(odd->pinned);
    EXPECT_EQ(odd->draft, "d");
    EXPECT_EQ(odd->listed_presence, (ListedPresence{100u, true}));
    // Zero members is a real count and stays 0, unlike the zero times above, which mean none.
    EXPECT_EQ(odd->member_count, 0);
    // An id is enough for a pin; its text is then empty.
    auto pinned = chat(j(R"({"conversation": {"id": 1, "pinned": {"id": "9"}}})"));
    EXPECT_EQ(pinned->pinned, (Pin{9, {}, false}));
}

// A queued message shows its own text if it has some, and otherwise a label for what it carries:
// album, photo or file. In the table, a text of none means that no row is made.
TEST(QueueRow, LabelsTimesAndIdentity) {
    struct Case {
        const char *json;
        std::optional<QString> text;
        std::optional<std::uint32_t> at;
        bool failed = false;
    };
    // queued_at comes in milliseconds and is cut to whole seconds, 2999 giving 2. An empty key is
    // accepted, a numeric key or a missing chat id is not. Of the two statuses only "failed" sets
    // the flag; "uncertain" does not.
    const Case cases[] = {
        {R"({"key": "k", "conversation_id": "5", "queued_at": 2999, "request": {"send": {"text": "hi"}}})",
         "hi", 2},
        {R"({"key": "k", "conversation_id": 5, "request": {"send_album": {"text": ""}}})", "Альбом", {}},
        {R"({"key": "k", "conversation_id": 5, "request": {"send": {"text": "", "photo_upload_id": "p"}}})",
         "Фото",
         {}},
        {R"({"key": "k", "conversation_id": 5, "request": {"send": {"media_upload_id": "m"}}})", "Файл", {}},
        {R"({"key": "", "conversation_id": 5, "status": "uncertain"})", "", {}},
        {R"({"key": "k", "conversation_id": 5, "status": "failed", "queued_at": 0})", "", {}, true},
        {R"({"key": 5, "conversation_id": 5})", std::nullopt, {}},
        {R"({"key": "k"})", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        auto q = queued(j(c.json));
        // Presence is asserted before the row is touched. The rows expected to be absent end their
        // round at the continue.
        ASSERT_EQ(q.has_value(), c.text.has_value()) << c.json;
        if (!q)
            continue;
        EXPECT_EQ(q->text, *c.text) << c.json;
        EXPECT_EQ(q->failed, c.failed) << c.json;
        // A missing or zero time is replaced by the clock, whose value a table can't hold. The
        // lower bound lies far above any time in the fixtures.
        if (c.at)
            EXPECT_EQ(q->queued_at, *c.at);
        else
            EXPECT_GT(q->queued_at, 1'600'000'000u) << "the current time stands in";
    }
    // Thread 0 means the main conversation of the chat, so it reads as no thread; "9" written as
    // text is a real one.
    auto threaded =
        queued(j(R"({"key": "k", "conversation_id": 5, "request": {"send": {"thread_id": "0"}}})"));
    EXPECT_FALSE(threaded->thread_id);
    threaded = queued(j(R"({"key": "k", "conversation_id": 5, "request": {"send": {"thread_id": "9"}}})"));
    EXPECT_EQ(threaded->thread_id, 9);
}

// The id is the one thing a message can't do without. Every sub-record is optional, and a bad one
// is dropped or filled with defaults while the message itself stays.
TEST(MessageRow, PlainAndSubRecords) {
    auto m = message(j(R"({"id": "5", "text": "t"})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, 5);
    EXPECT_EQ(m->sender_id, 0);
    EXPECT_EQ(m->created_at, 0u);
    EXPECT_FALSE(m->sender_name || m->edited || m->key || m->photo || m->file_card || m->reply || m->thread);
    EXPECT_EQ(m->delivery, Delivery::Sent);
    EXPECT_FALSE(message(j(R"({"text": "no id"})")));

    // A creation time that is negative or beyond 32 bits becomes 0, the same as a missing one. An
    // edit time of 0 means the message was never edited.
    EXPECT_EQ(message(j(R"({"id": 1, "created_at": -1})"))->created_at, 0u);
    EXPECT_EQ(message(j(R"({"id": 1, "created_at": 5000000000})"))->created_at, 0u);
    EXPECT_FALSE(message(j(R"({"id": 1, "edited_at": 0})"))->edited);
    // A story gives a message a text only when it has none of its own, so "x" stays. A mention has
    // its own line, a story without a kind gets the general one, and a reply gets nothing.
    EXPECT_EQ(message(j(R"({"id": 1, "story": {"kind": "mention"}})"))->text, "📖 Упоминание в истории");
    EXPECT_EQ(message(j(R"({"id": 1, "story": {"kind": "reply"}})"))->text, "");
    EXPECT_EQ(message(j(R"({"id": 1, "text": "x", "story": {"kind": "share"}})"))->text, "x");
    EXPECT_EQ(message(j(R"({"id": 1, "story": {}})"))->text, "📖 История");

    // For these three fields zero stands for absent, whether it is written as a number or as text.
    auto zeros = message(j(R"({"id": 1, "thread_id": "0", "views": 0, "album_id": "0"})"));
    EXPECT_FALSE(zeros->thread_id || zeros->views || zeros->album_id);

    // Two of the four entries survive: the one with an empty emoji and the bare 7 are dropped. A
    // count given as text is not parsed here and becomes 0, but the reaction itself is kept.
    auto reacted =
        message(j(R"({"id": 1, "reactions": [{"emoji": "", "count": 2}, {"emoji": "👍", "count": "3"},
        {"emoji": "🔥"}, 7]})"));
    ASSERT_EQ(reacted->reactions.size(), 2u);
    EXPECT_EQ(reacted->reactions[0], (Reaction{"👍", 0, false}));
    EXPECT_EQ(reacted->reactions[1], (Reaction{"🔥", 0, false}));

    // A reply whose original has id 0 is still a reply, only with blank contents, so the message
    // doesn't silently turn into an ordinary one.
    auto replied = message(j(R"({"id": 1, "reply_preview": {"id": 0}})"));
    EXPECT_EQ(replied->reply, (Reply{"", "", std::nullopt, 0, false, std::nullopt}));
    auto app = message(j(R"({"id": 1, "app": {"id": "x"}})"));
    // An app without a name gets a placeholder, so the card has something to show.
    EXPECT_EQ(app->app->name, "Приложение");
    EXPECT_FALSE(app->app->card_text);
    // Without a title there is no thread. With one, its root is the message's own id, 3. The
    // negative count becomes 0, while the unread count is read from text, unlike the chat's.
    auto thread = message(j(R"({"id": 3, "thread": {"title": "", "message_count": 4}})"));
    EXPECT_FALSE(thread->thread);
    thread = message(j(R"({"id": 3, "thread": {"title": "T", "message_count": -4, "unread_count": "2"}})"));
    EXPECT_EQ(thread->thread->root, 3);
    EXPECT_EQ(thread->thread->message_count, 0u);
    EXPECT_EQ(thread->thread->unread, 2u);
    // One option is not a poll. The message is still made, without it.
    EXPECT_FALSE(message(j(R"({"id": 1, "poll": {"question": "Q", "options": [{"text": "a"}]}})"))->poll);
}

// These messages describe their file under "media". The table covers which kind of card results
// and where its picture comes from, if there is one.
TEST(MessageRow, OlderMediaCards) {
    struct Case {
        const char *media;
        FileKind kind;
        std::optional<QString> picture;
    };
    // A video of up to 10 MiB gets a still: 10485760 bytes is in, 10485761 is out, and an unknown
    // size gives none. A preview flag wins whatever the size. Round videos are video messages and
    // have no picture even at 1 byte, and a missing kind makes a plain file.
    const Case cases[] = {
        {R"({"id": "m", "kind": "video"})", FileKind::Video, std::nullopt},
        {R"({"id": "m", "kind": "video", "metadata": {"size": 10485760}})", FileKind::Video, "still:m"},
        {R"({"id": "m", "kind": "video", "metadata": {"size": 10485761}})", FileKind::Video, std::nullopt},
        {R"({"id": "m", "kind": "video", "size": 99999999, "metadata": {"preview": true}})", FileKind::Video,
         "preview:m"},
        {R"({"id": "m", "kind": "video", "round": true, "metadata": {"size": 1}})", FileKind::VideoMessage,
         std::nullopt},
        {R"({"id": "m", "kind": "video_note"})", FileKind::VideoMessage, std::nullopt},
        {R"({"id": "m", "kind": "voice", "metadata": {"waveform": [1, 300, "x"]}})", FileKind::Voice,
         std::nullopt},
        {R"({"id": "m"})", FileKind::File, std::nullopt},
    };
    for (const auto &c : cases) {
        auto m = message(Json{{"id", 1}, {"media", j(c.media)}});
        ASSERT_TRUE(m->file_card) << c.media;
        EXPECT_EQ(m->file_card->kind, c.kind) << c.media;
        EXPECT_EQ(m->file_card->picture, c.picture) << c.media;
    }
    // One bad level spoils the whole waveform: the valid 1 is not kept, because a shortened list
    // would no longer match the recording's length.
    auto voice = message(Json{
        {"id", 1}, {"media", j(R"({"id": "m", "kind": "voice", "metadata": {"waveform": [1, 300, "x"]}})")}});
    EXPECT_TRUE(voice->file_card->waveform.empty()) << "levels the rule does not take give none";
    // Without an id the file couldn't be asked for, so there is no card.
    EXPECT_FALSE(message(j(R"({"id": 1, "media": {"kind": "video"}})"))->file_card);
    // A voice card without a name of its own still has a title, taken from its kind.
    FileCard card;
    card.kind = FileKind::Voice;
    EXPECT_EQ(card.title(), "Голосовое сообщение");
}

// Three readers with the same approach: what makes the card unusable refuses it, and a bad detail
// only removes that detail.
TEST(Cards, LinkStickerPoll) {
    EXPECT_FALSE(link_card(j(R"({"url": "ftp://a.b", "title": "t"})")));
    EXPECT_FALSE(link_card(j(R"({"url": "HTTPS://a.b", "title": "t"})")));
    auto www = link_card(j(R"({"url": "https://www.www.example.org/x", "title": "t"})"));
    EXPECT_EQ(www->site, "example.org");
    EXPECT_EQ(link_card(j(R"({"url": "http://www.a.org", "title": "t", "site_name": "S"})"))->site, "S");
    // With no title the site's name moves up to be the title, and site is left empty so the same
    // words don't appear twice. If both are missing there is no card, although the host is known.
    auto site_only = link_card(j(R"({"url": "http://a.org", "site_name": "S"})"));
    EXPECT_EQ(site_only->title, "S");
    EXPECT_FALSE(site_only->site);
    EXPECT_FALSE(link_card(j(R"({"url": "http://a.org"})")));
    // The picture needs both sides above zero. A width of 0 is refused here, and 1 by 5 is
    // accepted below, which names the picture after the preview's id.
    EXPECT_FALSE(
        link_card(
            j(R"({"url": "http://a.org", "title": "t", "id": "p", "photo": {"width": 0, "height": 5}})"))
            ->picture);
    EXPECT_EQ(
        link_card(
            j(R"({"url": "http://a.org", "title": "t", "id": "p", "photo": {"width": 1, "height": 5}})"))
            ->picture,
        "link:p");

    // A sticker must have a set. Its file has to be exactly 32 hexadecimal digits: 31, 33 or a "g"
    // leaves the sticker without a file, and capitals are lowered so that one file has one
    // spelling.
    EXPECT_FALSE(sticker(j(R"({"set": "", "name": "n"})")));
    const std::string hex31(31, 'a'), hex33(33, 'a');
    EXPECT_FALSE(sticker(Json{{"set", "s"}, {"name", "n"}, {"file", hex31}})->file);
    EXPECT_FALSE(sticker(Json{{"set", "s"}, {"name", "n"}, {"file", hex33}})->file);
    EXPECT_FALSE(sticker(Json{{"set", "s"}, {"name", "n"}, {"file", std::string(31, 'a') + "g"}})->file);
    EXPECT_EQ(sticker(Json{{"set", "s"}, {"name", "n"}, {"file", std::string(32, 'A')}})->file,
              QString(32, QLatin1Char('a')));

    // A poll needs a question. An option that is no object still takes its place as a blank one,
    // which keeps the positions of the others, and voters written as text are read.
    EXPECT_FALSE(poll(j(R"({"question": "", "options": [{}, {}]})")));
    auto p = poll(j(R"({"question": "Q", "options": [{"text": "a", "voters": "7"}, 5]})"));
    // Polls are anonymous unless the document says false.
    EXPECT_TRUE(p->anonymous);
    EXPECT_EQ(p->options[0].voters, 7);
    EXPECT_EQ(p->options[1], (PollOption{0, "", false, false}));
    EXPECT_FALSE(poll(j(R"({"question": "Q", "anonymous": false, "options": [{}, {}]})"))->anonymous);
}

// A chat's or a space's last text is one line of a list: a peer's megabyte reaches it as its first
// characters and the cut mark, a text within the bound whole.
TEST(ChatRow, LastTextIsBoundedForItsLine) {
    // Two characters of six bytes, one of them outside the basic plane.
    const std::string long_text = wemb::testing::repeated("ж🙂", 1'000'000);
    // Each pair takes six bytes, so half the bound times six bytes is exactly kLineCharacters
    // characters. The pair is also three UTF-16 units, so a bound counted in units or bytes by
    // mistake would cut this text.
    const std::string at_bound = wemb::testing::repeated("ж🙂", kLineCharacters / 2 * 6);
    const QString first = QString::fromStdString(at_bound);
    // The mark comes on top of the bound: a cut line has kLineCharacters characters and then the
    // mark. One letter past the bound is enough to cause it.
    for (const auto &[what, text, shown] :
         {std::tuple{"a megabyte", long_text, first + QChar(kCutMark)},
          std::tuple{"at the bound", at_bound, first},
          std::tuple{"one past it", at_bound + "x", first + QChar(kCutMark)},
          std::tuple{"short", std::string("привет"), QString("привет")}}) {
        const Json last = text;
        auto c = chat(Json{{"conversation", {{"id", 1}, {"last_text", last}}}});
        ASSERT_TRUE(c) << what;
        EXPECT_EQ(c->last_text, shown) << what;
        auto space = space_row(Json{{"id", 5}, {"last_text", last}});
        ASSERT_TRUE(space) << what;
        EXPECT_EQ(space->last_text, shown) << what;
    }
    // A last text that is not text gives an empty line, and the chat stays.
    EXPECT_EQ(chat(j(R"({"conversation": {"id": 1, "last_text": 5}})"))->last_text, QString());
}

// Every name, title and description a peer sends for one line reaches the rows cut to its bound, so
// that no label is handed a megabyte.
TEST(Rows, PeersLinesAreCutToTheirBound) {
    // The text ends each repetition in a blank, so the expected cut also shows that the blank
    // before the mark isn't trimmed.
    const std::string name = wemb::testing::repeated("имя ", 1'000'000);
    // Four characters of seven bytes.
    const QString cut =
        QString::fromStdString(wemb::testing::repeated("имя ", kLineCharacters / 4 * 7)) + QChar(kCutMark);
    const Json n = name;
    const auto c = chat(Json{{"conversation",
                              {{"id", 1},
                               {"name", n},
                               {"username", n},
                               {"last_sender_name", n},
                               {"pinned", {{"id", 5}, {"text", n}}},
                               {"last_service", {{"type", "add"}, {"title", n}, {"names", {{"3", n}}}}}}}});
    const auto m = message(
        Json{{"id", 1},
             {"sender_name", n},
             {"reply_preview", {{"id", 2}, {"sender_name", n}, {"text", n}, {"conversation_name", n}}},
             {"forward_sender_name", n},
             {"link_preview",
              {{"url", "https://example.com/"}, {"site_name", n}, {"title", n}, {"description", n}}},
             {"invite", {{"space_id", 4}, {"title", n}}},
             {"app", {{"id", "a"}, {"name", n}, {"card", {{"text", n}}}}},
             {"thread", {{"title", n}}}});
    // Community rows go through a reader of their own, as do the protobuf records below, so the
    // bound has to be applied in every one of those conversions.
    const auto space = space_row(Json{{"id", 5}, {"title", n}, {"last_section", n}, {"last_sender_name", n}});
    v1::Member member;
    member.set_name(name);
    member.set_username(name);
    v1::Space community;
    community.set_title(name);
    community.set_nickname(name);
    community.add_roles()->set_name(name);
    community.add_sections()->set_name(name);
    v1::Person person;
    person.set_name(name);
    // The table below dereferences these, so a missing sub-record must stop the test here.
    ASSERT_TRUE(c && m && m->reply && m->forward && m->link_card && m->invite && m->app && m->thread &&
                space);
    const auto group = Member::from(member);
    const auto held = Community::from(community);
    const auto made = Friend::from(person);
    // Plain and optional fields both convert to the optional column, so a field that came out as
    // none fails the comparison instead of being skipped. A new one-line field belongs in this
    // list.
    const std::pair<const char *, std::optional<QString>> lines[] = {
        {"chat name", c->name},
        {"chat user name", c->username},
        {"chat's last sender", c->last_sender_name},
        {"pinned text", c->pinned->text},
        {"sender", m->sender_name},
        {"replied sender", m->reply->sender_name},
        {"replied text", m->reply->text},
        {"replied chat", m->reply->conversation_name},
        {"forwarding sender", m->forward->sender_name},
        {"site", m->link_card->site},
        {"link title", m->link_card->title},
        {"link description", m->link_card->description},
        {"invitation", m->invite->title},
        {"app", m->app->name},
        {"app card", m->app->card_text},
        {"thread", m->thread->title},
        {"community row", space->title},
        {"community row's section", space->last_section},
        {"community row's sender", space->last_sender_name},
        {"member", group.name},
        {"member's user name", group.username},
        {"community", held.title},
        {"nickname", held.nickname},
        {"role", held.roles.at(0).name},
        {"section", held.sections.at(0).name},
        {"friend", made.name},
    };
    for (const auto &[what, line] : lines)
        EXPECT_EQ(line, cut) << what;
    // The service line keeps its words as UTF-8 strings, so the expected cut is converted before
    // comparing. The key "3" of the JSON object has become the number 3.
    const std::string service_cut = utf8(cut);
    EXPECT_EQ(c->last_service->title, service_cut);
    EXPECT_EQ(c->last_service->names.at(3), service_cut);
    // The link itself stays whole: it is what a click opens.
    EXPECT_EQ(m->link_card->url, "https://example.com/");
}

// A text keeps the formatting runs and mentions a message is sent with; a peer's thousand runs are not a
// thousand items of its layout.
TEST(MessageRow, ATextKeepsTheRunsAMessageIsSentWith) {
    // A thousand one-letter runs, side by side. Bold and italic alternate, so neighbours can't be
    // taken for one longer run.
    Json entities = Json::array(), mentions = Json::array();
    for (int i = 0; i < 1000; ++i) {
        entities.push_back({{"type", i % 2 == 0 ? "bold" : "italic"}, {"offset", i}, {"length", 1}});
        mentions.push_back({{"user_id", std::to_string(i + 1)}, {"offset", i}, {"length", 1}});
    }
    // As long as the list of runs, so none is dropped for lying outside the text and the bound
    // alone decides.
    const std::string text(1000, 'w');
    const auto m = message(Json{{"id", 1}, {"text", text}, {"entities", entities}, {"mentions", mentions}});
    ASSERT_TRUE(m);
    EXPECT_EQ(m->formatting.runs.size(), kTextRuns);
    EXPECT_EQ(m->formatting.mentions.size(), kTextRuns);
    // Run i covers i to i + 1, so the last of the first kTextRuns runs ends at exactly kTextRuns.
    // A larger end would mean that others had been picked.
    EXPECT_EQ(m->formatting.runs.back().end, kTextRuns) << "the first ones, in order";
}

// A length is checked before any arithmetic: what no file could last is none.
TEST(Cards, DurationsOutsideTheirBoundAreNone) {
    // Both ends belong to the range: 0 and kLongestDuration are kept, one second more is not. A
    // number written as text is refused too.
    const std::pair<Json, std::optional<double>> cases[] = {
        {Json(83.5), 83.5},          {Json(0), 0.0},           {Json(kLongestDuration), kLongestDuration},
        {Json(1e300), std::nullopt}, {Json(-1), std::nullopt}, {Json(kLongestDuration + 1), std::nullopt},
        {Json("83"), std::nullopt},
    };
    for (const auto &[duration, kept] : cases) {
        // The card must survive a bad duration; only the length is left out.
        const auto m = message(Json{
            {"id", 1}, {"media", {{"id", "v"}, {"kind", "voice"}, {"metadata", {{"duration", duration}}}}}});
        ASSERT_TRUE(m && m->file_card) << duration.dump();
        EXPECT_EQ(m->file_card->duration, kept) << duration.dump();
    }
}

// The first half reads rows; the second compares two states of the same row to decide what
// deserves a notice.
TEST(SpaceRows, RowsAndNews) {
    auto row = space_row(j(R"({"id": "5", "title": "Клуб"})"));
    EXPECT_EQ(row->id, 5);
    EXPECT_FALSE(row->unread || row->last_at || row->photo);
    EXPECT_FALSE(space_row(j(R"({"title": "Клуб"})")));
    // Zero is kept as a time here, while a chat row reads it as none. A time written as text gives
    // none in this row.
    EXPECT_EQ(space_row(j(R"({"id": 1, "last_at": 0})"))->last_at, 0u);
    EXPECT_FALSE(space_row(j(R"({"id": 1, "last_at": "100"})"))->last_at);

    // space_news takes the new rows, the old rows and the user's own id. The first pair differs
    // only in mentions, and going from 1 to 2 is enough for a notice.
    SpaceRow old;
    old.id = 5;
    old.title = "Клуб";
    old.unread_mentions = 1;
    SpaceRow now = old;
    now.unread_mentions = 2;
    EXPECT_EQ(space_news({now}, {old}, std::nullopt).size(), 1u);
    old.unread_mentions = now.unread_mentions = 0;
    // With equal times, turning unread is not news by itself: a message must have arrived since.
    old.last_at = now.last_at = 100;
    now.unread = true;
    EXPECT_TRUE(space_news({now}, {old}, std::nullopt).empty());
    // An old row without a time counts as earlier than 100, so the same new row is now news.
    old.last_at.reset();
    EXPECT_EQ(space_news({now}, {old}, std::nullopt).size(), 1u);
    // Muting silences a notice that would otherwise be given.
    auto muted = now;
    muted.is_muted = true;
    EXPECT_TRUE(space_news({muted}, {old}, std::nullopt).empty());
    // The last message is the user's own when its sender equals the id passed in. If that id isn't
    // known, the message can't be recognised as their own and the notice is given.
    auto mine = now;
    mine.last_sender_id = 9;
    EXPECT_TRUE(space_news({mine}, {old}, 9).empty());
    EXPECT_EQ(space_news({mine}, {old}, std::nullopt).size(), 1u);
    // A space with no old row gives no notice, so a first list of spaces doesn't announce
    // everything in it.
    EXPECT_TRUE(space_news({now}, {}, std::nullopt).empty());

    now.last_section = "общий";
    now.last_sender_name = "Vodi";
    now.last_text = "привет";
    auto n = space_news({now}, {old}, std::nullopt);
    // The notice is put together from the row: title and section in the heading, sender and text
    // in the body, and the id 5 to lead back to the space.
    EXPECT_EQ(n[0], (Notice{"Клуб · #общий", "Vodi: привет", 5}));
}

// One record is filled with awkward values, converted, then changed in two places and converted
// again. Fields not set a second time keep their earlier values.
TEST(CommunityModel, FromSpace) {
    v1::Space s;
    s.set_id(5);
    s.set_role("admin");
    // All 64 bits set: the signed field has to carry over bit for bit, so that -1 becomes full
    // rights and not 0.
    s.set_rights(-1);
    // Rules made of blanks alone count as no rules.
    s.set_rules("   ");
    auto *everyone = s.mutable_everyone();
    everyone->set_id(77);
    everyone->set_name("everyone");
    everyone->set_permissions(0x201);
    // The type decides before the kind does, so this is a category although its kind says voice.
    auto *category = s.add_sections();
    category->set_type("category");
    category->set_kind("voice");
    auto *text = s.add_sections();
    text->set_type("section");
    // Kinds match exactly, and "Voice" with a capital falls back to a text section.
    text->set_kind("Voice");
    text->set_category_id(0);
    text->set_last_id(10);
    text->set_rights(1);
    s.mutable_automod()->set_max_mentions(-3);
    auto c = Community::from(s);
    EXPECT_TRUE(c.rules_accepted);
    EXPECT_FALSE(c.owner);
    EXPECT_EQ(c.rights, ~std::uint64_t{0});
    EXPECT_FALSE(c.rules);
    // The role for everyone takes the space's id 5, not the 77 sent with it, and a fixed name; the
    // permissions are kept.
    EXPECT_EQ(c.everyone, (CommunityRole{5, "@все", std::nullopt, 0, 0x201, false, false, false}));
    EXPECT_EQ(c.sections[0].kind, SectionKind::Category);
    EXPECT_EQ(c.sections[1].kind, SectionKind::Text);
    EXPECT_FALSE(c.sections[1].category);
    // The last message is 10 and nothing was marked as read, hence unread. The one right that was
    // set is the one to send.
    EXPECT_TRUE(c.sections[1].unread && c.sections[1].can_send);
    // A negative limit becomes 0 before it reaches the unsigned field, where it would otherwise be
    // enormous.
    EXPECT_EQ(c.automod.max_mentions, 0u);

    s.set_role("member");
    s.set_rules(" a ");
    c = Community::from(s);
    EXPECT_FALSE(c.rules_accepted);
    // Trimming serves only to decide whether there are rules; the text itself keeps its blanks.
    EXPECT_EQ(c.rules, " a ");

    // The top is the highest position among the roles held, and 0 with none. Roles 1 and 2 stand
    // at 3 and 7, giving 7; role 3 stands at 9 but isn't held. An owner is above every position,
    // whatever roles they hold.
    Community top;
    EXPECT_EQ(top.my_top(), 0);
    top.roles = {CommunityRole{1, "a", {}, 3, 0, false, false, false},
                 CommunityRole{2, "b", {}, 7, 0, false, false, false},
                 CommunityRole{3, "c", {}, 9, 0, false, false, true}};
    top.my_roles = {1, 2};
    EXPECT_EQ(top.my_top(), 7);
    // Role 3 is the one whose last flag is set, and it is not held yet.
    EXPECT_EQ(top.roles_to_take().size(), 1u);
    top.owner = true;
    EXPECT_EQ(top.my_top(), std::numeric_limits<std::int32_t>::max());
}

// Members of a group chat have only a role word, so an admin gets the made-up role -1. Members of
// a space carry role ids, which are kept in their order.
TEST(PeopleRows, MembersFriendsAndEveryone) {
    v1::Member admin;
    admin.set_role("admin");
    EXPECT_EQ(Member::from(admin).roles, std::vector<std::int64_t>{-1});
    EXPECT_FALSE(Member::from(admin).is_owner);
    admin.set_role("owner");
    EXPECT_TRUE(Member::from(admin).is_owner);
    admin.set_role("member");
    EXPECT_TRUE(Member::from(admin).roles.empty());
    v1::SpaceMember owner;
    owner.set_role("owner");
    owner.add_roles(3);
    owner.add_roles(5);
    EXPECT_EQ(Member::from(owner).roles, (std::vector<std::int64_t>{3, 5}));
    v1::Person person;
    person.set_username("");
    EXPECT_FALSE(Friend::from(person).username);
    EXPECT_FALSE(Friend::from(person).global);

    // What has been typed so far must be the start of "всем" or "all", in either case. Nothing
    // typed offers it too, while a letter or a blank too many ends the match.
    for (const char *yes : {"", "в", "ВС", "все", "всем", "ВСЕМ", "a", "AL", "all", "ALL"})
        EXPECT_TRUE(everyone_offered(QString::fromUtf8(yes))) << yes;
    for (const char *no : {"всеми", "alll", "x", "все "})
        EXPECT_FALSE(everyone_offered(QString::fromUtf8(no))) << no;

    google::protobuf::RepeatedPtrField<v1::SpaceMember> found;
    for (int id = 1; id <= 5; ++id)
        found.Add()->set_id(id);
    Member ten, eleven;
    ten.id = 10;
    eleven.id = 11;
    // The list is everyone, the two local members, then those found. Id 2 is left out and at most
    // three found members are taken: 1, 3 and 4. Leaving one out doesn't use up a place, so the
    // total is 1 + 2 + 3 = 6.
    auto list = community_candidates(Member::everyone(), {ten, eleven}, found, 2, 3);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].id, 0);
    EXPECT_EQ(list[3].id, 1);
    EXPECT_EQ(list[4].id, 3);
}

// Small conversions with an edge case each: calls, story requests and authors, picture keys, and
// the reading of a server's answer.
TEST(Helpers, CallsStoriesKeysAndAnswers) {
    v1::CallInfo call;
    call.set_state("ended");
    EXPECT_FALSE(VoiceCall::from_info(call));
    call.set_state("active");
    for (int i = 0; i < 3; ++i)
        call.add_people()->set_id(std::to_string(i));
    // Without a stated number the people listed are counted. A stated 10 wins over the three
    // listed, since the list may hold just some of them.
    EXPECT_EQ(VoiceCall::from_info(call)->count, 3u);
    call.set_participants(10);
    EXPECT_EQ(VoiceCall::from_info(call)->count, 10u);

    // Ids travel as text: a number in a protobuf Struct is a double, which is exact only up to
    // 2^53, while ids use 64 bits.
    auto one = stories::request({{"user_id", -5}});
    EXPECT_EQ(one.fields().at("user_id").string_value(), "-5");
    auto two =
        stories::request({{"user_id", 7}}, std::pair{std::string("ids"), std::vector<std::int64_t>{3, 4}});
    EXPECT_EQ(two.fields().at("ids").list_value().values(1).string_value(), "4");

    v1::StoriesFeedResult feed;
    for (int id : {1, 2, 3})
        feed.add_peers()->set_user_id(id);
    for (int id : {1, 2})
        feed.add_users()->set_id(id);
    // Peer 3 has no matching user and is left out, as there is nothing to show for it. Passing 1
    // as the user's own id removes that author as well.
    EXPECT_EQ(stories::authors(feed, 1).size(), 1u);
    EXPECT_EQ(stories::authors(feed, std::nullopt).size(), 2u);
    v1::Story story;
    story.set_caption("  word  ");
    story.set_deleted(true);
    story.mutable_media()->set_kind("photo");
    story.mutable_media()->set_url("demo-story:beach");
    auto item = stories::item(story);
    EXPECT_EQ(item.caption, "word");
    // The demo's address is turned into a picture key; a web address gives no picture. A deleted
    // story still makes an item, marked as gone.
    EXPECT_EQ(item.picture, "story:beach");
    EXPECT_TRUE(item.gone);
    story.mutable_media()->set_url("https://example.org/x.jpg");
    EXPECT_FALSE(stories::item(story).picture);

    // The same inclusive bound of 10 MiB as for the video cards above.
    EXPECT_TRUE(still("k", 10'485'760));
    EXPECT_FALSE(still("k", 10'485'761));
    EXPECT_EQ(group_key(15, QStringLiteral("ab")), "group:15:ab");
    // Without a key there is no group, and none is made up from the number alone.
    EXPECT_FALSE(group_key(15, std::nullopt));

    v1::ServerFrame frame;
    // An error without words is still an error: the refusal text is empty, and there is no result.
    // Callers must therefore not judge success by an empty text.
    frame.mutable_response()->mutable_error()->set_message("");
    const auto refused = wemb_proto::encode(frame);
    EXPECT_EQ(refusal(refused), QString());
    EXPECT_FALSE(result_of(refused));
    // Two bytes that don't decode as a frame give no result either, without an exception.
    EXPECT_FALSE(result_of("\xff\xff"));
    // Choosing an ordinary answer in the same response makes it a result, though the frame held an
    // error before.
    frame.mutable_response()->mutable_typing();
    EXPECT_TRUE(result_of(wemb_proto::encode(frame)));
}

TEST(RowHelpers, TypingWordsAndText) {
    live::Live live;
    const Instant t0{std::chrono::seconds(100)};
    // Typing lasts six seconds from the latest sign. The second sign, at 3, moves the end to 9
    // instead of adding a second entry.
    live.typed(1, 7, true, t0);
    live.typed(1, 7, true, t0 + std::chrono::seconds(3));
    EXPECT_EQ(live.typists.at(1).at(7), t0 + std::chrono::seconds(9));
    live.typed(1, 7, false, t0);
    // The chat's entry goes along with its last typist, so an empty one doesn't stay behind.
    EXPECT_FALSE(live.typists.contains(1));

    Words buffer{"hi", {Mention{1, false, 0, 2}}, {}, "https://x", true, 5, std::nullopt, std::nullopt, true,
                 12};
    // Taking splits the buffer: text, mentions and preview settings leave with the first piece, so
    // a later piece can't repeat them. The reply target and the silent flag stay in the buffer for
    // the pieces that follow.
    auto taken = Words::take(buffer);
    EXPECT_EQ(taken.text, "hi");
    EXPECT_EQ(taken.thread, 12) << "every piece of one send goes into the same thread";
    EXPECT_TRUE(buffer.text.empty() && buffer.mentions.empty() && !buffer.no_link_preview &&
                !buffer.link_preview);
    EXPECT_EQ(buffer.reply_to, 5);
    EXPECT_TRUE(buffer.silent);
    auto same = Words::formatted(taken, true);
    EXPECT_EQ(same.text, taken.text) << "no marks: the words come back unchanged";
    EXPECT_EQ(same.mentions, taken.mentions);

    // "**bold** @x": the walk drops the four asterisks; the mention moves 4 units to the left.
    Words marked;
    marked.text = "**bold** @x";
    marked.mentions = {Mention{9, false, 9, 2}};
    auto moved = Words::formatted(marked, true);
    EXPECT_EQ(moved.text, "bold @x");
    ASSERT_EQ(moved.entities.size(), 1u);
    EXPECT_EQ(moved.entities[0].type(), "bold");
    ASSERT_EQ(moved.mentions.size(), 1u);
    EXPECT_EQ(moved.mentions[0].offset, 5);
    // With formatting off the asterisks remain as ordinary characters.
    EXPECT_EQ(Words::formatted(marked, false).text, marked.text);
    // A mention beyond the old text is dropped; offsets inside a character give nothing.
    marked.mentions = {Mention{9, false, 40, 2}};
    EXPECT_TRUE(Words::formatted(marked, true).mentions.empty());
    // The emoji takes two UTF-16 units and four bytes, after one of each for "a". Unit 2 falls
    // between its halves, so there is no byte for it; unit 3 is its end, byte 1 + 4 = 5. The other
    // direction mirrors this: byte 2 is inside it, byte 5 is unit 3.
    EXPECT_EQ(text::byte_offset("a😀b", 2), std::nullopt);
    EXPECT_EQ(text::byte_offset("a😀b", 3), 5u);
    EXPECT_EQ(text::utf16_offset("a😀b", 2), std::nullopt);
    EXPECT_EQ(text::utf16_offset("a😀b", 5), 3u);
}

} // namespace
} // namespace wemb::store
