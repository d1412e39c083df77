// A scripted chat core for the store's tests: it records every call and holds every completion until
// the test answers it, so that each test orders the core's answers itself under virtual time.
#pragma once

#include "model/store.hpp"
#include "model/tests/store_support.hpp"
#include "proto/codec.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace wemb::store::testing {

namespace v1 = wemb_proto::v1;

// Calls fall into two groups. changes, request, older and reveal park their completion in a queue
// and return, so the test chooses when the store hears back. refresh, enqueue, retry, remove,
// draft, demo_put_photo and demo_media run theirs before they return, so the caller's callback
// runs inside its own call.
class FakeCore final : public bridge::Core {
public:
    struct Request {
        v1::ClientFrame frame;
        bridge::Done<bridge::ChatResult<std::string>> done;
    };

    // Holds start, stop, set_active and app_active in call order, by name only: set_active(true)
    // and set_active(false) leave the same entry. chat_active and focus leave no trace anywhere.
    std::vector<std::string> steering;
    std::deque<bridge::Done<bridge::ChatResult<std::string>>> pulls;
    std::deque<Request> requests;
    // The helpers below serve pulls and requests only; a test takes completions out of this queue
    // and the next one itself.
    std::deque<std::pair<std::int64_t, bridge::Done<bridge::ChatResult<bool>>>> olders;
    std::deque<std::pair<std::pair<std::int64_t, std::int64_t>, bridge::Done<bridge::ChatResult<bool>>>>
        reveals;
    std::vector<std::pair<std::int64_t, std::int64_t>> seens;
    std::vector<bool> mark_reads;
    int refreshes = 0;
    int network_changes = 0;
    bool stop_called = false;
    // One slot, not a queue: a second stopped() replaces the first completion. stop() does not run
    // it, so a test can keep a core stopping for as long as it likes.
    bridge::Done<std::optional<std::string>> stop_watch;
    std::map<std::string, std::string> media;
    // The outbox's side: what was queued, the retries and removals, drafts; `refusal` makes the send
    // actor refuse with its text.
    struct Queued {
        v1::ClientFrame frame;
        std::string manifest;
        std::vector<wemb_core::chat::CoreAttachment> attachments;
    };
    std::vector<Queued> enqueued;
    std::vector<std::pair<std::string, std::string>> outbox;
    std::vector<std::pair<std::int64_t, std::string>> drafts;
    std::map<std::string, std::string> put_photos;
    // Stays in force until the test resets it, and applies to enqueue, retry and remove; drafts
    // and photos still succeed. The refused call is recorded all the same.
    std::optional<std::string> refusal;

    void start() override { steering.push_back("start"); }
    void stop() override {
        stop_called = true;
        steering.push_back("stop");
    }
    void set_active(bool) override { steering.push_back("set_active"); }
    void app_active(bool) override { steering.push_back("app_active"); }
    void chat_active(bool) override {}
    void can_mark_read(bool value) override { mark_reads.push_back(value); }
    void network_changed() override { ++network_changes; }
    void seen(std::int64_t chat, std::int64_t message) override { seens.emplace_back(chat, message); }
    void focus(std::optional<std::int64_t>) override {}

    void changes(bridge::Done<bridge::ChatResult<std::string>> done) override {
        pulls.push_back(std::move(done));
    }
    void request(std::string frame, bridge::Done<bridge::ChatResult<std::string>> done) override {
        auto decoded = wemb_proto::decode<v1::ClientFrame>(frame);
        // A frame that does not decode fails the test but does not end it. An empty frame is
        // queued in its place, so the completion is kept and later answers still meet their own
        // requests.
        EXPECT_TRUE(decoded.has_value());
        requests.push_back({decoded ? *decoded : v1::ClientFrame{}, std::move(done)});
    }
    void refresh(bridge::Done<bridge::ChatResult<void>> done) override {
        ++refreshes;
        done({});
    }
    void older(std::int64_t chat, bridge::Done<bridge::ChatResult<bool>> done) override {
        olders.emplace_back(chat, std::move(done));
    }
    void reveal(std::int64_t chat, std::int64_t message,
                bridge::Done<bridge::ChatResult<bool>> done) override {
        reveals.push_back({{chat, message}, std::move(done)});
    }
    void enqueue(std::string frame, std::string manifest,
                 std::vector<wemb_core::chat::CoreAttachment> attachments,
                 bridge::Done<bridge::ChatResult<std::string>> done) override {
        auto decoded = wemb_proto::decode<v1::ClientFrame>(frame);
        EXPECT_TRUE(decoded.has_value());
        enqueued.push_back(
            {decoded ? *decoded : v1::ClientFrame{}, std::move(manifest), std::move(attachments)});
        if (refusal)
            done(std::unexpected(bridge::ChatError(*refusal)));
        else
            done(std::string("ok"));
    }
    void retry(std::string key, bridge::Done<bridge::ChatResult<void>> done) override {
        outbox.emplace_back("retry", key);
        refusal ? done(std::unexpected(bridge::ChatError(*refusal))) : done({});
    }
    void remove(std::string key, bridge::Done<bridge::ChatResult<void>> done) override {
        outbox.emplace_back("remove", key);
        refusal ? done(std::unexpected(bridge::ChatError(*refusal))) : done({});
    }
    void draft(std::int64_t chat, std::string text, bridge::Done<bridge::ChatResult<void>> done) override {
        drafts.emplace_back(chat, std::move(text));
        done({});
    }
    void demo_put_photo(std::string id, std::string bytes,
                        bridge::Done<bridge::ChatResult<void>> done) override {
        put_photos[id] = std::move(bytes);
        done({});
    }
    void stopped(bridge::Done<std::optional<std::string>> done) override { stop_watch = std::move(done); }
    void demo_media(std::string id,
                    bridge::Done<bridge::ChatResult<std::optional<std::string>>> done) override {
        // An id that is not in the map is a successful answer holding no bytes, not an error.
        auto it = media.find(id);
        done(it == media.end() ? std::optional<std::string>() : std::optional<std::string>(it->second));
    }

