/*
 * Plays the far side of a call inside the process: connecting reports success at once, and
 * detached threads then bring in the other party or the room's members on a script. Each of them
 * runs a real call or room machine; its effects are turned into events for the views, and in a
 * room also into inputs for the other machines. The threads capture shared state and copies, not
 * the media object, so they may outlive it. Mutexes guard what they share with the public methods.
 * In a room, a round number tells a thread whether the connection it was started for still stands.
 */
#include "calls/demo.hpp"

#include <thread>

#include "calls/video.hpp"

namespace wemb::calls::media {
namespace {

using namespace std::chrono_literals;
namespace in = session::input;
namespace fx = session::effect;

// Waited through the `Clock`, so a manual clock can step them. The member wait is taken before
// each arrival: three members come in at 700, 1400 and 2100 ms.
constexpr auto kPeerArrives = 1800ms;
constexpr auto kBotArrives = 700ms;
constexpr auto kSpeakingRound = 1500ms;
// Announcing the video and withdrawing it must name the same track, hence one constant.
constexpr const char *kBotCamera = "demo-bot-camera";

class SteadyClock final : public Clock {
public:
    void sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }
};

PeerAttributesMap unordered(const Attributes &attributes) {
    return PeerAttributesMap(attributes.begin(), attributes.end());
}

std::string own_user(const std::string &identity) {
    return std::string(session::user_of(identity));
}

// Feeds the machine while it is live; its effects, or none once it has ended.
std::vector<session::Effect> feed(session::Session &s, session::Input input) {
    // An ended machine gets no further input, so callers can feed a whole sequence without
    // checking in between.
    if (!s.live())
        return {};
    s.handle(std::move(input));
    return s.take_effects();
}

// The flag is shared with the video block, so storing false reaches the other holders; dropping
// our pointer alone would not. The handle is null afterwards, which the callers read as "off", and
// a null handle is left as it is.
void stop(Running &running) {
    if (running) {
        running->store(false);
        running.reset();
    }
}

// Starts a demo video and announces it; its flag, or none when it could not be made.
Running start_video(std::uint32_t width, std::uint32_t height, const std::string &identity, const char *track,
                    bool screen, const EventSender &events) {
    // When no block can be made, nothing is announced and the null result leaves the caller "off",
    // so a later switch-on tries again.
    auto block = video::demo_screen(width, height);
    if (!block)
        return nullptr;
    events.send(event::Video{identity, track, screen, block->name, block->size});
    return block->running;
}

} // namespace

std::shared_ptr<Clock> real_clock() {
    // One clock for all callers, made on the first call; initialising a local static is
    // thread-safe.
    static auto clock = std::make_shared<SteadyClock>();
    return clock;
}

void ManualClock::sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(mutex_);
    // The end is fixed on entry. Asleep at 0 for 700 ms, an advance of 500 wakes the thread, but
    // 500 is short of 700 and it waits on; a further 200 lets it go.
    const auto end = now_ + d;
    auto entry = ends_.insert(end);
    moved_.wait(lock, [&] { return now_ >= end; });
    // Erased by iterator, not by value: two sleeps may share an end, and erasing the value would
    // drop both.
    ends_.erase(entry);
}

void ManualClock::advance(std::chrono::milliseconds d) {
    {
        // The time moves under the mutex, so a sleeper cannot miss the change between testing its
        // condition and starting to wait.
        std::lock_guard lock(mutex_);
        now_ += d;
    }
    // Sleepers have different ends, so all are woken and each checks its own.
    moved_.notify_all();
}

std::size_t ManualClock::sleeping() const {
    std::lock_guard lock(mutex_);
    // `upper_bound` skips ends equal to now as already reached: at 700 with ends 700, 1500 and
    // 1500 the answer is 2.
    return std::size_t(std::distance(ends_.upper_bound(now_), ends_.end()));
}

// `running_` is the whole state, so asking twice for the same thing does nothing. The lock is held
// while sending, which keeps the events in the order of the switches. `identity` matters just for
// switching on; callers pass an empty one to switch off.
void DemoCamera::set(bool on, const std::string &identity, const EventSender &events) {
    std::lock_guard lock(mutex_);
    if (!on && running_) {
        stop(running_);
        events.send(event::VideoGone{"demo-camera"});
    } else if (on && !running_) {
        running_ = start_video(640, 360, identity, "demo-camera", false, events);
    }
}

