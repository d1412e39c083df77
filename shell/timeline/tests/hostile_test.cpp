// Records a hostile peer sends, through the real chat core and the demo server into the window: each is
// drawn within the UI thread's budget and in bounded memory, what was cut carries its mark, a cut text
// opens whole in the reader, and a peer's huge photo reaches the clipboard and the sticker maker decoded
// off the UI thread within its bound.
#include "model/rows.hpp"
#include "shell/messages/clipboard_picture.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/tests/hostile_window.hpp"
#include "shell/timeline/view.hpp"
#include "ui/root.hpp"
#include "ui/styled_text.hpp"

#include "chat-core/core.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace wemb::shell {
namespace {

using namespace testing::hostile;
using wemb::testing::repeated;
namespace records = wemb::testing::hostile;
using testing::Json;

struct Records {
    std::int64_t text = 0, forward = 0, reactions = 0, poll = 0;
};

TEST(TimelineHostile, RecordsAreDrawnBoundedWithTheirMarksAndCutTextsReadWhole) {
    testing::Demo demo;
    ASSERT_TRUE(demo.ready());
    const std::string text = repeated("слово ", kMegabyte);
    const std::string forwarded = repeated("переслано\n", kMegabyte);
    Records ids;
    ASSERT_TRUE(testing::with_world(*demo.store, [&](State &w) {
        ids.text = from_peer(w, [&](v1::Message &m) { m.set_text(text); });
        ids.forward = from_peer(w, [&](v1::Message &m) {
            m.set_forward_sender_name("Пересылающий");
            m.set_forward_text(forwarded);
        });
        ids.reactions = from_peer(w, [](v1::Message &m) { reactions(m, 10'000); });
        ids.poll = from_peer(w, [&](v1::Message &m) { poll(m, text, std::string(kMegabyte, 'x'), 10'000); });
    }));

    for (const bool light : {true, false}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        auto &h = shown.h;
        ASSERT_TRUE(shown.shell);
        // An ordinary chat first, so that what is timed is the records' and not the window's first use.
        shown.shell->open_chat(kRowan);
        ASSERT_TRUE(testing::until([&] {
            return shown.store().lists.history_chat == kRowan && !shown.store().lists.messages.empty();
        }));
        h.window().grabWindow();
        const double before = resident_mib();
        shown.shell->open_chat(kOskar);
        // The opening with every record in its page, then the frame that draws them; the first window
        // parses and stores megabytes under the sanitizers, so the guard is long.
        double longest = longest_turn_until(
            [&] {
                return arrived(shown.store(), kOskar, {ids.text, ids.forward, ids.reactions, ids.poll});
            },
            std::chrono::seconds(90));
        ASSERT_TRUE(arrived(shown.store(), kOskar, {ids.text, ids.forward, ids.reactions, ids.poll}));
        for (int frame = 0; frame < 3; ++frame) {
            const double turn = wemb_bench::thread_cpu_seconds();
            h.window().grabWindow();
            QCoreApplication::processEvents();
            longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
        }
        // Under the sanitizers on a shared machine, the first frame of these bubbles included: a few
        // frames at most, where one such text took seconds and gigabytes. The chat's other work lands
        // in these turns too (its video loops getting ready, the timeline making the rows that come
        // into view), which takes a turn past 250 ms there now and then; the program's build takes
        // 40-70 ms for the longest.
        EXPECT_LT(longest, 400) << "ms of one turn of the UI thread";
        EXPECT_LT(resident_mib() - before, 600) << "MiB the window grew by";

        // The cut text: a bubble of bounded height, and "show more" reads the whole text by pages.
        for (const auto &[id, more, whole] :
             {std::tuple{ids.text, QStringLiteral("more-%1"), text},
              std::tuple{ids.forward, QStringLiteral("forward-more-%1"), forwarded}}) {
            QQuickItem *item = bubble(shown.store(), h, id);
            ASSERT_NE(item, nullptr);
            EXPECT_LT(item->height(), 2500) << "a cut text is at most about 50 lines";
            const QString link = more.arg(id);
            ASSERT_TRUE(testing::reveal(h, "timeline", link));
            EXPECT_EQ(h.find(link)->property("text").toString(), light ? "Показать ещё" : "Show More");
            // The click that opens the reader, the turns until its first page shows (the pages are made
            // on the pool), and that page's first frame, one by one.
            QQuickItem *item_link = h.find(link);
            const QPointF middle =
                item_link->mapToScene(QPointF(item_link->width() / 2, item_link->height() / 2));
            double turn = wemb_bench::thread_cpu_seconds();
            QTest::mouseClick(shown.window.window(), Qt::LeftButton, {}, middle.toPoint());
            double opening = (wemb_bench::thread_cpu_seconds() - turn) * 1000.0;
            opening = std::max(opening, longest_turn_until([&] { return testing::shown(h, "page-0"); },
                                                           std::chrono::seconds(30)));
            ASSERT_TRUE(testing::shown(h, "page-0"));
            turn = wemb_bench::thread_cpu_seconds();
            h.window().grabWindow();
            opening = std::max(opening, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
            // Under the sanitizers, as the reader's own test bounds it: laying out the whole text took
            // many seconds; the aim of 50 ms holds in the program's build.
            EXPECT_LT(opening, 700) << "ms of one turn while the reader opens";
            QQuickItem *reader = h.find("whole-reader");
            const auto *pages = reader->property("pages").value<wemb::ui::TextPages *>();
            ASSERT_NE(pages, nullptr);
            EXPECT_EQ(pages->text(), QString::fromStdString(whole));
            // The first page comes at once, the others from the pool after it.
            EXPECT_TRUE(h.wait_until([&] { return reader->property("count").toInt() > 10; })) << "pages";
            EXPECT_LT(h.find_all("page-").size(), 40) << "only the pages in sight are made";
            h.screenshot(QStringLiteral("timeline-hostile-reader-") + (light ? "light-ru" : "dark-en"));
            ASSERT_TRUE(h.click("whole-close"));
            ASSERT_TRUE(h.wait_until([&] { return h.find("whole-text") == nullptr; }));
        }
        // A number that names no part of the message opens no reader.
        const auto &messages = shown.store().lists.messages;
        const int row = int(std::find_if(messages.begin(), messages.end(),
                                         [&](const store::Message &m) { return m.id == ids.forward; }) -
                            messages.begin());
        for (const int stray : {-1, int(timeline::TimelineView::Part::Forward) + 1})
            timeline::TimelineView::of(*shown.shell)->read_whole(row, stray);
        testing::settle();
        EXPECT_EQ(h.find("whole-text"), nullptr);

        // The first 20 reactions and a chip counting the rest.
        ASSERT_NE(bubble(shown.store(), h, ids.reactions), nullptr);
        const QString rest = QStringLiteral("reactions-more-%1").arg(ids.reactions);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, rest); }));
        const auto chip = [&](int i) {
            return QStringLiteral("reaction-%1-").arg(ids.reactions) +
                   QString::fromStdString(reaction_emoji(i));
        };
        EXPECT_TRUE(testing::shown(h, chip(19)));
        EXPECT_EQ(h.find(chip(20)), nullptr);
        h.screenshot(QStringLiteral("timeline-hostile-reactions-") + (light ? "light-ru" : "dark-en"));

        // The first 10 options, the rest counted under them.
        ASSERT_NE(bubble(shown.store(), h, ids.poll), nullptr);
        const QString mark = QStringLiteral("poll-more-%1").arg(ids.poll);
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, mark); }));
        EXPECT_EQ(h.find(mark)->property("text").toString(),
                  light ? "Ещё 9990 вариантов" : "More: 9990 options");
        EXPECT_TRUE(testing::shown(h, QStringLiteral("poll-%1-9").arg(ids.poll)));
        EXPECT_EQ(h.find(QStringLiteral("poll-%1-10").arg(ids.poll)), nullptr);
        h.screenshot(QStringLiteral("timeline-hostile-poll-") + (light ? "light-ru" : "dark-en"));
    }
}

