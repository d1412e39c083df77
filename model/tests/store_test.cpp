// The store entity over a scripted core under virtual time: opening and reopening, the change loop,
// frames, requests and the batch follow-up.
#include "model/tests/store_fake.hpp"
#include "model/tests/store_ops_support.hpp"

#include <QSignalSpy>
#include <QTimer>

#include <limits>

#include <gtest/gtest.h>

namespace wemb::store {
namespace {

using namespace std::chrono_literals;
using testing::chat_row;
using testing::connected;
using testing::Fixture;
using testing::message_row;
using testing::settle;

using testing::Opened;

TEST(StoreOpening, InstallsStartsAndReportsFailures) {
    Fixture f;
    EXPECT_EQ(f.store->link.state, Link::State::Opening);
    auto made = f.openings.open();
    EXPECT_EQ(f.store->link.state, Link::State::Open);
    EXPECT_EQ(made.core->steering, (std::vector<std::string>{"start", "set_active", "app_active"}));
    EXPECT_TRUE(f.store->core);

    Fixture failing;
    failing.openings.fail("диск полон");
    EXPECT_EQ(failing.store->link.state, Link::State::Failed);
    EXPECT_EQ(failing.store->link.failure, "диск полон");
    EXPECT_FALSE(failing.store->stopped);

    // The same failure after a reopening leaves the link open and stops the chat.
    f.store->reopen();
    EXPECT_TRUE(made.core->stop_called);
    f.openings.fail("диск полон");
    EXPECT_EQ(f.store->link.state, Link::State::Open);
    EXPECT_TRUE(f.store->stopped);
}

TEST(StoreOpening, AnInstallationOfAStaleGenerationStopsItsCore) {
    Fixture f;
    f.store->connect(); // a second task before the first opened
    auto first = f.openings.open();
    EXPECT_TRUE(first.core->stop_called);
    EXPECT_FALSE(f.store->core);
    auto second = f.openings.open();
    EXPECT_FALSE(second.core->stop_called);
    EXPECT_EQ(f.store->core, second.core);
}

TEST(StoreOpening, ACoreOpenedForAReleasedStoreIsStopped) {
    Fixture f;
    f.store.reset();
    auto made = f.openings.open();
    EXPECT_TRUE(made.core->stop_called);
}

TEST(StoreOpening, EachInstalledMediaGetsTheUsersCacheLimits) {
    StoreContext context;
    std::pair<std::uint64_t, std::uint32_t> limits{512ull << 20, 30};
    context.media_limits = [&limits] { return limits; };
    Fixture f(std::move(context));
    std::vector<std::shared_ptr<testing::FakeMedia>> made;
    f.openings.media = [&made](bridge::CoreHandle) {
        made.push_back(std::make_shared<testing::FakeMedia>());
        return made.back();
    };
    f.openings.open();
    // A changed setting reaches the media of the next opening.
    limits = {0, 7};
    f.store->reopen();
    f.openings.open();
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->limits, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{512ull << 20, 30}}));
    EXPECT_EQ(made[1]->limits, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{0, 7}}));
}

TEST(StoreBridge, CapabilitiesAndDemoFolders) {
    EXPECT_EQ(bridge::capabilities(false).size(), 12u);
    const auto with_calls = bridge::capabilities(true);
    ASSERT_EQ(with_calls.size(), 14u);
    EXPECT_EQ(with_calls.front(), "apps");
    EXPECT_EQ(with_calls[11], "stories");
    EXPECT_EQ(with_calls.back(), "voice_channels");
    const auto first = bridge::next_demo_number();
    EXPECT_EQ(bridge::next_demo_number(), first + 1);
}

TEST(StoreChangeLoop, WakeUpsCoalesceIntoOnePullEach) {
    Opened f;
    for (int i = 0; i < 3; ++i)
        f.made.signal->changed();
    settle();
    EXPECT_EQ(f.core().pulls.size(), 1u);
    // Notices during the pull leave one more pull, not three.
    for (int i = 0; i < 3; ++i)
        f.made.signal->changed();
    settle();
    EXPECT_EQ(f.core().pulls.size(), 1u);
    f.core().pull(Json::object());
    EXPECT_EQ(f.core().pulls.size(), 1u);
    f.core().pull(Json::object());
    EXPECT_TRUE(f.core().pulls.empty());

    // Text that is not JSON is skipped and the loop goes on.
    f.made.signal->changed();
    settle();
    auto done = std::move(f.core().pulls.front());
    f.core().pulls.pop_front();
    done(std::string("{not json"));
    settle();
    f.batch({{"conversations", {Json{{"reset", {chat_row(1, "a")}}}}}});
    EXPECT_EQ(f.store->lists.chats.size(), 1u);

    // A closed wake-up channel ends the loop.
    f.store->wake->close();
    f.made.signal->changed();
    settle();
    EXPECT_TRUE(f.core().pulls.empty());
}

