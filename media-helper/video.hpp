#pragma once

// Video for the client through named shared memory: one block per exported track, a 64-byte header
// ("BRV1", width, height, stride, an even/odd frame counter) and BGRA rows, written by one export task
// and read by the client. The blocks are POSIX shared memory named after "Local\".

#include "media-helper/events.hpp"

#include "room/pulse.hpp"
#include "room/room.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace wemb_media {

namespace asio = boost::asio;

inline constexpr std::uint32_t kMaxVideoWidth = 7680;
inline constexpr std::uint32_t kMaxVideoHeight = 4320;
inline constexpr std::size_t kVideoHeader = 64;
inline constexpr auto kFrameInterval = std::chrono::milliseconds(33);

// The size of a block made for a frame: what the frame needs and a quarter more.
std::uint64_t block_size_for(std::uint32_t width, std::uint32_t height);
// "Local\wemb-video-<pid>-<number>"
std::string block_name(std::uint32_t pid, std::uint32_t number);

// One block, mapped whole with write access; releasing it unmaps, closes and unlinks it.
class VideoMapping {
public:
    VideoMapping(std::string name, int fd, void *view, std::uint64_t size);
    ~VideoMapping();
    VideoMapping(const VideoMapping &) = delete;
    VideoMapping &operator=(const VideoMapping &) = delete;

    const std::string &name() const { return name_; }
    std::uint64_t size() const { return size_; }
    std::uint8_t *bytes() const { return static_cast<std::uint8_t *>(view_); }

private:
    std::string name_;
    int fd_;
    void *view_;
    std::uint64_t size_;
};

// Takes the next block number (used up also when creating fails) and creates a block of `size` bytes.
std::unique_ptr<VideoMapping> create_video_mapping(std::uint64_t size);

// Converts `frame` into the block: counter odd, header, pixels, counter even. The block must hold it.
void write_frame(VideoMapping &block, const wemb_room::I420Frame &frame);

// Removes the blocks (the demo's too) that processes no longer running left behind; called at start,
// before this process makes any.
void remove_stale_blocks();

// When an export writes the frames that arrive: one per deadline, the deadlines kFrameInterval apart and
// each advanced from the one before, so a source at the export's own rate loses no frame to its jitter.
// Frames that come early wait in line for their deadline, so that those a delay on the way brings in a
// burst are still shown one by one; at most kWaiting wait (the oldest goes when more come), and frames
// that always waited over a while are delay the jitter never used: they go too.
class FramePacer {
public:
    using Frame = std::shared_ptr<const wemb_room::I420Frame>;
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::size_t kWaiting = 4;

    void arrive(Frame frame);
    // The frame to write at `now`, if one is due.
    Frame take(Time now);
    // When take() gives the next frame; none while none waits.
    std::optional<Time> due() const;

private:
    std::deque<Frame> waiting_;
    std::optional<Time> next_;
    wemb_room::PlayoutDepth depth_;
};

// What an export says of its track. The export runs on a worker while the loop stops it, and a stop
// only takes effect at the export's next wait: its "video" could follow the loop's "video_gone" for the
// same track. Both go through the gate, so nothing is said of a track after its "video_gone".
class VideoGate {
public:
    // Puts the event on the channel unless the track has ended.
    void announce(const EventSender &events, Event event);
    // Ends the track, once, saying "video_gone": false when it had ended already.
    bool end(const EventSender &events, const std::string &track);
    // Ends the track with nothing more said of it.
    void close();

private:
    std::mutex mutex_;
    bool ended_ = false;
};

// Exports one video track until its frames end ("video_gone") or the task is cancelled (no event).
asio::awaitable<void> export_video(std::string track, std::string identity,
                                   std::shared_ptr<wemb_room::FrameStream> frames, std::string source,
                                   EventSender events, std::shared_ptr<VideoGate> gate);

} // namespace wemb_media
