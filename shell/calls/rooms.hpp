// The voice rooms' entity: entering and leaving a community's voice channel (or a group's video chat),
// the room's loop (every input goes through the room's state machine, whose effects become server
// requests, back-end commands, chimes and timers), the back-end's events, the room's small actions
// (sound, focus, watching a screen, sharing) and the polling of its videos. The state itself is the
// shell's `voice`; everything runs on the UI thread.
#pragma once

#include "calls/media.hpp"
#include "calls/session.hpp"
#include "local-media/chime.hpp"
#include "model/settings.hpp"
#include "model/store.hpp"
#include "proto/rules/space_rights.hpp"
#include "shell/calls/stage.hpp"
#include "shell/calls/state.hpp"
#include "ui/entity.hpp"
#include "ui/toasts.hpp"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::voice {

// The rights of a community channel that the room takes at entry.
inline constexpr std::uint64_t kSpeakRight = wemb_proto::rules::rights::kSpeak;
inline constexpr std::uint64_t kVideoRight = wemb_proto::rules::rights::kCameraAndScreen;

// The names of taken call shortcuts as the warning shows them: "sound" and "microphone" become the
// stored keys' names, anything else stays as it came; empty for no names.
QString taken_text(const std::vector<std::string> &names, const settings::Settings &settings);

class Rooms : public ui::Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoiceRooms)
    QML_UNCREATABLE("the shell's voice rooms are reached through RoomDoor.of")
    Q_PROPERTY(wemb::shell::voice::StagePlan stage READ stage NOTIFY changed)
    // Grows with every poll that brought the stage's videos new frames and nothing else.
    Q_PROPERTY(quint64 frames READ frames NOTIFY frames_changed)

public:
    // The work that the rooms hand to the world outside; each has a default for the program.
    struct Hooks {
        // The back-end of a room: the helper process, or for a demo session the demo room made for
        // the call (`call` is empty at entry, then the call's id and the other people's user ids).
        std::function<std::shared_ptr<wemb::calls::media::CallMedia>(
            const std::optional<std::string> &call, std::int64_t channel, std::vector<std::string> others)>
            media;
        // Whether the back-end is made anew once the call's id is known (the demo's).
        bool media_needs_call = false;
        std::function<void(chime::Chime)> chime;
        // The screen-share picker over the back-end's sources (the picker's dialog unless a test answers
        // them); it answers through `share` of the room's back-end.
        std::function<void(const wemb::calls::media::event::Sources &)> pick_screen;
    };

    explicit Rooms(Shell &shell);
    ~Rooms() override;
    static Rooms &of(Shell &shell);

    Hooks hooks;

    // Enters the channel, or shows it when the user is already there.
    void enter(std::int64_t channel, const QString &title, bool may_speak, bool may_video);
    // Whether the user is in this channel's room and has not left it.
    bool inside(std::int64_t channel) const;
    // Feeds one input to the room; dropped without one.
    void step(wemb::calls::session::Input input);
    void run(std::vector<wemb::calls::session::Effect> effects);
    // Applies one event of the room's back-end; false once there is no room.
    bool apply(wemb::calls::media::MediaEvent event);

    // The voice bar's presses.
    void press(Press press);
    void toggle_deafen();
    // One click toggles the focus on the track; two or more focus it and fill the window with it.
    void press_feed(const std::string &track, unsigned clicks);
    void watch_screen(const std::string &identity, bool on);
    // The share button: the sources to pick from, or the end of the own share.
    void share();

    // The stage and its tiles' and switches' actions.
    StagePlan stage() const;
    Q_INVOKABLE void press_tile(const QString &track, int clicks);
    Q_INVOKABLE void watch(const QString &identity, bool on);
    // A large screen share's stop button: the own share ends, another's is no longer watched.
    Q_INVOKABLE void stop_tile(const QString &identity, bool own);
    Q_INVOKABLE void toggle_quiet();
    Q_INVOKABLE void toggle_chat();
    // The tile area's size after a layout; a new size redraws the grid for it.
    Q_INVOKABLE void measured(double width, double height);
    quint64 frames() const { return frames_; }
    // The newest picture of the track, for a stage tile that redraws with `frames` alone; null for a
    // track without one.
    Q_INVOKABLE QImage picture(const QString &track, quint64 frames) const;

Q_SIGNALS:
    void frames_changed();

private:
    VoiceState *state() const;
    // The task that the current room's requests and event listener answer through.
    store::Task &requests();
    void listen(const std::shared_ptr<wemb::calls::media::CallMedia> &media, std::int64_t channel);
    void poll(std::int64_t channel);
    void video(wemb::calls::media::event::Video v);
    void video_gone(const std::string &track);
    void start_result(store::Result<store::VoiceCall> r);
    void join_result(store::Result<wemb_proto::v1::CallJoinResult> r);
    void chime(chime::Chime c);
    void notice(const QString &text, ui::Toasts::Kind kind);
    void repaint();

    call::Live &live() const;
    Shell *shell_;
    std::map<wemb::calls::session::Timer, std::unique_ptr<store::Task>> timers_;
    std::unique_ptr<store::Task> clearing_;
    std::unique_ptr<store::Task> polling_;
    quint64 frames_ = 0;
    // Answers of the server's requests and the event listener of the current room.
    std::unique_ptr<store::Task> requests_;
};

// The tile area's size as last measured, shared by every stage of the UI thread.
QSizeF &stage_room();

// The QML door to the shells' voice rooms.
class RoomDoor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::voice::Rooms *of(QObject *shell) const;
};

} // namespace wemb::shell::voice
