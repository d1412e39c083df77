/*
 * Turns a message's UTF-8 text and its formatting ranges into a drawing plan: text with emoji
 * swapped for placeholders, styled runs, clickable ranges and hidden spoiler ranges. The ends of
 * all ranges cut the text into segments, and one sweep from left to right tracks what covers each
 * segment and emits one run for it. Positions in the formatting are byte offsets into the source,
 * and a cursor that only moves forward maps them to byte offsets in the swapped text. A click is
 * later resolved by looking up the start of a clickable range in the finished plan.
 */
#include "shell/timeline/words.hpp"

#include "base/utf8.hpp"
#include "ui/emoji.hpp"

#include <algorithm>
#include <set>

namespace wemb::shell::timeline {

namespace {

using format::Kind;
using wemb_base::utf8::on_boundary;

constexpr int kPlaceholder = int(emoji::kPlaceholder.size());

// Source offsets' places in the displayed text, asked in rising order: emoji before an offset changed
// length; inside an emoji it moves back to the start of that emoji's placeholder.
class Displayed {
public:
    explicit Displayed(const emoji::Swap *swap) : swap_(swap) {}

    // The shift is kept between calls, so a smaller offset after a larger one would get a wrong
    // place; repeating an offset is fine. With a 4-byte emoji at 2 and a placeholder of 3 bytes, 6
    // maps to 5, while 4, inside the emoji, maps to 2.
    int at(std::size_t p) {
        if (!swap_)
            return int(p);
        const auto &ranges = swap_->ranges;
        while (next_ < ranges.size() && ranges[next_].first + ranges[next_].second <= p) {
            shift_ += kPlaceholder - std::ptrdiff_t(ranges[next_].second);
            ++next_;
        }
        if (next_ < ranges.size() && ranges[next_].first < p)
            p = ranges[next_].first;
        return int(std::ptrdiff_t(p) + shift_);
    }

private:
    const emoji::Swap *swap_;
    std::size_t next_ = 0;
    std::ptrdiff_t shift_ = 0;
};

// An invalid colour means that the role list is absent, the role is not in it, or its colour is
// unset or outside 0 to 6; the caller then falls back to the link colour.
QColor role_color(std::int64_t role, const std::vector<store::CommunityRole> *roles,
                  const WordsStyle &style) {
    if (!roles)
        return {};
    for (const auto &r : *roles)
        if (r.id == role) {
            if (r.color && *r.color >= 0 && *r.color < 7)
                return style.people[std::size_t(*r.color)];
            return {};
        }
    return {};
}

} // namespace

WordsPlan plan_words(std::string_view text, const format::Formatting &f, bool hide_spoilers,
                     std::optional<std::int64_t> me, const std::vector<store::CommunityRole> *roles,
                     const WordsStyle &style, bool pictures) {
    WordsPlan plan;
    const auto swap = pictures ? emoji::swap(text) : std::nullopt;
    plan.text = QString::fromStdString(swap ? swap->text : std::string(text));
    if (swap)
        plan.pictures = emoji::over(*swap);
    if (f.runs.empty() && f.links.empty() && f.mentions.empty())
        return plan;
    plan.plain = false;

    std::vector<std::size_t> edges{0, text.size()};
    auto edge = [&](std::size_t start, std::size_t end) {
        edges.push_back(start);
        edges.push_back(end);
    };
    for (const auto &r : f.runs)
        edge(r.start, r.end);
    for (const auto &l : f.links)
        edge(l.start, l.end);
    for (const auto &m : f.mentions)
        edge(m.start, m.end);
    // An offset past the end or inside a multi-byte character makes no edge, so no run can split a
    // character; its range shrinks to the nearest edges within it.
    std::erase_if(edges, [&](std::size_t p) { return p > text.size() || !on_boundary(text, p); });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    // Each span covers the segments from the first edge at or after its start to the last edge at or
    // before its end; one sweep over the segments keeps what covers each.
    const std::size_t segments = edges.size() - 1;
    // The result is half-open in segment indexes. With edges 0, 3, 7, 10, a range 3 to 7 gives {1,
    // 2}, and one from 3 to 50 gives {1, 3}, reaching the end of the text. An empty or reversed
    // range gives equal indexes and is skipped below.
    auto span_of = [&](const auto &x) {
        const auto first = std::size_t(std::lower_bound(edges.begin(), edges.end(), x.start) - edges.begin());
        const auto past = std::size_t(std::upper_bound(edges.begin(), edges.end(), x.end) - edges.begin());
        return std::pair{first, past == 0 ? first : std::max(first, past - 1)};
    };
    // Per segment: the runs that begin and end there, and the links and mentions (by list position).
    struct Change {
        std::size_t segment;
        int delta;
        std::size_t index;
    };
    std::vector<Change> run_changes, link_changes, mention_changes;
    auto changes_of = [&](const auto &list, std::vector<Change> &changes) {
        changes.reserve(list.size() * 2);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto [first, past] = span_of(list[i]);
            if (first >= past)
                continue;
            changes.push_back({first, +1, i});
            changes.push_back({past, -1, i});
        }
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change &x, const Change &y) { return x.segment < y.segment; });
    };
    changes_of(f.runs, run_changes);
    changes_of(f.links, link_changes);
    changes_of(f.mentions, mention_changes);
    // Counters rather than flags, because runs of one kind may overlap: when one bold run ends
    // inside another, the count drops from 2 to 1 and the text stays bold. The index is the kind's
    // own value, so it must stay below 7.
    int kinds_open[7] = {};
    std::set<std::size_t> links_open, mentions_open;
    std::size_t run_at = 0, link_at = 0, mention_at = 0;
    Displayed displayed(swap ? &*swap : nullptr);

    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t a = edges[i], b = edges[i + 1];
        for (; run_at < run_changes.size() && run_changes[run_at].segment == i; ++run_at)
            kinds_open[int(f.runs[run_changes[run_at].index].kind)] += run_changes[run_at].delta;
        auto sweep = [i](const std::vector<Change> &changes, std::size_t &at, std::set<std::size_t> &open) {
            for (; at < changes.size() && changes[at].segment == i; ++at) {
                if (changes[at].delta > 0)
                    open.insert(changes[at].index);
                else
                    open.erase(changes[at].index);
            }
        };
        sweep(link_changes, link_at, links_open);
        sweep(mention_changes, mention_at, mentions_open);
        bool kinds[7] = {};
        for (int k = 0; k < 7; ++k)
            kinds[k] = kinds_open[k] > 0;
        // The first in list order of those that cover the segment.
        const format::Link *link = links_open.empty() ? nullptr : &f.links[*links_open.begin()];
        const format::MentionSpan *mention =
            mentions_open.empty() ? nullptr : &f.mentions[*mentions_open.begin()];

        const int s = displayed.at(a), e = displayed.at(b);
        const bool hidden = kinds[int(Kind::Spoiler)] && hide_spoilers;
        const bool bold = kinds[int(Kind::Bold)];
        ui::TextRun run;
        run.start = s;
        // Two edges inside the same emoji both map to its placeholder's start, leaving a length of
        // 0; such a segment yields neither a run nor a clickable range.
        run.length = std::max(e - s, 0);
        run.weight = bold ? 600 : mention ? 500 : 400;
        run.italic = kinds[int(Kind::Italic)] || kinds[int(Kind::Blockquote)];
        run.code = kinds[int(Kind::Code)];
        run.strike = kinds[int(Kind::Strikethrough)];
        run.underline = kinds[int(Kind::Underline)] || (link && !hidden);
        // The order of these branches is the priority: a hidden spoiler takes the faint colour
        // whatever else covers it, and a mention's role colour wins over a link's.
        if (hidden) {
            run.spoiler = true;
            run.color = style.faint;
            plan.hidden.emplace_back(s, e);
        } else if (mention && mention->role_id) {
            const QColor c = role_color(*mention->role_id, roles, style);
            run.color = c.isValid() ? c : style.link;
        } else if (link || mention) {
            run.color = style.link;
        } else if (kinds[int(Kind::Blockquote)]) {
            run.color = style.muted;
        } else {
            run.color = style.text;
        }

        std::optional<Target> target;
        // Hidden comes first, so a link or mention under a spoiler cannot be followed until it is
        // revealed. A mention of a role or of the user takes no click, even where a link covers
        // the same text.
        if (hidden)
            target = Target{Target::Kind::Spoiler, {}, {}, 0};
        else if (mention) {
            if (mention->user_id > 0 && (!me || mention->user_id != *me))
                target = Target{Target::Kind::Person, {}, {}, mention->user_id};
        } else if (link) {
            target = link->shown ? Target{Target::Kind::Concealed, link->url, *link->shown, 0}
                                 : Target{Target::Kind::Link, link->url, {}, 0};
        }
        if (target) {
            if (target->kind == Target::Kind::Person)
                run.mention = true;
            else if (target->kind != Target::Kind::Spoiler)
                run.link = QString::fromStdString(target->url);
            if (run.length > 0)
                plan.clickable.push_back(Clickable{s, e, *target});
        }
        if (run.length > 0)
            plan.runs.push_back(run);
    }

    // Emoji inside a hidden spoiler stay covered (the hidden ranges come in order and do not overlap).
    std::erase_if(plan.pictures, [&](const ui::TextPicture &p) {
        // Finds the first hidden range that ends after the picture. With ranges 0 to 4 and 10 to
        // 15, a picture at 4 stays and one at 12 is removed.
        const auto h = std::upper_bound(plan.hidden.begin(), plan.hidden.end(), p.offset,
                                        [](int offset, const auto &range) { return offset < range.second; });
        return h != plan.hidden.end() && p.offset >= h->first;
    });
    return plan;
}

// Only the exact start of a clickable range matches. A link from 3 to 7 with bold from 5 has
// entries at 3 and 5 with the same target, and asking for 4 finds nothing.
std::optional<Target> target_at(const WordsPlan &plan, int start) {
    for (const auto &c : plan.clickable)
        if (c.start == start)
            return c.target;
    return std::nullopt;
}

} // namespace wemb::shell::timeline
