#pragma once

// The two pipes: commands read from standard input a line at a time, events written to standard output
// a line at a time.

#include "media-helper/commands.hpp"
#include "media-helper/events.hpp"
#include "media-helper/lines.hpp"

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"

#include <boost/asio/awaitable.hpp>

#include <functional>

namespace wemb_media {

namespace asio = boost::asio;

using CommandSender = wemb_runtime::Sender<Command>;

// Reads standard input (fd) until it ends, then says so through `input_ended` (at once, from the
// reader's thread) and `ended` with the exit status it asks for, and sends quit.
asio::awaitable<void> read_commands(int fd, wemb_runtime::BlockingPool &pool, CommandSender commands,
                                    EventSender events, wemb_runtime::OneshotSender<int> ended,
                                    std::function<void(int)> input_ended = {});

// Writes every event to fd until the channel closes or a write fails. A null event is a mark, not
// written: `written` is told once every event before it is.
asio::awaitable<void> write_events(int fd, wemb_runtime::BlockingPool &pool,
                                   wemb_runtime::Receiver<Event> events, wemb_runtime::WakeUp written = {});

} // namespace wemb_media
