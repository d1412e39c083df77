// The theme: `init` installs a variant (light or dark) and the text scale; views read the palette by role
// through the Theme singleton (Theme.colors.surface, Theme.rem(0.875)), C++ through `palette()`.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/looks.hpp"
#include "ui/palette.hpp"

class QQmlEngine;
class QJSEngine;

namespace wemb::theme {

// The text scales the settings offer.
inline constexpr double kScales[] = {0.875, 1.0, 1.125, 1.25};
// The UI font's family.
inline constexpr const char *kFamily = "Golos Text";
// The font a character the UI font lacks is drawn in first: emoji come in colour, as in the messages.
inline constexpr const char *kEmojiFamily = "Noto Color Emoji";

// Installs the palette of the variant (the views' global and `current()`), and the controls' colours,
// font, base text size (16 px × text) and radii. Runs on the UI thread, at start and whenever the
// settings or the desktop's appearance change.
void init(bool light, double text);
// Whether the desktop shows through a translucent window (no such backdrop on this platform).
bool mica();

} // namespace wemb::theme

namespace wemb::ui {

// A copy of the installed palette. Asking before `theme::init` is a fault of the start order.
theme::Palette palette();

// The initials of a name: the first letter or digit of each of its first two words that have one,
// upper-cased with the full mapping (ß gives SS); empty without any letter or digit.
QString initials(const QString &name);

// The palette's fields and roles as properties for QML.
class Colors : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("read through Theme.colors")
#define WEMB_COLOR(name, field)                                                                              \
    Q_PROPERTY(QColor name READ name NOTIFY changed)                                                         \
public:                                                                                                      \
    QColor name() const {                                                                                    \
        return palette_.field;                                                                               \
    }                                                                                                        \
                                                                                                             \
private:
    WEMB_COLOR(background, background)
    WEMB_COLOR(window, window)
    WEMB_COLOR(panel, panel)
    WEMB_COLOR(surface, surface)
    WEMB_COLOR(raised, raised)
    WEMB_COLOR(popover, popover)
    WEMB_COLOR(track, track)
    WEMB_COLOR(control, control)
    WEMB_COLOR(controlHover, control_hover)
    WEMB_COLOR(line, line)
    WEMB_COLOR(edge, edge)
    WEMB_COLOR(lineStrong, line_strong)
    WEMB_COLOR(tint, tint)
    WEMB_COLOR(tintStrong, tint_strong)
    WEMB_COLOR(shadow, shadow)
    WEMB_COLOR(text, text)
    WEMB_COLOR(textSecondary, text_secondary)
    WEMB_COLOR(textMuted, text_muted)
    WEMB_COLOR(link, link)
    WEMB_COLOR(accent, accent)
    WEMB_COLOR(onAccent, on_accent)
    WEMB_COLOR(fill, fill)
    WEMB_COLOR(accentTintStrong, accent_tint_strong)
    WEMB_COLOR(accentTint, accent_tint)
    WEMB_COLOR(success, success)
    WEMB_COLOR(warning, warning)
    WEMB_COLOR(danger, danger)
    WEMB_COLOR(onDanger, on_danger)
    WEMB_COLOR(scrim, scrim)
    WEMB_COLOR(onScrim, on_scrim)
    // The roles of palette.hpp's table.
    WEMB_COLOR(incomingBubble, fill)
    WEMB_COLOR(outgoingBubble, accent_tint_strong)
    WEMB_COLOR(highlight, accent_tint)
    WEMB_COLOR(faint, text_muted)
    WEMB_COLOR(faintTint, tint)
    WEMB_COLOR(mutedText, text_secondary)
    WEMB_COLOR(border, line)
    WEMB_COLOR(backdrop, scrim)
    WEMB_COLOR(onMedia, on_scrim)
    WEMB_COLOR(error, danger)
    WEMB_COLOR(media, media)
    WEMB_COLOR(mediaShade, media_shade)
    WEMB_COLOR(mediaShadeSoft, media_shade_soft)
    WEMB_COLOR(mediaShadeHover, media_shade_hover)
    WEMB_COLOR(onMediaSecondary, on_media_secondary)
    WEMB_COLOR(mediaEdge, media_edge)
    WEMB_COLOR(badgeDanger, badge_danger)
    WEMB_COLOR(badgeWarning, badge_warning)
    WEMB_COLOR(badgeNeutral, badge_neutral)
    WEMB_COLOR(onBadge, on_badge)
    WEMB_COLOR(knob, knob)
    WEMB_COLOR(focusRing, link)
#undef WEMB_COLOR

public:
    explicit Colors(QObject *parent = nullptr);
    const theme::Palette &value() const {
        return palette_;
    }
    void set(const theme::Palette &palette);

Q_SIGNALS:
    void changed();

private:
    theme::Palette palette_;
};