TEST(StoreChangeLoop, AStaleGenerationEndsTheOldLoops) {
    Opened f;
    EXPECT_FALSE(f.store->apply_batch(Json::object(), f.store->generation + 1));
    f.made.signal->changed();
    settle();
    f.store->reopen();
    auto second = f.openings.open();
    // The first core's answer arrives after the reopening: nothing changes.
    f.core().pull({{"conversations", {Json{{"reset", {chat_row(1, "a")}}}}}});
    EXPECT_TRUE(f.store->lists.chats.empty());
    f.made.signal->changed();
    settle();
    EXPECT_TRUE(f.core().pulls.empty());
    second.signal->changed();
    settle();
    EXPECT_EQ(second.core->pulls.size(), 1u);
}

TEST(StoreRestarts, ThreeReopeningsWithinTenMinutes) {
    Opened f;
    std::shared_ptr<testing::FakeCore> core = f.made.core;
    for (int stop = 1; stop <= 3; ++stop) {
        core->stop_watch(std::string("соединение закрыто"));
        settle();
        EXPECT_FALSE(f.store->stopped) << stop;
        ASSERT_EQ(f.openings.waiting.size(), 1u) << stop;
        core = f.openings.open().core;
        f.clock->advance(60s);
    }
    core->stop_watch(std::string("соединение закрыто"));
    settle();
    EXPECT_TRUE(f.store->stopped);
    EXPECT_TRUE(f.openings.waiting.empty());

    // The user's retry opens a new core; ten minutes after the earliest reopening a stop reopens again.
    f.clock->advance(600s - 180s);
    f.store->retry();
    EXPECT_FALSE(f.store->stopped);
    core = f.openings.open().core;
    core->stop_watch(std::string("соединение закрыто"));
    settle();
    EXPECT_FALSE(f.store->stopped);
    EXPECT_EQ(f.openings.waiting.size(), 1u);
}

TEST(StoreFrames, OnlyFourKindsPassAndABoundedNumberWait) {
    struct Case {
        const char *what;
        v1::ServerFrame frame;
        bool passes;
    };
    std::vector<Case> cases(7);
    cases[0] = {"changed with a chat", {}, true};
    cases[0].frame.mutable_changed()->set_conversation_id(5);
    cases[1] = {"changed without a chat", {}, false};
    cases[1].frame.mutable_changed()->set_seq(1);
    cases[2] = {"typing", {}, true};
    cases[2].frame.mutable_typing();
    cases[3] = {"presence", {}, true};
    cases[3].frame.mutable_presence();
    cases[4] = {"call", {}, true};
    cases[4].frame.mutable_call();
    cases[5] = {"ready", {}, false};
    cases[5].frame.mutable_ready();
    cases[6] = {"reconnect", {}, false};
    cases[6].frame.mutable_reconnect();
    for (const auto &c : cases)
        EXPECT_EQ(bridge::Signal::passes(c.frame), c.passes) << c.what;

    bridge::Frames frames;
    v1::ServerFrame call;
    call.mutable_call()->set_event("ring");
    for (std::size_t i = 0; i < bridge::Frames::capacity; ++i)
        ASSERT_TRUE(frames.offer(call));
    EXPECT_FALSE(frames.offer(call));
}

