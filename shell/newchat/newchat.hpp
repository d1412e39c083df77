// The new-chat dialog's person step: the search field, the people the user already knows merged with the
// server's people search (300 ms after the last keystroke, from two characters on), and a click on a
// person that opens the direct chat with them, made first when there is none. One state entity per open
// dialog; it goes with the dialog.
#pragma once

#include "model/rows.hpp"
#include "shell/input.hpp"
#include "ui/rows.hpp"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace wemb::store {
class Task;
}

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::new_chat {

// The search term: the text without surrounding white space, lower-cased.
QString term(const QString &text);
// Unicode scalar values, not UTF-16 units.
qsizetype scalars(const QString &text);
// A search runs from this many characters of the term on.
inline constexpr qsizetype kSearchFrom = 2;

// The people the user knows: the friend list, then the direct chats of the list and of the archive,
// each person once (a friend before a chat, the list before the archive), without the user and without
// `members`, sorted by name without leading "@", lower-cased, as UTF-8 bytes.
std::vector<store::Friend> known(const std::optional<std::vector<store::Friend>> &friends,
                                 const std::vector<store::Chat> &chats,
                                 const std::vector<store::Chat> &archived, std::optional<std::int64_t> me,
                                 const std::set<std::int64_t> &members = {});

// The two lists the dialog shows: matching known people (with found people who are not global appended),
// then the people found globally.
struct Shown {
    std::vector<store::Friend> people;
    std::vector<store::Friend> global;
    bool operator==(const Shown &) const = default;
};
Shown shown(const std::vector<store::Friend> &known, const std::vector<store::Friend> &found,
            const QString &term, std::optional<std::int64_t> me, const std::set<std::int64_t> &members = {});

// The line under the lists; empty for none.
QString footnote(bool searching, const std::optional<QString> &search_error, bool nothing_shown,
                 bool no_global, const QString &term);

// "@" and the user name, unless the person has none or it is their whole display name.
QString subtitle(const store::Friend &person);

// One line of the dialog's list: a heading, a person, or the footnote.
struct Line {
    enum class Kind { Heading, Person, Footnote } kind = Kind::Person;
    // The element id: "write-<id>" or "write-found-<id>" for a person.
    QString id;
    QString text;
    QString subtitle;
    std::int64_t person = 0;
    QString photo;
    bool operator==(const Line &) const = default;
};
std::vector<Line> lines(const Shown &shown, const QString &footnote);

class NewChat : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NewChatState)
    QML_UNCREATABLE("made by Shell::ask_new_chat")
    Q_PROPERTY(wemb::shell::TextInput *query READ query CONSTANT)
    Q_PROPERTY(QAbstractItemModel *lines READ lines_model CONSTANT)
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)

public:
    explicit NewChat(Shell &shell, QObject *parent = nullptr);
    ~NewChat() override;

    // --- State -----------------------------------------------------------------------------------
    std::vector<store::Friend> found;
    std::optional<QString> search_error;
    bool searching = false;

    TextInput *query() const { return query_.get(); }
    QAbstractItemModel *lines_model() { return &lines_; }
    const std::vector<Line> &current() const { return lines_.rows(); }
    quint64 revision() const { return revision_; }
    QString term() const;
    Shown shown() const;
    // Lays the list out again from the store and the state.
    void refresh();

    // --- Handlers --------------------------------------------------------------------------------
    // A change of the search text by the user.
    void typed();
    // A person row: the dialog closes, then their direct chat opens, made first when there is none.
    Q_INVOKABLE void write(qint64 person);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE QVariant picture(const QString &key) const;

    // The dialog showing this state.
    QPointer<QObject> dialog;

Q_SIGNALS:
    void changed();

private:
    void close();

    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> query_;
    std::unique_ptr<store::Task> search_task_;
    std::uint64_t search_generation_ = 0;
    ui::RowModel<Line> lines_;
    quint64 revision_ = 0;
};

} // namespace wemb::shell::new_chat
