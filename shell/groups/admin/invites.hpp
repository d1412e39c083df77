// A group's invite links, the link editor with the people who joined by a link, and the join requests.
// Every change reloads from the server; a link is always shown and copied as the server gave it.
#pragma once

#include "model/store_ops.hpp"
#include "shell/entity.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/ids.hpp"
#include "shell/input.hpp"
#include "ui/confirm.hpp"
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

namespace wemb::store {
struct Chat;
}

namespace wemb::shell::group_invites {

// The one-line state of a link: revoked, expired, full, or who joined, the requests and the end.
QString status(const v1::InviteLink &link, std::int64_t now);
// The address without its leading "https://", however often it repeats.
QString shown_url(const std::string &url);
// Whoever may see and change every link: the owner, or an admin who may add members.
bool can_manage(const store::Chat *chat);

struct LinkRow {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(bool revoked MEMBER revoked)
    Q_PROPERTY(bool first MEMBER first)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The id spelled in C++ for the views' names and the clipboard's "which".
    QString key;
    // The title, else the shown address.
    QString line;
    QString url;
    QString status;
    // In the dialog's one list: a revoked link, and the first of its kind there.
    bool revoked = false;
    bool first = false;
    bool operator==(const LinkRow &) const = default;
};
LinkRow link_row(const v1::InviteLink &link, std::int64_t now);

class Links : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(GroupLinks)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(bool canManage READ manage CONSTANT)
    Q_PROPERTY(bool hasMain READ has_main NOTIFY changed)
    Q_PROPERTY(QVariant main READ main_row NOTIFY changed)
    Q_PROPERTY(QVariantList extra READ extra_rows NOTIFY changed)
    Q_PROPERTY(QVariantList revoked READ revoked_rows NOTIFY changed)
    Q_PROPERTY(QString revokedFailure READ revoked_failure NOTIFY changed)
    // The extra links for those who manage them, then the revoked ones: the dialog's one list.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Links(Shell &shell, std::int64_t chat, bool can_manage);

    const std::int64_t chat;
    const bool can_manage;
    std::vector<v1::InviteLink> extra_links;
    std::vector<v1::InviteLink> revoked_links;
    std::optional<v1::InviteLink> main_link;
    std::optional<QString> load_error;
    // A failed load of the revoked links: shown in their place, never as "none".
    std::optional<QString> revoked_error;
    bool loaded = false;

    // Ready once loaded, also without a link.
    State listed() const;
    QString failure_text() const { return load_error.value_or(QString()); }
    bool manage() const { return can_manage; }
    bool has_main() const { return main_link.has_value(); }
    QVariant main_row() const;
    QVariantList extra_rows() const;
    QVariantList revoked_rows() const;
    QVariantList rows() const;
    QString revoked_failure() const { return revoked_error.value_or(QString()); }
    // Applies one load's outcome; the active list failed when it holds a text.
    void took(store::Result<std::vector<v1::InviteLink>> active,
              std::optional<store::Result<std::vector<v1::InviteLink>>> revoked);
    void redraw() { follow(listed(), failure_text(), shown_.differ(*this)); }

    // The main link, or another by its id: its address as the server gave it goes to the clipboard.
    Q_INVOKABLE void copy_main();
    Q_INVOKABLE void copy(const QString &id);
    Q_INVOKABLE void ask_reset();
    Q_INVOKABLE void ask_delete(const wemb::shell::group_invites::LinkRow &row);
    Q_INVOKABLE void ask_delete_revoked();
    Q_INVOKABLE void create();
    Q_INVOKABLE void open(const wemb::shell::group_invites::LinkRow &row);

protected:
    void load() override;

private:
    Shown shown_;
    // A confirmed action, then a reload or the failure as a notification.
    void act(ui::Ask ask, std::optional<std::int64_t> invite, std::string action);
    void copy_link(const v1::InviteLink *link);

    QPointer<Shell> shell_;
};

void load_links(Shell &shell, Links &links);
// Reloads the links once the action went through; a failure is shown and nothing is reloaded.
void after(Shell &shell, store::Answer<store::Ack> action, Links &links);

struct Preset {
    const char *label;
    std::optional<std::uint32_t> seconds;
};
// How long a link works, by index.
inline constexpr std::array<Preset, 4> EXPIRY{
    {{"1 час", 3600}, {"1 день", 86400}, {"1 неделя", 604800}, {"Без ограничения", std::nullopt}}};
