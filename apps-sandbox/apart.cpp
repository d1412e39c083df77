#include "apps-sandbox/apart.hpp"

#include <utility>

namespace wemb::apps {

wemb_runtime::BlockingPool &reading_thread() {
    static wemb_runtime::BlockingPool pool("apps-read", 1);
    return pool;
}

boost::asio::awaitable<std::optional<Json>> read_json_apart(std::string text, int levels) {
    if (text.size() <= kReadHere)
        co_return read_json(text, levels);
    // Named, not a temporary of the co_await: GCC 12 destroys such a temporary twice.
    auto reading = [text = std::move(text), levels] { return read_json(text, levels); };
    auto read = co_await apart(std::move(reading));
    co_return read ? std::move(*read) : std::nullopt;
}

} // namespace wemb::apps