TEST(StoreFrames, AChangeWaitsWithoutTheMessageItCarries) {
    auto frames = std::make_shared<bridge::Frames>();
    bridge::Signal signal(std::make_shared<bridge::Wake>(), frames);
    v1::ServerFrame changed;
    auto &c = *changed.mutable_changed();
    c.set_event("message");
    c.set_conversation_id(5);
    c.set_message_id(9);
    c.mutable_message()->set_text(std::string(1 << 20, 'x'));
    for (int i = 0; i < 10'000; ++i)
        c.mutable_message()->add_entities()->set_offset(i);
    signal.frame(std::move(changed));
    const auto taken = frames->take();
    ASSERT_TRUE(taken && taken->has_changed());
    EXPECT_FALSE(taken->changed().has_message());
    EXPECT_EQ(taken->changed().event(), "message");
    EXPECT_EQ(taken->changed().conversation_id(), 5);
    EXPECT_EQ(taken->changed().message_id(), 9);
}

// What waits of typing and presence is the last state of each person and chat, in the place its first
// frame took: a full channel still takes a newer state of what waits, and loses nothing of it.
TEST(StoreFrames, TypingAndPresenceWaitAsTheirLastState) {
    bridge::Frames frames;
    const auto typing = [](std::int64_t chat, std::int64_t user, bool on) {
        v1::ServerFrame f;
        f.mutable_typing()->set_conversation_id(chat);
        f.mutable_typing()->set_user_id(user);
        f.mutable_typing()->set_typing(on);
        return f;
    };
    const auto presence = [](std::int64_t user, bool online) {
        v1::ServerFrame f;
        f.mutable_presence()->set_user_id(user);
        f.mutable_presence()->set_online(online);
        return f;
    };
    v1::ServerFrame call;
    call.mutable_call()->set_event("ring");
    for (const auto &f : {typing(5, 7, true), presence(7, true), call, typing(5, 7, false),
                          typing(6, 7, true), presence(7, false), call})
        ASSERT_TRUE(frames.offer(f));
    std::vector<std::string> taken;
    while (auto f = frames.take())
        taken.push_back(f->has_typing() ? "typing " + std::to_string(f->typing().conversation_id()) +
                                              (f->typing().typing() ? " on" : " off")
                        : f->has_presence()
                            ? std::string("presence ") + (f->presence().online() ? "on" : "off")
                            : "call");
    EXPECT_EQ(taken,
              (std::vector<std::string>{"typing 5 off", "presence off", "call", "typing 6 on", "call"}));

    // Full of people: a newer state of one waiting is taken, another person's is not.
    for (std::int64_t user = 1; user <= std::int64_t(bridge::Frames::capacity); ++user)
        ASSERT_TRUE(frames.offer(presence(user, true)));
    EXPECT_FALSE(frames.offer(presence(0, true)));
    EXPECT_TRUE(frames.offer(presence(1, false)));
    const auto first = frames.take();
    ASSERT_TRUE(first && first->has_presence());
    EXPECT_EQ(first->presence().user_id(), 1);
    EXPECT_FALSE(first->presence().online());
    // Taken, its place is free: the same person's next state waits at the end.
    EXPECT_TRUE(frames.offer(presence(1, true)));
    std::optional<v1::ServerFrame> last;
    while (auto f = frames.take())
        last = std::move(f);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->presence().user_id(), 1);
    EXPECT_TRUE(last->presence().online());
}

TEST(StoreFrames, TypingAndPresenceWithTheirGrace) {
    Opened f;
    f.batch({{"connection", connected(1)},
             {"conversations", {Json{{"reset", {chat_row(5, "Ann", 0, {{"peer_id", "7"}})}}}}}});
    v1::ServerFrame mine;
    mine.mutable_typing()->set_user_id(1);
    mine.mutable_typing()->set_conversation_id(5);
    mine.mutable_typing()->set_typing(true);
    f.made.signal->frame(mine);
    settle();
    EXPECT_TRUE(f.store->live.typists.empty()) << "my own typing is ignored";

    v1::ServerFrame online;
    online.mutable_presence()->set_user_id(7);
    online.mutable_presence()->set_online(true);
    f.made.signal->frame(online);
    settle();
    EXPECT_TRUE(f.store->lists.chats[0].peer_online);
    v1::ServerFrame offline;
    offline.mutable_presence()->set_user_id(7);
    offline.mutable_presence()->set_seen_at(1000);
    f.made.signal->frame(offline);
    settle();
    EXPECT_TRUE(f.store->lists.chats[0].peer_online) << "still shown online for 5 seconds";
    EXPECT_TRUE(f.store->live.offline_since.contains(7));
    f.clock->advance(4s);
    EXPECT_TRUE(f.store->lists.chats[0].peer_online);
    f.clock->advance(2s);
    EXPECT_FALSE(f.store->lists.chats[0].peer_online);
    EXPECT_EQ(f.store->lists.chats[0].peer_seen_at, 1000u);

    // Offline with a time for someone without an entry adds no mark.
    v1::ServerFrame stranger = offline;
    stranger.mutable_presence()->set_user_id(8);
    f.made.signal->frame(stranger);
    settle();
    EXPECT_FALSE(f.store->live.offline_since.contains(8));

    // Losing the connection forgets the live state.
    f.batch({{"connection", {{"state", "connecting"}}}});
    EXPECT_TRUE(f.store->live.presences.empty());
    EXPECT_FALSE(f.store->ready);
}

v1::ServerFrame typing_frame(std::int64_t chat, std::int64_t user, bool typing) {
    v1::ServerFrame frame;
    frame.mutable_typing()->set_conversation_id(chat);
    frame.mutable_typing()->set_user_id(user);
    frame.mutable_typing()->set_typing(typing);
    return frame;
}

v1::ServerFrame presence_frame(std::int64_t user, bool online) {
    v1::ServerFrame frame;
    frame.mutable_presence()->set_user_id(user);
    frame.mutable_presence()->set_online(online);
    if (!online)
        frame.mutable_presence()->set_seen_at(1000);
    return frame;
}

