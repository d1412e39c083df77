#include "shell/communities/roles.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "proto/rules/space_forms.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/groups/ask.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"

#include <algorithm>

namespace wemb::shell::roles {

namespace {

const QString kFolder = QStringLiteral("communities");

} // namespace

int colour_index(const std::optional<std::int64_t> &color) {
    return color ? int(std::clamp<std::int64_t>(*color, 0, 6)) : -1;
}

std::vector<RoleRow> role_rows(const store::Community &community) {
    std::vector<RoleRow> rows;
    for (const auto &r : community.roles) {
        RoleRow row;
        row.id = r.id;
        row.key = view_text(r.id);
        row.name = r.name;
        row.colour = colour_index(r.color);
        row.arrows = !locked(community, r);
        row.up = row.arrows && moved(community, r.id, true).has_value();
        row.down = row.arrows && moved(community, r.id, false).has_value();
        rows.push_back(std::move(row));
    }
    if (community.everyone) {
        RoleRow row;
        row.id = community.id;
        row.key = view_text(community.id);
        row.name = store::text::tr("@все");
        row.colour = colour_index(community.everyone->color);
        row.everyone = true;
        rows.push_back(std::move(row));
    }
    return rows;
}

// --- The list ------------------------------------------------------------------------------------

RoleList::RoleList(Shell &shell) : shell_(&shell) {
    connect(&shell.store(), &store::Store::changed, this, &RoleList::redraw);
}

bool RoleList::can_create() const {
    // Read in place: a conditional between the store's community and none would copy it whole.
    return shell_ && shell_->store().community && may_create(*shell_->store().community);
}

QVariantList RoleList::rows() const {
    QVariantList out;
    if (shell_ && shell_->store().community)
        for (const auto &row : role_rows(*shell_->store().community))
            out.push_back(QVariant::fromValue(row));
    return out;
}

void RoleList::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void RoleList::create() {
    if (shell_ && can_create())
        edit_role(*shell_, std::nullopt);
}

void RoleList::open(const RoleRow &row) {
    const qint64 id = row.id;
    if (!shell_ || !shell_->store().community)
        return;
    const auto &c = *shell_->store().community;
    if (c.everyone && id == c.id) {
        edit_role(*shell_, c.everyone);
        return;
    }
    const auto r =
        std::find_if(c.roles.begin(), c.roles.end(), [&](const auto &role) { return role.id == id; });
    if (r != c.roles.end())
        edit_role(*shell_, *r);
}

void RoleList::move(const RoleRow &row, bool up) {
    const qint64 id = row.id;
    if (!shell_ || !shell_->store().community)
        return;
    // The order is made again from the community as it stands: a move that is no longer allowed
    // sends nothing.
    const auto &c = *shell_->store().community;
    const auto order = moved(c, id, up);
    if (!order)
        return;
    QPointer<Shell> shell = shell_;
    shell_->store().order_roles(*order).then(group_admin::home(shell_), [shell](store::Ack ack) {
        if (!ack && shell)
            shell->on_failure(ack.error());
    });
}

void RoleList::close() {
    group_admin::close_dialogs(shell_, 1);
}

// --- The editor ----------------------------------------------------------------------------------

RoleEditor::RoleEditor(Shell &shell, store::Community community, std::optional<store::CommunityRole> edited)
    : role(std::move(edited)), shell_(&shell), copy_(std::move(community)),
      name_(std::make_unique<TextInput>()) {
    everyone_ = role && role->id == copy_.id;
    if (role) {
        values = {role->name, role->color, role->permissions, role->hoist, role->mentionable};
        name_->set_text(role->name);
    }
    name_->set_placeholder(store::text::tr("Например, «Модераторы»"));
    connect(name_.get(), &TextInput::changed_by_user, this, &RoleEditor::redraw);
    connect(&shell.store(), &store::Store::changed, this, &RoleEditor::redraw);
}

RoleEditor::~RoleEditor() = default;

const store::Community &RoleEditor::community() const {
    if (shell_ && shell_->store().community)
        return *shell_->store().community;
    return copy_;
}

RoleValues RoleEditor::now() const {
    RoleValues v = values;
    v.name = typed();
    return v;
}

QString RoleEditor::title() const {
    if (!role)
        return store::text::tr("Новая роль");
    return everyone_ ? store::text::tr("@все") : store::text::tr("Роль");
}

QVariantList RoleEditor::groups() const {
    const bool edit = is_editable();
    QVariantList out;
    for (const auto &group : right_groups()) {
        QVariantList switches;
        for (const auto &right : group.rights) {
            group_admin::Switch s;
            s.id = QStringLiteral("role-right-%1").arg(right.bit);
            s.label = store::text::tr(right.label);
            s.on = (values.rights & right.bit) == right.bit;
            s.enabled = switchable(community(), edit, saving, right.bit);
            s.bit = int(right.bit);
            switches.push_back(QVariant::fromValue(s));
        }
        out.push_back(QVariantMap{{QStringLiteral("label"), store::text::tr(group.label)},
                                  {QStringLiteral("switches"), switches}});
    }
    return out;
}

QVariant RoleEditor::admin() const {
    group_admin::Switch s;
    s.id = QStringLiteral("role-right-%1").arg(kAdministrator);
    s.label = store::text::tr("Администратор");
    s.on = (values.rights & kAdministrator) != 0;
    s.enabled = switchable(community(), is_editable(), saving, kAdministrator);
    s.bit = int(kAdministrator);
    return QVariant::fromValue(s);
}

bool RoleEditor::can_save() const {
    return is_editable() && is_changed() && !saving && name_valid(typed(), everyone_);
}

QString RoleEditor::save_label() const {
    return role ? store::text::tr("Сохранить") : store::text::tr("Создать");
}

QString RoleEditor::cancel_label() const {
    return is_editable() ? store::text::tr("Отмена") : store::text::tr("Закрыть");
}

void RoleEditor::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void RoleEditor::toggle(qint64 bit, bool on) {
    const auto b = SpacePermissions(bit);
    if (!switchable(community(), is_editable(), saving, b))
        return redraw();
    values.rights = on ? values.rights | b : values.rights & ~b;
    redraw();
}

void RoleEditor::choose_colour(int index) {
    if (!is_editable() || saving || index < -1 || index > 6)
        return;
    values.color = index < 0 ? std::nullopt : std::optional<std::int64_t>(index);
    redraw();
}

void RoleEditor::set_hoist(bool on) {
    if (is_editable() && !saving)
        values.hoist = on;
    redraw();
}

void RoleEditor::set_mentionable(bool on) {
    if (is_editable() && !saving)
        values.mentionable = on;
    redraw();
}

void RoleEditor::save() {
    if (!shell_ || !can_save())
        return;
    const std::int64_t space = shell_->store().community ? shell_->store().community->id : 0;
    const RoleValues v = now();
    wemb_proto::rules::spaces::RoleForm form{
        store::utf8(v.name), v.color ? std::optional(std::int32_t(*v.color)) : std::nullopt,
        std::int32_t(std::uint32_t(v.rights & 0xFFFFFFFFu)), v.hoist, v.mentionable};
    auto request = wemb_proto::rules::spaces::role_save_request(
        space, role ? std::optional(everyone_ ? space : role->id) : std::nullopt, form);
    if (!request)
        return;
    saving = true;
    failure.reset();
    redraw();
    shell_->store()
        .save_role(std::move(*request))
        .then(group_admin::home(shell_),
              group_admin::close_when_saved<RoleEditor>(shell_, this, &RoleEditor::failure));
}

void RoleEditor::remove() {
    if (!shell_ || !removable() || saving)
        return;
    QPointer<Shell> shell = shell_;
    const std::int64_t id = role->id;
    group::ask(shell_->window(),
               {store::text::fill("Удалить роль «{a0}»?", {{"a0", store::utf8(role->name)}}),
                store::text::tr("Её права пропадут у всех, у кого она есть."),
                store::text::tr("Удалить роль"), true, [shell, id] {
                    if (!shell)
                        return;
                    // The editor goes at once; the list under it closes once the role is gone.
                    group_admin::close_dialogs(shell, 1);
                    shell->store().delete_role(id).then(group_admin::home(shell), [shell](store::Ack ack) {
                        if (!shell)
                            return;
                        if (!ack)
                            shell->on_failure(ack.error());
                        else
                            group_admin::close_dialogs(shell, 1);
                    });
                }});
}

void RoleEditor::cancel() {
    if (saving)
        return;
    if (!is_editable() || !is_changed()) {
        group_admin::close_dialogs(shell_, 1);
        return;
    }
    if (shell_)
        group::Groups::of(*shell_).open_dialog(
            QStringLiteral("DraftDiscard.qml"),
            {{QStringLiteral("draft"), QVariant::fromValue(this)},
             {QStringLiteral("names"), QStringLiteral("role-")},
             {QStringLiteral("title"),
              role ? store::text::tr("Не сохранять изменения?") : store::text::tr("Не создавать роль?")}},
            kFolder);
}

void RoleEditor::keep() {
    group_admin::close_dialogs(shell_, 1);
}

void RoleEditor::drop() {
    group_admin::close_dialogs(shell_, 2);
}

void show_roles(Shell &shell) {
    if (!shell.store().community)
        return;
    group_admin::opened(shell, std::make_unique<RoleList>(shell), QStringLiteral("RoleList.qml"),
                        QStringLiteral("list"), kFolder);
}

void edit_role(Shell &shell, std::optional<store::CommunityRole> role) {
    if (!shell.store().community)
        return;
    auto editor = std::make_unique<RoleEditor>(shell, *shell.store().community, std::move(role));
    TextInput *name = editor->name_input();
    const bool named = !editor->everyone();
    if (group_admin::opened(shell, std::move(editor), QStringLiteral("RoleEditor.qml"),
                            QStringLiteral("editor"), kFolder) != nullptr &&
        named)
        name->focus();
}

} // namespace wemb::shell::roles