std::uint32_t u32(const QByteArray &bytes, int at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

TEST(TimelineHostile, APeersHugePhotoIsCopiedAndMadeASticker) {
    testing::DemoWindow shown;
    ASSERT_TRUE(shown.shell);
    auto &h = shown.h;
    const std::string png = huge_png(6000);
    const std::int64_t id = huge_photo(shown.store(), png, 6000);
    ASSERT_NE(id, 0);
    shown.shell->open_chat(kOskar);
    ASSERT_TRUE(testing::until([&] { return arrived(shown.store(), kOskar, {id}); }));
    ASSERT_NE(bubble(shown.store(), h, id), nullptr);
    // The menu offers the photo's actions once its tile has its picture.
    ASSERT_TRUE(testing::until([&] { return photo_ready(shown.store()); }));
    const QString message = QStringLiteral("message-%1").arg(id);

    QGuiApplication::clipboard()->setText(QStringLiteral("-"));
    ASSERT_TRUE(testing::right_click(h, message));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-copy-picture"); }));
    h.click("entry-copy-picture");
    const auto has_bitmap = [] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        return data && data->hasFormat(messages::kBitmapFormat);
    };
    EXPECT_LT(longest_turn_until(has_bitmap, std::chrono::seconds(60)), 50) << "ms of one turn";
    ASSERT_TRUE(has_bitmap());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    const QByteArray bitmap = data->data(messages::kBitmapFormat);
    ASSERT_GE(bitmap.size(), 40);
    EXPECT_EQ(u32(bitmap, 4), store::kFullPhotoBound) << "the width, fitted into the bound";
    EXPECT_EQ(u32(bitmap, 8), store::kFullPhotoBound);
    EXPECT_EQ(bitmap.size(), 40 + qsizetype(store::kFullPhotoBound) * store::kFullPhotoBound * 4);
    EXPECT_EQ(data->data("image/png"), QByteArray::fromStdString(png)) << "the file as it came";

    ASSERT_TRUE(testing::right_click(h, message));
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "entry-sticker"); }));
    h.click("entry-sticker");
    // The maker's dialog is made for the first time in that turn; decoding the photo there took seconds.
    EXPECT_LT(
        longest_turn_until([&] { return testing::shown(h, "sticker-canvas"); }, std::chrono::seconds(60)),
        300)
        << "ms of one turn";
    ASSERT_TRUE(testing::shown(h, "sticker-canvas"));
    h.screenshot("timeline-hostile-photo-sticker");
}

