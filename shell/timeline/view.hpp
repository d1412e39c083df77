// The timeline's entity: one per shell (a child of it), holding the timeline's own state - revealed
// spoilers, the hovered message, the entrance clocks - and the handlers of its rows: hover, selection,
// reply jumps, call-backs, the send menu of messages on their way, clicks on words and the link warning.
#pragma once

#include "model/store.hpp"
#include "shell/ids.hpp"
#include "shell/timeline/bubble.hpp"
#include "shell/timeline/rows.hpp"
#include "shell/timeline/words.hpp"
#include "text/links.hpp"
#include "ui/palette.hpp"
#include "ui/text_pages.hpp"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::timeline {

// The address schemes that a link of a message may open.
bool openable(const QUrl &url);

// The send menu of a timeline message: none for a stored message (its menu belongs to the message
// actions), "Отменить отправку" while it is on its way, "Отправить снова" and "Удалить" once it failed,
// after the reason of the failure when one is known.
namespace pending_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(PendingAction)
// Reason: the failure's line, which does nothing.
enum class PendingAction { Reason, Again, Remove };
Q_ENUM_NS(PendingAction)
} // namespace pending_action
using pending_action::PendingAction;
struct MenuItem {
    PendingAction action = PendingAction::Reason;
    QString text;
    QString icon;
    bool enabled = true;
    bool operator==(const MenuItem &) const = default;
};
std::vector<MenuItem> send_menu(const store::Message &message, const std::optional<QString> &reason = {});

// What the timeline hands to other views; tests set their own.
struct Hooks {
    // Opens an address in the system's browser.
    std::function<void(const QUrl &)> open_url;
    // The join preview of an invitation or a community link; without it such a link opens in the browser.
    std::function<void(const links::Target &)> join;
    // Opens (or creates) the direct chat with a person; the same with the person's page beside it.
    std::function<void(std::int64_t user)> write_to;
    std::function<void(std::int64_t user)> open_person;
    // Calls the chat's peer back; without it a call record offers no call-back.
    std::function<void(const store::Chat &chat, bool video)> start_call;
    // Unix seconds now.
    std::function<std::uint32_t()> now;
};

// The colours of a message's words; `own` for the user's own bubble, whose accent fill needs links of
// more contrast than the page's.
QColor words_link(const theme::Palette &palette, bool own);
WordsStyle words_style(const theme::Palette &palette, bool own);

class TimelineView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each shell has one: Timelines.of(shell)")
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)
    Q_PROPERTY(QString hovered READ hovered_id NOTIFY changed)
    Q_PROPERTY(bool inThread READ in_thread CONSTANT)
    Q_PROPERTY(wemb::ui::TextPages *readerPages READ reader_pages CONSTANT)

