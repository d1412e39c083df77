/*
 * Drives the microphone, speaker, camera and hotkey settings page for calls. Plain functions work
 * out key codes, conflicts, clamped values and the finished page from the stored settings and the
 * entity's live fields. The entity fills those fields from a media helper: a running call's,
 * borrowed while there is one, or a process of its own. Helper events come back to apply() on the
 * UI thread, tagged with a generation so that a replaced helper's are dropped. Handlers write the
 * settings through change(), and those that change a device or the camera height then call tell(),
 * which reads the settings back, so that order matters.
 */
#include "shell/calls/devices/devices.hpp"

#include "base/keys.hpp"
#include "calls/process.hpp"
#include "model/store_text.hpp"
#include "runtime/background.hpp"
#include "shell/calls/calls.hpp"
#include "shell/option.hpp"
#include "shell/shell.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace wemb::shell::voice_settings {

namespace ev = wemb::calls::media::event;
using store::text::fill;
using store::text::tr;
using wemb::settings::Hotkey;
using wemb::settings::Settings;

namespace {

// The key names `wemb::settings::talk_key` reads, for the UI's keys without a keysym.
// GCC 12 warns falsely of std::string's own copies in the concatenation below once it is inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
std::optional<std::string> qt_key_name(int key) {
    // Qt's codes for letters and digits equal their uppercase ASCII codes, so the code can be
    // lowered and used as the name: Key_A (65) gives "a".
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return std::string(1, char(std::tolower(key)));
    // The function keys are consecutive in Qt, so the distance from F1 gives the number: Key_F5 is
    // 4 past Key_F1 and gives "f5".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return "f" + std::to_string(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Tab:
        return "tab";
    case Qt::Key_Space:
        return "space";
    case Qt::Key_PageUp:
        return "pageup";
    case Qt::Key_PageDown:
        return "pagedown";
    case Qt::Key_End:
        return "end";
    case Qt::Key_Home:
        return "home";
    case Qt::Key_Insert:
        return "insert";
    case Qt::Key_Delete:
        return "delete";
    case Qt::Key_QuoteLeft:
        return "`";
    default:
        return std::nullopt;
    }
}
#pragma GCC diagnostic pop

QString binding_what(Binding b) {
    switch (b) {
    case Binding::Talk:
        return tr("Рация");
    case Binding::Mute:
        return tr("Микрофон");
    case Binding::Deafen:
        return tr("Звук");
    }
    return {};
}

QString q(const std::string &s) {
    return QString::fromStdString(s);
}

// Builds one picker list. The leading row stands for no stored device: it has an empty id, which
// the pick handlers turn back into an unset setting, and it is marked whenever `chosen` marks
// nothing, including when the stored device is gone. The list's name prefixes each row's key, as
// in "microphone-system", so the same device id in two lists gives different keys.
QVariantList rows(const QString &list, const std::vector<MediaDevice> &devices, const Pick &chosen,
                  const QString &first, const QString &first_id) {
    QVariantList out;
    out.push_back(QVariant::fromValue(DeviceRow{list + "-" + first_id, {}, first, !chosen.marked}));
    for (const auto &d : devices)
        out.push_back(QVariant::fromValue(
            DeviceRow{list + "-" + q(d.id), q(d.id), q(d.name), chosen.marked && *chosen.marked == d.id}));
    return out;
}

QVariantList options(std::initializer_list<std::pair<QVariant, QString>> items) {
    QVariantList out;
    for (const auto &[value, label] : items)
        out.push_back(QVariant::fromValue(settings_window::Option{value, label}));
    return out;
}

// The text is what the row shows; the name also carries the action and what the key is for, since
// the text alone does not say which binding it belongs to.
KeyRow key_row(Binding b, const Hotkey &key, bool capturing) {
    KeyRow row;
    row.what = binding_what(b);
    row.capturing = capturing;
    const auto shown = combination_label(key);
    row.text = capturing ? tr("Нажмите сочетание с Ctrl или Alt…") : shown;
    row.name =
        capturing
            ? fill("{what}: нажмите новое сочетание с Ctrl или Alt", {{"what", row.what.toStdString()}})
            : fill("{what}: {a0}. Изменить", {{"what", row.what.toStdString()}, {"a0", shown.toStdString()}});
    return row;
}

