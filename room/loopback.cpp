#include "room/loopback.hpp"

#include "room/codecs.hpp"
#include "room/intake.hpp"
#include "room/outbox.hpp"
#include "room/processing.hpp"
#include "room/pulse.hpp"
#include "room/roster.hpp"
#include "room/sealing.hpp"
#include "room/wire.hpp"

#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>

namespace wemb_room {
namespace {

namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using wire::Json;
using namespace std::chrono_literals;

// How long the room may take to answer, and to say anything at all: past either it has stopped
// answering, and the connection ends. While nothing comes, the room is pinged halfway through.
constexpr auto kAnswerLimit = 4s;
constexpr auto kSilenceLimit = 4s;

// What opening a member's sealed frame says of its keys.
template <class Opened> E2eeState state_of(const Opened &opened) {
    return opened                                    ? E2eeState::Ok
           : opened.error() == OpenError::MissingKey ? E2eeState::MissingKey
                                                     : E2eeState::DecryptionFailed;
}
// What the server reads of one message; a longer one would end the connection.
constexpr std::size_t kLongestMessage = 8 << 20;
// State messages read and not yet taken: a room that says more than can be followed is left.
constexpr std::size_t kStateBacklog = 16 << 20;
// How often a picture that did not change is encoded again, for receivers that came since.
constexpr auto kRepeatUnchanged = 1s;
// A source that handed no new picture for this long is still: a key picture asked for is made of its
// last one at once, as the next may be a second away.
constexpr auto kStillAfter = 100ms;
// How long a receiver waits for the key picture it asked for before it asks again: the request or the
// picture may be dropped on the way as well.
constexpr auto kAskKeyAgain = 500ms;
// A receiver with no picture it can open asks again on its own, at intervals that double up to this:
// nothing else makes it ask when no picture comes at all (a still source whose key picture was lost, or
// came before the track was taken up here or before the sender's key).
constexpr auto kAskKeyAtMost = 4s;
// Received pictures that may wait for their decoder; one that comes while they wait is dropped.
constexpr int kPicturesWaiting = 2;
// What one received track may cost before its frames are dropped undecoded. A member sends at most 30
// pictures and 2.5 Mbit/s a second, a key picture now and then larger than the rest, and 100 sound
// frames of 10 ms, which come in a burst after a stall of the sender or the network.
constexpr double kPicturesPerSecond = 40, kPictureBurst = 40;
constexpr double kPictureBytesPerSecond = 1 << 20, kPictureByteBurst = 1 << 20;
constexpr double kSoundPerSecond = 120, kSoundBurst = 60; // in 10 ms of sound
// The largest sound frame taken: the voice codec's longest packet, 120 ms of six frames.
constexpr std::size_t kLargestSound = 8 << 10;
// How often what opening a member's frames says of its keys may change: a member whose frames open and
// fail by turns would otherwise be reported at its frame rate.
constexpr auto kE2eePace = 1s;

template <class T> using Result = std::expected<T, RoomError>;

// Where capture threads hand sealed frames and the state of the own key; cut when the room goes, so
// that a late frame goes nowhere.
struct Link {
    std::mutex mutex;
    std::function<void(std::string, bool)> post;
    std::function<void(E2eeState)> own_key;

    void send(std::string bytes, bool droppable) {
        std::lock_guard lock(mutex);
        if (post)
            post(std::move(bytes), droppable);
    }
    void report(E2eeState state) {
        std::lock_guard lock(mutex);
        if (own_key)
            own_key(state);
    }
    void cut() {
        std::lock_guard lock(mutex);
        post = nullptr;
        own_key = nullptr;
    }
};

// One published local track and what feeds it.
struct LocalPublication {
    std::string sid;
    LocalTrack track;
    std::string identity;
    std::shared_ptr<KeyProvider> keys;
    std::shared_ptr<Link> link;
    std::atomic<bool> media_on{true}, muted{false}, key_wanted{true}, key_missing{false};
    std::atomic<bool> key_job{false}; // a key picture of the last picture is on its way
    std::mutex mutex;                 // the codec and the sealer, used by the capture thread
    std::optional<VoiceEncoder> voice;
    std::unique_ptr<PictureEncoder> pictures;
    std::shared_ptr<const I420Frame> last_picture;
    std::chrono::steady_clock::time_point last_picture_at, last_fresh_at;
    FrameSealer sealer;
    std::unique_ptr<Capture> capture;

    void send(std::span<const std::uint8_t> encoded) {
        if (encoded.empty())
            return;
        auto key = keys->current(identity);
        // Nothing leaves unsealed; the sender learns why its media goes nowhere, once, and when it flows.
        if (!key) {
            if (!key_missing.exchange(true))
                link->report(E2eeState::MissingKey);
            return;
        }
        if (key_missing.exchange(false))
            link->report(E2eeState::Ok);
        auto sealed = sealer.seal(encoded, key->second, key->first, sid);
        if (!sealed)
            return;
        auto message = wire::media(sid, *sealed);
        link->send(std::string(message.begin(), message.end()), track.kind == TrackKind::Video);
    }

    void sound(std::span<const std::int16_t> frame) {
        if (!media_on.load() || muted.load())
            return;
        std::lock_guard lock(mutex);
        if (voice) {
            auto packet = voice->encode(frame);
            send(packet);
        }
    }

