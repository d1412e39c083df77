/*
 * Runs the demo back-ends against real call machines, with a manual clock in place of time.
 * `Owner` closes the loop: a machine's effects become calls on the media, the media's events come
 * back through `deliver` and `input_of` as inputs, and these give further effects. The media's
 * threads sleep on the clock, so a test waits for the expected number of sleepers before it moves
 * time on. Events sent by those threads are polled for, while those of the test's own calls can be
 * checked at once.
 */
#include "calls/demo.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "calls/tests/media_support.hpp"
#include "calls/video.hpp"

namespace wemb::calls::testing {
namespace {

using namespace std::chrono_literals;
using namespace media;
using session::CallPhase;
using wemb_runtime::testing::wait_until;
namespace in = session::input;
namespace fx = session::effect;

// Everything queued now; the operations of the test's thread send their events before they return.
std::vector<MediaEvent> drain(Events &events) {
    // Stops at the first empty read and does not wait, so an event that another thread is about to
    // send is left for a later call.
    std::vector<MediaEvent> out;
    while (auto e = events.try_recv())
        out.push_back(std::move(*e));
    return out;
}

std::vector<std::string> kinds(const std::vector<MediaEvent> &events) {
    std::vector<std::string> out;
    for (const auto &e : events)
        out.push_back(kind_of(e));
    return out;
}

// Moves the clock on and waits until the scripted threads are asleep again (`sleepers` of them).
void tick(ManualClock &clock, std::chrono::milliseconds d, std::size_t sleepers) {
    // `sleepers` is the count after the advance, so a thread that is due to end must already be
    // left out of it. A failed assertion here leaves this helper but not the calling test.
    clock.advance(d);
    ASSERT_TRUE(wait_until([&] { return clock.sleeping() == sleepers; }));
}

// A media event as the call machines take it.
std::optional<session::Input> input_of(const MediaEvent &e) {
    // Events without a matching input, such as Video or Sharing, give nothing; `deliver` still
    // records them.
    if (std::holds_alternative<event::Connected>(e))
        return in::Connected{};
    if (auto *j = std::get_if<event::PeerJoined>(&e))
        return in::PeerJoined{Attributes(j->attributes.begin(), j->attributes.end()), j->identity};
    if (auto *a = std::get_if<event::PeerAttributes>(&e))
        return in::PeerAttributes{Attributes(a->attributes.begin(), a->attributes.end()), a->identity};
    if (auto *t = std::get_if<event::PeerTracks>(&e))
        return in::PeerTracks{t->microphone, t->camera, t->identity};
    if (auto *l = std::get_if<event::PeerLeft>(&e))
        return in::PeerLeft{l->identity};
    if (auto *s = std::get_if<event::Speaking>(&e))
        return in::Speaking{s->identities};
    return std::nullopt;
}

// The owner of a local call machine: its effects carried out against a demo back-end, as the views do.
template <class Step> struct Owner {
    // Called with one input and returns the effects it caused. It is held by value while `media`
    // is a reference, so whatever the step itself refers to must live as long as the owner.
    Step step;
    CallMedia &media;
    std::string identity;
    std::string call;
    std::vector<MediaEvent> seen;

    void input(session::Input i) {
        // Inputs caused by effects wait here instead of being handled by recursion, so the effects
        // of one step are finished before the next input is taken.
        std::deque<session::Input> queue{std::move(i)};
        while (!queue.empty()) {
            auto next = std::move(queue.front());
            queue.pop_front();
            // Start and Join are answered from the fixed `call` and `identity`. Rotate and
            // ApplyKey fire as soon as they are scheduled, so keys change without moving the
            // clock; other timers never fire here, and effects without a branch are dropped.
            for (auto &effect : step(std::move(next))) {
                if (std::holds_alternative<fx::Start>(effect))
                    queue.push_back(in::Started{call});
                else if (std::holds_alternative<fx::Join>(effect))
                    queue.push_back(in::Joined{identity});
                else if (auto *c = std::get_if<fx::Connect>(&effect))
                    media.connect("demo", "", identity, c->microphone, c->camera);
                else if (auto *p = std::get_if<fx::Publish>(&effect))
                    media.publish(p->attributes);
                else if (auto *s = std::get_if<fx::Schedule>(&effect);
                         s && (s->timer == session::Timer::Rotate || s->timer == session::Timer::ApplyKey))
                    queue.push_back(in::Timer{s->timer});
            }
        }
    }
    void deliver(Events &events) {
        // The events are taken out as one batch. Whatever the media sends in answer to them stays
        // queued for the next call, so an exchange of several rounds needs `deliver` in a loop.
        for (auto &e : drain(events)) {
            if (auto i = input_of(e))
                input(std::move(*i));
            // Moved into the record last, since `input_of` has to read the event first.
            seen.push_back(std::move(e));
        }
    }
};

// The news that the call was taken up; its id must be the one the test gives to `Owner` and
// Started.
in::News accepted() {
    in::News out{"accepted", {}};
    out.call.set_id("c-1");
    out.call.set_kind("direct");
    out.call.set_state("active");
    return out;
}

TEST(DemoMedia, APersonalCallComesToSecureAndTalking) {
    auto clock = std::make_shared<ManualClock>();
    auto media = DemoMedia::create("c-1", "2", clock);
    auto events = media->events();
    session::Session caller(CallPhase::Calling, std::nullopt, "2", false);
    auto step = [&](session::Input i) {
        caller.handle(std::move(i));
        return caller.take_effects();
    };
    Owner<decltype(step)> owner{step, *media, "1:me", "c-1", {}};
    owner.input(in::Started{"c-1"});
    owner.input(accepted());
    // The one sleeper is the thread that will bring in the other party. Advancing before it sleeps
    // could leave it waiting for time that has already passed.
    ASSERT_TRUE(wait_until([&] { return clock->sleeping() == 1; }));
    owner.deliver(events);
    // The own commitment went out before the other party came: it is kept for it, with no event.
    EXPECT_THAT(kinds(owner.seen), ::testing::ElementsAre("Connected"));
    EXPECT_FALSE(caller.secure());

    // Zero sleepers: by 1800 ms the arrival has run its course and its thread does not sleep
    // again.
    tick(*clock, 1800ms, 0);
    // Becoming secure takes attributes going both ways, and each delivery can set off another
    // publication, so delivery repeats until the session reports it.
    ASSERT_TRUE(wait_until([&] {
        owner.deliver(events);
        return caller.secure();
    }));
    EXPECT_EQ(caller.phase(), CallPhase::Active);
    EXPECT_EQ(caller.emoji().size(), 4u);
    // Connected, PeerJoined, PeerTracks and at least one PeerAttributes. The number of the last
    // kind is left open, and the assertion guards the indexes used below.
    ASSERT_GE(owner.seen.size(), 4u);
    EXPECT_EQ(kinds(owner.seen)[1], "PeerJoined");
    // The identity is the user id given to `create` with ":demo" added; the microphone is on and
    // the camera off.
    EXPECT_EQ(owner.seen[2], MediaEvent(event::PeerTracks{"2:demo", true, false}));
    for (std::size_t i = 3; i < owner.seen.size(); ++i)
        EXPECT_EQ(kinds(owner.seen)[i], "PeerAttributes");
    ASSERT_TRUE(caller.peer());
    EXPECT_EQ(caller.peer()->first, "2:demo");

    // A one-to-one demo call has nothing to share and no remote video.
    media->sources();
    media->share(false, 1, 720, 30);
    media->watch("2:demo", true);
    EXPECT_TRUE(drain(events).empty());
}

TEST(DemoMedia, TheLocalCameraIsOneDemoVideoWhileOn) {
    auto media = DemoMedia::create("c-1", "2", std::make_shared<ManualClock>());
    auto events = media->events();
    media->camera(true);
    // Turning on a camera that is already on must not announce a second video, hence one event for
    // two calls.
    media->camera(true);
    auto on = drain(events);
    ASSERT_EQ(on.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<event::Video>(on[0]));
    const auto video = std::get<event::Video>(on[0]);
    EXPECT_EQ(video.identity, "") << "no identity before connect";
    EXPECT_EQ(video.track, "demo-camera");
    EXPECT_FALSE(video.screen);
    video::Feed feed;
    feed.reopen(video.mapping, video.size);
    // The event can arrive before a frame can be read, so taking one is tried until it succeeds.
    ASSERT_TRUE(wait_until([&] { return feed.take(); }));
    EXPECT_EQ(feed.image.size(), QSize(640, 360));

    media->camera(false);
    media->camera(false);
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(event::VideoGone{"demo-camera"})));
    // The camera was off again, so connecting with it on starts a new video. It is announced after
    // Connected and now carries the identity passed here.
    media->connect("demo", "", "1:me", true, true);
    auto connected = drain(events);
    ASSERT_EQ(connected.size(), 2u);
    EXPECT_EQ(connected[0], MediaEvent(event::Connected{}));
    EXPECT_EQ(std::get<event::Video>(connected[1]).identity, "1:me");
    media->disconnect();
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(event::VideoGone{"demo-camera"})));
}