// The absolute value of a level in whole decibels, for the texts that put the minus sign themselves.
long whole_db(double db) {
    // Rounds to the nearest whole number after dropping the sign: -49.6 gives 50, and the text
    // around it reads −50.
    return std::lround(std::fabs(db));
}

} // namespace

// --- Rules ------------------------------------------------------------------------------------------

std::optional<std::uint32_t> key_code(int qt_key, std::uint32_t native_keysym) {
    // A native keysym, when there is one, decides alone: if it maps to no allowed key the result
    // is none, and the Qt key is not tried. Only a keysym of 0 falls through to the Qt key's name.
    if (native_keysym != 0) {
        // The keys a talk key's name can say: letters, digits, F1 to F24 and these.
        constexpr std::uint32_t kNamed[] = {9, 32, 33, 34, 35, 36, 45, 46, 192};
        const auto code = wemb_base::keys::code_of(native_keysym);
        if (!code)
            return std::nullopt;
        // Letters are compared in uppercase, as their codes are the ASCII capitals; 112 to 135 are
        // the 24 function keys.
        const bool character = (*code >= '0' && *code <= '9') || (*code >= 'A' && *code <= 'Z');
        const bool function = *code >= 112 && *code <= 135;
        if (character || function || std::ranges::find(kNamed, *code) != std::end(kNamed))
            return code;
        return std::nullopt;
    }
    // Goes through the same names that the settings parse, so a key without a keysym ends up with
    // a code from the same set as a stored name.
    const auto name = qt_key_name(qt_key);
    return name ? wemb::settings::talk_key(*name) : std::nullopt;
}

// The talk key's name as the dock gives it, in the interface's language.
QString key_label(std::uint32_t code) {
    return QString::fromStdString(wemb::settings::talk_key_name(code));
}

// The modifiers come in a fixed order whatever order they were pressed in: Ctrl, Shift, Alt, then
// the key.
QString combination_label(const Hotkey &key) {
    QString out;
    if (key.control)
        out += QStringLiteral("Ctrl+");
    if (key.shift)
        out += QStringLiteral("Shift+");
    if (key.alt)
        out += QStringLiteral("Alt+");
    return out + key_label(key.key);
}

std::optional<Hotkey> combination(std::optional<std::uint32_t> code, bool control, bool shift, bool alt) {
    if (!code)
        return std::nullopt;
    // Shift alone does not make a hotkey, or typing a capital letter would trigger it: Shift+A is
    // refused, Ctrl+A and Alt+A pass. Function keys type nothing, so F5 (116) passes without a
    // modifier.
    const bool function = *code >= 112 && *code <= 135;
    if (!control && !alt && !function)
        return std::nullopt;
    return Hotkey{control, shift, alt, *code};
}

// Checks a new talk key against the two hotkeys, by key alone: with Ctrl+M for the microphone, a
// talk key of M conflicts, because pressing the combination also presses M. While the shortcuts
// are switched off there is nothing to collide with.
std::optional<Binding> conflict(const Settings &s, Binding target, std::uint32_t talk) {
    if (target != Binding::Talk || !s.shortcuts)
        return std::nullopt;
    if (s.mute_key.key == talk)
        return Binding::Mute;
    if (s.deafen_key.key == talk)
        return Binding::Deafen;
    return std::nullopt;
}

// Checks a new hotkey against the other hotkey as a combination, so Ctrl+M and Ctrl+Shift+M can
// coexist, and against the talk key by key alone. The talk key counts only in push-to-talk mode;
// an unset one equals no code.
std::optional<Binding> conflict(const Settings &s, Binding target, const Hotkey &combination) {
    if (target == Binding::Talk)
        return std::nullopt;
    const auto &other = target == Binding::Mute ? s.deafen_key : s.mute_key;
    if (other == combination)
        return target == Binding::Mute ? Binding::Deafen : Binding::Mute;
    if (s.push_to_talk && s.talk_key == combination.key)
        return Binding::Talk;
    return std::nullopt;
}

