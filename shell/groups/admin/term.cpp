/*
 * Turns a chosen term into an absolute end and into a row of chips, and lets a click on a chip
 * change it. The chips and Term::pick share the order of TERMS, with one more place after the
 * presets for the user's own moment, so an index means the same in both. A preset takes effect at
 * once, while the own moment arrives later through a callback. term_of ties such a term to the
 * window's clock and its day and time picker.
 */
#include "shell/groups/admin/term.hpp"

#include "model/store_text.hpp"
#include "shell/schedule/schedule.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"

#include <limits>

namespace wemb::shell::group_exceptions {

std::optional<std::uint32_t> until(const TermValue &term, std::int64_t now) {
    if (std::holds_alternative<Forever>(term))
        return std::nullopt;
    // An own moment is returned as it stands, even when it has passed; now matters only to a span.
    if (const auto *u = std::get_if<Until>(&term))
        return u->t;
    const std::int64_t span = std::get<For>(term).seconds;
    // An end that does not fit is no end; the sum is checked before it is formed.
    if ((span > 0 && now > std::numeric_limits<std::int64_t>::max() - span) ||
        (span < 0 && now < std::numeric_limits<std::int64_t>::min() - span))
        return std::nullopt;
    const std::int64_t end = now + span;
    // With now at 4294967000 a day would end at 4295053400, above 4294967295, so the answer is the
    // same as for Forever.
    if (end < 0 || end > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return std::uint32_t(end);
}

std::vector<group_admin::Option> chips(const TermValue &term, std::int64_t now) {
    std::vector<group_admin::Option> out;
    for (const auto &p : TERMS) {
        const bool selected = p.seconds ? term == TermValue{For{*p.seconds}} : term == TermValue{Forever{}};
        // Forever has no seconds, so its chip is named term-0.
        out.push_back({QStringLiteral("term-%1").arg(p.seconds.value_or(0)), store::text::tr(p.label),
                       selected, double(p.seconds.value_or(0))});
    }
    QString own = store::text::tr("Выбрать дату");
    if (const auto *u = std::get_if<Until>(&term)) {
        own = QString::fromStdString(text::until(u->t, text::LocalTime::of(now)));
        // The lead is translated as well, so that it matches the language of the text it is cut
        // from.
        const QString lead = store::text::tr("до ");
        if (own.startsWith(lead))
            own = own.mid(lead.size());
    }
    out.push_back({QStringLiteral("term-own"), own, std::holds_alternative<Until>(term), 0});
    return out;
}

Term::Term(std::function<std::int64_t()> now,
           std::function<void(std::int64_t, std::function<void(std::uint32_t)>)> ask_moment, QObject *parent)
    : QObject(parent), now_(std::move(now)), ask_moment_(std::move(ask_moment)) {}

QVariantList Term::chip_list() const {
    QVariantList out;
    for (const auto &c : chips(value, now_()))
        out.push_back(QVariant::fromValue(c));
    return out;
}

void Term::pick(int chip) {
    if (chip >= 0 && std::size_t(chip) < TERMS.size()) {
        const auto &p = TERMS[std::size_t(chip)];
        value = p.seconds ? TermValue{For{*p.seconds}} : TermValue{Forever{}};
        Q_EMIT changed();
        return;
    }
    // A negative chip turns into a huge unsigned number here and so picks nothing.
    if (std::size_t(chip) != TERMS.size() || !ask_moment_)
        return;
    const auto *u = std::get_if<Until>(&value);
    const std::int64_t first = u ? std::int64_t(u->t) : now_() + 86400;
    // The moment may be chosen after this object is gone; the guarded pointer then drops it.
    QPointer<Term> self(this);
    ask_moment_(first, [self](std::uint32_t t) {
        if (!self)
            return;
        self->value = Until{t};
        Q_EMIT self->changed();
    });
}

Term *term_of(Shell &shell, std::function<QString()> title, QObject *parent) {
    // A moment less than a minute ahead is no term.
    constexpr std::int64_t kLead = 60;
    QPointer<Shell> owner(&shell);
    return new Term(
        [owner] { return owner ? owner->wall_now() : text::LocalTime::now().unix; },
        [owner, title = std::move(title)](std::int64_t first, std::function<void(std::uint32_t)> chosen) {
            if (owner)
                scheduled::choose_when(
                    *owner, {title(), store::text::tr("Сохранить"), 367, first, kLead, std::move(chosen)});
        },
        parent);
}

} // namespace wemb::shell::group_exceptions