// A long batch that changes the chat list and the history is applied in two parts a frame apart, the
// chat list first: what was queued meanwhile runs between them, the models then show each list whole and
// as the store holds it, and no pull starts in between. A short batch of both is applied at once.
TEST(StoreBatches, ALongBatchOfBothListsLetsTheEventLoopInBetween) {
    for (const int n : {300, 10}) {
        SCOPED_TRACE(n);
        Opened f;
        f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {chat_row(5, "g")}}}}}});
        Json chats = Json::array(), messages = Json::array();
        for (int i = 1; i <= n; ++i) {
            chats.push_back(chat_row(i, "c", i % 3));
            messages.push_back(message_row(i, 2));
        }
        const Json batch = {
            {"conversations", {Json{{"reset", chats}}}},
            {"history", {{"conversation_id", "5"}, {"messages", {Json{{"reset", messages}}}}}},
            {"cursor", "older"}};
        QSignalSpy changed(f.store.get(), &Store::changed);
        f.made.signal->changed();
        settle();
        ASSERT_EQ(f.core().pulls.size(), 1u);
        auto done = std::move(f.core().pulls.front());
        f.core().pulls.pop_front();
        done(batch.dump());
        f.made.signal->changed();
        struct Between {
            std::size_t chats, messages, pulls;
            int chat_rows, timeline_rows;
            std::int64_t unread;
        };
        std::optional<Between> between;
        QTimer::singleShot(0, f.store.get(), [&] {
            const auto &lists = f.store->lists;
            between = Between{lists.chats.size(),
                              lists.messages.size(),
                              f.core().pulls.size(),
                              f.store->chats_model()->rowCount(),
                              f.store->timeline_model()->rowCount(),
                              lists.unread_total()};
        });
        settle();
        ASSERT_TRUE(between);
        std::int64_t unread = 0;
        for (int i = 1; i <= n; ++i)
            unread += i % 3;
        if (n == 300) {
            EXPECT_EQ(between->chats, 300u);
            EXPECT_EQ(between->messages, 0u) << "the history came in the same frame";
            EXPECT_EQ(between->pulls, 0u) << "a pull started before the history was in";
            EXPECT_EQ(between->chat_rows, 300);
            EXPECT_EQ(between->timeline_rows, 0);
            EXPECT_EQ(between->unread, unread);
            EXPECT_EQ(f.store->lists.messages.size(), 0u) << "the history did not wait for a frame";
            f.clock->advance(std::chrono::milliseconds(16));
            settle();
        } else {
            EXPECT_EQ(between->messages, 10u);
            EXPECT_EQ(between->timeline_rows, 10);
        }
        EXPECT_EQ(f.store->lists.chats.size(), std::size_t(n));
        ASSERT_EQ(f.store->lists.messages.size(), std::size_t(n));
        EXPECT_EQ(f.store->lists.messages.back().id, n);
        EXPECT_EQ(f.store->lists.history_chat, 5);
        EXPECT_TRUE(f.store->lists.has_older) << "the cursor came with the history";
        EXPECT_EQ(f.store->timeline_model()->rowCount(), n);
        EXPECT_EQ(f.store->lists.unread_total(), unread);
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(f.core().pulls.size(), 1u) << "the next pull, once all was in";
    }
}

// Where the window tells of its frames, a long batch's history waits for the window's next frame, not a
// frame's time on the clock, and the next pull for the frame after: each part's rows are made in a
// frame of their own. A frame that never comes holds either no longer than the longest wait.
TEST(StoreBatches, ALongBatchsPartsWaitForTheWindowsFrames) {
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "frames drawn" : "no frame");
        Opened f;
        std::vector<std::function<void()>> frames;
        f.store->next_frame = [&](std::function<void()> then) { frames.push_back(std::move(then)); };
        f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {chat_row(5, "g")}}}}}});
        Json chats = Json::array(), messages = Json::array();
        for (int i = 1; i <= 100; ++i) {
            chats.push_back(chat_row(i, "c", 0));
            messages.push_back(message_row(i, 2));
        }
        f.made.signal->changed();
        settle();
        ASSERT_EQ(f.core().pulls.size(), 1u);
        auto done = std::move(f.core().pulls.front());
        f.core().pulls.pop_front();
        done(Json{{"conversations", {Json{{"reset", chats}}}},
                  {"history", {{"conversation_id", "5"}, {"messages", {Json{{"reset", messages}}}}}}}
                 .dump());
        // The core has more already.
        f.made.signal->changed();
        settle();
        EXPECT_EQ(f.store->lists.chats.size(), 100u);
        ASSERT_EQ(frames.size(), 1u);
        f.clock->advance(std::chrono::milliseconds(50));
        settle();
        EXPECT_EQ(f.store->lists.messages.size(), 0u) << "the history came before the frame";
        const auto next = [&](std::size_t frame) {
            if (drawn) {
                ASSERT_GT(frames.size(), frame);
                frames[frame]();
            } else {
                f.clock->advance(std::chrono::milliseconds(100));
            }
            settle();
        };
        next(0);
        EXPECT_EQ(f.store->lists.messages.size(), 100u);
        EXPECT_EQ(f.store->timeline_model()->rowCount(), 100);
        EXPECT_EQ(f.core().pulls.size(), 0u) << "the next pull came before the frame";
        next(1);
        EXPECT_EQ(f.core().pulls.size(), 1u);
        // The longest waits after the frames, or the frames after the longest waits, bring nothing twice.
        f.clock->advance(std::chrono::milliseconds(200));
        for (auto &frame : frames)
            frame();
        settle();
        EXPECT_EQ(f.store->timeline_model()->rowCount(), 100);
        EXPECT_EQ(f.core().pulls.size(), 1u);
    }
}

