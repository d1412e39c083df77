// The new-chat dialog: writing to one person, making a group, or adding people to a group. Its steps:
// the person step (the search, one click on a person opens the direct chat with them, made first when
// there is none), the people step (several people picked for a new group, or for the group they join)
// and the name step (the group's title and photo). The people the user already knows are merged with
// the server's people search (300 ms after the last keystroke, from two characters on). One state
// entity per open dialog; it goes with the dialog.
#pragma once

#include "model/rows.hpp"
#include "model/store_ops.hpp"
#include "shell/input.hpp"
#include "ui-tools/clock.hpp"
#include "ui/rows.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

// The wizard's steps, in their order (QML names them NewChatStep.Person and so on).
Q_NAMESPACE
QML_NAMED_ELEMENT(NewChatStep)
enum class Step { Person, People, Name };
Q_ENUM_NS(Step)

// One line of the dialog's list: a heading, a person, the footnote, or the entry that starts a group.
struct Line {
    Q_GADGET

public:
    enum class Kind { Heading, Person, Footnote, NewGroup };
    Q_ENUM(Kind)
    Kind kind = Kind::Person;
    // The element id: "write-<id>", "write-found-<id>", "member-<id>", "member-found-<id>" or
    // "starts-<id>" for a person.
    QString id;
    QString text;
    QString subtitle;
    std::int64_t person = 0;
    QString photo;
    // A person of the people step who is picked.
    bool ticked = false;
    bool operator==(const Line &) const = default;
};
// The line's kinds for QML, which compares them by name.
namespace line_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::new_chat::Line)
QML_NAMED_ELEMENT(NewChatLine)
} // namespace line_qml
// The list of a step: the two lists with their headings and the footnote (the person step opens with
// the "Создать группу" entry when `new_group`), or on the name step the picked people.
std::vector<Line> lines(Step step, const Shown &shown, const QString &footnote, bool new_group,
                        const std::vector<store::Friend> &picked);

// What a step draws besides its list.
struct StepPlan {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString list MEMBER list)
    Q_PROPERTY(QString back MEMBER back)
    Q_PROPERTY(bool backEnabled MEMBER back_enabled)
    Q_PROPERTY(QString next MEMBER next)
    Q_PROPERTY(bool nextEnabled MEMBER next_enabled)
    Q_PROPERTY(QString count MEMBER count)
    Q_PROPERTY(QString members MEMBER members)
    Q_PROPERTY(QString tile MEMBER tile)
    Q_PROPERTY(QString photoLabel MEMBER photo_label)
    Q_PROPERTY(bool createEnabled MEMBER create_enabled)

public:
    QString title;
    // The list's element id.
    QString list;
    // The people and name steps' first button, and the people step's "Далее" or "Добавить".
    QString back;
    bool back_enabled = true;
    QString next;
    bool next_enabled = false;
    // "Выбрано: {count}", empty with nothing picked.
    QString count;
    // The name step: the member count with the user, the tile's letters, the photo button and "Создать".
    QString members;
    QString tile;
    QString photo_label;
    bool create_enabled = false;
    bool operator==(const StepPlan &) const = default;
};
struct PlanInput {
    Step step = Step::Person;
    bool adding = false;
    std::size_t picked = 0;
    bool busy = false;
    bool photo = false;
    QString title;
};
StepPlan step_plan(const PlanInput &in);

// A group photo chosen on the name step: the square JPEG as it is uploaded and its preview.
struct Photo {
    std::string jpeg;
    QImage preview;
};

// The photo of a group or a community: one picked through the file chooser is made into the square
// portrait off the UI thread; a change that fails shows as a toast. One per shell, made on first use.
class Photos : public QObject {
    Q_OBJECT

public:
    explicit Photos(Shell &shell);
    static Photos &of(Shell &shell);

