// The group administration dialogs' entities: the admins list, the admin picker, the admin rights
// editor, the permissions dialog and the removed users. Each lives with its dialog; the requests they
// start finish on the group views' entity, so that a failure still shows after its dialog closed.
#pragma once

#include "model/store_ops.hpp"
#include "shell/entity.hpp"
#include "shell/groups/admin/rights.hpp"
#include "shell/ids.hpp"
#include "shell/input.hpp"
#include "ui/editor.hpp"
#include "ui/loaded.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace wemb::store {
class Store;
class Task;
} // namespace wemb::store

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::group_admin {

// One person of a list: the row's id is "group-person-<user>".
struct Person {
    Q_GADGET
    Q_PROPERTY(QString user READ user_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString initials MEMBER initials)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString account MEMBER account)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool clickable MEMBER clickable)

public:
    qint64 user = 0;
    QString user_text() const { return view_text(user); }
    // The id spelled in C++ for the views' names: a JavaScript number rounds ids above 2^53.
    QString key;
    // The person colour's index.
    int face = 0;
    // The first line ("Вы" for the viewer), and the name the initials and colour follow.
    QString name;
    QString initials;
    // The given subtitle, else "@" and the user name, else empty.
    QString subtitle;
    QString account;
    QString label;
    bool clickable = false;
    bool operator==(const Person &) const = default;
};
Person person(const v1::Member &member, const QString &name, const QString &subtitle, bool clickable);

// A switch of one right.
struct Switch {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool on MEMBER on)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(int bit MEMBER bit)

public:
    QString id;
    QString label;
    bool on = false;
    bool enabled = false;
    int bit = 0;
    bool operator==(const Switch &) const = default;
};

// An option of a choice list.
struct Option {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool selected MEMBER selected)
    Q_PROPERTY(double value MEMBER value)

public:
    QString id;
    QString label;
    bool selected = false;
    double value = 0;
    bool operator==(const Option &) const = default;
};

// --- The admins list ---------------------------------------------------------------------------------

class Admins : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupAdmins)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(bool canAdd READ can_add CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Admins(Shell &shell, std::int64_t chat, Viewer viewer);

    const std::int64_t chat;
    const Viewer viewer;
    // Absent until the first load answers; then the owner and the admins, sorted.
    std::optional<std::vector<v1::Member>> members;
    std::optional<QString> failure;

    // Ready once loaded: the owner is always listed.
    State listed() const;
    QString failure_text() const { return failure.value_or(QString()); }
    bool can_add() const { return may_add_admins(viewer); }
    std::vector<Person> people() const;
    QVariantList rows() const;
    // Takes a load's answer.
    void took(store::Result<std::vector<v1::Member>> answer);
    void redraw() { follow(listed(), failure_text(), shown_.differ(*this)); }

    Q_INVOKABLE void add();
    Q_INVOKABLE void open(const wemb::shell::group_admin::Person &row);

protected:
    void load() override;

private:
    Shown shown_;
    QPointer<Shell> shell_;
};

// (Re)loads the admins into `admins`; the answer lands while the entity lives.
void load_admins_in(Shell &shell, Admins &admins);

// The pickers' member search of a trimmed text; a failure is an empty list. A newer search replaces the
// task, which drops the older one's answer.
std::unique_ptr<store::Task> search_members(Shell &shell, std::int64_t chat, const QString &text,
                                            std::function<void(std::vector<v1::Member>)> took);

// --- The admin picker --------------------------------------------------------------------------------

class Picker : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(AdminPicker)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *search READ search_input CONSTANT)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Picker(Shell &shell, Admins &admins);
    ~Picker() override;

    // Absent until the first search answers.
    std::optional<std::vector<v1::Member>> candidates;

    TextInput *search_input() const { return search_.get(); }
    // Never Failed: a failed search finds nobody.
    State listed() const;
    QString note() const;
    std::vector<Person> people() const;
    QVariantList rows() const;
    // Starts the search of a trimmed text at once; a non-empty text's answer is taken after a pause.
    void search(const QString &text);
    void redraw() { follow(listed(), {}, true); }

    Q_INVOKABLE void choose(const wemb::shell::group_admin::Person &row);

protected:
    void load() override;

private:
    QPointer<Shell> shell_;
    QPointer<Admins> admins_;
    std::unique_ptr<TextInput> search_;
    std::unique_ptr<store::Task> task_;
};

// --- The admin rights editor -------------------------------------------------------------------------

class Editor : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(AdminEditor)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString user READ user_text CONSTANT)
    Q_PROPERTY(int face READ face CONSTANT)
    Q_PROPERTY(QString account READ account CONSTANT)
    Q_PROPERTY(QString standing READ standing CONSTANT)
    Q_PROPERTY(QVariantList switches READ switches NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool handOver READ hand_over_shown CONSTANT)
    Q_PROPERTY(bool dismiss READ dismiss_shown CONSTANT)