    void picture(const std::shared_ptr<const I420Frame> &frame) {
        if (!media_on.load() || muted.load())
            return;
        std::lock_guard lock(mutex);
        if (!pictures)
            return;
        // A source hands the same picture again when nothing changed (a still screen or pattern): it is
        // not encoded again unless a key picture is wanted or a while has passed.
        const auto now = std::chrono::steady_clock::now();
        if (frame == last_picture && now - last_picture_at < kRepeatUnchanged && !key_wanted.load())
            return;
        if (frame != last_picture)
            last_fresh_at = now;
        last_picture = frame;
        last_picture_at = now;
        auto data = pictures->encode(*frame, key_wanted.exchange(false));
        send(data);
    }

    // A key picture was asked for: of the last picture, unless the source is moving and its next one
    // will be it. Then the time after which the source counts as still, when this job is to look again:
    // a source that stops right after a fresh picture hands no next one.
    std::optional<std::chrono::steady_clock::duration> key_picture() {
        key_job.store(false);
        if (!media_on.load() || muted.load())
            return std::nullopt;
        std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!pictures || !last_picture || !key_wanted.load())
            return std::nullopt;
        if (now - last_fresh_at < kStillAfter) {
            if (key_job.exchange(true))
                return std::nullopt; // a job asked for since looks in its turn
            return last_fresh_at + kStillAfter - now;
        }
        last_picture_at = now;
        auto data = pictures->encode(*last_picture, key_wanted.exchange(false));
        send(data);
        return std::nullopt;
    }

    void stop() {
        if (track.video)
            track.video->set_sink({});
        if (track.audio)
            track.audio->set_sink({});
        capture.reset();
    }
};

// The pictures of one received video, opened and decoded on the room's picture threads, never on the
// thread that carries sound: no picture stream can hold sound up.
struct PictureTrack {
    using Strand = asio::strand<asio::thread_pool::executor_type>;
    explicit PictureTrack(Strand strand) : strand(std::move(strand)) {}

    Strand strand;
    // On the strand: the decoder, what the last picture's opening said, whether it failed to open, the
    // counts already opened and the count the next picture should carry.
    PictureDecoder decoder;
    E2eeState state = E2eeState::New;
    bool unopened = false;
    ReplayWindow replay;
    std::optional<std::uint64_t> next;
    std::atomic<int> waiting{0};      // pictures handed to the strand and not yet decoded
    std::atomic<bool> showing{false}; // the last picture decoded, or none came after one that did
    std::mutex mutex;                 // the frames' sender, which the room's thread replaces
    std::optional<FrameSender> frames;

    std::optional<FrameSender> replace_frames(std::optional<FrameSender> next) {
        std::lock_guard lock(mutex);
        return std::exchange(frames, std::move(next));
    }
    void deliver(I420Frame frame) {
        std::lock_guard lock(mutex);
        if (frames)
            frames->send(std::make_shared<const I420Frame>(std::move(frame)));
    }
};

// What this client does with one remote track while it is received.
struct Reception {
    std::string identity;
    TrackKind kind = TrackKind::Audio;
    bool enabled = true;
    double gain = 1.0;
    std::optional<VoiceDecoder> voice;
    std::unique_ptr<Playback> playback;
    std::shared_ptr<PictureTrack> pictures;
    std::optional<std::chrono::steady_clock::time_point> key_asked;
    bool asking = false; // a repeat of the key picture's request runs
    ReplayWindow replay; // of the sound; a picture track's is on its strand
    Budget sound{kSoundPerSecond, kSoundBurst};
    Budget picture_count{kPicturesPerSecond, kPictureBurst},
        picture_bytes{kPictureBytesPerSecond, kPictureByteBurst};
    std::array<DropCount, 3> drops; // by DropReason
};

// The room's answer to a request: "published" (with the new track's sid), "done" or "refused" (with why).
struct Answer {
    std::string kind, sid, text;
};

// Whether a participant the room names may be another member: the member's own identity would take its
// own frames for a peer's, an empty one none that anyone could seal for.
bool remote_identity(const std::string &identity, const std::string &own) {
    return !identity.empty() && identity != own;
}

// The room's answer to a join: the local identity and who is there.
struct JoinAnswer {
    std::string identity;
    std::vector<Participant> participants;
};

Result<JoinAnswer> join_answer(const std::string &text) {
    try {
        const auto answer = wire::message_from(text);
        const auto t = wire::text_of(answer, "t");
        if (t == "error")
            return std::unexpected(RoomError{wire::room_text(wire::text_of(answer, "text", "refused"))});
        auto list = answer.find("participants");
        if (t != "joined" || list == answer.end() || !list->is_array())
            return std::unexpected(RoomError{"the room answered out of turn"});
        JoinAnswer out{wire::text_of(answer, "identity"), {}};
        if (out.identity.empty() || out.identity.size() > wire::kLongestIdentity)
            return std::unexpected(RoomError{"the room named this member beyond its bounds"});
        for (const auto &p : *list) {
            auto parsed = wire::participant_from(p);
            if (!parsed)
                throw wire::Malformed("a participant of another shape");
            if (!remote_identity(parsed->identity, out.identity))
                return std::unexpected(RoomError{"the room named the member itself or no one as another"});
            out.participants.push_back(std::move(*parsed));
        }
        return out;
    } catch (const wire::Malformed &) {
        return std::unexpected(RoomError{"the room answered out of turn"});
    }
}

DisconnectReason reason_from(const std::string &name) {
    for (int i = 0; i <= int(DisconnectReason::AgentError); ++i)
        if (name == reason_name(DisconnectReason(i)))
            return DisconnectReason(i);
    return DisconnectReason::UnknownReason;
}

class Core final : Roster::Host {
public:
    Core(std::shared_ptr<KeyProvider> keys, std::shared_ptr<AudioChoice> audio)
        : keys_(std::move(keys)), audio_(std::move(audio)),
          processing_(std::make_shared<SoundProcessing>(audio_)), ws_(io_), out_(io_.get_executor()),
          link_(std::make_shared<Link>()) {
        link_->post = [this](std::string bytes, bool droppable) {
            asio::post(io_, [this, bytes = std::move(bytes), droppable]() mutable {
                out_.send(true, std::move(bytes), droppable);
            });
        };
        link_->own_key = [this](E2eeState state) {
            asio::post(io_, [this, state] { e2ee(identity(), state, false); });
        };
        thread_ = std::thread([this] {
            wemb_runtime::name_this_thread("room");
            io_.run();
        });
    }

