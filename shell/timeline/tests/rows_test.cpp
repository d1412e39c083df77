// Row plans over hand-made lists: grouping at the 299-second edge, day separators across local
// midnight in two time zones, the unread divider, albums, read marks, service lines, call records and
// the entrance.
#include "shell/timeline/rows.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace wemb::shell::timeline {
namespace {

using store::Message;

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kPeer = 9;
constexpr std::int64_t kChat = 100;

struct Zone {
    explicit Zone(const char *tz) {
        if (const char *old = std::getenv("TZ"))
            before = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone() {
        if (before.empty())
            unsetenv("TZ");
        else
            setenv("TZ", before.c_str(), 1);
        tzset();
    }
    std::string before;
};

// Unix seconds of a UTC wall time.
std::uint32_t utc(int year, int month, int day, int hour, int minute, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return std::uint32_t(timegm(&t));
}

Message msg(std::int64_t id, std::int64_t sender, std::uint32_t at) {
    Message m;
    m.id = id;
    m.sender_id = sender;
    m.created_at = at;
    m.text = QStringLiteral("слово");
    return m;
}

struct Fixture {
    store::Lists lists;
    std::optional<std::int64_t> open = kChat;
    std::optional<std::int64_t> unread;
    std::uint32_t now = utc(2026, 6, 10, 12, 0);

