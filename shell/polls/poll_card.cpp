/*
 * Turns a stored poll into the plan its card shows, and turns clicks on the card into votes.
 * card_plan works from the poll and the pending choice handed to it; the entity looks that choice
 * up by message id. A click in a single-choice poll is sent at once, while multiple-choice clicks
 * gather in poll_choices until vote_choice sends them. Both methods that change the pending
 * choices call notify(), so that views can ask for a new plan.
 */
#include "shell/polls/poll_card.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/polls/results.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"

#include <limits>

namespace wemb::shell::polls {

namespace {

// Closed comes before anonymous: a closed anonymous quiz gets the same title as a closed public
// one.
QString title_of(const store::Poll &poll) {
    if (poll.closed)
        return store::text::tr(poll.quiz ? "Викторина завершена" : "Опрос завершён");
    if (poll.quiz)
        return store::text::tr(poll.anonymous ? "Анонимная викторина" : "Викторина");
    return store::text::tr(poll.anonymous ? "Анонимный опрос" : "Опрос");
}

} // namespace

QVariantList CardPlan::option_list() const {
    QVariantList out;
    for (const auto &o : options)
        out.push_back(QVariant::fromValue(o));
    return out;
}

CardPlan card_plan(std::int64_t id, const store::Poll &poll, const Choice *choice) {
    CardPlan p;
    p.shown = true;
    p.id = id;
    p.title = title_of(poll);
    p.question = poll.question;
    // pick() tests the same three conditions before it accepts a click, so a change to one belongs
    // in the other too.
    p.voting = !poll.closed && !poll.voted && id != 0;
    const bool visible = poll.results_visible;
    // Read below by option index, so percents() has to give an entry for each option.
    const auto percents = poll.percents();
    for (std::size_t i = 0; i < poll.options.size(); ++i) {
        const auto &option = poll.options[i];
        OptionPlan o;
        o.id = QStringLiteral("poll-%1-%2").arg(id).arg(i);
        o.text = option.text;
        if (p.voting) {
            o.label = store::text::fill("Вариант: {a0}", {{"a0", store::utf8(option.text)}});
            const bool picked = choice && choice->contains(i);
            // Single-choice rows keep the plain circle, because a click there votes at once and
            // leaves no pending pick to mark.
            o.mark = poll.multiple ? (picked ? QStringLiteral("square-check") : QStringLiteral("square"))
                                   : QStringLiteral("circle");
            o.mark_accent = poll.multiple && picked;
        } else {
            if (visible) {
                // A share of 34 on the option "Да" gives the percent "34%" and the label "Да:
                // 34%".
                o.share = percents[i];
                o.percent = QString::number(o.share) + QLatin1Char('%');
                o.bar = true;
                o.bar_accent = option.chosen;
                o.label = option.text + QStringLiteral(": ") + o.percent;
            } else {
                o.label = option.text;
            }
            if (poll.quiz) {
                if (visible && option.correct) {
                    o.status = QStringLiteral("circle-check");
                    o.status_tone = status_tone::Tone::Success;
                } else if (option.chosen) {
                    o.status = QStringLiteral("circle-x");
                    o.status_tone = status_tone::Tone::Danger;
                }
            } else if (option.chosen) {
                o.status = QStringLiteral("check");
                o.status_tone = status_tone::Tone::Accent;
            }
        }
        p.options.push_back(std::move(o));
    }
    // The count is capped at the largest signed 64-bit value before the cast, so a huge one cannot
    // turn negative.
    if (poll.more_options > 0)
        p.more = store::text::fill(
            "Ещё {a0}",
            {{"a0", text::options(std::int64_t(std::min<std::size_t>(poll.more_options, INT64_MAX)))}});
    // Held back until the results are visible, so that the explanation does not give the answer
    // away earlier.
    if (poll.quiz && visible && poll.explanation)
        p.explanation = *poll.explanation;
    p.votes = store::qtext(text::votes(poll.total_voters, poll.quiz));
    p.vote_button = p.voting && poll.multiple;
    // Unpicking the last option leaves an empty set in the map, which disables the button just as
    // a missing entry does. An empty vote would mean taking a vote back.
    p.vote_enabled = p.vote_button && choice && !choice->empty();
    p.results = !poll.anonymous && visible && poll.total_voters > 0;
    return p;
}

std::vector<std::int32_t> vote_options(const Choice &choice) {
    std::vector<std::int32_t> options;
    for (const std::size_t i : choice)
        if (i <= std::size_t(std::numeric_limits<std::int32_t>::max()))
            options.push_back(std::int32_t(i));
    return options;
}

// --- The entity ------------------------------------------------------------------------------------

Polls::Polls(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("polls"));
}

Polls &Polls::of(Shell &shell) {
    return entity_of<Polls>(shell);
}

QVariant Polls::card(const store::Message &m) const {
    if (!m.poll)
        return QVariant::fromValue(CardPlan{});
    const auto found = poll_choices.find(m.id);
    return QVariant::fromValue(
        card_plan(m.id, *m.poll, found == poll_choices.end() ? nullptr : &found->second));
}

void Polls::pick(const store::Message &m, int option) {
    if (!m.poll || option < 0 || std::size_t(option) >= m.poll->options.size())
        return;
    const auto &poll = *m.poll;
    if (poll.closed || poll.voted || m.id == 0)
        return;
    if (!poll.multiple) {
        vote(m.id, {std::size_t(option)});
        return;
    }
    auto &choice = poll_choices[m.id];
    // erase returns 0 for an option that was not picked, which is then added. From {0, 2}, a click
    // on 2 leaves {0}, and a click on 1 gives {0, 1, 2}.
    if (!choice.erase(std::size_t(option)))
        choice.insert(std::size_t(option));
    notify();
}

void Polls::vote_choice(std::int64_t message) {
    Choice choice;
    if (auto found = poll_choices.find(message); found != poll_choices.end()) {
        // The choice is moved out and its entry erased before the vote is sent, so no pending
        // picks stay behind for this message.
        choice = std::move(found->second);
        poll_choices.erase(found);
        notify();
    }
    vote(message, choice);
}

void Polls::vote(std::int64_t message, const Choice &choice) {
    if (!shell_)
        return;
    shell_->store().vote_poll(message, vote_options(choice));
}

void Polls::show_results(const store::Message &m) {
    if (m.poll)
        show_poll_results(m.id, *m.poll);
}

void Polls::show_poll_results(std::int64_t message, const store::Poll &poll) {
    if (shell_)
        open_results(*shell_, message, poll);
}

Polls *PollsOf::of(QObject *shell) const {
    return entity_for_qml(shell, [](Shell &s) { return &Polls::of(s); });
}

} // namespace wemb::shell::polls