    ~Core() {
        link_->cut();
        // The state's thread first: it hands the room's thread work, and what the room's thread hands it
        // from now on is never done.
        std::promise<void> settled;
        asio::post(state_->executor(), [&] {
            forget();
            settled.set_value();
        });
        settled.get_future().wait();
        state_->join();
        std::promise<void> done;
        asio::post(io_, [&] {
            for (auto &[sid, pub] : local_)
                pub->stop();
            local_.clear();
            reception_.clear();
            done.set_value();
        });
        done.get_future().wait();
        // What the picture threads still do reports to the room's thread, which no longer knows its track.
        pictures_.reset();
        work_.reset();
        io_.stop();
        thread_.join();
    }

    asio::io_context &io() { return io_; }
    wemb_runtime::Runtime::Executor state() { return state_->executor(); }
    std::string identity() const {
        std::lock_guard lock(mutex_);
        return identity_;
    }
    std::vector<Participant> participants() const { return roster_.participants(); }

    asio::awaitable<Result<RoomEvents>> join(wire::Address at, std::string token) {
        auto resolved =
            co_await tcp::resolver(io_).async_resolve(at.host, at.port, asio::as_tuple(asio::use_awaitable));
        if (std::get<0>(resolved))
            co_return std::unexpected(RoomError{std::get<0>(resolved).message()});
        auto &stream = beast::get_lowest_layer(ws_);
        stream.expires_after(kAnswerLimit);
        auto [cec, endpoint] =
            co_await stream.async_connect(std::get<1>(resolved), asio::as_tuple(asio::use_awaitable));
        if (cec)
            co_return std::unexpected(RoomError{cec.message()});
        stream.socket().set_option(tcp::no_delay(true));
        auto [hec] = co_await ws_.async_handshake(at.host + ":" + at.port, "/" + at.room,
                                                  asio::as_tuple(asio::use_awaitable));
        if (hec)
            co_return std::unexpected(RoomError{hec.message()});
        ws_.text(true);
        const Json join_message{{"t", "join"}, {"room", at.room}, {"token", token}};
        const auto hello = join_message.dump();
        auto [wec, wn] = co_await ws_.async_write(asio::buffer(hello), asio::as_tuple(asio::use_awaitable));
        if (wec)
            co_return std::unexpected(RoomError{wec.message()});
        beast::flat_buffer buffer;
        auto [rec, rn] = co_await ws_.async_read(buffer, asio::as_tuple(asio::use_awaitable));
        if (rec)
            co_return std::unexpected(RoomError{rec.message()});
        auto answer = join_answer(beast::buffers_to_string(buffer.data()));
        if (!answer)
            co_return std::unexpected(answer.error());
        stream.expires_never();
        beast::websocket::stream_base::timeout limits;
        limits.handshake_timeout = kAnswerLimit; // the closing handshake's too
        limits.idle_timeout = kSilenceLimit;
        limits.keep_alive_pings = true;
        ws_.set_option(limits);
        ws_.read_message_max(kLongestMessage);

        auto [tx, rx] = wemb_runtime::unbounded<RoomEvent>();
        events_.emplace(tx);
        state_events_.emplace(std::move(tx));
        {
            std::lock_guard lock(mutex_);
            identity_ = std::move(answer->identity);
        }
        // The state's thread has done nothing yet: what it follows starts here.
        roster_.begin(identity(), std::move(answer->participants));
        asio::post(state_->executor(), [this] { roster_.receive_all(); });
        asio::co_spawn(io_, out_.drain(ws_), asio::detached);
        reading_ = true;
        asio::co_spawn(io_, read(), asio::detached);
        events_->send(event::ConnectionQualityChanged{identity(), true, Quality::Excellent});
        co_return std::move(rx);
    }

    // Room requests, on the connection's thread.

    asio::awaitable<Result<Answer>> request(Json message) {
        if (!reading_)
            co_return std::unexpected(RoomError{"the room connection has ended", true});
        const int req = next_request_++;
        message["req"] = req;
        auto text = message.dump();
        if (text.size() > wire::kLongestState)
            co_return std::unexpected(RoomError{"the message is longer than the room takes"});
        auto [tx, rx] = wemb_runtime::oneshot<Answer>();
        pending_.emplace(req, std::move(tx));
        out_.send(false, std::move(text));
        auto answer = co_await wemb_runtime::with_timeout(rx.recv(), kAnswerLimit);
        pending_.erase(req);
        if (answer && !*answer)
            co_return std::unexpected(RoomError{"the room connection has ended", true});
        if (!answer) {
            // A room that leaves a request unanswered has stopped answering: the connection ends, as
            // when it falls silent, and the requests still waiting fail with it.
            end_connection(DisconnectReason::ConnectionTimeout);
            co_return std::unexpected(RoomError{"no answer from the room", true});
        }
        co_return std::move(**answer);
    }

