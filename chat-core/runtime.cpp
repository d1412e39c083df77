#include "chat-core/runtime.hpp"

#include "base/log.hpp"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace wemb_core::runtime {

namespace {

// A process that ends without shutdown() (a test program, a crash record) leaves the core's workers
// running, so they may still hash or decrypt while the process exits: OpenSSL must keep its state until
// the very end instead of freeing it from its exit handler under them. This runs before main, ahead of
// any other use of OpenSSL, which is when the choice counts.
const bool crypto_kept_to_the_end = [] {
    return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}();

struct Core {
    std::unique_ptr<wemb_runtime::Runtime> rt;
    std::shared_ptr<wemb_runtime::BlockingPool> blocking;
};

std::mutex made_mutex;
Core *made = nullptr;
bool ended = false;

Core &core() {
    std::lock_guard lock(made_mutex);
    if (ended) {
        std::fprintf(stderr, "the core's runtime is used after its shutdown\n");
        std::abort();
    }
    if (!made) {
        try {
            auto c = std::make_unique<Core>();
            c->rt = std::make_unique<wemb_runtime::Runtime>("core", 2);
            c->blocking = std::make_shared<wemb_runtime::BlockingPool>("core-io", 4);
            made = c.release();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "the core's runtime did not start: %s\n", e.what());
            std::abort();
        }
    }
    return *made;
}

} // namespace

wemb_runtime::Runtime &runtime() {
    return *core().rt;
}

std::shared_ptr<wemb_runtime::BlockingPool> pool() {
    return core().blocking;
}

void shutdown() {
    Core *running = nullptr;
    {
        std::lock_guard lock(made_mutex);
        running = made;
    }
    // No task resumes from here on; a step under way still reaches the runtime and the pool until it
    // ends, so both stay until the workers have stopped.
    if (running)
        running->rt->join();
    std::unique_ptr<Core> c;
    {
        std::lock_guard lock(made_mutex);
        ended = true;
        c.reset(std::exchange(made, nullptr));
    }
    if (!c)
        return;
    // The pool then finishes the work it holds, whose results only queue on the stopped runtime, and the
    // runtime's end drops them.
    c->blocking.reset();
    c->rt.reset();
}

CoreError failed(const wemb_runtime::TaskFailure &failure) {
    std::string text = failure.kind == wemb_runtime::TaskFailure::Kind::Failed ? "a task panicked: "
                                                                               : "a task was cancelled: ";
    text += failure.what;
    wemb_base::logger("wemb_core::runtime")->error("{}", text);
    return CoreError{std::move(text)};
}

} // namespace wemb_core::runtime
