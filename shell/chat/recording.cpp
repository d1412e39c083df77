#include "shell/chat/recording.hpp"

#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/chat/composer_view.hpp"
#include "shell/composer/composer.hpp"
#include "shell/entity.hpp"
#include "shell/off_thread.hpp"
#include "shell/shell.hpp"
#include "shell/threads/threads.hpp"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace wemb::shell::voice_message {

namespace {

using namespace std::chrono_literals;
using store::text::tr;

constexpr auto kWatch = 100ms;

} // namespace

QString recording_time(double seconds) {
    const auto s = std::int64_t(std::llround(std::max(seconds, 0.0)));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::vector<double> bar_heights(const std::vector<float> &levels) {
    std::vector<double> out(kBars, 3.0);
    const std::size_t n = std::min(levels.size(), kBars);
    for (std::size_t i = 0; i < n; ++i) {
        const float v = levels[levels.size() - n + i];
        const double l = std::isnan(v) ? 0.0 : std::clamp(double(v), 0.0, 1.0);
        out[kBars - n + i] = 3.0 + 21.0 * std::sqrt(l);
    }
    return out;
}

VoiceFlow::VoiceFlow(Shell &shell) : ui::Entity(&shell), shell_(&shell) {
    setObjectName(QStringLiteral("voice-flow"));
}

VoiceFlow::~VoiceFlow() = default;

VoiceFlow &VoiceFlow::of(Shell &shell) {
    return entity_of<VoiceFlow>(shell);
}

void VoiceFlow::set_recorder(std::optional<Recorder> next) {
    recorder_ = std::move(next);
    // A thread's recording shows in the thread column's composer, not in its chat's.
    chat::ComposerBarView::of(*shell_).recording =
        recorder_ && !recorder_->thread ? std::optional(recorder_->chat) : std::nullopt;
    notify();
    shell_->repaint();
}

bool VoiceFlow::in_place() const {
    if (!recorder_ || !recorder_->thread)
        return true;
    const auto &open = shell_->store().thread;
    return open && open->chat == recorder_->chat && open->root == *recorder_->thread;
}

void VoiceFlow::start_recording(std::int64_t chat, std::optional<std::int64_t> thread) {
    if (recorder_)
        return;
    // A voice message that plays stops for the recording.
    shell_->store().stop_voice();
    Recorder fresh;
    fresh.chat = chat;
    fresh.thread = thread;
    set_recorder(std::move(fresh));
    QPointer<VoiceFlow> self(this);
    off_thread(
        *recorder_->task, [open = microphone] { return recorder::Recording::start(open); },
        [self, chat](std::expected<recorder::Recording, QString> started) {
            if (!self || !self->recorder_ || self->recorder_->chat != chat)
                return;
            if (!started) {
                self->set_recorder(std::nullopt);
                self->shell_->on_failure(started.error());
                return;
            }
            self->recorder_->recording = std::move(*started);
            self->notify();
            self->watch();
        });
}

void VoiceFlow::watch() {
    if (!recorder_ || !recorder_->recording)
        return;
    QPointer<VoiceFlow> self(this);
    recorder_->task->after(*shell_->context().clock, kWatch, [self] {
        if (!self || !self->recorder_ || !self->recorder_->recording)
            return;
        // The thread column closed or shows another thread: its bar is gone, so is the recording.
        if (!self->in_place()) {
            self->cancel_recording();
            return;
        }
        const recorder::Recording &r = *self->recorder_->recording;
        if (auto error = r.error()) {
            // What was captured stays: the bar keeps it for sending or throwing away.
            self->shell_->on_failure(*error);
            self->notify();
            return;
        }
        if (r.seconds() >= 120.0) {
            self->finish_recording();
            return;
        }
        self->notify();
        self->watch();
    });
}

void VoiceFlow::cancel_recording() {
    if (recorder_)
        set_recorder(std::nullopt);
}

void VoiceFlow::finish_recording() {
    if (!recorder_)
        return;
    std::optional<Recorder> taken = std::exchange(recorder_, std::nullopt);
    if (!taken->recording) {
        // The microphone is still opening: nothing to send.
        set_recorder(std::nullopt);
        return;
    }
    const std::int64_t chat = taken->chat;
    const std::optional<std::int64_t> thread = taken->thread;
    recorder::Recording recording = std::move(*taken->recording);
    taken.reset();
    // A reply target goes with the message; an edit in progress stays where it is. A thread's answers
    // the thread's own reply.
    std::optional<std::int64_t> reply;
    auto &composer = composer::Composer::of(*shell_);
    if (thread) {
        reply = threads::Threads::of(*shell_).take_answered();
    } else if (const auto *r = std::get_if<Reply>(&composer.composing())) {
        reply = r->message;
        composer.set_composing(std::monostate{});
    }
    set_recorder(std::nullopt);
    QPointer<VoiceFlow> self(this);
    auto owned = std::make_shared<recorder::Recording>(std::move(recording));
    off_thread(
        finishing_, [owned] { return recorder::Recording::finish(std::move(*owned)); },
        [self, chat, thread, reply](recorder::Finished finished) {
            if (!self)
                return;
            if (auto *voice = std::get_if<recorder::Voice>(&finished))
                self->send(chat, thread, reply, std::move(*voice));
            else if (std::holds_alternative<recorder::TooShort>(finished))
                self->shell_->on_failure(store::text::tr("Слишком короткое голосовое сообщение"));
            else
                self->shell_->on_failure(std::get<QString>(finished));
        });
}

void VoiceFlow::send(std::int64_t chat, std::optional<std::int64_t> thread, std::optional<std::int64_t> reply,
                     recorder::Voice voice) {
    store::Store &s = shell_->store();
    auto id = store::client_id();
    if (!id) {
        shell_->on_failure(store::text::tr("Не удалось записать голосовое сообщение"));
        return;
    }
    store::Words words;
    words.reply_to = reply;
    words.thread = thread;
    (void)s.send_attachment(
        chat, std::move(words),
        attach::Prepared::voice(std::move(*id), std::move(voice.bytes), voice.seconds, voice.waveform));
    // The chat's timeline goes to its end for its own message; the thread's list follows its newest.
    if (!thread)
        s.go_to_end();
}

BarPlan VoiceFlow::bar_plan() const {
    BarPlan plan;
    plan.shown = recorder_.has_value();
    const recorder::Recording *r = recorder_ && recorder_->recording ? &*recorder_->recording : nullptr;
    plan.time = r ? recording_time(r->seconds()) : store::text::tr("Микрофон…");
    for (double h : bar_heights(r ? r->newest_levels(kBars) : std::vector<float>{}))
        plan.heights.push_back(h);
    return plan;
}

BarPlan VoiceFlow::bar(quint64) const {
    return bar_plan();
}

} // namespace wemb::shell::voice_message
