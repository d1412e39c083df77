/*
 * Checks the rules that read received messages and those that turn user input into requests, for
 * attachments, service notices, sending, replies and polls. Builders return a request or a
 * refusal, so a test looks at whether there is a value and then at the fields that were set.
 * Tables give each case a new message, while the longer tests keep changing one message, so their
 * lines depend on the order in which they stand. The two constants below are shared and not
 * modified.
 */
#include "proto/rules/attachments.hpp"
#include "proto/rules/poll_rules.hpp"
#include "proto/rules/replies.hpp"
#include "proto/rules/sending.hpp"
#include "proto/rules/service_messages.hpp"

#include <gtest/gtest.h>

namespace wemb_proto::rules {
namespace {

// A client message key in the accepted form, a lower-case UUID; the same value in upper case is
// refused below. At namespace scope the captureless lambdas in the case table can use it.
const std::string kUuid = "0b9f7e1c-2d3a-4b5c-8d6e-7f8091a2b3c4";
// With these features on, a refusal comes from the content of a request and not from a gate. A
// default Features value shows the gate itself at the end of SendRules.
const sending::Features kAll{
    {"formatting", "quotes", "silent_messages", "stickers", "encrypted_media", "threads"}};

TEST(Attachments, KindAndServerNamesInPaths) {
    using attachments::MessageKind;
    v1::Message message;
    // Text is the fallback when no usable attachment is found.
    EXPECT_EQ(attachments::message_kind(message), MessageKind::Text);
    message.set_photo_id("p");
    EXPECT_EQ(attachments::message_kind(message), MessageKind::Text); // no photo details
    // Creates an empty photo. Its presence alone changes the kind, so the kind does not depend on
    // what the photo holds.
    message.mutable_photo();
    EXPECT_EQ(attachments::message_kind(message), MessageKind::Photo);
    v1::Message voice;
    voice.mutable_media()->set_kind("voice");
    EXPECT_EQ(attachments::message_kind(voice), MessageKind::Voice);

    v1::LinkPreview preview;
    // Letters, digits, "_" and "-" go into the path unchanged.
    preview.set_id("abc_1-2");
    EXPECT_FALSE(attachments::link_photo_path(preview)); // no picture
    preview.mutable_photo();
    EXPECT_EQ(attachments::link_photo_path(preview), "/chat/photos/link/abc_1-2");
    v1::StickerRef sticker;
    EXPECT_FALSE(attachments::sticker_file_path(sticker));
    sticker.set_file("cat");
    EXPECT_EQ(attachments::sticker_file_path(sticker), "/stickers/file/cat.png");
    // These names would alter the path they are put into: separators, dots, a query mark, an
    // escaped slash, or nothing at all. They get no path instead of an escaped one. Both builders
    // run on the same list, so a change to one that loosens the check shows up here.
    for (const char *bad : {"../../admin", "a/b", "a?b", "a%2fb", "", "a.b", "a\\b"}) {
        preview.set_id(bad);
        sticker.set_file(bad);
        EXPECT_FALSE(attachments::link_photo_path(preview)) << bad;
        EXPECT_FALSE(attachments::sticker_file_path(sticker)) << bad;
    }
    // The preview still carries the last bad id from the loop and is accepted below all the same:
    // usability is decided by the address, not by the picture id. The scheme is compared without
    // regard to case.
    preview.set_url("javascript:alert(1)");
    EXPECT_FALSE(attachments::link_preview_usable(preview));
    preview.set_url("HTTPS://example.org");
    EXPECT_TRUE(attachments::link_preview_usable(preview));
}

TEST(Attachments, StartWaveformAndCardLine) {
    // 64 characters is the longest start parameter; one more is refused.
    EXPECT_TRUE(attachments::start_param_valid(std::string(64, 'a')));
    EXPECT_FALSE(attachments::start_param_valid(std::string(65, 'a')));
    EXPECT_FALSE(attachments::start_param_valid("a b"));
    google::protobuf::RepeatedField<std::uint32_t> levels;
    // 64 levels at 255 are the full count at the highest value, so the two refusals below each
    // step just outside one of these bounds.
    for (int i = 0; i < 64; ++i) {
        levels.Add(255);
    }
    EXPECT_TRUE(attachments::usable_waveform(levels));
    levels.Set(0, 256);
    EXPECT_FALSE(attachments::usable_waveform(levels));
    levels.RemoveLast();
    // Puts a valid level back in place of 256, so the only fault left is the count of 63.
    levels.Set(0, 1);
    EXPECT_FALSE(attachments::usable_waveform(levels));

    v1::AppCard card;
    // An empty card has no line, which differs from an empty line.
    EXPECT_FALSE(attachments::app_card_line(card));
    std::string long_line;
    for (int i = 0; i < 70; ++i) {
        // One character of two UTF-8 bytes, added 70 times: 140 bytes. The line is cut at 60
        // characters, which gives 120 bytes, and the text after the line break is dropped. A cut
        // counted in bytes would give another size and could split a character.
        long_line += "\xD0\x96";
    }
    card.set_text(long_line + "\nsecond");
    EXPECT_EQ(attachments::app_card_line(card)->size(), 120u); // 60 characters, whole
}

TEST(ServiceNotices, TypesAndTheirFacts) {
    using service::NoticeKind;
    struct Case {
        std::string type, via, role;
        bool with_user, with_call;
        NoticeKind expected;
    };
    // A type alone is not enough. Removing needs a user, joining needs a known way in, a role
    // change needs a known role, and the end of a video chat needs its call record. If such a fact
    // is missing the notice is Unknown, so code that handles a known kind can rely on the fact
    // being there.
    const Case cases[] = {
        {"create", "", "", false, false, NoticeKind::Create},
        {"remove", "", "", true, false, NoticeKind::Remove},
        {"remove", "", "", false, false, NoticeKind::Unknown},
        {"join", "link", "", false, false, NoticeKind::JoinByLink},
        {"join", "request", "", false, false, NoticeKind::JoinByRequest},
        {"join", "other", "", false, false, NoticeKind::Unknown},
        {"role", "", "admin", true, false, NoticeKind::Role},
        {"role", "", "king", true, false, NoticeKind::Unknown},
        {"call", "", "", false, true, NoticeKind::Call},
        {"video_chat_end", "", "", false, false, NoticeKind::Unknown},
        {"dance", "", "", false, false, NoticeKind::Unknown},
    };
    for (const auto &c : cases) {
        v1::ServiceInfo info;
        info.set_type(c.type);
        // An empty string in the table means the field is absent, not present and empty.
        if (!c.via.empty()) {
            info.set_via(c.via);
        }
        if (!c.role.empty()) {
            info.set_role(c.role);
        }
        if (c.with_user) {
            info.set_user(9);
        }
        if (c.with_call) {
            // An empty call record is enough for a call notice: its presence counts.
            info.mutable_call();
        }
        EXPECT_EQ(service::read_notice(info).kind, c.expected) << c.type << "/" << c.via << "/" << c.role;
    }
    v1::ServiceInfo photo;
    photo.set_type("photo");
    // The flag turns a photo notice into a removal; the type stays "photo" in both cases.
    photo.set_removed(true);
    EXPECT_EQ(service::read_notice(photo).kind, NoticeKind::PhotoRemoved);
    (*photo.mutable_names())[7] = "A";
    (*photo.mutable_names())[8] = "";
    EXPECT_EQ(service::name_of(photo, 7), "A");
    // A name that is present but empty gives the same answer as the missing entry 9, so callers
    // have one case to handle.
    EXPECT_FALSE(service::name_of(photo, 8));
    EXPECT_FALSE(service::name_of(photo, 9));
    v1::CallRecord call;
    call.set_reason("missed");
    EXPECT_EQ(service::call_outcome(call), service::CallOutcome::Missed);
}

TEST(Sending, SendRules) {
    struct Case {
        const char *what;
        void (*build)(v1::SendRequest &);
        bool ok;
    };
    // A plain text may go without a client key, but a key that is present must be a lower-case
    // UUID. Stickers need one.
    const Case cases[] = {
        {"plain text", [](v1::SendRequest &r) { r.set_text("hi"); }, true},
        {"bad key", [](v1::SendRequest &r) { r.set_client_message_id("abc"); }, false},
        {"upper-case key",
         [](v1::SendRequest &r) { r.set_client_message_id("0B9F7E1C-2D3A-4B5C-8D6E-7F8091A2B3C4"); }, false},
        {"sticker without key", [](v1::SendRequest &r) { r.mutable_sticker()->set_name("s"); }, false},
        {"sticker",
         [](v1::SendRequest &r) {
             // This key is the only difference from the refused sticker one case earlier.
             r.set_client_message_id(kUuid);
             r.mutable_sticker()->set_name("s");
         },
         true},
        {"sticker with emoji",
         [](v1::SendRequest &r) {
             r.set_client_message_id(kUuid);
             r.mutable_sticker()->set_emoji("x");
         },
         false},
        {"app with text",
         [](v1::SendRequest &r) {
             // The key is valid, so the refusal comes from text standing beside an app.
             r.set_client_message_id(kUuid);
             r.set_text("x");
             r.mutable_app();
         },
         false},
        {"app bad start",
         [](v1::SendRequest &r) {
             r.set_client_message_id(kUuid);
             r.mutable_app()->set_start("a/b");
         },
         false},
        {"two contents",
         [](v1::SendRequest &r) {
             r.set_photo_upload_id("p");
             r.mutable_file();
         },
         false},
        {"quote without reply", [](v1::SendRequest &r) { r.mutable_quote()->set_text("a"); }, false},
        {"quote",
         [](v1::SendRequest &r) {
             // A quote is accepted only together with the message it replies to; the case above
             // lacks this line.
             r.set_reply_to_id(1);
             r.mutable_quote()->set_text("a");
         },
         true},
        {"long quote",
         [](v1::SendRequest &r) {
             r.set_reply_to_id(1);
             r.mutable_quote()->set_text(std::string(1025, 'a'));
         },
         false},
        {"run past text",
         [](v1::SendRequest &r) {
             r.set_text("ab");
             auto *e = r.add_entities();
             e->set_type("bold");
             // The run starts at the default offset 0 and covers 3 characters of the 2 in "ab", so
             // it ends one past the text.
             e->set_length(3);
         },
         false},
    };
    for (const auto &c : cases) {
        v1::SendRequest request;
        c.build(request);
        EXPECT_EQ(sending::check_send(request, kAll).has_value(), c.ok) << c.what;
    }
    v1::SendRequest silent;
    // Setting false still makes the field present. The gate goes by presence, not by value, so
    // even "not silent" is refused when the feature is missing.
    silent.set_silent(false);
    EXPECT_TRUE(sending::check_send(silent, kAll));
    EXPECT_FALSE(sending::check_send(silent, sending::Features{})); // gated field without its feature
}

TEST(Sending, AlbumsSelectionsAndPaging) {
    v1::SendAlbumRequest album;
    auto add_item = [&](std::string key) {
        auto *item = album.add_items();
        item->set_client_message_id(std::move(key));
        item->set_photo_upload_id("p");
        return item;
    };
    add_item(kUuid);
    EXPECT_FALSE(sending::check_album(album, kAll)); // one item
    // Differs from the first key in one digit, which is enough: keys must be unique inside an
    // album, and an album needs at least two items.
    add_item("1b9f7e1c-2d3a-4b5c-8d6e-7f8091a2b3c4");
    EXPECT_TRUE(sending::check_album(album, kAll));
    album.mutable_items(1)->set_media_upload_id("m");
    EXPECT_FALSE(sending::check_album(album, kAll)); // two uploads in one item
    // Undoes the last fault before the next one is made, so that the check below fails for the
    // repeated key alone.
    album.mutable_items(1)->clear_media_upload_id();
    album.mutable_items(1)->set_client_message_id(kUuid);
    EXPECT_FALSE(sending::check_album(album, kAll)); // the same key twice

    // Deliberately out of order: the order of selection has to survive into the request and into
    // the single sends.
    const std::int64_t ids[] = {3, 1, 2};
    const auto forward = sending::forward_request(9, ids);
    ASSERT_TRUE(forward);
    EXPECT_NE(forward->items(0).client_message_id(), forward->items(1).client_message_id());
    const auto sends = sending::forward_one_by_one(*forward);
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[2].forward_message_id(), 2);
    // A message keeps its key whether it is forwarded in the batch or by itself. New keys here
    // would give the same forward two identities.
    EXPECT_EQ(sends[2].client_message_id(), forward->items(2).client_message_id());
    EXPECT_TRUE(sends[2].text().empty());
    // Refused although the list names only one message. scheduled_ids, further down, folds such a
    // list into one id; forwarding does not.
    EXPECT_FALSE(sending::forward_request(9, std::vector<std::int64_t>(101, 1)));
    // An empty selection makes no request.
    EXPECT_FALSE(sending::delete_request({}, true));