std::uint32_t release_of(double value) {
    // Written as a negated comparison so that NaN also lands here and gives 0, like negative
    // values.
    if (!(value > 0))
        return 0;
    const double rounded = std::round(value);
    // Converting a double outside the integer's range is undefined behaviour, so large values and
    // infinity stop at the maximum before the cast. An ordinary 249.6 becomes 250.
    if (rounded >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(rounded);
}

// Gives a usable threshold for any stored value: -50 when none is stored or it is not finite,
// otherwise the value held within -100 to 0. The slider and the meter both use it, so they agree.
float threshold_of(std::optional<float> stored) {
    if (!stored || !std::isfinite(*stored))
        return -50.0f;
    return std::clamp(*stored, -100.0f, 0.0f);
}

// Maps -100 to 0 dB onto a bar from 0 to 1: -40 dB fills 0.6, and anything outside the range stops
// at an end. A level that is not finite counts as -100, silence. Without a stored sensitivity
// detection is automatic and the bar counts as heard at every level.
Meter meter(std::optional<float> sensitivity, float level) {
    Meter m;
    const float db = std::isfinite(level) ? level : -100.0f;
    m.fill = std::clamp((double(db) + 100.0) / 100.0, 0.0, 1.0);
    const float threshold = threshold_of(sensitivity);
    m.heard = !sensitivity || db >= threshold;
    m.name = fill("Уровень микрофона: −{a0} дБ", {{"a0", whole_db(db)}});
    m.footnote = fill("Голос тише −{a0} дБ не передаётся. Полоса зелёная, когда вас слышно.",
                      {{"a0", whole_db(threshold)}});
    return m;
}

// Tells three cases apart: nothing stored (no mark, not missing), stored but absent from the list
// (no mark, missing), and stored and present (marked). An absent device therefore shows the
// default row as chosen plus a note, while the stored id itself stays untouched.
Pick pick(const std::vector<MediaDevice> &list, const std::optional<std::string> &stored) {
    if (!stored)
        return {};
    const bool there =
        std::any_of(list.begin(), list.end(), [&](const MediaDevice &d) { return d.id == *stored; });
    if (!there)
        return {std::nullopt, true};
    return {stored, false};
}

Page page(const Devices &d, const Settings &s) {
    Page p;
    // The order of these cases matters: a helper that failed for good wins over a restart, and a
    // restart over the empty lists it causes. The restart count only chooses the wording, between
    // a helper that stopped and one that was never found.
    if (d.unavailable) {
        p.devices = Page::Unavailable;
        p.devices_text = d.restarts > 0 ? tr("Модуль звонков остановился: устройства недоступны.")
                                        : tr("Модуль звонков не найден: устройства недоступны.");
    } else if (d.restarting) {
        p.devices = Page::Searching;
        p.devices_text = tr("Модуль звонков остановился. Запускаем его снова…");
    } else if (d.microphone_list.empty() && d.speaker_list.empty()) {
        // One non-empty list is enough to leave this state; the other then shows just its system
        // row.
        p.devices = Page::Searching;
        p.devices_text = tr("Ищем устройства…");
    } else {
        p.devices = Page::Lists;
        const auto mic = pick(d.microphone_list, s.microphone);
        const auto spk = pick(d.speaker_list, s.speakers);
        const auto system = tr("Как в системе");
        p.microphones =
            rows(QStringLiteral("microphone"), d.microphone_list, mic, system, QStringLiteral("system"));
        p.speakers = rows(QStringLiteral("speakers"), d.speaker_list, spk, system, QStringLiteral("system"));
        if (mic.missing)
            p.microphone_note = tr("Выбранный микрофон не подключён — используется системный.");
        if (spk.missing)
            p.speaker_note = tr("Выбранные динамики не подключены — используются системные.");
    }

    p.modes = options({{false, tr("Голосовая активация")}, {true, tr("Рация")}});
    p.push_to_talk = s.push_to_talk;
    const auto talk_name = s.talk_key ? key_label(*s.talk_key) : tr("не выбрана");
    p.talk.what = tr("Рация");
    p.talk.capturing = d.talk_capture;
    p.talk.text = d.talk_capture ? tr("Нажмите клавишу или кнопку мыши…")
                                 : fill("Клавиша рации: {key_name}", {{"key_name", talk_name.toStdString()}});
    p.talk.name = d.talk_capture
                      ? tr("Нажмите клавишу или кнопку мыши для рации")
                      : fill("Клавиша рации: {key_name}. Изменить", {{"key_name", talk_name.toStdString()}});
    p.release = fill("{a0}\u00a0мс", {{"a0", s.talk_release}});
    p.release_value = d.release_slider;

    p.automatic = !s.sensitivity;
    p.threshold = d.sensitivity_slider;

    // A call's helper serves the lists and the level only: its camera and sound belong to the call.
    p.checks = !d.unavailable && d.media != nullptr;
    p.echo = d.echo_check;
    p.echo_text = d.echo_check
                      ? tr("Говорите — вы слышите себя так, как вас услышат. В наушниках, чтобы не было эха.")
                      : tr("Скажите что-нибудь и послушайте, как звучит ваш голос.");
    p.echo_button = d.echo_check ? tr("Остановить проверку") : tr("Проверить");
    p.heights = options({{720, QStringLiteral("720p")}, {360, QStringLiteral("360p")}});
    p.height = int(s.camera_height);
    p.height_hint = s.camera_height <= 360 ? tr("Меньше трафика") : tr("Чётче");
    // A reported missing camera hides the picker even when the list has entries, until
    // switch_preview() clears the flag for a new try.
    p.cameras_found = !d.camera_list.empty() && !d.camera_missing;
    if (p.cameras_found) {
        const auto cam = pick(d.camera_list, s.camera);
        p.cameras = rows(QStringLiteral("camera"), d.camera_list, cam, tr("Первая найденная"),
                         QStringLiteral("first"));
        if (cam.missing)
            p.camera_note = tr("Выбранная камера не подключена — используется первая найденная.");
    }
    p.previewing = d.preview_on;
    // The preview can be on before its first picture has arrived; the page then shows the text in
    // the picture's place, worded as the camera starting.
    p.picture = d.preview && !d.preview->image.isNull();
    p.preview_text = d.preview_on ? tr("Включаем камеру…") : tr("Здесь будет видно, как вас видят другие");
    p.preview_button = d.preview_on ? tr("Остановить") : tr("Проверить камеру");

    p.switches = {{QStringLiteral("noise-suppression"), s.noise_suppression},
                  {QStringLiteral("echo-cancellation"), s.echo_cancellation},
                  {QStringLiteral("auto-gain"), s.auto_gain},
                  {QStringLiteral("sound-people"), s.sound_people},
                  {QStringLiteral("sound-microphone"), s.sound_microphone},
                  {QStringLiteral("sound-ringing"), s.sound_ringing},
                  {QStringLiteral("shortcuts"), s.shortcuts}};
    p.mute = key_row(Binding::Mute, s.mute_key, d.hotkey_capture && d.hotkey_target == 0);
    p.deafen = key_row(Binding::Deafen, s.deafen_key, d.hotkey_capture && d.hotkey_target == 1);
    return p;
}

// --- The entity --------------------------------------------------------------------------------------

Devices::Devices(Shell &shell, QObject *parent) : ui::Entity(parent), shell_(&shell) {
    const auto &s = settings();
    // The sliders have their own values apart from the settings. In automatic mode no threshold is
    // stored, yet the slider needs a position, here -50.
    sensitivity_slider = threshold_of(s.sensitivity);
    release_slider = double(s.talk_release);
    if (auto *global = shell.context().settings.data())
        connect(global, &wemb::settings::Global::changed, this, [this] { notify(); });
    // Whatever changes the page may change the bar (the sensitivity, automatic or not).
    connect(this, &ui::Entity::changed, this, &Devices::level_changed);
    // The preview follows page changes too, so apply() has to emit the narrower signals itself
    // only when it skips notify().
    connect(this, &ui::Entity::changed, this, &Devices::preview_changed);
}

// The borrowed helper is held weakly, so one that no longer exists is simply skipped.
Devices::~Devices() {
    // A call's helper meters for the tab only while the tab lives.
    if (auto lent = borrowed.lock())
        lent->meter(false);
}

// Returns a reference, so the fallback for a missing shell has to be static rather than a
// temporary.
const Settings &Devices::settings() const {
    static const Settings defaults;
    return shell_ ? shell_->settings() : defaults;
}

// Finds a helper and asks it for device lists and levels. It runs again for each restart from
// helper_lost(), so everything it sets up must bear being called more than once.
void Devices::start() {
    if (!shell_)
        return;
    auto &calls = call::Calls::of(*shell_);
    // Two helpers must not fight over one microphone: while a call has its helper, the tab asks that one.
    if (auto running = calls.lend(this, [this](const wemb::calls::media::MediaEvent &e) { apply(e); })) {
        // The call's helper is asked only for lists and levels; it is not sent an audio choice,
        // because the call has set it up already. `media` stays null in this case, which is how
        // the other methods know that no helper is the tab's own.
        borrowed = running;
        running->devices();
        running->meter(true);
    } else {
        media = wemb::calls::process::ProcessMedia::start();
        if (!media) {
            // `listed` is set as well, so nothing keeps waiting for lists that cannot come. After
            // a failed restart `restarting` must be cleared too.
            unavailable = true;
            listed = true;
            restarting = false;
            notify();
            return;
        }
        auto events = media->events();
        media->devices();
        auto choice = wemb::calls::media::AudioChoice::of(settings());
        // Shortcuts stay off in the tab's own helper whatever the setting says; tell() does the
        // same for every later choice.
        choice.shortcuts = false;
        media->audio(choice);
        media->meter(true);
        listen(std::move(events), generation_);
    }
    // Limits the wait for the first lists, from either kind of helper. A restart raises the
    // generation and starts a wait of its own, so the previous helper's timer must not mark the
    // new one as late.
    life_.after(*shell_->context().clock, kListWait, [this, generation = generation_] {
        if (generation == generation_)
            lists_late();
    });
    // Registered once, although start() may run several times: relist() looks up the current
    // helper on each call, so the watch outlives a restart.
    if (const auto &watch = shell_->context().watch_sound_devices; watch && !watch_)
        watch_ = watch([this] { relist(); });
}

// Clears all that came from the dead helper, then starts another or gives up. The generation goes
// up first, so events already queued by the old helper are ignored when they arrive.
void Devices::helper_lost() {
    // The old helper's later events, and its wait for the lists, no longer count.
    ++generation_;
    media.reset();
    microphone_list.clear();
    speaker_list.clear();
    camera_list.clear();
    echo_check = false;
    preview_on = false;
    preview.reset();
    level = -100.0f;
    // Makes the next lists count as the first again, so take_lists() checks the stored devices
    // afresh for the new helper, which start() gives the unfiltered choice.
    listed = false;
    // The count only grows here, so the limit covers all losses together and not just losses in a
    // row. A helper that keeps crashing cannot cause endless restarts.
    if (restarts >= kRestarts) {
        restarting = false;
        listed = true;
        unavailable = true;
        notify();
        return;
    }
    ++restarts;
    restarting = true;
    // Announced before start(), which may fail at once and replace the restarting state with the
    // unavailable one.
    notify();
    start();
}

void Devices::relist() {
    if (auto running = borrowed.lock())
        running->devices();
    else if (media)
        media->devices();
}

void Devices::take_lists(ev::Devices lists) {
    const auto &s = settings();
    // Reads the lists as they are when it is called, so calling it before and after the moves
    // below gives the two states to compare.
    auto gone = [&] {
        return std::array{pick(microphone_list, s.microphone).missing, pick(speaker_list, s.speakers).missing,
                          pick(camera_list, s.camera).missing};
    };
    const auto before = gone();
    microphone_list = std::move(lists.recording);
    speaker_list = std::move(lists.playout);
    camera_list = std::move(lists.cameras);
    // The helper got the stored choice before the first lists were known: a device that is gone is left
    // to the system from now on; later lists bring one that went or came back.
    const auto after = gone();
    // The first lists cause a correction if any stored device is absent; later ones only when a
    // device's state flipped. Unplugging the chosen microphone turns its flag from false to true
    // and sends the default; plugging it back in flips the flag again and sends the stored id.
    // Plugging in an unrelated device sends nothing.
    if (listed ? after != before : std::ranges::any_of(after, std::identity{}))
        tell();
}

void Devices::listen(wemb::calls::media::Events events, std::uint64_t generation) {
    // The coroutine takes what it needs as parameters, because those are kept in its frame.
    // Captures would belong to the lambda object, which is gone when this function returns while
    // the coroutine still runs.
    auto pump = [](wemb::calls::media::Events events, std::shared_ptr<store::Guard> guard, Devices *self,
                   std::uint64_t generation) -> boost::asio::awaitable<void> {
        // Ends when the stream closes, or when the guard refuses a post because the entity's task
        // is gone. `self` is touched only inside the posted function, never by the loop itself.
        while (auto e = co_await events.recv())
            if (!guard->post([self, generation, e = std::move(*e)]() mutable {
                    // Checked on the UI thread, when the event is handled and not when it is
                    // received, since the helper may have been replaced while the event was
                    // queued.
                    if (generation == self->generation_)
                        self->apply(std::move(e));
                }))
                co_return;
    };
    (void)wemb_runtime::background(pump(std::move(events), life_.guard(), this, generation));
}

// The wait ran out. The tab then stays unavailable even if lists come later, since apply() ignores
// them in that state.
void Devices::lists_late() {
    if (listed)
        return;
    listed = true;
    unavailable = true;
    notify();
}

void Devices::apply(wemb::calls::media::MediaEvent event) {
    // The tab's own helper ended (a call's lent one reports its call's link, which is the call's).
    if (std::holds_alternative<ev::Lost>(event) && media && !borrowing()) {
        // Only a helper that had delivered its lists is restarted. One that dies earlier falls
        // through to the first-event case below and leaves the tab unavailable, so a helper that
        // cannot start up properly is not tried again and again.
        if (listed && !unavailable) {
            helper_lost();
            return;
        }
    }
    if (!listed) {
        // The first event decides: the lists, or the tab has no usable helper. A call's helper also
        // reports its levels, which do not count.
        if (auto *lists = std::get_if<ev::Devices>(&event)) {
            // Taken before `listed` is set, because take_lists() uses that flag to tell the first
            // lists from later ones.
            take_lists(std::move(*lists));
            listed = true;
            restarting = false;
            notify();
            return;
        }
        if (!borrowing() || !std::holds_alternative<ev::Level>(event)) {
            listed = true;
            unavailable = true;
            notify();
            return;
        }
    }
    std::visit(
        [this](auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, ev::Video>) {
                // The helper may still announce a video after the preview was switched off;
                // opening it would bring back a picture that the user has closed.
                if (!preview_on)
                    return;
                wemb::calls::video::Feed feed;
                feed.reader = wemb::calls::video::Reader::open(e.mapping, e.size);
                feed.identity = e.identity;
                feed.track = e.track;
                feed.screen = e.screen;
                preview = std::move(feed);
            } else if constexpr (std::is_same_v<T, ev::VideoGone>) {
                preview.reset();
            } else if constexpr (std::is_same_v<T, ev::NoCamera>) {
                // The preview is switched off on the page as well, so its button offers a new try.
                preview_on = false;
                camera_missing = true;
            } else if constexpr (std::is_same_v<T, ev::Level>) {
                level = e.db;
            } else if constexpr (std::is_same_v<T, ev::Devices>) {
                // Lists after the wait for the first are not taken: the tab said it has none.
                if (!unavailable)
                    take_lists(std::move(e));
            }
        },
        event);
    // Read before take(), which may bring in the first picture; together the two values tell a
    // first picture from a later one.
    const bool shown = preview && !preview->image.isNull();
    // The feed is polled on every event, so the steady stream of levels also moves the preview
    // along. A level event redraws only the bar, and the picture when there is a new frame,
    // without rebuilding the whole page.
    const bool fresh = preview && preview->take();
    if (!std::holds_alternative<ev::Level>(event) || (fresh && !shown)) {
        // The page changes (a first picture shows it in place of its text).
        notify();
        return;
    }
    Q_EMIT level_changed();
    if (fresh)
        Q_EMIT preview_changed();
}

