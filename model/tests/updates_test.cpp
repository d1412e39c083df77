/*
 * Publishes results to Updates from worker threads and checks that they arrive on the owner's
 * thread, or not at all once the owner has gone; then it offers a waiting installer for hand-over.
 * A publisher is a callable that can outlive its Updates, and calling it only queues the result.
 * Each test therefore has to turn the event loop before it can see an effect. The hand-over test
 * builds a signed release around a shell script that records its arguments.
 */
#include "model/tests/store_support.hpp"
#include "model/updates.hpp"
#include "runtime/tests/wait.hpp"
#include "update/tests/support.hpp"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>

namespace wemb::update {
namespace {

// Must be called on the thread that is to receive the queued calls, since it turns that thread's
// event loop. It returns no verdict, so callers check the outcome themselves.
void process_until(const std::function<bool()> &done) {
    wemb_runtime::testing::hold_within(
        done, std::chrono::seconds(10), [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); },
        std::chrono::milliseconds(50));
}

TEST(Updates, ResultsFromAnotherThreadReachTheGlobalOnItsThread) {
    wemb::store::testing::app();
    Updates updates;
    int notified = 0;
    Qt::HANDLE notified_on = nullptr;
    // Connected without a context object, the lambda runs on whichever thread emits the signal, so
    // the recorded id is that of the emitting thread.
    QObject::connect(&updates, &Updates::changed, [&] {
        ++notified;
        notified_on = QThread::currentThreadId();
    });
    EXPECT_FALSE(updates.ready());
    EXPECT_TRUE(updates.version().isEmpty());

    auto publish = updates.publisher();
    std::thread([&] { publish(Ready{"0.2.0", "/u/wemb-0.2.0.run", std::string(64, 'a'), 10}); }).join();
    process_until([&] { return notified == 1; });
    ASSERT_EQ(notified, 1);
    EXPECT_EQ(notified_on, QThread::currentThreadId());
    EXPECT_EQ(updates.version(), "0.2.0");

    std::thread([&] { publish(Ready{"0.3.0", "/u/wemb-0.3.0.run", std::string(64, 'b'), 11}); }).join();
    process_until([&] { return notified == 2; });
    EXPECT_EQ(updates.ready()->version, "0.3.0");
    // One step for each of the two results published.
    EXPECT_EQ(updates.revision(), 2);
}

// Counts the queued calls the event loop delivers, to any object of the thread.
struct QueuedCalls : QObject {
    int delivered = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        // Qt delivers a queued call to its receiver as a MetaCall event.
        if (event->type() == QEvent::MetaCall)
            ++delivered;
        // False lets the event go on to its receiver, so counting does not change what is
        // delivered.
        return false;
    }
};

TEST(Updates, LateResultsAfterTheGlobalWentAreDropped) {
    wemb::store::testing::app();
    // Empties the queue of calls left by earlier tests, which the filter would otherwise count.
    QCoreApplication::processEvents();
    QueuedCalls calls;
    QCoreApplication::instance()->installEventFilter(&calls);
    // Declared outside the block so that it can still be called after Updates is destroyed.
    std::function<void(Ready)> publish;
    {
        Updates updates;
        publish = updates.publisher();
        publish(Ready{"0.2.0", "/u/x.run", std::string(64, 'a'), 10}); // queued, never delivered
    }
    std::thread([&] { publish(Ready{"0.3.0", "/u/y.run", std::string(64, 'a'), 10}); }).join();
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.delivered, 0) << "a result reached a global that had gone";

    // The control: a result for a global that lives is one delivered call.
    Updates later;
    // Without this control, the zero above could also mean that the filter counts nothing at all.
    auto to_later = later.publisher();
    std::thread([&] { to_later(Ready{"0.4.0", "/u/z.run", std::string(64, 'a'), 10}); }).join();
    process_until([&] { return later.ready().has_value(); });
    QCoreApplication::instance()->removeEventFilter(&calls);
    EXPECT_EQ(calls.delivered, 1);
    EXPECT_EQ(later.version(), "0.4.0");
}

// An installed copy's start hands over to a waiting installer beside the window: the call returns at
// once, the UI thread goes on, and the answer comes back to it; an installer tried before is left, and
// a folder that holds nothing valid goes.
TEST(Updates, TheHandOverRunsOffTheUiThreadAndAnswersOnIt) {
    using namespace wemb_update::testing;
    wemb::store::testing::app();
    TempDir dir;
    const std::filesystem::path folder = dir / "updates";
    std::filesystem::create_directories(folder);
    Signer signer;
    const Site site{"https://updates.test/update.json", "https://updates.test/download/", signer.key(),
                    "0.1.2"};
    // printf repeats its format for each argument, so the file "ran" lists them with a space after
    // each. Its existence alone shows that the installer ran.
    const std::string installer = "#!/bin/sh\nprintf '%s ' \"$@\" > '" + (dir / "ran").string() + "'\n";
    ReleaseText release;
    release.url = site.folder + "wemb-0.2.0" + kSuffix;
    // Hash and size come from the same string that is written as the installer, so the description
    // matches the file.
    release.sha256 = sha256(installer);
    release.size = std::to_string(installer.size());
    write_file(folder / "update.json", envelope(signer, release.text()));
    write_file(folder / ("wemb-0.2.0" + kSuffix), installer, true);

    struct Answer {
        std::optional<bool> started;
        Qt::HANDLE on = nullptr;
    };
    auto offer = [&](bool hidden) {
        // Shared with the callback, which may still run after a wait that timed out, when a plain
        // local would be gone.
        auto answer = std::make_shared<Answer>();
        hand_over_later(folder, hidden, site, [answer](bool started) {
            answer->started = started;
            answer->on = QThread::currentThreadId();
        });
        EXPECT_FALSE(answer->started) << "answered before the call returned";
        process_until([&] { return answer->started.has_value(); });
        EXPECT_EQ(answer->on, QThread::currentThreadId());
        return answer->started;
    };

    ASSERT_EQ(offer(true), true);
    int status = 0;
    // Waits for the installer process to exit, so that its output is complete before it is read.
    ASSERT_GT(::waitpid(-1, &status, 0), 0);
    EXPECT_EQ(file_bytes(dir / "ran"), "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS "
                                       "/FORCECLOSEAPPLICATIONS /RELAUNCH=1 /HIDDEN=1 ");

    // Clears the first run's record, so that finding the file again would prove a second run.
    std::filesystem::remove(dir / "ran");
    EXPECT_EQ(offer(false), false) << "tried once already";
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
    EXPECT_TRUE(std::filesystem::exists(folder));

    // The installer is still there, but an empty object describes no release. Unlike the refusal
    // above, which kept the folder, this one removes it.
    write_file(folder / "update.json", "{}");
    EXPECT_EQ(offer(false), false);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing valid waits: the folder goes";
}

} // namespace
} // namespace wemb::update
