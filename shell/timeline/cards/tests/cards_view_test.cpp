// The bubbles' cards in the main window: a chat fed to the store with every kind of card, drawn in both
// themes and languages and clicked once each; reactions toggled and a file saved over the real chat
// core and the demo server.
#include "shell/composer/composer.hpp"
#include "shell/tests/support.hpp"
#include "shell/timeline/cards/cards_view.hpp"
#include "shell/timeline/view.hpp"
#include "text/i18n.hpp"

#include <QFile>

#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace wemb::shell {
namespace {

using testing::Json;
using timeline::CardsView;
using timeline::TimelineView;

// A decoded picture of a soft gradient.
pictures::Shared gradient(std::uint32_t w, std::uint32_t h, std::uint64_t id) {
    auto p = std::make_shared<pictures::Picture>();
    p->id = id;
    p->width = w;
    p->height = h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            p->bgra.insert(p->bgra.end(), {std::uint8_t(200 - y * 100 / h), std::uint8_t(120 + x * 80 / w),
                                           std::uint8_t(60 + y * 150 / h), 255});
    return p;
}

Json history(std::uint32_t now) {
    auto message = [](std::int64_t id, std::int64_t sender, std::uint32_t at, std::string text,
                      Json extra = Json::object()) {
        Json m = {{"id", std::to_string(id)},
                  {"sender_id", std::to_string(sender)},
                  {"sender_name", sender == kMe ? "Тимофей" : "Ира Белова"},
                  {"created_at", at},
                  {"text", std::move(text)}};
        m.update(extra);
        return m;
    };
    auto photo = [](std::string id, int w, int h) {
        return Json{{"photo_id", id}, {"photo", {{"width", w}, {"height", h}}}};
    };
    auto with = [](Json a, const Json &b) {
        a.update(b);
        return a;
    };
    const std::uint32_t t = now - 4000;
    Json messages = Json::array({
        message(1, kPeer, t, "", with(photo("a1", 800, 600), {{"album_id", "55"}})),
        message(2, kPeer, t + 1, "", with(photo("a2", 600, 800), {{"album_id", "55"}})),
        message(3, kPeer, t + 2, "Фото с доски", with(photo("a3", 800, 800), {{"album_id", "55"}})),
        message(4, kMe, t + 100, "", photo("p4", 4000, 3000)),
        message(5, kPeer, t + 200, "Смотри расписание https://example.org/plan",
                {{"link_preview",
                  {{"url", "https://example.org/plan"},
                   {"site_name", "Университет"},
                   {"title", "Расписание занятий на весенний семестр для всех групп второго курса"},
                   {"description", "Пары, консультации и экзамены по неделям, с аудиториями и "
                                   "преподавателями; обновляется каждую пятницу."},
                   {"id", "lp5"},
                   {"photo", {{"width", 64}, {"height", 64}}}}},
                 {"reactions", Json::array({{{"emoji", "👍"}, {"count", 3}, {"me", true}},
                                            {{"emoji", "🔥"}, {"count", 1}}})}}),
        message(6, kPeer, t + 300, "",
                {{"media",
                  {{"id", "voice6"},
                   {"kind", "voice"},
                   {"metadata",
                    {{"duration", 83},
                     // A voice message's waveform is 64 levels; another count shows a flat one.
                     {"waveform", [] {
                          const int shape[] = {10,  40, 90, 160, 220, 255, 200, 150, 90,  60,  30,  80,
                                               140, 200, 120, 60, 20, 40,  100, 180, 240, 160, 80, 30};
                          auto levels = Json::array();
                          for (int i = 0; i < 64; ++i)
                              levels.push_back(shape[i % 24]);
                          return levels;
                      }()}}}}}}),
        message(7, kMe, t + 400, "",
                {{"media",
                  {{"id", "file7"},
                   {"kind", "file"},
                   {"name", "../отчёт:итог?.pdf"},
                   {"size", 254000},
                   {"metadata", Json::object()}}}}),
        message(8, kPeer, t + 500, "",
                {{"media",
                  {{"id", "video8"},
                   {"kind", "video"},
                   {"size", 3500000},
                   {"metadata", {{"width", 1280}, {"height", 720}, {"duration", 65}}}}}}),
        message(9, kPeer, t + 600, "",
                {{"media", {{"id", "round9"}, {"kind", "video_note"}, {"metadata", {{"duration", 12}}}}}}),
        message(10, kPeer, t + 700, "",
                {{"sticker",
                  {{"set", "cats"}, {"name", "hi"}, {"emoji", "🐱"}, {"file", std::string(32, 'a')}}}}),
        message(11, kPeer, t + 800, "", {{"invite", {{"space_id", "30"}, {"title", "Клуб робототехники"}}}}),
        message(12, kMe, t + 900, "", {{"invite", {{"space_id", "31"}, {"title", "Шахматный клуб"}}}}),
        message(13, kPeer, t + 1000, "",
                {{"app", {{"id", "chess"}, {"name", "Шахматы"}, {"card", {{"your_turn", true}}}}}}),
        message(14, kPeer, t + 1100, "Кто идёт на лабу?",
                {{"thread",
                  {{"title", "Лабы"}, {"message_count", 5}, {"unread_count", 2}, {"last_at", now - 60}}}}),
    });
    return Json{{"conversation_id", std::to_string(kChat)},
                {"messages", Json::array({{{"reset", messages}}})}};
}

struct Fed : testing::OfflineWindow {
    CardsView *cards = nullptr;
    std::vector<QUrl> opened;
    std::vector<std::pair<QString, QString>> asked;
    std::vector<QString> reacted;
    std::vector<std::pair<std::int64_t, std::int64_t>> threads;
    std::vector<std::pair<std::int64_t, QString>> apps;

