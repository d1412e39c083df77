// The voice stage's plan from the room's state: tiles by feed and person, and the grid's cell size.
#include "shell/calls/stage.hpp"

#include "model/store_text.hpp"
#include "proto/rules/common.hpp"
#include "shell/calls/people.hpp"
#include "text/phrases.hpp"

#include <algorithm>
#include <cmath>

namespace wemb::shell::voice {

namespace {

using store::text::fill;
using store::text::tr;
using wemb::calls::video::Feed;

constexpr double kGap = 12;
constexpr double kMinWidth = 160;

bool has_picture(const Feed &f) {
    return !f.image.isNull();
}

// The smaller of two, a value that is not a number giving way to the other.
double smaller(double a, double b) {
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return std::min(a, b);
}

} // namespace

QSizeF cell_size(QSizeF area, int tiles) {
    const double w = area.width() - 1;
    const double h = area.height() - 1;
    const int n = std::max(tiles, 1);
    double best = 0;
    for (int c = 1; c <= n; ++c) {
        const int r = (n + c - 1) / c;
        const double by_columns = (w - kGap * (c - 1)) / c;
        const double by_rows = (h - kGap * (r - 1)) / r * 16 / 9;
        const double candidate = smaller(by_columns, by_rows);
        if (candidate > best)
            best = candidate;
    }
    const double width = std::max(best, kMinWidth);
    return {width, width * 9 / 16};
}

StagePlan stage_plan(const StageInput &in) {
    StagePlan plan;
    const VoiceState *v = in.voice;
    if (!v || !in.stage_shown)
        return plan;
    plan.shown = true;
    plan.title = v->title;
    plan.icon = in.community_shown ? QStringLiteral("volume-2") : QStringLiteral("video");
    plan.quiet = in.stage_quiet;
    plan.quiet_label = in.stage_quiet ? tr("Показать всех участников") : tr("Скрыть участников без видео");
    plan.chat = in.stage_chat;
    plan.chat_label = in.stage_chat ? tr("Скрыть чат") : tr("Показать чат рядом");

    const auto &room = v->room;
    const std::optional<std::string> &own = room.identity();
    const QString own_name = in.own_name.isEmpty() ? tr("Вы") : in.own_name;
    const store::Section *section = in.community ? in.community->section(room.section()) : nullptr;
    auto name_of = [&](const std::string &identity) -> QString {
        if (own && identity == *own)
            return own_name;
        const auto &members = room.members();
        const auto m = std::find_if(members.begin(), members.end(),
                                    [&](const auto &m) { return m.identity == identity; });
        if (m != members.end() && section && section->call)
            for (const auto &p : section->call->people)
                if (p.id == QString::fromStdString(m->user)) {
                    const auto user = wemb_proto::rules::parse_decimal_id(m->user);
                    return in.name && user ? in.name(*user, p.name) : p.name;
                }
        return tr("Участник");
    };
    auto screen_words = [&](const std::string &identity) {
        return fill("Экран · {who}", {{"who", store::utf8(name_of(identity))}});
    };
    auto words = [&](const Feed &f) { return f.screen ? screen_words(f.identity) : name_of(f.identity); };

    const Feed *focus = nullptr;
    if (v->focused)
        for (const auto &f : v->feeds)
            if (f.track == *v->focused) {
                if (has_picture(f))
                    focus = &f;
                break;
            }

    auto video_tile = [&](const Feed &f, StageTile::Kind kind, const char *prefix) {
        StageTile t;
        t.kind = kind;
        t.id = QString::fromLatin1(prefix) + QString::fromStdString(f.track);
        t.name = words(f);
        t.track = QString::fromStdString(f.track);
        t.identity = QString::fromStdString(f.identity);
        t.picture = f.image;
        t.stream = ShownStream::of(f);
        return t;
    };
    auto large = [&](const Feed &f) {
        StageTile t = video_tile(f, StageTile::Large, "large-");
        t.label = fill("{words}. Нажмите, чтобы {a0}, дважды — во весь экран",
                       {{"words", store::utf8(t.name)},
                        {"a0", store::utf8(focus ? tr("показать всех") : tr("выделить"))}});
        if (f.screen) {
            t.stop = true;
            t.stop_own = own && f.identity == *own;
            t.stop_text = t.stop_own ? tr("Остановить трансляцию") : tr("Прекратить просмотр");
        }
        return t;
    };

    std::size_t left = 0;
    auto to_grid = [&](StageTile t) {
        if (plan.grid.size() < kStageTiles)
            plan.grid.push_back(std::move(t));
        else
            ++left;
    };
    if (focus)
        plan.large.push_back(large(*focus));
    for (const auto &f : v->feeds) {
        if (!f.screen || !has_picture(f) || &f == focus)
            continue;
        if (!focus && plan.large.size() < kStageLarge) {
            plan.large.push_back(large(f));
            continue;
        }
        StageTile t = video_tile(f, StageTile::Strip, "strip-");
        t.label = fill("{words}. Выделить", {{"words", store::utf8(t.name)}});
        to_grid(std::move(t));
    }

    for (const auto &who : v->sharers) {
        const bool shown = std::any_of(v->feeds.begin(), v->feeds.end(), [&](const Feed &f) {
            return f.screen && f.identity == who && has_picture(f);
        });
        if (shown)
            continue;
        StageTile t;
        t.kind = StageTile::Offer;
        t.id = QStringLiteral("offer-") + QString::fromStdString(who);
        t.identity = QString::fromStdString(who);
        t.name = screen_words(who);
        t.watching = v->watched.contains(who);
        t.watch_label = fill("Смотреть трансляцию: {who}", {{"who", store::utf8(name_of(who))}});
        to_grid(std::move(t));
    }

    bool any_camera = false;
    auto person = [&](int index, const std::optional<std::string> &identity,
                      const std::optional<std::string> &user) {
        StageTile t;
        t.kind = StageTile::Person;
        t.id = QStringLiteral("stage-") + QString::number(index);
        t.index = index;
        t.color_id = face_id(user, in.own_user);
        t.name = identity ? name_of(*identity) : own_name;
        if (identity) {
            t.identity = QString::fromStdString(*identity);
            const auto &speaking = room.speaking();
            t.speaking = std::find(speaking.begin(), speaking.end(), *identity) != speaking.end();
            // Only the person's first camera counts, with or without its picture.
            const auto camera = std::find_if(v->feeds.begin(), v->feeds.end(), [&](const Feed &f) {
                return !f.screen && f.identity == *identity;
            });
            if (camera != v->feeds.end() && has_picture(*camera)) {
                t.track = QString::fromStdString(camera->track);
                t.picture = camera->image;
                t.stream = ShownStream::of(*camera);
                t.label = fill("{name}. Выделить камеру", {{"name", store::utf8(t.name)}});
            }
        }
        if (t.label.isEmpty())
            t.label = t.name;
        any_camera = any_camera || !t.picture.isNull();
        if (!in.stage_quiet || !t.picture.isNull())
            to_grid(std::move(t));
    };
    person(0, own, std::nullopt);
    int index = 1;
    for (const auto &m : room.members())
        person(index++, m.identity, m.user);
    if (in.stage_quiet && !any_camera)
        plan.note = tr("Ни у кого не включена камера");
    else if (left > 0)
        plan.note = fill("Ещё {a0}", {{"a0", wemb::text::members(static_cast<std::int64_t>(left))}});

    const QSizeF cell = cell_size(in.area, int(plan.grid.size()));
    plan.cell_width = cell.width();
    plan.cell_height = cell.height();
    return plan;
}

} // namespace wemb::shell::voice