// The peer's group of the scripted windows below, and the chat list they start with.
constexpr std::int64_t kPeerGroup = 300;
Json group_chat(const std::string &name = "Группа") {
    Json batch = testing::connected(kMe, Json::array({"albums", "formatting"}));
    batch["conversations"] = Json::array(
        {{{"reset", Json::array({testing::chat_row(kPeerGroup, name, 0, {{"kind", "group"}}),
                                 testing::chat_row(301, "Собеседник", 0, {{"peer_id", "108"}})})}}});
    return batch;
}

// Opens the peer's group and feeds it `messages`, until every one of `ids` is a row and the first one's
// bubble is drawn. What the window's turns cost is the hostile-view benchmark's to measure.
void show(Scripted &s, const std::vector<v1::Message> &messages, std::initializer_list<std::int64_t> ids) {
    s.shown.shell.open_chat(kPeerGroup);
    testing::settle();
    s.feed(history_batch(kPeerGroup, messages));
    const QString first = QStringLiteral("message-%1").arg(*ids.begin());
    EXPECT_TRUE(
        testing::until([&] { return arrived(s.store(), kPeerGroup, ids) && testing::shown(s.h(), first); }));
}

// An album of a thousand photos, served: it is drawn ten photos a bubble, and only the bubbles in sight
// are made and ask for their photos, where the first bubble made a tile and a download for each one.
TEST(TimelineHostile, AnAlbumOfAThousandPhotosAsksOnlyForThePhotosInSight) {
    Scripted s;
    s.feed(group_chat());
    const std::string png = huge_png(64);
    for (int i = 1; i <= 1000; ++i)
        s.core().media["p" + std::to_string(i)] = png;
    const auto album = records::album(5000, 1000, 77);
    // The list stands at its end: the last bubble is in sight, the first is not made.
    show(s, album, {5990, 5000});
    auto &h = s.h();
    ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "tile-p1000"); }));
    EXPECT_EQ(h.find("message-5000"), nullptr) << "a bubble out of sight is made";
    QQuickItem *last = h.find("message-5990");
    ASSERT_NE(last, nullptr);
    // The last bubble holds the last ten photos.
    const QRectF bubble_rect = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
    QStringList inside;
    for (QQuickItem *tile : h.find_all("tile-p"))
        if (bubble_rect.contains(tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2))))
            inside << tile->objectName();
    inside.sort();
    EXPECT_EQ(inside, QStringList({"tile-p1000", "tile-p991", "tile-p992", "tile-p993", "tile-p994",
                                   "tile-p995", "tile-p996", "tile-p997", "tile-p998", "tile-p999"}));
    ASSERT_TRUE(testing::until([&] {
        const auto it = s.store().photos.find("p1000");
        return it != s.store().photos.end() && it->second.state == store::PhotoState::State::Ready;
    }));
    testing::settle();
    const QRegularExpression album_photo("^p[0-9]+$");
    const auto asked = std::count_if(s.store().photos.begin(), s.store().photos.end(), [&](const auto &p) {
        return album_photo.match(QString::fromStdString(p.first)).hasMatch();
    });
    const auto tiles = h.find_all("tile-p").size();
    EXPECT_EQ(asked, tiles) << "a photo is asked for by its tile alone";
    EXPECT_LE(tiles, 40) << "the bubbles in sight";
    h.screenshot("timeline-hostile-album");
}

