// The community rail's faces: what each face shows and where its springs head.
#pragma once

#include "model/rows.hpp"
#include "ui/spring.hpp"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::rail {

// The indicator bar's height and whether the tile is a rounded square, for a face's state.
struct Targets {
    double indicator = 0;
    bool shaped = false;
    bool operator==(const Targets &) const = default;
};
Targets targets(bool selected, bool hovered, bool mark);

// A community face's title: its name, or "{a0}, упоминаний: {mentions}" while it has unread mentions.
QString title(const store::SpaceRow &row);
// The tooltip of a face: its title up to the mentions part, so the count shows only on the badge.
QString tooltip(const QString &title);
// The mention badge: the count up to 99, then "99+"; empty for none.
QString badge(std::int64_t mentions);

// The springs of the indicator bar and of the tile's shape; without motion they settle at once.
ui::SpringConfig indicator_spring(bool motion);
ui::SpringConfig shape_spring(bool motion);

// The hover state after the pointer entered (`entered`) or left the face `key`.
std::optional<QString> hovered(const std::optional<QString> &now, const QString &key, bool entered);

// The rail's faces of one shell and the face under the pointer.
class Rail : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RailState)
    QML_UNCREATABLE("the shell's rail is reached through RailViews.of")

public:
    explicit Rail(Shell &shell);
    static Rail &of(Shell &shell);

    // The faces as the rail draws them: key, title, tooltip, selected, indicator and shape targets,
    // badge text, the springs' settings (and, for a community, id as text, name and picture).
    Q_INVOKABLE QVariantMap home() const;
    Q_INVOKABLE QVariantMap face(int row) const;
    Q_INVOKABLE void hovered(const QString &key, bool entered);

private:
    Shell &shell_;
    std::optional<QString> hover_;
};

// The QML door to the shells' rails.
class RailViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::rail::Rail *of(QObject *shell) const;
};

} // namespace wemb::shell::rail
