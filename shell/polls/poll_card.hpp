// The poll card of a message bubble: its plan (title, question, option rows with marks, percents and
// bars, explanation, votes line, vote button and results link), and the shell's poll entity, which
// keeps the pending choices of multiple-choice polls, votes and opens the results.
#pragma once

#include "model/store.hpp"
#include "shell/ids.hpp"
#include "ui/entity.hpp"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <set>
#include <unordered_map>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::polls {

namespace status_tone {
Q_NAMESPACE
QML_NAMED_ELEMENT(PollStatus)
// The palette role of an option's status icon.
enum class Tone { Accent, Success, Danger };
Q_ENUM_NS(Tone)
} // namespace status_tone

// One option row of the card.
struct OptionPlan {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString mark MEMBER mark)
    Q_PROPERTY(bool markAccent MEMBER mark_accent)
    Q_PROPERTY(QString percent MEMBER percent)
    Q_PROPERTY(int share MEMBER share)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(wemb::shell::polls::status_tone::Tone statusTone MEMBER status_tone)
    Q_PROPERTY(bool bar MEMBER bar)
    Q_PROPERTY(bool barAccent MEMBER bar_accent)
public:
    QString id;
    QString text;
    QString label;
    // While voting: the mark icon, in the accent colour when it is picked.
    QString mark;
    bool mark_accent = false;
    // The results: "34%" (empty when they are not visible), the bar's share, the status icon.
    QString percent;
    int share = 0;
    QString status;
    status_tone::Tone status_tone = status_tone::Tone::Accent;
    bool bar = false;
    bool bar_accent = false;
    bool operator==(const OptionPlan &) const = default;
};

struct CardPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString question MEMBER question)
    Q_PROPERTY(bool voting MEMBER voting)
    Q_PROPERTY(QVariantList options READ option_list)
    Q_PROPERTY(QString more MEMBER more)
    Q_PROPERTY(QString explanation MEMBER explanation)
    Q_PROPERTY(QString votes MEMBER votes)
    Q_PROPERTY(bool voteButton MEMBER vote_button)
    Q_PROPERTY(bool voteEnabled MEMBER vote_enabled)
    Q_PROPERTY(bool results MEMBER results)
public:
    bool shown = false;
    qint64 id = 0;
    QString title;
    QString question;
    bool voting = false;
    std::vector<OptionPlan> options;
    // The mark of the options beyond those shown ("Ещё 5 вариантов"); empty when all are shown.
    QString more;
    QString explanation;
    QString votes;
    bool vote_button = false;
    bool vote_enabled = false;
    bool results = false;
    QVariantList option_list() const;
    QString id_text() const { return view_text(id); }
};

using Choice = std::set<std::size_t>;

// The card of message `id` carrying `poll`, with the pending choice of a multiple-choice poll.
CardPlan card_plan(std::int64_t id, const store::Poll &poll, const Choice *choice);
// The vote's options as sent: the indices in ascending order that fit a 32-bit integer.
std::vector<std::int32_t> vote_options(const Choice &choice);

// The shell's poll views.
class Polls : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each shell has one: PollsOf.of(shell)")

public:
    explicit Polls(Shell &shell);
    static Polls &of(Shell &shell);

    // The pending choices: message id to the picked options of a multiple-choice poll not yet voted.
    std::unordered_map<std::int64_t, Choice> poll_choices;

    // The card of a message's poll, with this view's pending choice.
    QVariant card(const store::Message &message) const;
    // A click on an option row: a multiple-choice poll picks or unpicks it, a single-choice one votes.
    void pick(const store::Message &message, int option);
    // "Проголосовать": the pending choice goes.
    void vote_choice(std::int64_t message);
    // "Результаты".
    void show_results(const store::Message &message);
    // Sends the vote; an empty choice takes it back.
    void vote(std::int64_t message, const Choice &choice);
    void show_poll_results(std::int64_t message, const store::Poll &poll);

private:
    QPointer<Shell> shell_;
};

// The QML door to the shells' poll entities.
class PollsOf : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::polls::Polls *of(QObject *shell) const;
};

} // namespace wemb::shell::polls
