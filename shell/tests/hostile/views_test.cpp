// Views of the lists a hostile server fills to their bound, through the real chat core, store and
// window: each makes only the rows in view, however many it keeps.
#include "shell/groups/admin/invites.hpp"
#include "shell/stickers/maker.hpp"
#include "shell/tests/hostile/route.hpp"
#include "store/chats.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell::hostile {
namespace {

using namespace std::chrono_literals;

// The items of the window whose names begin with `prefix`.
std::size_t named(QQuickItem *item, const QString &prefix) {
    std::size_t out = item->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        out += named(child, prefix);
    return out;
}

const Decoded &record(const std::string &name) {
    for (const Decoded &d : wemb_proto::hostile::decoded())
        if (d.name() == name)
            return d;
    ADD_FAILURE() << "no record " << name;
    return wemb_proto::hostile::decoded().front();
}

// A row of a dialog is some 40 pixels: a window's height of rows, and then some.
constexpr std::size_t kInView = 40;

TEST(HostileViews, AGroupsLinksMakeOnlyTheRowsInView) {
    Window w(replacing(record("answer invite_links"), Shape{.count = 10'000}));
    ASSERT_TRUE(w.up());
    ASSERT_TRUE(walk(*scene("group and its members"), w));
    group_invites::show_links(w.shell(), kGroup);
    group_invites::Links *links = nullptr;
    ASSERT_TRUE(testing::until(
        [&] {
            QObject *top = testing::top_dialog(w.h());
            links = top ? top->property("links").value<group_invites::Links *>() : nullptr;
            return links && links->loaded && !links->revoked_links.empty();
        },
        60s));
    testing::settle();
    w.h().settle_layout();
    // Each link of the answer is revoked: the list holds as many as the dialog keeps.
    EXPECT_GE(links->rows().size(), qsizetype(store::kInviteLinks));
    QQuickItem *root = w.shown->window.window()->contentItem();
    EXPECT_GT(named(root, QStringLiteral("link-copy-")) + named(root, QStringLiteral("link-delete-")), 2u)
        << "the rows in view are made";
    EXPECT_LT(named(root, QStringLiteral("link-copy-")) + named(root, QStringLiteral("link-delete-")),
              kInView);
    w.h().screenshot(QStringLiteral("hostile-view-links"));
}

TEST(HostileViews, TheStickerMakersOwnSetsMakeOnlyTheChoicesInView) {
    Window w(replacing(record("answer sticker_sets_mine"), Shape{.count = 10'000}));
    ASSERT_TRUE(w.up());
    ASSERT_TRUE(walk(*scene("sticker maker"), w));
    sticker_maker::StickerEditor *editor = nullptr;
    ASSERT_TRUE(testing::until(
        [&] {
            QObject *top = testing::top_dialog(w.h());
            editor = top ? top->property("editor").value<sticker_maker::StickerEditor *>() : nullptr;
            return editor && editor->choices().size() > 1;
        },
        60s));
    testing::settle();
    w.h().settle_layout();
    EXPECT_EQ(editor->choices().size(), qsizetype(store::kStickerSets + 1)) << "a new set, then the user's";
    QQuickItem *root = w.shown->window.window()->contentItem();
    EXPECT_GT(named(root, QStringLiteral("into-")), 1u) << "the choices in view are made";
    EXPECT_LT(named(root, QStringLiteral("into-")), kInView);
    w.h().screenshot(QStringLiteral("hostile-view-sticker-sets"));
}

// A list of ten thousand chats is stored whole, but each of the window's lists holds its first
// five hundred and counts the rest; the button at the list's end brings the next five hundred.
TEST(HostileViews, AChatListOfTenThousandShowsItsFirstAndMoreOnRequest) {
    Window w(replacing(record("answer list"), Shape{.count = 10'000}));
    ASSERT_TRUE(w.up());
    const auto &lists = w.store().lists;
    const auto core = w.store().core->real();
    ASSERT_TRUE(core);
    auto stored =
        core->database().read_blocking([](wemb_store::Connection &c) -> wemb_store::Result<std::uint64_t> {
            return WEMB_TRY(wemb_store::chats::listed(c, false)) +
                   WEMB_TRY(wemb_store::chats::listed(c, true));
        });
    ASSERT_TRUE(stored);
    EXPECT_GT(*stored, 5'000u) << "the database keeps the server's list";
    const auto held = [&] { return lists.chats.size() + lists.archived.size(); };
    const auto beyond = [&] { return lists.chats_beyond + lists.archived_beyond; };
    ASSERT_TRUE(testing::until([&] { return beyond() > 0 && held() + beyond() == *stored; }, 60s))
        << held() << " held, " << lists.chats_beyond << " + " << lists.archived_beyond << " past them";
    EXPECT_LE(lists.chats.size(), 500u);
    EXPECT_LE(lists.archived.size(), 500u);

    QQuickItem *root = w.shown->window.window()->contentItem();
    EXPECT_GT(named(root, QStringLiteral("chat-")), 2u) << "the rows in view are made";
    EXPECT_LT(named(root, QStringLiteral("chat-")), kInView);
    // The hostile list makes most chats archived or most not: the longer list is the one to show more of.
    const bool archive = lists.archived_beyond > lists.chats_beyond;
    if (archive) {
        ASSERT_TRUE(w.h().wait_until([&] { return w.h().click(QStringLiteral("archive")); }));
    }
    const auto &shown = archive ? lists.archived : lists.chats;
    const std::uint64_t &past = archive ? lists.archived_beyond : lists.chats_beyond;
    QQuickItem *list = w.h().find(QStringLiteral("chats"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(w.h().wait_until([&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        return w.h().find(QStringLiteral("chats-beyond")) != nullptr;
    }));
    w.h().settle_layout();
    w.h().screenshot(QStringLiteral("hostile-view-chats-beyond"));
    const std::size_t before = shown.size();
    const std::uint64_t was = past;
    // The list's end moves while rows it has not drawn yet take their heights: the button is clicked
    // once it stays in view.
    ASSERT_TRUE(w.h().wait_until([&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        w.h().settle_layout();
        return w.h().click(QStringLiteral("chats-more"));
    }));
    ASSERT_TRUE(testing::until([&] { return shown.size() > before && held() + beyond() == *stored; }, 60s));
    EXPECT_EQ(shown.size(), std::min<std::uint64_t>(before + was, 1'000u));
    EXPECT_EQ(past, was - (shown.size() - before));

    // A search looks through the rows held: it says that it did not see the rest, and its button brings
    // them too.
    const std::uint64_t unseen = beyond();
    ASSERT_GT(unseen, 0u);
    w.shell().search_input()->edited(QStringLiteral("щъщ"), 3);
    ASSERT_TRUE(w.h().wait_until([&] {
        QQuickItem *note = w.h().find(QStringLiteral("chats-beyond"));
        return note != nullptr && note->property("text").toString().contains(QString::number(unseen));
    }));
    w.h().settle_layout();
    w.h().screenshot(QStringLiteral("hostile-view-chats-beyond-searching"));
    const std::size_t held_searching = held();
    ASSERT_TRUE(w.h().wait_until([&] { return w.h().click(QStringLiteral("chats-more")); }));
    ASSERT_TRUE(testing::until([&] { return held() > held_searching && held() + beyond() == *stored; }, 60s));
}

// The chat list is asked for once when the window comes up: reading the stories feed, or anything else
// the start reads, must not ask for a list of any size again.
TEST(HostileViews, TheWindowsStartAsksForTheChatListOnce) {
    Window w;
    ASSERT_TRUE(w.up());
    ASSERT_TRUE(testing::until([&] { return !w.store().stories.empty(); }, 60s)) << "the stories feed came";
    // Longer than the sync engine's least gap between two timed lists.
    testing::until([] { return false; }, 1500ms);
    const auto asked = w.server.asked();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), int(v1::ClientFrame::kList)), 1);
}

// A record's figures hold what it brought: once the preview of a followed link is in, the scene of links
// joins nothing and opens no chat (the first chat opened, whose videos map the media library, adds some
// 30 MiB, which the preview's figure then counted).
TEST(HostileViews, TheLinksSceneTakesNoFurtherStepOnceItsRecordIsIn) {
    Window w(replacing(record("answer invite_resolve"), Shape{.count = 1, .text = 16, .nesting = 2}));
    ASSERT_TRUE(w.up());
    w.over = [&] { return w.server.replaced() > 0; };
    walk(*scene("links and invitations"), w);
    ASSERT_GT(w.server.replaced(), 0) << "the preview came";
    testing::until([] { return false; }, 1500ms);
    const auto asked = w.server.asked();
    for (const int op : {int(v1::ClientFrame::kInviteJoin), int(v1::ClientFrame::kSpaceResolve),
                         int(v1::ClientFrame::kSpaceJoin)})
        EXPECT_EQ(std::count(asked.begin(), asked.end(), op), 0) << "operation " << op;
    EXPECT_NE(w.store().lists.history_chat, 205) << "no chat was opened";
}

} // namespace
} // namespace wemb::shell::hostile