    asio::awaitable<Result<void>> set_attributes(std::map<std::string, std::string> map) {
        // What the room would refuse is refused here: the values kept, as the room measures them.
        const auto kept = wire::changed({}, map);
        if (kept.size() > wire::kMostAttributes || Json(kept).dump().size() > wire::kMostAttributeBytes)
            co_return std::unexpected(RoomError{"more attributes than the room takes"});
        Json message{{"t", "attributes"}, {"map", map}};
        auto answer = co_await request(std::move(message));
        if (!answer)
            co_return std::unexpected(answer.error());
        if (answer->kind == "refused")
            co_return std::unexpected(RoomError{answer->text.empty() ? "attributes refused" : answer->text});
        co_return Result<void>();
    }

    asio::awaitable<Result<std::string>> publish(LocalTrack track) {
        if (track.kind == TrackKind::Video && !track.video)
            co_return std::unexpected(RoomError{"a video track needs a source"});
        Json message{{"t", "publish"}, {"source", int(track.source)}, {"kind", int(track.kind)}};
        auto answer = co_await request(std::move(message));
        if (!answer)
            co_return std::unexpected(answer.error());
        if (answer->kind != "published")
            co_return std::unexpected(RoomError{answer->text.empty() ? "publishing refused" : answer->text});
        // Media sent under a track id of another member's, or of one of ours, would pass for that track's.
        // The others' are known on the state's thread, after the state read before the answer.
        auto [tx, rx] = wemb_runtime::oneshot<bool>();
        asio::post(state_->executor(), [this, sid = answer->sid, tx = std::move(tx)]() mutable {
            tx.send(roster_.follows(sid));
        });
        const auto others = co_await rx.recv();
        if (answer->sid.empty() || local_.contains(answer->sid) || !others || *others)
            co_return std::unexpected(RoomError{"the room gave the track an id that is in use"});
        auto pub = std::make_shared<LocalPublication>();
        pub->sid = answer->sid;
        pub->track = std::move(track);
        pub->identity = identity();
        pub->keys = keys_;
        pub->link = link_;
        if (auto started = feed(pub); !started) {
            Json message{{"t", "unpublish"}, {"sid", pub->sid}};
            co_await request(std::move(message));
            co_return std::unexpected(started.error());
        }
        local_[pub->sid] = pub;
        co_return pub->sid;
    }

    // Starts what produces the track's media.
    Result<void> feed(const std::shared_ptr<LocalPublication> &shared) {
        auto &pub = *shared;
        if (pub.track.kind == TrackKind::Video) {
            const auto &source = *pub.track.video;
            pub.pictures = std::make_unique<PictureEncoder>(source.width(), source.height(),
                                                            pub.track.encoding.value_or(VideoEncoding{}),
                                                            source.screencast());
            pub.track.video->set_sink([p = std::weak_ptr(shared)](const auto &frame) {
                if (auto pub = p.lock())
                    pub->picture(frame);
            });
            return {};
        }
        if (pub.track.source != TrackSource::Microphone && !pub.track.audio)
            return {}; // a sound track nothing feeds
        auto voice = VoiceEncoder::create();
        if (!voice)
            return std::unexpected(voice.error());
        pub.voice = std::move(*voice);
        if (pub.track.audio) {
            // The voice codec here is mono: the two channels are averaged.
            pub.track.audio->set_sink([p = std::weak_ptr(shared)](std::span<const std::int16_t> stereo) {
                auto pub = p.lock();
                if (!pub)
                    return;
                std::vector<std::int16_t> mono(stereo.size() / 2);
                for (std::size_t i = 0; i < mono.size(); ++i)
                    mono[i] = std::int16_t((int(stereo[2 * i]) + int(stereo[2 * i + 1])) / 2);
                pub->sound(mono);
            });
            return {};
        }
        std::optional<std::string> device;
        {
            std::lock_guard lock(audio_->mutex);
            device = audio_->recording;
        }
        auto capture = Capture::start(device, [p = &pub, processing = processing_](auto frame) {
            std::array<std::int16_t, kAudioFrame> cleaned;
            if (frame.size() != cleaned.size())
                return p->sound(frame);
            std::ranges::copy(frame, cleaned.begin());
            processing->captured(cleaned);
            p->sound(cleaned);
        });
        if (!capture)
            return std::unexpected(capture.error());
        pub.capture = std::move(*capture);
        return {};
    }

    asio::awaitable<Result<void>> unpublish(std::string sid) {
        if (auto it = local_.find(sid); it != local_.end()) {
            it->second->stop();
            local_.erase(it);
        }
        Json message{{"t", "unpublish"}, {"sid", sid}};
        auto answer = co_await request(std::move(message));
        if (!answer)
            co_return std::unexpected(answer.error());
        co_return Result<void>();
    }

    void set_muted(const std::string &sid, bool muted) {
        if (auto it = local_.find(sid); it != local_.end()) {
            it->second->muted.store(muted);
            if (!muted)
                it->second->key_wanted.store(true);
            out_.send(false, Json{{"t", "mute"}, {"sid", sid}, {"muted", muted}}.dump());
        }
    }

    void set_media_enabled(const std::string &sid, bool on) {
        if (auto it = local_.find(sid); it != local_.end())
            it->second->media_on.store(on);
    }

    // On the state's thread.
    void set_subscribed(const std::string &sid, bool on) {
        if (!closed_)
            roster_.set_subscribed(sid, on);
    }

