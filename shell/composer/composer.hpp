// The composer of the chat column: its target (a reply, an edit), the mention being typed and the picked
// ones, the attachment tray, and sending; and its rules: the "@" mention being typed, the text a picked
// candidate puts in, the typing report's pace, the formatting wrap and the message that Up starts editing.
#pragma once

#include "model/rows.hpp"
#include "model/rows_helpers.hpp"
#include "shell/shell.hpp"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace wemb::shell::composer {

// The longest query after an at sign, in characters.
inline constexpr int kMentionQuery = 32;
// At most one typing report per this long per chat.
inline constexpr auto kTypingPace = std::chrono::seconds(4);
// How long typing pauses before the composer's text is kept as the chat's draft.
inline constexpr auto kDraftPause = std::chrono::milliseconds(800);

// The mention the cursor stands in: an "@" at the start or after white space, then word characters up
// to the cursor (at most 32 characters). Positions in UTF-16 units.
std::optional<MentionQuery> detect_mention(const QString &text, int cursor);

// What a picked candidate puts in: "@" and the role's name for a role, "@" and the user name when
// there is one, else the display name alone.
QString mention_text(const store::Member &member);

// Whether a change in `chat` at `now` sends a typing report, given the last report's mark.
bool typing_due(const std::optional<live::Mine> &mark, std::int64_t chat, store::Instant now);

// The text with [start, end) wrapped in the marker on both sides; none for an empty selection or one
// whose ends split a character.
std::optional<QString> wrapped(const QString &text, int start, int end, const QString &marker);

// Whether the words of one's own message are one's own to change: not a service record's, a poll's, a
// sticker's emoji nor a forwarded message's, which the server refuses to change.
bool editable(const store::Message &message);

// The newest message of the timeline that Up edits: the user's own, sent (id not 0), editable and with
// text.
const store::Message *last_editable(const std::vector<store::Message> &messages, std::int64_t me);

// The strip of what the next send replies to, quotes or edits: over the chat's composer, and over the
// thread column's for a reply there.
struct ComposingPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString preview MEMBER preview)

public:
    bool shown = false;
    QString title;
    QString preview;
};
ComposingPlan composing_plan(const Composing &target);

// The composer's entity, one per shell, made when the shell is assembled: it follows the composer
// input's changes and Enter.
class Composer : public QObject, public ComposerPresence {
    Q_OBJECT
    // Anonymous: the chat column's Composer view has the name; QML reaches this through ComposerOf.of.
    QML_ANONYMOUS

public:
    explicit Composer(Shell &shell);
    static Composer &of(Shell &shell);

    const Composing &composing() const override { return composing_; }
    Composing &composing() { return composing_; }
    void set_composing(Composing target) override;
    void cancel_composing() override;
    const std::optional<MentionQuery> &mention_query() const { return mention_query_; }
    const std::vector<store::Member> &mention_matches() const { return mention_matches_; }
    // The row of the mention list that Enter and Tab take.
    std::size_t mention_highlight() const { return mention_highlight_; }
    std::vector<Picked> &picked_mentions() override { return picked_mentions_; }
    std::vector<attach::Prepared> &tray() { return tray_; }
    bool tray_empty() const override { return tray_.empty(); }

    void composer_event(bool enter, bool shift);
    Q_INVOKABLE void pick_mention(int index);
    // The pointer over a row of the list highlights it, as the arrow keys do.
    Q_INVOKABLE void highlight_mention(int index);
    void end_mention() override;
    // The keys of the composer while the mention list is open: Up and Down move its highlight (round
    // from one end to the other), Enter and Tab take the highlighted row, Escape closes it. Up in an
    // empty composer edits the last message. False leaves the key to the input.
    bool step_mention(int step);
    bool take_mention();
    bool close_mention();
    bool edit_last();
    bool wrap_selection(const QString &marker);
    // Sends what the composer holds into the chat (silent: "Отправить без звука").
    void send_with(qint64 chat, bool silent) override;
    // The chat is left: a text the shell put in itself is kept as the draft, then the target, the
    // mentions and the tray go.
    void leave_chat() override;
    // Keeps the open chat's text as its draft now, where it differs from the kept one (it is kept once
    // typing pauses otherwise).
    void keep_draft();

    // --- The attachment tray (tray.cpp) ------------------------------------------------------------
    // Takes files in like the user attached them: each prepared file joins the tray (at most 10).
    void attach(QStringList paths);
    // The files prepared off the UI thread as attach prepares them; `done` has them on the UI thread, unless
    // the composer is gone by then.
    void prepare(QStringList paths, std::function<void(ShellContext::Prepared)> done);
    void take_prepared(ShellContext::Prepared prepared);
    // The file chooser's paths go to attach; a pasted picture is prepared as a photo; a tray item's
    // remove control takes it out (a position no longer in the tray is ignored).
    void choose_files();
    void attach_urls(const QList<QUrl> &urls);
    void pasted(const QByteArray &bytes);
    void remove_tray(int index);
    static constexpr std::size_t kTraySize = 10;

private:
    void draft_and_typing(std::int64_t chat, bool blank);
    void detect_mention();
    void follow_mention(std::int64_t chat, QString query);

    Shell &shell_;
    TextInput &input_;
    std::unique_ptr<store::Task> mention_search_;
    std::optional<MentionQuery> mention_query_;
    std::vector<store::Member> mention_matches_;
    std::size_t mention_highlight_ = 0;
    std::vector<Picked> picked_mentions_;
    Composing composing_;
    std::vector<attach::Prepared> tray_;
    QTimer draft_pause_;
    // Answers from other threads reach the composer through this task's guard, and stop with it.
    store::Task life_;
};

// The QML door to the shells' composers.
class ComposerDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ComposerOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::composer::Composer *of(QObject *shell) const;
};

} // namespace wemb::shell::composer
