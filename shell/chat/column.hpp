// The chat column's rules, each a pure function of the store's rows: who may write and why not, which
// strip stands at the bottom, the empty state, the pinned bar, the floating buttons, the header's title
// and buttons, the composer's controls and the strips above it.
#pragma once

#include "model/lists.hpp"
#include "model/rows.hpp"
#include "model/store_ops.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::chat {

// Why the user may not write in a chat, and when that ends (Unix seconds), if it does.
struct Restriction {
    QString text;
    std::optional<std::uint32_t> until;
    bool operator==(const Restriction &) const = default;
};

// Restrictions apply to groups only: without the right to write only admins write, and an admin may
// forbid one member to write, for good or until a time.
std::optional<Restriction> restriction(const store::Chat *row, const text::LocalTime &now);

// What stands under the message list, the first that applies.
enum class Strip { Selection, Blocked, Rules, Composer, ReadOnly };

// The column's facts, in the order the column works them out.
struct ColumnPlan {
    Q_GADGET
    QML_VALUE_TYPE(chatColumnPlan)
    Q_PROPERTY(bool hasChat MEMBER has_chat)
    Q_PROPERTY(bool hasSection MEMBER has_section)
    Q_PROPERTY(bool feed MEMBER feed)
    Q_PROPERTY(bool empty MEMBER empty)
    Q_PROPERTY(bool coming MEMBER coming)
    Q_PROPERTY(bool busy MEMBER busy)
    Q_PROPERTY(bool mayWrite MEMBER may_write)
    Q_PROPERTY(int strip MEMBER strip)
    Q_PROPERTY(QString rules MEMBER rules)
    Q_PROPERTY(QString readOnly MEMBER read_only)
    Q_PROPERTY(QString sectionName MEMBER section_name)
    Q_PROPERTY(QString topic MEMBER topic)

public:
    bool has_chat = false;
    bool has_section = false;
    bool feed = false;
    bool empty = false;
    // The chat's history is still on its way: the rows in the store are another chat's.
    bool coming = false;
    // While it comes: the wait is long enough for the busy mark (before that the body draws nothing).
    bool busy = false;
    std::optional<Restriction> restriction;
    bool may_write = true;
    // A `Strip`.
    int strip = int(Strip::Composer);
    // The rules to accept (when the strip is the rules bar, or the read-only bar stands in its place).
    QString rules;
    // The read-only bar's text.
    QString read_only;
    QString section_name;
    QString topic;
};

struct ColumnInput {
    const store::Chat *chat = nullptr;
    const store::Section *section = nullptr;
    // The community open in the store, when there is one.
    const store::Community *community = nullptr;
    // The open timeline's chat and whether it holds nothing (no message, no send of the chat queued
    // outside a thread).
    bool timeline_empty = false;
    bool selecting = false;
    // Whether the open timeline is still another chat's while this one's history comes, and whether it
    // has come for long enough to show that.
    bool history_coming = false;
    bool busy = true;
};
ColumnPlan column_plan(const ColumnInput &in, const text::LocalTime &now);

// Whether the open timeline is this chat's and holds nothing: no message and no queued send outside a
// thread.
bool timeline_empty(const store::Lists &lists, std::int64_t chat);

// The pinned bar: which pin it shows, its title, preview and unpin button.
struct PinPlan {
    Q_GADGET
    QML_VALUE_TYPE(pinPlan)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString preview MEMBER preview)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool unpin MEMBER unpin)

public:
    bool shown = false;
    std::int64_t message = 0;
    QString title;
    QString preview;
    QString label;
    bool unpin = false;
};
PinPlan pin_plan(const store::Chat &row, const std::optional<store::Pins> &pins);
// A pin's text on one line: the pieces between line breaks, blanks dropped, joined by one space.
QString pin_preview(const QString &text);

// The floating buttons over the list.
struct JumpPlan {
    Q_GADGET
    QML_VALUE_TYPE(jumpPlan)
    Q_PROPERTY(bool down MEMBER down)
    Q_PROPERTY(QString downLabel MEMBER down_label)
    Q_PROPERTY(qint64 unread MEMBER unread)
    Q_PROPERTY(bool mention MEMBER mention)
    Q_PROPERTY(QString mentionLabel MEMBER mention_label)
    Q_PROPERTY(qint64 mentions MEMBER mentions)

public:
    bool down = false;
    QString down_label;
    qint64 unread = 0;
    bool mention = false;
    QString mention_label;
    qint64 mentions = 0;
};
// The mentions still to visit: the cursor's queue while it was built for the row's current count,
// else the row's count.
std::int64_t mentions_left(const store::Chat &row, const std::optional<store::Store::MentionCache> &cursor);
JumpPlan jump_plan(const store::Chat *row, bool away,
                   const std::optional<store::Store::MentionCache> &cursor);

// The chat header.
struct HeaderPlan {
    Q_GADGET
    QML_VALUE_TYPE(headerPlan)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool typing MEMBER typing)
    Q_PROPERTY(bool accent MEMBER accent)
    Q_PROPERTY(bool clickable MEMBER clickable)
    Q_PROPERTY(bool saved MEMBER saved)
    Q_PROPERTY(int colorFace READ color_face)
    Q_PROPERTY(Calls calls MEMBER calls)
    Q_PROPERTY(bool shared MEMBER shared)
    Q_PROPERTY(bool sharedOpen MEMBER shared_open)
    Q_PROPERTY(QString sharedLabel MEMBER shared_label)
    Q_PROPERTY(bool members MEMBER members)
    Q_PROPERTY(Menu menu MEMBER menu)
    Q_PROPERTY(QString menuLabel MEMBER menu_label)
    Q_PROPERTY(bool searchOpen MEMBER search_open)
    Q_PROPERTY(QString searchLabel MEMBER search_label)

