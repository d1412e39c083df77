#include "shell/polls/results.hpp"

#include "model/store_text.hpp"
#include "shell/polls/dialogs.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"

#include <unordered_set>

namespace wemb::shell::polls {

std::vector<ResultLine> option_lines(const store::Poll &poll, std::size_t option, const VotersPage &page,
                                     std::optional<std::int64_t> me) {
    std::vector<ResultLine> out;
    if (option >= poll.options.size())
        return out;
    const auto &o = poll.options[option];
    const int at = int(option);
    ResultLine heading;
    heading.key = QStringLiteral("voters-%1").arg(at);
    heading.option = at;
    heading.text = o.text;
    if (o.voters > 0)
        heading.count = store::qtext(text::votes(o.voters, poll.quiz));
    out.push_back(std::move(heading));
    if (o.voters <= 0) {
        ResultLine nobody;
        nobody.kind = ResultLine::Kind::Nobody;
        nobody.key = QStringLiteral("voters-nobody-%1").arg(at);
        nobody.option = at;
        out.push_back(std::move(nobody));
    }
    out.reserve(out.size() + page.people.size() + 1);
    for (const auto &[id, name] : page.people) {
        ResultLine voter;
        voter.kind = ResultLine::Kind::Voter;
        voter.key = QStringLiteral("voter-%1-%2").arg(at).arg(id);
        voter.option = at;
        voter.id = id;
        voter.name = name;
        voter.text = me == id ? store::text::tr("Вы") : name;
        out.push_back(std::move(voter));
    }
    if (page.next) {
        ResultLine more;
        more.kind = ResultLine::Kind::More;
        more.key = QStringLiteral("voters-more-%1").arg(at);
        more.option = at;
        out.push_back(std::move(more));
    }
    return out;
}

std::vector<ResultLine> result_lines(const store::Poll &poll, const std::vector<VotersPage> &pages,
                                     std::optional<std::int64_t> me) {
    std::vector<ResultLine> out;
    for (std::size_t i = 0; i < poll.options.size() && i < pages.size(); ++i)
        for (auto &line : option_lines(poll, i, pages[i], me))
            out.push_back(std::move(line));
    return out;
}

PollResults::PollResults(Shell &shell, std::int64_t message, const store::Poll &poll,
                         std::optional<std::int64_t> me, QObject *parent)
    : ui::Entity(parent), shell_(&shell), message_(message), poll_(poll), me_(me),
      pages_(poll.options.size()),
      lines_({{"line", [](const ResultLine &l) { return QVariant::fromValue(l); }}}, this) {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        blocks_.push_back(option_lines(poll_, i, pages_[i], me_).size());
    lines_.take(result_lines(poll_, pages_, me_), [](const ResultLine &l) { return l.key; });
}

void PollResults::redraw(std::size_t option) {
    // Only the option's own block of lines is made again; the view is told of its inserts alone.
    std::size_t start = 0;
    for (std::size_t i = 0; i < option; ++i)
        start += blocks_[i];
    const auto &rows = lines_.rows();
    const std::vector<ResultLine> before(rows.begin() + std::ptrdiff_t(start),
                                         rows.begin() + std::ptrdiff_t(start + blocks_[option]));
    auto after = option_lines(poll_, option, pages_[option], me_);
    const auto changes = wemb_store::diff::changes(before, after, [](const ResultLine &l) { return l.key; });
    blocks_[option] = after.size();
    if (!changes)
        return;
    ui::RowModel<ResultLine>::Batch batch;
    for (const auto &change : *changes) {
        namespace diff = wemb_store::diff;
        if (std::get_if<diff::Reset<ResultLine>>(&change)) {
            for (std::size_t i = before.size(); i-- > 0;)
                batch.push_back(diff::Remove{start + i});
            for (std::size_t i = 0; i < after.size(); ++i)
                batch.push_back(diff::Insert<ResultLine>{start + i, after[i]});
        } else if (const auto *insert = std::get_if<diff::Insert<ResultLine>>(&change)) {
            batch.push_back(diff::Insert<ResultLine>{start + insert->index, insert->row});
        } else if (const auto *remove = std::get_if<diff::Remove>(&change)) {
            batch.push_back(diff::Remove{start + remove->index});
        } else if (const auto *update = std::get_if<diff::Update<ResultLine>>(&change)) {
            batch.push_back(diff::Update<ResultLine>{start + update->index, update->row});
        }
    }
    lines_.apply(batch);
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
    if (!more)
        held.people.clear();
    // A page that repeats voters already held adds only the others.
    std::unordered_set<std::int64_t> ids;
    ids.reserve(held.people.size() + page->people.size());
    for (const auto &person : held.people)
        ids.insert(person.first);
    for (auto &person : page->people)
        if (held.people.size() < store::kVotersKept && ids.insert(person.first).second)
            held.people.push_back(std::move(person));
    held.next = held.people.size() < store::kVotersKept ? std::move(page->next_cursor) : std::nullopt;
    redraw(option);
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
