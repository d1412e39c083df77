/*
 * Installs a palette and hands it on: init picks the light or dark one, makes it current, colours
 * the application's controls and ends in Theme::installed_palette, which tells QML. The setters of
 * Theme store nothing themselves; they call init, and the new values come back through
 * installed_palette. C++ code takes a copy from palette(), while QML follows the Colors object
 * inside the one Theme. No lock guards Theme's state, so it is to be used from the UI thread.
 */
#include "ui/theme.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unicode/uchar.h>

namespace wemb::theme {

bool mica() {
    return false;
}

namespace {

// The controls' colour roles from the palette: their background is the surface, fields and buttons are
// raised or control-filled, and selection and primary actions take the accent.
QPalette controls_palette(const Palette &p) {
    QPalette q;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        q.setColor(group, QPalette::Window, p.surface);
        q.setColor(group, QPalette::WindowText, p.text);
        q.setColor(group, QPalette::Base, p.raised);
        q.setColor(group, QPalette::AlternateBase, p.tint);
        q.setColor(group, QPalette::Text, p.text);
        q.setColor(group, QPalette::PlaceholderText, p.text_muted);
        q.setColor(group, QPalette::Button, p.control);
        q.setColor(group, QPalette::ButtonText, p.text);
        q.setColor(group, QPalette::BrightText, p.on_accent);
        q.setColor(group, QPalette::Highlight, p.accent);
        q.setColor(group, QPalette::HighlightedText, p.on_accent);
        q.setColor(group, QPalette::Link, p.link);
        q.setColor(group, QPalette::LinkVisited, p.link);
        q.setColor(group, QPalette::ToolTipBase, p.popover);
        q.setColor(group, QPalette::ToolTipText, p.text);
        q.setColor(group, QPalette::Light, p.control_hover);
        q.setColor(group, QPalette::Midlight, p.line);
        q.setColor(group, QPalette::Mid, p.line_strong);
        q.setColor(group, QPalette::Dark, p.text_secondary);
        q.setColor(group, QPalette::Shadow, p.shadow);
    }
    // These must follow the loop, which gives the disabled group the same colours as the others
    // and would overwrite them.
    q.setColor(QPalette::Disabled, QPalette::WindowText, p.text_muted);
    q.setColor(QPalette::Disabled, QPalette::Text, p.text_muted);
    q.setColor(QPalette::Disabled, QPalette::ButtonText, p.text_muted);
    return q;
}

} // namespace

void init(bool light, double text) {
    const Palette palette = light ? Palette::light(mica()) : Palette::dark(mica());
    // Set before Theme is touched: the first call of instance() builds it, and its constructor
    // reads the current palette.
    set_current(palette);
    // Without a GUI application there are no controls to colour, but the palette and Theme are
    // still set.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr) {
        QGuiApplication::setPalette(controls_palette(palette));
        QFont font(QString::fromLatin1(kFamily));
        // Rounded to whole pixels: a scale of 0.875 gives 14 and 1.125 gives 18.
        font.setPixelSize(int(std::lround(16 * text)));
        QGuiApplication::setFont(font);
    }
    ui::Theme::instance().installed_palette(palette, light, text);
}

} // namespace wemb::theme

namespace wemb::ui {

theme::Palette palette() {
    auto installed = theme::current();
    if (!installed) {
        std::fputs("wemb: the palette was asked for before the theme was installed\n", stderr);
        std::abort();
    }
    return *installed;
}

// Walks whole code points, so a letter outside the basic plane is not split. A word without a
// letter or digit is passed over: "Anna - (lee)" gives "AL".
QString initials(const QString &name) {
    QString out;
    int taken = 0;
    bool in_word = false;
    bool word_done = false;
    for (const char32_t c : name.toUcs4()) {
        if (u_isUWhiteSpace(UChar32(c))) {
            in_word = false;
            word_done = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            word_done = false;
        }
        if (word_done)
            continue;
        const bool letter = u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
        const bool digit = u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (!letter && !digit)
            continue;
        out += QString::fromUcs4(&c, 1).toUpper();
        word_done = true;
        // Counts words rather than the characters put out, since one letter may grow to two in
        // upper case.
        if (++taken == 2)
            break;
    }
    return out;
}

Colors::Colors(QObject *parent) : QObject(parent), palette_(theme::Palette::dark()) {}

// An equal palette raises no signal, so a change of scale alone does not re-run the colour
// bindings.
void Colors::set(const theme::Palette &palette) {
    if (palette == palette_)
        return;
    palette_ = palette;
    Q_EMIT changed();
}

Theme::Theme() {
    // Before the first install the kit's widgets draw in the dark palette.
    if (auto installed = theme::current()) {
        colors_.set(*installed);
        installed_ = true;
    }
}

Theme &Theme::instance() {
    // Never deleted, so it outlives the engines that share it.
    static Theme *theme = new Theme;
    return *theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *) {
    Theme *theme = &instance();
    // Without this an engine would take the singleton as its own and delete it while others still
    // use it.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

void Theme::set_light(bool light) {
    // Before the first install the default may already equal the value asked for, yet the theme
    // must still be installed.
    if (light != light_ || !installed_)
        theme::init(light, scale_);
}

void Theme::set_scale(double scale) {
    if (scale != scale_ || !installed_)
        theme::init(light_, scale);
}

QFont Theme::font(int pixels, int weight) const {
    QFont font;
    font.setFamilies({QString::fromLatin1(theme::kFamily), QString::fromLatin1(theme::kEmojiFamily)});
    // QFont takes only pixel sizes above zero, so a size of 0 or less becomes 1.
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return font;
}

QColor Theme::alpha(const QColor &c, double opacity) const {
    QColor out = c;
    // The opacity multiplies the colour's own: half of a half-transparent colour is 0.25.
    out.setAlphaF(float(c.alphaF() * opacity));
    return out;
}

QColor Theme::personShade(int index, bool deep) const {
    // A grey has no hue and hslHueF gives -1 for it, which the clamp turns into 0.
    const float hue = std::clamp(personAt(index).hslHueF(), 0.0F, 1.0F);
    return QColor::fromHslF(hue, deep ? 0.30F : 0.35F, deep ? 0.05F : 0.16F);
}

void Theme::installed_palette(const theme::Palette &palette, bool light, double scale) {
    // Colors signals here, before light_ and scale_ are written; the signal at the end comes when
    // all the values agree.
    colors_.set(palette);
    light_ = light;
    scale_ = scale;
    installed_ = true;
    Q_EMIT changed();
}

} // namespace wemb::ui
