// The plans of the bubble's cards, by tables: album grids from the timeline, link cards, the voice
// card's looks, video boxes and plaques, video notes, stickers, invitations, app cards, reaction chips,
// the hover bar and the footers.
#include "shell/timeline/cards/photos.hpp"
#include "shell/timeline/cards/plans.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace wemb::shell::timeline {
namespace {

using store::FileCard;
using store::FileKind;
using store::Message;

// A picture map by key: absent keys load.
PictureOf pictures(std::map<QString, PhotoPlan::State> states) {
    // The map is captured by value, because the returned function outlives the parameter.
    return [states](const QString &key) {
        const auto it = states.find(key);
        // An absent key leaves the default state, which the album test below reads as Loading.
        Shown shown;
        if (it != states.end()) {
            shown.state = it->second;
            // Only a ready key gets pixels, so a failed one is told apart by its state and its
            // null image.
            if (it->second == PhotoPlan::Ready)
                shown.image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
        }
        return shown;
    };
}

// The key is built from the id, "p3" for message 3, so a test can name the picture of one message
// in the map and recognise it in a plan.
Message photo_message(std::int64_t id, std::optional<std::int64_t> album) {
    Message m;
    m.id = id;
    m.album_id = album;
    m.photo = store::Photo{800, 600, QStringLiteral("p%1").arg(id)};
    return m;
}

// The plan is taken at the row where the run starts, and the same timeline is then asked at other
// rows to find where a run ends.
TEST(CardPlans, AnAlbumTakesItsRunsPhotosInTimelineOrderAndTheirStates) {
    // Album 5 of three photos and a text-only member that has no photo, then another album.
    std::vector<Message> timeline{photo_message(1, 5), photo_message(3, 5), photo_message(4, 5)};
    // This message is part of the run but yields no tile, so the count below is 3 and not 4.
    Message text_only;
    text_only.id = 7;
    text_only.album_id = 5;
    timeline.push_back(text_only);
    timeline.push_back(photo_message(8, 6));
    // p3 is left out of the map on purpose: with p1 ready and p4 failed, the three tiles cover all
    // three states.
    const AlbumPlan plan =
        album_plan(timeline, 0, pictures({{"p1", PhotoPlan::Ready}, {"p4", PhotoPlan::Failed}}));
    ASSERT_EQ(plan.count, 3);
    ASSERT_EQ(plan.tiles.size(), 3);
    // A row of one over a row of two, 2 px apart: each tile knows its row's top, its place in the row,
    // the row's length and whether it holds a corner of the grid.
    EXPECT_EQ(plan.height, 200 + 2 + 160);
    // Packs the four layout fields into one value, so that a tile's position is compared in a
    // single check.
    const auto place = [](const PhotoPlan &t) { return std::tuple(t.top, t.column, t.across, t.corner); };
    const auto first = plan.tiles[0].value<PhotoPlan>();
    EXPECT_EQ(first.key, "p1");
    EXPECT_EQ(first.height, 200);
    EXPECT_EQ(place(first), std::tuple(0, 0, 1, true));
    EXPECT_EQ(first.state, PhotoPlan::Ready);
    EXPECT_EQ(first.label, "Открыть фото");
    const auto loading = plan.tiles[1].value<PhotoPlan>();
    EXPECT_EQ(loading.key, "p3");
    EXPECT_EQ(loading.height, 160);
    // The second row starts at 202, the first row's 200 plus the 2 px gap. Both of its tiles hold
    // a bottom corner.
    EXPECT_EQ(place(loading), std::tuple(202, 0, 2, true));
    EXPECT_EQ(loading.state, PhotoPlan::Loading);
    // A loading tile has no action to name: a ready one opens the photo and a failed one retries.
    EXPECT_EQ(loading.label, "");
    const auto failed = plan.tiles[2].value<PhotoPlan>();
    EXPECT_EQ(place(failed), std::tuple(202, 1, 2, true));
    EXPECT_EQ(failed.state, PhotoPlan::Failed);
    EXPECT_EQ(failed.retry, "Повторить");
    EXPECT_EQ(failed.label, "Повторить загрузку фото");

    // The run is the album's row alone: the next album, a message without one, a row past the end.
    EXPECT_EQ(album_plan(timeline, 4, pictures({})).count, 1);
    // Rows 0 to 3 are album 5 and row 4 is album 6, so this message lands at row 5. Without an
    // album it gives an empty plan, as does row 99, instead of a plan of one photo.
    timeline.push_back(photo_message(9, std::nullopt));
    EXPECT_EQ(album_plan(timeline, 5, pictures({})).tiles.size(), 0);
    EXPECT_EQ(album_plan(timeline, 99, pictures({})).tiles.size(), 0);
    // A peer's album of a thousand photos asks for the first ten, which one bubble draws.
    std::vector<Message> huge;
    // All thousand share album 5, so the run itself has no end before the cap.
    for (std::int64_t id = 1; id <= 1000; ++id)
        huge.push_back(photo_message(id, 5));
    std::vector<QString> asked;
    // Recording each key proves that the cap holds before pictures are requested, not just when
    // tiles are drawn: a plan that asked for all and then cut the list would fail on asked.size().
    const AlbumPlan capped = album_plan(huge, 0, [&](const QString &key) {
        asked.push_back(key);
        return Shown{};
    });
    EXPECT_EQ(capped.count, int(kAlbumPhotos));
    // Rows of 2, 2, 3, 3: only the outer tiles of the first and last rows hold corners.
    std::vector<bool> corners;
    for (const QVariant &tile : capped.tiles)
        corners.push_back(tile.value<PhotoPlan>().corner);
    EXPECT_EQ(corners, std::vector<bool>({true, true, false, false, false, false, false, true, false, true}));
    // Two rows of two at 160 and two rows of three at 112, with three gaps of 2 between the four
    // rows, make 550.
    EXPECT_EQ(capped.height, 160 + 160 + 112 + 112 + 3 * 2);
    EXPECT_EQ(asked.size(), kAlbumPhotos);
    EXPECT_EQ(asked.back(), "p10");
    // A lone photo goes by the box rule instead of the grid heights: 100x1000 shrinks to 32x320
    // and the width is raised to 120.
    const PhotoPlan single = photo_plan(store::Photo{100, 1000, "x"}, pictures({}));
    EXPECT_EQ(QSize(single.width, single.height), QSize(120, 320));
}

// A card with just an address and a title is the base; the optional parts are then added one at a
// time.
TEST(CardPlans, LinkCards) {
    Message m;
    m.id = 12;
    m.link_card =
        store::LinkCard{"https://example.org", std::nullopt, "Расписание", std::nullopt, std::nullopt};
    // Absent site and description become empty strings rather than hiding the card, and the label
    // is made from the title.
    LinkPlan bare = link_plan(m, pictures({}));
    EXPECT_TRUE(bare.shown);
    EXPECT_EQ(bare.site, "");
    EXPECT_EQ(bare.description, "");
    EXPECT_FALSE(bare.picture);
    EXPECT_EQ(bare.label, "Открыть ссылку: Расписание");

    // A failed picture keeps its empty box; a ready one fills it.
    m.link_card->picture = "pic";
    // The picture flag says that the card names a picture, while image says whether there is
    // something to draw. Keeping the two apart lets the box stay in place when loading fails.
    const LinkPlan failed = link_plan(m, pictures({{"pic", PhotoPlan::Failed}}));
    EXPECT_TRUE(failed.picture);
    EXPECT_TRUE(failed.image.isNull());
    EXPECT_FALSE(link_plan(m, pictures({{"pic", PhotoPlan::Ready}})).image.isNull());

    // Not under a photo, a media file or an invitation.
    Message with_photo = m;
    with_photo.photo = store::Photo{};
    Message with_file = m;
    with_file.file_card = FileCard{};
    Message with_invite = m;
    with_invite.invite = store::Invite{};
    for (const auto &other : {with_photo, with_file, with_invite})
        EXPECT_FALSE(link_plan(other, pictures({})).shown);
}

// One card goes through every look by changing just what is playing, loading or broken. State
// belongs to this card only when the id matches "v1".
TEST(CardPlans, TheVoiceCardsLooks) {
    FileCard card;
    card.id = "v1";
    card.kind = FileKind::Voice;
    // 83 seconds reads as 1:23, the time shown while this card has no position of its own.
    card.duration = 83;
    // Four amplitudes give four bars with centres at 0.125, 0.375, 0.625 and 0.875, the marks that
    // the fill below is measured against.
    card.waveform = {0, 255, 128, 64};
    using P = store::Playing;
    struct Case {
        // Names the case in a failure message, since several cases share the same icon and label.
        const char *what;
        // Holds the id, the position in seconds and whether playback is paused. A pause keeps the
        // position and the fill, and changes only the icon and label.
        std::optional<P> playing;
        std::optional<std::string> loading;
        QString icon, label, time;
        // The time and the fill treat odd positions differently: 500 of 83 seconds still reads
        // 8:20, while the fill stops at all four bars. A negative or NaN position reads 0:00 with
        // none filled.
        QVariantList filled;
    } cases[] = {
        {"idle", std::nullopt, std::nullopt, "play", "Слушать", "1:23", {false, false, false, false}},
        {"another plays",
         P{"v2", 40, false},
         std::nullopt,
         "play",
         "Слушать",
         "1:23",
         {false, false, false, false}},
        {"loading", std::nullopt, "v1", "loader-circle", "Слушать", "1:23", {false, false, false, false}},
        // 31.125 of 83 s is 0.375: the first two centres (0.125, 0.375) are passed.
        {"playing",
         P{"v1", 31.125, false},
         std::nullopt,
         "pause",
         "Пауза",
         "0:31",
         {true, true, false, false}},
        {"paused",
         P{"v1", 31.125, true},
         std::nullopt,
         "play",
         "Слушать",
         "0:31",
         {true, true, false, false}},
        {"past the end",
         P{"v1", 500, false},
         std::nullopt,
         "pause",
         "Пауза",
         "8:20",
         {true, true, true, true}},
        {"negative",
         P{"v1", -3, false},
         std::nullopt,
         "pause",
         "Пауза",
         "0:00",
         {false, false, false, false}},
        {"not a number",
         P{"v1", std::nan(""), false},
         std::nullopt,
         "pause",
         "Пауза",
         "0:00",
         {false, false, false, false}},
    };
    for (const auto &c : cases) {
        const VoicePlan plan = voice_plan(card, c.playing, c.loading);
        EXPECT_EQ(plan.icon, c.icon) << c.what;
        EXPECT_EQ(plan.label, c.label) << c.what;
        EXPECT_EQ(plan.time, c.time) << c.what;
        EXPECT_EQ(plan.filled, c.filled) << c.what;
    }
    // A file that did not play shows its failure until it is tried again (loading) or plays.
    const std::set<std::string> broken = {"v1"};
    // The set holds the ids of files that failed; with nothing playing or loading, the failure
    // takes over both icon and label.
    const VoicePlan failed = voice_plan(card, std::nullopt, std::nullopt, broken);
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(failed.icon, "circle-alert");
    EXPECT_EQ(failed.label, "Не удалось воспроизвести сообщение");
    // Loading outranks the failure although the id is still in the set, so a retry shows without
    // the set being cleared first.
    EXPECT_EQ(voice_plan(card, std::nullopt, std::string("v1"), broken).icon, "loader-circle");
    EXPECT_FALSE(voice_plan(card, P{"v1", 1, false}, std::nullopt, broken).failed);
    // A failure of another file leaves this card alone.
    EXPECT_FALSE(voice_plan(card, std::nullopt, std::nullopt, {"v2"}).failed);
    // Heights follow amplitude / 255 * 20 + 4, so 0 gives 4 and 255 gives 24. The expected values
    // are computed in float and then widened, as a double computation could differ in the last
    // digits and fail the exact comparison.
    EXPECT_EQ(voice_plan(card, std::nullopt, std::nullopt).heights,
              (QVariantList{4.0, 24.0, double(128.0f / 255.0f * 20.0f + 4.0f),
                            double(64.0f / 255.0f * 20.0f + 4.0f)}));

    // Without a duration or waveform: 40 even bars that stay faint while the position still counts.
    FileCard plain;
    plain.id = "v3";
    const VoicePlan idle = voice_plan(plain, std::nullopt, std::nullopt);
    EXPECT_EQ(idle.time, "0:00");
    ASSERT_EQ(idle.heights.size(), 40);
    // The stand-by bars have amplitude 64: 64 / 255 * 20 + 4 is about 9.02.
    EXPECT_NEAR(idle.heights[0].toDouble(), 9.02, 0.01);
    // Seconds are rounded, not cut: 59.6 becomes 60 and carries into the minute as 1:00.
    const VoicePlan playing = voice_plan(plain, P{"v3", 59.6, false}, std::nullopt);
    EXPECT_EQ(playing.time, "1:00");
    // Without a duration progress stays 0, below even the first centre of 0.5 / 40 = 0.0125, so no
    // bar fills.
    EXPECT_FALSE(playing.filled.contains(true));
}

// Boxes follow the same limits as photos: 100x100 grows by 3.2 to 320x320, while 2000x100 shrinks
// to 400x20 and is raised to 120 high.
TEST(CardPlans, VideoBoxesAndPlaques) {
    struct Case {
        std::optional<std::uint32_t> w, h;
        QSize box;
    } sizes[] = {{4000, 3000, {400, 300}},
                 {100, 100, {320, 320}},
                 {2000, 100, {400, 120}},
                 {std::nullopt, std::nullopt, {400, 320}}};
    for (const auto &c : sizes) {
        Message m;
        m.file_card = FileCard{};
        m.file_card->width = c.w;
        m.file_card->height = c.h;
        const VideoPlan plan = video_plan(m, std::nullopt, pictures({}));
        EXPECT_EQ(QSize(plan.width, plan.height), c.box) << c.w.value_or(0) << "x" << c.h.value_or(0);
    }

    Message m;
    m.id = 3;
    m.file_card = FileCard{};
    m.file_card->id = "clip";
    m.file_card->kind = FileKind::Video;
    // With neither duration nor size the plaque stays empty, not a lone separator.
    EXPECT_EQ(video_plan(m, std::nullopt, pictures({})).plaque, "");
    EXPECT_EQ(video_plan(m, std::nullopt, pictures({})).label, "Видео . Открыть");
    m.file_card->duration = 65;
    m.file_card->size = 2048;
    const VideoPlan plan = video_plan(m, "clip", pictures({}));
    // The size text comes from the shared formatter, so this test checks how the parts are joined
    // and not how bytes are written.
    const QString size = QString::fromStdString(text::bytes(2048));
    EXPECT_EQ(plan.plaque, "1:05 · " + size);
    EXPECT_EQ(plan.label, "Видео 1:05, " + size + ". Открыть");
    // The spinner appears because the id being opened equals this file's id.
    EXPECT_TRUE(plan.spinner);

    // A clip that did not play says so until it is tried again; while it opens, the spinner shows.
    const VideoPlan failed = video_plan(m, std::nullopt, pictures({}), {"clip"});
    EXPECT_EQ(failed.failure, "Не удалось воспроизвести видео");
    EXPECT_EQ(failed.icon, "refresh-cw");
    // The failure leaves the plaque as it was; only the label and icon turn into an offer to
    // retry.
    EXPECT_EQ(failed.plaque, "1:05 · " + size);
    EXPECT_EQ(failed.label, "Не удалось воспроизвести видео. Повторить");
    // The id is both opening and failed here, and opening wins, as with the voice card's loading.
    const VideoPlan retried = video_plan(m, "clip", pictures({}), {"clip"});
    EXPECT_EQ(retried.failure, "");
    EXPECT_EQ(retried.icon, "play");
    EXPECT_EQ(video_plan(m, std::nullopt, pictures({}), {"other"}).failure, "");
}

// Video notes are checked first, then a sticker whose look depends on its file and on the state of
// its picture.
TEST(CardPlans, VideoNotesAndStickers) {
    Message note;
    note.id = 4;
    note.file_card = FileCard{};
    note.file_card->id = "round";
    note.file_card->kind = FileKind::VideoMessage;
    note.file_card->duration = 7;
    // The second argument says whether the note is one's own. The dot needs a note from someone
    // else that has not been listened to, so either change below removes it.
    const CirclePlan unplayed = circle_plan(note, false, std::nullopt);
    EXPECT_TRUE(unplayed.dot);
    EXPECT_TRUE(unplayed.muted);
    EXPECT_TRUE(unplayed.overlay);
    EXPECT_EQ(unplayed.time, "0:07");
    EXPECT_EQ(unplayed.label, "Видеосообщение, 0:07. Воспроизвести");
    EXPECT_FALSE(circle_plan(note, true, std::nullopt).dot) << "own notes";
    note.listened = true;
    EXPECT_FALSE(circle_plan(note, false, "round").dot);
    EXPECT_TRUE(circle_plan(note, false, "round").spinner);

    Message m;
    m.id = 5;
    struct Case {
        // This name alone decides whether the built-in animation is used; the sticker's own name
        // and emoji stay the same in all the cases.
        const char *set;
        std::optional<QString> file;
        // Sticker pictures are looked up under "sticker:" plus the file id. A bare "f1" would
        // match nothing, and the sticker would stay Loading.
        std::map<QString, PhotoPlan::State> states;
        // No file and a failed file both end in Fallback; a file whose picture has not arrived is
        // Loading.
        int look;
        bool opens;
        QString label;
    } cases[] = {
        {"cats", std::nullopt, {}, StickerPlan::Fallback, false, "Стикер 🐱"},
        {"cats", "f1", {}, StickerPlan::Loading, false, "Стикер 🐱"},
        {"cats",
         "f1",
         {{"sticker:f1", PhotoPlan::Ready}},
         StickerPlan::Picture,
         true,
         "Стикер 🐱. Открыть набор"},
        {"cats", "f1", {{"sticker:f1", PhotoPlan::Failed}}, StickerPlan::Fallback, false, "Стикер 🐱"},
        // The built-in animation opens its set like a picture does.
        {"brask", std::nullopt, {}, StickerPlan::Fallback, true, "Стикер 🐱. Открыть набор"},
    };
    for (const auto &c : cases) {
        m.sticker = store::Sticker{c.set, "hooray", "🐱", c.file};
        const StickerPlan plan = sticker_plan(m, pictures(c.states));
        EXPECT_EQ(plan.look, c.look) << c.label.toStdString();
        EXPECT_EQ(plan.opens, c.opens) << c.set << " " << c.label.toStdString();
        EXPECT_EQ(plan.label, c.label);
        EXPECT_EQ(plan.set, c.set);
        // The animation is named for the built-in set alone, so an ordinary set that falls back
        // must leave it empty.
        EXPECT_EQ(plan.animation, QString(c.set) == "brask" ? "hooray" : "");
    }
}

// The two maps are keyed by message id: the first holds answers recorded in this session, the
// second answers being sent.
TEST(CardPlans, InvitationsAndAppCards) {
    Message m;
    m.id = 8;
    m.invite = store::Invite{"Клуб", std::nullopt, 30, 7};
    const InvitePlan open = invite_plan(m, false, {}, {});
    EXPECT_TRUE(open.buttons);
    EXPECT_EQ(open.sending, InvitePlan::Idle);
    // The value in the second map tells which button was pressed: true is joining, false is
    // closing.
    EXPECT_EQ(invite_plan(m, false, {}, {{8, true}}).sending, InvitePlan::Joining);
    EXPECT_EQ(invite_plan(m, false, {}, {{8, false}}).sending, InvitePlan::Closing);
    EXPECT_EQ(invite_plan(m, true, {}, {}).text, "Ждёт ответа");

    // The answer recorded in this session wins over the message's own; only the invited one may open.
    m.invite->answer = "requested";
    // The message says "requested" and the session says "joined", so the text shows which source
    // was used.
    const InvitePlan joined = invite_plan(m, false, {{8, "joined"}}, {});
    EXPECT_FALSE(joined.buttons);
    EXPECT_EQ(joined.text, "Вы вступили");
    EXPECT_TRUE(joined.open);
    // Same answer, but seen by the sender: the opening flag that invite_status gives for "joined"
    // is dropped here.
    EXPECT_FALSE(invite_plan(m, true, {{8, "joined"}}, {}).open);
    EXPECT_EQ(invite_plan(m, false, {{8, "declined"}}, {}).text, "Приглашение отклонено");

    Message app;
    app.id = 9;
    app.app = store::AppMessage{"chess", "Шахматы", std::nullopt, true};
    // With no card text the subtitle falls back to a general word, and the turn replaces the
    // button's usual text.
    const AppPlan turn = app_plan(app, true);
    EXPECT_EQ(turn.text, "Ваш ход");
    EXPECT_TRUE(turn.turn);
    EXPECT_EQ(turn.label, "Ваш ход: Шахматы");
    EXPECT_EQ(turn.subtitle, "Приложение");
    app.app->your_turn = false;
    app.app->card_text = "Ход белых";
    EXPECT_EQ(app_plan(app, true).text, "Открыть");
    EXPECT_EQ(app_plan(app, true).subtitle, "Ход белых");
    // The second argument decides whether there is a button at all, whoever's turn it is.
    EXPECT_FALSE(app_plan(app, false).button);
}

// The chip's name joins the message id and the emoji, which keeps equal emoji under different
// messages apart.
TEST(CardPlans, ReactionChips) {
    Message m;
    m.id = 21;
    m.reactions = {{"👍", 3, true}, {"🔥", 1, false}};
    const auto chips = reaction_chips(m);
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0], (ChipPlan{"reaction-21-👍", "👍", "3", true, "Реакция 👍, 3"}));
    EXPECT_EQ(chips[1].name, "reaction-21-🔥");
    EXPECT_FALSE(chips[1].mine);
}