    // Answers the oldest pull with a batch.
    void pull(const Json &batch) {
        ASSERT_FALSE(pulls.empty()) << "no pull is waiting";
        // Taken out of the queue before it runs, since the completion may lead to another
        // changes() call, which appends to this same queue.
        auto done = std::move(pulls.front());
        pulls.pop_front();
        // Marks where this batch's own requests begin, counted again after settle() so that those
        // made while settling are included. With 2 requests waiting and a batch that adds
        // contacts, a stories feed and a search, the scan starts at index 2, drops the first two
        // of the new ones and leaves the search there; the 2 older ones are not looked at.
        const auto before = requests.size();
        done(batch.dump());
        settle();
        // A batch that connects makes the store load friends and stories; tests of other things leave
        // those two requests aside unless they ask for them.
        if (!follow_ups && requests.size() > before)
            for (auto it = requests.begin() + static_cast<std::ptrdiff_t>(before); it != requests.end();)
                it = it->frame.has_contacts() || it->frame.has_stories_feed() ? requests.erase(it)
                                                                              : std::next(it);
    }
    // Set it before pull() to keep the contacts and stories requests. While false, their
    // completions are destroyed without being run.
    bool follow_ups = false;
    // Answers the oldest request with a response frame (or an error of the core).
    void answer(const v1::Response &response) {
        // Strictly first in, first out: the response is not matched against the request's frame,
        // so a test must answer in the order the store asked.
        ASSERT_FALSE(requests.empty()) << "no request is waiting";
        auto r = std::move(requests.front());
        requests.pop_front();
        v1::ServerFrame frame;
        *frame.mutable_response() = response;
        r.done(wemb_proto::encode(frame));
        settle();
    }
    void fail_request(const std::string &text) {
        ASSERT_FALSE(requests.empty()) << "no request is waiting";
        auto r = std::move(requests.front());
        requests.pop_front();
        // Ends the request on the error side of the result, with no server frame to decode, unlike
        // an error response passed to answer().
        r.done(std::unexpected(bridge::ChatError(text)));
        settle();
    }
};

// A source and an opener whose openings wait for the test.
struct Openings {
    std::deque<bridge::Done<bridge::Opened>> waiting;
    // Weak, so this list does not itself keep a core alive after the store lets go of it.
    std::vector<std::weak_ptr<FakeCore>> made_cores;
    // The media an opening brings; the demo's over the new core when unset.
    std::function<std::shared_ptr<Media>(bridge::CoreHandle)> media;

    // A request left unanswered holds the handle of the core that holds it.
    ~Openings() {
        // A core owns its queues, and a completion in them may own the core, so the count would
        // never reach zero. The locked pointer keeps the core alive while its queues are being
        // cleared.
        for (auto &weak : made_cores)
            if (auto core = weak.lock()) {
                core->requests.clear();
                core->pulls.clear();
            }
    }

    bridge::Opener opener() {
        // Captures this, so the Openings must stay in place and outlive the store that uses the
        // opener. The source is ignored.
        return [this](const bridge::Source &, bridge::Done<bridge::Opened> done) {
            waiting.push_back(std::move(done));
        };
    }

    // Completes the oldest opening with a fresh fake core; gives the core and the observer.
    struct Made {
        std::shared_ptr<FakeCore> core;
        std::shared_ptr<bridge::Signal> signal;
    };
    Made open() {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // gives one; the caller then gets null pointers.
        EXPECT_FALSE(waiting.empty()) << "no opening is waiting";
        Made made;
        if (waiting.empty())
            return made;
        made.core = std::make_shared<FakeCore>();
        made_cores.push_back(made.core);
        // The store's bridge and the test's signal share this one pair, which is how
        // signal->changed() reaches the store.
        auto wake = std::make_shared<bridge::Wake>();
        auto frames = std::make_shared<bridge::Frames>();
        made.signal = std::make_shared<bridge::Signal>(wake, frames);
        auto done = std::move(waiting.front());
        waiting.pop_front();
        done(bridge::Bridge{made.core, media ? media(made.core) : demo_media(made.core), wake, frames,
                            std::nullopt});
        settle();
        return made;
    }
    void fail(const QString &text) {
        ASSERT_FALSE(waiting.empty());
        auto done = std::move(waiting.front());
        waiting.pop_front();
        done(std::unexpected(text));
        settle();
    }
};

struct Fixture {
    // Member order matters: the store is destroyed first, then the openings, whose destructor
    // frees the cores left over.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    Openings openings;
    std::unique_ptr<Store> store;

    Fixture() : Fixture(StoreContext{}) {}
    explicit Fixture(StoreContext context) {
        app();
        // These three fields are overwritten whatever the caller passed; the rest of the context
        // goes through as given.
        context.clock = clock;
        context.opener = openings.opener();
        context.watch_network = false;
        store = std::make_unique<Store>(bridge::DemoSource{}, QStringLiteral("Тимофей"), std::move(context));
    }
};

// A store whose first opening has completed; batches go through the change loop.
struct Opened : Fixture {
    Openings::Made made;
    // The base has already built the store, so its request for an opening must be waiting by now.
    Opened() { made = openings.open(); }
    FakeCore &core() { return *made.core; }
    void batch(const Json &b) {
        // The signal comes first so that the store asks for changes while settling; pull() fails
        // the test if no such call is waiting.
        made.signal->changed();
        settle();
        core().pull(b);
    }
};

} // namespace wemb::store::testing