// QML reads it through the Theme singleton of Theme.qml, whose functions (Theme.rem(0.875)) re-run their
// bindings when the scale or the variant changes.
class Theme : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ThemeState)
    QML_SINGLETON
    Q_PROPERTY(wemb::ui::Colors *colors READ colors CONSTANT)
    Q_PROPERTY(bool light READ light WRITE set_light NOTIFY changed)
    Q_PROPERTY(double scale READ scale WRITE set_scale NOTIFY changed)
    Q_PROPERTY(double remPixels READ rem_pixels NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ font_family CONSTANT)
    Q_PROPERTY(bool installed READ installed NOTIFY changed)
    Q_PROPERTY(QColor switchTrack READ switch_track NOTIFY changed)

public:
    // The process's one theme object, shared by every engine.
    static Theme &instance();
    static Theme *create(QQmlEngine *, QJSEngine *);

    Colors *colors() { return &colors_; }
    bool light() const { return light_; }
    double scale() const { return scale_; }
    bool installed() const { return installed_; }
    // The settings drive these; each re-installs the theme.
    void set_light(bool light);
    void set_scale(double scale);
    double rem_pixels() const { return 16 * scale_; }
    // The track of a switch that is off.
    QColor switch_track() const { return light_ ? QColor(0xC3, 0xCA, 0xD6) : QColor(0x40, 0x48, 0x57); }
    QString font_family() const { return QString::fromLatin1(theme::kFamily); }

    Q_INVOKABLE double rem(double x) const { return x * rem_pixels(); }
    // The palette's person colour of that number (0 to 6), whoever has chosen it.
    Q_INVOKABLE QColor personAt(int index) const {
        return colors_.value().people[std::size_t(((index % 7) + 7) % 7)];
    }
    Q_INVOKABLE QString initials(const QString &name) const { return ui::initials(name); }
    Q_INVOKABLE QColor alpha(const QColor &c, double opacity) const;
    // The call screen's backdrop behind a face: a dark shade of the person colour of that number (0 to
    // 6), deeper at the bottom.
    Q_INVOKABLE QColor personShade(int index, bool deep) const;
    // A Label's look of its TextRole; Theme.qml ties the bindings to the scale and the variant.
    Q_INVOKABLE double textRem(int role) const { return text_look(role).rem; }
    Q_INVOKABLE int textWeight(int role) const { return text_look(role).weight; }
    Q_INVOKABLE QColor textColor(int role) const { return colors_.value().*text_look(role).colour; }
    // The UI font at that size and weight, the emoji font behind it for the characters it lacks.
    Q_INVOKABLE QFont font(int pixels, int weight) const;
    // A PushButton's ButtonStyle; anything that names none is Secondary.
    Q_INVOKABLE int buttonStyle(int style) const {
        return int(button_style_of(style).value_or(button_style::Style::Secondary));
    }

    // Called by theme::init.
    void installed_palette(const theme::Palette &palette, bool light, double scale);

Q_SIGNALS:
    void changed();

private:
    Theme();
    Colors colors_;
    bool light_ = false;
    double scale_ = 1.0;
    bool installed_ = false;
};

} // namespace wemb::ui