// `step` captures `this`, so an object of this type must stay where it is: the step of a copy
// would still drive the room of the first one. The copy of `step` inside `Owner` is fine as long
// as this object lives.
struct LocalRoom {
    // Only the room is kept from what `entering` returns; the test starts the exchange itself by
    // feeding Started.
    room::Room room = room::Room::entering(7, true).first;
    std::function<std::vector<session::Effect>(session::Input)> step = [this](session::Input i) {
        return room.step(std::move(i));
    };
};

TEST(DemoRoomMedia, AVoiceRoomComesToSecureAndTalking) {
    auto clock = std::make_shared<ManualClock>();
    auto media = DemoRoomMedia::create("c-9", 7, {"2", "3"}, clock);
    auto events = media->events();
    LocalRoom local;
    Owner<decltype(local.step)> owner{local.step, *media, "1:me", "c-9", {}};
    owner.input(in::Started{"c-9"});
    // Two threads sleep after the connect: one brings in the members, the other reports who is
    // speaking.
    ASSERT_TRUE(wait_until([&] { return clock->sleeping() == 2; }));

    std::vector<std::vector<std::string>> rounds;
    for (int t = 100; t <= 6000; t += 100) {
        // The arrival thread ends after the second member, at 1.4 s.
        tick(*clock, 100ms, t < 1400 ? 2 : 1);
        // Taken ahead of both deliveries below, so that a Speaking event picked up during the wait
        // at 1400 ms would be counted too.
        const auto before = owner.seen.size();
        if (t == 1400) {
            // The arrival thread ends here: its last event, the second bot's camera, marks that it is done.
            ASSERT_TRUE(wait_until([&] {
                owner.deliver(events);
                return std::any_of(owner.seen.begin(), owner.seen.end(), [](const MediaEvent &e) {
                    return std::holds_alternative<event::Video>(e);
                });
            }));
        }
        owner.deliver(events);
        for (std::size_t i = before; i < owner.seen.size(); ++i)
            if (auto *s = std::get_if<event::Speaking>(&owner.seen[i]))
                rounds.push_back(s->identities);
        if (t == 1400) {
            EXPECT_THAT(owner.seen, ::testing::Contains(MediaEvent(event::Screen{"2:demo", true})));
            EXPECT_THAT(owner.seen, ::testing::Contains(MediaEvent(event::PeerTracks{"3:demo", true, true})));
        }
    }
    using V = std::vector<std::string>;
    // The 6000 ms hold four rounds. The first bot, the second bot and nobody make up the cycle,
    // and the fourth round begins it again, which is why "2:demo" is the one speaking at the end.
    EXPECT_THAT(rounds, ::testing::ElementsAre(V{"2:demo"}, V{"3:demo"}, V{}, V{"2:demo"}));
    EXPECT_EQ(local.room.phase(), room::RoomPhase::Connected);
    ASSERT_EQ(local.room.members().size(), 2u);
    for (const auto &m : local.room.members()) {
        EXPECT_TRUE(m.keyed) << m.identity;
        EXPECT_FALSE(m.insecure) << m.identity;
    }
    EXPECT_TRUE(local.room.secure());
    EXPECT_EQ(local.room.speaking(), V{"2:demo"});
}

