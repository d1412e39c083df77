#pragma once

// The demo server: a whole chat world in memory, offered to the chat connection as its ticket
// source and connector. Each connect opens an in-memory link served by its own frame loop.

#include "demo/media.hpp"
#include "demo/operations/outcome.hpp"
#include "demo/options.hpp"
#include "demo/state.hpp"
#include "net/link.hpp"
#include "runtime/async_mutex.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace wemb_demo {

// The world as DemoServer's constructor builds it, before it is shared.
state::State make_world(const DemoOptions &options);

class DemoServer final : public wemb_net::demo::Link {
public:
    // Builds the world; never fails. Copies share the same world.
    explicit DemoServer(const DemoOptions &options);
    DemoServer(const DemoServer &) = default;
    DemoServer &operator=(const DemoServer &) = default;

    // A fixed address and the demo ticket; in the Error scenario a refusal with 403.
    boost::asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
    ticket() override;
    // A new in-memory link; the address is not used. Its frame loop runs on the caller's executor.
    boost::asio::awaitable<std::expected<wemb_net::transport::Link, wemb_net::error::NetError>>
    connect(boost::urls::url url) override;

    // Runs a later event as a detached task on `executor`.
    void schedule(operations::Effect effect, const boost::asio::any_io_executor &executor) const;

    // A copy of a stored media object (any case of its id) holding its bytes, or nothing.
    boost::asio::awaitable<std::optional<MediaObject>> fetch(std::string id) const override;
    // Stores a media object under its id (replacing an older one).
    boost::asio::awaitable<void> keep(std::string id, MediaObject object) const override;
    // Keeps a made sticker's PNG put at the path of an upload link: the sticker's file id, or why not.
    boost::asio::awaitable<std::expected<std::string, std::string>>
    keep_sticker(std::string path, std::string png) const override;

    // What the program hands in: a new server for each demo core.
    static wemb_net::demo::Maker maker();
    // The server behind a core's demo link; none for another link.
    static std::shared_ptr<DemoServer> of(const std::shared_ptr<wemb_net::demo::Link> &link);

    // Runs f on the world under its lock and gives f's result.
    template <class F>
    boost::asio::awaitable<std::invoke_result_t<F &, state::State &>> with_state(F f) const {
        auto guard = co_await shared_->mutex.lock();
        co_return f(shared_->state);
    }

private:
    struct Shared {
        wemb_runtime::AsyncMutex mutex;
        state::State state;
    };
    static boost::asio::awaitable<void> frame_loop(std::shared_ptr<Shared> shared, std::uint64_t number,
                                                   wemb_runtime::Receiver<wemb_net::transport::Bytes> in,
                                                   state::LinkSender out);
    static boost::asio::awaitable<void> run_effect(std::shared_ptr<Shared> shared, operations::Effect effect);
    static void schedule_on(const std::shared_ptr<Shared> &shared, operations::Effect effect,
                            const boost::asio::any_io_executor &executor);

    std::shared_ptr<Shared> shared_;
};

} // namespace wemb_demo
