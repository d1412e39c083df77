// wemb-media: the call helper. Commands come one a line on standard input, events go one a line to
// standard output, and the process ends with status 0 after "quit" or the end of its input.

#include "media-helper/loop.hpp"
#include "media-helper/transport.hpp"
#include "media-helper/video.hpp"
#ifdef WEMB_MEDIA_TEST_HOOKS
#include "media-helper/test_hooks.hpp"
#endif

#include "room/loopback.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <thread>
#include <unistd.h>

namespace {

using namespace wemb_media;

[[noreturn]] void end_process(int status) {
    std::fflush(stderr);
    // Threads and tasks still running (a read of standard input among them) do not hold the exit back.
    ::_exit(status);
}

int run_helper() {
    // A client that closed its end of the pipe makes writes fail, not the process end.
    std::signal(SIGPIPE, SIG_IGN);
    remove_stale_blocks();

    std::unique_ptr<wemb_runtime::Runtime> runtime;
    std::unique_ptr<wemb_runtime::BlockingPool> pool;
    try {
        const auto threads = std::max(1u, std::thread::hardware_concurrency());
        runtime = std::make_unique<wemb_runtime::Runtime>("media", threads);
        pool = std::make_unique<wemb_runtime::BlockingPool>("media-io", 4);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Failed building the Runtime: %s\n", e.what());
        std::abort();
    }

    std::unique_ptr<wemb_room::RoomClient> rooms = wemb_room::loopback_client();
    std::unique_ptr<Devices> devices = desktop_devices();
#ifdef WEMB_MEDIA_TEST_HOOKS
    if (auto hooks = test_hooks_from_environment()) {
        rooms = std::move(hooks->rooms);
        devices = std::move(hooks->devices);
    }
#endif

    asio::io_context main_context(1);
    auto main_task = [&]() -> asio::awaitable<void> {
        auto [event_tx, event_rx] = wemb_runtime::unbounded<Event>();
        wemb_runtime::WakeUp written;
        wemb_runtime::spawn(runtime->executor(),
                            write_events(STDOUT_FILENO, *pool, std::move(event_rx), written));
        auto [command_tx, command_rx] = wemb_runtime::unbounded<Command>();
        auto [ended_tx, ended_rx] = wemb_runtime::oneshot<int>();
        auto end_by_itself = [](int status) {
            std::thread([status] {
                std::this_thread::sleep_for(kInputEndLimit);
                std::fprintf(stderr, "the loop did not end in time after the input ended\n");
                end_process(status);
            }).detach();
        };
        wemb_runtime::spawn(runtime->executor(), read_commands(STDIN_FILENO, *pool, std::move(command_tx),
                                                               event_tx, std::move(ended_tx), end_by_itself));
        Services services{*rooms, *devices, runtime->executor(), end_process, written};
        co_await command_loop(std::move(services), std::move(command_rx), std::move(event_tx),
                              std::move(ended_rx));
    };
    asio::co_spawn(main_context, main_task(), [](std::exception_ptr e) {
        if (e)
            std::rethrow_exception(e);
    });
    main_context.run();
    end_process(0);
}

} // namespace

int main() {
    return run_helper();
}