// Sends the stored choice to the tab's own helper, leaving out devices that are not plugged in.
// Only the copy is changed: the settings keep the id, so the device is used again once
// take_lists() sees it return. A borrowed helper is not addressed here.
void Devices::tell() {
    if (!media)
        return;
    const auto &s = settings();
    auto choice = wemb::calls::media::AudioChoice::of(s);
    choice.shortcuts = false;
    // A device that is gone is left to the system, as the page says.
    if (pick(microphone_list, s.microphone).missing)
        choice.recording.reset();
    if (pick(speaker_list, s.speakers).missing)
        choice.playout.reset();
    if (pick(camera_list, s.camera).missing)
        choice.camera.reset();
    media->audio(choice);
}

QVariant Devices::plan() const {
    return QVariant::fromValue(page(*this, settings()));
}

Meter Devices::level_meter() const {
    return meter(settings().sensitivity, level);
}

QImage Devices::preview_image() const {
    return preview ? preview->image : QImage();
}

voice::ShownStream Devices::preview_stream() const {
    return preview ? voice::ShownStream::of(*preview) : voice::ShownStream();
}

// The one way the handlers write settings. The edit comes first, so that the call's audio is
// applied from the new values. The tab's own helper is not told here; the device and camera
// handlers call tell() afterwards.
void Devices::change(const std::function<void(Settings &)> &edit) {
    if (!shell_)
        return;
    if (auto *global = shell_->context().settings.data())
        global->change(edit);
    call::Live::of(*shell_).apply_audio();
    notify();
}