    Fixture(bool group = false, std::int64_t peer_read = 0) {
        lists.connection.user_id = kMe;
        lists.history_chat = kChat;
        store::Chat chat;
        chat.id = kChat;
        chat.is_group = group;
        chat.peer_read_id = peer_read;
        if (!group)
            chat.peer = kPeer;
        lists.chats.push_back(chat);
    }
    RowPlan at(std::size_t i) const {
        return plan_row(Sources{lists, open, unread, now, text::LocalTime::of(now)}, i);
    }
};

TEST(Rows, GroupingEndsAt300SecondsAndCountsAnEarlierDateAsNoGap) {
    Zone zone("UTC");
    const std::uint32_t t = utc(2026, 6, 10, 10, 0);
    struct Case {
        std::uint32_t second;
        bool joined;
    } cases[] = {{t + 299, true}, {t + 300, false}, {t - 50, true}, {t, true}};
    for (const auto &c : cases) {
        Fixture f;
        f.lists.messages = {msg(1, kPeer, t), msg(2, kPeer, c.second)};
        const RowPlan first = f.at(0), second = f.at(1);
        EXPECT_EQ(first.joined_below, c.joined) << c.second - t;
        EXPECT_EQ(second.joined_above, c.joined) << c.second - t;
        EXPECT_EQ(second.top, c.joined ? 2 : 8);
        EXPECT_FALSE(first.day.isEmpty()) << "index 0 always has a separator";
    }
    // Another sender never joins.
    Fixture f;
    f.lists.messages = {msg(1, kPeer, t), msg(2, kMe, t + 10)};
    EXPECT_FALSE(f.at(1).joined_above);
}

TEST(Rows, MidnightSeparatesAndSplitsGroupsInTheLocalZone) {
    // 23:58 and 00:01 in Moscow (UTC+3) are 20:58 and 21:01 in UTC: one day there, two here.
    const std::uint32_t a = utc(2026, 6, 9, 20, 58), b = utc(2026, 6, 9, 21, 1);
    for (const char *tz : {"Europe/Moscow", "UTC"}) {
        Zone zone(tz);
        Fixture f;
        f.lists.messages = {msg(1, kPeer, a), msg(2, kPeer, b)};
        const bool moscow = std::string(tz) == "Europe/Moscow";
        const RowPlan second = f.at(1);
        EXPECT_EQ(second.day.isEmpty(), !moscow) << tz;
        EXPECT_EQ(second.joined_above, !moscow) << tz;
        EXPECT_EQ(f.at(0).joined_below, !moscow) << tz;
        if (moscow) {
            EXPECT_EQ(second.day, "Сегодня") << "the 10th is today in Moscow";
        }
    }
}

TEST(Rows, TheUnreadDividerStartsAGroupAndAnAlbumShowsOnce) {
    Zone zone("UTC");
    const std::uint32_t t = utc(2026, 6, 10, 10, 0);
    Fixture f;
    f.lists.messages = {msg(1, kPeer, t),      msg(2, kPeer, t + 10), msg(3, kPeer, t + 20),
                        msg(4, kPeer, t + 30), msg(5, kPeer, t + 40), msg(6, kPeer, t + 50)};
    for (auto i : {2, 3, 4})
        f.lists.messages[std::size_t(i)].album_id = 77;
    f.unread = 2;
    const RowPlan under = f.at(1);
    EXPECT_TRUE(under.unread);
    EXPECT_FALSE(under.joined_above) << "a row under the divider starts a new group";
    EXPECT_TRUE(under.joined_below);
    EXPECT_TRUE(f.at(0).joined_below) << "the row above still sees its neighbour";

    // The album's later photos are empty rows; the album's row looks past them for its neighbour.
    EXPECT_EQ(f.at(2).kind, RowPlan::Bubble);
    EXPECT_EQ(f.at(3).kind, RowPlan::Empty);
    EXPECT_EQ(f.at(4).kind, RowPlan::Empty);
    EXPECT_TRUE(f.at(2).joined_below);
    // An unread mark on a later photo draws the divider on the album's row, and only there.
    f.unread = 5;
    EXPECT_TRUE(f.at(2).unread);
    EXPECT_FALSE(f.at(4).unread);
    EXPECT_EQ(f.at(6).kind, RowPlan::Empty) << "past the end";

    // A run of one album longer than an album may be: a bubble for each ten, the rows between empty.
    f.lists.messages.clear();
    for (std::int64_t id = 1; id <= 25; ++id) {
        f.lists.messages.push_back(msg(id, kPeer, t));
        f.lists.messages.back().album_id = 88;
    }
    for (std::size_t i = 0; i < 25; ++i)
        EXPECT_EQ(f.at(i).kind, i % 10 == 0 ? RowPlan::Bubble : RowPlan::Empty) << i;
    EXPECT_TRUE(f.at(10).joined_above && f.at(10).joined_below);

    // With another album's run right after it, planned with the runs kept in any order (the list makes
    // its rows from the end as well as from the top): the plans of a planning from scratch.
    for (std::int64_t id = 26; id <= 37; ++id) {
        f.lists.messages.push_back(msg(id, kPeer, t));
        f.lists.messages.back().album_id = 89;
    }
    EXPECT_EQ(f.at(35).kind, RowPlan::Bubble) << "the second album's run counts from its own start";
    for (const std::vector<std::size_t> &order :
         {std::vector<std::size_t>{36, 35, 34, 26, 25, 24, 12, 11, 10, 9, 1, 0},
          std::vector<std::size_t>{0, 1, 9, 10, 11, 24, 25, 26, 34, 35, 36},
          std::vector<std::size_t>{30, 5, 36, 20, 25}}) {
        AlbumRuns runs;
        for (const std::size_t i : order)
            EXPECT_EQ(
                plan_row(Sources{f.lists, f.open, f.unread, f.now, text::LocalTime::of(f.now), &runs}, i),
                f.at(i))
                << i;
    }
}

TEST(Rows, ReadMarksSendersAndServiceRows) {
    Zone zone("UTC");
    const std::uint32_t t = utc(2026, 6, 10, 10, 0);
    Fixture direct(false, 2);
    direct.lists.messages = {msg(1, kMe, t), msg(2, kMe, t + 1), msg(3, kMe, t + 2)};
    store::Queued q;
    q.key = "k1";
    q.conversation_id = kChat;
    q.text = "в пути";
    q.queued_at = t + 3;
    direct.lists.queue.push_back(q);
    EXPECT_TRUE(direct.at(0).read);
    EXPECT_TRUE(direct.at(1).read);
    EXPECT_FALSE(direct.at(2).read);
    const RowPlan pending = direct.at(3);
    EXPECT_EQ(pending.kind, RowPlan::Bubble);
    EXPECT_TRUE(pending.mine);
    EXPECT_FALSE(pending.read) << "a pending message is never read";
    EXPECT_FALSE(pending.show_sender);
    EXPECT_EQ(direct.at(4).kind, RowPlan::Empty);

    // A chat in neither list counts as a group: every incoming bubble shows its sender.
    Fixture lost;
    lost.open = 555;
    lost.lists.messages = {msg(1, kPeer, t)};
    EXPECT_TRUE(lost.at(0).show_sender);

    // A service message joins nothing, and shows its text or the sentence made from its record.
    Fixture group(true);
    auto renamed = msg(2, kPeer, t + 5);
    renamed.text.clear();
    renamed.sender_name = QStringLiteral("Ира");
    renamed.service = service::Service{};
    renamed.service->type = "title";
    renamed.service->title = "Новое имя";
    group.lists.messages = {msg(1, kPeer, t), renamed, msg(3, kPeer, t + 6)};
    EXPECT_FALSE(group.at(0).joined_below);
    const RowPlan line = group.at(1);
    EXPECT_EQ(line.kind, RowPlan::Service);
    EXPECT_FALSE(line.joined_above);
    EXPECT_FALSE(line.line.isEmpty());
    EXPECT_FALSE(group.at(2).joined_above);
    group.lists.messages[1].text = QStringLiteral("свой текст");
    EXPECT_EQ(group.at(1).line, "свой текст");
}

TEST(Rows, CallRecordsTheirColourAndWhoCanBeCalledBack) {
    Zone zone("UTC");
    const std::uint32_t t = utc(2026, 6, 10, 10, 0);
    auto call = [&](std::int64_t sender, const char *reason, bool video) {
        auto m = msg(1, sender, t);
        m.text.clear();
        m.service = service::Service{};
        m.service->type = "call";
        m.service->call = service::CallRecord{std::string(reason), std::nullopt, video};
        return m;
    };
    struct Case {
        std::int64_t sender;
        const char *reason;
        bool danger;
    } cases[] = {{kPeer, "missed", true}, {kPeer, "busy", true},    {kMe, "missed", false},
                 {kMe, "busy", false},    {kPeer, "hangup", false}, {kPeer, "declined", false}};
    for (const auto &c : cases) {
        Fixture f;
        f.lists.messages = {call(c.sender, c.reason, false)};
        const RowPlan p = f.at(0);
        EXPECT_EQ(p.kind, RowPlan::Call);
        EXPECT_EQ(p.danger, c.danger) << c.reason << " " << c.sender;
        EXPECT_EQ(p.call_back, "Перезвонить");
    }
    Fixture video;
    video.lists.messages = {call(kPeer, "hangup", true)};
    EXPECT_EQ(video.at(0).call_back, "Перезвонить по видео");
    EXPECT_TRUE(video.at(0).video);

    // No call-back in a group, the saved chat, a blocked chat or a chat in neither list.
    for (int which = 0; which < 4; ++which) {
        Fixture f(which == 0);
        if (which == 1)
            f.lists.chats[0].is_saved = true;
        if (which == 2)
            f.lists.chats[0].blocked = true;
        if (which == 3)
            f.open = 555;
        f.lists.messages = {call(kPeer, "hangup", false)};
        EXPECT_TRUE(f.at(0).call_back.isEmpty()) << which;
        EXPECT_FALSE(call_target(f.lists, f.open)) << which;
    }
}

TEST(Rows, FreshAndPendingRowsRiseIntoPlace) {
    Zone zone("UTC");
    Fixture f;
    f.lists.messages = {msg(1, kPeer, f.now - 3), msg(2, kPeer, f.now - 2), msg(3, kPeer, f.now + 5)};
    EXPECT_FALSE(f.at(0).enter);
    EXPECT_TRUE(f.at(1).enter);
    EXPECT_TRUE(f.at(2).enter) << "a clock running behind the server counts as fresh";
    EXPECT_EQ(f.at(1).enter_key, QStringLiteral("enter-%1-%2").arg(kPeer).arg(f.now - 2));
    store::Queued q;
    q.key = "k";
    q.conversation_id = kChat;
    q.queued_at = f.now - 100;
    f.lists.queue.push_back(q);
    EXPECT_TRUE(f.at(3).enter) << "a pending message always rises";
}

} // namespace
} // namespace wemb::shell::timeline