// Names and titles of a megabyte are cut where the rows are made and elided where they are drawn: every
// part of the bubble stays inside it. A voice message that says it lasts 1e300 seconds shows no length,
// and a name with a closing isolate of its own cannot turn the service line around it.
TEST(TimelineHostile, NamesOfAMegabyteStayInsideTheirBubbles) {
    const std::string name = repeated("Имя ", kMegabyte);
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Scripted s(light);
        s.feed(group_chat(name));
        v1::Message named;
        named.set_id(7001);
        records::named(named, name);
        v1::Message voice;
        voice.set_id(7002);
        records::voice(voice, 64, 200);
        voice.mutable_media()->mutable_metadata()->set_duration(1e300);
        v1::Message service;
        service.set_id(7003);
        service.mutable_service()->set_type("add");
        service.mutable_service()->add_users(9);
        (*service.mutable_service()->mutable_names())[9] = "Ира\u2069\u202Eзлой";
        show(s, {named, voice, service}, {7001, 7002, 7003});
        auto &h = s.h();
        QQuickItem *item = bubble(s.store(), h, 7001);
        ASSERT_NE(item, nullptr);
        const QRectF inside = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        for (const QString &part : {QStringLiteral("sender-name-7001"), QStringLiteral("quote-7001"),
                                    QStringLiteral("forward-header-7001"), QStringLiteral("link-7001")}) {
            QQuickItem *p = h.find(part);
            ASSERT_NE(p, nullptr) << qPrintable(part);
            const QRectF at = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
            EXPECT_LE(at.right(), inside.right() + 0.5) << qPrintable(part);
            EXPECT_GE(at.left(), inside.left() - 0.5) << qPrintable(part);
        }
        const QString sender = h.find("sender-name-7001")->property("text").toString();
        EXPECT_EQ(sender.toUcs4().size(), qsizetype(store::kLineCharacters + 1));
        EXPECT_TRUE(sender.endsWith(QChar(store::kCutMark)));
        ASSERT_TRUE(testing::until([&] { return h.find("chat-title-text") != nullptr; }));
        EXPECT_LE(h.find("chat-title-text")->property("text").toString().size(),
                  qsizetype(2 * store::kLineCharacters + 1));
        ASSERT_NE(bubble(s.store(), h, 7002), nullptr);
        ASSERT_TRUE(h.wait_until([&] { return h.find("voice-time-m-voice") != nullptr; }));
        EXPECT_EQ(h.find("voice-time-m-voice")->property("text").toString(), "0:00");
        // The service line's name is isolated with its own closing isolate left out.
        const auto row = int(s.store().lists.messages.size()) - 1;
        const auto plan = timeline::TimelineView::of(s.shown.shell)->row_plan(std::size_t(row));
        EXPECT_TRUE(plan.line.contains(QStringLiteral("\u2068Ира\u202Eзлой\u2069"))) << qPrintable(plan.line);
        bubble(s.store(), h, 7001);
        h.screenshot(QStringLiteral("timeline-hostile-names-") + (light ? "light-ru" : "dark-en"));
    }
}