    explicit Fed(bool light) : OfflineWindow(light, {}, {1000, 3000}) {
        store::Store &store = this->store();
        TimelineView::of(shell)->hooks.open_url = [this](const QUrl &url) { opened.push_back(url); };
        cards = CardsView::of(shell);
        cards->hooks.downloads = [] { return QStringLiteral("/home/student/Downloads"); };
        cards->hooks.ask_path = [this](QString folder, QString name, auto done) {
            asked.emplace_back(folder, name);
            done(std::nullopt);
        };
        cards->hooks.react = [this](const store::Message &, const QString &emoji) {
            reacted.push_back(emoji);
        };
        cards->hooks.open_thread = [this](std::int64_t chat, std::int64_t key) {
            threads.emplace_back(chat, key);
        };
        cards->hooks.open_instance = [this](std::int64_t message, const QString &app) {
            apps.emplace_back(message, app);
        };

        const std::uint32_t now = std::uint32_t(std::time(nullptr));
        Json batch = testing::connected(kMe, Json::array({"formatting"}));
        batch["conversations"] =
            Json::array({{{"reset", Json::array({testing::chat_row(
                                        kChat, "Ира Белова", 0,
                                        {{"peer_id", std::to_string(kPeer)}, {"peer_read_id", "99"}})})}}});
        feed(batch);
        // The chat is a text channel of the current community, so that threads show their footer.
        store::Community community;
        community.id = 3;
        store::Section channel;
        channel.id = kChat;
        community.sections = {channel};
        store.community = community;
        using State = store::PhotoState::State;
        store.photos["a1"] = {State::Ready, gradient(80, 60, 1)};
        store.photos["a2"] = {State::Ready, gradient(60, 80, 2)};
        store.photos["a3"] = {State::Failed, nullptr};
        store.photos["p4"] = {State::Ready, gradient(120, 90, 3)};
        store.photos["link:lp5"] = {State::Ready, gradient(32, 32, 4)};
        store.photos["sticker:" + std::string(32, 'a')] = {State::Ready, gradient(64, 64, 5)};
        store.playing = store::Playing{"voice6", 31, false};
        show();
        shell.open_chat(kChat);
        feed(Json{{"history", history(now)}});
        store.notify();
        testing::settle();
    }
    ~Fed() {
        h.root()->setProperty("shell", QVariant());
        testing::settle();
    }
};

TEST(CardsView, EveryCardInBothThemesAndLanguagesClickedOnce) {
    for (const bool light : {true, false}) {
        i18n::NOW = light ? i18n::Lang::Russian : i18n::Lang::English;
        Fed fed(light);
        auto &h = fed.h;
        Shell &shell = fed.shell;
        store::Store &store = fed.store();
        ASSERT_TRUE(h.wait_until([&] { return h.find("thread-of-14") != nullptr; }));
        // A press on an empty part of the timeline closes the rail's tooltip under the resting pointer.
        h.click_at(QPointF(900, 2800));
        testing::settle();
        for (const char *id :
             {"tile-a1", "tile-a2", "tile-a3", "photo-p4", "link-5", "reaction-5-👍", "reaction-5-🔥",
              "voice-voice6", "file-file7", "video-8", "circle-9", "sticker-10", "invite-join-11",
              "invite-close-11", "invite-status-12", "app-13"})
            EXPECT_NE(h.find(id), nullptr) << id;
        EXPECT_EQ(h.find("tile-a1")->height(), 200);
        EXPECT_EQ(h.find("tile-a2")->height(), 160);
        EXPECT_EQ(h.find("photo-p4")->width(), 400);
        EXPECT_EQ(h.find("photo-p4")->height(), 300);
        EXPECT_EQ(h.find("waveform-voice6")->width(), 64 * 2 + 63);
        EXPECT_EQ(h.find("voice-voice6")->findChild<QQuickItem *>()->property("name").toString(), "pause");
        h.screenshot(light ? "cards-light-ru" : "cards-dark-en");

        // A ready photo opens full size; a failed one is asked for again.
        // The retry forgets the failed picture, and drawing asks for it again (loading once more).
        bool asked_again = false;
        auto watch = QObject::connect(&store, &store::Store::changed, [&] {
            const auto it = store.photos.find("a3");
            asked_again = asked_again ||
                          (it != store.photos.end() && it->second.state == store::PhotoState::State::Loading);
        });
        // A change of the store while the button is down (here the hover's, then another) keeps the
        // tile under the press, so that its release still clicks it.
        QQuickItem *failed = h.find("tile-a3");
        const QPoint at = failed->mapToScene(QPointF(failed->width() / 2, failed->height() / 2)).toPoint();
        QTest::mousePress(&h.window(), Qt::LeftButton, Qt::NoModifier, at);
        store.notify();
        testing::settle();
        EXPECT_FALSE(asked_again) << "a press alone retries nothing";
        QTest::mouseRelease(&h.window(), Qt::LeftButton, Qt::NoModifier, at);
        testing::settle();
        h.park_pointer();
        QObject::disconnect(watch);
        EXPECT_TRUE(asked_again || store.photos.at("a3").state == store::PhotoState::State::Loading);
        ASSERT_TRUE(h.click("photo-p4"));
        EXPECT_EQ(shell.viewer_photo, "p4");
        shell.close_viewer();
        testing::settle();
        ASSERT_TRUE(h.click("tile-a1"));
        EXPECT_EQ(shell.viewer_photo, "a1");
        shell.close_viewer();
        testing::settle();

        ASSERT_TRUE(h.click("link-5"));
        ASSERT_EQ(fed.opened.size(), 1u);
        EXPECT_EQ(fed.opened[0].toString(), "https://example.org/plan");

        // Saving asks with the Downloads folder and a safe name; a cancelled prompt changes nothing.
        ASSERT_TRUE(h.click("file-file7"));
        ASSERT_EQ(fed.asked.size(), 1u);
        EXPECT_EQ(fed.asked[0],
                  std::pair(QStringLiteral("/home/student/Downloads"), QStringLiteral("отчёт_итог_.pdf")));
        EXPECT_TRUE(store.saving.empty());

        ASSERT_TRUE(h.click("reaction-5-🔥"));
        // Without an apps-service client the offline back-end serves the card: it opens.
        ASSERT_TRUE(h.click("app-open-13"));
        ASSERT_TRUE(h.click("thread-of-14"));
        EXPECT_EQ(fed.reacted, std::vector<QString>{"🔥"});
        EXPECT_EQ(fed.threads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{kChat, 14}}));
        EXPECT_EQ(fed.apps, (std::vector<std::pair<std::int64_t, QString>>{{13, "chess"}}));

