#include "media-helper/transport.hpp"

#include <cerrno>
#include <cstring>
#include <expected>
#include <unistd.h>

namespace wemb_media {

namespace {
constexpr std::size_t kReadBuffer = 8192;
} // namespace

asio::awaitable<void> read_commands(int fd, wemb_runtime::BlockingPool &pool, CommandSender commands,
                                    EventSender events, wemb_runtime::OneshotSender<int> ended,
                                    std::function<void(int)> input_ended) {
    LineSplitter splitter;
    // The client can no longer be understood, or its commands no longer read: the call ends, and the
    // exit status and a trace say so.
    bool broken = false;
    // false once the loop has gone or the input is not UTF-8
    auto take = [&](std::string_view line) {
        auto outcome = read_line(line);
        if (outcome.end) {
            trace(events, *outcome.fault);
            broken = true;
            return false;
        }
        if (outcome.fault) {
            trace(events, *outcome.fault);
            return true;
        }
        return commands.send(std::move(*outcome.command));
    };
    const auto too_long = [&] {
        trace(events, "не понял: строка длиннее " + std::to_string(LineSplitter::kLongestLine >> 20) +
                          " МиБ, пропущена");
    };
    try {
        for (bool going = true; going;) {
            // The bytes read, none at the end of input, or the error a failed read gave.
            auto read = [fd]() -> std::expected<std::string, int> {
                std::string buffer(kReadBuffer, '\0');
                for (;;) {
                    const auto n = ::read(fd, buffer.data(), buffer.size());
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0)
                        return std::unexpected(errno);
                    buffer.resize(std::size_t(n));
                    return buffer;
                }
            };
            auto chunk = co_await pool.run(read);
            if (chunk && !*chunk) {
                // Not an end of input: the client's commands can no longer be read.
                trace(events, std::string("чтение команд: ") + std::strerror(chunk->error()));
                broken = true;
                break;
            }
            if (!chunk || (*chunk)->empty()) {
                if (auto last = splitter.finish(); last && !take(*last) && commands.is_closed())
                    co_return;
                break;
            }
            bool loop_gone = false;
            splitter.feed(
                **chunk,
                [&](std::string_view line) {
                    if (!going)
                        return;
                    if (!take(line)) {
                        going = false;
                        loop_gone = commands.is_closed();
                    }
                },
                too_long);
            if (loop_gone)
                co_return;
        }
    } catch (const std::exception &e) {
        trace(events, std::string("чтение команд: ") + e.what());
        broken = true;
    }
    if (input_ended)
        input_ended(broken ? 1 : 0);
    ended.send(broken ? 1 : 0);
    commands.send(Command(command::Quit{broken ? 1 : 0}));
}

asio::awaitable<void> write_events(int fd, wemb_runtime::BlockingPool &pool,
                                   wemb_runtime::Receiver<Event> events, wemb_runtime::WakeUp written) {
    for (;;) {
        auto event = co_await events.recv();
        if (!event) {
            written.notify();
            co_return;
        }
        if (event->is_null()) {
            written.notify();
            continue;
        }
        // Named before the co_await: GCC 12 destroys a capturing temporary there twice.
        auto write = [fd, line = event_line(*event)] {
            std::string_view rest = line;
            while (!rest.empty()) {
                const auto n = ::write(fd, rest.data(), rest.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                rest.remove_prefix(std::size_t(n));
            }
            return true;
        };
        auto wrote = co_await pool.run(std::move(write));
        if (!wrote || !*wrote) {
            written.notify(); // nothing more is written: a quit need not wait for it
            co_return;        // the receiver goes with this task: later events are dropped
        }
    }
}

} // namespace wemb_media
