// The real media back-end: the helper program as a child process, driven by one JSON command a line on
// its standard input, its JSON event lines read back on a thread of their own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calls/media.hpp"

namespace wemb::calls::process {

// The helper program: $WEMB_MEDIA as it stands, else "wemb-media" beside this program when there is
// something at that path; none otherwise.
std::optional<std::filesystem::path> program();

// The event one helper line carries; nothing for a line that carries none (a trace, an unknown event,
// a required field missing or of the wrong kind).
std::optional<media::MediaEvent> event(const nlohmann::json &line);

// A helper's trace text as it is logged: control characters escaped, invalid UTF-8 replaced, and no
// secret of `hidden` (the room token) nor any query of an address in it.
std::string trace_text(std::string_view text, const std::vector<std::string> &hidden);

// How a helper ended after `disconnect`.
struct Ending {
    // It still ran when the grace period was over.
    bool killed = false;
    // Its wait status.
    int status = 0;
};

class ProcessMedia final : public media::CallMedia {
public:
    // A started helper, or none when it cannot be found or run.
    static std::shared_ptr<ProcessMedia> start();

    ~ProcessMedia() override;
    ProcessMedia(const ProcessMedia &) = delete;
    ProcessMedia &operator=(const ProcessMedia &) = delete;

    // Writes one command line; a failed write closes the input and reports one Lost.
    void send(const nlohmann::ordered_json &command);

    // Ready once the helper has been reaped after `disconnect`.
    std::shared_future<Ending> ended() const { return ended_; }
    pid_t pid() const { return pid_; }

    void relays(std::vector<media::Relay> list) override;
    // The helper's one room client is the loopback room's, reached at its "ws://host:port/<room>"
    // addresses; it has none yet for a room service's own, whatever its scheme.
    bool joins(std::string_view url) const override;
    void connect(std::string url, std::string token, std::string identity, bool microphone,
                 bool camera) override;
    void disconnect() override;
    void microphone(bool on) override;
    void camera(bool on) override;
    void publish(media::Attributes attributes) override;
    void frame_key(std::string identity, std::uint32_t index, media::FrameKeyBytes key) override;
    media::Events events() override;
    void sources() override;
    void share(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps) override;
    void share_leaving_out(bool window, std::uint64_t id, std::uint32_t height, std::uint32_t fps,
                           std::vector<std::uint64_t> windows) override;
    void unshare() override;
    void devices() override;
    void meter(bool on) override;
    void echo(bool on) override;
    void preview(bool on) override;
    void deafen(bool on) override;
    void silence(std::string identity, bool on) override;
    void screens_on_demand(bool on) override;
    void watch(std::string identity, bool on) override;
    void hide_video(std::string identity, bool on) override;
    void moderated(std::string identity, bool on) override;
    void removed(std::string user) override;
    void volume(std::string identity, float volume, bool screen) override;
    void audio(const media::AudioChoice &choice) override;

    // What the reader thread shares with the back-end: the secrets kept out of the log, whether the
    // helper was asked to quit (its output's end is then no loss), and whether its loss was reported
    // (once, by the reader or a failed write, whichever comes first).
    struct Hidden {
        std::mutex mutex;
        std::vector<std::string> texts;
        std::atomic<bool> leaving = false;
        std::atomic<bool> lost = false;
    };

private:
    ProcessMedia(pid_t pid, int input, media::EventSender sender, media::Events receiver,
                 std::shared_ptr<Hidden> hidden);
    void switch_on(const char *what, bool on);
    void about(const char *what, const std::string &identity, bool on);

    media::EventSender sender_;
    media::Events receiver_;
    std::shared_ptr<Hidden> hidden_;
    std::mutex input_mutex_;
    int input_ = -1;
    std::mutex child_mutex_;
    std::optional<pid_t> child_;
    std::mutex relays_mutex_;
    std::vector<media::Relay> relays_;
    pid_t pid_;
    std::promise<Ending> ending_;
    std::shared_future<Ending> ended_;
};

} // namespace wemb::calls::process
