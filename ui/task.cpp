#include "ui/task.hpp"

#include <mutex>

#include <QMetaObject>
#include <QObject>

namespace wemb::ui {

namespace detail {
// The guard behind a lock, so that a post from another thread never meets a guard being deleted: a post
// queued before the drop is removed with the guard's posted events.
struct TaskLink {
    std::mutex mutex;
    QObject *guard = nullptr;
};
} // namespace detail

Task::Task() : link_(std::make_shared<detail::TaskLink>()) {
    link_->guard = new QObject;
}

Task::~Task() {
    drop();
}

Task::Task(Task &&other) noexcept : link_(std::move(other.link_)) {}

Task &Task::operator=(Task &&other) noexcept {
    if (this != &other) {
        drop();
        link_ = std::move(other.link_);
    }
    return *this;
}

bool Task::Poster::post(std::function<void()> fn) const {
    if (!link_)
        return false;
    std::lock_guard lock(link_->mutex);
    if (link_->guard == nullptr)
        return false;
    return QMetaObject::invokeMethod(link_->guard, std::move(fn), Qt::QueuedConnection);
}

Task::Poster Task::poster() const {
    Poster poster;
    poster.link_ = link_;
    return poster;
}

void Task::after(Millis delay, std::function<void()> fn) const {
    if (QObject *g = guard())
        clock().after(g, delay, std::move(fn));
}

bool Task::alive() const {
    return guard() != nullptr;
}

QObject *Task::guard() const {
    if (!link_)
        return nullptr;
    std::lock_guard lock(link_->mutex);
    return link_->guard;
}

void Task::drop() {
    if (!link_)
        return;
    QObject *guard = nullptr;
    {
        std::lock_guard lock(link_->mutex);
        guard = std::exchange(link_->guard, nullptr);
    }
    delete guard;
}

} // namespace wemb::ui
