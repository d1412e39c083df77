// The roles of the open community: the list, highest first with «@все» last, whose arrows move a role
// one place; and the editor of one role (or a new one) with its name, colour, display switches and
// rights. Both read the store's community at every drawing.
#pragma once

#include "shell/communities/draft.hpp"
#include "shell/communities/role_rights.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/input.hpp"
#include "ui/editor.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::roles {

// One row of the list.
struct RoleRow {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    // The person colour's index 0..6, -1 for none.
    Q_PROPERTY(int colour MEMBER colour)
    Q_PROPERTY(bool everyone MEMBER everyone)
    Q_PROPERTY(bool arrows MEMBER arrows)
    Q_PROPERTY(bool up MEMBER up)
    Q_PROPERTY(bool down MEMBER down)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The id spelled in C++ for the views' names: a JavaScript number rounds ids above 2^53.
    QString key;
    QString name;
    int colour = -1;
    bool everyone = false;
    bool arrows = false;
    bool up = false;
    bool down = false;
    bool operator==(const RoleRow &) const = default;
};
// The rows of `community`: its roles in order, then «@все».
std::vector<RoleRow> role_rows(const store::Community &community);
// A saved colour index clamped into the seven person colours; -1 for none.
int colour_index(const std::optional<std::int64_t> &color);

class RoleList : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RoleList)
    QML_UNCREATABLE("made by show_roles")
    Q_PROPERTY(bool canCreate READ can_create NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit RoleList(Shell &shell);

    bool can_create() const;
    QVariantList rows() const;
    void redraw();

    Q_INVOKABLE void create();
    Q_INVOKABLE void open(const wemb::shell::roles::RoleRow &row);
    // An arrow: the whole new order goes to the server; the list follows the store's reload.
    Q_INVOKABLE void move(const wemb::shell::roles::RoleRow &row, bool up);
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
};

// One switch of the editor, and a labelled group of them.
class RoleEditor : public ui::Editor, public communities::Sending {
    Q_OBJECT
    QML_NAMED_ELEMENT(RoleEditor)
    QML_UNCREATABLE("made by edit_role")
    Q_PROPERTY(wemb::shell::TextInput *name READ name_input CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool everyone READ everyone CONSTANT)
    Q_PROPERTY(bool editable READ is_editable NOTIFY changed)
    Q_PROPERTY(int colour READ colour NOTIFY changed)
    Q_PROPERTY(bool hoist READ hoist NOTIFY changed)
    Q_PROPERTY(bool mentionable READ mentionable NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QVariant admin READ admin NOTIFY changed)
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ save_label CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancel_label NOTIFY changed)

public:
    RoleEditor(Shell &shell, store::Community community, std::optional<store::CommunityRole> role);
    ~RoleEditor() override;

    // The draft.
    RoleValues values;
    const std::optional<store::CommunityRole> role;

    TextInput *name_input() const { return name_.get(); }
    // The store's open community, or the copy taken at opening without one.
    const store::Community &community() const;
    // The typed name, trimmed.
    QString typed() const { return name_->text().trimmed(); }
    RoleValues now() const;
    bool is_changed() const { return roles::changed(now(), role); }
    QString title() const;
    bool everyone() const { return everyone_; }
    bool is_editable() const { return editable(community(), role); }
    int colour() const { return values.color ? int(*values.color) : -1; }
    bool hoist() const { return values.hoist; }
    bool mentionable() const { return values.mentionable; }
    QVariantList groups() const;
    QVariant admin() const;
    bool removable() const override { return role && !everyone_ && is_editable(); }
    bool is_busy() const override { return busy(); }
    bool can_save() const override;
    QString failure_text() const override { return Sending::failure_text(); }
    bool escapable() const { return !is_changed(); }
    QString save_label() const;
    QString cancel_label() const;
    void redraw();

    Q_INVOKABLE void toggle(qint64 bit, bool on);
    Q_INVOKABLE void choose_colour(int index);
    Q_INVOKABLE void set_hoist(bool on);
    Q_INVOKABLE void set_mentionable(bool on);
    void save() override;
    void remove() override;
    void cancel() override;
    // The discard question's buttons.
    Q_INVOKABLE void keep();
    Q_INVOKABLE void drop();

private:
    Shown shown_;
    QPointer<Shell> shell_;
    store::Community copy_;
    bool everyone_ = false;
    std::unique_ptr<TextInput> name_;
};

// Opens the list of the open community's roles; nothing without one.
void show_roles(Shell &shell);
// Opens the editor over whatever is open: of `role`, or of a new role.
void edit_role(Shell &shell, std::optional<store::CommunityRole> role);

} // namespace wemb::shell::roles
