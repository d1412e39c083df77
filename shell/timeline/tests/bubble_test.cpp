// Bubble plans: view counts in both languages, big emoji, delivery marks, the corners and faces of a
// run, the highlight, reply titles, what a poll leaves out, the send menu's entries and the selection.
#include "shell/timeline/bubble.hpp"
#include "shell/timeline/view.hpp"
#include "text/i18n.hpp"

#include <gtest/gtest.h>

namespace wemb::shell::timeline {
namespace {

using store::Message;

// Stands in for the picture lookup that plan_bubble takes. Only these three emoji have a picture
// here, so the rocket in the big emoji test counts as ordinary text although it is an emoji.
bool pictured(std::string_view text) {
    return text == "👍" || text == "🎉" || text == "😀";
}

// The default id 5 is the one the highlight and selection tests look for. Tests pass 0 for a
// message that is still on its way or failed to send.
Message text_message(const char *text, std::int64_t id = 5) {
    Message m;
    m.id = id;
    m.sender_id = 9;
    m.text = QString::fromUtf8(text);
    return m;
}

// Counts are cut, never rounded up: 1999 gives 1.9 K and 999999 stays 999 K instead of becoming
// 1000 K. A zero tenth is dropped, so 1050 gives 1 K, and from ten units up only the whole part is
// shown, so 12345 gives 12 K.
TEST(Bubble, ViewCountsInBothLanguages) {
    struct Case {
        std::int64_t count;
        const char *ru;
        const char *en;
    } cases[] = {{0, "0", "0"},
                 {999, "999", "999"},
                 {1000, "1 тыс.", "1 K"},
                 {1050, "1 тыс.", "1 K"},
                 {1234, "1,2 тыс.", "1.2 K"},
                 {1500, "1,5 тыс.", "1.5 K"},
                 {1999, "1,9 тыс.", "1.9 K"},
                 {12345, "12 тыс.", "12 K"},
                 {15000, "15 тыс.", "15 K"},
                 {999999, "999 тыс.", "999 K"},
                 {1500000, "1,5 млн", "1.5 M"},
                 {25000000, "25 млн", "25 M"}};
    for (const auto &c : cases)
        EXPECT_EQ(view_count(c.count), QString::fromUtf8(c.ru)) << c.count;
    // The language is a global that other tests share. The first loop relies on it being Russian,
    // and it is set back below because later tests compare Russian texts such as the edited mark.
    // The checks in between are EXPECTs, which don't return early, so a failed one can't skip the
    // reset.
    i18n::NOW = i18n::Lang::English;
    for (const auto &c : cases)
        EXPECT_EQ(view_count(c.count), QString::fromUtf8(c.en)) << c.count;
    i18n::NOW = i18n::Lang::Russian;
}

// A count of 0 marks a row that must stay ordinary text. Spaces between and around the emoji don't
// count, a fourth emoji or any letter ends the big form, and the size falls from 72 to 60 to 52 as
// emoji are added.
TEST(Bubble, BigEmojiAreOneToThreePicturedClusters) {
    struct Case {
        const char *text;
        int count;
        int size;
    } cases[] = {{"👍", 1, 72},  {"👍 👍", 2, 60}, {"👍🎉😀", 3, 52}, {"👍🎉😀👍", 0, 0},
                 {"👍 a", 0, 0}, {"🚀", 0, 0},    {"", 0, 0},     {"  👍  ", 1, 72}};
    for (const auto &c : cases) {
        const BubblePlan p = plan_bubble(text_message(c.text), {}, pictured);
        EXPECT_EQ(p.emoji.size(), c.count) << c.text;
        EXPECT_EQ(p.bare == BubblePlan::BigEmoji, c.count > 0) << c.text;
        // Empty text is neither big emoji nor words, hence the extra test of the first byte.
        EXPECT_EQ(p.words, c.count == 0 && *c.text != 0) << c.text;
        if (c.count > 0) {
            EXPECT_EQ(p.emoji_size, c.size) << c.text;
        }
    }
    // Formatting, a forward or a photo make it ordinary text.
    Message bold = text_message("👍");
    bold.formatting.runs.push_back({0, 4, format::Kind::Bold});
    EXPECT_EQ(plan_bubble(bold, {}, pictured).bare, BubblePlan::NotBare);
    Message forwarded = text_message("👍");
    forwarded.forward = store::Forward{};
    EXPECT_EQ(plan_bubble(forwarded, {}, pictured).bare, BubblePlan::NotBare);
}

TEST(Bubble, DeliveryMarksOfOwnMessagesOnly) {
    using D = store::Delivery;
    struct Case {
        D delivery;
        bool read;
        const char *icon;
        BubblePlan::MarkColor color;
    } cases[] = {{D::Sent, false, "check", BubblePlan::Faint},
                 {D::Sent, true, "check-check", BubblePlan::Link},
                 {D::Sending, false, "clock", BubblePlan::Faint},
                 {D::Failed, false, "circle-alert", BubblePlan::Danger}};
    for (const auto &c : cases) {
        // Only the sent rows get a real id; the sending and failed ones carry 0, as a message does
        // before it is stored.
        Message m = text_message("привет", c.delivery == D::Sent ? 5 : 0);
        m.delivery = c.delivery;
        BubbleInput in;
        in.mine = true;
        in.read = c.read;
        const BubblePlan p = plan_bubble(m, in, pictured);
        EXPECT_EQ(p.mark, c.icon);
        EXPECT_EQ(p.mark_color, c.color);
        EXPECT_EQ(p.hoverable, c.delivery == D::Sent) << "a message on its way gets no hover bar";
        // The same message seen as someone else's must lose its mark in every delivery state.
        in.mine = false;
        EXPECT_TRUE(plan_bubble(m, in, pictured).mark.isEmpty());
    }
}

// A corner is 18 when free and 6 where the bubble meets a neighbour of its run. The middle bubble
// is joined on both sides, so both its left corners are 6. The name goes on the first bubble and
// the face on the last.
TEST(Bubble, ARunOfThreeInAGroup) {
    struct Case {
        bool previous, next;
        bool name, face;
        int top_left, bottom_left;
    } cases[] = {{false, true, true, false, 18, 6},
                 {true, true, false, false, 6, 6},
                 {true, false, false, true, 6, 18}};
    for (const auto &c : cases) {
        BubbleInput in;
        in.show_sender = true;
        in.joined_previous = c.previous;
        in.joined_next = c.next;
        const BubblePlan p = plan_bubble(text_message("привет"), in, pictured);
        EXPECT_EQ(p.show_name, c.name);
        EXPECT_TRUE(p.avatar_column) << "every bubble of the run keeps the 32 px column";
        EXPECT_EQ(p.face, c.face);
        EXPECT_EQ(p.top_left, c.top_left);
        EXPECT_EQ(p.bottom_left, c.bottom_left);
        EXPECT_EQ(p.top_right, 18);
        EXPECT_EQ(p.bottom_right, 18);
    }
    // Own runs tighten the right side; the highlight wins over both colours.
    BubbleInput own;
    own.mine = true;
    own.joined_next = true;
    // The highlight is a message id, and it matches the default id of text_message. Once it is
    // reset, the fill falls back to the outgoing colour.
    own.highlight = 5;
    const BubblePlan p = plan_bubble(text_message("привет"), own, pictured);
    EXPECT_EQ(p.bottom_right, 6);
    EXPECT_EQ(p.bottom_left, 18);
    EXPECT_EQ(p.fill, BubblePlan::Highlight);
    own.highlight.reset();
    EXPECT_EQ(plan_bubble(text_message("привет"), own, pictured).fill, BubblePlan::Outgoing);
}

TEST(Bubble, RepliesPollsTimesAndSelection) {
    Message m = text_message("ответ");
    // The reply's title joins the sender and the third string with a dot, while its label is built
    // from the sender and the quoted text and leaves that third string out.
    m.reply =
        store::Reply{QStringLiteral("Ира"), QStringLiteral("вопрос"), QStringLiteral("Курс"), 3, true, {}};
    m.edited = true;
    m.views = 1500;
    BubblePlan p = plan_bubble(m, {}, pictured);
    EXPECT_EQ(p.reply_title, "Ира · Курс");
    EXPECT_TRUE(p.reply_quote);
    EXPECT_EQ(p.reply_label, "К сообщению Ира: вопрос");
    EXPECT_EQ(p.edited, "изм.");
    EXPECT_EQ(p.views, "1,5 тыс.");
    EXPECT_TRUE(p.words);
    // The edited mark and the view count leave the time inline; the single reaction added next is
    // what moves it.
    EXPECT_TRUE(p.time_inline);
    m.reactions.push_back({QStringLiteral("👍"), 1, false});
    EXPECT_FALSE(plan_bubble(m, {}, pictured).time_inline) << "reactions put the time on its own line";

    Message poll = text_message("вопрос");
    // An empty poll is enough: its presence hides the words even though the message has text.
    poll.poll = store::Poll{};
    EXPECT_FALSE(plan_bubble(poll, {}, pictured).words) << "a poll shows only its card";

    // The input holds a pointer to this optional set, so the set must outlive it.
    std::optional<std::set<std::int64_t>> selection = std::set<std::int64_t>{5};
    BubbleInput in;
    in.selection = &selection;
    p = plan_bubble(text_message("x"), in, pictured);
    EXPECT_TRUE(p.selecting);
    EXPECT_TRUE(p.selected);
    EXPECT_EQ(p.pick_label, "Снять выбор");
    // Message 6 isn't in the set, so it is offered for selection while message 5 is offered for
    // release.
    EXPECT_EQ(plan_bubble(text_message("x", 6), in, pictured).pick_label, "Выбрать сообщение");
    EXPECT_FALSE(plan_bubble(text_message("x", 0), in, pictured).selecting) << "no overlay on its way";
}

// The menu depends on the delivery state: nothing for a stored message, removal alone while
// sending, and sending again before removal after a failure.
TEST(Bubble, TheSendMenuFollowsTheDeliveryState) {
    Message stored = text_message("x");
    EXPECT_TRUE(send_menu(stored).empty()) << "a stored message has the message actions' menu";
    Message pending = text_message("x", 0);
    pending.key = "k";
    pending.delivery = store::Delivery::Sending;
    const auto one = send_menu(pending);
    // The size is asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(one.size(), 1u);
    // Cancelling and deleting are the same Remove action with the same icon; only the wording
    // follows the state.
    EXPECT_EQ(one[0], (MenuItem{PendingAction::Remove, "Отменить отправку", "trash"}));
    pending.delivery = store::Delivery::Failed;
    const auto two = send_menu(pending);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], (MenuItem{PendingAction::Again, "Отправить снова", "refresh-cw"}));
    EXPECT_EQ(two[1], (MenuItem{PendingAction::Remove, "Удалить", "trash"}));
    // The server's reason heads the menu as a line that cannot be chosen.
    const auto three = send_menu(pending, QStringLiteral("Слишком длинное"));
    ASSERT_EQ(three.size(), 3u);
    // The last value is the enabled flag. The items that leave it out compare equal to enabled
    // entries.
    EXPECT_EQ(three[0], (MenuItem{PendingAction::Reason, "Слишком длинное", "circle-alert", false}));
    EXPECT_TRUE(three[1].enabled);
}

// The scheme is matched whatever its case, and it isn't enough alone: a web address needs a host
// and a mailto link an address.
TEST(Bubble, OnlyHttpHttpsAndMailOpen) {
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {{"https://example.org/a", true},
                 {"http://example.org", true},
                 {"HTTPS://Example.org", true},
                 {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false},
                 {"ftp://example.org", false},
                 {"example.org", false},
                 {"https://", false},
                 {"mailto:dean@example.org", true},
                 {"MAILTO:dean@example.org", true},
                 {"mailto:", false},
                 {"data:text/html,x", false}};
    // Strict parsing makes a malformed address invalid, where the default tolerant mode would try
    // to correct it first.
    for (const auto &c : cases)
        EXPECT_EQ(openable(QUrl(QString::fromUtf8(c.url), QUrl::StrictMode)), c.opens) << c.url;
}

} // namespace
} // namespace wemb::shell::timeline
