#include "shell/polls/results.hpp"

#include "model/store_text.hpp"
#include "shell/polls/dialogs.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"

namespace wemb::shell::polls {

PollResults::PollResults(Shell &shell, std::int64_t message, const store::Poll &poll,
                         std::optional<std::int64_t> me, QObject *parent)
    : ui::Entity(parent), shell_(&shell), message_(message), poll_(poll), me_(me),
      pages_(poll.options.size()) {}

QVariantList PollResults::sections() const {
    QVariantList out;
    for (std::size_t i = 0; i < poll_.options.size() && i < pages_.size(); ++i) {
        const auto &option = poll_.options[i];
        const auto &page = pages_[i];
        SectionPlan s;
        s.option = int(i);
        s.text = option.text;
        s.nobody = option.voters <= 0;
        if (!s.nobody)
            s.count = store::qtext(text::votes(option.voters, poll_.quiz));
        for (const auto &[id, name] : page.people)
            s.voters.push_back(
                QVariant::fromValue(VoterPlan{id, name, me_ == id ? store::text::tr("Вы") : name}));
        s.more = page.next.has_value();
        out.push_back(QVariant::fromValue(std::move(s)));
    }
    return out;
}

void PollResults::load_voters(std::size_t option) {
    if (!shell_)
        return;
    auto answer = shell_->store().poll_voters(message_, option, std::nullopt);
    if (!answer)
        return;
    answer->then(this, [this, option](std::optional<store::Store::Voters> page) {
        take(option, false, std::move(page));
    });
}

void PollResults::load_more_voters(int option) {
    if (!shell_ || option < 0 || std::size_t(option) >= pages_.size() || !pages_[std::size_t(option)].next)
        return;
    const auto at = std::size_t(option);
    if (asking_.contains(at))
        return;
    auto answer = shell_->store().poll_voters(message_, at, pages_[at].next);
    if (!answer)
        return;
    asking_.insert(at);
    answer->then(this,
                 [this, at](std::optional<store::Store::Voters> page) { take(at, true, std::move(page)); });
}

void PollResults::take(std::size_t option, bool more, std::optional<store::Store::Voters> page) {
    if (more)
        asking_.erase(option);
    // A failed page keeps what it had.
    if (!page || option >= pages_.size())
        return;
    auto &held = pages_[option];
    if (more)
        held.people.insert(held.people.end(), page->people.begin(), page->people.end());
    else
        held.people = std::move(page->people);
    held.next = std::move(page->next_cursor);
    notify();
}

PollResults *open_results(Shell &shell, std::int64_t message, const store::Poll &poll) {
    auto *results = new PollResults(shell, message, poll, shell.store().lists.connection.user_id);
    // Answers that come after the dialog closed go nowhere.
    if (open_owning(shell, QStringLiteral("PollResultsDialog.qml"), "results", results) == nullptr)
        return nullptr;
    for (std::size_t i = 0; i < poll.options.size(); ++i)
        if (poll.options[i].voters > 0)
            results->load_voters(i);
    return results;
}

} // namespace wemb::shell::polls
