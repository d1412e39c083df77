// Following the store: the unread total in the title, on the tray icon and the taskbar badge, the badge's
// pixels, and the first channel of an opened community.
#include "platform/tray.hpp"
#include "shell/follow/follow.hpp"
#include "shell/tests/support.hpp"
#include "ui/root.hpp"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::chat_row;
using testing::Json;

// The total itself is the store's, kept as batches change the list (store_test).
TEST(Follow, TheTitleAndTheTrayLineShowTheTotal) {
    EXPECT_EQ(follow::title(3), "(3) Wemb");
    EXPECT_EQ(follow::title(12), "(12) Wemb");
    EXPECT_EQ(follow::title(0), "Wemb");
    EXPECT_EQ(follow::unread_line(3), "Wemb — непрочитанных: 3");
    EXPECT_EQ(follow::unread_line(0), "Wemb");
}

TEST(Follow, TheBadgeIsADotInARing) {
    const QColor danger(229, 72, 77), background(17, 20, 25);
    struct Case {
        int width, side;
    };
    for (const auto c : {Case{12, 16}, Case{96, 64}, Case{32, 32}})
        EXPECT_EQ(follow::badge(c.width, danger, background).width(), c.side) << c.width;

    // 32 px: centre (16, 16), outer radius 15.5, a ring 4 px wide (inner radius 11.5); distances are taken
    // from the pixels' centres.
    const QImage b = follow::badge(32, danger, background);
    EXPECT_EQ(b.pixel(16, 16), qRgba(229, 72, 77, 255));
    EXPECT_EQ(b.pixel(16, 5), qRgba(229, 72, 77, 255)) << "d = 10.51";
    EXPECT_EQ(b.pixel(16, 4), qRgba(17, 20, 25, 255)) << "d = 11.51, in the ring";
    EXPECT_EQ(b.pixel(16, 1), qRgba(17, 20, 25, 255)) << "d = 14.51";
    EXPECT_EQ(b.pixel(16, 0), 0u) << "d = 15.51, outside";
    EXPECT_EQ(b.pixel(0, 0), 0u) << "outside: transparent";
}

// The program's tray icon, made without a tray host.
tray::windows::Tray make_tray() {
    return tray::windows::Tray(*tray::windows::picture(),
                               *tray::windows::picture(std::pair{Qt::red, Qt::white}));
}

TEST(Follow, TitleTrayAndBadgeChangeOnlyWithTheTotal) {
    std::vector<std::int64_t> badges;
    ShellContext context;
    context.badge = [&](std::int64_t total) { badges.push_back(total); };
    testing::OfflineWindow shown(false, context);
    auto tray = make_tray();
    follow::StoreFollow::of(shown.shell).attach_tray(&tray);
    const qint64 plain = tray.icon().icon().cacheKey();

    auto chats = [&](std::int64_t a, std::int64_t b) {
        shown.feed(
            Json{{"conversations",
                  Json::array({Json{{"reset", Json::array({chat_row(1, "А", a), chat_row(2, "Б", b),
                                                           chat_row(3, "В", 7, {{"is_muted", true}})})}}})}});
    };
    chats(0, 0);
    EXPECT_FALSE(tray.dotted()) << "a first total of 0 changes nothing";
    EXPECT_EQ(tray.icon().toolTip(), "Wemb");
    EXPECT_TRUE(badges.empty());
    chats(1, 2);
    EXPECT_EQ(shown.window.window()->title(), "(3) Wemb");
    EXPECT_TRUE(tray.dotted());
    EXPECT_EQ(tray.count(), 3);
    EXPECT_EQ(tray.icon().toolTip(), "Wemb — непрочитанных: 3");
    const qint64 dotted = tray.icon().icon().cacheKey();
    EXPECT_NE(dotted, plain);
    chats(3, 2);
    EXPECT_EQ(shown.window.window()->title(), "(5) Wemb");
    EXPECT_EQ(tray.icon().icon().cacheKey(), dotted) << "the picture changes only across zero";
    EXPECT_EQ(tray.icon().toolTip(), "Wemb — непрочитанных: 5");
    chats(3, 2);
    EXPECT_EQ(badges.size(), 2u) << "the same total touches nothing";
    chats(0, 0);
    EXPECT_EQ(shown.window.window()->title(), "Wemb");
    EXPECT_FALSE(tray.dotted());
    EXPECT_EQ(tray.icon().icon().cacheKey(), plain);
    EXPECT_EQ(tray.icon().toolTip(), "Wemb");
    EXPECT_EQ(badges, (std::vector<std::int64_t>{3, 5, 0}));
}

