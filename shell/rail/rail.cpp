// The community rail: the home face, one face per community and the tile that creates one. A face has a
// selection and hover indicator at the rail's edge and a tile that squares its corners, each moved by a
// spring, and a badge of unread mentions.
#include "shell/rail/rail.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "ui/palette.hpp"

#include <QVariantMap>

namespace wemb::shell {

namespace rail {

Targets targets(bool selected, bool hovered, bool mark) {
    const double indicator = selected ? 40 : hovered ? 20 : mark ? 8 : 0;
    return {indicator, selected || hovered};
}

QString title(const store::SpaceRow &row) {
    if (row.unread_mentions >= 1)
        return store::text::fill("{a0}, упоминаний: {mentions}",
                                 {{"a0", store::utf8(row.title)}, {"mentions", row.unread_mentions}});
    return row.title;
}

QString tooltip(const QString &title) {
    const QString marker = store::text::tr(", упоминаний");
    const auto at = title.indexOf(marker);
    return at < 0 ? title : title.left(at);
}

QString badge(std::int64_t mentions) {
    if (mentions <= 0)
        return {};
    return mentions >= 100 ? QStringLiteral("99+") : QString::number(mentions);
}

ui::SpringConfig indicator_spring(bool motion) {
    return motion ? ui::SpringConfig{420, 30, 1, 0.001} : ui::SpringConfig{100000, 640, 1, 0.001};
}

ui::SpringConfig shape_spring(bool motion) {
    return motion ? ui::SpringConfig{700, 52, 1, 0.001} : ui::SpringConfig{100000, 640, 1, 0.001};
}

std::optional<QString> hovered(const std::optional<QString> &now, const QString &key, bool entered) {
    if (entered)
        return key;
    // Leaving a face after the pointer already entered the next one keeps the next one.
    if (now && *now != key)
        return now;
    return std::nullopt;
}

} // namespace rail

namespace {

QVariantMap face_map(const QString &key, const QString &title, bool selected, bool mark,
                     std::int64_t mentions, const std::optional<QString> &hover, bool motion) {
    const auto t = rail::targets(selected, hover == key, mark);
    const auto bar = rail::indicator_spring(motion);
    const auto shape = rail::shape_spring(motion);
    return {{QStringLiteral("key"), key},
            {QStringLiteral("title"), title},
            {QStringLiteral("tooltip"), rail::tooltip(title)},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("indicator"), t.indicator},
            {QStringLiteral("shaped"), t.shaped},
            {QStringLiteral("badge"), rail::badge(mentions)},
            {QStringLiteral("barStiffness"), bar.stiffness},
            {QStringLiteral("barDamping"), bar.damping},
            {QStringLiteral("shapeStiffness"), shape.stiffness},
            {QStringLiteral("shapeDamping"), shape.damping}};
}

} // namespace

namespace rail {

Rail::Rail(Shell &shell) : QObject(&shell), shell_(shell) {}

Rail &Rail::of(Shell &shell) {
    return entity_of<Rail>(shell);
}

Rail *RailViews::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Rail::of(s); });
}

QVariantMap Rail::home() const {
    return face_map(QStringLiteral("home"), store::text::tr("Главная"),
                    shell_.open().kind != Place::Kind::Community, false, 0, hover_, shell_.animations());
}

QVariantMap Rail::face(int row) const {
    const auto &spaces = shell_.store().lists.spaces;
    // A face the rail has let go of (its index is then -1) still asks until it is deleted: a blank face
    // with every field keeps it quiet.
    if (row < 0 || std::size_t(row) >= spaces.size())
        return face_map(QString(), QString(), false, false, 0, std::nullopt, shell_.animations());
    const store::SpaceRow &r = spaces[std::size_t(row)];
    auto face =
        face_map(QStringLiteral("space-%1").arg(r.id), rail::title(r), shell_.open().is_community(r.id),
                 r.unread, r.unread_mentions, hover_, shell_.animations());
    face.insert(QStringLiteral("id"), view_text(r.id));
    face.insert(QStringLiteral("colorFace"), theme::person_index(r.id));
    face.insert(QStringLiteral("name"), r.title);
    // No picture is no value: QML reads no size of an image to tell an empty one.
    const QImage picture = shell_.picture(store::group_key(r.id, r.photo));
    face.insert(QStringLiteral("picture"), faces::view_image(picture));
    return face;
}

void Rail::hovered(const QString &key, bool entered) {
    auto next = rail::hovered(hover_, key, entered);
    if (next == hover_)
        return;
    hover_ = std::move(next);
    shell_.repaint();
}

} // namespace rail

} // namespace wemb::shell
