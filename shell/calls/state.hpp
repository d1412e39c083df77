// What the main window holds of a one-to-one call and of the voice room the user is in, in one entity of
// the shell. The call views (calls/) drive the one-to-one call through its state machine; the call bar,
// the picture-in-picture windows and the full-window stream read both.
#pragma once

#include "calls/media.hpp"
#include "calls/room.hpp"
#include "calls/session.hpp"
#include "calls/video.hpp"
#include "shell/layout.hpp"
#include "shell/shell.hpp"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell::call {

// The media room the server handed out for the call.
struct Join {
    std::string url;
    std::string token;
    std::string identity;
};

// The peer's volumes as the back-end last got them.
struct Volumes {
    std::string identity;
    float voice = 1.0f;
    float screen = 1.0f;
};

struct CallState {
    explicit CallState(wemb::calls::session::Session s) : session(std::move(s)) {}

    wemb::calls::session::Session session;
    // The videos of the call, the peer's and the own preview; added and removed by the media events.
    std::vector<wemb::calls::video::Feed> feeds;
    // The other person's user id in decimal.
    std::string peer;
    std::optional<Join> join;
    std::optional<Volumes> applied_volumes;
    // When the call first got through.
    std::optional<std::chrono::steady_clock::time_point> talk_since;
    QString peer_name;
    std::optional<QString> mobile_account_id;
    // The call's own back-end; none until it is made (a demo call makes it once the call has its id).
    std::shared_ptr<wemb::calls::media::CallMedia> media;
    // The generation of each timer's latest start: a timer that wakes under another one does nothing.
    std::map<wemb::calls::session::Timer, std::uint64_t> timers;
    std::int64_t chat_id = 0;
    // Whose person colour tints the call screen.
    std::int64_t color_id = 0;
    std::uint64_t timer_serial = 0;
    bool folded = false;
    bool sharing = false;
    bool polling = false;
    // The link as the back-end reports it: 0 good, 1 poor, 2 lost.
    std::uint8_t quality = 0;

    wemb::calls::session::CallPhase phase() const { return session.phase(); }
    bool live() const { return session.live(); }
};

// The call's one-line status: what is happening ("Звонок…", "Соединение…"), the time it has run
// ("4:07", with the link's trouble after it), or why it ended.
QString status(const CallState &call, std::chrono::steady_clock::time_point now);

} // namespace wemb::shell::call

namespace wemb::shell::voice {

// The presses of the voice bar (QML names them VoicePress.Leave and so on).
namespace press_qml {
Q_NAMESPACE
QML_NAMED_ELEMENT(VoicePress)
enum class Press { Microphone, Deafen, Camera, Share, Unshare, Leave };
Q_ENUM_NS(Press)
} // namespace press_qml
using press_qml::Press;

// The voice room the user is in: the room's state machine, its back-end, and what the stage, the
// people rows, the voice bar and the picture-in-picture window draw from. Made new for every room.
struct VoiceState {
    VoiceState(Place origin, wemb::calls::room::Room room, QString title,
               std::shared_ptr<wemb::calls::media::CallMedia> media, bool may_speak, bool may_video)
        : origin(origin), room(std::move(room)), title(std::move(title)), media(std::move(media)),
          may_speak(may_speak), may_video(may_video) {}

    // Where the user was when the room was entered: the picture-in-picture window goes back there.
    Place origin;
    wemb::calls::room::Room room;
    // The room's videos in arrival order.
    std::vector<wemb::calls::video::Feed> feeds;
    // The media room the join request handed out; none until it succeeded.
    std::optional<call::Join> join;
    // The track of the video focused on the stage.
    std::optional<std::string> focused;
    QString title;
    std::shared_ptr<wemb::calls::media::CallMedia> media;
    // The generation of each timer's latest start: a timer that wakes under another one does nothing.
    std::map<wemb::calls::session::Timer, std::uint64_t> timers;
    std::uint64_t timer_serial = 0;
    // Identities the user does not want to hear, and whose video the user hides.
    std::set<std::string> silenced;
    std::set<std::string> hidden;
    // Playback volumes by identity and whether it is the screen share's sound.
    std::map<std::pair<std::string, bool>, float> volumes;
    // Identities whose screen share the user asked to watch, and those who share one now.
    std::set<std::string> watched;
    std::set<std::string> sharers;
    // Identities none of whose sound is played, the room having more voices than are played at once.
    std::set<std::string> unheard;
    bool may_speak = false;
    // The camera and screen sharing are allowed in this channel.
    bool may_video = false;
    bool sharing = false;
    bool deafened = false;
    bool polling = false;
    // The focused video fills the window.
    bool expanded = false;
    // 0 good, 1 poor, 2 lost.
    std::uint8_t quality = 0;

    // The voice channel's section id (a group chat's id for its video chat).
    std::int64_t channel() const { return room.section(); }
};

// A video event's feed: a track already there follows its new block, a new one is added at the end.
void take_video(std::vector<wemb::calls::video::Feed> &feeds, const wemb::calls::media::event::Video &video);

// Takes the newest whole frame of every feed that has a block; whether any picture changed, so that
// the caller redraws. Every view that shows call video polls through it.
bool poll_feeds(std::vector<wemb::calls::video::Feed> &feeds);
// How many feeds have a picture: a poll that changes it may change what the views show, not only the
// pictures they show.
std::size_t pictured(const std::vector<wemb::calls::video::Feed> &feeds);
// The newest picture of the track; null for a track without one.
QImage picture(const std::vector<wemb::calls::video::Feed> &feeds, const QString &track);

} // namespace wemb::shell::voice

namespace wemb::shell::call {

// The call and the voice room of one shell, with the settings' sounds they play by. Cheap to make, so
// that a reader (the dock, the call bar) makes it on first use without starting anything.
class Live : public QObject, public CallPresence {
    Q_OBJECT

public:
    explicit Live(Shell &shell);
    static Live &of(Shell &shell);

    std::optional<CallState> call;
    std::optional<voice::VoiceState> voice;

    // Mirrors of the settings' sounds, copied again on each change; a call or room takes them.
    bool sound_people = true;
    bool sound_microphone = true;
    bool sound_ringing = true;
    // Copies the sounds, and hands a running call its changed devices and processing at once.
    void apply_audio();

    std::optional<std::int64_t> voice_section() const override;

private:
    Shell &shell_;
};

} // namespace wemb::shell::call