// Only shows the message. The callers return with the capture still on, so the user can press
// another key straight away.
void Devices::refuse(Binding taken) {
    if (!shell_)
        return;
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->toasts()->push(
            fill("Эта клавиша уже занята: {what}", {{"what", binding_what(taken).toStdString()}}),
            ui::Toasts::Kind::Info);
}

// --- Handlers -----------------------------------------------------------------------------------------

void Devices::pick_device(int list, const QString &id) {
    const auto which = ui::enum_of<DeviceList>(list);
    if (!which)
        return;
    std::optional<std::string> value;
    // The default row's empty id unsets the device instead of storing an empty string.
    if (!id.isEmpty())
        value = id.toStdString();
    if (*which == DeviceList::Microphones)
        change([&](Settings &s) { s.microphone = value; });
    else
        change([&](Settings &s) { s.speakers = value; });
    // Must follow change(), as tell() reads the choice from the settings.
    tell();
}

void Devices::set_switch(int which, bool on) {
    const auto flag = ui::enum_of<Switch>(which);
    if (!flag)
        return;
    // Each case has to set this pointer, since the edit below writes through it without a check; a
    // new switch needs its case here.
    bool Settings::*field = nullptr;
    switch (*flag) {
    case Switch::NoiseSuppression:
        field = &Settings::noise_suppression;
        break;
    case Switch::EchoCancellation:
        field = &Settings::echo_cancellation;
        break;
    case Switch::AutoGain:
        field = &Settings::auto_gain;
        break;
    case Switch::SoundPeople:
        field = &Settings::sound_people;
        break;
    case Switch::SoundMicrophone:
        field = &Settings::sound_microphone;
        break;
    case Switch::SoundRinging:
        field = &Settings::sound_ringing;
        break;
    case Switch::Shortcuts:
        field = &Settings::shortcuts;
        break;
    }
    change([field, on](Settings &s) { s.*field = on; });
}

