// The client's palette: 41 colour roles and seven person colours, in a light and a dark variant.
//
// The colour roles the views name, and the palette field each one reads (QML uses only these names,
// through Theme.colors):
//
// | role in the views          | field                | what it colours                                   |
// |----------------------------|----------------------|---------------------------------------------------|
// | background                 | `background`         | dialogs, the window behind everything             |
// | panel                      | `panel`              | side columns (threads, search, person, members)   |
// | surface                    | `surface`            | the chat area, the sidebar, the home page         |
// | incoming bubble            | `fill`               | messages of others                                |
// | outgoing bubble            | `accent_tint_strong` | own messages                                      |
// | highlight                  | `accent_tint`        | a highlighted message, own reactions, selection   |
// | faint                      | `text_muted`         | timestamps, placeholders, hidden spoilers         |
// | faint tint                 | `tint`               | behind photos and file cards, hovered rows        |
// | muted text                 | `text_secondary`     | secondary text                                    |
// | border                     | `line`               | borders and dividers                              |
// | backdrop                   | `scrim`              | behind the photo, video and story viewers         |
// | on-media                   | `on_scrim`           | icons and controls over pictures and video        |
// | error                      | `danger`             | failures, missed calls, badges                    |
// | media                      | `media`              | behind a video or a camera picture                |
// | media shade (soft, hover)  | `media_shade…`       | chips and bars laid over a picture or a video     |
// | on-media secondary         | `on_media_secondary` | second lines over pictures and video              |
// | media edge                 | `media_edge`         | hairlines over pictures and video                 |
// | badge danger, warning, neutral | `badge_…`        | the settings rows' coloured icon tiles            |
// | on-badge                   | `on_badge`           | the icon on those tiles                           |
// | knob                       | `knob`               | a switch's knob, a slider's thumb                 |
// | focus ring                 | `link`               | the ring of the control the keyboard is on        |
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>

namespace wemb::theme {

struct Palette {
    QColor background;
    QColor window;
    QColor panel;
    QColor surface;
    QColor raised;
    QColor popover;
    QColor track;
    QColor control;
    QColor control_hover;
    QColor line;
    QColor edge;
    QColor line_strong;
    QColor tint;
    QColor tint_strong;
    QColor shadow;
    QColor text;
    QColor text_secondary;
    QColor text_muted;
    QColor link;
    QColor accent;
    QColor on_accent;
    QColor fill;
    QColor accent_tint_strong;
    QColor accent_tint;
    QColor success;
    QColor warning;
    QColor danger;
    QColor on_danger;
    QColor scrim;
    QColor on_scrim;
    // Over pictures and video the colours stay the same in both variants; the variants leave them out and
    // one maker sets them all (palette.cpp).
    QColor media{};
    QColor media_shade{};
    QColor media_shade_soft{};
    QColor media_shade_hover{};
    QColor on_media_secondary{};
    QColor media_edge{};
    QColor badge_danger{};
    QColor badge_warning{};
    QColor badge_neutral{};
    QColor on_badge{};
    QColor knob{};
    std::array<QColor, 7> people;

    // `mica`: the window lets the desktop's backdrop through (the window colour then is translucent).
    static Palette light(bool mica = false);
    static Palette dark(bool mica = false);

    // The colour of a person, group or community: its chosen one (the store's cache of profile colours,
    // ui-tools/colors.hpp), else the id's own out of seven. A positive id is queued once for the lookup.
    QColor person(std::int64_t id) const;

    bool operator==(const Palette &) const = default;
};

// The index (0 to 6) of `person`'s colour among the palette's people, for a view that gets the id's
// colour as a number: a JavaScript number loses ids above 2^53.
int person_index(std::int64_t id);

// The palette in force for the widgets built without the application's context; none before the first
// `init`.
std::optional<Palette> current();
// Stores a copy (the theme's install step).
void set_current(const Palette &palette);

} // namespace wemb::theme
