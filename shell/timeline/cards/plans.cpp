/*
 * Builds the plain values that the cards draw from a stored message and the passing state of the
 * shell. The builders keep nothing between calls: playback, downloads, failures, answers and the
 * current time come in as arguments, so a change shows up by building the plan again. Pictures
 * come through one lookup, which returns a state and, when ready, an image for a key. When a
 * message lacks the part a card needs, its builder returns early with a plan left mostly at its
 * defaults, so callers need not check first.
 */
#include "shell/timeline/cards/plans.hpp"

#include "local-media/stickers.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/timeline/cards/files.hpp"
#include "shell/timeline/cards/invite.hpp"
#include "shell/timeline/cards/photos.hpp"
#include "shell/timeline/cards/voice.hpp"

#include "text/phrases.hpp"
#include "ui/palette.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace wemb::shell::timeline {

int InvitePlan::space_face() const {
    return theme::person_index(space);
}

namespace {

using store::utf8;
using store::text::fill;
using store::text::tr;

// Community rights that let a member comment on any post.
constexpr store::SpacePermissions kComment = wemb_proto::rules::rights::kWriteInThreads;
// Tested together with kComment in footer_plan, so holding this bit alone is enough to be offered
// commenting.
constexpr store::SpacePermissions kAdministrator = wemb_proto::rules::rights::kAdministrator;

// Looks the picture up by plan.key, so the caller must set the key first. Image and label are
// filled when the picture is ready, label and retry text when it failed; in another state these
// stay as they were.
void show(PhotoPlan &plan, const PictureOf &picture) {
    const Shown shown = picture(plan.key);
    plan.state = shown.state;
    if (shown.state == PhotoPlan::Ready) {
        plan.image = shown.image;
        plan.label = tr("Открыть фото");
    } else if (shown.state == PhotoPlan::Failed) {
        plan.label = tr("Повторить загрузку фото");
        plan.retry = tr("Повторить");
    }
}

} // namespace

PhotoPlan photo_plan(const store::Photo &photo, const PictureOf &picture) {
    PhotoPlan plan;
    plan.key = photo.id;
    // The box comes from the dimensions stored with the photo, not from the loaded picture, so the
    // bubble keeps its size when the picture arrives.
    const QSize box = photo_box(photo.width, photo.height);
    plan.width = box.width();
    plan.height = box.height();
    show(plan, picture);
    return plan;
}

// Sets the height only. The tile's place in its row comes from album_plan, which fills column and
// across afterwards.
PhotoPlan tile_plan(const store::Photo &photo, int height, const PictureOf &picture) {
    PhotoPlan plan;
    plan.key = photo.id;
    plan.height = height;
    show(plan, picture);
    return plan;
}

// Collects the run of messages that share the album id of timeline[first], looking forward only,
// so first has to be the message where the bubble starts. An index past the end, or a message
// without an album id, gives an empty plan.
AlbumPlan album_plan(const std::vector<store::Message> &timeline, std::size_t first,
                     const PictureOf &picture) {
    std::vector<const store::Photo *> photos;
    const auto album = first < timeline.size() ? timeline[first].album_id : std::nullopt;
    // The test of album matters: two absent ids compare equal, so without it ordinary neighbouring
    // messages would be gathered as one album. The limit counts messages, so one without a photo
    // still uses up a place.
    for (std::size_t i = first; album && i < timeline.size() && i < first + kAlbumPhotos; ++i) {
        const store::Message &m = timeline[i];
        if (m.album_id != album)
            break;
        if (m.photo)
            photos.push_back(&*m.photo);
    }
    AlbumPlan plan;
    plan.count = int(photos.size());
    // Runs on across the rows. The row lengths add up to the number of photos, so it cannot pass
    // the end of the list.
    std::size_t next = 0;
    const std::vector<int> rows = album_rows(photos.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r > 0)
            plan.height += kTileGap;
        const int length = rows[r];
        for (int i = 0; i < length; ++i) {
            PhotoPlan tile = tile_plan(*photos[next++], tile_height(length), picture);
            // The height gathered so far is this row's top; the row's own height is added only
            // after its tiles. Five photos make rows of 2 and 3: the tops are 0 and 160 + 2 = 162,
            // and the album ends at 162 + 112 = 274.
            tile.top = plan.height;
            tile.column = i;
            tile.across = length;
            // Marks the end tiles of the first and last rows. With three photos in rows of 1 and 2
            // that is every tile; with a single row of two, both.
            tile.corner = (r == 0 || r + 1 == rows.size()) && (i == 0 || i + 1 == length);
            plan.tiles.push_back(QVariant::fromValue(std::move(tile)));
        }
        plan.height += tile_height(length);
    }
    return plan;
}