    void set_enabled(const std::string &sid, bool on) {
        if (auto it = reception_.find(sid); it != reception_.end())
            it->second.enabled = on;
    }
    void set_volume(const std::string &sid, double gain) {
        if (auto it = reception_.find(sid); it != reception_.end())
            it->second.gain = gain;
    }

    asio::awaitable<void> close() {
        closing_ = true;
        for (auto &[sid, pub] : local_)
            pub->stop();
        local_.clear();
        reception_.clear();
        out_.close();
        asio::steady_timer limit(io_, 2s);
        while (reading_ && limit.expiry() > asio::steady_timer::clock_type::now()) {
            asio::steady_timer tick(io_, 5ms);
            co_await tick.async_wait(asio::as_tuple(asio::use_awaitable));
        }
        beast::get_lowest_layer(ws_).close();
        events_.reset();
        // Once the state's thread has let go too, no event follows.
        auto [tx, rx] = wemb_runtime::oneshot<bool>();
        asio::post(state_->executor(), [this, tx = std::move(tx)]() mutable {
            forget();
            tx.send(true);
        });
        co_await rx.recv();
    }

private:
    // What the roster decides, on the state's thread. A track's playback starts and ends here, and the
    // room's thread only takes it up or lets it go.

    void emit(RoomEvent event) override {
        if (state_events_)
            state_events_->send(std::move(event));
    }
    void tell_room(const Json &message) override {
        asio::post(io_, [this, text = message.dump()]() mutable { out_.send(false, std::move(text)); });
    }

    std::shared_ptr<FrameStream> start(const std::string &identity, const Publication &pub) override {
        Reception r;
        r.identity = identity;
        r.kind = pub.kind;
        std::shared_ptr<FrameStream> frames;
        if (pub.kind == TrackKind::Audio) {
            if (auto voice = VoiceDecoder::create())
                r.voice = std::move(*voice);
            std::optional<std::string> device;
            {
                std::lock_guard lock(audio_->mutex);
                device = audio_->playout;
            }
            if (auto playback = Playback::start(device, processing_))
                r.playback = std::move(*playback);
            else
                std::fprintf(stderr, "room: %s\n", playback.error().text.c_str());
        } else {
            r.pictures = std::make_shared<PictureTrack>(asio::make_strand(pictures_->executor()));
            auto [tx, rx] = wemb_runtime::unbounded<std::shared_ptr<const I420Frame>>();
            r.pictures->frames.emplace(std::move(tx));
            pictures_of_[pub.sid] = r.pictures;
            frames = std::make_shared<FrameStream>(std::move(rx));
        }
        // Taken up before the event is sent: what the client asks of the track on the event finds it.
        asio::post(io_, [this, sid = pub.sid, r = std::move(r)]() mutable {
            if (!reading_ || closing_)
                return let_go(sid, std::move(r));
            if (auto old = reception_.extract(sid))
                let_go(sid, std::move(old.mapped()));
            auto &taken = reception_.emplace(sid, std::move(r)).first->second;
            // The key picture the room asked for as the track came may come before this, or be lost.
            keep_asking(sid, taken);
        });
        return frames;
    }

    void stop(const std::string &sid) override {
        if (auto it = pictures_of_.find(sid); it != pictures_of_.end()) {
            if (auto frames = it->second->replace_frames(std::nullopt))
                retire(std::move(*frames)); // the export is ended by the event, not here
            pictures_of_.erase(it);
        }
        asio::post(io_, [this, sid] {
            if (auto node = reception_.extract(sid))
                let_go(sid, std::move(node.mapped()));
        });
    }

    std::shared_ptr<FrameStream> frames_again(const std::string &sid) override {
        auto it = pictures_of_.find(sid);
        if (it == pictures_of_.end())
            return nullptr;
        auto [tx, rx] = wemb_runtime::unbounded<std::shared_ptr<const I420Frame>>();
        if (auto old = it->second->replace_frames(std::move(tx)))
            retire(std::move(*old));
        return std::make_shared<FrameStream>(std::move(rx));
    }

    void left(const std::string &identity) override {
        asio::post(io_, [this, identity] { e2ee_.erase(identity); });
    }

    // A replaced stream's sender, kept until its export has gone.
    void retire(FrameSender frames) {
        std::erase_if(retired_, [](const FrameSender &f) { return f.is_closed(); });
        retired_.push_back(std::move(frames));
    }

    // Nothing more is followed or said.
    void forget() {
        closed_ = true;
        roster_.clear();
        pictures_of_.clear();
        retired_.clear();
        state_events_.reset();
    }

    // On the room's thread: a track no longer received ends on a picture thread, where its playback's
    // end may wait for the sound server. Its drops not yet said are said now.
    void let_go(const std::string &sid, Reception r) {
        for (std::size_t reason = 0; reason < r.drops.size(); ++reason)
            if (auto n = r.drops[reason].rest(); n && events_)
                events_->send(event::FramesDropped{r.identity, sid, DropReason(reason), n});
        asio::post(pictures_->executor(), [r = std::move(r)] {});
    }

