// The kit's typed looks: the text roles of Label, the styles of PushButton and the colours of the
// popups (menus and popovers), each decided once here.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/palette.hpp"

namespace wemb::ui {

namespace text_role {
Q_NAMESPACE
QML_NAMED_ELEMENT(TextRole)
// Title: a dialog's title. Heading: a muted caption over a section. Label: a caption in the text colour.
// Body: running text. Secondary: the text under a title. Caption: a muted note or second line. Small:
// the smallest muted line. Error: a failure under a form. OnMedia: a caption over a picture or video.
// Headline: the large title of a whole page or its failure. Name: a person's or item's name in a row.
// Note: a muted note in the size of running text. Compact: running text where space is short.
// Tag: a count on a badge, a short tag or link over a line. Detail: a secondary line in caption size (a
// preview, a kind). Fine: the smallest secondary line (a day, a size, counts). Message: a message's words.
// Subject: a title in the size of a message's words. Tiny: a category over rows, a count on a small
// badge. Display: the large name atop a person's page or a call. Strong: a bold line of running text.
// Group: a bold secondary heading over a group of rows.
enum class Role {
    Title,
    Heading,
    Label,
    Body,
    Secondary,
    Caption,
    Small,
    Error,
    OnMedia,
    Headline,
    Name,
    Note,
    Compact,
    Tag,
    Detail,
    Fine,
    Message,
    Subject,
    Tiny,
    Display,
    Strong,
    Group
};
Q_ENUM_NS(Role)
} // namespace text_role

struct TextLook {
    // The size in rem and the font weight (QFont's scale, 400 regular, 500 medium).
    double rem = 0.875;
    int weight = 400;
    QColor theme::Palette::*colour = &theme::Palette::text;
};
TextLook text_look(text_role::Role role);
// An int from QML that is no role reads as Body.
TextLook text_look(int role);

namespace button_style {
Q_NAMESPACE
QML_NAMED_ELEMENT(ButtonStyle)
// Secondary: the control fill. Primary: the accent. Destructive: the danger fill. Outline: a danger
// outline. Text: a small text button, filled while selected. Card: a message card's button, the link
// colour on the surface. Icon: a round icon button, filled while hovered. Floating: a round raised
// button over a list, with a count badge.
enum class Style { Secondary, Primary, Destructive, Outline, Text, Card, Icon, Floating };
Q_ENUM_NS(Style)
} // namespace button_style

// A PushButton's style as QML sets it: the ButtonStyle of that number, none for a number that names none.
std::optional<button_style::Style> button_style_of(int style);

// The colours a popup's controls take in place of the platform's: (palette role of QQuickPalette,
// colour) pairs.
std::vector<std::pair<const char *, QColor>> popup_colours(const theme::Palette &palette);

} // namespace wemb::ui
