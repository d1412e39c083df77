// The home page: the people list made from the friends record, the store's friend list or the direct
// chats; its order, online summary and row texts; and the page's state entity with the handlers of its
// rows, the request buttons, the friend menu, the add-friend dialog and the removal confirmation.
#pragma once

#include "model/lists.hpp"
#include "model/people.hpp"
#include "shell/input.hpp"
#include "text/phrases.hpp"
#include "ui/entity.hpp"
#include "ui/lazy_rows.hpp"
#include "ui/rows.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::home {

// The colour and element key of a person known only by a text id.
std::int64_t text_key(const QString &text);

struct Person {
    std::optional<std::int64_t> user_id;
    std::optional<store::Chat> chat;
    QString name;
    std::optional<QString> account_id;
    std::optional<QString> username;
    std::int64_t key = 0;
    bool operator==(const Person &) const = default;
};

bool online(const Person &person);

// Where a person of the list comes from, by place: the friends record's entry, the store's friend, the
// direct chat. A hundred thousand are listed without a copy of their chats; `person_of` makes the person.
struct PersonRef {
    std::int64_t key = 0;
    // Places in the friends record and the store's friend list, which hold far fewer than 2^32: a
    // hundred thousand people are a fifth fewer bytes to write.
    std::optional<std::uint32_t> someone;
    std::optional<std::uint32_t> listed;
    // The direct chat: its list, its place there and its id, found by the id once the lists moved.
    const std::vector<store::Chat> *list = nullptr;
    std::size_t at = 0;
    std::optional<std::int64_t> chat;
    bool online = false;
    bool operator==(const PersonRef &) const = default;
};
inline bool online(const PersonRef &person) {
    return person.online;
}

struct PeopleRefs {
    std::vector<PersonRef> people;
    // False when the list was made from the direct chats alone.
    bool known = false;
};

// The chats of the list, then of the archive, that are neither groups nor the saved-messages chat.
std::vector<const store::Chat *> direct_chats(const std::vector<store::Chat> &chats,
                                              const std::vector<store::Chat> &archived);
PeopleRefs people_refs(const std::optional<people::Friendship> &friendship,
                       const std::optional<std::vector<store::Friend>> &friends,
                       const std::vector<store::Chat> &chats, const std::vector<store::Chat> &archived);
// The person `ref` names; `find` looks a chat up by its id once its place moved.
Person person_of(const PersonRef &ref, const std::optional<people::Friendship> &friendship,
                 const std::optional<std::vector<store::Friend>> &friends,
                 const std::function<const store::Chat *(std::int64_t)> &find = {});
// "Сейчас никого нет в сети" or "В сети: {online} из {count}".
QString summary(std::size_t online, std::size_t count);
// The muted line under a friend's name; empty for none.
QString subtitle(const Person &person, const text::LocalTime &now);

struct MenuFlags {
    bool may_write = false;
    bool may_remove = false;
    bool operator==(const MenuFlags &) const = default;
};
MenuFlags menu_flags(const Person &person, bool has_people);

// One row of the friend list or the online tiles as the view draws it.
struct FriendRow {
    Person person;
    QString subtitle;
    bool online = false;
    MenuFlags flags;
    bool operator==(const FriendRow &) const = default;
};
FriendRow friend_row(const Person &person, const text::LocalTime &now, bool has_people);

// One request row: the person and whether the request came to the user.
struct RequestRow {
    people::Someone someone;
    bool incoming = false;
    bool operator==(const RequestRow &) const = default;
};

// One story author's tile.
struct StoryTile {
    std::int64_t user_id = 0;
    QString caption;
    QString label;
    bool unseen = false;
    std::optional<QString> account_id;
    QString name;
    bool operator==(const StoryTile &) const = default;
};
std::vector<StoryTile> story_tiles(const std::vector<stories::Author> &authors);

// The first whitespace-separated word of a name.
QString first_word(const QString &name);

// The friend requests the page lists each way; its headings count them all.
inline constexpr std::size_t kRequestRows = 50;

