// The settings window's Account tab: how the user signs in, the account's active sessions with their
// ending, the e-mail and password dialogs, the data export and the account's deletion. Server work goes
// through the people entity and the session; the views only read plans made here.
#pragma once

#include "model/people.hpp"
#include "shell/input.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::account_settings {

// "Сейчас", or "{n} {unit} назад" in the interface language, for a session last used at `used`.
QString last_active(std::int64_t now, std::int64_t used);
// The sign-in method's text.
QString method_text(people::LoginMethod method);
// The details line: "Wemb {app}", the system, the method, the city, as far as known.
QString details(const people::Device &device);
// The message of the confirmation that ends every other session.
QString others_text(int others);

struct DeviceRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool current MEMBER current)
    Q_PROPERTY(QString activity MEMBER activity)
    Q_PROPERTY(QString details MEMBER details)

public:
    QString id;
    QString title;
    bool current = false;
    QString activity;
    QString details;
};
struct SessionsPlan {
    Q_GADGET
    Q_PROPERTY(State state MEMBER state)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(QVariantList rows MEMBER rows)
    Q_PROPERTY(int others MEMBER others)

public:
    enum class State { Loading, Failed, Listed };
    Q_ENUM(State)
    State state = State::Loading;
    QString failure;
    QVariantList rows;
    int others = 0;
};
// Its enums for QML, which compares them by name.
namespace sessions_plan_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::account_settings::SessionsPlan)
QML_NAMED_ELEMENT(SessionsPlan)
} // namespace sessions_plan_qml
// The sessions the tab lists; the others are counted.
inline constexpr std::size_t kSessionRows = 50;
SessionsPlan sessions_plan(const std::optional<QList<people::Device>> &sessions,
                           const std::optional<QString> &failure, std::int64_t now);

// The sign-in rows of the tab.
struct AccountPlan {
    Q_GADGET
    QML_VALUE_TYPE(accountPlan)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString emailButton MEMBER email_button)
    Q_PROPERTY(bool password MEMBER password)

public:
    QString email;
    QString email_button;
    bool password = false;
};
AccountPlan account_plan(const people::AccountInfo *account);

// The action buttons' rules: an e-mail (trimmed) and a password (as typed); six bytes of code once
// trimmed; a current password and a new one of 8 to 128 characters.
bool email_ready(const QString &email, const QString &password);
bool code_ready(const QString &code);
bool password_ready(const QString &current, const QString &next);

// The Account tab's session list of one opening of the window.
class Devices : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountDevices)
    QML_UNCREATABLE("made by the settings window")
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit Devices(QObject *parent = nullptr) : QObject(parent) {}

    std::optional<QList<people::Device>> sessions;
    std::optional<QString> failure;
    int revision() const { return revision_; }
    void notify() {
        ++revision_;
        Q_EMIT changed();
    }
    // The sessions block, as of the system clock.
    Q_INVOKABLE QVariant plan(int revision) const;

Q_SIGNALS:
    void changed();

private:
    int revision_ = 0;
};

// Asks for the session list; the answer lands on `devices` while the shell lives.
void load_devices(Shell &shell, Devices &devices);
// Ends one session (by id) or every other one; the remaining list replaces the shown one.
void end(Shell &shell, Devices &devices, std::optional<QString> session_id);

// The shared pieces of the account views: a success toast.
void notify(Shell &shell, const QString &text);

// One e-mail or password dialog's state.
class Change : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AccountChange)
    QML_UNCREATABLE("made by the Account tab")
    Q_PROPERTY(wemb::shell::TextInput *first READ first CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *second READ second CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *code READ code CONSTANT)
    Q_PROPERTY(bool email READ email CONSTANT)
    Q_PROPERTY(bool codeStep READ code_step NOTIFY changed)
    Q_PROPERTY(bool busy READ is_busy NOTIFY changed)
    Q_PROPERTY(QString error READ error_text NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)

public:
    // The e-mail dialog (`has_password` tells its texts) or the password dialog.
    Change(Shell &shell, bool email, bool has_password, const QString &first, const QString &second,
           Devices *devices);
    ~Change() override;

    std::optional<QString> state;
    std::optional<QString> error;
    bool busy = false;

    TextInput *first() { return &first_; }
    TextInput *second() { return &second_; }
    TextInput *code() { return &code_; }
    bool email() const { return email_; }
    bool code_step() const { return state.has_value(); }
    bool is_busy() const { return busy; }
    QString error_text() const { return error.value_or(QString()); }
    QString title() const;
    QString note() const;
    // The step's action may be pressed.
    bool ready() const;

    // The action of the step shown: "Получить код", "Подтвердить" or "Сохранить".
    Q_INVOKABLE void act();
    // "Отмена": the dialog closes, also while a request runs (its answer still lands).
    Q_INVOKABLE void cancel() { close(); }

Q_SIGNALS:
    void changed();

private:
    void busy_on();
    void failed(const QString &text);
    void close();

    QPointer<Shell> shell_;
    bool email_;
    bool has_password_;
    QPointer<Devices> devices_;
    // The dialog showing this change; a success closes only it.
    TextInput first_;
    TextInput second_;
    TextInput code_;

public:
    QPointer<QObject> dialog;
};

} // namespace wemb::shell::account_settings
