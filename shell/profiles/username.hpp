// The username dialog: the typed name is checked with the account service once it has stayed unchanged
// for 300 ms, only the answer for exactly the text now typed is shown, and the name is set or removed.
#pragma once

#include "model/people.hpp"
#include "shell/input.hpp"
#include "ui-tools/clock.hpp"
#include "ui/editor.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::profile {

inline constexpr std::chrono::milliseconds kCheckPause{300};

struct UsernamePlan {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(Tone tone MEMBER tone)
    Q_PROPERTY(QString aboutCurrent MEMBER about_current)
    Q_PROPERTY(QString nextChange MEMBER next_change)

public:
    QString title;
    // The status line; empty shows none.
    QString status;
    // Its colour's role.
    enum class Tone { Muted, Success, Danger };
    Q_ENUM(Tone)
    Tone tone = Tone::Muted;
    // The second note: about the name being freed, or about the friend code.
    QString about_current;
    // "Сменить на другое можно с …"; empty shows none.
    QString next_change;
    // The check presents these two as its removable and canSave.
    bool removable = false;
    bool save_enabled = false;
    bool operator==(const UsernamePlan &) const = default;
};
// Its enums for QML, which compares them by name.
namespace username_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::profile::UsernamePlan)
QML_NAMED_ELEMENT(UsernamePlan)
} // namespace username_plan_qml
struct UsernameInput {
    // The typed name in its normal form.
    QString name;
    std::optional<QString> current;
    std::optional<std::int64_t> change_at;
    // The last answer and the name it was asked for.
    std::optional<std::pair<QString, people::Check>> result;
    bool checking = false;
    bool saving = false;
};
UsernamePlan username_plan(const UsernameInput &in);

// The dialog's state while it is open.
class NameCheck : public ui::Editor {
    Q_OBJECT
    QML_NAMED_ELEMENT(UsernameCheck)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(wemb::shell::TextInput *input READ input CONSTANT)
    Q_PROPERTY(wemb::shell::profile::UsernamePlan plan READ plan NOTIFY changed)

public:
    explicit NameCheck(Shell &shell);
    ~NameCheck() override;

    std::optional<std::pair<QString, people::Check>> result;
    std::optional<QString> failure;
    bool checking = false;
    bool saving = false;

    TextInput *input() { return &input_; }
    // The typed text in its normal form.
    QString name() const;
    UsernamePlan plan() const;
    bool is_busy() const override { return saving; }
    bool can_save() const override { return plan().save_enabled; }
    bool removable() const override { return plan().removable; }
    QString failure_text() const override { return failure.value_or(QString()); }

    // A change of the text: the pending check goes, and a new one waits for the pause.
    void typed();
    // "Сохранить имя", and the removal after its confirmation.
    void save() override;
    // Removes the name once confirmed.
    void remove() override;
    void cancel() override;
    // Sends the name (the empty one removes it); the dialog closes once it is set.
    void set(const QString &name);

private:
    std::optional<QString> current() const;
    void redraw() { Q_EMIT changed(); }

    QPointer<Shell> shell_;
    TextInput input_;
    // The pause before the check, and the check's answer; replacing either drops what it held.
    std::unique_ptr<store::Task> wait_;
    std::optional<people::Pending<people::Check>> asked_;
};

} // namespace wemb::shell::profile