    v1::MediaRequest media;
    EXPECT_EQ(sending::media_category(media), "media");
    v1::MessagesResult page;
    page.set_next_cursor("");
    EXPECT_FALSE(sending::next_cursor(page)); // an empty cursor ends paging here
    page.set_next_cursor("c");
    EXPECT_EQ(sending::next_cursor(page), "c");
    for (std::int64_t id : {10, 12, 14}) {
        page.add_messages()->set_id(id);
    }
    // The page reaches back to 10, so it says nothing about 8, which is older. From 10 on, a held
    // id that the page lacks is missing: 11, 13 and also 15, because the newest page would have
    // contained it.
    const std::int64_t held[] = {8, 10, 11, 13, 14, 15};
    EXPECT_EQ(sending::missing_from_newest_page(held, page), (std::vector<std::int64_t>{11, 13, 15}));
}

TEST(Replies, ThreadsAndScheduled) {
    v1::ThreadsResult result;
    // An absent last_at has to stay absent, since a thread without that time is sorted behind
    // those with one.
    auto add = [&](std::int64_t root, std::optional<std::uint32_t> last_at) {
        auto *t = result.add_threads();
        t->set_root_id(root);
        if (last_at) {
            t->set_last_at(*last_at);
        }
    };
    add(1, std::nullopt);
    add(2, 5);
    add(3, 9);
    result.add_messages()->set_id(3);
    // Latest first: 9, then 5, then the thread without a time, which gives roots 3, 2, 1.
    const auto ordered = replies::threads_by_liveliness(result);
    EXPECT_EQ(ordered[0].root_id(), 3);
    EXPECT_EQ(ordered[2].root_id(), 1);
    // The result carries message 3 only, so the root of the first thread is found and that of the
    // second is not.
    EXPECT_TRUE(replies::thread_root(result, ordered[0]));
    EXPECT_FALSE(replies::thread_root(result, ordered[1]));
    EXPECT_FALSE(replies::thread_create(1, 2, "t", 3600));
    EXPECT_TRUE(replies::thread_create(1, 2, "t", 259200));

    v1::SendRequest send;
    send.set_conversation_id(1);
    send.set_text("later");
    send.set_client_message_id(kUuid);
    // The send time must lie after the current one: 200 against 100 passes, while 100 against 100
    // is refused.
    EXPECT_TRUE(replies::schedule(send, 200, 100));
    EXPECT_FALSE(replies::schedule(send, 100, 100));
    // Time, text and key are still valid, so the upload is what gets this refused.
    send.set_photo_upload_id("p");
    EXPECT_FALSE(replies::schedule(send, 200, 100));

    replies::ScheduledChange runs_only;
    // Formatting runs describe positions in a text, so a change that brings runs without text is
    // refused.
    runs_only.entities.emplace_back();
    EXPECT_FALSE(replies::scheduled_edit(1, 2, runs_only, 100));
    replies::ScheduledChange words;
    words.text = "new";
    const auto edit = replies::scheduled_edit(1, 2, words, 100);
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->has_text());
    // A field that was not edited stays out of the request, so a new text does not touch the
    // planned time.
    EXPECT_FALSE(edit->has_send_at());
    // 101 different ids, 0 to 100, are too many. The same number of copies of id 4 passes and
    // shrinks to one, so the limit counts ids after repeats are removed.
    std::vector<std::int64_t> ids(101);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = static_cast<std::int64_t>(i);
    }
    EXPECT_FALSE(replies::scheduled_ids(1, ids));
    EXPECT_EQ(replies::scheduled_ids(1, std::vector<std::int64_t>(101, 4))->ids_size(), 1);

    v1::Message reply;
    reply.set_conversation_id(1);
    reply.set_reply_to_id(5);
    // The preview's conversation takes precedence over the message's own, so the target is message
    // 5 in conversation 2, not in 1.
    reply.mutable_reply_preview()->set_conversation_id(2);
    EXPECT_EQ(replies::reply_target(reply), (replies::ReplyTarget{5, 2}));
}

