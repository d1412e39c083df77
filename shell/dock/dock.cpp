#include "shell/dock/dock.hpp"

#include "model/people.hpp"
#include "model/store.hpp"
#include "model/store_text.hpp"
#include "shell/calls/rooms.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/profiles/profiles.hpp"
#include "shell/settings/settings.hpp"
#include "shell/shell.hpp"
#include "ui/enums.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <algorithm>

namespace wemb::shell::dock {

using voice::Press;
using voice::VoiceState;

namespace {

VoiceButton usable(const char *id, QString label, const char *icon, Press press) {
    return {QString::fromLatin1(id), label, label, QString::fromLatin1(icon), true, press};
}

VoiceButton unavailable(const char *id, QString reason, const char *icon) {
    return {QString::fromLatin1(id), reason, reason, QString::fromLatin1(icon), false, std::nullopt};
}

QString with_key(const QString &label, const settings::Hotkey &key) {
    return label + QStringLiteral(" · ") + QString::fromStdString(key.name());
}

} // namespace

VoiceBar voice_bar(const VoiceState &room, const settings::Settings &settings) {
    using wemb::calls::room::RoomPhase;
    VoiceBar bar;
    bar.room = room.title;
    const RoomPhase phase = room.room.phase();
    switch (phase) {
    case RoomPhase::Joining:
        bar.status = store::text::tr("Подключение…");
        break;
    case RoomPhase::Left:
        bar.status = store::text::tr("Отключено");
        break;
    case RoomPhase::Connected:
        if (!room.room.secure()) {
            bar.status = store::text::tr("Обмен ключами…");
        } else if (room.quality == 0) {
            bar.status = store::text::tr("Голосовая связь");
            bar.tone = Tone::Online;
        } else if (room.quality == 1) {
            bar.status = store::text::tr("Слабая связь");
            bar.tone = Tone::Warning;
        } else {
            bar.status = store::text::tr("Связь потеряна");
            bar.tone = Tone::Danger;
        }
        break;
    }
    if (phase == RoomPhase::Left)
        return bar;
    bar.leave = true;

    VoiceButton mic =
        !room.may_speak
            ? unavailable("voice-microphone", store::text::tr("Говорить в этом канале нельзя"), "mic-off")
        : room.room.microphone()
            ? usable("voice-microphone", store::text::tr("Выключить микрофон"), "mic", Press::Microphone)
            : usable("voice-microphone", store::text::tr("Включить микрофон"), "mic-off", Press::Microphone);
    VoiceButton sound =
        room.room.deafened()
            ? unavailable("voice-deafen", store::text::tr("Звук отключил модератор"), "headphone-off")
        : room.deafened
            ? usable("voice-deafen", store::text::tr("Включить звук"), "headphone-off", Press::Deafen)
            : usable("voice-deafen", store::text::tr("Отключить звук"), "headphones", Press::Deafen);
    VoiceButton camera =
        !room.may_video
            ? unavailable("voice-camera", store::text::tr("Камера в этом канале недоступна"), "video-off")
        : room.room.camera()
            ? usable("voice-camera", store::text::tr("Выключить камеру"), "video", Press::Camera)
            : usable("voice-camera", store::text::tr("Включить камеру"), "video-off", Press::Camera);
    VoiceButton share =
        !room.may_video ? unavailable("voice-share", store::text::tr("Показ экрана в этом канале недоступен"),
                                      "screen-share")
        : room.sharing
            ? usable("voice-share", store::text::tr("Остановить показ экрана"), "screen-share-off",
                     Press::Unshare)
            : usable("voice-share", store::text::tr("Показать экран"), "screen-share", Press::Share);
    if (settings.shortcuts) {
        if (mic.usable)
            mic.tip = with_key(mic.label, settings.mute_key);
        if (sound.usable)
            sound.tip = with_key(sound.label, settings.deafen_key);
    }
    bar.toggles = {mic, sound, camera, share};
    return bar;
}

QString account_status(bool network, const std::string &state) {
    if (!network)
        return store::text::tr("Ожидание сети…");
    if (state == "stopped")
        return store::text::tr("Чат остановился");
    if (state == "connected")
        return store::text::tr("В сети");
    return store::text::tr("Соединение…");
}

AccountPanel account_panel(const people::People *people, const store::Store &store) {
    AccountPanel panel;
    if (people && people->account())
        panel.name = people->account()->full_name;
    else
        panel.name = store.name.value_or(QString());
    panel.status = account_status(store.online, store.lists.connection.state);
    panel.color_id = store.lists.connection.user_id.value_or(0);
    panel.profile = people != nullptr;
    return panel;
}

// --- The dock's entity -------------------------------------------------------------------------------

Dock::Dock(Shell &shell) : ui::Entity(&shell), shell_(shell) {
    setObjectName(QStringLiteral("dock-state"));
    connect(&shell_, &ui::Entity::changed, this, [this] { notify(); });
    connect(&shell_.store(), &store::Store::changed, this, [this] { notify(); });
}

Dock::~Dock() = default;

Dock &Dock::of(Shell &shell) {
    return entity_of<Dock>(shell);
}

call::Live &Dock::live() const {
    return call::Live::of(shell_);
}

Dock *Docks::of(QObject *shell) const {
    return entity_for_qml(shell, &Dock::of);
}

DockPlan Dock::view() const {
    const AccountPanel panel = account_panel(shell_.people(), shell_.store());
    DockPlan out;
    out.name = panel.name;
    out.status = panel.status;
    out.face = theme::person_index(panel.color_id);
    out.profile = panel.profile;
    out.voice = live().voice.has_value();
    if (live().voice) {
        const VoiceBar bar = voice_bar(*live().voice, shell_.settings());
        out.voice_status = bar.status;
        out.voice_tone = bar.tone;
        out.voice_room = bar.room;
        out.voice_leave = bar.leave;
    }
    return out;
}

QVariantList Dock::toggles() const {
    QVariantList out;
    if (!live().voice)
        return out;
    for (const auto &b : voice_bar(*live().voice, shell_.settings()).toggles)
        out.push_back(QVariantMap{{QStringLiteral("id"), b.id},
                                  {QStringLiteral("label"), b.label},
                                  {QStringLiteral("tip"), b.tip},
                                  {QStringLiteral("icon"), b.icon},
                                  {QStringLiteral("usable"), b.usable},
                                  {QStringLiteral("press"), b.press ? int(*b.press) : -1}});
    return out;
}

void Dock::pressed(int press) {
    const auto which = ui::enum_of<Press>(press);
    if (!which || !live().voice)
        return;
    // Only a press the bar offers now: a late click of a button that has since changed does nothing.
    const VoiceBar bar = voice_bar(*live().voice, shell_.settings());
    const bool offered = *which == Press::Leave
                             ? bar.leave
                             : std::any_of(bar.toggles.begin(), bar.toggles.end(),
                                           [&](const VoiceButton &b) { return b.press == which; });
    if (offered)
        voice::Rooms::of(shell_).press(*which);
    shell_.repaint();
}

void Dock::user_panel() {
    auto *people = shell_.people();
    if (people == nullptr)
        return;
    profile::Profiles::of(shell_).ask_profile();
}

void Dock::open_settings() {
    settings_window::SettingsView::of(shell_).open();
}

void Dock::ask_sign_out() {
    auto *root = ui::RootItem::of(shell_.window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    if (!sign_out_)
        sign_out_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Dock/SignOutDialog.qml")));
    root->dialogs()->open(sign_out_.get(), {{QStringLiteral("dock"), QVariant::fromValue(this)}});
}

void Dock::sign_out_confirmed() {
    // The session may release this shell as it signs out: the dialog closes first.
    QPointer<session::Session> session(shell_.session());
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->dialogs()->close_top();
    if (session)
        session->sign_out();
}

void Dock::sign_out_cancelled() {
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->dialogs()->close_top();
}

QVariant Dock::picture() const {
    const auto *people = shell_.people();
    if (people == nullptr || !people->account())
        return {};
    const QImage image = shell_.person_face(people->account()->id);
    return faces::view_image(image);
}

} // namespace wemb::shell::dock