void Devices::set_push_to_talk(bool on) {
    if (on == settings().push_to_talk)
        return;
    change([on](Settings &s) { s.push_to_talk = on; });
}

// Only one capture runs at a time, so starting this one ends the hotkey's; start_hotkey_capture()
// does the reverse.
void Devices::start_talk_capture() {
    talk_capture = true;
    hotkey_capture = false;
    notify();
}

// Returns true only when the key was stored. An unsupported or taken key returns false and leaves
// the capture waiting for another.
bool Devices::talk_key(int key, quint32 native) {
    if (!talk_capture)
        return false;
    const auto code = key_code(key, native);
    if (!code)
        return false;
    if (auto taken = conflict(settings(), Binding::Talk, *code)) {
        refuse(*taken);
        return false;
    }
    // Cleared before change(), whose notification then already shows the new key instead of the
    // prompt.
    talk_capture = false;
    change([code](Settings &s) { s.talk_key = *code; });
    return true;
}

void Devices::talk_button(int code) {
    // Mouse buttons share the talk key's field with keyboard codes. No conflict check is made: the
    // codes key_code() accepts for a keysym start at 9, so a hotkey captured that way cannot hold
    // 4 to 6.
    if (!talk_capture || code < 4 || code > 6)
        return;
    talk_capture = false;
    change([code](Settings &s) { s.talk_key = std::uint32_t(code); });
}