    void media(std::span<const std::uint8_t> message) {
        auto parsed = wire::parse_media(message);
        if (!parsed)
            return;
        auto it = reception_.find(parsed->sid);
        if (it == reception_.end())
            return;
        auto &r = it->second;
        if (r.kind == TrackKind::Video)
            return picture(parsed->sid, r, parsed->sealed);
        if (parsed->sealed.size() > kLargestSound + kSealOverhead)
            return dropped(parsed->sid, r, DropReason::Oversized);
        auto opened = open_frame(parsed->sealed, *keys_, r.identity, parsed->sid);
        e2ee(r.identity, state_of(opened));
        if (!opened)
            return;
        if (!r.replay.accept(*sealed_index(parsed->sealed), *sealed_counter(parsed->sealed)))
            return dropped(parsed->sid, r, DropReason::Replayed);
        if (!r.voice || !r.playback || !r.enabled)
            return;
        // Spent by the sound's length, which the packet's header says: one packet may hold 120 ms.
        const auto samples = VoiceDecoder::samples(*opened);
        if (samples == 0)
            return;
        if (!r.sound.take(std::ceil(double(samples) / kAudioFrame), IntakeClock::now()))
            return dropped(parsed->sid, r, DropReason::OverBudget);
        auto pcm = r.voice->decode(*opened);
        if (!pcm)
            return;
        if (r.gain != 1.0)
            for (auto &s : *pcm)
                s = std::int16_t(std::clamp(std::lround(s * r.gain), -32768L, 32767L));
        r.playback->play(std::move(*pcm));
    }

    // Hands a sealed picture to its track's strand, unless two wait there already or the track has
    // spent its budget. One dropped here leaves a gap in the counts that the strand finds.
    void picture(const std::string &sid, Reception &r, std::span<const std::uint8_t> sealed) {
        if (r.pictures->waiting.load() >= kPicturesWaiting)
            return;
        const auto now = IntakeClock::now();
        if (!r.picture_bytes.take(double(sealed.size()), now) || !r.picture_count.take(1, now))
            return dropped(sid, r, DropReason::OverBudget);
        r.pictures->waiting.fetch_add(1);
        asio::post(r.pictures->strand, [this, track = r.pictures, sid, identity = r.identity,
                                        sealed = std::vector<std::uint8_t>(sealed.begin(), sealed.end())] {
            decode(track, identity, sid, sealed);
        });
    }

    // On the track's strand.
    void decode(const std::shared_ptr<PictureTrack> &track, const std::string &identity,
                const std::string &sid, std::span<const std::uint8_t> sealed) {
        auto opened = open_frame(sealed, *keys_, identity, sid);
        const auto state = state_of(opened);
        std::optional<DropReason> drop;
        std::optional<I420Frame> frame;
        if (opened && !track->replay.accept(*sealed_index(sealed), *sealed_counter(sealed))) {
            drop = DropReason::Replayed;
        } else {
            // A picture that did not open, or one dropped on the way (by a sender or the server falling
            // behind, or here): what follows refers to it.
            bool gap = track->unopened;
            if (opened) {
                const auto counter = *sealed_counter(sealed);
                gap = gap || (track->next && counter != *track->next);
                track->next = counter + 1;
            }
            if (gap)
                track->decoder.lost();
            track->unopened = !opened;
            if (opened)
                frame = track->decoder.decode(*opened);
            if (track->decoder.refused())
                drop = DropReason::Oversized;
        }
        track->waiting.fetch_sub(1);
        // Without a key picture the view would stay frozen until the sender's own key interval, which
        // is a minute of a still picture's repeats.
        const bool ask = !frame && opened && drop != DropReason::Replayed && !track->decoder.keyed();
        if (frame) {
            track->showing.store(true);
            track->deliver(std::move(*frame));
        } else if (ask) {
            track->showing.store(false);
        }
        if (state == track->state && !ask && !drop)
            return;
        track->state = state;
        asio::post(io_, [this, track, identity, sid, state, ask, drop] {
            auto it = reception_.find(sid);
            if (it == reception_.end() || it->second.pictures != track)
                return; // no longer received
            e2ee(identity, state);
            if (ask) {
                ask_key_picture(sid, it->second);
                keep_asking(sid, it->second);
            }
            if (drop)
                dropped(sid, it->second, *drop);
        });
    }

    void ask_key_picture(const std::string &sid, Reception &r) {
        const auto now = std::chrono::steady_clock::now();
        if (r.key_asked && now - *r.key_asked < kAskKeyAgain)
            return;
        r.key_asked = now;
        out_.send(false, Json{{"t", "keyframe"}, {"sid", sid}}.dump());
    }

    // Asks again for a key picture until a picture opens or the track is no longer received here.
    void keep_asking(const std::string &sid, Reception &r) {
        if (r.asking || !r.pictures)
            return;
        r.asking = true;
        asio::co_spawn(io_, ask_until_shown(sid, r.pictures), asio::detached);
    }

    asio::awaitable<void> ask_until_shown(std::string sid, std::weak_ptr<PictureTrack> of) {
        asio::steady_timer timer(io_);
        for (auto wait = std::chrono::steady_clock::duration(kAskKeyAgain);;
             wait = std::min<std::chrono::steady_clock::duration>(2 * wait, kAskKeyAtMost)) {
            timer.expires_after(wait);
            co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            const auto track = of.lock();
            auto it = reception_.find(sid);
            if (!track || it == reception_.end() || it->second.pictures != track)
                co_return; // no longer received
            if (track->showing.load()) {
                it->second.asking = false;
                co_return;
            }
            ask_key_picture(sid, it->second);
        }
    }

    // paced: the state comes from a member's frames, and a change within kE2eePace of the last one
    // shown waits for a frame after it.
    void e2ee(const std::string &identity, E2eeState state, bool paced = true) {
        const auto now = IntakeClock::now();
        auto [it, fresh] = e2ee_.try_emplace(identity, E2eeShown{state, now});
        if (!fresh) {
            if (it->second.state == state || (paced && now - it->second.at < kE2eePace))
                return;
            it->second = {state, now};
        }
        if (events_)
            events_->send(event::E2eeStateChanged{identity, state});
    }

