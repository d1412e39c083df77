// The message family's routing and its reading operations, on a State and over the link.
#include "demo/fixtures/builders.hpp"
#include "demo/operations/families.hpp"
#include "demo/operations/links.hpp"
#include "demo/tests/util.hpp"

#include <limits>

namespace wemb_demo::testing::ops_messages {
namespace {

using operations::Outcome;
using state::Id;

// A world of one dialog (201), so that page sizes are exact.
state::State small_world() {
    // The message list starts empty and the tests choose their own ids, from 1 to 51, which stay
    // below last_message_id.
    state::State s;
    s.me = 101;
    s.clock = kClock;
    s.last_message_id = 1000;
    s.conversations = {fixtures::chat(201, 102, "Rowan Tilbury")};
    return s;
}

// Stores ids first to first + count - 1 in ascending order, all with the same time, so a page's
// order cannot come from timestamps. The word "строка" stands in each text, which the search test
// relies on to match all of them.
void say_many(state::State &s, Id first, int count, Id chat = 201) {
    for (int k = 0; k < count; ++k)
        fixtures::say(s, first + k, chat, 102, "строка " + std::to_string(k), kClock);
}

// Keeps the order of the result, so comparing the returned vector checks the order of a page as
// well as its content.
std::vector<Id> ids(const v1::MessagesResult &result) {
    std::vector<Id> out;
    for (const auto &m : result.messages())
        out.push_back(m.id());
    return out;
}

// Returns a reference into the outcome, so the outcome has to outlive its use: tests either keep
// it in a named variable or finish with it inside one expression. EXPECT_TRUE does not stop the
// function, hence the static empty response, which gives a valid reference to return even when
// there is no answer.
const v1::Response &answer(const Outcome &o) {
    EXPECT_TRUE(o.response.has_value());
    static const v1::Response none;
    return o.response ? *o.response : none;
}

// A refusal must also leave no trace, so the changes and effects have to be empty. ASSERT_TRUE
// returns from this helper alone; the calling test goes on after a failure here.
void expect_error(const Outcome &o, int code, std::string_view text) {
    const auto &r = answer(o);
    ASSERT_TRUE(r.has_error()) << r.DebugString();
    EXPECT_EQ(r.error().code(), code);
    EXPECT_EQ(r.error().message(), text);
    EXPECT_TRUE(o.changes.empty() && o.effects.empty());
}

// Without a cursor the field stays unset, which is a different request from one with an empty
// cursor string.
v1::ClientFrame history(Id chat, std::optional<std::string> cursor = std::nullopt) {
    v1::ClientFrame f;
    f.mutable_messages()->set_conversation_id(chat);
    if (cursor)
        f.mutable_messages()->set_cursor(*cursor);
    return f;
}

TEST(DemoMessagesRead, HistoryPagesHoldThirtyAndCursorBackwards) {
    auto s = small_world();
    say_many(s, 1, 31);
    auto first = operations::handle(s, history(201));
    // This refers into first, which therefore has to stay alive until the last comparison with
    // page below.
    const auto &page = answer(first).messages();
    // Of ids 1 to 31 the page takes the newest thirty, 2 to 31, and lists them oldest first. The
    // cursor names the oldest one shown, and the bound is exclusive: "before:2" then yields
    // message 1 alone.
    ASSERT_EQ(page.messages_size(), 30);
    EXPECT_EQ(page.messages(0).id(), 2);
    EXPECT_EQ(page.messages(29).id(), 31);
    EXPECT_EQ(page.next_cursor(), "before:2");
    EXPECT_TRUE(first.changes.empty());

    auto rest = operations::handle(s, history(201, page.next_cursor()));
    EXPECT_EQ(ids(answer(rest).messages()), std::vector<Id>{1});
    EXPECT_FALSE(answer(rest).messages().has_next_cursor());

    // A cursor that does not read counts as absent.
    for (const std::string bad : {"before:abc", "before:", "2", "before:+", "before:99999999999999999999"}) {
        // The values cover a missing prefix, a missing number, a lone sign and a number too large
        // for 64 bits. Each one brings back the newest page, ids 2 to 31, and not an error.
        SCOPED_TRACE(bad);
        auto same = operations::handle(s, history(201, bad));
        EXPECT_EQ(ids(answer(same).messages()), ids(page));
    }
    // A signed cursor is read as a number.
    EXPECT_EQ(ids(answer(operations::handle(s, history(201, "before:+3"))).messages()),
              (std::vector<Id>{1, 2}));

    // Exactly one full page: since no older message remains, there is no cursor. History thus
    // looks past the page before offering one, unlike the media list, which gives a cursor for a
    // page that is merely full.
    auto exact = small_world();
    say_many(exact, 1, 30);
    auto all = operations::handle(exact, history(201));
    EXPECT_EQ(answer(all).messages().messages_size(), 30);
    EXPECT_FALSE(answer(all).messages().has_next_cursor());
}

TEST(DemoMessagesRead, HistoryKeepsStoredOrderAndEnrichesReplies) {
    auto s = small_world();
    // The higher id is stored first, and both messages carry the same time. The expected {20, 10}
    // therefore proves that history follows the position in the state and does not sort by id.
    fixtures::say(s, 20, 201, 102, "позже", kClock);
    fixtures::say(s, 10, 201, 101, "раньше", kClock);
    // Just the id of the answered message is stored here. The preview text expected below has to
    // be looked up in the state while the answer is built.
    s.messages.back().set_reply_to_id(20);
    auto page = operations::handle(s, history(201));
    const auto &result = answer(page).messages();
    EXPECT_EQ(ids(result), (std::vector<Id>{20, 10}));
    ASSERT_TRUE(result.messages(1).has_reply_preview());
    EXPECT_EQ(result.messages(1).reply_preview().text(), "позже");
}

TEST(DemoMessagesRead, HistoryOfOneMessageThreadsAndUnknownChats) {
    auto world = make_world(quiet_options());

    // The frame carries a cursor and a message id at once. Message 903 is not below 1, yet it is
    // returned, so the message id wins over the cursor.
    v1::ClientFrame one = history(201, "before:1");
    one.mutable_messages()->set_message_id(903);
    EXPECT_EQ(ids(answer(operations::handle(world, one)).messages()), std::vector<Id>{903});
    // The message exists but belongs to another chat than the one asked for, so the answer is an
    // empty page and not an error.
    one.mutable_messages()->set_message_id(801); // of chat 203
    auto other = operations::handle(world, one);
    EXPECT_TRUE(answer(other).has_messages());
    EXPECT_EQ(answer(other).messages().messages_size(), 0);

    // Thread 951 of section 413: the root first, then its replies; the section leaves the replies out.
    auto thread = history(413);
    thread.mutable_messages()->set_thread_id(951);
    EXPECT_EQ(ids(answer(operations::handle(world, thread)).messages()), (std::vector<Id>{951, 955, 956}));
    const auto section = ids(answer(operations::handle(world, history(413))).messages());
    EXPECT_EQ(section, (std::vector<Id>{951, 952, 953, 954}));

    // A commented feed post opens a thread even before anybody wrote in it.
    fixtures::say(world, 2000, 411, 103, "Новый пост", kClock);
    thread = history(411);
    thread.mutable_messages()->set_thread_id(2000);
    // The post has no replies, so the thread consists of its root alone.
    EXPECT_EQ(ids(answer(operations::handle(world, thread)).messages()), std::vector<Id>{2000});

    // The frame still names chat 411, while 952 is a message of section 413. A thread id is looked
    // up within the asked chat, so this is refused.
    thread.mutable_messages()->set_thread_id(952);
    expect_error(operations::handle(world, thread), 404, "Ветка не найдена.");
    // An unknown chat is an error for history, whereas the media list and the search answer it
    // with an empty result.
    expect_error(operations::handle(world, history(999)), 404, "Чат не найден.");
    // A section of a community that is not joined is known too.
    EXPECT_TRUE(answer(operations::handle(world, history(431))).has_messages());
}

// The category is set even when it is empty, so the empty string reaches the handler as a value of
// its own.
v1::ClientFrame media(Id chat, std::string category, std::optional<std::string> cursor = std::nullopt) {
    v1::ClientFrame f;
    f.mutable_media()->set_conversation_id(chat);
    f.mutable_media()->set_category(std::move(category));
    if (cursor)
        f.mutable_media()->set_cursor(*cursor);
    return f;
}

TEST(DemoMessagesRead, MediaListsNewestFirstByCategory) {
    auto s = small_world();
    // Stores a message with empty text and then lets fill give it the one feature under test. It
    // depends on say appending to s.messages, so that back() is the message just made.
    auto add = [&](Id id, auto &&fill) {
        fixtures::say(s, id, 201, 102, "", kClock);
        fill(s.messages.back());
    };
    add(1, [](v1::Message &m) { m.set_photo_id("p1"); });
    add(2, [](v1::Message &m) { m.mutable_media()->set_kind("video"); });
    add(3, [](v1::Message &m) { m.mutable_media()->set_kind("file"); });
    add(4, [](v1::Message &m) { m.mutable_media()->set_kind("voice"); });
    add(5, [](v1::Message &m) { m.set_text("смотри https://tulm.edu/a"); });
    // There is no link in the text here; the preview card alone has to put the message among the
    // links, next to message 5, which gets there by its text.
    add(6, [](v1::Message &m) { *m.mutable_link_preview() = operations::link_card("wemb.app"); });
    add(7, [](v1::Message &m) { m.mutable_app()->set_id("app"); });
    // A file's name and a path are words, not links.
    add(10, [](v1::Message &m) { m.set_text("notes.txt и /home/ann/Pictures/lecture.png"); });
    add(8, [](v1::Message &m) {
        m.set_photo_id("p8");
        m.set_thread_id(1); // thread messages count too
    });
    // A photo in chat 202, which would show up in the media lists below if the chat were not
    // checked.
    fixtures::say(s, 9, 202, 102, "", kClock);
    s.messages.back().set_photo_id("other chat");

    // An empty and an unknown category both fall back to photos and videos, so {8, 2, 1} is
    // expected three times. Message 10 appears in no list.
    const std::vector<std::pair<std::string, std::vector<Id>>> cases = {
        {"", {8, 2, 1}}, {"media", {8, 2, 1}}, {"unknown", {8, 2, 1}}, {"files", {3}},
        {"voice", {4}},  {"links", {6, 5}},    {"apps", {7}},
    };
    for (const auto &[category, expected] : cases) {
        SCOPED_TRACE(category);
        auto o = operations::handle(s, media(201, category));
        EXPECT_EQ(ids(answer(o).media()), expected);
        EXPECT_FALSE(answer(o).media().has_next_cursor());
    }
    // The cursor starts right after its message; one that names no candidate starts at the top.
    EXPECT_EQ(ids(answer(operations::handle(s, media(201, "media", "8"))).media()), (std::vector<Id>{2, 1}));
    // Message 3 exists in this chat but is a file, so it is no candidate for the media category
    // and the list starts over with 8.
    EXPECT_EQ(ids(answer(operations::handle(s, media(201, "media", "3"))).media()),
              (std::vector<Id>{8, 2, 1}));
    EXPECT_EQ(answer(operations::handle(s, media(999, ""))).media().messages_size(), 0);
}

TEST(DemoMessagesRead, MediaPageOfExactlyTwentyStillGivesACursor) {
    auto s = small_world();
    // The ids run from 20 down to 1 on the page, which is exactly full. Its cursor is the id of
    // the last message, "1", although nothing follows; the next request then returns an empty page
    // without a cursor. A client paging through media has to accept such an empty last page.
    for (Id id = 1; id <= 20; ++id) {
        fixtures::say(s, id, 201, 102, "", kClock);
        s.messages.back().set_photo_id("p" + std::to_string(id));
    }
    auto first = operations::handle(s, media(201, "media"));
    ASSERT_EQ(answer(first).media().messages_size(), 20);
    EXPECT_EQ(answer(first).media().messages(0).id(), 20);
    EXPECT_EQ(answer(first).media().next_cursor(), "1");
    auto next = operations::handle(s, media(201, "media", "1"));
    EXPECT_EQ(answer(next).media().messages_size(), 0);
    EXPECT_FALSE(answer(next).media().has_next_cursor());
}

// The query goes into the frame untouched, so trimming, lower-casing and the length check are left
// to the handler under test.
v1::ClientFrame search(Id chat, std::string query, std::optional<std::string> cursor = std::nullopt) {
    v1::ClientFrame f;
    f.mutable_search_messages()->set_conversation_id(chat);
    f.mutable_search_messages()->set_query(std::move(query));
    if (cursor)
        f.mutable_search_messages()->set_cursor(*cursor);
    return f;
}

TEST(DemoMessagesRead, SearchTrimsLowerCasesAndLimitsTheQuery) {
    auto world = make_world(quiet_options());
    // The spaces around the word have to go and the Cyrillic capitals have to be lowered before it
    // matches message 901; lowering ASCII letters alone would find nothing.
    EXPECT_EQ(ids(answer(operations::handle(world, search(201, "  ВИДЕЛ  "))).search_messages()),
              std::vector<Id>{901});
    // The file name of a video counts; the other chat's messages do not.
    EXPECT_EQ(ids(answer(operations::handle(world, search(205, "ENCORE"))).search_messages()),
              std::vector<Id>{836});
    EXPECT_EQ(answer(operations::handle(world, search(999, "видел"))).search_messages().messages_size(), 0);

    // The blank queries are empty once trimmed. One of them holds a no-break space, U+00A0, which
    // therefore has to be trimmed like an ordinary space. The query of 129 letters is one over the
    // limit.
    for (const auto &bad :
         {std::string(), std::string("   "), std::string(129, 'a'), std::string(" \u00a0 ")})
        expect_error(operations::handle(world, search(201, bad)), 400, "Введите от 1 до 128 символов.");
    // 128 characters of two bytes each pass.
    std::string cyrillic;
    // In UTF-8 this makes 256 bytes, so a limit counted in bytes would refuse the query.
    for (int k = 0; k < 128; ++k)
        cyrillic += "я";
    EXPECT_TRUE(answer(operations::handle(world, search(201, cyrillic))).has_search_messages());
}

TEST(DemoMessagesRead, SearchStopsAtFiftyAndContinuesBelowTheCursor) {
    auto s = small_world();
    say_many(s, 1, 51);
    auto first = operations::handle(s, search(201, "строка"));
    const auto &found = answer(first).search_messages();
    // Matches come newest first: of 51 the page holds ids 51 to 2, and the cursor names the last
    // one shown. The next page starts strictly below 2, which leaves message 1 and no further
    // cursor.
    ASSERT_EQ(found.messages_size(), 50);
    EXPECT_EQ(found.messages(0).id(), 51);
    EXPECT_EQ(found.next_cursor(), "2");
    auto rest = operations::handle(s, search(201, "строка", found.next_cursor()));
    EXPECT_EQ(ids(answer(rest).search_messages()), std::vector<Id>{1});
    EXPECT_FALSE(answer(rest).search_messages().has_next_cursor());
}

TEST(DemoMessagesRead, PinnedMessagesInPinOrderWithTheOnlyForMeIds) {
    auto world = make_world(quiet_options());
    v1::ClientFrame f;
    f.mutable_pinned_messages()->set_conversation_id(201);
    auto nothing = operations::handle(world, f);
    // A chat without pins still gets a pinned_messages answer, just with both lists empty.
    ASSERT_TRUE(answer(nothing).has_pinned_messages());
    EXPECT_EQ(answer(nothing).pinned_messages().messages_size(), 0);
    EXPECT_EQ(answer(nothing).pinned_messages().only_me_size(), 0);

    // Each entry is a message id and a flag for a pin that is only for me. The entry 7777 must
    // drop out of both lists, so the flagged ids cannot simply be copied from the pins. 905 stays
    // ahead of 903 because pin order counts, not id order.
    world.pins[201] = {{905, false}, {7777, true}, {903, true}};
    auto pinned = operations::handle(world, f);
    const auto &result = answer(pinned).pinned_messages();
    ASSERT_EQ(result.messages_size(), 2);
    EXPECT_EQ(result.messages(0).id(), 905);
    EXPECT_EQ(result.messages(1).id(), 903);
    EXPECT_EQ(std::vector<Id>(result.only_me().begin(), result.only_me().end()), std::vector<Id>{903});
    EXPECT_TRUE(pinned.changes.empty());
}

TEST(DemoMessagesRead, AppContextLinkPreviewAndAppPresence) {
    auto world = make_world(quiet_options());
    v1::ClientFrame context;
    context.mutable_app_context()->set_message_id(843);
    auto o = operations::handle(world, context);
    const auto &token = answer(o).app_context();
    EXPECT_EQ(token.token().size(), 16u);
    EXPECT_EQ(token.app(), "05XO7sDAiw7QxbUoYSx87A");
    EXPECT_EQ(token.expires_at(), kClock + 300);

    // The sum would be 4294967295 - 299 + 300 = 4294967296, one more than 32 bits hold. The expiry
    // has to stop at the maximum, because wrapping round would give 0, a time long past.
    world.clock = std::numeric_limits<std::uint32_t>::max() - 299;
    EXPECT_EQ(answer(operations::handle(world, context)).app_context().expires_at(), 4294967295u);
    // Message 901 exists, as the search test shows, but gives no app context; it is refused with
    // the same error as the id 99999.
    for (Id without : {901, 99999}) {
        context.mutable_app_context()->set_message_id(without);
        expect_error(operations::handle(world, context), 404, "Сообщение недоступно.");
    }

    v1::ClientFrame link;
    link.mutable_link_preview()->set_url("www.example.org/page");
    auto card = operations::handle(world, link);
    // Comparing the serialized cards checks their fields at once, so the operation has to return
    // the same card that link_card builds for this address.
    EXPECT_EQ(answer(card).link_preview().preview().SerializeAsString(),
              operations::link_card("www.example.org/page").SerializeAsString());
    EXPECT_EQ(answer(card).link_preview().preview().site_name(), "example.org");

    v1::ClientFrame present;
    present.mutable_app_present()->set_conversation_id(205);
    // Copied by value, because the outcome is a temporary that ends with this statement and a
    // reference into it would dangle.
    const auto list = answer(operations::handle(world, present)).app_present();
    ASSERT_EQ(list.apps_size(), 1);
    EXPECT_EQ(list.apps(0).conversation_id(), 205);
    EXPECT_EQ(list.apps(0).message_id(), 843);
    EXPECT_EQ(std::vector<Id>(list.apps(0).users().begin(), list.apps(0).users().end()),
              std::vector<Id>{106});
    present.mutable_app_present()->set_conversation_id(201);
    EXPECT_EQ(answer(operations::handle(world, present)).app_present().apps_size(), 0);
    // Only the message goes; the rest of the world is left as it is. The app must then vanish from
    // the list too, so presence depends on the message still being there.
    std::erase_if(world.messages, [](const v1::Message &m) { return m.id() == 843; });
    present.mutable_app_present()->set_conversation_id(205);
    auto gone = operations::handle(world, present);
    EXPECT_TRUE(answer(gone).has_app_present());
    EXPECT_EQ(answer(gone).app_present().apps_size(), 0);
}

// A link is an address with a scheme and a host, or a site's name that ends in a known domain; a file's
// name, a path, a version or a mail address is none, and a card never names a site the link does not.
TEST(DemoMessagesRead, OnlyAddressesOfSitesAreLinks) {
    // The accepted links also show what is cut off: the full stop after "tulm.edu/a" and the
    // brackets around the address, while capitals stay as written. In the last case the search
    // passes over notes.txt and goes on to wemb.app.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"смотри https://tulm.edu/a.", "https://tulm.edu/a"},
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"(www.example.org/page)", "www.example.org/page"},
        {"сайт тессар.рф", "тессар.рф"},
        {"notes.txt", std::nullopt},
        {"/home/ann/Pictures/lecture.png", std::nullopt},
        {"…/Pictures/lecture.png", std::nullopt},
        {"версия 1.2.3, т.е. всё", std::nullopt},
        {"ann@tulm.edu", std::nullopt},
        {"https://", std::nullopt},
        {"a..com -x.com", std::nullopt},
        {"notes.txt, потом wemb.app", "wemb.app"},
    };
    // The message text is added to the failure output, as the loop has no trace to tell the cases
    // apart.
    for (const auto &[text, link] : cases)
        EXPECT_EQ(operations::first_link(text), link) << text;
    // For text that is no site, the card shows the given text itself as the site name and does not
    // borrow the title of the wemb.app card.
    const auto card = operations::link_card("/home/ann/lecture.png");
    EXPECT_EQ(card.site_name(), "/home/ann/lecture.png");
    EXPECT_NE(card.title(), operations::link_card("wemb.app").title());
}

