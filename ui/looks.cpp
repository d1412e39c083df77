/*
 * Turns the numbers and enums that name a look into its values: a role into size, weight and
 * colour, a style number into its enum, a palette into a popup's colour pairs. A role's colour is
 * a pointer to a palette member, not a colour, so one look serves whichever palette it is applied
 * to.
 */
#include "ui/looks.hpp"
#include "ui/enums.hpp"

#include <QString>

namespace wemb::ui {

TextLook text_look(text_role::Role role) {
    using P = theme::Palette;
    switch (role) {
    case text_role::Role::Title:
        return {1.0625, 500, &P::text};
    case text_role::Role::Heading:
        return {0.8125, 500, &P::text_muted};
    case text_role::Role::Label:
        return {0.8125, 500, &P::text};
    case text_role::Role::Body:
        return {0.875, 400, &P::text};
    case text_role::Role::Secondary:
        return {0.875, 400, &P::text_secondary};
    case text_role::Role::Caption:
        return {0.8125, 400, &P::text_muted};
    case text_role::Role::Small:
        return {0.75, 400, &P::text_muted};
    case text_role::Role::Error:
        return {0.8125, 400, &P::danger};
    case text_role::Role::OnMedia:
        return {0.8125, 400, &P::on_scrim};
    case text_role::Role::Headline:
        return {1.25, 600, &P::text};
    case text_role::Role::Name:
        return {0.875, 500, &P::text};
    case text_role::Role::Note:
        return {0.875, 400, &P::text_muted};
    case text_role::Role::Compact:
        return {0.8125, 400, &P::text};
    case text_role::Role::Tag:
        return {0.75, 500, &P::text};
    case text_role::Role::Detail:
        return {0.8125, 400, &P::text_secondary};
    case text_role::Role::Fine:
        return {0.75, 400, &P::text_secondary};
    case text_role::Role::Message:
        return {0.9375, 400, &P::text};
    case text_role::Role::Subject:
        return {0.9375, 500, &P::text};
    case text_role::Role::Tiny:
        return {0.6875, 500, &P::text_muted};
    case text_role::Role::Display:
        return {1.5, 500, &P::text};
    case text_role::Role::Strong:
        return {0.875, 600, &P::text};
    case text_role::Role::Group:
        return {0.8125, 600, &P::text_secondary};
    }
    // Reached only by a value outside the enum, as every role returns above; the struct's defaults
    // equal Body's look.
    return {};
}

TextLook text_look(int role) {
    // Relies on Title being the first role and Group the last, without gaps: -1 and 22 both read
    // as Body, and so would a role added after Group until this bound moves.
    if (role < int(text_role::Role::Title) || role > int(text_role::Role::Group))
        return text_look(text_role::Role::Body);
    return text_look(text_role::Role(role));
}

std::optional<button_style::Style> button_style_of(int style) {
    return enum_of<button_style::Style>(style);
}

// The colours are copied out of `p`, so a changed palette needs a new call.
std::vector<std::pair<const char *, QColor>> popup_colours(const theme::Palette &p) {
    return {
        {"window", p.popover},        {"windowText", p.text},
        {"base", p.popover},          {"text", p.text},
        {"buttonText", p.text},       {"brightText", p.text},
        {"highlight", p.tint_strong}, {"highlightedText", p.text},
        {"light", p.control_hover},   {"mid", p.line_strong},
        {"dark", p.text_secondary},
    };
}

} // namespace wemb::ui