    void dropped(const std::string &sid, Reception &r, DropReason reason) {
        if (auto n = r.drops[std::size_t(reason)].add(IntakeClock::now()); n && events_)
            events_->send(event::FramesDropped{r.identity, sid, reason, *n});
    }

    // On the state's thread: one text message of the room, read on the room's thread.
    void take(const std::string &text) {
        backlog_.fetch_sub(text.size());
        if (broken_ || closed_)
            return;
        try {
            message(wire::message_from(text));
        } catch (...) {
            // A room that breaks the protocol, or whose message fails here in any other way, can no
            // longer be followed: it is left as one that went away.
            broken_ = true;
            asio::post(io_, [this] {
                std::fprintf(stderr, "room: a message of the room could not be taken; leaving it\n");
                end_connection(DisconnectReason::SignalClose);
            });
        }
    }

    // One message of the room's state; Malformed when it breaks the protocol.
    void message(const Json &j) {
        const auto t = wire::text_of(j, "t");
        if (t == "published" || t == "done" || t == "refused") {
            Answer answer{t, wire::text_of(j, "sid"), wire::room_text(wire::text_of(j, "text"))};
            asio::post(io_, [this, req = wire::number_of(j, "req", 0), answer = std::move(answer)]() mutable {
                if (auto it = pending_.find(req); it != pending_.end())
                    it->second.send(std::move(answer));
            });
        } else if (t == "keyframe") {
            asio::post(io_, [this, sid = wire::text_of(j, "sid")] { key_picture_asked(sid); });
        } else if (t == "disconnected") {
            said_gone_ = reason_from(wire::text_of(j, "reason"));
        } else {
            roster_.take(t, j);
        }
    }

    void key_picture_asked(const std::string &sid) {
        auto it = local_.find(sid);
        if (it == local_.end() || !it->second->pictures)
            return;
        it->second->key_wanted.store(true);
        // A still source hands its picture again only now and then: the key picture is made of the
        // last one at once, on a picture thread.
        if (!it->second->key_job.exchange(true))
            asio::post(pictures_->executor(),
                       [pub = it->second, pool = pictures_->executor()] { key_picture_of(pub, pool); });
    }

    // On a picture thread: the key picture, once the source counts as still if it does not yet.
    static void key_picture_of(const std::shared_ptr<LocalPublication> &pub,
                               asio::thread_pool::executor_type pool) {
        const auto wait = pub->key_picture();
        if (!wait)
            return;
        auto timer = std::make_shared<asio::steady_timer>(pool, *wait);
        timer->async_wait([pub, pool, timer](const boost::system::error_code &e) {
            if (!e)
                key_picture_of(pub, pool);
        });
    }

    // On the state's thread, once the connection has ended: the last event.
    void finish(std::optional<DisconnectReason> gone) {
        if (closed_)
            return;
        const auto reason = said_gone_.value_or(gone.value_or(DisconnectReason::SignalClose));
        auto events = std::move(state_events_);
        forget();
        if (events)
            events->send(event::Disconnected{reason});
    }