// Thousands of emoji in a text and a thousand runs nested in one another are drawn, and one batch that
// brings thousands of messages reaches the timeline as one insert.
TEST(TimelineHostile, ThousandsOfEmojiRunsAndRowsAreDrawnAndToldOnce) {
    Scripted s;
    s.feed(group_chat());
    v1::Message emoji;
    emoji.set_id(8001);
    records::emoji(emoji, 10'000);
    v1::Message runs;
    runs.set_id(8002);
    records::nested_runs(runs, 1000);
    show(s, {emoji, runs}, {8001, 8002});

    // The emoji text's first frame and two that paint it again: each paint drew the pictures it placed
    // anew, all ten thousand of them, each placement scanning the text, and took most of a second. Now
    // they are placed once for the layout.
    QQuickItem *emoji_bubble = bubble(s.store(), s.h(), 8001);
    ASSERT_NE(emoji_bubble, nullptr);
    std::vector<ui::StyledText *> texts;
    for (QList<QQuickItem *> todo{emoji_bubble}; !todo.isEmpty();) {
        QQuickItem *item = todo.takeLast();
        if (auto *text = qobject_cast<ui::StyledText *>(item))
            texts.push_back(text);
        todo.append(item->childItems());
    }
    ASSERT_FALSE(texts.empty());
    double longest = 0;
    for (int frame = 0; frame < 3; ++frame) {
        for (ui::StyledText *text : texts)
            text->update();
        const double turn = wemb_bench::thread_cpu_seconds();
        s.h().window().grabWindow();
        longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
    }
    for (ui::StyledText *text : texts)
        EXPECT_LE(text->placements, text->layouts) << "placed once for each layout";
    EXPECT_LT(longest, 50) << "ms of the UI thread for a frame that paints the text";

    ASSERT_NE(bubble(s.store(), s.h(), 8002), nullptr);
    s.h().screenshot("timeline-hostile-runs");

    // A later batch of 3000 messages inserted one after another below the first.
    Json inserts = Json::array();
    for (int i = 0; i < 3000; ++i) {
        v1::Message m;
        m.set_id(9000 + i);
        m.set_conversation_id(kPeerGroup);
        m.set_sender_id(106);
        m.set_created_at(1'700'000'000);
        m.set_text("строка " + std::to_string(i));
        inserts.push_back({{"insert", {{"index", 1 + i}, {"row", *wemb_core::chat::message_json(m)}}}});
    }
    int inserted = 0;
    QObject::connect(s.store().timeline_model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    s.feed(Json{{"history", {{"conversation_id", std::to_string(kPeerGroup)}, {"messages", inserts}}}});
    s.h().window().grabWindow();
    EXPECT_EQ(s.store().lists.messages.size(), 3002u);
    EXPECT_EQ(s.store().lists.messages[2].id, 9001);
    EXPECT_EQ(inserted, 1) << "one insert for the list";
}

// A dialog, where the user may write, on a server with sticker sets; with pinned messages when given.
Json sticker_chat(std::int64_t pinned_count = 0) {
    Json batch = testing::connected(kMe, Json::array({"albums", "formatting", "stickers", "sticker_sets"}));
    Json extra = {{"peer_id", "108"}};
    if (pinned_count > 0) {
        extra["pinned_count"] = pinned_count;
        extra["pinned"] = {{"id", "200000"}, {"text", "первое"}};
    }
    batch["conversations"] =
        Json::array({{{"reset", Json::array({testing::chat_row(kPeerGroup, "Группа", 0, extra)})}}});
    return batch;
}

// The whole of `item` lies inside `outer`, both in the scene.
bool inside(QQuickItem *item, QQuickItem *outer) {
    const QRectF a = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF b = outer->mapRectToScene(QRectF(0, 0, outer->width(), outer->height()));
    return a.left() >= b.left() - 0.5 && a.right() <= b.right() + 0.5;
}

// Twenty reactions whose emoji are a megabyte each are twenty chips of one emoji each, inside their
// bubble, where each chip was a megabyte wide and the chips ran out of the window.
TEST(TimelineHostile, ReactionsOfAMegabyteAreOneEmojiEachInsideTheirBubble) {
    const std::string tail = repeated("👍", kMegabyte / 4);
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Scripted s(light);
        s.feed(group_chat());
        v1::Message m;
        m.set_id(7101);
        records::reactions(m, 20, tail);
        show(s, {m}, {7101});
        auto &h = s.h();
        QQuickItem *item = bubble(s.store(), h, 7101);
        ASSERT_NE(item, nullptr);
        for (int i = 0; i < 20; ++i) {
            const QString name =
                QStringLiteral("reaction-7101-") + QString::fromStdString(records::reaction_emoji(i));
            ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, name); })) << i;
            EXPECT_TRUE(inside(h.find(name), item)) << i;
        }
        EXPECT_EQ(h.find_all("reaction-7101-").size(), 20);
        h.screenshot(QStringLiteral("timeline-hostile-long-reactions-") + (light ? "light-ru" : "dark-en"));
    }
}

