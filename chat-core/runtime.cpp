#include "chat-core/runtime.hpp"

#include "base/log.hpp"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace wemb_core::runtime {

namespace {

// The core's workers are never stopped, so they may still hash or decrypt while the process exits:
// OpenSSL must keep its state until the very end instead of freeing it from its exit handler under
// them. This runs before main, ahead of any other use of OpenSSL, which is when the choice counts.
const bool crypto_kept_to_the_end = [] {
    return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}();

struct Core {
    // The pool is declared after the runtime so that it would go first; neither is ever destroyed.
    std::unique_ptr<wemb_runtime::Runtime> rt;
    std::shared_ptr<wemb_runtime::BlockingPool> blocking;
};

Core &core() {
    static Core *instance = [] {
        try {
            auto *c = new Core;
            c->rt = std::make_unique<wemb_runtime::Runtime>("core", 2);
            c->blocking = std::make_shared<wemb_runtime::BlockingPool>("core-io", 4);
            return c;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "the core's runtime did not start: %s\n", e.what());
            std::abort();
        }
    }();
    return *instance;
}

} // namespace

wemb_runtime::Runtime &runtime() {
    return *core().rt;
}

std::shared_ptr<wemb_runtime::BlockingPool> pool() {
    return core().blocking;
}

CoreError failed(const wemb_runtime::TaskFailure &failure) {
    std::string text = failure.kind == wemb_runtime::TaskFailure::Kind::Failed ? "a task panicked: "
                                                                               : "a task was cancelled: ";
    text += failure.what;
    wemb_base::logger("wemb_core::runtime")->error("{}", text);
    return CoreError{std::move(text)};
}

} // namespace wemb_core::runtime