LinkPlan link_plan(const store::Message &m, const PictureOf &picture) {
    LinkPlan plan;
    // A photo, file or invitation in the same message takes precedence, and the plan then stays
    // not shown.
    if (!m.link_card || m.photo || m.file_card || m.invite)
        return plan;
    const store::LinkCard &card = *m.link_card;
    plan.shown = true;
    plan.id = m.id;
    plan.site = card.site.value_or(QString());
    plan.title = card.title;
    plan.description = card.description.value_or(QString());
    plan.label = fill("Открыть ссылку: {a0}", {{"a0", utf8(card.title)}});
    if (card.picture) {
        // Set even while the image is missing, so the card can tell a picture that is pending or
        // failed from a link that has none.
        plan.picture = true;
        const Shown shown = picture(*card.picture);
        if (shown.state == PhotoPlan::Ready)
            plan.image = shown.image;
    }
    return plan;
}

// Loading is checked first, then playback, then an earlier failure. The optional arguments may be
// empty, in which case they match no clip.
VoicePlan voice_plan(const store::FileCard &card, const std::optional<store::Playing> &playing,
                     const std::optional<std::string> &loading, const std::set<std::string> &broken) {
    const std::string key = utf8(card.id);
    // A paused clip is still current: it keeps its position and filled bars but shows the play
    // icon.
    const bool current = playing && playing->clip == key;
    const bool playing_now = current && !playing->paused;
    const double position = current ? playing->position : 0;
    const double duration = card.duration.value_or(0);
    VoicePlan plan;
    plan.key = card.id;
    plan.icon = loading == key ? QStringLiteral("loader-circle")
                : playing_now  ? QStringLiteral("pause")
                               : QStringLiteral("play");
    plan.label = tr(playing_now ? "Пауза" : "Слушать");
    // An earlier failure is hidden while the clip loads or is current, so a new attempt does not
    // look failed from the start.
    if (loading != key && !current && broken.contains(key)) {
        plan.failed = true;
        plan.icon = QStringLiteral("circle-alert");
        plan.label = tr("Не удалось воспроизвести сообщение");
    }
    // Elapsed time for the current clip, otherwise the full length: a 42-second message paused at
    // 10 shows 10 seconds.
    plan.time = QString::fromStdString(text::duration(current ? position : duration));
    for (const Bar &bar : waveform(card.waveform, voice_progress(position, card.duration))) {
        plan.heights.push_back(double(bar.height));
        plan.filled.push_back(bar.filled);
    }
    return plan;
}

FilePlan file_plan(const store::FileCard &card, const std::set<std::string> &saving) {
    FilePlan plan;
    plan.key = card.id;
    plan.title = card.title();
    // While the id is in the saving set, the saving text replaces length and size; title, icon and
    // label stay the same.
    plan.subline = file_subline(card, saving.contains(utf8(card.id)));
    plan.icon = kind_icon(card.kind);
    plan.label = fill("Сохранить {a0}", {{"a0", utf8(plan.title)}});
    return plan;
}

// The message id is set before the early return, so even a plan without a file card can be traced
// to its message. Missing dimensions fall back to the default box.
VideoPlan video_plan(const store::Message &m, const std::optional<std::string> &opening,
                     const PictureOf &picture, const std::set<std::string> &broken) {
    VideoPlan plan;
    plan.id = m.id;
    if (!m.file_card)
        return plan;
    const store::FileCard &card = *m.file_card;
    const QSize box = photo_box(card.width, card.height);
    plan.width = box.width();
    plan.height = box.height();
    if (card.picture) {
        const Shown shown = picture(*card.picture);
        if (shown.state == PhotoPlan::Ready)
            plan.image = shown.image;
    }
    plan.spinner = opening == utf8(card.id);
    QStringList parts;
    if (card.duration)
        parts << QString::fromStdString(text::duration(*card.duration));
    if (card.size)
        parts << QString::fromStdString(text::bytes(*card.size));
    plan.plaque = parts.join(QStringLiteral(" · "));
    // Takes the same parts as the plaque, joined by commas instead of dots. With neither duration
    // nor size known, both are built from an empty string.
    plan.label = fill("Видео {a0}. Открыть", {{"a0", utf8(parts.join(QStringLiteral(", ")))}});
    // The spinner wins over an earlier failure, so a retry shows as opening; the failure text
    // comes back only if the id is still in broken once opening ends.
    if (!plan.spinner && broken.contains(utf8(card.id))) {
        plan.icon = QStringLiteral("refresh-cw");
        plan.failure = tr("Не удалось воспроизвести видео");
        plan.label = tr("Не удалось воспроизвести видео. Повторить");
    }
    return plan;
}

