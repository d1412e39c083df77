// Signing in, registering and resetting a password: the inputs, the screen of the moment, the rules
// that decide whether a step may be sent, and what the screens draw. The session does every request;
// this only drives it and follows it.
#pragma once

#include "model/session.hpp"
#include "ui-tools/clock.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace wemb::entry {

Q_NAMESPACE

enum class Screen { Start, SignIn, Name, Credentials, Reset };
Q_ENUM_NS(Screen)

// The length of an e-mail code.
inline constexpr int kCodeLength = 6;
// How long the resend link waits after a letter.
inline constexpr std::chrono::seconds kResendAfter{60};

// One "@" with something before it and a "." somewhere after the last one, once the surrounding white
// space is gone.
bool email_valid(const QString &email);
// 8 to 128 characters as typed (white space counts), counted as characters, not UTF-16 units.
bool password_valid(const QString &password);
// The code as the code input keeps it: plain and full-width digits as plain ones, anything else
// dropped, at most six.
QString code_digits(const QString &typed);
// Whole seconds until the resend link, from 59 down to 0.
int seconds_left(store::Instant sent, store::Instant now);

// What one decision reads: the session's side and the inputs.
struct Step {
    session::Session::PhaseKind phase = session::Session::PhaseKind::SignedOut;
    bool busy = false;
    std::optional<session::LetterKind> letter{};
    Screen screen = Screen::Start;
    QString name{}, email{}, password{}, code{};
    bool consented = false;
};

// Whether the current step may be sent.
bool ready(const Step &step);

// What the card shows, in the order it is drawn.
struct View {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(bool back MEMBER back)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(QString notice MEMBER notice)
    Q_PROPERTY(bool ready MEMBER ready)
    Q_PROPERTY(bool busy MEMBER busy)
    Q_PROPERTY(bool reset MEMBER reset)
    Q_PROPERTY(QString countdown MEMBER countdown)
    Q_PROPERTY(bool failed MEMBER failed)
    Q_PROPERTY(QString failure MEMBER failure)

public:
    // "waiting", "failed", "letter" or the screen's name; a new key replays the step's entrance.
    QString key;
    bool back = false;
    QString title, subtitle;
    // The session's error, as it came.
    QString notice;
    bool ready = false;
    bool busy = false;
    // The code view is a reset's (with the new password) rather than a registration's.
    bool reset = false;
    // "Отправить снова через 0:07" while the resend link waits; empty once it shows.
    QString countdown;
    // The check of the saved sign-in failed: its text and the retry in place of a step.
    bool failed = false;
    QString failure;

    bool operator==(const View &) const = default;
};

// The card for a step, the session's error and letter and the seconds before a resend.
View view_of(const Step &step, const QString &error, const QString &letter_address, int left,
             const QString &failure);

// The step key in the step's element id: "waiting" while the saved sign-in is checked, after it failed
// or once ready; "letter" while a letter is pending; otherwise the screen's name.
QString step_key(const Step &step);

// The product's pages that the consent row opens.
QString terms_url();
QString privacy_url();

class Entry : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(wemb::entry::View view READ view NOTIFY changed)
    Q_PROPERTY(wemb::entry::Screen screen READ screen NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE set_email NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE set_password NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE set_code NOTIFY changed)
    Q_PROPERTY(bool consented READ consented WRITE set_consented NOTIFY changed)

public:
    // Follows the session at once; the clock is the session's (the letter's instants come from it).
    Entry(session::Session *session, std::shared_ptr<store::Clock> clock, QObject *parent = nullptr);
    ~Entry() override;

    int revision() const { return revision_; }
    View view() const;
    Step step() const;
    Screen screen() const { return screen_; }
    QString name() const { return name_; }
    QString email() const { return email_; }
    QString password() const { return password_; }
    QString code() const { return code_; }
    bool consented() const { return consented_; }
    void set_name(const QString &text);
    void set_email(const QString &text);
    void set_password(const QString &text);
    // Keeps the digits only; the sixth digit of a registration code sends it.
    void set_code(const QString &typed);
    void set_consented(bool on);

    // Drops the running request, the error and the letter, and shows the screen.
    Q_INVOKABLE void go(wemb::entry::Screen target);
    // Sends the step when it is ready; Enter in any input comes here too.
    Q_INVOKABLE void submit();
    // Asks for the letter again.
    Q_INVOKABLE void resend();
    // The back control: a pending letter goes away, otherwise the step's own way back.
    Q_INVOKABLE void back();
    // The failed view's retry: checks the saved sign-in again.
    Q_INVOKABLE void retry();
    // The demo world in place of an account.
    Q_INVOKABLE void enter_demo();
    Q_INVOKABLE void open_terms();
    Q_INVOKABLE void open_privacy();

    // Runs on every notification of the session.
    void follow_session();

Q_SIGNALS:
    void changed();
    // The input to give the keyboard focus to: "name", "email" or "code".
    void focus(const QString &input);

private:
    void redraw();
    // Redraws as each second of a pending letter's countdown ends, and only then.
    void follow_countdown();

    QPointer<session::Session> session_;
    std::shared_ptr<store::Clock> clock_;
    std::optional<store::Instant> letter_seen_;
    std::unique_ptr<store::Task> countdown_;
    QString name_, email_, password_, code_;
    bool consented_ = false;
    Screen screen_ = Screen::Start;
    int revision_ = 0;
};

} // namespace wemb::entry
