/*
 * Keeps the one installer that waits to be started, and brings results of the background checks to
 * the thread of the Updates object. keep_checking gives the check loop a publisher; the publisher
 * posts a Ready through the shared Link as a queued call to set(), which stores it and emits
 * changed. The Link's mutex guards its target pointer, and the publisher's share of the Link lets
 * it outlive the object.
 */
#include "model/updates.hpp"

#include "base/handed.hpp"
#include "model/session_async.hpp"
#include "runtime/background.hpp"
#include "runtime/task.hpp"
#include "update/check.hpp"

#include <QMetaObject>

#include <mutex>

namespace wemb::update {

// Who late results go to; cleared when the global goes.
struct Updates::Link {
    std::mutex mutex;
    Updates *target = nullptr;
};

struct Updates::Checks {
    wemb_runtime::JoinHandle<void> handle;
};

Updates::Updates(QObject *parent) : QObject(parent), link_(std::make_shared<Link>()) {
    link_->target = this;
}

Updates::~Updates() {
    {
        // Waits for a publisher that is just posting; one that comes later finds null and drops
        // its result.
        std::lock_guard lock(link_->mutex);
        link_->target = nullptr;
    }
    if (checks_)
        checks_->handle.abort();
}

QString Updates::version() const {
    return ready_ ? QString::fromStdString(ready_->version) : QString();
}

void Updates::set(Ready ready) {
    ready_ = std::move(ready);
    ++revision_;
    Q_EMIT changed();
}

std::function<void(Ready)> Updates::publisher() {
    return [link = link_](Ready ready) {
        std::lock_guard lock(link->mutex);
        if (!link->target)
            return;
        // Posted while the target is known to live; Qt drops the event if it goes first.
        QMetaObject::invokeMethod(
            link->target,
            wemb_base::handed([target = link->target, ready = std::move(ready)] { target->set(ready); }),
            Qt::QueuedConnection);
    };
}

void Updates::keep_checking(std::filesystem::path folder, Pace pace, Site site) {
    auto checks = wemb::update::keep_checking(std::move(folder), publisher(), pace, std::move(site));
    checks_ = std::make_unique<Checks>(Checks{wemb_runtime::background(std::move(checks))});
}

Updates *start(QObject *context, Pace pace, Site site) {
    auto *updates = new Updates(context);
    // Without a folder the object stays idle, with no version and revision 0.
    if (auto where = folder())
        updates->keep_checking(std::move(*where), pace, std::move(site));
    return updates;
}

void hand_over_later(std::filesystem::path folder, bool hidden, Site site, std::function<void(bool)> done) {
    auto work = [](std::filesystem::path folder, bool hidden, Site site) -> boost::asio::awaitable<bool> {
        co_return hand_over(folder, hidden, site);
    };
    // A task that failed and a hand-over that returned false both reach done as false.
    session::when_done(wemb_runtime::background(work(std::move(folder), hidden, std::move(site))),
                       [done = std::move(done)](auto outcome) { done(outcome && *outcome); });
}

} // namespace wemb::update