// A core that refills the frame channel as fast as the store takes from it (here: as each call frame is
// told) sends for as long as it likes: the event loop still runs what was queued meanwhile, long before
// the flood ends.
TEST(StoreFrames, AFloodOfFramesYieldsToTheEventLoop) {
    Opened f;
    f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {chat_row(5, "g")}}}}}});
    constexpr int flood = 5000;
    int offered = 0;
    auto refill = [&] {
        for (int i = 0; i < 15 && offered < flood; ++i, ++offered)
            f.made.signal->frame(typing_frame(5, 100 + offered % 500, offered % 1000 < 500));
        if (offered < flood) {
            v1::ServerFrame call;
            call.mutable_call()->set_event("ring");
            f.made.signal->frame(call);
            ++offered;
        }
    };
    QObject::connect(f.store.get(), &Store::call_news, f.store.get(), refill);
    refill();
    std::optional<int> queued_at;
    QMetaObject::invokeMethod(
        f.store.get(), [&] { queued_at = offered; }, Qt::QueuedConnection);
    for (int turn = 0; turn < 1000 && !queued_at; ++turn)
        QCoreApplication::processEvents();
    ASSERT_TRUE(queued_at.has_value());
    EXPECT_LT(*queued_at, flood / 4) << "the queued call waited for the flood";
    QObject::disconnect(f.store.get(), &Store::call_news, f.store.get(), nullptr);
    settle();
}

// The frames of one turn are taken in order and shown once: the last state of each person and chat, one
// notice to the views; frames that change nothing shown tell them nothing.
TEST(StoreFrames, ATurnsFramesEndInTheirLastStateAndNotifyOnce) {
    Opened f;
    f.batch(
        {{"connection", connected(1)},
         {"conversations",
          {Json{{"reset",
                 {chat_row(5, "Ann", 0, {{"peer_id", "7"}}), chat_row(6, "g", 0, {{"kind", "group"}})}}}}}});
    QSignalSpy changed(f.store.get(), &Store::changed);
    for (const auto &frame : {presence_frame(7, true), presence_frame(7, false), presence_frame(7, true),
                              typing_frame(6, 8, true), typing_frame(6, 9, true), typing_frame(6, 9, false),
                              typing_frame(6, 8, false), typing_frame(6, 8, true), presence_frame(300, true)})
        f.made.signal->frame(frame);
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(f.store->lists.chats[0].peer_online);
    EXPECT_FALSE(f.store->live.offline_since.contains(7)) << "online again: no grace runs";
    ASSERT_TRUE(f.store->live.typists.contains(6));
    EXPECT_EQ(f.store->live.typists.at(6).size(), 1u);
    EXPECT_TRUE(f.store->live.typists.at(6).contains(8));

    // The sole typist's renewal and a presence no row shows.
    f.clock->advance(2s);
    f.made.signal->frame(typing_frame(6, 8, true));
    f.made.signal->frame(presence_frame(300, false));
    settle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.store->live.typists.at(6).at(8), f.clock->now() + live::Live::typing_life);
    f.made.signal->frame(presence_frame(7, false));
    settle();
    EXPECT_EQ(changed.count(), 1) << "still shown online through the grace";
    f.clock->advance(5100ms);
    EXPECT_FALSE(f.store->lists.chats[0].peer_online);
    EXPECT_EQ(changed.count(), 2);
}

// A mark renewed after the wait for its first expiry was set: the wait finds nothing due and waits again.
TEST(StoreFrames, ARenewedTypingMarkOutlivesItsFirstWait) {
    Opened f;
    f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {chat_row(6, "g")}}}}}});
    f.made.signal->frame(typing_frame(6, 8, true));
    settle();
    f.clock->advance(3s);
    f.made.signal->frame(typing_frame(6, 8, true));
    settle();
    QSignalSpy changed(f.store.get(), &Store::changed);
    f.clock->advance(3100ms);
    EXPECT_TRUE(f.store->live.typists.contains(6));
    EXPECT_EQ(changed.count(), 0);
    f.clock->advance(3s);
    EXPECT_FALSE(f.store->live.typists.contains(6));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(f.store->live_timer) << "no wait is left without a mark";
}

