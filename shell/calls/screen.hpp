// The call screen as the window draws it: a plan filled from the call by a pure function, so that the
// QML only lays it out.
#pragma once

#include "shell/calls/state.hpp"
#include "shell/calls/stream.hpp"
#include "ui/palette.hpp"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace wemb::shell::call {

// One round button of the call screen.
struct RoundButton {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(Look look MEMBER look)
    Q_PROPERTY(Action action MEMBER action)

public:
    // The circle and its icon: glass translucent white with a white icon, solid white with a dark icon,
    // danger and go the palette's red and green with a white icon.
    enum Look { Glass, Solid, Danger, Go };
    Q_ENUM(Look)
    // What a press does; QML hands the number back to Calls::press.
    enum class Action { Decline, Accept, Microphone, Camera, Fold, HangUp };
    Q_ENUM(Action)

    QString id;
    QString caption;
    QString label;
    QString icon;
    Look look = Glass;
    Action action = Action::HangUp;
    bool operator==(const RoundButton &) const = default;
};
// The button's looks for QML, which compares them by name.
namespace round_button_qml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(wemb::shell::call::RoundButton)
QML_NAMED_ELEMENT(RoundLook)
} // namespace round_button_qml

struct ScreenPlan {
    Q_GADGET
    QML_VALUE_TYPE(screenPlan)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(bool video MEMBER video)
    Q_PROPERTY(QString mainTrack MEMBER main_track)
    Q_PROPERTY(QString previewTrack MEMBER preview_track)
    Q_PROPERTY(wemb::shell::voice::ShownStream mainStream MEMBER main_stream)
    Q_PROPERTY(wemb::shell::voice::ShownStream previewStream MEMBER preview_stream)
    Q_PROPERTY(bool rings MEMBER rings)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(int colorFace READ color_face)
    Q_PROPERTY(QImage face MEMBER face)
    Q_PROPERTY(bool emojiShown MEMBER emoji_shown)
    Q_PROPERTY(QStringList emoji MEMBER emoji)
    Q_PROPERTY(QString emojiLabel MEMBER emoji_label)
    Q_PROPERTY(QString secureText MEMBER secure_text)
    Q_PROPERTY(bool buttonsShown MEMBER buttons_shown)
    Q_PROPERTY(bool ringing MEMBER ringing)
    Q_PROPERTY(QList<wemb::shell::call::RoundButton> buttons MEMBER buttons)

public:
    bool shown = false;
    // A picture fills the middle (black behind it) instead of the face on the person's colour.
    bool video = false;
    // The main picture's and the preview's tracks, by which they redraw with the call's frames alone
    // (empty without one), and their streams, whose views say the size they show them at.
    QString main_track;
    QString preview_track;
    voice::ShownStream main_stream;
    voice::ShownStream preview_stream;
    bool rings = false;
    QString name;
    QString status;
    // "Камера собеседника включена" while the peer's camera is on but no picture has come.
    QString note;
    std::int64_t color_id = 0;
    // The face colour by its index: the id would round above 2^53 in a view.
    int color_face() const { return theme::person_index(color_id); }
    QImage face;
    bool emoji_shown = false;
    QStringList emoji;
    QString emoji_label;
    QString secure_text;
    bool buttons_shown = false;
    // The answer buttons stand 48 px apart, the call's own 28 px.
    bool ringing = false;
    QList<RoundButton> buttons;
};

// The screen of `call` at `now`; `face` is the peer's loaded picture (null when there is none).
ScreenPlan screen_plan(const CallState &call, std::chrono::steady_clock::time_point now, const QImage &face);

// The pictures of the call: the main one and the small preview (both null without video). A feed is the
// user's own when its identity is the own media identity; only feeds with a picture count.
struct Pictures {
    const wemb::calls::video::Feed *main = nullptr;
    const wemb::calls::video::Feed *preview = nullptr;
};
Pictures pictures(const CallState &call);

} // namespace wemb::shell::call

Q_DECLARE_METATYPE(wemb::shell::call::RoundButton)
Q_DECLARE_METATYPE(wemb::shell::call::ScreenPlan)