// How many may join by a link; none is no limit.
inline constexpr std::array<std::optional<std::int32_t>, 5> LIMITS{1, 10, 50, 100, std::nullopt};

// The link editor: a new link, or one of the extra links with the people who joined by it.
class Draft : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(LinkDraft)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(bool isNew READ is_new CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *titleInput READ title_input CONSTANT)
    Q_PROPERTY(bool approval MEMBER approval NOTIFY changed)
    Q_PROPERTY(QVariantList terms READ terms NOTIFY changed)
    Q_PROPERTY(QString termNote READ term_note NOTIFY changed)
    Q_PROPERTY(QVariantList limits READ limits NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ save_label CONSTANT)
    Q_PROPERTY(wemb::ui::LoadedListBase::State joinedState READ joined_state NOTIFY changed)
    Q_PROPERTY(QString joinedFailure READ joined_failure NOTIFY changed)
    Q_PROPERTY(QVariantList joinedRows READ joined_rows NOTIFY changed)

public:
    Draft(Shell &shell, std::int64_t chat, std::optional<v1::InviteLink> link, Links *links);
    ~Draft() override;

    const std::int64_t chat;
    const std::optional<v1::InviteLink> link;
    // An index of EXPIRY; none keeps the link's own end.
    std::optional<std::size_t> expiry;
    const std::string request_id;
    std::optional<std::int32_t> limit;
    std::optional<QString> failure;
    bool approval = false;
    bool busy = false;
    // Absent until the people who joined by the link have loaded; only for an existing link.
    std::optional<std::variant<std::vector<v1::Person>, QString>> joined;

    QString heading() const;
    bool is_new() const { return !link; }
    TextInput *title_input() const { return title_.get(); }
    // The end the save sends, as of `now`.
    std::optional<std::uint32_t> end(std::int64_t now) const;
    QVariantList terms() const;
    QString term_note() const;
    QVariantList limits() const;
    // The link may be revoked.
    bool removable() const override { return link && !link->revoked(); }
    QString save_label() const;
    bool is_busy() const override { return busy; }
    bool can_save() const override { return !busy; }
    QString failure_text() const override { return failure.value_or(QString()); }
    ui::LoadedListBase::State joined_state() const;
    QString joined_failure() const;
    QVariantList joined_rows() const;
    void redraw() {
        if (shown_.differ(*this))
            Q_EMIT changed();
    }

    Q_INVOKABLE void set_approval(bool on);
    Q_INVOKABLE void pick_term(int index);
    // A preset's number, or 0 for no limit.
    Q_INVOKABLE void pick_limit(int count);
    void save() override;
    // Revokes the link once confirmed.
    void remove() override;
    void cancel() override;

private:
    Shown shown_;
    QPointer<Shell> shell_;
    QPointer<Links> links_;
    std::unique_ptr<TextInput> title_;
};

void load_joined(Shell &shell, Draft &draft);

// The pending join requests of a group.
class Requests : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(JoinRequests)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool several READ several NOTIFY changed)

public:
    Requests(Shell &shell, std::int64_t chat);

    const std::int64_t chat;
    // Absent until the first answer; then the requests in the server's order or a failure text.
    std::optional<std::variant<std::vector<v1::JoinRequest>, QString>> pending;

    State listed() const;
    QString failure_text() const;
    QVariantList rows() const;
    bool several() const;
    // The answered requests leave the list at once: all of them, or those of these ids.
    void drop_decided(const std::vector<std::int64_t> &users, bool all);
    void redraw() { follow(listed(), failure_text(), shown_.differ(*this)); }

    Q_INVOKABLE void decide(const wemb::shell::group_admin::Person &row, bool approve);
    Q_INVOKABLE void accept_all();
    Q_INVOKABLE void ask_decline_all();

protected:
    void load() override;

private:
    Shown shown_;
    void decide_ids(std::vector<std::int64_t> users, bool all, bool approve);

    QPointer<Shell> shell_;
};

void load_requests(Shell &shell, Requests &requests);

// The group menu's dialogs.
void show_links(Shell &shell, std::int64_t chat);
void show_requests(Shell &shell, std::int64_t chat);

} // namespace wemb::shell::group_invites