// Works like the camera but also reports the share's state: `On` comes before its video, the video
// goes before `Off`, and a block that cannot be made gives `Failed` with the share still off.
void DemoShare::set(bool on, const std::string &identity, const EventSender &events) {
    std::lock_guard lock(mutex_);
    if (!on && running_) {
        stop(running_);
        events.send(event::VideoGone{"demo-my-screen"});
        events.send(event::Sharing{ShareState::Off});
    } else if (on && !running_) {
        auto block = video::demo_screen(1280, 720);
        if (!block) {
            events.send(event::Sharing{ShareState::Failed});
            return;
        }
        running_ = block->running;
        events.send(event::Sharing{ShareState::On});
        events.send(event::Video{identity, "demo-my-screen", true, block->name, block->size});
    }
}

// One-to-one.

std::shared_ptr<DemoMedia> DemoMedia::create(std::string call, std::string peer,
                                             std::shared_ptr<Clock> clock) {
    // The constructor is private, so `make_shared` could not call it.
    return std::shared_ptr<DemoMedia>(new DemoMedia(std::move(call), std::move(peer), std::move(clock)));
}

DemoMedia::DemoMedia(std::string call, std::string peer, std::shared_ptr<Clock> clock)
    : call_(std::move(call)), peer_(std::move(peer)), clock_(std::move(clock)),
      slot_(std::make_shared<Slot>()) {}

DemoMedia::~DemoMedia() {
    camera_.set(false, {}, sender_);
}

std::string DemoMedia::own_identity() {
    std::lock_guard lock(identity_mutex_);
    return identity_;
}

// Acts on publications and drops the other effects. Attributes are stored even before the party
// has joined, so that its `PeerJoined` event can carry them. For a party in the slot, the caller
// holds the slot's lock.
void DemoMedia::run(DemoPeer &peer, std::vector<session::Effect> effects, const EventSender &events) {
    for (auto &effect : effects) {
        if (auto *publish = std::get_if<fx::Publish>(&effect)) {
            peer.attributes = publish->attributes;
            if (peer.joined)
                events.send(event::PeerAttributes{peer.identity, unordered(peer.attributes)});
        }
    }
}

void DemoMedia::connect(std::string, std::string, std::string identity, bool, bool camera) {
    {
        std::lock_guard lock(identity_mutex_);
        identity_ = identity;
    }
    sender_.send(event::Connected{});
    camera_.set(camera, identity, sender_);
    // Captures no `this`: the thread sleeps first, and the object may be gone by the time it
    // wakes.
    auto party = [call = call_, peer = peer_, identity, slot = slot_, events = sender_, clock = clock_] {
        // Slept before the lock is taken, so `publish` and `disconnect` are not held up meanwhile.
        clock->sleep(kPeerArrives);
        const std::string remote = peer + ":demo";
        // Seen from the other party this is an incoming call from our user, so its machine is
        // accepted, joined and connected in that order. The effects of the last two steps are kept
        // until the party can be announced.
        auto machine = session::Session::incoming(call, own_user(identity), false).first;
        feed(machine, in::Accept{});
        auto kept = feed(machine, in::Joined{remote});
        for (auto &e : feed(machine, in::Connected{}))
            kept.push_back(std::move(e));

        // Held until the party is in the slot. A `publish` between taking over `ours` and the
        // final `emplace` would otherwise be lost.
        std::lock_guard lock(slot->mutex);
        Attributes ours;
        // `publish` may have left a placeholder with our attributes; they are all that is taken
        // from it.
        if (slot->peer)
            ours = std::move(slot->peer->ours);
        slot->peer.reset();
        // Starts as not joined, so that running the kept effects fills in its attributes without
        // sending an event about a party nobody has heard of.
        DemoPeer party{std::move(machine), remote, {}, std::move(ours), false};
        run(party, std::move(kept), events);
        party.joined = true;
        events.send(event::PeerJoined{remote, unordered(party.attributes)});
        events.send(event::PeerTracks{remote, true, false});
        // Our side is introduced after the party's own arrival was sent, so whatever it publishes
        // in answer follows its `PeerJoined`.
        run(party, feed(party.session, in::PeerJoined{party.ours, identity}), events);
        slot->peer.emplace(std::move(party));
    };
    try {
        std::thread(std::move(party)).detach();
    } catch (const std::system_error &) {
        // No other party then; the call waits for it as for a peer that never comes.
    }
}

void DemoMedia::disconnect() {
    {
        std::lock_guard lock(slot_->mutex);
        // Drops the machine together with our remembered attributes; a later `publish` starts a
        // new placeholder.
        slot_->peer.reset();
    }
    camera(false);
}

void DemoMedia::camera(bool on) {
    camera_.set(on, own_identity(), sender_);
}

