#pragma once

// The sandbox window's own pieces that need no web engine: its records, the footer and popup pages,
// the scripts that drive them and the layout of the three views.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_apps_sandbox::window {

// CSS colour texts ("#RRGGBB"), put into the pages as they stand.
struct Colours {
    std::string background;
    std::string accent;
    std::string accent_text;
    std::string surface;
    std::string surface_text;
    std::string text;
};

struct MenuItem {
    std::string label;
    std::vector<MenuItem> children; // empty: a plain command
    std::uint32_t id = 0;           // never 0, which means nothing was chosen
};

struct Button {
    std::string text;
    bool enabled = true;
    bool progress = false;
    bool operator==(const Button &) const = default;
};

struct PopupButton {
    std::string text;
    std::string kind; // "cancel", "destructive" or any other word
    bool operator==(const PopupButton &) const = default;
};

struct Popup {
    std::string title;
    std::string message;
    std::vector<PopupButton> buttons;
    bool operator==(const Popup &) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect &) const = default;
};

inline constexpr double kFooterHeight = 68;

// The text as a JSON string literal that can never close a script element.
std::string json_string(std::string_view text);

std::string footer_page(const Colours &colours);
std::string popup_page(const Colours &colours);
std::string script_for(const std::optional<Button> &main, const std::optional<Button> &secondary);
std::string popup_script(const Popup &popup);

// A view rectangle; a negative height becomes 0.
Rect bounds(double x, double y, double width, double height);

struct Layout {
    Rect app, footer, popup;
    bool operator==(const Layout &) const = default;
};
// The three views of a client area of w × h logical pixels.
Layout lay_out(double w, double h);

// The index a popup page posted ("popup:2"), none for -1 or anything unreadable; not a popup text at
// all gives an empty outer optional.
std::optional<std::optional<std::uint64_t>> popup_answer(std::string_view text);

} // namespace wemb_apps_sandbox::window