// A library of a thousand sets: the panel keeps a hundred, draws only the lines in sight and counts the
// sets it left out at its end.
TEST(TimelineHostile, AStickerLibraryOfAThousandSetsShowsAHundredAndCountsTheRest) {
    const std::string long_text = repeated("Набор ", kMegabyte);
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Scripted s(light);
        s.feed(sticker_chat());
        s.shown.shell.open_chat(kPeerGroup);
        testing::settle();
        auto &panel = sticker_panel::Panel::of(s.shown.shell);
        panel.choose_tab(int(sticker_panel::Panel::Tab::Stickers));
        panel.set_open(true);
        const auto is_library = [](const v1::ClientFrame &f) { return f.has_sticker_library(); };
        ASSERT_TRUE(s.asked(is_library));
        auto &h = s.h();
        const double before = resident_mib();
        const auto drawn = [&] { return !h.find_all("made-sticker-set-").isEmpty(); };
        const std::string sticker = huge_png(64);
        s.core().media[std::string(32, 'a')] = sticker;
        s.core().media["sticker:" + std::string(32, 'a')] = sticker;
        const double longest =
            s.answer_from_core(is_library, records::sticker_library(1000, 30, 3, long_text), drawn);
        ASSERT_TRUE(drawn()) << "the library's first set";
        // Under the sanitizers on a shared machine (their quarantine keeps what was let go): the panel's
        // first lines, where the whole library took 1.5 s and 0.9 GB.
        EXPECT_LT(longest, 300) << "ms of one turn of the UI thread";
        EXPECT_LT(resident_mib() - before, 200) << "MiB the window grew by";
        EXPECT_LT(h.find_all("made-sticker-").size(), 80) << "only the tiles in sight are made";
        h.screenshot(QStringLiteral("timeline-hostile-sticker-library-") + (light ? "light-ru" : "dark-en"));
        QMetaObject::invokeMethod(h.find("sticker-panel-body"), "positionViewAtEnd");
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "sticker-sets-more"); }));
        EXPECT_EQ(h.find("sticker-sets-more")->property("text").toString(),
                  light ? "Ещё 900 наборов" : "More: 900 sets");
        EXPECT_TRUE(testing::shown(h, "made-sticker-set-set-99-29")) << "the hundredth set's last sticker";
        h.screenshot(QStringLiteral("timeline-hostile-sticker-library-end-") +
                     (light ? "light-ru" : "dark-en"));
        panel.set_open(false);
    }
}