// Changes that stream in tell the views at once, then at most once a moment for all that came meanwhile;
// a batch after which the core has nothing more tells them at once.
TEST(StoreFrames, AStreamOfChangesTellsTheViewsOnceAMoment) {
    Opened f;
    f.batch({{"connection", connected(1)}, {"conversations", {Json{{"reset", {chat_row(6, "g")}}}}}});
    QSignalSpy changed(f.store.get(), &Store::changed);
    const auto typing = [&](std::int64_t user) {
        f.made.signal->frame(typing_frame(6, user, true));
        settle();
    };
    typing(8);
    EXPECT_EQ(changed.count(), 1);
    typing(9);
    f.clock->advance(20ms);
    typing(10);
    EXPECT_EQ(changed.count(), 1) << "within the moment";
    f.clock->advance(30ms);
    EXPECT_EQ(changed.count(), 2) << "once for both";
    f.clock->advance(1s);
    typing(11);
    EXPECT_EQ(changed.count(), 3);

    f.clock->advance(1s);
    const auto unread = [](int n) {
        return Json{{"conversations", {Json{{"update", {{"index", 0}, {"row", chat_row(6, "g", n)}}}}}}};
    };
    f.made.signal->changed();
    settle();
    // Each batch comes back with more changes waiting, but the last.
    f.made.signal->changed();
    f.core().pull(unread(1));
    EXPECT_EQ(changed.count(), 4);
    f.made.signal->changed();
    f.core().pull(unread(2));
    EXPECT_EQ(changed.count(), 4);
    f.core().pull(unread(3));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(f.store->lists.chats[0].unread, 3);
    f.clock->advance(1s);
    EXPECT_EQ(changed.count(), 5) << "the waiting telling went with the last batch's";

    // A mark that runs out within the moment of a frame's telling waits for the moment too (the wait for
    // marks runs 50 ms after they are due).
    f.clock->advance(10s);
    const auto told = changed.count();
    typing(12);
    f.clock->advance(live::Live::typing_life + 30ms);
    typing(13);
    EXPECT_EQ(changed.count(), told + 2);
    f.clock->advance(20ms);
    EXPECT_EQ(f.store->live.typists.at(6).size(), 1u);
    EXPECT_EQ(changed.count(), told + 2);
    f.clock->advance(30ms);
    EXPECT_EQ(changed.count(), told + 3);
}

TEST(StoreFrames, CallFramesAreEmitted) {
    Opened f;
    QSignalSpy news(f.store.get(), &Store::call_news);
    v1::ServerFrame call;
    call.mutable_call()->set_event("ring");
    f.made.signal->frame(call);
    settle();
    EXPECT_EQ(news.count(), 1);
}

TEST(StoreRequests, ActAndPerform) {
    Fixture none;
    auto early = none.store->act(v1::ClientFrame{}, "Не удалось");
    ASSERT_TRUE(early.ready());
    EXPECT_EQ(early.peek()->error(), "Нет соединения");
    QSignalSpy quiet(none.store.get(), &Store::failure);
    none.store->perform(v1::ClientFrame{}, "Не удалось");
    settle();
    EXPECT_EQ(quiet.count(), 0);

    Opened f;
    std::vector<ActResult> got;
    auto ask = [&] {
        v1::ClientFrame op;
        op.mutable_typing()->set_conversation_id(5);
        f.store->act(op, "Не удалось").then(nullptr, [&](ActResult r) { got.push_back(std::move(r)); });
    };
    ask();
    v1::Response ok;
    ok.mutable_typing();
    f.core().answer(ok);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].has_value());
    EXPECT_EQ(f.core().refreshes, 1);

    ask();
    v1::Response refused;
    refused.mutable_error()->set_message("Нельзя");
    f.core().answer(refused);
    EXPECT_EQ(got[1].error(), "Нельзя");
    ask();
    refused.mutable_error()->set_message("");
    f.core().answer(refused);
    EXPECT_EQ(got[2].error(), "Не удалось") << "an empty refusal shows the caller's text";
    ask();
    f.core().fail_request("timeout");
    EXPECT_EQ(got[3].error(), "Не удалось");

    std::optional<std::optional<Store::ReadersPage>> readers;
    f.store->readers(9).then(nullptr, [&](auto r) { readers = std::move(r); });
    v1::Response read;
    auto *person = read.mutable_readers()->add_readers();
    person->set_id(4);
    person->set_name("Ann");
    f.core().answer(read);
    ASSERT_TRUE(readers && *readers);
    EXPECT_EQ((**readers).people.at(0), (std::pair<std::int64_t, QString>(4, "Ann")));
    EXPECT_EQ((**readers).count, 1u);
    EXPECT_EQ(f.core().refreshes, 1);
    EXPECT_EQ(f.core().requests.size(), 0u);

    QSignalSpy failures(f.store.get(), &Store::failure);
    f.store->perform(v1::ClientFrame{}, "Не удалось");
    f.core().answer(refused);
    f.store->perform(v1::ClientFrame{}, "Не удалось");
    f.core().answer(ok);
    f.store->perform(v1::ClientFrame{}, "Не удалось");
    f.core().fail_request("stopped");
    ASSERT_EQ(failures.count(), 2);
    EXPECT_EQ(failures[0][0].toString(), "Не удалось");
    EXPECT_EQ(failures[1][0].toString(), "Не удалось");
    EXPECT_EQ(f.core().refreshes, 1) << "perform never refreshes";

    // A store that goes before the answer: the answer completes with the caller's failure, later, on
    // the event loop; the late answer changes nothing.
    ask();
    ASSERT_EQ(f.core().requests.size(), 1u);
    auto late = std::move(f.core().requests.front().done);
    f.store.reset();
    EXPECT_EQ(got.size(), 4u) << "nothing runs inside the store's destructor";
    settle();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[4].error(), "Не удалось");
    late(std::unexpected(bridge::ChatError("late")));
    settle();
    EXPECT_EQ(got.size(), 5u);
}

