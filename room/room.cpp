/*
 * Turns the room's enum values into names, hands captured pictures and sound on to their encoders,
 * keeps the media keys and supplies a client whose every request fails. A picture goes to the
 * local views and one sink, sound to the sink alone. Each source and key provider guards its state
 * with its own mutex; video calls its sink after unlocking, audio while still locked.
 */
#include "room/room.hpp"

namespace wemb_room {

const char *source_name(TrackSource source) {
    switch (source) {
    case TrackSource::Camera:
        return "Camera";
    case TrackSource::Microphone:
        return "Microphone";
    case TrackSource::Screenshare:
        return "Screenshare";
    case TrackSource::ScreenshareAudio:
        return "ScreenshareAudio";
    case TrackSource::Unknown:
        break;
    }
    return "Unknown";
}

const char *reason_name(DisconnectReason reason) {
    static constexpr const char *names[] = {
        "UnknownReason", "ClientInitiated", "DuplicateIdentity", "ServerShutdown",  "ParticipantRemoved",
        "RoomDeleted",   "StateMismatch",   "JoinFailure",       "Migration",       "SignalClose",
        "RoomClosed",    "UserUnavailable", "UserRejected",      "SipTrunkFailure", "ConnectionTimeout",
        "MediaFailure",  "AgentError",
    };
    // The names stand in the enum's order, so a new reason needs its name at the same position. A
    // value past the table, such as 17, gives UnknownReason.
    const auto i = static_cast<std::size_t>(reason);
    return i < std::size(names) ? names[i] : names[0];
}

const char *beyond_name(Beyond what) {
    switch (what) {
    case Beyond::Members:
        return "members";
    case Beyond::Identity:
        return "identity";
    case Beyond::Attributes:
        return "attributes";
    case Beyond::Publications:
        return "publications";
    }
    return "members";
}

const char *drop_name(DropReason reason) {
    switch (reason) {
    case DropReason::Replayed:
        return "Replayed";
    case DropReason::OverBudget:
        return "OverBudget";
    case DropReason::Oversized:
        break;
    }
    return "Oversized";
}

const char *e2ee_name(E2eeState state) {
    static constexpr const char *names[] = {
        "New", "Ok", "EncryptionFailed", "DecryptionFailed", "MissingKey", "KeyRatcheted", "InternalError"};
    const auto i = static_cast<std::size_t>(state);
    return i < std::size(names) ? names[i] : names[6];
}

void VideoSource::capture(std::shared_ptr<const I420Frame> frame) {
    std::function<void(const std::shared_ptr<const I420Frame> &)> sink;
    {
        std::lock_guard lock(mutex_);
        // Sends and prunes in one pass: a view whose send reports failure is dropped and gets no
        // later frame.
        std::erase_if(views_, [&](const FrameSender &view) { return !view.send(frame); });
        // Copied so that the call below runs unlocked: a sink may then call set_sink or view on
        // this source without blocking on the mutex its own thread holds.
        sink = sink_;
    }
    if (sink)
        sink(frame);
}

std::shared_ptr<FrameStream> VideoSource::view() {
    auto [tx, rx] = wemb_runtime::unbounded<std::shared_ptr<const I420Frame>>();
    std::lock_guard lock(mutex_);
    views_.push_back(std::move(tx));
    return std::make_shared<FrameStream>(std::move(rx));
}

void VideoSource::set_sink(std::function<void(const std::shared_ptr<const I420Frame> &)> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void AudioSource::capture(std::span<const std::int16_t> stereo) {
    std::lock_guard lock(mutex_); // held across the call, so that a removed sink is never called after
    if (sink_)
        sink_(stereo);
}

// Waits for a sink call in progress to return. A sink must therefore not call set_sink or capture
// on its own source, as one thread can't lock a std::mutex twice.
void AudioSource::set_sink(Sink sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

I420Frame I420Frame::blank(std::uint32_t width, std::uint32_t height) {
    I420Frame f;
    f.width = width;
    f.height = height;
    f.stride_y = width;
    f.stride_u = f.stride_v = (width + 1) / 2;
    // For 5 x 3 the chroma stride is 3 and the chroma rows 2, so y takes 15 bytes and u and v take
    // 6 each.
    const std::size_t chroma_rows = (height + 1) / 2;
    f.y.assign(std::size_t(f.stride_y) * height, 16);
    f.u.assign(std::size_t(f.stride_u) * chroma_rows, 128);
    f.v.assign(std::size_t(f.stride_v) * chroma_rows, 128);
    return f;
}

void KeyProvider::set_key(const std::string &identity, std::vector<std::uint8_t> key, std::uint32_t index) {
    std::lock_guard lock(mutex_);
    keys_[{identity, index}] = std::move(key);
    // The last call decides, not the highest index: after index 3 and then 1, current gives 1, and
    // the key at 3 can still be looked up.
    current_[identity] = index;
}

std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>>
KeyProvider::current(const std::string &identity) const {
    std::lock_guard lock(mutex_);
    auto at = current_.find(identity);
    if (at == current_.end())
        return std::nullopt;
    // at cannot throw here: set_key stores the key before its index under the same lock, and no
    // key is removed.
    return std::pair(at->second, keys_.at({identity, at->second}));
}

std::optional<std::vector<std::uint8_t>> KeyProvider::key(const std::string &identity,
                                                          std::uint32_t index) const {
    std::lock_guard lock(mutex_);
    auto it = keys_.find({identity, index});
    if (it == keys_.end())
        return std::nullopt;
    return it->second;
}

namespace {

class UnavailableClient final : public RoomClient {
public:
    asio::awaitable<std::expected<Joined, RoomError>> connect(std::string, std::string,
                                                              RoomOptions) override {
        co_return std::unexpected(RoomError{"no room client in this build"});
    }
    std::expected<std::shared_ptr<PlatformAudio>, RoomError> open_platform_audio() override {
        return std::unexpected(RoomError{"no audio device module in this build"});
    }
};

} // namespace

std::unique_ptr<RoomClient> unavailable_client() {
    return std::make_unique<UnavailableClient>();
}

} // namespace wemb_room