// What the page shows, in its order.
struct Page {
    // The store's open failure: the page shows only it.
    std::optional<QString> failure;
    std::vector<StoryTile> stories;
    QString summary;
    // The people online and all of them, in the page's order; their rows are made as they show.
    std::vector<PersonRef> online;
    // The requests block: present while the friends record is loaded.
    bool requests = false;
    std::vector<RequestRow> incoming;
    std::vector<RequestRow> outgoing;
    std::size_t incoming_count = 0;
    std::size_t outgoing_count = 0;
    QString friends_heading;
    bool add_friend = false;
    bool empty_state = false;
    QString empty_text;
    // Online people first, each group in list order.
    std::vector<PersonRef> friends;
    // Made from the direct chats alone, as many as the chat list and the archive had.
    bool direct = false;
    std::size_t chat_rows = 0, archived_rows = 0;
};

struct PageInput {
    std::optional<QString> failure;
    const std::optional<people::Friendship> *friendship = nullptr;
    const std::optional<std::vector<store::Friend>> *friends = nullptr;
    const std::vector<store::Chat> *chats = nullptr;
    const std::vector<store::Chat> *archived = nullptr;
    const std::vector<stories::Author> *authors = nullptr;
    bool has_people = false;
};
Page plan_page(const PageInput &in);

// The add-friend dialog's state: its input and (sending, error).
class AddFriend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page")
    Q_PROPERTY(wemb::shell::TextInput *input READ input CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString error READ error_text NOTIFY changed)
    Q_PROPERTY(bool canSend READ can_send NOTIFY changed)

public:
    explicit AddFriend(QObject *parent = nullptr);
    ~AddFriend() override;
    TextInput *input() const { return input_.get(); }
    bool sending() const { return sending_; }
    const std::optional<QString> &error() const { return error_; }
    QString error_text() const { return error_.value_or(QString()); }
    // Not while sending, nor while the trimmed text is empty.
    bool can_send() const;
    void set(bool sending, std::optional<QString> error);
    // The dialog showing this state (its owner), closed on success, and the shell it sends for.
    QPointer<QObject> dialog;
    QPointer<Shell> shell;

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<TextInput> input_;
    bool sending_ = false;
    std::optional<QString> error_;
};

// The dialog's send: the trimmed text goes to the people entity unless it is empty or a request runs.
void send_request(Shell &shell, AddFriend &state);

// Opens the direct chat with a person, made first when there is none; while the server is asked for it,
// the shell's `writing_to` holds the person and further calls do nothing.
void write_to(Shell &shell, qint64 person);
// The same, then `opened` once the chat is open.
void reach(Shell &shell, std::int64_t person, std::function<void()> opened);
// Finishes a people operation: its failure, or its notice when one is given, as a toast; then the
// store's friend list is read again. Dropped when the shell goes first.
void after_people(Shell &shell, people::Pending<void> task, std::optional<QString> notice);

// The page as the view lays it out: the failure, or which of its parts show and their headings.
struct HomePlan {
    Q_GADGET
    QML_VALUE_TYPE(homePlan)
    Q_PROPERTY(bool failed MEMBER failed)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(bool stories MEMBER stories)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(bool incoming MEMBER incoming)
    Q_PROPERTY(QString incomingHeading MEMBER incoming_heading)
    Q_PROPERTY(bool outgoing MEMBER outgoing)
    Q_PROPERTY(QString outgoingHeading MEMBER outgoing_heading)
    Q_PROPERTY(bool requestsMargin MEMBER requests_margin)
    Q_PROPERTY(QString friendsHeading MEMBER friends_heading)
    Q_PROPERTY(bool addFriend MEMBER add_friend)
    Q_PROPERTY(bool emptyState MEMBER empty_state)
    Q_PROPERTY(QString emptyText MEMBER empty_text)

public:
    bool failed = false;
    QString failure;
    bool stories = false;
    QString summary;
    bool online = false;
    bool incoming = false;
    QString incoming_heading;
    bool outgoing = false;
    QString outgoing_heading;
    bool requests_margin = false;
    QString friends_heading;
    bool add_friend = false;
    bool empty_state = false;
    QString empty_text;
};

// The friend rows of a page, made as a view shows them, from the person each names.
using FriendRows = ui::LazyRows<std::int64_t, Person, FriendRow>;