    // Ends the connection from this side, for the reason given unless the room gave one.
    void end_connection(DisconnectReason reason) {
        if (!gone_)
            gone_ = reason;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    asio::awaitable<void> read() {
        try {
            for (;;) {
                beast::flat_buffer buffer;
                auto [ec, n] = co_await ws_.async_read(buffer, asio::as_tuple(asio::use_awaitable));
                if (ec == beast::error::timeout)
                    end_connection(DisconnectReason::ConnectionTimeout); // silent past the ping
                if (ec)
                    break;
                if (ws_.got_binary()) {
                    const auto data = buffer.data();
                    media(std::span(static_cast<const std::uint8_t *>(data.data()), data.size()));
                    continue;
                }
                // The state is taken on its own thread: this one carries sound.
                auto text = beast::buffers_to_string(buffer.data());
                if (text.size() > wire::kLongestState)
                    throw wire::Malformed("a state message longer than a room sends");
                if (backlog_.fetch_add(text.size()) + text.size() > kStateBacklog)
                    throw wire::Malformed("more state than can be followed");
                asio::post(state_->executor(), [this, text = std::move(text)] { take(text); });
            }
        } catch (...) {
            // A room that breaks the protocol, or whose message fails here in any other way, can no
            // longer be followed: it is left as one that went away.
            std::fprintf(stderr, "room: a message of the room could not be taken; leaving it\n");
            end_connection(DisconnectReason::SignalClose);
        }
        reading_ = false;
        pending_.clear(); // no answer can come: each waiting request fails now
        if (!closing_) {
            for (auto &[sid, pub] : local_)
                pub->stop();
            reception_.clear();
            events_.reset();
            // After every state message read before the end, which may say why it came.
            asio::post(state_->executor(), [this, gone = gone_] { finish(gone); });
        }
    }

    std::shared_ptr<KeyProvider> keys_;
    std::shared_ptr<AudioChoice> audio_;
    std::shared_ptr<SoundProcessing> processing_; // the microphone's, against every playback
    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    WebSocket ws_;
    Outbox out_;
    std::shared_ptr<Link> link_;
    // Decoding received pictures and making asked-for key pictures, a strand per received track.
    std::unique_ptr<wemb_runtime::BlockingPool> pictures_ = std::make_unique<wemb_runtime::BlockingPool>(
        "pictures", std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    std::thread thread_;

    mutable std::mutex mutex_; // the identity, read by the helper's thread
    std::string identity_;

    // The room's state is followed on a thread of its own, never on the one that carries sound: what a
    // state message costs, and starting or ending a track's playback, holds no one's sound up. The
    // room's thread reads the messages and hands them over.
    std::unique_ptr<wemb_runtime::Runtime> state_ = std::make_unique<wemb_runtime::Runtime>("room-state", 1);
    std::atomic<std::size_t> backlog_{0}; // bytes of state messages handed over and not yet taken
    // On the state's thread.
    Roster roster_{*this};
    std::optional<wemb_runtime::Sender<RoomEvent>> state_events_;
    std::map<std::string, std::shared_ptr<PictureTrack>> pictures_of_; // the received videos
    std::vector<FrameSender> retired_;
    std::optional<DisconnectReason> said_gone_;
    bool broken_ = false;
    bool closed_ = false;

    // On the room's thread.
    std::optional<wemb_runtime::Sender<RoomEvent>> events_;
    std::map<std::string, std::shared_ptr<LocalPublication>> local_;
    std::map<std::string, Reception> reception_;
    std::map<std::int64_t, wemb_runtime::OneshotSender<Answer>> pending_;
    struct E2eeShown {
        E2eeState state;
        IntakeClock::time_point at;
    };
    std::map<std::string, E2eeShown> e2ee_;
    std::optional<DisconnectReason> gone_;
    int next_request_ = 1;
    bool reading_ = false;
    bool closing_ = false;
};

// Runs `op` on the room's thread and resumes the caller on its own executor.
template <class T> asio::awaitable<std::optional<T>> held(asio::awaitable<T> op) {
    co_return co_await std::move(op);
}
template <class T> asio::awaitable<T> on(Core &core, asio::awaitable<T> op) {
    // Through an optional: what co_spawn hands back must be default-constructible.
    auto result = co_await asio::co_spawn(core.io(), held(std::move(op)), asio::use_awaitable);
    co_return std::move(*result);
}
inline asio::awaitable<void> on(Core &core, asio::awaitable<void> op) {
    co_await asio::co_spawn(core.io(), std::move(op), asio::use_awaitable);
}

class LoopbackRoom final : public Room {
public:
    explicit LoopbackRoom(std::unique_ptr<Core> core) : core_(std::move(core)) {}

    std::string local_identity() const override { return core_->identity(); }
    std::vector<Participant> remote_participants() const override { return core_->participants(); }

    asio::awaitable<Result<void>> set_attributes(std::map<std::string, std::string> map) override {
        co_return co_await on(*core_, core_->set_attributes(std::move(map)));
    }
    asio::awaitable<Result<std::string>> publish(LocalTrack track) override {
        co_return co_await on(*core_, core_->publish(std::move(track)));
    }
    asio::awaitable<Result<void>> unpublish(std::string sid) override {
        co_return co_await on(*core_, core_->unpublish(std::move(sid)));
    }
    void set_muted(const std::string &sid, bool muted) override {
        asio::post(core_->io(), [c = core_.get(), sid, muted] { c->set_muted(sid, muted); });
    }
    void set_media_enabled(const std::string &sid, bool on) override {
        asio::post(core_->io(), [c = core_.get(), sid, on] { c->set_media_enabled(sid, on); });
    }
    void set_subscribed(const std::string &sid, bool on) override {
        asio::post(core_->state(), [c = core_.get(), sid, on] { c->set_subscribed(sid, on); });
    }
    void set_enabled(const std::string &sid, bool on) override {
        asio::post(core_->io(), [c = core_.get(), sid, on] { c->set_enabled(sid, on); });
    }
    void set_volume(const std::string &sid, double gain) override {
        asio::post(core_->io(), [c = core_.get(), sid, gain] { c->set_volume(sid, gain); });
    }
    asio::awaitable<void> close() override { co_await on(*core_, core_->close()); }

private:
    std::unique_ptr<Core> core_;
};

class LoopbackClient final : public RoomClient {
public:
    asio::awaitable<std::expected<Joined, RoomError>> connect(std::string url, std::string token,
                                                              RoomOptions options) override {
        auto at = wire::parse_address(url);
        if (!at)
            co_return std::unexpected(RoomError{"not a loopback room address"});
        if (!options.end_to_end || !options.key_provider)
            co_return std::unexpected(RoomError{"the loopback room carries sealed media only"});
        std::unique_ptr<Core> core;
        try {
            core = std::make_unique<Core>(options.key_provider, audio_);
        } catch (const std::system_error &e) {
            co_return std::unexpected(
                RoomError{std::string("a thread of the room did not start: ") + e.what()});
        }
        auto events = co_await on(*core, core->join(std::move(*at), std::move(token)));
        if (!events)
            co_return std::unexpected(events.error());
        co_return Joined{std::make_shared<LoopbackRoom>(std::move(core)), std::move(*events)};
    }

    std::expected<std::shared_ptr<PlatformAudio>, RoomError> open_platform_audio() override {
        if (auto server = pulse_server(); !server)
            return std::unexpected(server.error());
        return std::make_shared<PulseAudio>(audio_);
    }

private:
    std::shared_ptr<AudioChoice> audio_ = std::make_shared<AudioChoice>();
};

} // namespace

std::unique_ptr<RoomClient> loopback_client() {
    return std::make_unique<LoopbackClient>();
}

} // namespace wemb_room
