#pragma once

// The two pipes: commands read from standard input a line at a time, events written to standard output
// a line at a time.

#include "media-helper/commands.hpp"
#include "media-helper/events.hpp"

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace wemb_media {

namespace asio = boost::asio;

using CommandSender = wemb_runtime::Sender<Command>;

// Cuts a byte stream into lines at LF; a line keeps no LF and no final CR.
class LineSplitter {
public:
    // Adds bytes; the complete lines among them go to `line`, in order.
    template <class F> void feed(std::string_view bytes, F &&line) {
        while (!bytes.empty()) {
            auto lf = bytes.find('\n');
            if (lf == std::string_view::npos) {
                pending_.append(bytes);
                return;
            }
            pending_.append(bytes.substr(0, lf));
            bytes.remove_prefix(lf + 1);
            if (!pending_.empty() && pending_.back() == '\r')
                pending_.pop_back();
            line(std::string_view(pending_));
            pending_.clear();
        }
    }
    // The bytes after the last LF, as a last line; nothing when there are none.
    std::optional<std::string> finish();

private:
    std::string pending_;
};

// What one line makes: a command, a fault to trace, or the end of input (bytes that are not UTF-8, with
// its fault).
struct LineOutcome {
    std::optional<Command> command;
    std::optional<std::string> fault;
    bool end = false;
};
LineOutcome read_line(std::string_view line);

// Reads standard input (fd) until it ends, then says so through `ended` with the exit status it asks
// for and sends quit.
asio::awaitable<void> read_commands(int fd, wemb_runtime::BlockingPool &pool, CommandSender commands,
                                    EventSender events, wemb_runtime::OneshotSender<int> ended);

// Writes every event to fd until the channel closes or a write fails.
asio::awaitable<void> write_events(int fd, wemb_runtime::BlockingPool &pool,
                                   wemb_runtime::Receiver<Event> events);

} // namespace wemb_media