public:
    Editor(Shell &shell, std::int64_t chat, Viewer viewer, v1::Member member, Admins *admins);

    const std::int64_t chat;
    const Viewer viewer;
    const v1::Member member;
    const bool is_new;
    std::int32_t rights = 0;
    bool busy = false;

    QString title() const;
    QString name() const { return QString::fromStdString(member.name()); }
    qint64 user() const { return member.id(); }
    QString user_text() const { return view_text(user()); }
    int face() const;
    QString account() const { return QString::fromStdString(member.mobile_account_id()); }
    QString standing() const;
    std::vector<Switch> rows() const;
    QVariantList switches() const;
    QString note() const;
    bool hand_over_shown() const { return viewer.is_owner && member.id() != viewer.my_id; }
    bool dismiss_shown() const { return !is_new; }
    bool is_busy() const override { return busy; }
    bool can_save() const override { return !busy && (rights & 255) != 0; }
    void redraw() {
        if (shown_.differ(*this))
            Q_EMIT changed();
    }

    Q_INVOKABLE void toggle(int bit, bool on);
    // A failure is told by a toast: the editor stays with the choices.
    void save() override;
    Q_INVOKABLE void demote();
    Q_INVOKABLE void ask_hand_over();
    void cancel() override;

private:
    Shown shown_;
    // Sends the role; success closes the editor and reloads the lists, a failure keeps the choices.
    void apply_role(const std::string &role, std::optional<std::int32_t> mask);

    QPointer<Shell> shell_;
    QPointer<Admins> admins_;
};

// --- The permissions dialog --------------------------------------------------------------------------

class Rules : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupRules)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString error READ error_text NOTIFY changed)
    Q_PROPERTY(bool mayChange READ may_change_rules CONSTANT)
    Q_PROPERTY(bool mayModerate READ may_moderate_members CONSTANT)
    Q_PROPERTY(QVariantList switches READ switches NOTIFY changed)
    Q_PROPERTY(bool history READ history NOTIFY changed)
    Q_PROPERTY(QVariantList slowModes READ slow_modes NOTIFY changed)
    Q_PROPERTY(QString slowNote READ slow_text NOTIFY changed)
    Q_PROPERTY(bool timers READ timers_shown NOTIFY changed)
    Q_PROPERTY(QVariantList timerOptions READ timer_options NOTIFY changed)
    Q_PROPERTY(QString timerNote READ timer_text NOTIFY changed)

public:
    Rules(Shell &shell, std::int64_t chat, Viewer viewer);

    const std::int64_t chat;
    const Viewer viewer;
    std::optional<v1::GroupInfo> info;
    std::optional<QString> error;

    // Ready once the group's information loaded; a later refusal keeps it and shows as `error`.
    State listed() const;
    QString error_text() const { return error.value_or(QString()); }
    bool may_change_rules() const { return may_change(viewer); }
    bool may_moderate_members() const { return may_moderate(viewer); }
    std::vector<Switch> rows() const;
    QVariantList switches() const;
    bool history() const { return info && info->history_visible(); }
    std::uint32_t slow() const { return info && info->has_slow_mode() ? info->slow_mode() : 0; }
    QVariantList slow_modes() const;
    QString slow_text() const { return slow_note(slow()); }
    // The chat's own timer, from the store's row.
    std::uint32_t timer() const;
    bool timers_shown() const;
    QVariantList timer_options() const;
    QString timer_text() const { return timer_note(timer()); }
    void redraw() { follow(listed(), error_text(), shown_.differ(*this)); }

    // A member right's switch, the history choice, a slow-mode or timer preset; each is sent at once.
    Q_INVOKABLE void flip(int bit, bool on);
    Q_INVOKABLE void set_history(bool visible);
    Q_INVOKABLE void set_slow(double seconds);
    Q_INVOKABLE void set_timer(double seconds);
    Q_INVOKABLE void show_removed();
    Q_INVOKABLE void show_exceptions();

protected:
    void load() override;

private:
    Shown shown_;
    // Sends the rights or the history; a refusal puts back the info as it was before this change.
    void change_rules(std::optional<std::int32_t> mask, std::optional<bool> history);

    QPointer<Shell> shell_;
};

void load_rules(Shell &shell, Rules &rules);

// --- The removed users -------------------------------------------------------------------------------

class Removed : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(RemovedUsers)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Removed(Shell &shell, std::int64_t chat);

    const std::int64_t chat;
    // Absent while the first load runs; then the list or its failure text.
    std::optional<std::variant<std::vector<v1::BannedUser>, QString>> list;

    State listed() const;
    QString failure_text() const;
    QVariantList rows() const;
    void redraw() { follow(listed(), failure_text(), shown_.differ(*this)); }

    // Lets the person back: a note of the outcome, then the list loads again.
    Q_INVOKABLE void unban(const wemb::shell::group_admin::Person &row);

protected:
    void load() override;

private:
    Shown shown_;
    QPointer<Shell> shell_;
};

void load_removed(Shell &shell, Removed &removed);

// The group menu's dialogs: the admins list and the permissions, each for the chat.
void show_admins(Shell &shell, std::int64_t chat);
void show_permissions(Shell &shell, std::int64_t chat);

} // namespace wemb::shell::group_admin
