#pragma once

// A function handed to another thread through a queue that ThreadSanitizer cannot see into: Qt's event
// queue and thread pool lock with bare futexes inside libQt6Core, which is not instrumented, so without
// this every result posted to the UI thread or work started on the pool looks unordered. The wrapper
// tells the sanitizer that what the handing thread did before it was made (or moved into the queue's
// storage) happens before it runs, and what the call did happens before it goes. In any other build
// it is the function alone.

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace wemb_base {

template <class F> class Handed {
public:
    explicit Handed(F fn) : fn_(std::move(fn)) { hand(); }
    Handed(Handed &&other) : fn_(std::move(other.fn_)) { hand(); }
    Handed(const Handed &other) requires std::is_copy_constructible_v<F> : fn_(other.fn_) { hand(); }
    Handed &operator=(const Handed &) = delete;
    ~Handed() { take(); }

    // Released again after the call: the queue may destroy the function on the handing thread, once
    // both have let go of it (Qt's queued call is counted by both).
    decltype(auto) operator()() {
        take();
        const Back back{*this};
        return fn_();
    }

private:
    // Keyed by the wrapper's own address: the queue moves it into its storage last, and the receiving
    // thread calls or destroys it there.
    void hand() const {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(const_cast<Handed *>(this));
#endif
    }
    void take() const {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(const_cast<Handed *>(this));
#endif
    }

    struct Back {
        const Handed &handed;
        ~Back() { handed.hand(); }
    };

    F fn_;
};

template <class F> Handed<std::decay_t<F>> handed(F &&fn) {
    return Handed<std::decay_t<F>>(std::forward<F>(fn));
}

} // namespace wemb_base
