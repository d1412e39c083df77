// A delivery abandoned while one of its database steps waits for the pool (the outbox closing ends its
// jobs at whatever await they are): the step still runs to its end afterwards, when the delivery's
// frames are gone, so it must own everything it reads.
//
// The pool has one thread, and a gate holds it: every step queues behind a gate, and the test walks
// the job from step to step by opening one gate behind the next. At the n-th step it aborts the job
// instead, waits until the job has let go of its context, and only then lets the step run.

#include "sync/tests/support/outbox.hpp"

#include "store/messages.hpp"

namespace wemb_sync::send {
namespace {

using namespace testing;
namespace outbox = wemb_store::outbox;

// Holds a thread of the pool until it is opened (at the latest when it goes).
class Gate {
public:
    explicit Gate(wemb_runtime::BlockingPool &pool) : state_(std::make_shared<State>()) {
        asio::post(pool.executor(), [state = state_] {
            state->running = true;
            state->open.wait(false);
        });
    }
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    ~Gate() { open(); }

    bool running() const { return state_->running; }
    void open() {
        if (state_->open.exchange(true))
            return;
        state_->open.notify_all();
    }

private:
    struct State {
        std::atomic<bool> running{false};
        std::atomic<bool> open{false};
    };
    std::shared_ptr<State> state_;
};

template <class T> T on_runtime(Harness &h, asio::awaitable<T> work) {
    return asio::co_spawn(h.ex, std::move(work), asio::use_future).get();
}

// One delivery job (as the send actor runs it) for a photo send whose upload becomes a stored file,
// abandoned at its n-th database step the way a closing outbox abandons its jobs; true when the job
// was over before that step.
bool close_at(int n) {
    Harness h({}, 1);
    Op op = text_send(1, key(1));
    op.mutable_send()->set_photo_upload_id("p");
    const Outgoing out{
        op, {upload_of("p", key(1) + "/0.bin", outbox::UploadKind::Photo)}, std::nullopt, std::nullopt};
    const auto who = *identify(op);
    EXPECT_TRUE(h.db.write([&](wemb_store::Connection &c) { return admit(c, who, out, 5, now_millis()); }));
    auto uploader = std::make_shared<FakeUploader>();
    uploader->answer = [](const UploadJob &) -> UploadResult {
        v1::MediaFile file;
        file.set_object("stored");
        return file;
    };
    Handler ack = [](const v1::ClientFrame &f) { return ack_send(f, 9); };
    EXPECT_TRUE(on_runtime(h, h.connect({}, std::move(ack))));

    auto &pool = *h.pool;
    auto gate = std::make_unique<Gate>(pool);
    EXPECT_TRUE(eventually_here([&] { return gate->running(); }));
    auto context = std::make_shared<const Context>(h.outbox_context(uploader));
    const std::weak_ptr<const Context> held = context;
    auto job = wemb_runtime::spawn(h.ex, work(std::move(context), std::make_shared<const Features>(), 1));
    bool finished = false;
    for (int step = 0;;) {
        std::optional<wemb_runtime::JoinHandle<Outcome>::Outcome> outcome;
        const bool moved = eventually_here([&] { return pool.waiting() > 0 || (outcome = job.try_join()); });
        EXPECT_TRUE(moved) << "the job stood still at step " << step;
        if (!moved)
            break;
        if (outcome) {
            EXPECT_TRUE(outcome->has_value());
            finished = true;
            break;
        }
        if (++step == n) {
            job.abort();
            EXPECT_TRUE(eventually_here([&] { return held.expired(); }))
                << "the abandoned job kept its context";
            break;
        }
        auto previous = std::exchange(gate, std::make_unique<Gate>(pool));
        previous->open();
        EXPECT_TRUE(eventually_here([&] { return gate->running(); }));
    }
    gate->open();
    if (finished) {
        EXPECT_EQ(h.requests().size(), 1u);
        EXPECT_TRUE(h.queued().empty());
        auto saved = h.db.read(
            [](wemb_store::Connection &c) { return wemb_store::messages::by_client_id(c, key(1)); });
        EXPECT_TRUE(saved && *saved);
    }
    // The step left behind runs now, then the client goes.
    h.run([](Harness &) -> asio::awaitable<void> { co_return; });
    return finished;
}

TEST(OutboxClose, AtEveryDatabaseStepOfADelivery) {
    int n = 1;
    for (; n < 40; ++n) {
        SCOPED_TRACE(n);
        if (close_at(n))
            break;
        if (::testing::Test::HasFailure())
            return;
    }
    // The job's list of the chat, the delivery's own steps and the list after it.
    EXPECT_GE(n, 8);
    EXPECT_LT(n, 40) << "the delivery never finished";
}

} // namespace
} // namespace wemb_sync::send
