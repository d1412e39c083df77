// The own profile dialog: the display name with its save and keep-changes prompt, the photo buttons, the
// profile colour swatches, the username row and the friend code. Its plan is read anew from the people
// entity, the store and the colour cache on every change, so the open dialog follows them all.
#pragma once

#include "model/people.hpp"
#include "shell/input.hpp"
#include "ui/editor.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::profile {

// One swatch of the colour row: automatic (number -1) or one of the seven person colours.
struct Swatch {
    Q_GADGET
    Q_PROPERTY(int number MEMBER number)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString accessible MEMBER accessible)
    Q_PROPERTY(int colour MEMBER colour)
    Q_PROPERTY(bool selected MEMBER selected)

public:
    int number = -1;
    QString id;
    QString label;
    // The label, with ", выбран" for the selected one.
    QString accessible;
    // The palette's person colour shown: the number, or for automatic the id's own.
    int colour = 0;
    bool selected = false;
    bool operator==(const Swatch &) const = default;
};
// The eight swatches for the user `me` whose chosen colour is `current` (none: automatic).
std::vector<Swatch> swatches(std::int64_t me, std::optional<std::int32_t> current);

struct ProfilePlan {
    Q_GADGET
    Q_PROPERTY(Body body MEMBER body)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(bool changed MEMBER changed)
    Q_PROPERTY(QString shownName MEMBER shown_name)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(bool colours MEMBER colours)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(QString usernameButton MEMBER username_button)
    Q_PROPERTY(QString code MEMBER code)

public:
    enum class Body { Loading, Failed, Editing };
    Q_ENUM(Body)
    Body body = Body::Loading;
    QString failure;
    bool changed = false;
    QString shown_name;
    // Empty without one.
    QString email;
    bool colours = false;
    // "@name", or "Не задано".
    QString username;
    QString username_button;
    // The friend code; empty hides its row.
    QString code;
    // The form presents it as its canSave.
    bool save_enabled = false;
    bool operator==(const ProfilePlan &) const = default;
};
// Its enums for QML, which compares them by name.
namespace profile_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::profile::ProfilePlan)
QML_NAMED_ELEMENT(ProfilePlan)
} // namespace profile_plan_qml
struct ProfileInput {
    const people::AccountInfo *account = nullptr;
    const people::Friendship *friends = nullptr;
    std::optional<QString> load_failure;
    bool filled = false;
    bool saving = false;
    // The typed name, trimmed.
    QString name;
    // A photo chosen or the own one taken away, not saved yet.
    bool photo_changed = false;
    // The server offers profile colours.
    bool colours = false;
};
ProfilePlan profile_plan(const ProfileInput &in);

// The dialog's own state: the name input, the photo chosen or taken away, and a save under way. Both
// changes wait for "Сохранить" and go with the dialog otherwise; a save already sent keeps its own
// handle and still lands on the people entity.
class NameForm : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProfileForm)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *input READ input CONSTANT)
    Q_PROPERTY(wemb::shell::profile::ProfilePlan plan READ plan NOTIFY changed)
    Q_PROPERTY(QVariant photo READ photo NOTIFY changed)
    // The user's own face colour by its index.
    Q_PROPERTY(int face READ face NOTIFY changed)
    Q_PROPERTY(QVariantList swatches READ swatch_list NOTIFY changed)

public:
    explicit NameForm(Shell &shell);
    ~NameForm() override;

    std::optional<QString> failure;
    bool filled = false;
    bool saving = false;
    // The prepared square JPEG of a photo chosen here, with its preview; or the own photo taken away.
    std::optional<std::string> picked;
    QImage picked_preview;
    bool photo_removed = false;

    TextInput *input() { return &input_; }
    // The input's text without white space at either end.
    QString typed() const;
    ProfilePlan plan() const;
    bool is_busy() const override { return saving; }
    bool can_save() const override { return plan().save_enabled; }
    QString failure_text() const override { return failure.value_or(QString()); }
    // The photo the dialog shows: the one chosen here, else the own photo once the store has it; null
    // without one or once it is taken away.
    QVariant photo() const;
    int face() const;
    QVariantList swatch_list() const;

    // --- Handlers --------------------------------------------------------------------------------
    void save() override;
    // Closes without changes, else asks.
    void cancel() override;
    Q_INVOKABLE void retry();
    Q_INVOKABLE void open_username();
    Q_INVOKABLE void copy_code();
    Q_INVOKABLE void choose_photo();
    Q_INVOKABLE void remove_photo();
    Q_INVOKABLE void choose_colour(int number);
    // The keep-changes prompt's buttons.
    Q_INVOKABLE void keep_editing();
    Q_INVOKABLE void keep_drop();
    Q_INVOKABLE void keep_save();

private:
    // Fills the input once the account record is there, then redraws.
    void refresh();
    void close(int dialogs);
    // The own photo as the store has it; null without one.
    QImage own_face() const;
    // The photo's part of a save, after the name's: then the dialog closes.
    void save_photo();
    void failed(const QString &why);

    QPointer<Shell> shell_;
    TextInput input_;
};

} // namespace wemb::shell::profile