// Before the other party arrives our attributes are just remembered, the latest replacing earlier
// ones; afterwards they go to its machine and its answers become events.
void DemoMedia::publish(Attributes attributes) {
    std::lock_guard lock(slot_->mutex);
    auto &party = slot_->peer;
    if (!party) {
        // A placeholder to hold `ours` until the thread builds the real party. Its machine, made
        // with an empty user, is not fed.
        party.emplace(DemoPeer{
            session::Session::incoming(call_, "", false).first, {}, {}, std::move(attributes), false});
        return;
    }
    if (!party->joined) {
        party->ours = std::move(attributes);
        return;
    }
    // Copied here because the next line moves the attributes away. That line also takes the
    // identity lock inside the slot lock, so code holding the identity lock must not ask for the
    // slot lock.
    party->ours = attributes;
    run(*party, feed(party->session, in::PeerAttributes{std::move(attributes), own_identity()}), sender_);
}

// Voice room.

PeerAttributesMap DemoRoomState::shown(const std::string &who, const Attributes &attributes) const {
    // Marks a copy; the bot's stored attributes stay as it published them, so lifting the mark
    // brings its own value back.
    auto out = unordered(attributes);
    if (deafened.contains(who))
        out.insert_or_assign("deafened", std::string(1, '1'));
    return out;
}

std::shared_ptr<DemoRoomMedia> DemoRoomMedia::create(std::string call, std::int64_t section,
                                                     std::vector<std::string> members,
                                                     std::shared_ptr<Clock> clock) {
    return std::shared_ptr<DemoRoomMedia>(
        new DemoRoomMedia(std::move(call), section, std::move(members), std::move(clock)));
}

DemoRoomMedia::DemoRoomMedia(std::string call, std::int64_t section, std::vector<std::string> members,
                             std::shared_ptr<Clock> clock)
    : call_(std::move(call)), section_(section), members_(std::move(members)), clock_(std::move(clock)),
      shared_(std::make_shared<Shared>()) {}

// The threads share ownership of the room state, so destroying this object would not end them;
// clearing the state does.
DemoRoomMedia::~DemoRoomMedia() {
    disconnect();
}

// Takes the state lock, which is not recursive: code already holding it reads `state.identity`
// directly.
std::string DemoRoomMedia::own_identity() {
    std::lock_guard lock(shared_->state_mutex);
    return shared_->state.identity;
}

// A first-in, first-out work list: each input is stepped through its bot's machine, and the
// effects may queue inputs for that bot or others. `bots` is not resized here and the caller holds
// the lock, so indexes and references stay valid throughout.
void DemoRoomMedia::settle(DemoRoomState &state, Queue queue, const EventSender &events) {
    const bool connected = state.connected;
    auto &bots = state.bots;
    while (!queue.empty()) {
        auto [index, input] = std::move(queue.front());
        queue.pop_front();
        if (index >= bots.size())
            continue;
        for (auto &effect : bots[index].room.step(std::move(input))) {
            DemoBot &bot = bots[index];
            if (std::holds_alternative<fx::Connect>(effect)) {
                // No real connection is made, so the request is answered at once with success.
                queue.emplace_back(index, in::Connected{});
                bot.joined = true;
                if (connected) {
                    queue.emplace_back(index, in::PeerJoined{state.attributes, state.identity});
                    events.send(event::PeerJoined{bot.identity, state.shown(bot.identity, bot.attributes)});
                    events.send(event::PeerTracks{bot.identity, true, false});
                }
                // Introduces the newcomer and each joined bot to one another. If bot 2 connects
                // with 0 and 1 present, four inputs are queued: two for bot 2 and one for each of
                // the others.
                for (std::size_t j = 0; j < bots.size(); ++j) {
                    if (j == index || !bots[j].joined)
                        continue;
                    queue.emplace_back(index, in::PeerJoined{bots[j].attributes, bots[j].identity});
                    queue.emplace_back(j, in::PeerJoined{bot.attributes, bot.identity});
                }
            } else if (auto *publish = std::get_if<fx::Publish>(&effect)) {
                // Stored even before joining, because the introductions above pass these
                // attributes on.
                bot.attributes = publish->attributes;
                if (!bot.joined)
                    continue;
                if (connected)
                    events.send(
                        event::PeerAttributes{bot.identity, state.shown(bot.identity, bot.attributes)});
                // The other bots get the attributes as published; the "deafened" mark goes into
                // events alone.
                for (std::size_t j = 0; j < bots.size(); ++j)
                    if (j != index && bots[j].joined)
                        queue.emplace_back(j, in::PeerAttributes{bot.attributes, bot.identity});
            } else if (auto *schedule = std::get_if<fx::Schedule>(&effect)) {
                // The rotation timers fire at once; a bot's other timers never do.
                if (schedule->timer == session::Timer::Rotate || schedule->timer == session::Timer::ApplyKey)
                    queue.emplace_back(index, in::Timer{schedule->timer});
            }
        }
    }
}

