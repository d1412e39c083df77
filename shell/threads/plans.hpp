// The side columns beside a chat as pure plans: the open thread, the chat's threads, the search in the
// chat and its highlighted words, the shared media with its tiles and rows, the pin choices, the unpin
// question and the readers' title. The views draw a plan and decide nothing.
#pragma once

#include "model/rows.hpp"
#include "model/store_ops.hpp"
#include "model/store_pins.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/ids.hpp"
#include "text/phrases.hpp"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell::threads {

// --- Threads ---------------------------------------------------------------------------------------

// The title a new thread starts with: the first non-blank line of the root's text, trimmed and cut to
// 40 characters (an ellipsis after a longer one), else "Ветка".
QString default_title(const QString &text);

// Rights of a community section that the thread column reads.
inline constexpr std::int64_t kSendInThreads = wemb_proto::rules::rights::kWriteInThreads;
inline constexpr std::int64_t kManageThreads = wemb_proto::rules::rights::kManageMessages;
inline constexpr std::int64_t kAdministrator = wemb_proto::rules::rights::kAdministrator;
// Whether a thread takes the user's messages: sending in threads (or being an administrator), and for a
// locked thread also managing threads.
bool may_write(std::int64_t rights, bool locked);

struct ThreadPlan {
    Q_GADGET
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool follow MEMBER follow)
    Q_PROPERTY(QString followLabel MEMBER follow_label)
    Q_PROPERTY(bool following MEMBER following)
    Q_PROPERTY(int state MEMBER state)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(bool divider MEMBER divider)
    Q_PROPERTY(QString empty MEMBER empty)
    Q_PROPERTY(bool composer MEMBER composer)
    Q_PROPERTY(bool rulesBar MEMBER rules_bar)
    Q_PROPERTY(bool note MEMBER note)
    Q_PROPERTY(bool failed READ failed)
    Q_PROPERTY(bool messages READ messages)

public:
    // What the message area shows: a failure with its retry, the loading line, or the messages.
    enum State { Failed, Loading, Messages };
    Q_ENUM(State)

    bool present = false;
    QString title;
    QString subtitle;
    bool follow = false;
    QString follow_label;
    bool following = false;
    int state = Loading;
    QString status;
    // The loaded messages and then the pending ones.
    int count = 0;
    // The first message is the root: a divider follows it.
    bool divider = false;
    // The empty-state text under the messages; empty when there is none.
    QString empty;
    bool composer = false;
    // The user may write here once the community's rules are accepted: their bar in the field's place.
    bool rules_bar = false;
    bool note = false;
    bool failed() const { return state == Failed; }
    bool messages() const { return state == Messages; }
    bool operator==(const ThreadPlan &) const = default;
};

// What the thread column reads: the open thread, its pending sends and the section it belongs to.
struct ThreadSources {
    const wemb::threads::Open *open = nullptr;
    std::size_t pending = 0;
    // The open community's section of the thread's chat, when there is one.
    const store::Section *section = nullptr;
    // The community's rules wait for the user to accept them.
    bool rules = false;
};
ThreadPlan plan_thread(const ThreadSources &in);

// The open community's rules that the user has yet to accept before writing in its channel `chat`;
// none without rules, once they are accepted, or for a chat that is no channel of it.
std::optional<QString> rules_to_accept(const std::optional<store::Community> &community, std::int64_t chat);

// Whether a chat is a feed channel of the open community (its threads carry comments).
bool comments_in(const std::optional<store::Community> &community, std::int64_t chat);

struct ThreadsPlan {
    Q_GADGET
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(bool archived MEMBER archived)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QString footer MEMBER footer)

public:
    bool present = false;
    bool archived = false;
    // The status text in place of the entries; empty when the entries show.
    QString status;
    int count = 0;
    // The line under a list that shows fewer threads than the server listed; empty otherwise.
    QString footer;
    bool operator==(const ThreadsPlan &) const = default;
};
ThreadsPlan plan_threads(const std::optional<wemb::threads::List> &list);

struct ThreadEntry {
    Q_GADGET
    Q_PROPERTY(QString root READ root_text)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool locked MEMBER locked)
    Q_PROPERTY(QString unread MEMBER unread)
    Q_PROPERTY(QString last MEMBER last)
    Q_PROPERTY(QString counts MEMBER counts)

public:
    qint64 root = 0;
    QString root_text() const { return view_text(root); }
    QString title;
    QString label;
    bool locked = false;
    // The unread badge's number; empty for none.
    QString unread;
    // "Имя: текст" of the last message; empty when there is none.
    QString last;
    // "3 сообщения · 14:05".
    QString counts;
    bool operator==(const ThreadEntry &) const = default;
};
ThreadEntry plan_entry(const wemb::threads::Summary &summary, const std::optional<store::Message> &last,
                       std::optional<std::int64_t> me, const text::LocalTime &now);

// --- Search in a chat ------------------------------------------------------------------------------

// The byte ranges [start, end) of the needle's matches in the text, compared in lower case character by
// character; matches do not overlap. The needle is trimmed first; an empty one matches nothing.
std::vector<std::pair<int, int>> matches(const QString &text, const QString &needle);

struct SearchPlan {
    Q_GADGET
    Q_PROPERTY(int state MEMBER state)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString countLine MEMBER count_line)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(bool more MEMBER more)
    Q_PROPERTY(QString moreLabel MEMBER more_label)
    Q_PROPERTY(bool moreEnabled MEMBER more_enabled)
    Q_PROPERTY(bool hits READ hits)
    Q_PROPERTY(bool failed READ failed)