CirclePlan circle_plan(const store::Message &m, bool mine, const std::optional<std::string> &opening,
                       bool watched) {
    CirclePlan plan;
    plan.id = m.id;
    if (!m.file_card)
        return plan;
    const store::FileCard &card = *m.file_card;
    plan.key = card.id;
    plan.total = card.duration.value_or(0);
    plan.watched = watched;
    plan.spinner = opening == utf8(card.id);
    plan.overlay = true;
    plan.time = QString::fromStdString(text::duration(card.duration.value_or(0)));
    // Not watched: the looping preview is silent.
    plan.muted = !watched;
    // Marks a note from someone else that is neither listened to in the store nor watched
    // according to the caller; either one clears it.
    plan.dot = !mine && !m.listened && !watched;
    plan.label = fill("Видеосообщение, {a0}. Воспроизвести", {{"a0", utf8(plan.time)}});
    return plan;
}

StickerPlan sticker_plan(const store::Message &m, const PictureOf &picture) {
    StickerPlan plan;
    plan.id = m.id;
    if (!m.sticker)
        return plan;
    plan.emoji = m.sticker->emoji;
    plan.set = m.sticker->set;
    plan.label = fill("Стикер {a0}", {{"a0", utf8(m.sticker->emoji)}});
    // An animation is named only for a set and name that the local sticker collection carries;
    // otherwise the card depends on the file's picture.
    if (wemb::stickers::carried(utf8(m.sticker->set), utf8(m.sticker->name)))
        plan.animation = m.sticker->name;
    if (m.sticker->file) {
        // The prefix sets sticker files apart from plain photo ids, which go through the same
        // lookup without one. A failed lookup leaves the look at its default.
        const Shown shown = picture(QStringLiteral("sticker:") + *m.sticker->file);
        if (shown.state == PhotoPlan::Loading) {
            plan.look = StickerPlan::Loading;
        } else if (shown.state == PhotoPlan::Ready) {
            plan.look = StickerPlan::Picture;
            plan.image = shown.image;
        }
    }
    // The set can be opened once there is something to see: a loaded picture or a carried
    // animation. A sticker that is still loading and has no animation does not open it yet.
    plan.opens = plan.look == StickerPlan::Picture || !plan.animation.isEmpty();
    if (plan.opens)
        plan.label = fill("{label}. Открыть набор", {{"label", utf8(plan.label)}});
    return plan;
}

InvitePlan invite_plan(const store::Message &m, bool mine, const std::map<std::int64_t, QString> &answers,
                       const std::map<std::int64_t, bool> &answering) {
    InvitePlan plan;
    if (!m.invite)
        return plan;
    plan.shown = true;
    plan.id = m.id;
    plan.title = m.invite->title;
    plan.space = m.invite->space_id;
    // An answer given in this session wins over the one the message came with.
    std::optional<QString> answer = m.invite->answer;
    if (auto it = answers.find(m.id); it != answers.end())
        answer = it->second;
    const InviteStatus status = invite_status(answer, mine);
    plan.buttons = status.buttons;
    plan.text = status.text;
    plan.icon = status.icon;
    plan.success = status.success;
    // Only the answer "joined" sets success, so a pending request offers no way in, and neither
    // does the user's own invitation.
    plan.open = status.success && !mine;
    // An entry means an answer is on its way: true for joining, false for declining. It leaves the
    // buttons flag alone, so both can be set at once.
    if (auto it = answering.find(m.id); it != answering.end())
        plan.sending = it->second ? InvitePlan::Joining : InvitePlan::Closing;
    return plan;
}