    // The file chooser for one photo; `chosen` runs on the UI thread with it, and a failure shows as a
    // toast.
    void pick(const QString &prompt, std::function<void(Photo)> chosen);
    // Uploads the photo of a group, or removes it.
    void set_group_photo(std::int64_t chat, std::optional<std::string> jpeg);
    // Shows the failure of a group's or a community's photo change.
    void done(store::Answer<store::Ack> task);

private:
    Shell &shell_;
    // Answers from the pool reach the UI thread through this task's guard, and stop with it.
    store::Task life_;
};

class NewChat : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NewChatState)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *query READ query CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *title READ title_input CONSTANT)
    Q_PROPERTY(QAbstractItemModel *lines READ lines_model CONSTANT)
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)
    Q_PROPERTY(int step READ step_index NOTIFY changed)
    Q_PROPERTY(wemb::shell::new_chat::StepPlan plan READ plan NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(QString error READ error_text NOTIFY changed)
    Q_PROPERTY(bool busy READ is_busy NOTIFY changed)
    Q_PROPERTY(QImage photo READ photo_preview NOTIFY changed)
    Q_PROPERTY(bool hasPhoto READ has_photo NOTIFY changed)

public:
    explicit NewChat(Shell &shell, QObject *parent = nullptr);
    ~NewChat() override;

    // --- State -----------------------------------------------------------------------------------
    std::vector<store::Friend> found;
    std::optional<QString> search_error;
    bool searching = false;
    // Add-members mode: the group, and its members, who are never offered.
    std::optional<std::int64_t> group;
    std::set<std::int64_t> members;
    std::vector<store::Friend> picked;
    // The group creation's client request id, the same for every try of this dialog.
    const std::string request_id;
    std::optional<Photo> photo;
    std::optional<QString> error;
    bool busy = false;
    Step step = Step::Person;

    TextInput *query() const { return query_.get(); }
    TextInput *title_input() const { return title_.get(); }
    int step_index() const { return static_cast<int>(step); }
    StepPlan plan() const;
    QVariantList chips() const;
    QString error_text() const { return error.value_or(QString()); }
    bool is_busy() const { return busy; }
    QImage photo_preview() const { return photo ? photo->preview : QImage(); }
    bool has_photo() const { return photo.has_value(); }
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
    // A person row: the dialog closes, then their direct chat opens, made first when there is none. Ids
    // come as the view got them (shell/ids.hpp); one that does not read is nothing.
    Q_INVOKABLE void write(const QString &person);
    Q_INVOKABLE void cancel();
    // Picks or unpicks a person of the lists (or of the chips).
    void toggle(const store::Friend &person);
    Q_INVOKABLE void toggle_id(const QString &person);
    // Enter in the search: the one person the list shows is written to, or picked on the people step;
    // with more than one, or none, nothing happens.
    void take_only();
    // Moves to a step: the failure text goes; the search field empties for the person and people steps.
    void go(Step to);
    Q_INVOKABLE void new_group() { go(Step::People); }
    // The people and name steps' buttons.
    Q_INVOKABLE void back();
    Q_INVOKABLE void next();
    // Makes the group from the title, the picks and the photo; adds the picks to the group.
    Q_INVOKABLE void create();
    void add();
    // The name step's photo button.
    Q_INVOKABLE void choose_photo();
    Q_INVOKABLE QVariant picture(const QString &key) const;

    // The dialog showing this state.
    QPointer<QObject> dialog;

Q_SIGNALS:
    void changed();

private:
    void close();
    // A create or add starts: busy, no failure text; the picks' ids in pick order.
    std::vector<std::int64_t> sending();
    // Its answer: success closes the dialog, a failure stays in it.
    void answered(const std::optional<QString> &failure);

    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> query_;
    std::unique_ptr<TextInput> title_;
    std::unique_ptr<store::Task> search_task_;
    std::uint64_t search_generation_ = 0;
    ui::RowModel<Line> lines_;
    quint64 revision_ = 0;
};

// Opens the new-chat dialog; for a group, in add-members mode with its present members.
void open(Shell &shell, std::optional<std::int64_t> group = std::nullopt,
          std::set<std::int64_t> members = {});

} // namespace wemb::shell::new_chat