void Devices::set_release(double value) {
    release_slider = std::clamp(value, 0.0, 2000.0);
    const auto ms = release_of(value);
    change([ms](Settings &s) { s.talk_release = ms; });
}

void Devices::set_automatic(bool on) {
    // Leaving automatic mode stores the slider's position, which outlives the switch: with the
    // slider at -35, turning automatic on unsets the sensitivity and turning it off stores -35
    // again.
    const float threshold = threshold_of(float(sensitivity_slider));
    change([on, threshold](Settings &s) {
        if (on)
            s.sensitivity.reset();
        else
            s.sensitivity = threshold;
    });
}

// Moving the slider stores a threshold, which also ends automatic mode, since that mode is the
// absence of a stored value.
void Devices::set_sensitivity(double value) {
    sensitivity_slider = std::clamp(value, -100.0, 0.0);
    const auto db = float(sensitivity_slider);
    change([db](Settings &s) { s.sensitivity = db; });
}

void Devices::start_hotkey_capture(int target) {
    if (target != 0 && target != 1)
        return;
    hotkey_capture = true;
    hotkey_target = std::uint8_t(target);
    talk_capture = false;
    notify();
}

void Devices::hotkey_key(int key, int modifiers, quint32 native) {
    if (!hotkey_capture)
        return;
    // Escape cancels and keeps the old combination; it is tested first because it would otherwise
    // be refused as an unsupported key and the capture would go on.
    if (key == Qt::Key_Escape) {
        hotkey_capture = false;
        notify();
        return;
    }
    const auto held = Qt::KeyboardModifiers(modifiers);
    const auto combo = combination(key_code(key, native), held.testFlag(Qt::ControlModifier),
                                   held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::AltModifier));
    // A modifier pressed on its own gives no combination, so the capture waits for the key that
    // completes it.
    if (!combo)
        return;
    const auto target = hotkey_target == 0 ? Binding::Mute : Binding::Deafen;
    if (auto taken = conflict(settings(), target, *combo)) {
        refuse(*taken);
        return;
    }
    hotkey_capture = false;
    change([target, combo](Settings &s) { (target == Binding::Mute ? s.mute_key : s.deafen_key) = *combo; });
}