TEST(DemoRoomMedia, ScreenCameraModerationRemovalAndReset) {
    auto clock = std::make_shared<ManualClock>();
    auto media = DemoRoomMedia::create("c-9", 7, {"2", "3"}, clock);
    auto events = media->events();
    media->connect("demo", "", "1:me", true, false);
    ASSERT_TRUE(wait_until([&] { return clock->sleeping() == 2; }));
    // After the first 700 ms both threads sleep again; at 1400 ms the arrivals are complete and
    // the speaking thread alone is left.
    for (int i = 0; i < 2; ++i)
        tick(*clock, 700ms, i == 0 ? 2 : 1);
    std::vector<MediaEvent> arrived;
    // Draining empties the queue, so the events are gathered over several tries. The second bot's
    // camera is the last arrival event, and waiting for it keeps stragglers out of the exact lists
    // below. The clock then stands still until the last step, so no speaking round can mix in
    // either.
    ASSERT_TRUE(wait_until([&] {
        for (auto &e : drain(events))
            arrived.push_back(std::move(e));
        return !arrived.empty() && std::holds_alternative<event::Video>(arrived.back());
    }));
    const auto *camera = std::get_if<event::Video>(&arrived.back());
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->identity, "3:demo");
    EXPECT_EQ(camera->track, "demo-bot-camera") << "not the user's own camera's track";

    media->watch("3:demo", true);
    EXPECT_TRUE(drain(events).empty()) << "only the screen bot shares";
    // Watching twice opens the screen once, and a single stop is enough to close it.
    media->watch("2:demo", true);
    media->watch("2:demo", true);
    auto watched = drain(events);
    ASSERT_EQ(watched.size(), 1u);
    EXPECT_EQ(std::get<event::Video>(watched[0]).track, "demo-screen");
    EXPECT_TRUE(std::get<event::Video>(watched[0]).screen);
    media->watch("2:demo", false);
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(event::VideoGone{"demo-screen"})));

    media->hide_video("3:demo", false);
    EXPECT_TRUE(drain(events).empty()) << "its camera already runs";
    // Hiding twice likewise reports one VideoGone, and showing the camera again announces it as a
    // new Video.
    media->hide_video("3:demo", true);
    media->hide_video("3:demo", true);
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(event::VideoGone{"demo-bot-camera"})));
    media->hide_video("3:demo", false);
    EXPECT_THAT(kinds(drain(events)), ::testing::ElementsAre("Video"));

    // No member has this identity, so nothing is published for it.
    media->moderated("9:demo", true);
    EXPECT_TRUE(drain(events).empty());
    media->moderated("2:demo", true);
    auto deafened = drain(events);
    ASSERT_EQ(deafened.size(), 1u);
    EXPECT_EQ(std::get<event::PeerAttributes>(deafened[0]).attributes.at("deafened"), "1");
    // A later publication of the bot keeps the mark: our key makes it seal its own to us and publish.
    auto keys = wemb_calls::CallKeys::create("c-9", "1:me").value();
    // The bot needs a real public key with its matching commitment, made for the same call id and
    // identity as the connect above, or it would have nothing to seal to.
    media->publish({{"e2ee.c", keys.commitment()}, {"e2ee.k", wemb_base::base64::encode(keys.public_key())}});
    int later = 0;
    // Other members may publish as well, so the loop picks out the first bot. How often it
    // publishes is left open, but the mark must be there each time.
    for (const auto &e : drain(events)) {
        if (auto *a = std::get_if<event::PeerAttributes>(&e); a && a->identity == "2:demo") {
            ++later;
            EXPECT_EQ(a->attributes.at("deafened"), "1");
        }
    }
    EXPECT_GE(later, 1);
    media->moderated("2:demo", false);
    deafened = drain(events);
    ASSERT_EQ(deafened.size(), 1u);
    // Lifting the mark removes the attribute instead of setting it to another value.
    EXPECT_FALSE(std::get<event::PeerAttributes>(deafened[0]).attributes.contains("deafened"));

    media->removed("9");
    EXPECT_TRUE(drain(events).empty());
    // Removal goes by user id, "3", while the event names the participant, "3:demo".
    media->removed("3");
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(event::PeerLeft{"3:demo"})));

    media->sources();
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(
                                   event::Sources{{ShareSource{1, std::string(demo_screen_title)}}, {}})));
    media->camera(true);
    // Source 99 is not in the list just reported, which offers id 1, yet the share starts.
    media->share(true, 99, 1080, 60);
    // The first Video is the camera; Sharing and the second Video come from the share, in that
    // order.
    EXPECT_THAT(kinds(drain(events)), ::testing::ElementsAre("Video", "Sharing", "Video"));

    // The reset reports the own camera and share; the bots' videos stop without a word.
    media->disconnect();
    EXPECT_THAT(drain(events), ::testing::ElementsAre(MediaEvent(event::VideoGone{"demo-camera"}),
                                                      MediaEvent(event::VideoGone{"demo-my-screen"}),
                                                      MediaEvent(event::Sharing{ShareState::Off})));
    // The speaking thread is still asleep after the disconnect and ends when this step wakes it,
    // hence zero sleepers.
    tick(*clock, 1500ms, 0);
    // An event that should not exist cannot be waited for, so some real time passes before the
    // queue is checked.
    wemb_runtime::testing::quiet_for(100ms);
    EXPECT_TRUE(drain(events).empty()) << "the speaking thread ended without a word";
}