TEST(DemoMessagesRead, AnOperationOfAnotherFamilyIsNotOfferedHere) {
    auto world = make_world(quiet_options());
    auto other = ping(1);
    // Calls the family's own handle, not the common operations::handle used above. A frame it does
    // not know must still get an answer, here an error, so the sender is not left waiting.
    auto o = operations::messages::handle(world, other);
    expect_error(o, 400, "В демонстрации это пока недоступно.");
}

TEST(DemoMessagesRead, HistoryOverTheLink) {
    wemb_runtime::Runtime rt("demo-test", 1);
    // Declared after the runtime and before the link, so destruction runs in reverse: the link
    // goes first, then the server, and the runtime outlives both.
    DemoServer server(quiet_options());
    auto link = run(rt, server.connect(boost::urls::url("wss://ignored.invalid/")));
    ASSERT_TRUE(link.has_value());
    auto request = history(202);
    // The id lets a client match an answer to its request; the response has to carry the same 41.
    request.set_id(41);
    link->sender.send(frame_bytes(request));
    auto frame = run(rt, next_frame(*link));
    ASSERT_TRUE(frame && frame->has_response());
    EXPECT_EQ(frame->response().id(), 41u);
    const auto &page = frame->response().messages();
    ASSERT_EQ(page.messages_size(), 30);
    // Pages run oldest first, so the last index, 29, holds the newest message of the chat.
    EXPECT_EQ(page.messages(29).id(), 742);
    EXPECT_TRUE(page.next_cursor().starts_with("before:"));
}

} // namespace
} // namespace wemb_demo::testing::ops_messages