AppPlan app_plan(const store::Message &m, bool can_open) {
    AppPlan plan;
    if (!m.app)
        return plan;
    plan.shown = true;
    plan.id = m.id;
    plan.title = m.app->name;
    // The fallback is for an absent text only; one that is present but empty is kept as it is.
    plan.subtitle = m.app->card_text.value_or(tr("Приложение"));
    plan.button = can_open;
    plan.turn = m.app->your_turn;
    plan.text = tr(plan.turn ? "Ваш ход" : "Открыть");
    plan.label = plan.text + QStringLiteral(": ") + plan.title;
    return plan;
}

std::vector<ChipPlan> reaction_chips(const store::Message &m) {
    std::vector<ChipPlan> chips;
    for (const auto &r : m.reactions) {
        ChipPlan chip;
        // Message id and emoji together keep the names of equal reactions on different messages
        // apart.
        chip.name = QStringLiteral("reaction-%1-").arg(m.id) + r.emoji;
        chip.emoji = r.emoji;
        chip.count = QString::number(r.count);
        chip.mine = r.me;
        chip.label = fill("Реакция {emoji}, {a0}", {{"emoji", utf8(r.emoji)}, {"a0", utf8(chip.count)}});
        chips.push_back(chip);
    }
    if (m.more_reactions > 0) {
        // The count is unsigned, so it is capped before the conversion; a huge value would
        // otherwise turn negative.
        const auto more = std::int64_t(std::min<std::size_t>(m.more_reactions, INT64_MAX));
        ChipPlan chip;
        chip.name = QStringLiteral("reactions-more-%1").arg(m.id);
        chip.count = QStringLiteral("+%1").arg(more);
        chip.more = true;
        chip.label = fill("Ещё {a0}", {{"a0", text::reactions(more)}});
        chips.push_back(chip);
    }
    return chips;
}

// Offers a thread line in text sections and a comments line in feeds. Messages inside a thread,
// messages with id 0 and chats outside a community's sections get the default plan.
FooterPlan footer_plan(const store::Message &m, const FooterInput &in) {
    FooterPlan plan;
    if (in.in_thread_column || m.thread_id || m.id == 0 || !in.open_chat || !in.community)
        return plan;
    const store::Section *section = in.community->section(*in.open_chat);
    if (!section)
        return plan;
    const auto &summary = in.summary;
    const auto unread = [&] {
        // Zero gives an empty string rather than "0", so there is no number to draw when nothing
        // is unread.
        return summary && summary->unread >= 1 ? QString::number(summary->unread) : QString();
    };
    if (section->kind == store::SectionKind::Text) {
        if (!summary)
            return plan;
        plan.kind = FooterPlan::Thread;
        // The key is the thread's root from the summary, whereas comments below use the message's
        // own id, because a post without comments may have no summary.
        plan.key = summary->root;
        plan.name = QStringLiteral("thread-of-%1").arg(summary->root);
        plan.text = summary->title + QStringLiteral(" · ") +
                    QString::fromStdString(text::messages(std::int64_t(summary->message_count)));
        if (summary->last_at)
            plan.text +=
                QStringLiteral(" · ") + QString::fromStdString(text::row_time(*summary->last_at, in.now));
        plan.label = fill("Открыть ветку «{a0}»", {{"a0", utf8(summary->title)}});
        plan.unread = unread();
        return plan;
    }
    if (section->kind != store::SectionKind::Feed || !section->comments)
        return plan;
    const bool counted = summary && summary->message_count >= 1;
    // Existing comments keep the line for members who may not write. Without either right, a post
    // with 3 comments shows its count, while one with none gets no footer.
    if (!(section->rights & (kComment | kAdministrator)) && !counted)
        return plan;
    plan.kind = FooterPlan::Comments;
    plan.key = m.id;
    plan.name = QStringLiteral("comments-of-%1").arg(m.id);
    plan.text = counted ? QString::fromStdString(text::comments(std::int64_t(summary->message_count)))
                        : tr("Прокомментировать");
    plan.label = fill("Комментарии: {words}", {{"words", utf8(plan.text)}});
    plan.unread = unread();
    return plan;
}

} // namespace wemb::shell::timeline
