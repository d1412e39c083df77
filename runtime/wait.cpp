/*
 * Posts the handler of a queued wait at most once, whether a wake, a cancellation, the death of
 * the waited-on state or the context's shutdown gets there first. An operation sits in two places:
 * its state's WaitList, under that state's mutex, and a WaitRegistry, under the registry's own.
 * Leaving the list settles wake against cancellation; moving the box out settles who may still
 * post.
 */
#include "runtime/detail/wait.hpp"

#include <algorithm>

namespace wemb_runtime::detail {

WaitList::~WaitList() {
    // A state that dies with waiters still queued lets them go rather than strand their coroutines.
    for (auto &op : ops_)
        op->registry->complete(*op, asio::error::operation_aborted);
}

bool WaitList::remove(const WaitOp *op) {
    auto it = std::find_if(ops_.begin(), ops_.end(), [op](const auto &p) { return p.get() == op; });
    if (it == ops_.end())
        return false;
    ops_.erase(it);
    return true;
}

bool WaitRegistry::add(const std::shared_ptr<WaitOp> &op) {
    std::lock_guard lock(mutex_);
    if (shut_down_)
        return false;
    op->where = ops_.insert(ops_.end(), op);
    return true;
}

void WaitRegistry::complete(WaitOp &op, boost::system::error_code ec) {
    std::unique_ptr<WaitOp::Box> box;
    std::shared_ptr<WaitOp> entry;
    std::lock_guard lock(mutex_);
    // No box means the wait was completed or shutdown took it; op.where must not be erased then.
    if (!op.box)
        return;
    box = std::move(op.box);
    // Holds the operation past the erase; declared before the lock, it is released after it.
    entry = std::move(*op.where);
    ops_.erase(op.where);
    // Posting under the lock keeps the context alive: its shutdown waits for this mutex.
    box->post(ec);
    box.reset();
}

void WaitRegistry::shutdown() {
    std::list<std::shared_ptr<WaitOp>> ops;
    std::vector<std::unique_ptr<WaitOp::Box>> boxes;
    {
        std::lock_guard lock(mutex_);
        shut_down_ = true;
        ops.swap(ops_);
        for (auto &op : ops)
            boxes.push_back(std::move(op->box));
    }
    // The registry's mutex is free again here, so it is never held while an owner's mutex is
    // taken.
    for (auto &op : ops) {
        if (auto owner = op->owner.lock()) {
            std::lock_guard lock(owner->mutex);
            op->list->remove(op.get());
        }
    }
    // Handlers die outside every lock: a coroutine frame going away may touch other channels.
    boxes.clear();
}

asio::execution_context::id WaitService::id;

WaitService::WaitService(asio::execution_context &ctx)
    : asio::execution_context::service(ctx), registry_(std::make_shared<WaitRegistry>()) {}

WaitService::~WaitService() = default;

void WaitService::shutdown() {
    registry_->shutdown();
}

Wakeups::~Wakeups() {
    for (auto &op : ops_)
        op->registry->complete(*op, {});
}

void Wakeups::take(WaitList &list) {
    auto ops = list.take_all();
    if (ops_.empty())
        ops_ = std::move(ops);
    else
        std::move(ops.begin(), ops.end(), std::back_inserter(ops_));
}

void CancelWait::operator()(asio::cancellation_type_t type) {
    if (type == asio::cancellation_type::none)
        return;
    auto op = op_.lock();
    if (!op)
        return;
    bool removed = false;
    if (auto owner = op->owner.lock()) {
        std::lock_guard lock(owner->mutex);
        removed = op->list->remove(op.get());
    }
    // Not removed means a wake or shutdown took the operation first, and its outcome stands.
    if (removed)
        op->registry->complete(*op, asio::error::operation_aborted);
}

} // namespace wemb_runtime::detail