public:
    enum State { Hits, Loading, Failed, Nothing, Hint };
    Q_ENUM(State)

    int state = Hint;
    QString status;
    QString count_line;
    int count = 0;
    bool more = false;
    QString more_label;
    bool more_enabled = false;
    bool hits() const { return state == Hits; }
    bool failed() const { return state == Failed; }
    bool operator==(const SearchPlan &) const = default;
};
// The in-chat results, used only when they belong to the open chat.
SearchPlan plan_search(const std::optional<store::Found> &found, std::int64_t chat);

struct HitPlan {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString time MEMBER time)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QList<QPair<int, int>> marks MEMBER marks)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    QString name;
    QString time;
    // The text, or "Вложение" for a message without one.
    QString text;
    QString label;
    // The highlighted byte ranges of `text`, as (start, length).
    QList<QPair<int, int>> marks;
    bool operator==(const HitPlan &) const = default;
};
HitPlan plan_hit(const store::Hit &hit, const QString &query, const text::LocalTime &now);

// --- Shared media ------------------------------------------------------------------------------------

// The kinds of the shared column (QML names them SharedKind.Media and so on).
namespace shared_kind_qml {
Q_NAMESPACE
QML_NAMED_ELEMENT(SharedKind)
enum class SharedKind { Media, Files, Voice, Links };
Q_ENUM_NS(SharedKind)
} // namespace shared_kind_qml
using shared_kind_qml::SharedKind;

// The kinds in the order of their tabs; `key` is the store's word for the kind and names the tab.
struct Kind {
    SharedKind kind;
    const char *key;
    const char *label;
    const char *icon;
    const char *empty;
};
const std::vector<Kind> &kinds();
const Kind &kind_of(SharedKind kind);

struct SharedPlan {
    Q_GADGET
    Q_PROPERTY(QString closeLabel MEMBER close_label)
    Q_PROPERTY(QString closeIcon MEMBER close_icon)
    Q_PROPERTY(int state MEMBER state)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool grid MEMBER grid)
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(bool more MEMBER more)
    Q_PROPERTY(QString moreLabel MEMBER more_label)
    Q_PROPERTY(bool items READ items)
    Q_PROPERTY(bool failed READ failed)

public:
    enum State { Loading, Failed, Empty, Items };
    Q_ENUM(State)

    QString close_label;
    QString close_icon;
    int state = Loading;
    QString status;
    bool grid = false;
    // The shown items (messages with an id).
    int count = 0;
    bool more = false;
    QString more_label;
    bool items() const { return state == Items; }
    bool failed() const { return state == Failed; }
    bool operator==(const SharedPlan &) const = default;
};
SharedPlan plan_shared(const std::optional<store::Shared> &shared, std::int64_t chat, SharedKind kind,
                       bool profile_open);
// The column's item at `index` in store order, when the store holds the chat's items of that kind.
const store::Message *shown_item(const std::optional<store::Shared> &shared, std::int64_t chat,
                                 SharedKind kind, std::size_t index);
// Whether the store's shared items are the chat's items of that kind.
bool shared_of(const std::optional<store::Shared> &shared, std::int64_t chat, SharedKind kind);

struct TabPlan {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(wemb::shell::threads::SharedKind kind MEMBER kind)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    QString key;
    SharedKind kind = SharedKind::Media;
    QString label;
    QString icon;
    bool selected = false;
};

// A video's length as minutes and two-digit seconds, rounded to the second; negative counts as 0.
QString duration(double seconds);

struct SharedItem {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString photo MEMBER photo)
    Q_PROPERTY(bool video MEMBER video)
    Q_PROPERTY(QString duration MEMBER duration)
    Q_PROPERTY(int card MEMBER card)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString day MEMBER day)
    Q_PROPERTY(bool link READ link)
    Q_PROPERTY(bool line READ line)
    Q_PROPERTY(bool voice READ voice)

public:
    // A row's card: the link preview, a bare link line, a voice message or a file.
    enum Card { LinkCard, LinkLine, Voice, File };
    Q_ENUM(Card)

    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // A tile: the photo's picture key, or a video mark with its length.
    QString photo;
    bool video = false;
    QString duration;
    // A row.
    int card = File;
    QString title;
    QString detail;
    QString url;
    QString label;
    QString day;
    bool link() const { return card == LinkCard || card == LinkLine; }
    bool line() const { return card == LinkLine; }
    bool voice() const { return card == Voice; }
    bool operator==(const SharedItem &) const = default;
};
SharedItem plan_item(const store::Message &message, const text::LocalTime &now);

// The address of a message's first link: the one with the smallest start offset; empty without one.
QString first_link(const store::Message &message);

// --- Pins and readers --------------------------------------------------------------------------------

struct PinChoice {
    QString label;
    store::PinHow how = store::PinHow::Everyone;
    bool main = false;
    bool operator==(const PinChoice &) const = default;
};
// The pin dialog's choices for a chat that is not the saved one: in a group pinning quietly or for
// everyone; in a direct chat pinning for oneself and, unless the person is blocked, for both.
std::vector<PinChoice> pin_choices(const store::Chat &chat);
// The unpin question's description; empty for the saved chat.
QString unpin_text(bool group, bool saved);

// The readers popup's title for a loaded list of `count` people, or for none yet.
QString readers_title(std::optional<std::size_t> count);

// "Показаны 200 из 10000" under a list that shows `shown` of the `listed` a server sent; empty when it
// shows them all.
QString shown_of(std::size_t shown, std::size_t listed);

} // namespace wemb::shell::threads