void Devices::switch_check() {
    echo_check = !echo_check;
    if (media)
        media->echo(echo_check);
    notify();
}

void Devices::pick_camera(const QString &id) {
    std::optional<std::string> value;
    if (!id.isEmpty())
        value = id.toStdString();
    change([&](Settings &s) { s.camera = value; });
    // The helper must know the new camera before the preview reopens, or the old one would be
    // shown again.
    tell();
    restart_preview();
    // Needed after change() has already notified, because restarting the preview drops its
    // picture.
    notify();
}

void Devices::pick_camera_height(int height) {
    // Accepts just the two heights the page offers; choosing the current one does not interrupt a
    // running preview.
    if ((height != 720 && height != 360) || std::uint32_t(height) == settings().camera_height)
        return;
    change([height](Settings &s) { s.camera_height = std::uint32_t(height); });
    tell();
    restart_preview();
    notify();
}

// Switches a running preview off and on so that it opens with the camera settings just sent. Does
// nothing when the preview is off or the tab has no helper of its own.
void Devices::restart_preview() {
    if (!preview_on || !media)
        return;
    preview.reset();
    media->preview(false);
    media->preview(true);
}

void Devices::switch_preview() {
    const bool was = preview_on;
    preview_on = !was;
    // Each press is a fresh attempt, so an earlier report of a missing camera is forgotten and the
    // picker may show again.
    camera_missing = false;
    if (was)
        preview.reset();
    if (media)
        media->preview(preview_on);
    notify();
}

Devices *Devices::started(Shell &shell, QObject *parent) {
    auto *devices = new Devices(shell, parent);
    // Keeps the QML engine from claiming and deleting the object; its lifetime stays with its
    // parent or the C++ caller.
    QQmlEngine::setObjectOwnership(devices, QQmlEngine::CppOwnership);
    devices->start();
    return devices;
}

} // namespace wemb::shell::voice_settings
