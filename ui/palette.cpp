/*
 * Builds the light and dark palettes, picks each id's person colour and holds the one palette in
 * force for the process. Both variants fill in their own roles and then pass through one helper
 * that sets the roles they share. A person's colour is an index first and a colour second, so one
 * id keeps its place in the list when the variant changes. The palette in force is empty until it
 * is first set, and readers and the writer meet at a shared lock.
 */
#include "ui/palette.hpp"

#include "ui-tools/colors.hpp"

#include <mutex>
#include <shared_mutex>

namespace wemb::theme {

namespace {

// The opacity replaces whatever alpha the parsed string gave: 0.6 reads back as an alpha of 153
// out of 255.
QColor hex(const char *rgb, qreal opacity = 1) {
    QColor c = QColor::fromString(QLatin1String(rgb));
    c.setAlphaF(float(opacity));
    return c;
}

// What is drawn over pictures and video, the settings' icon tiles and the knobs look the same in both
// variants.
Palette with_media(Palette p) {
    // Runs after the variant's own fields are set, so a media, badge or knob colour given in a
    // variant would be overwritten here.
    p.media = hex("#000000");
    p.media_shade = hex("#000000", 0.6);
    p.media_shade_soft = hex("#000000", 0.45);
    p.media_shade_hover = hex("#000000", 0.8);
    p.on_media_secondary = hex("#FFFFFF", 0.7);
    p.media_edge = hex("#FFFFFF", 0.15);
    p.badge_danger = hex("#FF453A");
    p.badge_warning = hex("#FF9F0A");
    p.badge_neutral = hex("#8E8E93");
    p.on_badge = hex("#FFFFFF");
    p.knob = hex("#FFFFFF");
    return p;
}

// Guards the palette below: it is many colours wide, so an unguarded reader could see half of an
// old one and half of a new one.
std::shared_mutex current_lock;
std::optional<Palette> current_palette;

} // namespace

// Designated initialisers must keep the order in which Palette declares its fields. Only the
// window colour depends on `mica`.
Palette Palette::light(bool mica) {
    return with_media(Palette{
        .background = hex("#E3E7EE"),
        .window = hex("#E3E7EE", mica ? 0.7 : 1),
        .panel = hex("#EDF0F5"),
        .surface = hex("#F9FAFC"),
        .raised = hex("#FFFFFF"),
        .popover = hex("#FFFFFF"),
        .track = hex("#E3E7EE"),
        .control = hex("#E4E8EF"),
        .control_hover = hex("#D9DEE7"),
        .line = hex("#151A22", 0.08),
        .edge = hex("#151A22", 0.06),
        .line_strong = hex("#151A22", 0.22),
        .tint = hex("#151A22", 0.045),
        .tint_strong = hex("#151A22", 0.075),
        .shadow = hex("#242E42", 0.14),
        .text = hex("#151A22"),
        .text_secondary = hex("#444C59"),
        .text_muted = hex("#6C7483"),
        .link = hex("#226CF0"),
        .accent = hex("#226CF0"),
        .on_accent = hex("#FFFFFF"),
        .fill = hex("#EDF0F5"),
        .accent_tint_strong = hex("#DCE8FD"),
        .accent_tint = hex("#E6EEFD"),
        .success = hex("#238B6A"),
        .warning = hex("#B7791F"),
        .danger = hex("#E5484D"),
        .on_danger = hex("#FFFFFF"),
        .scrim = hex("#000000", 0.92),
        .on_scrim = hex("#FFFFFF"),
        .people = {hex("#E5484D"), hex("#D9822B"), hex("#665FFF"), hex("#2F9E44"), hex("#12A594"),
                   hex("#1D8AD8"), hex("#B54FD1")},
    });
}

Palette Palette::dark(bool mica) {
    return with_media(Palette{
        .background = hex("#111419"),
        .window = hex("#111419", mica ? 0.78 : 1),
        .panel = hex("#171B22"),
        .surface = hex("#1D2129"),
        .raised = hex("#272D38"),
        .popover = hex("#2A303B"),
        .track = hex("#11141A"),
        .control = hex("#363D4A"),
        .control_hover = hex("#404857"),
        .line = hex("#EEF1F6", 0.07),
        .edge = hex("#EEF1F6", 0.09),
        .line_strong = hex("#EEF1F6", 0.22),
        .tint = hex("#EEF1F6", 0.05),
        .tint_strong = hex("#EEF1F6", 0.09),
        .shadow = hex("#030407", 0.5),
        .text = hex("#EEF1F6"),
        .text_secondary = hex("#BAC1CD"),
        .text_muted = hex("#8C94A3"),
        .link = hex("#81ACFF"),
        .accent = hex("#226CF0"),
        .on_accent = hex("#FFFFFF"),
        .fill = hex("#272D38"),
        .accent_tint_strong = hex("#23427A"),
        .accent_tint = hex("#1E2B45"),
        .success = hex("#71D9B4"),
        .warning = hex("#F5C451"),
        .danger = hex("#FF6B6B"),
        .on_danger = hex("#171B22"),
        .scrim = hex("#000000", 0.92),
        .on_scrim = hex("#FFFFFF"),
        .people = {hex("#FF7B7F"), hex("#FFB35C"), hex("#A19CFF"), hex("#7ED98A"), hex("#53E0CB"),
                   hex("#6CC4FF"), hex("#E39BF5")},
    });
}

int person_index(std::int64_t id) {
    const auto chosen = colors::lookup(id);
    // A non-negative remainder: -1 gives 6, -7 gives 0; a chosen index outside the seven is none.
    const auto own = ((id % 7) + 7) % 7;
    // A chosen 0 counts, since the optional is tested and not its value. Id 9 with a chosen 4
    // gives 4; with a chosen 7, or none, it gives 2.
    return int(chosen && *chosen >= 0 && *chosen <= 6 ? *chosen : own);
}

// The index is within 0 to 6 for any id, so the unchecked subscript stays inside the seven
// colours.
QColor Palette::person(std::int64_t id) const {
    return people[std::size_t(person_index(id))];
}

// Returns a copy because the lock ends with the call; a reference would be read unguarded.
std::optional<Palette> current() {
    std::shared_lock lock(current_lock);
    return current_palette;
}

void set_current(const Palette &palette) {
    std::unique_lock lock(current_lock);
    current_palette = palette;
}

} // namespace wemb::theme
