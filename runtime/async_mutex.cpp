#include "runtime/async_mutex.hpp"

namespace wemb_runtime {

asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock() {
    std::optional<OneshotReceiver<Guard>> wait;
    {
        std::lock_guard lock(mutex_);
        if (!locked_) {
            locked_ = true;
            co_return Guard(this);
        }
        auto [tx, rx] = oneshot<Guard>();
        waiters_.push_back(std::move(tx));
        wait.emplace(std::move(rx));
    }
    // A waiter that is destroyed before it resumes drops the handed-over guard, which passes the
    // permit on, so an abandoned wait never keeps the mutex locked.
    auto handed = co_await wait->recv();
    if (!handed)
        throw std::logic_error("the mutex went away while a task waited for it");
    co_return std::move(*handed);
}

} // namespace wemb_runtime