public:
    enum Calls { NoCalls, GroupVideo, PeerCalls };
    Q_ENUM(Calls)
    // The group's own menu, the chat's menu, or no menu button.
    enum Menu { NoMenu, GroupMenu, PeerMenu };
    Q_ENUM(Menu)
    QString title;
    QString subtitle;
    bool typing = false;
    bool accent = false;
    bool clickable = false;
    bool saved = false;
    qint64 color_key = 0;
    // The face colour of the key by its index: the key itself would round above 2^53 in a view.
    int color_face() const;
    Calls calls = NoCalls;
    bool shared = false;
    bool shared_open = false;
    QString shared_label;
    bool members = false;
    Menu menu = NoMenu;
    QString menu_label;
    bool search_open = false;
    QString search_label;
};
namespace header_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::chat::HeaderPlan)
QML_NAMED_ELEMENT(HeaderPlan)
} // namespace header_plan_qml
struct HeaderInput {
    std::optional<QString> typing;
    bool show_members = false;
    bool calls_available = false;
    // A group's video chat can be entered.
    bool rooms_available = false;
    bool shared_open = false;
    bool search_open = false;
};
HeaderPlan header_plan(const store::Chat &row, const HeaderInput &in, const text::LocalTime &now);
// The search button's label: "Закрыть поиск" open, "Найти в чате" closed.
QString search_label(bool open);

// The composer bar's controls.
struct ComposerPlan {
    Q_GADGET
    QML_VALUE_TYPE(composerPlan)
    Q_PROPERTY(bool hasContent MEMBER has_content)
    Q_PROPERTY(bool editing MEMBER editing)
    Q_PROPERTY(bool silentAllowed MEMBER silent_allowed)
    Q_PROPERTY(bool scheduleAllowed MEMBER schedule_allowed)
    Q_PROPERTY(bool saved MEMBER saved)
    Q_PROPERTY(bool recordingHere MEMBER recording_here)
    Q_PROPERTY(bool poll MEMBER poll)
    Q_PROPERTY(bool stickers MEMBER stickers)
    Q_PROPERTY(bool counter MEMBER counter)
    Q_PROPERTY(QString counterText MEMBER counter_text)
    Q_PROPERTY(bool send MEMBER send)
    Q_PROPERTY(bool record MEMBER record)
    Q_PROPERTY(bool menu MEMBER menu)
    Q_PROPERTY(double fillStiffness MEMBER fill_stiffness)
    Q_PROPERTY(double fillDamping MEMBER fill_damping)

public:
    bool has_content = false;
    bool editing = false;
    bool silent_allowed = false;
    bool schedule_allowed = false;
    std::uint32_t waiting = 0;
    bool saved = false;
    bool recording_here = false;
    bool poll = false;
    bool stickers = false;
    bool counter = false;
    QString counter_text;
    bool send = false;
    bool record = false;
    // The send button has the send menu.
    bool menu = false;
    // The send fill's spring: lively with motion, settled at once without.
    double fill_stiffness = 420;
    double fill_damping = 30;
};
struct ComposerInput {
    QString text;
    std::size_t tray = 0;
    bool editing = false;
    const store::Chat *row = nullptr;
    const store::Connection *connection = nullptr;
    // The chat a voice message is being recorded for.
    std::optional<std::int64_t> recording;
    std::int64_t chat = 0;
    bool motion = true;
};
ComposerPlan composer_plan(const ComposerInput &in);
// The send fill at spring value p: its side (26 px at rest, 32 with content, up to 33.2 overshooting)
// and the opacity of its colours.
double fill_side(double p);
double fill_alpha(double p);

// One row of the mention panel.
struct MentionRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int face READ face)
    Q_PROPERTY(bool role MEMBER role)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString second MEMBER second)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int color MEMBER color)
    Q_PROPERTY(QString account MEMBER account)
    Q_PROPERTY(QColor dot MEMBER dot)
    Q_PROPERTY(bool highlighted MEMBER highlighted)

public:
    QString key;
    qint64 id = 0;
    bool role = false;
    QString name;
    QString second;
    QString label;
    // A role's colour index (0..6) in the open community, else -1.
    int color = -1;
    QString account;
    // The role's dot in the theme in force.
    QColor dot;
    // The row Enter and Tab take.
    bool highlighted = false;
    // A person's face colour by its index.
    int face() const;
};
std::vector<MentionRow> mention_rows(const std::vector<store::Member> &matches,
                                     const store::Community *community);

// The link strip: the preview card of the link being written, when it is this chat's, not dismissed
// and fetched.
struct LinkPlan {
    Q_GADGET
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString first MEMBER first)
    Q_PROPERTY(QString title MEMBER title)

public:
    bool shown = false;
    QString first;
    QString title;
};
LinkPlan link_plan(const std::optional<store::ComposerLink> &link, std::int64_t chat);

// The rules text as its lines: split at line feeds, a carriage return before one dropped; at most
// kRulesLines of them, each cut to the timeline's bound of characters, and after them the cut mark.
inline constexpr qsizetype kRulesLines = 1000;
QStringList rules_lines(const QString &rules);

// The empty state's card: picture (an icon or a scene), title and text.
struct EmptyPlan {
    Q_GADGET
    QML_VALUE_TYPE(emptyPlan)
    Q_PROPERTY(QString scene MEMBER scene)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString text MEMBER text)

public:
    // "" for the section's hash icon, else "hello" or "saved".
    QString scene;
    QString title;
    QString text;
};
EmptyPlan empty_plan(const store::Chat *row);

} // namespace wemb::shell::chat
