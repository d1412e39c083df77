#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace wemb_store {

// A value behind a mutex that is marked poisoned, for good, when code holding the lock is ended by an
// exception (or says so with poison()). Holders decide what a poisoned value means to them.
template <class T> class Guarded {
public:
    template <class... Args> explicit Guarded(Args &&...args) : value_(std::forward<Args>(args)...) {}
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    class Lock {
    public:
        explicit Lock(Guarded &owner)
            : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
        ~Lock() {
            if (std::uncaught_exceptions() > exceptions_)
                poison();
        }

        bool poisoned() const { return owner_.poisoned_.load(); }
        void poison() { owner_.poisoned_.store(true); }
        T &operator*() { return owner_.value_; }
        T *operator->() { return &owner_.value_; }

    private:
        Guarded &owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Lock lock() { return Lock(*this); }
    bool poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

} // namespace wemb_store