Running DemoRoomMedia::bot_camera_on(const std::string &identity, const EventSender &events) {
    // A track of its own: the views tell videos apart by their track, and the user's camera is "demo-camera".
    return start_video(640, 360, identity, kBotCamera, false, events);
}

void DemoRoomMedia::connect(std::string, std::string, std::string identity, bool, bool camera) {
    std::uint64_t round = 0;
    {
        std::lock_guard lock(shared_->state_mutex);
        auto &state = shared_->state;
        state.identity = identity;
        state.connected = true;
        // Raising the round makes threads of an earlier connect fail their `current` check, even
        // though the room is connected again.
        round = ++state.round;
    }
    sender_.send(event::Connected{});
    camera_.set(camera, identity, sender_);

    // A thread goes on only while the room is still connected in the round it was started for.
    auto current = [](Shared &s, std::uint64_t round) { return s.state.connected && s.state.round == round; };

    auto speaking = [shared = shared_, events = sender_, clock = clock_, round, current] {
        for (std::uint64_t k = 0;; ++k) {
            clock->sleep(kSpeakingRound);
            std::vector<std::string> joined;
            {
                // Checked after the sleep, since the room may have been left or reconnected during
                // it. The names are copied out so that the event is sent without the lock.
                std::lock_guard lock(shared->state_mutex);
                if (!current(*shared, round))
                    return;
                for (const auto &bot : shared->state.bots)
                    if (bot.joined)
                        joined.push_back(bot.identity);
            }
            const std::uint64_t n = joined.size();
            std::vector<std::string> speakers;
            // The bots take turns, followed by one silent round. With two bots, `k % 3` gives the
            // first, the second, then 2, which leaves the list empty.
            if (n > 0 && k % (n + 1) < n)
                speakers.push_back(joined[k % (n + 1)]);
            // A failed send ends the thread too.
            if (!events.send(event::Speaking{std::move(speakers)}))
                return;
        }
    };
    auto arrivals = [shared = shared_, events = sender_, clock = clock_, round, current, members = members_,
                     call = call_, section = section_] {
        for (const auto &member : members) {
            clock->sleep(kBotArrives);
            std::lock_guard lock(shared->state_mutex);
            auto &state = shared->state;
            if (!current(*shared, round))
                return;
            auto room = room::Room::entering(section, true).first;
            const std::string identity = member + ":demo";
            // Added before `settle`, which finds bots by index. The lock is held from the check to
            // the end of the pass, so the index cannot shift.
            state.bots.push_back(DemoBot{identity, std::move(room), {}, false});
            const std::size_t index = state.bots.size() - 1;
            settle(state, Queue{{index, in::Started{call}}, {index, in::Joined{identity}}}, events);
        }
        // Once all members are in, the first shares a screen and the second turns on a camera. One
        // member gives just the screen, none gives neither.
        std::optional<std::string> first, second;
        {
            std::lock_guard lock(shared->state_mutex);
            if (!current(*shared, round))
                return;
            const auto &bots = shared->state.bots;
            if (!bots.empty())
                first = bots[0].identity;
            if (bots.size() > 1)
                second = bots[1].identity;
        }
        if (first) {
            {
                // Recorded before the event goes out, so that a `watch` sent in response finds the
                // sharing bot.
                std::lock_guard lock(shared->screen_mutex);
                shared->screen_bot = *first;
            }
            events.send(event::Screen{*first, true});
        }
        if (second) {
            events.send(event::PeerTracks{*second, true, true});
            std::lock_guard lock(shared->camera_mutex);
            // Replacing the pair would merely drop our handle to an earlier video, not clear its
            // flag.
            if (shared->camera_bot)
                stop(shared->camera_bot->second);
            // The pair is stored even if no video could be made; its null flag then reads as
            // hidden, and `hide_video` can try again.
            shared->camera_bot.emplace(*second, bot_camera_on(*second, events));
        }
    };
    try {
        std::thread(std::move(speaking)).detach();
        std::thread(std::move(arrivals)).detach();
    } catch (const std::system_error &) {
        // A room without its script: nobody arrives or speaks.
    }
}

