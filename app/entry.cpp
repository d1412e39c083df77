#include "app/entry.hpp"

#include "text/i18n.hpp"
#include "update/build.hpp"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

namespace wemb::entry {

namespace {

using Kind = session::Session::PhaseKind;

QString tr(const char *russian) {
    return QString::fromStdString(std::string(i18n::tr(russian)));
}

// The product's web site, for the documents of the consent row.
constexpr std::string_view kSite = wemb_update::build::site;

// Where the back control of a screen leads.
Screen back_target(Screen screen) {
    switch (screen) {
    case Screen::Credentials:
        return Screen::Name;
    case Screen::Reset:
        return Screen::SignIn;
    default:
        return Screen::Start;
    }
}

const char *screen_name(Screen screen) {
    switch (screen) {
    case Screen::Start:
        return "Start";
    case Screen::SignIn:
        return "SignIn";
    case Screen::Name:
        return "Name";
    case Screen::Credentials:
        return "Credentials";
    case Screen::Reset:
        return "Reset";
    }
    return "Start";
}

} // namespace

bool email_valid(const QString &email) {
    const QString trimmed = email.trimmed();
    const qsizetype at = trimmed.lastIndexOf(u'@');
    return at >= 1 && trimmed.indexOf(u'.', at + 1) > at;
}

bool password_valid(const QString &password) {
    const auto characters = password.toUcs4().size();
    return characters >= 8 && characters <= 128;
}

QString code_digits(const QString &typed) {
    QString digits;
    for (const char32_t c : typed.toUcs4()) {
        if (digits.size() == kCodeLength)
            break;
        if (c >= U'0' && c <= U'9')
            digits.append(QChar(char16_t(c)));
        else if (c >= U'\uFF10' && c <= U'\uFF19')
            digits.append(QChar(char16_t(U'0' + (c - U'\uFF10'))));
    }
    return digits;
}

int seconds_left(store::Instant sent, store::Instant now) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(kResendAfter - (now - sent)).count();
    // 0:59 right after the letter, never 0:60.
    return int(std::clamp<std::int64_t>(left, 0, kResendAfter.count() - 1));
}

bool ready(const Step &step) {
    if (step.busy)
        return false;
    if (step.letter) {
        const bool code = step.code.size() == kCodeLength;
        if (*step.letter == session::LetterKind::Reset)
            return code && password_valid(step.password);
        return code;
    }
    switch (step.screen) {
    case Screen::Start:
        return false;
    case Screen::SignIn:
        return !step.email.trimmed().isEmpty() && !step.password.isEmpty();
    case Screen::Name:
        return !step.name.trimmed().isEmpty();
    case Screen::Credentials:
        return email_valid(step.email) && password_valid(step.password) && step.consented;
    case Screen::Reset:
        return email_valid(step.email);
    }
    return false;
}

QString step_key(const Step &step) {
    if (step.phase != Kind::SignedOut)
        return QStringLiteral("waiting");
    if (step.letter)
        return QStringLiteral("letter");
    return QString::fromLatin1(screen_name(step.screen));
}

View view_of(const Step &step, const QString &error, const QString &letter_address, int left,
             const QString &failure) {
    View v;
    v.key = step_key(step);
    v.busy = step.busy;
    v.ready = ready(step);
    if (step.phase == Kind::Failed) {
        v.failed = true;
        v.failure = failure;
        return v;
    }
    if (step.phase != Kind::SignedOut)
        return v;
    v.notice = error;
    if (step.letter) {
        v.back = true;
        v.reset = *step.letter == session::LetterKind::Reset;
        v.title = v.reset ? tr("Код и новый пароль") : tr("Код из письма");
        v.subtitle = QString::fromStdString(
            i18n::fill(i18n::tr("Отправили на {a0}. Если письма нет, проверьте «Спам»"),
                       {{"a0", letter_address.toStdString()}}));
        if (left > 0)
            v.countdown = QString::fromStdString(
                i18n::fill(i18n::tr("Отправить снова через 0:{left:02}"), {{"left", left}}));
        return v;
    }
    v.back = step.screen != Screen::Start;
    switch (step.screen) {
    case Screen::Start:
        v.title = tr("Всё, что нужно");
        v.subtitle = tr("Чаты, друзья и звонки — в одном месте");
        break;
    case Screen::SignIn:
        v.title = tr("Вход");
        v.subtitle = tr("Почта и пароль от аккаунта Wemb");
        break;
    case Screen::Name:
        v.title = tr("Как вас зовут?");
        v.subtitle = tr("Это имя увидят в чатах и друзья. Его можно изменить в профиле");
        break;
    case Screen::Credentials:
        v.title = tr("Почта и пароль");
        v.subtitle =
            tr("С ними вы будете входить в Wemb. На почту придёт код, чтобы подтвердить, что она ваша");
        break;
    case Screen::Reset:
        v.title = tr("Новый пароль");
        v.subtitle =
            tr("Пришлём код на почту аккаунта. После смены пароля все устройства выйдут из аккаунта");
        break;
    }
    return v;
}

// The site's pages in the interface's language.
QString terms_url() {
    return QString::fromLatin1(kSite.data(), qsizetype(kSite.size())) + QLatin1Char('/') +
           QString::fromLatin1(i18n::NOW.load().code()) + QStringLiteral("/terms");
}