TEST(StoreFollowUp, RowsReadyNoticesAndScrolling) {
    Opened f;
    QSignalSpy notices(f.store.get(), &Store::notice);
    QSignalSpy changed(f.store.get(), &Store::changed);
    f.batch(Json::object());
    EXPECT_EQ(changed.count(), 1) << "a batch that changes nothing notifies once";

    Json history = Json::array();
    for (int i = 1; i <= 30; ++i)
        history.push_back(message_row(i, 2));
    f.batch(
        {{"connection", connected(1)},
         {"conversations", {Json{{"reset", {chat_row(5, "a")}}}}},
         {"queue",
          {Json{{"reset",
                 {Json{{"key", "a"}, {"conversation_id", 5}}, Json{{"key", "b"}, {"conversation_id", 5}}}}}}},
         {"history", {{"conversation_id", 5}, {"messages", {Json{{"reset", history}}}}}}});
    EXPECT_TRUE(f.store->ready);
    EXPECT_EQ(f.store->timeline_model()->rowCount(), 32);
    f.batch({{"conversations", {Json{{"update", {{"index", 0}, {"row", chat_row(5, "a", 1)}}}}}}});
    EXPECT_EQ(notices.count(), 1);

    // A reset with a jump target among the messages reveals it.
    QSignalSpy reveal(f.store.get(), &Store::reveal_row);
    f.store->jump_to = 20;
    f.batch({{"history", {{"conversation_id", 5}, {"messages", {Json{{"reset", history}}}}}}});
    ASSERT_GE(reveal.count(), 1);
    EXPECT_EQ(reveal[0][0].toInt(), 19);
    EXPECT_TRUE(f.store->scrolled_away);
    EXPECT_EQ(f.store->highlight, 20);
    EXPECT_FALSE(f.store->jump_to);
}

TEST(StoreFollowUp, TypingMarksClearWhenTheLastMessageMoves) {
    Opened f;
    f.batch({{"connection", connected(1)},
             {"conversations", {Json{{"reset", {chat_row(5, "g", 0, {{"last_sender_id", "7"}})}}}}}});
    v1::ServerFrame typing;
    typing.mutable_typing()->set_user_id(7);
    typing.mutable_typing()->set_conversation_id(5);
    typing.mutable_typing()->set_typing(true);
    f.made.signal->frame(typing);
    settle();
    EXPECT_EQ(f.store->live.typists.size(), 1u);
    f.batch({{"conversations",
              {Json{{"update",
                     {{"index", 0},
                      {"row", chat_row(5, "g", 1, {{"last_sender_id", "7"}, {"last_at", 50}})}}}}}}});
    EXPECT_TRUE(f.store->live.typists.empty());
}