// Each lock is released before the next is taken, so no lock order arises here. The bots' videos
// stop without a `VideoGone`; our own camera and share send theirs if they were on.
void DemoRoomMedia::disconnect() {
    {
        std::lock_guard lock(shared_->state_mutex);
        // The count must survive the reset. Starting again from 0, a reconnect would be round 1
        // once more, and a thread still sleeping from the first round 1 would carry on.
        const std::uint64_t round = shared_->state.round;
        shared_->state = DemoRoomState{};
        shared_->state.round = round;
    }
    {
        std::lock_guard lock(shared_->watched_mutex);
        stop(shared_->watched);
    }
    {
        std::lock_guard lock(shared_->screen_mutex);
        shared_->screen_bot.reset();
    }
    {
        std::lock_guard lock(shared_->camera_mutex);
        if (shared_->camera_bot)
            stop(shared_->camera_bot->second);
        shared_->camera_bot.reset();
    }
    camera_.set(false, {}, sender_);
    share_.set(false, {}, sender_);
}

void DemoRoomMedia::camera(bool on) {
    camera_.set(on, own_identity(), sender_);
}

void DemoRoomMedia::share(bool, std::uint64_t, std::uint32_t, std::uint32_t) {
    // The arguments are ignored: `sources` offers a single screen, so there is nothing to choose.
    share_.set(true, own_identity(), sender_);
}

void DemoRoomMedia::unshare() {
    share_.set(false, {}, sender_);
}

void DemoRoomMedia::sources() {
    sender_.send(event::Sources{{ShareSource{1, std::string(demo_screen_title)}}, {}});
}

void DemoRoomMedia::publish(Attributes attributes) {
    std::lock_guard lock(shared_->state_mutex);
    auto &state = shared_->state;
    // Kept for bots that connect later: `settle` hands it to them in their `PeerJoined`. Those
    // already joined are told through the queue below.
    state.attributes = attributes;
    Queue queue;
    for (std::size_t i = 0; i < state.bots.size(); ++i)
        if (state.bots[i].joined)
            queue.emplace_back(i, in::PeerAttributes{attributes, state.identity});
    settle(state, std::move(queue), sender_);
}

void DemoRoomMedia::watch(std::string identity, bool on) {
    {
        std::lock_guard lock(shared_->screen_mutex);
        // An empty `screen_bot` differs from any identity, so nothing can be watched before a bot
        // shares.
        if (shared_->screen_bot != identity)
            return;
    }
    std::lock_guard lock(shared_->watched_mutex);
    // Repeated requests change nothing, and a video that failed to start is tried again at the
    // next one.
    if (on && !shared_->watched) {
        shared_->watched = start_video(1280, 720, identity, "demo-screen", true, sender_);
    } else if (!on && shared_->watched) {
        stop(shared_->watched);
        sender_.send(event::VideoGone{"demo-screen"});
    }
}

void DemoRoomMedia::hide_video(std::string identity, bool hide) {
    std::lock_guard lock(shared_->camera_mutex);
    auto &bot = shared_->camera_bot;
    if (!bot || bot->first != identity)
        return;
    // A null flag means hidden. The pair itself stays, so the bot is still known when its video is
    // to be shown again, in a new block.
    if (hide && bot->second) {
        stop(bot->second);
        sender_.send(event::VideoGone{kBotCamera});
    } else if (!hide && !bot->second) {
        bot->second = bot_camera_on(identity, sender_);
    }
}

void DemoRoomMedia::moderated(std::string identity, bool on) {
    std::lock_guard lock(shared_->state_mutex);
    auto &state = shared_->state;
    for (const auto &bot : state.bots) {
        // An identity without a bot in the room leaves no mark and sends nothing.
        if (bot.identity != identity)
            continue;
        if (on)
            state.deafened.insert(identity);
        else
            state.deafened.erase(identity);
        // The bot has published nothing new, so its attributes are sent again to show the changed
        // mark.
        sender_.send(event::PeerAttributes{identity, state.shown(identity, bot.attributes)});
        return;
    }
}

void DemoRoomMedia::removed(std::string user) {
    std::lock_guard lock(shared_->state_mutex);
    auto &bots = shared_->state.bots;
    for (auto it = bots.begin(); it != bots.end(); ++it) {
        // Matches on the user part of the identity and removes the first bot found.
        if (session::user_of(it->identity) == user) {
            // Copied before `erase` destroys the bot that holds it. Later bots move down one
            // place, which is harmless to `settle`: its queues do not outlast the lock held here.
            std::string identity = it->identity;
            bots.erase(it);
            sender_.send(event::PeerLeft{std::move(identity)});
            return;
        }
    }
}

} // namespace wemb::calls::media