TEST(DemoRoomMedia, AReconnectLeavesNoThreadOfTheFormerOneRunning) {
    auto clock = std::make_shared<ManualClock>();
    auto media = DemoRoomMedia::create("c-9", 7, {}, clock);
    auto events = media->events();
    media->connect("demo", "", "1:me", true, false);
    ASSERT_TRUE(wait_until([&] { return clock->sleeping() == 1; }))
        << "with no members only the speaker runs";
    // Without members the round still comes, with an empty list of speakers.
    tick(*clock, 1500ms, 1);
    EXPECT_THAT(drain(events),
                ::testing::ElementsAre(MediaEvent(event::Connected{}), MediaEvent(event::Speaking{})));
    media->disconnect();
    media->connect("demo", "", "1:me", true, false);
    // The disconnect does not wake the former speaking thread, so it sleeps beside the new one
    // until time moves on.
    ASSERT_TRUE(wait_until([&] { return clock->sleeping() == 2; }));
    // The step wakes both threads. The new one reports and sleeps again while the former ends,
    // which brings the count from two to one; two Speaking events below would mean that the former
    // one still reports.
    tick(*clock, 1500ms, 1);
    EXPECT_THAT(drain(events),
                ::testing::ElementsAre(MediaEvent(event::Connected{}), MediaEvent(event::Speaking{})))
        << "one speaking round, of the new connect";
}

} // namespace
} // namespace wemb::calls::testing
