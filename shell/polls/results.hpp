// The results dialog of a poll that shows its voters: one page of voters per option, loaded page by
// page, over the poll as it was when the dialog opened.
#pragma once

#include "model/store.hpp"
#include "shell/ids.hpp"
#include "ui/entity.hpp"
#include "ui/palette.hpp"

#include <QPointer>
#include <QString>
#include <QVariantList>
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

// One voter row of a section.
struct VoterPlan {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(int face READ face)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString label MEMBER label)
public:
    qint64 id = 0;
    QString name;
    QString label;
    // The face colour by its index.
    QString id_text() const { return view_text(id); }
    int face() const { return theme::person_index(id); }
};

// One option's section.
struct SectionPlan {
    Q_GADGET
    Q_PROPERTY(int option MEMBER option)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(bool nobody MEMBER nobody)
    Q_PROPERTY(QVariantList voters MEMBER voters)
    Q_PROPERTY(bool more MEMBER more)
public:
    int option = 0;
    QString text;
    QString count;
    bool nobody = false;
    QVariantList voters;
    bool more = false;
};

class PollResults : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by a poll card's results link")
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)

public:
    PollResults(Shell &shell, std::int64_t message, const store::Poll &poll, std::optional<std::int64_t> me,
                QObject *parent = nullptr);

    QString question() const { return poll_.question; }
    QVariantList sections() const;
    const std::vector<VotersPage> &pages() const { return pages_; }

    // The first page of an option (it replaces what the page held), or the following one (appended).
    void load_voters(std::size_t option);
    // "Показать ещё" of an option, with the cursor its page had when the dialog was drawn.
    Q_INVOKABLE void load_more_voters(int option);
    // An answer for an option's page: the first page replaces, a following one appends.
    void take(std::size_t option, bool more, std::optional<store::Store::Voters> page);

private:
    QPointer<Shell> shell_;
    std::int64_t message_;
    store::Poll poll_;
    std::optional<std::int64_t> me_;
    std::vector<VotersPage> pages_;
    // The options whose following page is on its way: a second click waits for it, so that no page is
    // appended twice.
    std::set<std::size_t> asking_;
};

// Opens the results of message `message` with its poll as it is now, and starts the first pages.
PollResults *open_results(Shell &shell, std::int64_t message, const store::Poll &poll);

} // namespace wemb::shell::polls