        // The answer on its way: both buttons wait.
        store.answering_invites[11] = true;
        store.notify();
        testing::settle();
        EXPECT_FALSE(h.find("invite-join-11")->isEnabled());
        EXPECT_FALSE(h.find("invite-close-11")->isEnabled());
        store.answering_invites.clear();
        store.invite_answers[11] = "joined";
        store.notify();
        testing::settle();
        ASSERT_TRUE(h.wait_until([&] { return h.find("invite-open-11")->isVisible(); }));
        EXPECT_FALSE(h.find("invite-join-11")->isVisible());

        // The hover bar (the message actions' own) with its reply; none while selecting.
        TimelineView::of(shell)->hover(5, true);
        ASSERT_TRUE(h.wait_until([&] { return h.find("bar-5") != nullptr; }));
        h.screenshot(light ? "cards-hover-light-ru" : "cards-hover-dark-en");
        ASSERT_TRUE(h.click("reply-5"));
        ASSERT_TRUE(std::holds_alternative<Reply>(composer::Composer::of(shell).composing()));
        EXPECT_EQ(std::get<Reply>(composer::Composer::of(shell).composing()).message, 5);
        shell.selection = std::set<std::int64_t>{};
        shell.repaint();
        ASSERT_TRUE(h.wait_until([&] { return h.find("bar-5") == nullptr; }));
        shell.selection.reset();
        shell.repaint();