// Four sections cover the choices: a text channel shows thread rows, a feed shows comments, a feed
// with comments off shows nothing, and a feed with added rights invites the first comment.
TEST(CardPlans, Footers) {
    store::Community community;
    store::Section channel;
    channel.id = 50;
    channel.kind = store::SectionKind::Text;
    store::Section feed;
    feed.id = 51;
    feed.kind = store::SectionKind::Feed;
    feed.comments = true;
    store::Section closed = feed;
    closed.id = 52;
    closed.comments = false;
    store::Section moderated = feed;
    moderated.id = 53;
    // This right makes the footer appear on a post without a summary. Section 51 lacks it and
    // needs existing comments.
    moderated.rights = 0x800;
    community.sections = {channel, feed, closed, moderated};

    const auto now = text::LocalTime::of(1'800'000'000);
    wemb::threads::Summary five;
    five.root = 70;
    five.title = "Лабы";
    five.message_count = 5;
    five.unread = 2;
    // One minute before now; the expected text formats this same moment with the same now, so the
    // result does not depend on the clock of the machine.
    five.last_at = 1'800'000'000 - 60;
    wemb::threads::Summary two;
    two.root = 71;
    two.title = "Пост";
    two.message_count = 2;

    Message m;
    // Equal to the root of the second summary but not of the first, which lets the checks at the
    // end tell which id a footer is keyed by.
    m.id = 71;
    struct Case {
        const char *what;
        std::int64_t chat;
        std::optional<wemb::threads::Summary> summary;
        // Either flag hides the thread row even though a summary is present, so a thread does not
        // offer a link to itself.
        bool thread_column = false;
        bool in_thread = false;
        int kind;
        QString text = {};
    } cases[] = {
        {"thread row", 50, five, false, false, FooterPlan::Thread,
         "Лабы · " + QString::fromStdString(text::messages(5)) + " · " +
             QString::fromStdString(text::row_time(1'800'000'000 - 60, now))},
        {"channel without a thread", 50, std::nullopt, false, false, FooterPlan::None},
        {"in the thread column", 50, five, true, false, FooterPlan::None},
        {"a message of a thread", 50, five, false, true, FooterPlan::None},
        {"feed, no rights, no comments", 51, std::nullopt, false, false, FooterPlan::None},
        {"feed, no rights, two comments", 51, two, false, false, FooterPlan::Comments,
         QString::fromStdString(text::comments(2))},
        {"feed with the right to comment", 53, std::nullopt, false, false, FooterPlan::Comments,
         "Прокомментировать"},
        {"comments off", 52, two, false, false, FooterPlan::None},
        {"not a section", 99, five, false, false, FooterPlan::None},
    };
    for (const auto &c : cases) {
        // A copy per case keeps the thread id set for one case from leaking into the next.
        Message shown = m;
        if (c.in_thread)
            shown.thread_id = 70;
        FooterInput in{c.thread_column, c.chat, &community, c.summary, now};
        const FooterPlan plan = footer_plan(shown, in);
        EXPECT_EQ(plan.kind, c.kind) << c.what;
        // Text is compared just for visible footers, as the hidden cases leave it unset in the
        // table.
        if (c.kind != FooterPlan::None) {
            EXPECT_EQ(plan.text, c.text) << c.what;
        }
    }
    const FooterPlan thread = footer_plan(m, {false, 50, &community, five, now});
    // Name and key come from the summary's root, 70, and not from the message's id, 71.
    EXPECT_EQ(thread.name, "thread-of-70");
    EXPECT_EQ(thread.label, "Открыть ветку «Лабы»");
    EXPECT_EQ(thread.unread, "2");
    EXPECT_EQ(thread.key, 70);
    const FooterPlan comments = footer_plan(m, {false, 51, &community, two, now});
    EXPECT_EQ(comments.name, "comments-of-71");
    EXPECT_EQ(comments.key, 71);
    EXPECT_EQ(comments.label, "Комментарии: " + comments.text);
    // A null community gives no footer, although the chat id and summary would otherwise produce a
    // thread row.
    EXPECT_EQ(footer_plan(m, {false, 50, nullptr, five, now}).kind, FooterPlan::None) << "no community";
}

} // namespace
} // namespace wemb::shell::timeline
