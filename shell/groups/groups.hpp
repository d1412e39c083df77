// The group views: the group chat's menu and what its entries start (leaving, deleting, adding and
// removing members). The entries are made from the chat row as the header saw it; choosing one comes
// back here with its action.
#pragma once

#include "model/rows.hpp"
#include "model/store_ops.hpp"
#include "shell/groups/card.hpp"
#include "shell/groups/column.hpp"
#include "shell/layout.hpp"
#include "shell/menus.hpp"
#include "ui/entity.hpp"
#include "ui/rows.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::group {

// Rights of the member-rights mask that the menu reads.
inline constexpr std::int64_t kAddMembers = 4;
inline constexpr std::int64_t kEditProfile = 16;

// The administration views that exist; an entry whose view is missing is not offered.
struct Views {
    bool edit = false;
    bool add = false;
    bool permissions = false;
    bool admins = false;
    bool links = false;
    bool requests = false;
};

// What an entry of the group chat's menu does; QML hands it back to the group views as the entry carries it.
namespace menu_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(GroupAction)
enum class Action { Edit, Add, Permissions, Admins, Links, Requests, Read, Mute, Report, Leave, Delete };
Q_ENUM_NS(Action)
} // namespace menu_action
using menu_action::Action;

// The community's moderation buttons of a member's card (QML names them MemberCardAction.Kick and so on).
namespace card_action {
Q_NAMESPACE
QML_NAMED_ELEMENT(MemberCardAction)
enum class CardAction { TimeOut, LiftTimeOut, Kick, Ban };
Q_ENUM_NS(CardAction)
} // namespace card_action
using card_action::CardAction;

// The group chat's menu, in its order: administration, quick actions, the report submenu, leaving and
// deleting.
std::vector<menus::Entry> menu(const store::Chat &chat, bool reports, const Views &views);

class Groups : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupsState)
    QML_UNCREATABLE("the shell's group views are reached through Shell")
    // The members column's rows, as a list the column draws only in part.
    Q_PROPERTY(QObject *memberLines READ member_lines CONSTANT)

public:
    explicit Groups(Shell &shell);
    ~Groups() override;
    static Groups &of(Shell &shell);

    Views views() const;
    // Opens the menu below the header's "group-menu" button.
    void open_menu(const store::Chat &chat);
    // A menu entry was chosen: its action, a GroupAction, with the chat id and name.
    Q_INVOKABLE void chosen(int action, const QVariantMap &args);
    void chosen(Action action, const QVariantMap &args);
    // The member removal dialog's buttons, for the member it was opened on.
    Q_INVOKABLE void remove_chosen(bool ban);
    Q_INVOKABLE void remove_cancel();
    // The footer's "Закрыть": the topmost dialog goes, those beneath stay.
    Q_INVOKABLE void close_dialog() { remove_cancel(); }
    // A person's photo once the store has it; null before.
    Q_INVOKABLE QVariant face(const QString &account) const;
    // The open member card's person's photo, the one every view shows for them; null before.
    Q_INVOKABLE QVariant card_face(quint64 revision) const;

    // The leave confirmation of a group; its action parts with the group.
    void ask_leave_group(qint64 chat, const QString &name);
    // The leave confirmation of the open community.
    void ask_leave_community();
    // The follow-up of leaving or deleting a group or a community: on success the window goes home when
    // it still shows the place that went; a failure shows its text.
    void leave_after(store::Answer<store::Ack> task, Place target);
    // The delete-for-everyone confirmation; its action parts with the group (or leaves it).
    void ask_delete_group(qint64 chat, const QString &name);
    void part_with_group(std::int64_t chat, bool remove);
    // Removing a member, with or without blocking; the member list of the group reloads after.
    void ask_remove_member(qint64 chat, qint64 user, const QString &name);
    void remove_member(std::int64_t chat, std::int64_t user, bool ban);
    // The new-chat dialog in add-members mode for the group.
    void add_group_members(qint64 chat);
    // The group profile editor: title and description, saved together; the photo at once.
    void edit_group(qint64 chat, const QString &name);
    // A community member's time-out (and lifting it), removal and ban, in the open community; each
    // failure shows as a toast.
    void ask_time_out(std::int64_t user, const QString &name);
    void lift_time_out(std::int64_t user, const QString &name);
    void ask_remove_from_community(std::int64_t user, const QString &name);
    void ask_ban(std::int64_t user, const QString &name);
    // A choice of terms: each choice's label and its seconds (none for no term); the action gets the
    // chosen one once the dialog has closed.
    using TermChoice = std::pair<QString, std::optional<std::uint32_t>>;
    void ask_term(const QString &title, const QString &text, std::vector<TermChoice> choices, bool danger,
                  std::function<void(std::optional<std::uint32_t>)> action);

    // A dialog of this folder (or of `folder` under the shell's QML), with `groups` set.
    QObject *open_dialog(const QString &file, QVariantMap properties,
                         const QString &folder = QStringLiteral("groups"));

    // --- The members column ------------------------------------------------------------------------
    // The column of the open group or community, from the store's member list.
    members::ColumnPlan column_plan() const;
    Q_INVOKABLE QVariant column(quint64 revision) const;
    // The header's toggle: hides the column when it shows, else shows it over the search, shared media and
    // person columns (the chat header closes a thread over it); showing makes sure the store holds a
    // usable list.
    void toggle_members(std::int64_t id);
    // Asks for the list afresh unless the store holds one for this place that did not fail.
    void ask_members(std::int64_t id, bool in_group);
    // "Повторить" under a failed first page, and the footer's button.
    Q_INVOKABLE void members_retry();
    Q_INVOKABLE void members_more();
    QObject *member_lines() { return &lines_; }

    // --- The member card ---------------------------------------------------------------------------
    // Opens the card of a member of the open group beside its row.
    Q_INVOKABLE void open_card(const wemb::shell::members::Line &line, QQuickItem *row);
    // The open card's member as the store lists them now; none when they are no longer listed.
    std::optional<members::CardPlan> card_plan() const;
    // The loaded member the card shows, if the list has it.
    const store::Member *card_member() const;
    Q_INVOKABLE QVariant card(quint64 revision) const;
    Q_INVOKABLE void card_write();
    Q_INVOKABLE void card_profile();
    Q_INVOKABLE void card_remove();
    // One of the community's moderation buttons, a MemberCardAction.
    Q_INVOKABLE void card_act(int action);
    QObject *open_card_item() const { return card_; }

private:
    // A popup of this folder near an item of the window, with `groups` set.
    QObject *popup(const QString &file, QQuickItem *near, QVariantMap properties);
    // A card whose member left the list (removed meanwhile) closes with a note.
    void follow_card();
    void close_card();

    // While the column is wanted, its rows follow the store; only those that changed reach the list.
    void follow_column();

    QPointer<Shell> shell_;
    ui::RowModel<members::Line> lines_;
    QPointer<QObject> card_;
    std::int64_t card_user_ = 0;
    std::int64_t card_chat_ = 0;
    // The chat and the member of the open removal dialog; kept here, as a JavaScript number rounds ids.
    std::pair<std::int64_t, std::int64_t> removing_{0, 0};
    std::map<QString, std::unique_ptr<QQmlComponent>> components_;
};

// The QML door to the shells' group views.
class GroupViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::group::Groups *of(QObject *shell) const;
};

} // namespace wemb::shell::group