        // A sticker's picture opens its set's sheet at once; without a core it says the set is not there.
        ASSERT_TRUE(h.click("sticker-10"));
        ASSERT_TRUE(h.wait_until([&] {
            auto *failure = h.find("sticker-set-failure");
            return failure && failure->isVisible();
        }));
        EXPECT_EQ(h.find("sticker-set-failure")->property("text").toString(),
                  store::text::tr("Набор удалён или недоступен."));
        EXPECT_FALSE(h.find("sticker-set-keep")->isVisible());
        h.screenshot(light ? "cards-sticker-set-light-ru" : "cards-sticker-set-dark-en");
        ASSERT_TRUE(h.click("sticker-set-close"));
    }
    i18n::NOW = i18n::Lang::Russian;
}

TEST(CardsView, ReactionsAndSavingOverTheChatCore) {
    testing::DemoWindow window(false, {}, {1100, 900});
    ASSERT_TRUE(window.shell);
    Shell &shell = *window.shell;
    auto &h = window.h;
    store::Store &store = window.store();
    CardsView *cards = CardsView::of(shell);
    QTemporaryDir folder;
    std::vector<QString> suggested;
    cards->hooks.downloads = [&] { return folder.path(); };
    cards->hooks.ask_path = [&](QString start, QString name, auto done) {
        suggested.push_back(name);
        done(start + "/" + name);
    };

    shell.open_chat(205);
    auto find = [&](std::int64_t id) -> const store::Message * {
        for (const auto &m : store.lists.messages)
            if (m.id == id)
                return &m;
        return nullptr;
    };
    ASSERT_TRUE(testing::until([&] { return find(841) && find(836); }));
    // The cards are brought into view one after another: the window does not hold them all at once.
    store.go_to_end();
    testing::settle();
    ASSERT_TRUE(h.wait_until([&] { return h.find("app-843") != nullptr; }));
    // The jump shows its message once the page around it came, which may be after its rows were made:
    // a placement before that would be undone by it.
    bool revealed = false;
    const auto reveal = QObject::connect(&store, &store::Store::reveal_row, [&](int) { revealed = true; });
    store.jump(205, 836);
    testing::settle();
    ASSERT_TRUE(h.wait_until([&] { return revealed && h.find("video-836") && h.find("circle-837"); }));
    QObject::disconnect(reveal);
    h.screenshot("cards-demo-media");

    // The bar's thumbs-up reacts through the core; the chip it brings takes the reaction back.
    auto mine = [&](const QString &emoji) {
        const auto *m = find(841);
        return m && std::any_of(m->reactions.begin(), m->reactions.end(),
                                [&](const store::Reaction &r) { return r.emoji == emoji && r.me; });
    };
    // The message's row at the top of the timeline: the rows above it that grow as their pictures come
    // move it least there, and its hover bar and chips stay clear of the composer.
    auto to_top = [&](std::int64_t id) {
        const auto &list = store.lists.messages;
        const auto at = std::find_if(list.begin(), list.end(), [&](const auto &m) { return m.id == id; });
        ASSERT_NE(at, list.end());
        Q_EMIT store.row_to_top(int(at - list.begin()));
        testing::settle();
    };
    // A list too short to hold the row at its top keeps it lower, and pictures that come later grow the
    // rows above and push it down: it is placed again until the click lands (a click that cannot land
    // is not made).
    auto click_at_top = [&](std::int64_t id, const QString &item, bool hover) {
        return testing::until([&] {
            to_top(id);
            if (hover)
                TimelineView::of(shell)->hover(id, true);
            h.settle_layout();
            return h.find(item) != nullptr && h.click(item);
        });
    };
    ASSERT_TRUE(click_at_top(841, "react-841-👍", true));
    ASSERT_TRUE(testing::until([&] { return mine("👍"); }));
    ASSERT_TRUE(h.wait_until([&] { return h.find("reaction-841-👍") != nullptr; }));
    // The chip made the row taller: it is brought into view again.
    to_top(841);
    h.screenshot("cards-demo-reacted");
    ASSERT_TRUE(click_at_top(841, "reaction-841-👍", false));
    ASSERT_TRUE(testing::until([&] { return !mine("👍"); }));

    // The video's file saved where the prompt said, under its own name.
    const store::FileCard card = *find(836)->file_card;
    cards->save_file(card);
    ASSERT_EQ(suggested, std::vector<QString>{"encore.mp4"});
    EXPECT_TRUE(store.saving.contains(store::utf8(card.id)));
    const std::filesystem::path target = folder.path().toStdString() + "/encore.mp4";
    ASSERT_TRUE(testing::until([&] { return store.saving.empty(); }));
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 111520u);

    h.root()->setProperty("shell", QVariant());
    testing::settle();
}

} // namespace
} // namespace wemb::shell
