#include "shell/profiles/username.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/groups/ask.hpp"
#include "shell/profiles/profiles.hpp"
#include "shell/shell.hpp"
#include "text/phrases.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell::profile {

using store::text::fill;
using store::text::tr;

namespace {

// Years 1 to 9999: what a date line can show.
constexpr std::int64_t kFirstDate = -62135596800;
constexpr std::int64_t kLastDate = 253402300799;

} // namespace

UsernamePlan username_plan(const UsernameInput &in) {
    UsernamePlan plan;
    plan.title = in.current ? tr("Изменить имя") : tr("Придумайте имя");
    plan.about_current = in.current
                             ? tr("Прежнее имя освободится, и его сможет занять другой человек.")
                             : tr("По нему друзья найдут вас быстрее, чем по коду. Это необязательно: код "
                                  "продолжит работать.");
    plan.removable = in.current.has_value();
    if (in.current && in.change_at && *in.change_at >= kFirstDate && *in.change_at <= kLastDate)
        plan.next_change = fill("Сменить на другое можно с {a0}.",
                                {{"a0", text::day_month(text::LocalTime::of(*in.change_at))}});

    const bool same = in.current && *in.current == in.name;
    const std::optional<people::Check> answer =
        in.result && in.result->first == in.name ? std::optional(in.result->second) : std::nullopt;
    using Kind = people::Check::Kind;
    if (!in.name.isEmpty() && !same) {
        if (answer && answer->kind == Kind::Available) {
            plan.status = answer->message;
            plan.tone = UsernamePlan::Tone::Success;
        } else if (answer && (answer->kind == Kind::Taken || answer->kind == Kind::Invalid)) {
            plan.status = answer->message;
            plan.tone = UsernamePlan::Tone::Danger;
        } else if (!answer && in.checking) {
            plan.status = tr("Проверяем…");
        }
    }
    plan.save_enabled =
        !in.saving && !in.name.isEmpty() && !same && answer && answer->kind == Kind::Available;
    return plan;
}

NameCheck::NameCheck(Shell &shell) : shell_(&shell) {
    input_.set_placeholder(store::text::tr("например, ivan_23"));
    if (auto name = current())
        input_.set_text(*name);
    connect(&input_, &TextInput::changed_by_user, this, &NameCheck::typed);
    // The friendship record (the current name, the next change) reaches the shell.
    connect(&shell, &ui::Entity::changed, this, &NameCheck::changed);
}

NameCheck::~NameCheck() = default;

std::optional<QString> NameCheck::current() const {
    const auto *people = shell_ ? shell_->people() : nullptr;
    if (!people || !people->friends() || !people->friends()->username ||
        people->friends()->username->isEmpty())
        return std::nullopt;
    return people->friends()->username;
}

QString NameCheck::name() const {
    return people::handle(input_.text());
}

UsernamePlan NameCheck::plan() const {
    UsernameInput in;
    in.name = name();
    in.current = current();
    if (const auto *people = shell_ ? shell_->people() : nullptr; people && people->friends())
        in.change_at = people->friends()->username_change_at;
    in.result = result;
    in.checking = checking;
    in.saving = saving;
    return username_plan(in);
}

void NameCheck::typed() {
    failure.reset();
    const QString typed_name = name();
    // Every change restarts the pause and lets go of an answer still to come.
    wait_.reset();
    asked_.reset();
    checking = !typed_name.isEmpty();
    if (checking && shell_) {
        wait_ = std::make_unique<store::Task>();
        QPointer<NameCheck> self(this);
        wait_->after(*shell_->context().clock, kCheckPause, [self, typed_name] {
            auto *people = self && self->shell_ ? self->shell_->people() : nullptr;
            if (!people)
                return;
            self->asked_ = people->check_username(typed_name);
            self->asked_->then([self, typed_name](people::Pending<people::Check>::Outcome outcome) {
                if (!self)
                    return;
                self->checking = false;
                if (outcome)
                    self->result = std::pair{typed_name, std::move(*outcome)};
                else
                    self->failure = outcome.error();
                self->redraw();
            });
        });
    }
    redraw();
}

void NameCheck::save() {
    if (can_save())
        set(name());
}

void NameCheck::remove() {
    const auto name = current();
    if (!name || saving || !shell_)
        return;
    QPointer<NameCheck> self(this);
    group::ask(shell_->window(), {fill("Убрать имя пользователя @{name}?", {{"name", store::utf8(*name)}}),
                                  store::text::tr("Его сможет занять другой человек."),
                                  store::text::tr("Убрать"), true, [self] {
                                      if (self)
                                          self->set(QString());
                                  }});
}

void NameCheck::cancel() {
    if (shell_)
        if (auto *root = ui::RootItem::of(shell_->window()))
            root->dialogs()->close_top();
}

void NameCheck::set(const QString &name) {
    auto *people = shell_ ? shell_->people() : nullptr;
    if (!people)
        return;
    saving = true;
    failure.reset();
    QPointer<NameCheck> self(this);
    QPointer<QQuickWindow> window = shell_->window();
    shell_->watch(people->set_username(name), [self, window](people::Pending<void>::Outcome outcome) {
        if (!self)
            return;
        if (outcome) {
            if (auto *root = ui::RootItem::of(window))
                root->dialogs()->close_top();
            return;
        }
        self->saving = false;
        self->failure = outcome.error();
        self->redraw();
    });
    redraw();
}

} // namespace wemb::shell::profile
