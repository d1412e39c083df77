// A message's formatted words: the text cut into segments at every run, link and mention edge, each
// styled by what covers it, with emoji swapped for pictures and the click targets of links, mentions
// and hidden spoilers.
#pragma once

#include "model/rows.hpp"
#include "text/format.hpp"
#include "ui/styled_text.hpp"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb::shell::timeline {

// What a click on a range does: reveal the spoilers, follow a link, ask before a link whose text
// hides its address, or write to a person.
struct Target {
    enum class Kind { Spoiler, Link, Concealed, Person } kind = Kind::Spoiler;
    std::string url;
    std::string shown;
    std::int64_t user = 0;
    bool operator==(const Target &) const = default;
};

struct Clickable {
    int start = 0;
    int end = 0;
    Target target;
    bool operator==(const Clickable &) const = default;
};

struct WordsStyle {
    QColor text, muted, faint, link;
    std::array<QColor, 7> people;
};

struct WordsPlan {
    // Without runs, links and mentions: the text with its emoji, nothing clickable.
    bool plain = true;
    // The displayed text (emoji swapped for placeholders) and its runs in its byte offsets.
    QString text;
    QList<ui::TextRun> runs;
    std::vector<Clickable> clickable;
    std::vector<std::pair<int, int>> hidden;
    std::vector<ui::TextPicture> pictures;
};

// The plan of one text. `hide_spoilers`: the message's spoilers are not revealed; `me`: the own user
// id; `roles`: the open community's roles, when one is open; without `pictures` the emoji stay
// characters (the reader draws them with the font).
WordsPlan plan_words(std::string_view text, const format::Formatting &formatting, bool hide_spoilers,
                     std::optional<std::int64_t> me, const std::vector<store::CommunityRole> *roles,
                     const WordsStyle &style, bool pictures = true);

// The target of a click that starts at `start` of the displayed text.
std::optional<Target> target_at(const WordsPlan &plan, int start);

} // namespace wemb::shell::timeline