QString privacy_url() {
    return QString::fromLatin1(kSite.data(), qsizetype(kSite.size())) + QLatin1Char('/') +
           QString::fromLatin1(i18n::NOW.load().code()) + QStringLiteral("/privacy");
}

Entry::Entry(session::Session *session, std::shared_ptr<store::Clock> clock, QObject *parent)
    : QObject(parent), session_(session), clock_(clock ? std::move(clock) : store::system_clock()) {
    connect(session, &session::Session::changed, this, &Entry::follow_session);
    follow_countdown();
}

Entry::~Entry() = default;

Step Entry::step() const {
    Step s;
    if (session_) {
        s.phase = session_->phase_kind();
        s.busy = session_->busy();
        if (const auto &letter = session_->letter())
            s.letter = letter->kind;
    }
    s.screen = screen_;
    s.name = name_;
    s.email = email_;
    s.password = password_;
    s.code = code_;
    s.consented = consented_;
    return s;
}

View Entry::view() const {
    if (!session_)
        return View{};
    QString address;
    int left = 0;
    if (const auto &letter = session_->letter()) {
        address = letter->email;
        left = seconds_left(letter->sent, clock_->now());
    }
    return view_of(step(), session_->error_text(), address, left, session_->failure());
}

void Entry::redraw() {
    ++revision_;
    Q_EMIT changed();
}

void Entry::follow_countdown() {
    countdown_.reset();
    if (!session_ || !session_->letter())
        return;
    const store::Instant sent = session_->letter()->sent;
    const auto now = clock_->now();
    const int left = seconds_left(sent, now);
    if (left == 0)
        return;
    // Due just past the end of the second shown: the countdown waits for nothing else.
    const auto due = sent + kResendAfter - std::chrono::seconds(left) + std::chrono::nanoseconds(1);
    countdown_ = std::make_unique<store::Task>();
    countdown_->after(*clock_, std::max(due - now, std::chrono::nanoseconds(1)), [this] {
        redraw();
        follow_countdown();
    });
}

void Entry::set_name(const QString &text) {
    if (text == name_)
        return;
    name_ = text;
    redraw();
}

void Entry::set_email(const QString &text) {
    if (text == email_)
        return;
    email_ = text;
    redraw();
}

void Entry::set_password(const QString &text) {
    if (text == password_)
        return;
    password_ = text;
    redraw();
}

void Entry::set_code(const QString &typed) {
    const QString digits = code_digits(typed);
    if (digits == code_) {
        // The input may hold what was dropped; it reads the kept digits again.
        if (digits != typed)
            redraw();
        return;
    }
    code_ = digits;
    redraw();
    // A reset also needs the new password, so only a registration's code sends itself.
    if (code_.size() == kCodeLength && session_ && session_->letter() &&
        session_->letter()->kind == session::LetterKind::SignUp)
        submit();
}

void Entry::set_consented(bool on) {
    if (on == consented_)
        return;
    consented_ = on;
    redraw();
}

void Entry::follow_session() {
    if (!session_)
        return;
    const auto &letter = session_->letter();
    const std::optional<store::Instant> sent =
        letter ? std::optional<store::Instant>(letter->sent) : std::nullopt;
    if (sent != letter_seen_) {
        letter_seen_ = sent;
        follow_countdown();
        code_.clear();
        if (letter && letter->kind == session::LetterKind::Reset)
            password_.clear();
        if (letter)
            Q_EMIT focus(QStringLiteral("code"));
    } else if (letter && session_->error() && !session_->busy()) {
        code_.clear(); // a rejected code, wiped for the next try
    }
    redraw();
}

void Entry::go(Screen target) {
    if (session_)
        session_->cancel();
    screen_ = target;
    if (target == Screen::Name)
        Q_EMIT focus(QStringLiteral("name"));
    else if (target != Screen::Start)
        Q_EMIT focus(QStringLiteral("email"));
    redraw();
}

void Entry::submit() {
    if (!session_ || !ready(step()))
        return;
    const QString name = name_.trimmed();
    const QString email = email_.trimmed();
    if (const auto &letter = session_->letter()) {
        if (letter->kind == session::LetterKind::Reset)
            session_->confirm_reset(code_, password_);
        else
            session_->confirm_sign_up(code_);
        return;
    }
    switch (screen_) {
    case Screen::Start:
        break;
    case Screen::SignIn:
        session_->sign_in(email, password_);
        break;
    case Screen::Name:
        go(Screen::Credentials);
        break;
    case Screen::Credentials:
        session_->sign_up(name, email, password_);
        break;
    case Screen::Reset:
        session_->reset(email);
        break;
    }
}

void Entry::resend() {
    if (!session_ || !session_->letter())
        return;
    code_.clear();
    redraw();
    const QString name = name_.trimmed();
    const QString email = email_.trimmed();
    if (session_->letter()->kind == session::LetterKind::Reset)
        session_->reset(email);
    else
        session_->sign_up(name, email, password_);
}

void Entry::back() {
    if (!session_)
        return;
    if (session_->letter()) {
        session_->cancel();
        return;
    }
    if (screen_ != Screen::Start)
        go(back_target(screen_));
}

void Entry::retry() {
    if (session_)
        session_->restore();
}

void Entry::enter_demo() {
    if (session_)
        session_->enter_demo();
}

void Entry::open_terms() {
    QDesktopServices::openUrl(QUrl(terms_url()));
}

void Entry::open_privacy() {
    QDesktopServices::openUrl(QUrl(privacy_url()));
}

} // namespace wemb::entry