// The unread total and the shown presences are kept from the rows each batch replaces and brings: after
// every kind of change they are what a count and a presence laid over every row give.
TEST(StoreFollowUp, TheUnreadTotalAndPresencesFollowEveryChange) {
    Opened f;
    auto row = [](std::int64_t id, std::int64_t unread, Json extra = Json::object()) {
        extra["peer_id"] = std::to_string(id + 100);
        return chat_row(id, "c" + std::to_string(id), unread, std::move(extra));
    };
    auto list = [](const char *which, std::vector<Json> ops) {
        Json batch;
        batch[which] = Json(std::move(ops));
        return batch;
    };
    auto reset = [](std::vector<Json> rows) { return Json{{"reset", Json(std::move(rows))}}; };
    auto insert = [](std::size_t index, Json r) {
        return Json{{"insert", {{"index", index}, {"row", std::move(r)}}}};
    };
    auto update = [](std::size_t index, Json r) {
        return Json{{"update", {{"index", index}, {"row", std::move(r)}}}};
    };
    auto remove = [](std::size_t index) { return Json{{"remove", {{"index", index}}}}; };
    // A run long enough to be converted where the batch is read.
    Json run = Json::array();
    for (int i = 0; i < 300; ++i)
        run.push_back(insert(std::size_t(i % 7), row(1000 + i, i % 4, {{"is_muted", i % 5 == 0}})));
    for (int i = 0; i < 40; ++i)
        run.push_back(i % 2 ? remove(std::size_t(3 * i)) : update(std::size_t(2 * i), row(2000 + i, 1)));
    // Another long run: unread chats removed, one read and one raised, a chat inserted and removed again.
    Json mixed = Json::array({remove(0), remove(0), update(0, row(3000, 0)), update(1, row(3003, 8)),
                              insert(2, row(3001, 2)), remove(2)});
    for (int i = 0; i < 20; ++i)
        mixed.push_back(insert(std::size_t(i), row(3100 + i, i % 3, {{"is_muted", i % 4 == 0}})));
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char *what;
        Json batch;
    };
    const Case cases[] = {
        {"the first list",
         {{"connection", connected(1)},
          {"conversations",
           Json::array({reset({row(1, 2), row(2, 0), row(3, 5, {{"is_muted", true}}), row(4, 1)})})},
          {"archived", Json::array({reset({row(9, 4)})})}}},
        {"an insert", list("conversations", {insert(0, row(5, 3))})},
        {"a chat read", list("conversations", {update(1, row(1, 0))})},
        {"a chat muted", list("conversations", {update(0, row(5, 3, {{"is_muted", true}}))})},
        {"a chat unmuted", list("conversations", {update(3, row(3, 5))})},
        {"marked unread, no count", list("conversations", {update(2, row(2, 0, {{"marked_unread", true}}))})},
        {"a removal", list("conversations", {remove(4)})},
        {"moved to the archive",
         {{"conversations", Json::array({remove(0)})},
          {"archived", Json::array({insert(0, row(5, 3, {{"is_muted", true}}))})}}},
        {"back from the archive",
         {{"archived", Json::array({remove(1)})}, {"conversations", Json::array({insert(1, row(9, 4))})}}},
        {"past the end and not a row",
         list("conversations", {update(99, row(7, 9)), remove(99), insert(0, Json{{"x", 1}}), Json(5)})},
        {"a long run", Json{{"conversations", run}}},
        {"a long run of removals, reads and a chat that comes and goes",
         Json{{"conversations", mixed}, {"archived", Json::array({insert(0, row(3002, 5))})}}},
        {"unread counts past any total",
         list("conversations", {update(0, row(6, most)), update(1, row(7, most)), update(2, row(8, -5))})},
        {"both read", list("conversations", {update(0, row(6, 0)), update(1, row(7, 0))})},
        {"a reset", list("conversations", {reset({row(1, 1), row(2, 2)})})},
        {"a reset and changes after it",
         list("conversations", {reset({row(1, 1), row(3, 6)}), insert(0, row(4, 2)), remove(2)})},
        {"an empty list", list("conversations", {reset({})})},
    };
    // Peer 102 and, later, peer 1105 are online; the others show what the list said.
    auto online = [&](std::int64_t user, bool is) {
        v1::ServerFrame frame;
        frame.mutable_presence()->set_user_id(user);
        frame.mutable_presence()->set_online(is);
        f.made.signal->frame(frame);
        settle();
    };
    bool told = false;
    for (const Case &c : cases) {
        f.batch(c.batch);
        if (!std::exchange(told, true))
            online(102, true);
        if (std::string_view(c.what) == "a chat read")
            online(1105, true);
        const auto &lists = f.store->lists;
        __int128 total = 0;
        for (const Chat &chat : lists.chats)
            if (!chat.is_muted && chat.unread > 0)
                total += chat.unread;
        EXPECT_EQ(lists.unread_total(), total > most ? most : std::int64_t(total)) << c.what;
        for (const auto *rows : {&lists.chats, &lists.archived})
            for (const Chat &chat : *rows)
                EXPECT_EQ(chat.peer_online, chat.peer == 102 || chat.peer == 1105)
                    << c.what << ", " << chat.id;
    }
    // Losing the connection shows every row as it was listed again.
    online(1101, true);
    f.batch(list("conversations", {reset({row(1, 1), row(1001, 0)})}));
    ASSERT_TRUE(f.store->lists.chats[1].peer_online);
    f.batch({{"connection", {{"state", "connecting"}}}});
    EXPECT_FALSE(f.store->lists.chats[1].peer_online);
}

} // namespace
} // namespace wemb::store
