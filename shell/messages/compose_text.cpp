/*
 * Turns a message's stored formatting back into text that can be edited. with_marks() gathers an
 * opening and a closing mark for the runs and links that have one, sorts them by place and copies
 * the text once, putting the marks in between; mention_slices() separately cuts out the text of
 * the mentions. Offsets are byte positions in the UTF-8 text passed in, and both functions skip
 * those that lie past its end or inside a character.
 */
#include "shell/messages/compose_text.hpp"

#include "base/utf8.hpp"

#include <algorithm>

namespace wemb::shell::messages {

namespace {

struct Mark {
    std::size_t at = 0;
    bool closing = false;
    // The length of the marked range, which settles the order at a shared place. In "hi you" with
    // bold over 0–6 and italic over 3–6, both close at 6; the italic's span of 3 closes before the
    // bold's 6, giving "**hi __you__**".
    std::size_t span = 0;
    std::string text;
};

} // namespace

std::string with_marks(std::string_view text, const format::Formatting &formatting) {
    using format::Kind;
    std::vector<Mark> marks;
    auto pair = [&](std::size_t start, std::size_t end, std::string open, std::string close) {
        const std::size_t span = end >= start ? end - start : 0;
        marks.push_back({start, false, span, std::move(open)});
        marks.push_back({end, true, span, std::move(close)});
    };
    for (const auto &run : formatting.runs) {
        std::string mark;
        switch (run.kind) {
        case Kind::Bold:
            mark = "**";
            break;
        case Kind::Italic:
            mark = "__";
            break;
        case Kind::Strikethrough:
            mark = "~~";
            break;
        case Kind::Spoiler:
            mark = "||";
            break;
        case Kind::Code: {
            // The range is checked before the cut, because substr throws when the start lies past
            // the end. Code that covers "a\nb" gets the three-backtick fence, code on a single
            // line one backtick.
            const bool lines =
                run.start < run.end && run.end <= text.size() &&
                text.substr(run.start, run.end - run.start).find('\n') != std::string_view::npos;
            mark = lines ? "```" : "`";
            break;
        }
        case Kind::Underline:
        case Kind::Blockquote:
            continue;
        }
        pair(run.start, run.end, mark, mark);
    }
    for (const auto &link : formatting.links)
        if (link.own_target)
            pair(link.start, link.end, "[", "](" + link.url + ")");

    // Closing before opening at one place; the wider span opens first and closes last, so nesting holds.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark &a, const Mark &b) {
        if (a.at != b.at)
            return a.at < b.at;
        if (a.closing != b.closing)
            return a.closing;
        return a.closing ? a.span < b.span : a.span > b.span;
    });
    std::string out;
    std::size_t copied = 0;
    for (const auto &mark : marks) {
        if (mark.at < copied || mark.at > text.size() || !wemb_base::utf8::on_boundary(text, mark.at))
            continue;
        // Offsets refer to the original text, which is never changed, so marks already added to
        // `out` do not shift the later ones.
        out.append(text.substr(copied, mark.at - copied));
        out += mark.text;
        copied = mark.at;
    }
    out.append(text.substr(copied));
    return out;
}

std::vector<std::pair<QString, std::int64_t>> mention_slices(std::string_view text,
                                                             const format::Formatting &formatting) {
    std::vector<std::pair<QString, std::int64_t>> out;
    for (const auto &m : formatting.mentions) {
        // An offset inside a character would cut it apart and spoil the name, so such a mention is
        // dropped, as is one without a positive user id. In "hi @Ann" a mention over 3–7 gives
        // "@Ann".
        if (m.user_id <= 0 || m.end < m.start || m.end > text.size() ||
            !wemb_base::utf8::on_boundary(text, m.start) || !wemb_base::utf8::on_boundary(text, m.end))
            continue;
        const auto slice = text.substr(m.start, m.end - m.start);
        out.emplace_back(QString::fromUtf8(slice.data(), qsizetype(slice.size())), m.user_id);
    }
    return out;
}

} // namespace wemb::shell::messages