// The desktop's parts come after the shell: each shows the total already there at once, then each change.
TEST(Follow, ABadgeOrTrayGivenLaterShowsTheTotalAlreadyThereThenEachChange) {
    auto chats = [](testing::Offline &offline, std::int64_t unread) {
        offline.feed(
            Json{{"conversations", Json::array({Json{{"reset", Json::array({chat_row(1, "А", unread)})}}})}});
    };
    std::vector<std::int64_t> badges;
    auto badge = [&](std::int64_t total) { badges.push_back(total); };

    testing::Offline read;
    chats(read, 0);
    follow::StoreFollow::of(*read.shell).attach_desktop(nullptr, badge);
    auto quiet = make_tray();
    follow::StoreFollow::of(*read.shell).attach_tray(&quiet);
    EXPECT_TRUE(badges.empty()) << "nothing unread: nothing to send";
    EXPECT_FALSE(quiet.dotted());

    testing::Offline unread;
    chats(unread, 4);
    follow::StoreFollow::of(*unread.shell).attach_desktop(nullptr, badge);
    EXPECT_EQ(badges, std::vector<std::int64_t>{4});
    {
        auto tray = make_tray();
        follow::StoreFollow::of(*unread.shell).attach_tray(&tray);
        EXPECT_TRUE(tray.dotted());
        EXPECT_EQ(tray.icon().toolTip(), "Wemb — непрочитанных: 4");
        chats(unread, 6);
        EXPECT_EQ(tray.icon().toolTip(), "Wemb — непрочитанных: 6");
    }
    EXPECT_EQ(badges, (std::vector<std::int64_t>{4, 6}));
    chats(unread, 2);
    EXPECT_EQ(badges, (std::vector<std::int64_t>{4, 6, 2})) << "a tray that went is let go";
}

TEST(Follow, AnOpenCommunityOpensItsFirstTextOrFeedChannel) {
    auto community = [](std::vector<store::SectionKind> kinds) {
        store::Community c;
        c.id = 40;
        std::int64_t id = 41;
        for (auto k : kinds) {
            store::Section s;
            s.id = id++;
            s.kind = k;
            c.sections.push_back(s);
        }
        return c;
    };
    using K = store::SectionKind;
    EXPECT_EQ(follow::first_channel(community({K::Category, K::Voice, K::Text})), 43);
    EXPECT_EQ(follow::first_channel(community({K::Feed, K::Text})), 41);
    EXPECT_EQ(follow::first_channel(community({K::Voice, K::Voice})), std::nullopt);
    EXPECT_EQ(follow::first_channel(community({K::Feed, K::Text}), 41), 42)
        << "a channel being deleted is passed";

    testing::Offline offline;
    offline.shell->open_community(40);
    offline.store->community = community({K::Category, K::Voice, K::Text});
    offline.store->notify();
    EXPECT_EQ(offline.shell->section(), 43);
    EXPECT_EQ(offline.shell->conversation(), 43);
}

TEST(Follow, AFailedSendOfThisRunSaysWhyOnceInWhateverOrderItsNewsCome) {
    testing::OfflineWindow shown;
    store::Store &store = shown.store();
    auto *toasts = ui::RootItem::of(shown.window.window())->toasts();
    std::vector<QString> told;
    QObject::connect(toasts, &QAbstractItemModel::rowsInserted, toasts,
                     [&](const QModelIndex &, int first, int) { told.push_back(toasts->text(first)); });
    std::vector<Json> rows;
    auto show = [&](const std::string &key, bool failed) {
        Json row = {{"key", key}, {"conversation_id", 5}};
        if (failed)
            row.update({{"status", "failed"}, {"error", "Отказано: " + key}});
        std::erase_if(rows, [&](const Json &r) { return r["key"] == key; });
        rows.push_back(row);
        shown.feed(Json{{"queue", Json::array({Json{{"reset", rows}}})}});
    };

    // A failure of an earlier run is no news.
    show("earlier", true);
    EXPECT_TRUE(told.empty());
    // Seen on its way, then failed; the queue's word comes late.
    show("a", false);
    show("a", true);
    Q_EMIT store.queued("a");
    // Failed at its first sight, the word after it.
    show("b", true);
    Q_EMIT store.queued("b");
    // The word first, then the row failed at its first sight.
    Q_EMIT store.queued("c");
    show("c", true);
    show("c", true);
    EXPECT_EQ(told, (std::vector<QString>{"Отказано: a", "Отказано: b", "Отказано: c"}));

    // Sent again, it says why once more.
    follow::Sends::of(shown.shell).send_again("b");
    show("b", false);
    show("b", true);
    EXPECT_EQ(told.size(), 4u);
    EXPECT_EQ(told.back(), "Отказано: b");
}

} // namespace
} // namespace wemb::shell