TEST(Polls, InputVotesAndVoters) {
    polls::NewPoll poll;
    poll.question = " Q ";
    poll.options = {" a ", "b"};
    const auto input = polls::poll_input(poll, 100);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->question(), "Q");
    EXPECT_EQ(input->options(0), "a");
    poll.options = {"a"};
    EXPECT_FALSE(polls::poll_input(poll, 100));
    // A blank option is not a way to reach the minimum of two.
    poll.options = {"a", " "};
    EXPECT_FALSE(polls::poll_input(poll, 100));
    poll.options = std::vector<std::string>(11, "x");
    EXPECT_FALSE(polls::poll_input(poll, 100));
    poll.options = {"a", "b", "c"};
    poll.quiz = true;
    // Options are counted from 0, so with three of them 3 is one past the end and 2 is the last.
    poll.correct_option = 3;
    EXPECT_FALSE(polls::poll_input(poll, 100));
    poll.correct_option = 2;
    EXPECT_TRUE(polls::poll_input(poll, 100));
    // A quiz has one correct answer and cannot be multiple choice.
    poll.multiple = true;
    EXPECT_FALSE(polls::poll_input(poll, 100));

    v1::Poll open;
    for (int i = 0; i < 3; ++i) {
        // The options stay empty because a vote only needs to know how many there are.
        open.add_options();
    }
    // Repeated and unsorted on purpose. Without the second 2 there are still two answers, which a
    // single-answer poll refuses; a multiple one sends them once each in ascending order, 0 and 2.
    const std::int32_t pick[] = {2, 0, 2};
    EXPECT_FALSE(polls::vote(7, open, pick)); // two answers in a single-answer poll
    open.set_multiple(true);
    const auto vote = polls::vote(7, open, pick);
    ASSERT_TRUE(vote);
    EXPECT_EQ(std::vector<std::int32_t>(vote->options().begin(), vote->options().end()),
              (std::vector<std::int32_t>{0, 2}));
    const std::int32_t out_of_range[] = {3};
    EXPECT_EQ(polls::vote(7, open, out_of_range).error().text, "Выберите варианты ответа.");
    EXPECT_TRUE(polls::vote(7, open, {})->options().empty()); // takes the vote back
    // The pick was accepted a few lines up, so closing the poll is what refuses it now.
    open.set_closed(true);
    EXPECT_EQ(polls::vote(7, open, pick).error().text, "Опрос уже завершён.");

    // The poll is still closed here, and voters can be listed again once it is not anonymous:
    // anonymity decides, not closing.
    open.set_anonymous(true);
    EXPECT_FALSE(polls::first_voters_page(7, open, 0));
    open.set_anonymous(false);
    const auto first = polls::first_voters_page(7, open, 1);
    ASSERT_TRUE(first);
    v1::PollVotersResult page;
    // A page without a cursor is the last one, so there is nothing more to request.
    EXPECT_FALSE(polls::next_voters_page(*first, page));
    page.set_next_cursor("50");
    EXPECT_EQ(polls::next_voters_page(*first, page)->cursor(), "50");
}

} // namespace
} // namespace wemb_proto::rules