public:
    // The parts of a message whose text is drawn: its own words or its forwarded text (QML names them
    // TimelineView.Words and TimelineView.Forward).
    enum class Part { Words, Forward };
    Q_ENUM(Part)

    // The chat's timeline, or the thread column's: the open thread's messages, then its pending sends.
    explicit TimelineView(Shell &shell, bool thread = false);
    ~TimelineView() override;

    // The shell's timeline entity, made on first use; and the thread column's.
    static TimelineView *of(Shell &shell);
    static TimelineView *of_thread(Shell &shell);
    // A bubble of the thread column leaves out the thread row under its message.
    bool in_thread() const { return thread_; }
    // The rows of the thread column.
    std::size_t thread_count() const;
    // The list key of row `index`: "row-<message id>", or "row-<queue key>" for a message on its way.
    Q_INVOKABLE QString key(int index, quint64 revision) const;

    Shell *shell() const;
    quint64 revision() const { return revision_; }
    Hooks hooks;

    // Row `index` of the open chat's timeline.
    std::optional<store::Message> message(std::size_t index) const;
    RowPlan row_plan(std::size_t index) const;
    // How many row plans were made, for the tests that count them.
    mutable std::size_t rows_planned = 0;
    BubblePlan bubble_plan(std::size_t index) const;
    // The plans for QML; `revision` ties the binding to the view's changes.
    Q_INVOKABLE QVariant row(int index, quint64 revision) const;
    Q_INVOKABLE QVariant bubble(int index, quint64 revision) const;
    // The sender's picture of row `index`, through the open chat's (or community's) member list, else the
    // sender's dialog: null while neither knows the sender or the picture is not fetched yet.
    QImage sender_face(std::size_t index) const;
    Q_INVOKABLE QVariant sender_picture(int index, quint64 revision) const;

    // Whether the timeline follows the newest message (the store's flag, which QML cannot read itself).
    Q_INVOKABLE bool following() const;
    // The row that the store placed at the top and nobody has scrolled from yet (the unread line of a chat
    // just opened), for a list made after that placement; -1 for none.
    Q_INVOKABLE int placed_row() const;

    // Spoilers shown for a message, and the click on a range of its words.
    bool revealed(std::int64_t id) const { return revealed_.contains(id); }
    void act_on(const Target &target, std::int64_t id);
    // The plan of words of message `id` with the open chat's mentions and roles and its spoilers' state.
    WordsPlan words_plan(std::int64_t id, const QString &text, const format::Formatting &formatting,
                         const WordsStyle &style, bool pictures = true) const;

    // "Показать ещё" under a cut text (the Part `part` of row `index`): the whole text opens in the reader,
    // which lays out only the pages in sight; a click on one of its ranges acts as on the bubble's words.
    // A number that names no part opens nothing.
    Q_INVOKABLE void read_whole(int index, int part);
    Q_INVOKABLE void reader_clicked(int start);
    // The reader's pages of the whole text, empty while no reader is open.
    ui::TextPages *reader_pages() { return &reader_pages_; }

    // The hovered message: entering a row records it, leaving clears it only when it is still that one.
    std::optional<std::int64_t> hovered;
    // As text (shell/ids.hpp), empty when none; ids of messages on their way (0) are not hovered.
    QString hovered_id() const { return hovered ? view_text(*hovered) : QString(); }
    void hover(std::int64_t id, bool entered);
    Q_INVOKABLE void hover(const QString &id, bool entered);
    // The selection overlay: the message with its album is selected or unselected as one.
    Q_INVOKABLE void pick(int index);
    // The sender's face or name of row `index`: the sender's person page.
    Q_INVOKABLE void open_sender(int index);
    // The reply preview: jumps to the replied message.
    Q_INVOKABLE void jump_to_reply(int index);
    // The call record's button.
    Q_INVOKABLE void call_back(int index);

    // The send menu of row `index` as [{id, action, text, icon, enabled, key}]; the chosen entry's action
    // goes to send_chosen, which runs one of the two actions.
    Q_INVOKABLE QVariantList menu(int index, quint64 revision) const;
    // An entry of the send menu chosen: a PendingAction.
    Q_INVOKABLE void send_chosen(int action, const QString &key);
    Q_INVOKABLE void send_again(const QString &key);
    Q_INVOKABLE void take_back(const QString &key);

    // Follows a link: a link of the service opens its join preview, an http or https address the browser.
    void follow(const std::string &url);
    // The warning before a link whose text differs from its address.
    Q_INVOKABLE void ask_open(const QString &url, const QString &shown);
    // Opens an address in the browser, only when it is http or https.
    Q_INVOKABLE void open_link(const QString &url);

    // Milliseconds since the entrance of the row with this key began (0 the first time it is asked).
    Q_INVOKABLE int entered_for(const QString &key);

Q_SIGNALS:
    void changed();

private:
    void notify();
    void plan_reading();
    RowPlan plan_of(std::size_t index) const;
    void forget_plans();
    // Row `index`: a loaded message in place, else one made into `made`.
    const store::Message *at(std::size_t index, std::optional<store::Message> &made) const;

    QPointer<Shell> shell_;
    bool thread_ = false;
    quint64 revision_ = 0;
    std::set<std::int64_t> revealed_;
    QElapsedTimer clock_;
    std::map<QString, qint64> entrances_;
    std::unique_ptr<QQmlComponent> warning_;
    // The row plans of this revision by row.
    mutable std::unordered_map<std::size_t, RowPlan> planned_;
    mutable quint64 planned_at_ = 0;
    // The album runs found while the rows stay as they are.
    mutable AlbumRuns album_runs_;
    // The whole text the reader shows, while its dialog is open.
    struct Reading {
        std::int64_t id = 0;
        store::Kept<store::WholeText> whole;
        WordsPlan plan;
        quint64 opened = 0;
    };
    std::optional<Reading> reading_;
    ui::TextPages reader_pages_;
    quint64 readings_ = 0;
    std::unique_ptr<QQmlComponent> reader_;
};

// The QML door to the shells' timeline entities.
class Timelines : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::timeline::TimelineView *of(QObject *shell) const;
    Q_INVOKABLE wemb::shell::timeline::TimelineView *thread(QObject *shell) const;
};

} // namespace wemb::shell::timeline
