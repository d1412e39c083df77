// The call screen's plan and the call's status line.
#include "shell/calls/screen.hpp"

#include "model/rows.hpp"
#include "model/store_text.hpp"

#include <algorithm>

namespace wemb::shell::call {

namespace {

using store::text::fill;
using store::text::tr;
using wemb::calls::session::CallEnd;
using wemb::calls::session::CallPhase;
using wemb::calls::video::Feed;

QString end_text(CallEnd end) {
    switch (end) {
    case CallEnd::Finished:
        break;
    case CallEnd::Declined:
        return tr("Звонок отклонён");
    case CallEnd::NoAnswer:
        return tr("Нет ответа");
    case CallEnd::Busy:
        return tr("Линия занята");
    case CallEnd::Failed:
        return tr("Не удалось соединиться");
    case CallEnd::Elsewhere:
        return tr("Принят на другом устройстве");
    }
    return tr("Звонок завершён");
}

QString talk_time(std::int64_t seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A round button whose caption is its label, shortened where the label says "off" or "show".
RoundButton round(const char *id, RoundButton::Action action, const QString &label, const char *icon,
                  RoundButton::Look look) {
    RoundButton b{QString::fromLatin1(id), label, label, QString::fromLatin1(icon), look, action};
    const std::pair<const char *, const char *> shorter[] = {{"Микрофон выключен", "Микрофон"},
                                                             {"Камера выключена", "Камера"},
                                                             {"Остановить показ экрана", "Остановить"},
                                                             {"Показать экран", "Экран"}};
    for (const auto &[long_label, caption] : shorter)
        if (label == tr(long_label))
            b.caption = tr(caption);
    return b;
}

} // namespace

QString status(const CallState &call, std::chrono::steady_clock::time_point now) {
    const auto &s = call.session;
    switch (s.phase()) {
    case CallPhase::Calling:
        return s.video() ? tr("Видеозвонок…") : tr("Звонок…");
    case CallPhase::Ringing:
        return s.video() ? tr("Входящий видеозвонок") : tr("Входящий звонок");
    case CallPhase::Connecting:
        return tr("Соединение…");
    case CallPhase::Reconnecting:
        return tr("Переподключение…");
    case CallPhase::Ended:
        // The machine's own end texts are keys of the table; a server's text is translated already.
        if (s.reason())
            return tr(*s.reason());
        return end_text(s.end().value_or(CallEnd::Finished));
    case CallPhase::Active:
        break;
    }
    const std::int64_t seconds =
        call.talk_since && *call.talk_since < now
            ? std::chrono::duration_cast<std::chrono::seconds>(now - *call.talk_since).count()
            : 0;
    const QString time = talk_time(seconds);
    if (call.quality == 0)
        return time;
    return fill(call.quality == 1 ? "{time} · слабая связь" : "{time} · связь потеряна",
                {{"time", store::utf8(time)}});
}

Pictures pictures(const CallState &call) {
    const auto &own = call.session.identity();
    auto mine = [&](const Feed &f) { return own && f.identity == *own; };
    auto first = [&](bool own_side, bool screen) -> const Feed * {
        for (const auto &f : call.feeds)
            if (!f.image.isNull() && mine(f) == own_side && f.screen == screen)
                return &f;
        return nullptr;
    };
    const Feed *own_picture = first(true, false);
    if (!own_picture)
        own_picture = first(true, true);
    const Feed *peer_picture = first(false, true);
    if (!peer_picture)
        peer_picture = first(false, false);
    if (peer_picture)
        return {peer_picture, own_picture};
    return {own_picture, nullptr};
}

ScreenPlan screen_plan(const CallState &call, std::chrono::steady_clock::time_point now, const QImage &face) {
    ScreenPlan p;
    if (call.folded)
        return p;
    const auto &s = call.session;
    const CallPhase phase = s.phase();
    p.shown = true;
    const Pictures shown = pictures(call);
    p.video = shown.main != nullptr;
    if (shown.main) {
        p.main_stream = voice::ShownStream::of(*shown.main);
        p.main_track = QString::fromStdString(shown.main->track);
    }
    if (shown.preview) {
        p.preview_stream = voice::ShownStream::of(*shown.preview);
        p.preview_track = QString::fromStdString(shown.preview->track);
    }
    p.rings = phase == CallPhase::Calling || phase == CallPhase::Ringing || phase == CallPhase::Connecting ||
              phase == CallPhase::Reconnecting;
    p.name = call.peer_name;
    p.status = status(call, now);
    if (s.peer() && s.peer()->second.camera && !p.video)
        p.note = tr("Камера собеседника включена");
    p.color_id = call.color_id;
    p.face = face;

    if (s.live() && !s.emoji().empty()) {
        p.emoji_shown = true;
        for (const auto e : s.emoji())
            p.emoji.push_back(QString::fromUtf8(e.data(), qsizetype(e.size())));
        p.emoji_label = fill("Ключ шифрования: {a0}. Звонок защищён, если у собеседника те же эмодзи.",
                             {{"a0", store::utf8(p.emoji.join(QLatin1Char(' ')))}});
        p.secure_text =
            s.secure() ? tr("Звонок защищён, если у собеседника те же эмодзи") : tr("Защищаем звонок…");
    }

    p.buttons_shown = s.live();
    p.ringing = phase == CallPhase::Ringing;
    if (p.ringing) {
        p.buttons = {
            round("call-decline", RoundButton::Action::Decline, tr("Отклонить"), "phone-off",
                  RoundButton::Danger),
            round("call-accept", RoundButton::Action::Accept, tr("Принять"), "phone", RoundButton::Go)};
        return p;
    }
    const bool mic = s.microphone(), cam = s.camera();
    p.buttons.push_back(round("call-microphone", RoundButton::Action::Microphone,
                              mic ? tr("Микрофон") : tr("Микрофон выключен"), mic ? "mic" : "mic-off",
                              mic ? RoundButton::Glass : RoundButton::Solid));
    p.buttons.push_back(round("call-camera", RoundButton::Action::Camera,
                              cam ? tr("Камера") : tr("Камера выключена"), cam ? "video" : "video-off",
                              cam ? RoundButton::Solid : RoundButton::Glass));
    p.buttons.push_back(
        round("call-fold", RoundButton::Action::Fold, tr("Свернуть"), "minimize-2", RoundButton::Glass));
    p.buttons.push_back(
        round("call-hangup", RoundButton::Action::HangUp, tr("Завершить"), "phone-off", RoundButton::Danger));
    return p;
}

} // namespace wemb::shell::call
