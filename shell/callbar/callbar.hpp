// Keeping a call within reach while the user looks at something else: the bar of a folded call at the
// top of the centre, the picture-in-picture windows of a voice room and of a folded call in a corner of
// the centre, the corner targets while one is dragged, and a voice room's watched stream over the window.
#pragma once

#include "shell/calls/state.hpp"
#include "shell/calls/stream.hpp"
#include "ui/entity.hpp"

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::callbar {

// Where the picture-in-picture windows sit in the centre: 16 px from the left or right edge, 72 px from
// the top or 96 px from the bottom; a corner outside 0..3 is the bottom right.
struct Corner {
    bool left = false;
    bool top = false;
    double side = 16;
    double edge = 96;
    bool operator==(const Corner &) const = default;
};
Corner corner(int pip_corner);

// The call's window shows, of the feeds that have a picture: while the own identity is known another's
// screen share, then another's camera, then the own camera, then the own screen share; without it the
// first screen share, then the first camera.
std::optional<std::size_t> call_feed(const std::vector<wemb::calls::video::Feed> &feeds,
                                     const std::optional<std::string> &own);
// The room's window shows, of the feeds that have a picture, the focused one, else the first screen
// share, else the first video.
std::optional<std::size_t> voice_feed(const std::vector<wemb::calls::video::Feed> &feeds,
                                      const std::optional<std::string> &focused);

struct LayerInput {
    const call::CallState *call = nullptr;
    const voice::VoiceState *voice = nullptr;
    bool stage_shown = false;
    Place open;
    // Dialogs open in the window, and whether something is being dragged.
    int dialogs = 0;
    bool dragging = false;
    int pip_corner = 3;
    std::chrono::steady_clock::time_point now{};
};

// What the call layer shows, in the order the window draws it.
struct Layer {
    Q_GADGET
    Q_PROPERTY(bool bar MEMBER bar)
    Q_PROPERTY(QString barText MEMBER bar_text)
    Q_PROPERTY(QString barLabel MEMBER bar_label)
    Q_PROPERTY(QString micLabel MEMBER mic_label)
    Q_PROPERTY(QString micIcon MEMBER mic_icon)
    Q_PROPERTY(QString endLabel MEMBER end_label)
    Q_PROPERTY(bool voicePip MEMBER voice_pip)
    Q_PROPERTY(QString voiceLabel MEMBER voice_label)
    Q_PROPERTY(QString voiceName MEMBER voice_name)
    Q_PROPERTY(QImage voicePicture MEMBER voice_picture)
    Q_PROPERTY(wemb::shell::voice::ShownStream voiceStream MEMBER voice_stream)
    Q_PROPERTY(bool callPip MEMBER call_pip)
    Q_PROPERTY(QString callLabel MEMBER call_label)
    Q_PROPERTY(QString callName MEMBER call_name)
    Q_PROPERTY(QImage callPicture MEMBER call_picture)
    Q_PROPERTY(wemb::shell::voice::ShownStream callStream MEMBER call_stream)
    Q_PROPERTY(bool corners MEMBER corners)
    Q_PROPERTY(bool pipLeft MEMBER pip_left)
    Q_PROPERTY(bool pipTop MEMBER pip_top)
    Q_PROPERTY(double pipSide MEMBER pip_side)
    Q_PROPERTY(double pipEdge MEMBER pip_edge)
    Q_PROPERTY(bool full MEMBER full)
    Q_PROPERTY(QImage fullPicture MEMBER full_picture)
    Q_PROPERTY(wemb::shell::voice::ShownStream fullStream MEMBER full_stream)
    Q_PROPERTY(QString leaveLabel MEMBER leave_label)
    Q_PROPERTY(QString leaveText MEMBER leave_text)

public:
    bool bar = false;
    QString bar_text;
    QString bar_label;
    QString mic_label;
    QString mic_icon;
    QString end_label;
    bool voice_pip = false;
    QString voice_label;
    QString voice_name;
    QImage voice_picture;
    voice::ShownStream voice_stream;
    bool call_pip = false;
    QString call_label;
    QString call_name;
    QImage call_picture;
    voice::ShownStream call_stream;
    bool corners = false;
    bool pip_left = false;
    bool pip_top = false;
    double pip_side = 16;
    double pip_edge = 96;
    bool full = false;
    QImage full_picture;
    voice::ShownStream full_stream;
    QString leave_label;
    QString leave_text;
};

Layer layer(const LayerInput &in);

// The call layer of one shell: what it shows now and its handlers. Made on first use as the shell's
// child; the views reach it through `CallBarOf`.
class CallBar : public ui::Entity {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell's call layer is reached through CallBarOf.of")
    Q_PROPERTY(wemb::shell::callbar::Layer layer READ shown NOTIFY changed)

public:
    explicit CallBar(Shell &shell);
    static CallBar &of(Shell &shell);

    Layer shown() const;
    Q_INVOKABLE void call_bar_clicked();
    Q_INVOKABLE void call_bar_microphone();
    Q_INVOKABLE void call_bar_end();
    Q_INVOKABLE void voice_pip_clicked();
    Q_INVOKABLE void call_pip_clicked();
    // A picture-in-picture window is being dragged; dropped on corner 0..3.
    Q_INVOKABLE void pip_drag(bool dragging);
    Q_INVOKABLE void pip_drop(int corner);
    Q_INVOKABLE void leave_full_window();

private:
    call::Live &live() const;
    Shell &shell_;
    bool pip_dragging_ = false;
};

// The QML door to the shells' call layers.
class CallBarDoor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CallBarOf)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::callbar::CallBar *of(QObject *shell) const;
};

} // namespace wemb::shell::callbar

Q_DECLARE_METATYPE(wemb::shell::callbar::Layer)
