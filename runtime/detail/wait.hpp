#pragma once

// Readiness waits shared by every channel of this module.
//
// A channel keeps its data behind its own mutex and a list of waiting operations. A waiting operation
// only learns that the channel may be ready; the waiter then takes from the channel itself. Nothing is
// ever handed to a waiter that might be cancelled, so a cancelled wait loses no message.
//
// Pending operations are also registered with a service of the waiter's execution context, so that a
// context that shuts down destroys them (and the coroutine frames they hold), as it does its own.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/append.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/system/error_code.hpp>

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace wemb_runtime {
namespace asio = boost::asio;
}

namespace wemb_runtime::detail {

class WaitOp;
class WaitRegistry;

// Base of every shared channel state: the mutex that guards it and its wait lists.
class Waitable {
public:
    std::mutex mutex;
};

// Operations waiting for one condition of a Waitable; guarded by the Waitable's mutex.
class WaitList {
public:
    WaitList() = default;
    WaitList(const WaitList &) = delete;
    WaitList &operator=(const WaitList &) = delete;
    ~WaitList();

    void add(std::shared_ptr<WaitOp> op) { ops_.push_back(std::move(op)); }
    bool remove(const WaitOp *op);
    bool empty() const { return ops_.empty(); }
    // Moves every waiter out; complete them with Wakeups once the mutex is released.
    std::vector<std::shared_ptr<WaitOp>> take_all() { return std::exchange(ops_, {}); }

private:
    std::vector<std::shared_ptr<WaitOp>> ops_;
};

// One pending wait.
class WaitOp {
public:
    // The type-erased completion handler.
    struct Box {
        virtual ~Box() = default;
        virtual void post(boost::system::error_code ec) = 0;
    };

    std::shared_ptr<WaitRegistry> registry;
    std::weak_ptr<Waitable> owner;
    WaitList *list = nullptr;
    std::unique_ptr<Box> box;                           // guarded by the registry's mutex
    std::list<std::shared_ptr<WaitOp>>::iterator where; // its entry in the registry
};

// Pending waits of one execution context. Whoever takes an operation's box first completes it.
class WaitRegistry {
public:
    // False once the context is shutting down.
    bool add(const std::shared_ptr<WaitOp> &op);
    // Posts the handler unless it was already completed or the context shut down.
    void complete(WaitOp &op, boost::system::error_code ec);
    // Destroys every pending handler; later completions are ignored.
    void shutdown();

private:
    std::mutex mutex_;
    bool shut_down_ = false;
    std::list<std::shared_ptr<WaitOp>> ops_;
};

class WaitService : public asio::execution_context::service {
public:
    static asio::execution_context::id id;
    explicit WaitService(asio::execution_context &ctx);
    ~WaitService() override;
    const std::shared_ptr<WaitRegistry> &registry() const { return registry_; }

private:
    void shutdown() override;
    std::shared_ptr<WaitRegistry> registry_;
};

// Completes the collected waiters when it goes out of scope: declare it before the lock.
class Wakeups {
public:
    Wakeups() = default;
    Wakeups(const Wakeups &) = delete;
    Wakeups &operator=(const Wakeups &) = delete;
    ~Wakeups();
    void take(WaitList &list);

private:
    std::vector<std::shared_ptr<WaitOp>> ops_;
};

template <class Handler> class BoxImpl final : public WaitOp::Box {
public:
    explicit BoxImpl(Handler handler)
        : work_(asio::prefer(asio::get_associated_executor(handler),
                             asio::execution::outstanding_work.tracked)),
          handler_(std::move(handler)) {}

    void post(boost::system::error_code ec) override {
        auto ex = asio::get_associated_executor(*handler_);
        asio::post(ex, asio::append(std::move(*handler_), ec));
        handler_.reset();
        work_.reset();
    }

private:
    using Work = std::decay_t<decltype(asio::prefer(std::declval<asio::associated_executor_t<Handler>>(),
                                                    asio::execution::outstanding_work.tracked))>;
    std::optional<Work> work_;
    std::optional<Handler> handler_;
};

// Installed in the waiter's cancellation slot; harmless once the wait has completed.
class CancelWait {
public:
    explicit CancelWait(std::weak_ptr<WaitOp> op) : op_(std::move(op)) {}
    void operator()(asio::cancellation_type_t type);

private:
    std::weak_ptr<WaitOp> op_;
};

// Waits until ready() (called under owner's mutex) holds; completes with success, or with
// operation_aborted when the wait is cancelled. Spurious completions are possible: re-check.
template <class Token, class Ready>
auto async_wait(std::shared_ptr<Waitable> owner, WaitList &list, Ready ready, Token &&token) {
    return asio::async_initiate<Token, void(boost::system::error_code)>(
        [](auto handler, std::shared_ptr<Waitable> owner, WaitList *list, Ready ready) {
            using H = decltype(handler);
            auto ex = asio::get_associated_executor(handler);
            auto &ctx = asio::query(ex, asio::execution::context);
            auto op = std::make_shared<WaitOp>();
            op->registry = asio::use_service<WaitService>(ctx).registry();
            op->owner = owner;
            op->list = list;
            auto slot = asio::get_associated_cancellation_slot(handler);
            op->box = std::make_unique<BoxImpl<H>>(std::move(handler));
            if (!op->registry->add(op))
                return;
            if (slot.is_connected())
                slot.template emplace<CancelWait>(op);
            {
                std::lock_guard lock(owner->mutex);
                if (!ready()) {
                    list->add(op);
                    return;
                }
            }
            op->registry->complete(*op, {});
        },
        token, std::move(owner), &list, std::move(ready));
}

} // namespace wemb_runtime::detail