// One change of a list of the page's people: rows start..end replaced by `items` (each hinting at its
// place in the list at that step), the hints of the rows after moved by `shift`.
struct PeopleSplice {
    std::size_t start = 0, end = 0;
    std::vector<FriendRows::Item> items;
    std::ptrdiff_t shift = 0;
};
struct PeopleChanges {
    std::vector<PeopleSplice> friends, online;
};
// Follows a page made from the direct chats alone, as the lists stood one batch ago, through what the
// batch did to the chat list and the archive: only the rows it brought are read, and no presence shown
// on another row may have changed. Gives the changes of the page's people and of its online ones; none
// when they cannot be followed in place (a reset, a list out of step): the caller plans afresh.
std::optional<PeopleChanges> follow(Page &page, const PageInput &in, const store::Batched &chats,
                                    const store::Batched &archived);

class Home : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeState)
    QML_UNCREATABLE("the shell's home page is reached through Homes.of")
    Q_PROPERTY(wemb::shell::home::HomePlan view READ view NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *friends READ friends_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *online READ online_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *incoming READ incoming_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *outgoing READ outgoing_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *stories READ stories_model CONSTANT)

public:
    explicit Home(Shell &shell);
    ~Home() override;
    static Home &of(Shell &shell);

    const Page &page() const { return page_; }
    const FriendRows &friend_rows() const { return friends_; }
    HomePlan view() const;
    QAbstractItemModel *friends_model() { return &friends_; }
    QAbstractItemModel *online_model() { return &online_; }
    QAbstractItemModel *incoming_model() { return &incoming_; }
    QAbstractItemModel *outgoing_model() { return &outgoing_; }
    QAbstractItemModel *stories_model() { return &stories_; }
    void refresh();

    // --- Clicks ----------------------------------------------------------------------------------
    // A friend row or an online tile: its chat, else write_to its user id, else nothing.
    Q_INVOKABLE void open_person(const QString &key);
    Q_INVOKABLE void accept(const QString &id);
    // Declining an incoming request and cancelling an outgoing one are the same removal.
    Q_INVOKABLE void remove_request(const QString &id);
    Q_INVOKABLE void open_story(int index);
    // The friend menu's entries, whose actions are FriendActions.
    enum class FriendAction { Write, Remove };
    Q_ENUM(FriendAction)
    Q_INVOKABLE QVariantList friend_menu(const QString &key) const;
    Q_INVOKABLE void chosen(int action, const QString &key);

    // --- Dialogs ---------------------------------------------------------------------------------
    // Opens the add-friend dialog; nothing without a people entity.
    Q_INVOKABLE wemb::shell::home::AddFriend *ask_add_friend();
    Q_INVOKABLE void send(wemb::shell::home::AddFriend *state);
    Q_INVOKABLE void close_dialog();
    Q_INVOKABLE void ask_remove_friend(const QString &account, const QString &name);
    // The removal confirmation's action.
    Q_INVOKABLE void confirmed(const QString &account);
    Q_INVOKABLE QVariant picture(const QString &key) const;

private:
    // A row by its key as the view spells it (a JavaScript number would round a key above 2^53).
    const FriendRow *find(const QString &key) const;
    QObject *open_dialog(const QString &file, QVariantMap properties);
    // The rows of the people of `list` (one of the page's), made from its references.
    FriendRows people_rows(std::vector<PersonRef> Page::*list);

    // What every friend row depends on: the minute its last-seen line is read against ("только что"),
    // the language, and whether there is a people entity.
    struct World {
        std::int64_t minute = 0;
        int language = 0;
        bool has_people = false;
        bool operator==(const World &) const = default;
    };

    Shell &shell_;
    Page page_;
    World world_;
    FriendRows friends_;
    FriendRows online_;
    ui::RowModel<RequestRow> incoming_;
    ui::RowModel<RequestRow> outgoing_;
    ui::RowModel<StoryTile> stories_;
    std::map<QString, std::unique_ptr<QQmlComponent>> components_;
    // What the page's people were made from: the next refresh follows one batch's changes in place, or
    // keeps them when nothing they depend on changed.
    struct Seen {
        std::uint64_t batches = 0, presences = 0;
        const store::Chat *chats = nullptr;
        std::size_t chat_count = 0;
        const store::Chat *archived = nullptr;
        std::size_t archived_count = 0;
        bool operator==(const Seen &) const = default;
    };
    std::optional<Seen> seen_;
};

class Homes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::home::Home *of(QObject *shell) const;
};

} // namespace wemb::shell::home
