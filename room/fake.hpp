#pragma once

// An in-process room for tests: scripted peers, synthetic frames, every call recorded as one line of
// text, and failures or hangs where a test asks for them. Safe from any thread.

#include "room/room.hpp"

#include "runtime/channel.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wemb_room {

struct FakeScript {
    std::string local_identity = "me";
    std::vector<Participant> peers; // in the room when it is joined
    // Arriving as the room is joined: in its first list and in an event after it, as a real room's
    // list and events may overlap.
    std::vector<Participant> joining;
    std::optional<std::string> connect_error; // the join fails with this text
    bool connect_hangs = false;               // the join waits for release_connect()
    bool close_hangs = false;                 // closing never finishes
    bool audio_hangs = false;   // opening the audio device module holds its caller until release_audio()
    bool publish_hangs = false; // each publishing waits for a release_publish()
    int attribute_failures = 0; // that many attribute requests fail before one succeeds
    std::optional<std::string> audio_error; // the audio device module cannot be opened
    std::vector<AudioDevice> recording, playout;
    std::optional<std::string> choose_error;  // choosing a device fails
    std::optional<std::string> publish_error; // publishing a track fails
};

// A picture whose every sample is a function of its position and `seed`, so that a reader can check it.
I420Frame synthetic_frame(std::uint32_t width, std::uint32_t height, std::uint32_t seed);

// Four upright bars, white, red, green and blue from the left, in the colours of BT.601 video levels: a
// picture whose colours survive lossy coding.
I420Frame colour_bars(std::uint32_t width, std::uint32_t height);

class FakeRoomClient final : public RoomClient {
public:
    explicit FakeRoomClient(FakeScript script = {});
    ~FakeRoomClient() override;

    asio::awaitable<std::expected<Joined, RoomError>> connect(std::string url, std::string token,
                                                              RoomOptions options) override;
    std::expected<std::shared_ptr<PlatformAudio>, RoomError> open_platform_audio() override;

    // Changes the script; a change applies to the calls that follow.
    void update(const std::function<void(FakeScript &)> &change);
    // The calls so far, one line each: "connect <url> <token> ice=<n> e2ee=<0|1> dynacast=<0|1>
    // adaptive=<0|1>", "attributes k=v,k=v", "publish <name>", "unpublish <sid>", "mute <sid> <0|1>",
    // "media <sid> <0|1>", "subscribe <sid> <0|1>", "enable <sid> <0|1>", "volume <sid> <gain, 2 places>",
    // "close", "audio", "recording <id> <running>", "playout <id> <running>", "noise <0|1>",
    // "echo <0|1>", "gain <0|1>".
    std::vector<std::string> calls() const;
    // Also hands every call line to `sink` as it happens.
    void on_call(std::function<void(const std::string &)> sink);
    // Lets a waiting join go on.
    void release_connect();
    // Lets a held opening of the audio device module go on.
    void release_audio();
    // Lets one waiting publishing go on.
    void release_publish();
    // The key provider of the latest join.
    std::shared_ptr<KeyProvider> key_provider() const;

    // The open room's side, as its server would act; false when no room is open.
    bool emit(RoomEvent event);
    bool peer_joins(Participant participant);
    bool peer_leaves(const std::string &identity);
    // A peer's new video publication, subscribed at once: the frames sent through the result reach the
    // helper; dropping it ends the track.
    std::optional<FrameSender> subscribe_video(const std::string &identity, const std::string &sid,
                                               TrackSource source);

    // A peer's new publication as the server relays it (not received until subscribed).
    bool publish_remote(const std::string &identity, Publication publication);
    // The peer's audio publication is now played, or no longer received.
    bool subscribe_audio(const std::string &identity, const std::string &sid);
    bool unsubscribe(const std::string &identity, const std::string &sid);
    // The peer mutes or unmutes a publication; unmuting a received video gives the sender of its frames.
    std::optional<FrameSender> mute_remote(const std::string &identity, const std::string &sid, bool muted);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace wemb_room
