// The permission overrides of one section: the dialog listing its targets, the editor of one target's
// override with its three-way choices, and the person picker that finds a member to give one. Each reads
// the store at every drawing.
#pragma once

#include "model/store_ops.hpp"
#include "shell/communities/overrides/rights.hpp"
#include "shell/entity.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/input.hpp"
#include "ui/editor.hpp"
#include "ui/loaded.hpp"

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

namespace wemb::shell::permissions {

// The dialog of a section's overrides.
class Overrides : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverridesState)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(bool gone READ gone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString follows READ follows NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QVariantList roles READ roles NOTIFY changed)

public:
    Overrides(Shell &shell, std::int64_t section);

    const std::int64_t section;

    // No open community, or the section is not in it.
    bool gone() const;
    QString title() const;
    // The note of a channel that follows its category; empty otherwise.
    QString follows() const;
    QVariantList rows() const;
    QVariantList roles() const;
    void redraw();

    Q_INVOKABLE void open(const wemb::shell::permissions::TargetRow &row);
    Q_INVOKABLE void add_role(const wemb::shell::permissions::AddRole &role);
    Q_INVOKABLE void add_member();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
};

// One right's row of the editor.
struct RightRow {
    Q_GADGET
    Q_PROPERTY(qint64 bit MEMBER bit)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(int state MEMBER state)
    Q_PROPERTY(bool editable MEMBER editable)

public:
    qint64 bit = 0;
    QString label;
    int state = 0;
    bool editable = false;
    bool operator==(const RightRow &) const = default;
};

// The editing record of one target's override in one section.
class Target : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverrideTarget)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)

public:
    Target(Shell &shell, store::Community community, std::int64_t section, store::SectionKind section_kind,
           QString kind, std::int64_t id, QString label, Masks saved);

    const std::int64_t section;
    const store::SectionKind section_kind;
    const QString kind;
    const std::int64_t id;
    const QString label;
    const Masks saved;
    Masks masks;
    bool busy = false;
    std::optional<QString> failure;

    // The store's open community, or the copy taken at opening without one.
    const store::Community &community() const;
    bool everyone() const { return kind == kRole && id == copy_.id; }
    bool is_changed() const { return masks != saved; }
    QString title() const { return label; }
    QVariantList groups() const;
    bool removable() const override { return !everyone() && (saved.allow != 0 || saved.deny != 0); }
    bool can_save() const override { return is_changed() && !busy; }
    bool is_busy() const override { return busy; }
    QString failure_text() const override { return failure.value_or(QString()); }
    bool escapable() const { return !is_changed() && !busy; }
    Shell *shell() const { return shell_; }
    void redraw();

    // A right set to -1, 0 or 1; only for a right the member may change while nothing is saving.
    Q_INVOKABLE void choose(qint64 bit, int value);
    void save() override;
    void remove() override;
    void cancel() override;

private:
    Shown shown_;
    QPointer<Shell> shell_;
    store::Community copy_;
};

// Sends the section's whole new list with this target's masks (none with `remove`); the editor closes
// once the server took it, and shows the failure otherwise. Nothing is sent when the community or the
// section is gone, or when the member may no longer make the change.
void save(Target &target, bool remove);

// The open community's section `id`; none without either.
const store::Section *section_in(const Shell *shell, std::int64_t id);

// The overrides dialog of a section (its management menu's entry), the editor of one target's override
// over it, and the picker of a member to give one; each does nothing without the open community or the
// section in it.
void show_overrides(Shell &shell, qint64 section);
void edit_target(Shell &shell, std::int64_t section, const QString &kind, std::int64_t id,
                 const QString &label);
void pick_person(Shell &shell, std::int64_t section);

// The picker of a member to give an override.
class PersonPicker : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(OverridePickerState)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *search READ search_input CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    PersonPicker(Shell &shell, std::int64_t section, std::int64_t community);
    ~PersonPicker() override;

    const std::int64_t section;
    const std::int64_t community;
    // The answer of the newest finished search; none before the first.
    std::optional<store::Result<std::vector<store::Member>>> result;

    TextInput *search_input() const { return search_.get(); }
    State listed() const;
    QString failure_text() const;
    QVariantList rows() const;
    // Asks for the members matching `text` after a pause; a newer search drops this one.
    void search(const QString &text);
    void redraw() { follow(listed(), failure_text(), true); }

    Q_INVOKABLE void choose(const wemb::shell::group_admin::Person &row);
    Q_INVOKABLE void cancel();

protected:
    void load() override;

private:
    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> search_;
    std::unique_ptr<store::Task> task_;
};

} // namespace wemb::shell::permissions