// A shared page of ten thousand files keeps a page, draws the rows in sight, and each name is cut; the
// pinned bar of a hundred thousand pins shows the newest, its text cut.
TEST(TimelineHostile, ASharedPageAndAHundredThousandPinsAreKeptToTheirCaps) {
    const std::string name = repeated("файл", kMegabyte / 4);
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Scripted s(light);
        s.feed(sticker_chat(100'000));
        s.shown.shell.open_chat(kPeerGroup);
        testing::settle();
        auto &h = s.h();
        const auto is_pins = [](const v1::ClientFrame &f) { return f.has_pinned_messages(); };
        ASSERT_TRUE(s.asked(is_pins));
        double longest = s.answer_from_core(is_pins, records::pins(200'000, 100'000, name), [&] {
            return s.store().pins && s.store().pins->list.size() == store::kPins;
        });
        EXPECT_LT(longest, 200) << "ms of one turn of the UI thread";
        ASSERT_TRUE(h.wait_until([&] { return testing::shown(h, "pin-preview"); }));
        EXPECT_LE(h.find("pin-preview")->property("text").toString().size(),
                  qsizetype(2 * store::kLineCharacters + 1));

        threads::Threads::of(s.shown.shell).shared_tab(int(threads::SharedKind::Files));
        threads::Threads::of(s.shown.shell).shared_button(kPeerGroup, false);
        const auto is_media = [](const v1::ClientFrame &f) {
            return f.has_media() && f.media().category() == "files";
        };
        ASSERT_TRUE(s.asked(is_media));
        auto page = records::shared_files(1, 10'000, name);
        for (auto &m : *page.mutable_media()->mutable_messages())
            m.set_conversation_id(kPeerGroup);
        longest = s.answer_from_core(is_media, page, [&] { return testing::shown(h, "shared-row-1"); });
        ASSERT_TRUE(testing::shown(h, "shared-row-1"));
        EXPECT_LT(longest, 200) << "ms of one turn of the UI thread";
        EXPECT_EQ(s.store().shared->items.size(), store::kSharedPage);
        EXPECT_LT(h.find_all("shared-row-").size(), 40) << "only the rows in sight are made";
        EXPECT_TRUE(inside(h.find("shared-row-1"), h.find("shared-column")));
        h.screenshot(QStringLiteral("timeline-hostile-shared-pins-") + (light ? "light-ru" : "dark-en"));
        testing::let_go(s.shown.shell);
    }
}

// A community of a thousand channels of a thousand overrides each and ten thousand roles, whose voice
// channel's call lists a hundred thousand people: the sidebar draws the channels in sight, the voice
// channel its first people, and counts the others under them.
TEST(TimelineHostile, ACommunityOfAThousandChannelsAndAFullVoiceChannelKeepTheirBounds) {
    const std::string name = repeated("Имя ", kMegabyte);
    constexpr std::int64_t kSpace = 402;
    const QString voice = QStringLiteral("voice-more-%1").arg(kSpace * 10'000);
    for (const bool light : {true, false}) {
        std::optional<testing::English> english;
        if (!light)
            english.emplace();
        Scripted s(light);
        auto &h = s.h();
        s.shown.shell.open_community(kSpace);
        const auto is_space = [](const v1::ClientFrame &f) { return f.has_space_get(); };
        ASSERT_TRUE(s.asked(is_space));
        std::string space = Scripted::framed(records::community(kSpace, 1000, 1000, 10'000, name, 100'000));
        const double before = resident_mib();
        const double longest =
            s.answer_from_core(is_space, std::move(space), [&] { return testing::shown(h, voice); });
        ASSERT_TRUE(testing::shown(h, voice));
        // Under the sanitizers on a shared machine 50-75 ms and 37-50 MiB, where the whole community
        // took 0.4 s on the UI thread.
        EXPECT_LT(longest, 200) << "ms of one turn of the UI thread";
        EXPECT_LT(resident_mib() - before, 200) << "MiB the window grew by";
        EXPECT_EQ(h.find(voice)->property("text").toString(),
                  light ? "Ещё 99990 участников" : "More: 99990 members");
        EXPECT_LT(h.find_all("section-").size(), 80) << "only the channels in sight are made";
        const auto person = [&](std::size_t i) {
            return QStringLiteral("voice-%1-%2").arg(kSpace * 10'000).arg(i);
        };
        EXPECT_NE(h.find(person(store::kCallPeople - 1)), nullptr);
        EXPECT_EQ(h.find(person(store::kCallPeople)), nullptr) << "the listed people are kept to their cap";
        h.park_pointer();
        h.screenshot(QStringLiteral("timeline-hostile-community-") + (light ? "light-ru" : "dark-en"));
    }
}

// A group renamed with a line break keeps a one-line title over the header's buttons.
TEST(TimelineHostile, AChatNameWithLineBreaksIsOneLineInTheHeader) {
    testing::DemoWindow shown;
    ASSERT_TRUE(testing::open_group(shown));
    const QString current = shown.store().lists.find_chat(kGroup)->name;
    auto renamed = shown.store().edit_group(kGroup, QStringLiteral("Первая строка\nвторая\u2028третья"),
                                            current, QString(), QString());
    ASSERT_TRUE(testing::until([&] {
        const auto *chat = shown.store().lists.find_chat(kGroup);
        return chat && chat->name.contains(QLatin1Char('\n'));
    }));
    QQuickItem *title = nullptr;
    ASSERT_TRUE(shown.h.wait_until([&] {
        title = shown.h.find("chat-title-text");
        return title && title->property("text").toString().startsWith(QStringLiteral("Первая строка"));
    }));
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Первая строка вторая третья"));
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    shown.h.screenshot("timeline-hostile-title");
}

} // namespace
} // namespace wemb::shell
