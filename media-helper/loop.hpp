#pragma once

// The command loop: the one task that owns the helper's state and takes one input per turn (a command,
// a room event, a level, a shortcut, a push-to-talk report or the end of a release delay), chosen
// fairly from a random start, and finishes it before the next. A command that asks the room for
// something does what it can at once and then waits for its turn among those, beside the loop.

#include "media-helper/commands.hpp"
#include "media-helper/devices.hpp"
#include "media-helper/events.hpp"
#include "media-helper/video.hpp"

#include "room/room.hpp"
#include "runtime/channel.hpp"
#include "runtime/task.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wemb_media {

namespace asio = boost::asio;

using Clock = std::chrono::steady_clock;
// A video export and what it says of its track.
struct ExportTask {
    wemb_runtime::JoinHandle<void> task;
    std::shared_ptr<VideoGate> gate;

    // Stops it with nothing more said of the track.
    void abort() const {
        gate->close();
        task.abort();
    }
    // Stops it and says "video_gone" after whatever it said, unless its frames had ended already.
    void end(const EventSender &events, const std::string &track) const {
        gate->end(events, track);
        task.abort();
    }
};

// What the loop works with beyond its own state.
struct Services {
    wemb_room::RoomClient &rooms;
    Devices &devices;
    asio::any_io_executor workers;        // export tasks and the room's event pump
    std::function<void(int)> end_process; // with this exit status, at once
    wemb_runtime::WakeUp written;         // the event writer has reached a mark (a null event)
};

// The published camera: its track, the camera thread's stop flag and the export that shows it.
struct LocalCamera {
    std::string track;
    std::shared_ptr<std::atomic<bool>> stop;
    ExportTask export_task;
};

// The camera shown outside a call: its stop flag and its export.
struct Preview {
    std::shared_ptr<std::atomic<bool>> stop;
    ExportTask export_task;
};

// A running share in its two parts, each stopped on its own.
struct ScreenShareState {
    struct Sound {
        std::shared_ptr<std::atomic<bool>> stop;
        std::string track;
    };
    struct Picture {
        std::string track;
        std::shared_ptr<void> capture; // dropping it stops the capture
        ExportTask export_task;
    };
    std::optional<Sound> sound;
    std::optional<Picture> picture;
};

struct LoopState {
    LoopState(EventSender events, wemb_runtime::Sender<float> levels,
              wemb_runtime::Sender<wemb_room::RoomEvent> room, wemb_runtime::Sender<bool> talk,
              wemb_runtime::Sender<std::string> shortcuts)
        : events(std::move(events)), level_sender(std::move(levels)), room_events(std::move(room)),
          talk(std::move(talk)), shortcut_actions(std::move(shortcuts)) {}

    std::shared_ptr<wemb_room::Room> room;
    std::shared_ptr<wemb_room::KeyProvider> key_provider = std::make_shared<wemb_room::KeyProvider>();
    std::vector<std::string> published_keys;
    EventSender events;
    AudioChoice audio_settings;
    std::shared_ptr<wemb_room::PlatformAudio> platform_audio;
    std::optional<std::string> microphone_publication; // its track sid
    std::optional<LocalCamera> local_camera;
    std::optional<Preview> preview;
    ScreenShareState screen_share;
    std::map<std::string, ExportTask> exports;
    std::set<std::string> silenced, watched_screens, hidden_video;
    // The remote people announced in this room: one who arrives while the room's first list is read
    // is in the list and in a later event, and is announced once.
    std::set<std::string> announced;
    std::map<std::string, double> voice_volumes, screen_volumes;
    // Each remote participant's attributes go out at most every kAttributesEvery: when they were sent
    // last, and the newest of those not sent yet.
    std::map<std::string, Clock::time_point> attributes_sent;
    std::map<std::string, Event> attributes_due;
    wemb_runtime::Sender<float> level_sender;
    std::shared_ptr<EchoBuffer> echo_buffer = std::make_shared<EchoBuffer>();
    std::optional<DeviceThread> running_meter, running_echo;
    Clock::time_point last_level_at = Clock::now();
    bool gate_open = true;
    std::uint32_t gate_hold = 0;
    bool microphone_on = false;
    bool camera_on = false;
    bool push_to_talk = false;
    bool talk_held = false;
    bool deafened = false;
    bool screens_on_demand = false;
    bool meter_on = false;
    bool echo_on = false;
    std::chrono::milliseconds release_delay{0};
    std::optional<Clock::time_point> release_at;
    // Tracks whose media stopped at once and that wait for their turn to be unpublished.
    std::vector<std::string> stopped_tracks;
    // Shares asked for or stopped so far: a share whose number is behind it is out of date.
    std::uint64_t shares_asked = 0;
    std::optional<Shortcuts> running_shortcuts;
    std::optional<std::vector<KeyPair>> shortcut_keys;

    wemb_runtime::Sender<wemb_room::RoomEvent> room_events;
    wemb_runtime::Sender<bool> talk;
    wemb_runtime::Sender<std::string> shortcut_actions;
};

// Once the input has ended, how long the commands read before its end may still take; then the one
// running is abandoned and the helper quits, so that a helper whose client has gone ends by itself.
inline constexpr auto kInputEndGrace = std::chrono::seconds(5);
// The longest the helper takes to end once its input has ended: that grace, then leaving the room (at
// most 3 s) and the writer's wait, and a margin. Past it the process ends from a thread of its own,
// whatever holds the loop's thread (a device or sound server that stopped answering).
inline constexpr auto kInputEndLimit = kInputEndGrace + std::chrono::seconds(4);

// Runs the loop on the calling coroutine's executor; it ends the process through end_process. `ended`
// gives the exit status the reader asks for when the input ends.
asio::awaitable<void> command_loop(Services services, wemb_runtime::Receiver<Command> commands,
                                   EventSender events, wemb_runtime::OneshotReceiver<int> ended);

// The 32 bytes of 64 hexadecimal digits, or nothing.
std::optional<std::vector<std::uint8_t>> decode_key_hex(std::string_view text);

// How often one participant's attributes go to the client at most: what changes between goes out with
// the next, so that a member changing them quickly neither floods the client nor queues without end.
inline constexpr auto kAttributesEvery = std::chrono::milliseconds(100);

// The gain stored for a "volume" command: none for 1 or a value that is not finite, else 0 to 2.
std::optional<double> stored_volume(double volume);

} // namespace wemb_media
