#include "shell/timeline/words.hpp"

#include "base/utf8.hpp"
#include "ui/emoji.hpp"

#include <algorithm>

namespace wemb::shell::timeline {

namespace {

using format::Kind;
using wemb_base::utf8::on_boundary;

constexpr int kPlaceholder = int(emoji::kPlaceholder.size());

// A source offset's place in the displayed text: emoji before it changed length; inside an emoji it
// moves back to the start of that emoji's placeholder.
int displayed(std::size_t p, const emoji::Swap *swap) {
    if (!swap)
        return int(p);
    std::ptrdiff_t shift = 0;
    for (const auto &[offset, length] : swap->ranges) {
        if (offset + length <= p) {
            shift += kPlaceholder - std::ptrdiff_t(length);
            continue;
        }
        if (offset < p)
            p = offset;
        break;
    }
    return int(std::ptrdiff_t(p) + shift);
}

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
                     const WordsStyle &style) {
    WordsPlan plan;
    const auto swap = emoji::swap(text);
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
    std::erase_if(edges, [&](std::size_t p) { return p > text.size() || !on_boundary(text, p); });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    const emoji::Swap *swapped = swap ? &*swap : nullptr;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const std::size_t a = edges[i], b = edges[i + 1];
        auto covers = [&](const auto &x) { return x.start <= a && x.end >= b; };
        bool kinds[7] = {};
        for (const auto &r : f.runs)
            if (covers(r))
                kinds[int(r.kind)] = true;
        const format::Link *link = nullptr;
        for (const auto &l : f.links)
            if (covers(l)) {
                link = &l;
                break;
            }
        const format::MentionSpan *mention = nullptr;
        for (const auto &m : f.mentions)
            if (covers(m)) {
                mention = &m;
                break;
            }

        const int s = displayed(a, swapped), e = displayed(b, swapped);
        const bool hidden = kinds[int(Kind::Spoiler)] && hide_spoilers;
        const bool bold = kinds[int(Kind::Bold)];
        ui::TextRun run;
        run.start = s;
        run.length = std::max(e - s, 0);
        run.weight = bold ? 600 : mention ? 500 : 400;
        run.italic = kinds[int(Kind::Italic)] || kinds[int(Kind::Blockquote)];
        run.code = kinds[int(Kind::Code)];
        run.strike = kinds[int(Kind::Strikethrough)];
        run.underline = kinds[int(Kind::Underline)] || (link && !hidden);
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

    // Emoji inside a hidden spoiler stay covered.
    std::erase_if(plan.pictures, [&](const ui::TextPicture &p) {
        return std::any_of(plan.hidden.begin(), plan.hidden.end(),
                           [&](const auto &h) { return p.offset >= h.first && p.offset < h.second; });
    });
    return plan;
}

std::optional<Target> target_at(const WordsPlan &plan, int start) {
    for (const auto &c : plan.clickable)
        if (c.start == start)
            return c.target;
    return std::nullopt;
}

} // namespace wemb::shell::timeline
