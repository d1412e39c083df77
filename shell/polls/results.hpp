// The results dialog of a poll that shows its voters: one page of voters per option, loaded page by
// page, over the poll as it was when the dialog opened; its lines are one list that draws what shows.
#pragma once

#include "model/store.hpp"
#include "ui/entity.hpp"
#include "ui/palette.hpp"
#include "ui/rows.hpp"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::polls {

struct VotersPage {
    std::vector<std::pair<std::int64_t, QString>> people;
    // The following page's cursor; none before the first answer and after the last page.
    std::optional<std::string> next;
};

// One line of the results: an option's heading with its count, its "nobody chose it" line, one of its
// voters, or its "Показать ещё" while a further page is there.
struct ResultLine {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(bool heading READ heading)
    Q_PROPERTY(bool nobody READ nobody)
    Q_PROPERTY(bool voter READ voter)
    Q_PROPERTY(bool more READ more)
    Q_PROPERTY(int option MEMBER option)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int face READ face)

public:
    enum class Kind { Heading, Nobody, Voter, More };
    Kind kind = Kind::Heading;
    // "voters-<option>", "voters-nobody-<option>", "voter-<option>-<user>" or "voters-more-<option>".
    QString key;
    int option = 0;
    // The option's text, or the voter's label ("Вы" for the user).
    QString text;
    // "3 голоса" on a heading.
    QString count;
    // The voter's name for their tile.
    QString name;
    qint64 id = 0;
    bool heading() const { return kind == Kind::Heading; }
    bool nobody() const { return kind == Kind::Nobody; }
    bool voter() const { return kind == Kind::Voter; }
    bool more() const { return kind == Kind::More; }
    // The face colour by its index.
    int face() const { return theme::person_index(id); }
    bool operator==(const ResultLine &) const = default;
};

// The lines of option `option` with its page of voters; `me` is the user, whose own line reads "Вы".
std::vector<ResultLine> option_lines(const store::Poll &poll, std::size_t option, const VotersPage &page,
                                     std::optional<std::int64_t> me);
// The lines of the results, option by option.
std::vector<ResultLine> result_lines(const store::Poll &poll, const std::vector<VotersPage> &pages,
                                     std::optional<std::int64_t> me);

class PollResults : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by a poll card's results link")
    Q_PROPERTY(QString question READ question CONSTANT)
    // The lines as a list model (role "line"): only the lines in sight are drawn.
    Q_PROPERTY(QObject *lines READ lines_model CONSTANT)

public:
    PollResults(Shell &shell, std::int64_t message, const store::Poll &poll, std::optional<std::int64_t> me,
                QObject *parent = nullptr);

    QString question() const { return poll_.question; }
    QObject *lines_model() { return &lines_; }
    const std::vector<ResultLine> &lines() const { return lines_.rows(); }
    const std::vector<VotersPage> &pages() const { return pages_; }

    // The first page of an option (it replaces what the page held), or the following one (appended).
    void load_voters(std::size_t option);
    // "Показать ещё" of an option, with the cursor its page had when the dialog was drawn.
    Q_INVOKABLE void load_more_voters(int option);
    // An answer for an option's page: the first page replaces, a following one appends the voters not
    // held yet. An option that holds kVotersKept asks for no further page.
    void take(std::size_t option, bool more, std::optional<store::Store::Voters> page);

private:
    void redraw(std::size_t option);

    QPointer<Shell> shell_;
    std::int64_t message_;
    store::Poll poll_;
    std::optional<std::int64_t> me_;
    std::vector<VotersPage> pages_;
    ui::RowModel<ResultLine> lines_;
    // How many lines each option has in `lines_`.
    std::vector<std::size_t> blocks_;
    // The options whose following page is on its way: a second click waits for it, so that no page is
    // appended twice.
    std::set<std::size_t> asking_;
};

// Opens the results of message `message` with its poll as it is now, and starts the first pages.
PollResults *open_results(Shell &shell, std::int64_t message, const store::Poll &poll);

} // namespace wemb::shell::polls
