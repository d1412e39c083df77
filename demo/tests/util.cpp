#include "demo/tests/util.hpp"

// The coroutines live here: g++ compiles an inline coroutine in every unit that includes it.

namespace wemb_demo::testing {

// The next item of a link, or nothing within the time limit.
asio::awaitable<std::optional<Incoming>> next_item(wemb_net::transport::Link &link,
                                                   std::chrono::milliseconds limit) {
    auto r = co_await wemb_runtime::with_timeout(link.incoming.recv(), limit);
    if (!r)
        co_return std::nullopt;
    co_return std::move(*r);
}

// The next server frame of a link; fails the test on anything else.
asio::awaitable<std::optional<v1::ServerFrame>> next_frame(wemb_net::transport::Link &link,
                                                           std::chrono::milliseconds limit) {
    auto item = co_await next_item(link, limit);
    if (!item) {
        ADD_FAILURE() << "no item from the link";
        co_return std::nullopt;
    }
    const auto *frame = std::get_if<Incoming::Frame>(&item->value);
    if (!frame) {
        ADD_FAILURE() << "a close item where a frame was expected";
        co_return std::nullopt;
    }
    auto decoded = wemb_proto::decode<v1::ServerFrame>(frame->bytes);
    if (!decoded) {
        ADD_FAILURE() << decoded.error().text();
        co_return std::nullopt;
    }
    co_return std::move(*decoded);
}

} // namespace wemb_demo::testing
