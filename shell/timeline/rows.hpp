// The timeline's rows as pure plans: what one index of the open chat becomes (nothing, a bubble, a
// service line or a call record), the day separator and the unread divider above it, how close it sits
// to the row above, and whether it rises into place. The view draws a plan and decides nothing.
#pragma once

#include "model/lists.hpp"
#include "shell/ids.hpp"
#include "text/phrases.hpp"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace wemb::shell::timeline {

// The album runs that plans found, kept while the rows stay as they are: each run's first row and the
// furthest row known to be in it. A row deep in a long run finds its run's start here instead of walking
// back over the whole run.
class AlbumRuns {
public:
    // The first row of the known run that holds `row`.
    std::optional<std::size_t> first_of(std::size_t row) const;
    void seen(std::size_t first, std::size_t row);
    void forget() { runs_.clear(); }

private:
    std::map<std::size_t, std::size_t> runs_;
};

// What a row reads of the store: its lists, the chat the rows are of, the unread mark and the time now;
// and where the album runs start, when the caller keeps them.
struct Sources {
    const store::Lists &lists;
    std::optional<std::int64_t> open_chat;
    std::optional<std::int64_t> unread_mark;
    // Unix seconds and the local date and time of now.
    std::uint32_t now = 0;
    text::LocalTime local_now;
    AlbumRuns *runs = nullptr;
};

struct RowPlan {
    Q_GADGET
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(bool isEmpty READ is_empty)
    Q_PROPERTY(bool isBubble READ is_bubble)
    Q_PROPERTY(bool isCall READ is_call)
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString day MEMBER day)
    Q_PROPERTY(bool unread MEMBER unread)
    Q_PROPERTY(bool joinedAbove MEMBER joined_above)
    Q_PROPERTY(bool joinedBelow MEMBER joined_below)
    Q_PROPERTY(int top MEMBER top)
    Q_PROPERTY(bool mine MEMBER mine)
    Q_PROPERTY(bool read MEMBER read)
    Q_PROPERTY(bool showSender MEMBER show_sender)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString clock MEMBER clock)
    Q_PROPERTY(bool video MEMBER video)
    Q_PROPERTY(bool danger MEMBER danger)
    Q_PROPERTY(QString callBack MEMBER call_back)
    Q_PROPERTY(bool enter MEMBER enter)
    Q_PROPERTY(QString enterKey MEMBER enter_key)

public:
    enum Kind { Empty, Bubble, Service, Call };
    Q_ENUM(Kind)

    int kind = Empty;
    qint64 id = 0;
    // The day separator's title; empty when the row has none.
    QString day;
    bool unread = false;
    // Grouping with the neighbours; above counts only without the unread divider between them.
    bool joined_above = false;
    bool joined_below = false;
    // Padding above the row: 2 px inside a group, 8 px otherwise.
    int top = 8;
    bool mine = false;
    bool read = false;
    bool show_sender = false;
    // A service line's text, or a call record's line.
    QString line;
    // A call record's time, its video flag, its danger colour and its call-back text (empty: no button).
    QString clock;
    bool video = false;
    bool danger = false;
    QString call_back;
    // Whether the row fades and rises into place, and the key that keeps its progress across redraws.
    bool enter = false;
    QString enter_key;

    QString id_text() const { return view_text(id); }
    bool is_empty() const { return kind == Empty; }
    bool is_bubble() const { return kind == Bubble; }
    bool is_call() const { return kind == Call; }
    bool operator==(const RowPlan &) const = default;
};

// Whether two neighbouring messages form one group: same sender, neither a service message, at most
// 299 seconds apart (a later one dated earlier counts as 0) on the same local day.
bool grouped(const store::Message &earlier, const store::Message &later);

// The plan of row `index`.
RowPlan plan_row(const Sources &sources, std::size_t index);

// The chat a call record calls back: the open chat when it is a direct chat with a peer that is neither
// the saved chat nor blocked.
std::optional<store::Chat> call_target(const store::Lists &lists, std::optional<std::int64_t> open_chat);

} // namespace wemb::shell::timeline
