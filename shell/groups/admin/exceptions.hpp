// The group's exceptions: members who keep fewer rights than the group allows, for a term or for good.
// The list, the picker of a member to restrict and the restriction editor share the list's entity, which
// each change reloads from the server.
#pragma once

#include "model/store_ops.hpp"
#include "shell/entity.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/admin/term.hpp"
#include "shell/input.hpp"
#include "ui/editor.hpp"
#include "ui/loaded.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace wemb::shell::group_exceptions {

struct Taken {
    std::int32_t bit;
    const char *label;
};
// A right as the summary names it when it was taken away, in the summary's order.
inline constexpr std::array<Taken, 5> TAKEN_LABELS{{{1, "без сообщений"},
                                                    {2, "без медиа"},
                                                    {4, "без приглашений"},
                                                    {8, "без закрепления"},
                                                    {16, "без изменения профиля"}}};

// "Без сообщений, без медиа · до завтра, 18:00": what the group allows and the member lost, then the end.
QString summary(std::int32_t kept, std::int32_t member_rights, std::optional<std::uint32_t> end,
                std::int64_t now);

// The editor's member and their restriction as it stands.
struct Person {
    std::int64_t id = 0;
    QString name;
    QString account;
    // The member rights the member keeps.
    std::int32_t rights = 0;
    std::optional<std::uint32_t> until;
    bool restricted = false;
};

// The restricted members of one group and the rights the group allows.
class Exceptions : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupExceptions)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(bool canAdd READ can_add NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Exceptions(Shell &shell, std::int64_t chat);

    const std::int64_t chat;
    // Absent while the first load runs; then the members in the server's order or a failure text.
    std::optional<std::variant<std::vector<v1::RestrictedUser>, QString>> list;
    // Absent until the group's information has loaded; a later failed load keeps it.
    std::optional<std::int32_t> member_rights;

    // Loading also while the rights are missing beside a list; Ready once both are there, also empty.
    State listed() const;
    QString failure_text() const;
    bool can_add() const { return member_rights.has_value(); }
    std::vector<group_admin::Person> people() const;
    QVariantList rows() const;
    // A row's member as the editor takes them.
    std::optional<Person> person_of(qint64 user) const;
    void redraw() { follow(listed(), failure_text(), shown_.differ(*this)); }

    Q_INVOKABLE void add();
    Q_INVOKABLE void open(const wemb::shell::group_admin::Person &row);
    Q_INVOKABLE void ask_lift(const wemb::shell::group_admin::Person &row);

protected:
    void load() override;

private:
    Shown shown_;
    QPointer<Shell> shell_;
};

// (Re)loads the group's rights and its restricted members; nothing is cleared before the answer.
void load(Shell &shell, Exceptions &exceptions);

// Choosing the member to restrict: ordinary members only.
class Picker : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(ExceptionPicker)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *search READ search_input CONSTANT)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Picker(Shell &shell, std::int64_t chat, std::int32_t member_rights, Exceptions &exceptions);
    ~Picker() override;

    const std::int64_t chat;
    const std::int32_t member_rights;
    // Absent until the first search answers.
    std::optional<std::vector<v1::Member>> candidates;

    TextInput *search_input() const { return search_.get(); }
    // Never Failed: a failed search finds nobody.
    State listed() const;
    QString note() const;
    std::vector<v1::Member> offered() const;
    QVariantList rows() const;
    void search(const QString &text);
    void redraw() { follow(listed(), {}, true); }

    Q_INVOKABLE void choose(const wemb::shell::group_admin::Person &row);

protected:
    void load() override;

private:
    QPointer<Shell> shell_;
    QPointer<Exceptions> exceptions_;
    std::unique_ptr<TextInput> search_;
    std::unique_ptr<store::Task> task_;
};

// The editor's member from a picked member: a new restriction takes sending away.
Person person_of(const v1::Member &member, std::int32_t member_rights);

// What one member keeps and for how long.
class Editor : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(RestrictionEditor)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariant person READ person_row NOTIFY changed)
    Q_PROPERTY(QVariantList switches READ switches NOTIFY changed)
    Q_PROPERTY(wemb::shell::group_exceptions::Term *term READ term_entity CONSTANT)
    Q_PROPERTY(QString endNote READ end_note NOTIFY changed)
    Q_PROPERTY(bool restricted READ restricted CONSTANT)

public:
    Editor(Shell &shell, std::int64_t chat, std::int32_t member_rights, Person person,
           Exceptions *exceptions);

    const std::int64_t chat;
    const std::int32_t member_rights;
    const Person member;
    // The rights being edited.
    std::int32_t rights = 0;
    bool busy = false;

    QString title() const;
    QVariant person_row() const;
    std::vector<group_admin::Switch> rows() const;
    QVariantList switches() const;
    Term *term_entity() const { return term_; }
    QString end_note() const;
    bool restricted() const { return member.restricted; }
    std::int32_t kept() const { return rights & member_rights; }
    bool is_busy() const override { return busy; }
    bool can_save() const override;
    void redraw() {
        if (shown_.differ(*this))
            Q_EMIT changed();
    }

    Q_INVOKABLE void toggle(int bit, bool on);
    // "Готово"; a failure is told by a toast and the editor stays.
    void save() override;
    Q_INVOKABLE void lift();
    void cancel() override;

private:
    Shown shown_;
    void send(std::int32_t kept, std::optional<std::uint32_t> end);

    QPointer<Shell> shell_;
    QPointer<Exceptions> exceptions_;
    Term *term_;
};

// The permissions dialog's "Исключения".
void show_exceptions(Shell &shell, std::int64_t chat);

} // namespace wemb::shell::group_exceptions
