#pragma once

// The in-process demo server as the chat core reaches it, without naming it: the connection and its
// tickets, the media objects it keeps by id, and the pacing its world is made with. The program hands in
// the maker; each demo core gets a server of its own.

#include "net/link.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb_net::demo {

enum class Scenario { Normal = 0, Empty = 1, Error = 2 };

// "empty" and "error" name their scenarios; any other word is the normal world.
inline Scenario scenario_from_word(std::string_view word) {
    if (word == "empty")
        return Scenario::Empty;
    if (word == "error")
        return Scenario::Error;
    return Scenario::Normal;
}

// How a demo server is made.
struct Options {
    // A fixed demo time in Unix seconds; none: the real clock.
    std::optional<std::uint32_t> clock;
    std::chrono::nanoseconds answer_delay{};
    std::chrono::nanoseconds read_delay{};
    std::chrono::nanoseconds reply_delay{};
    bool with_group = true;
    bool with_calls = true;
    Scenario scenario = Scenario::Normal;
    // The reader's words for a Russian text the server makes for them (a new community's first channel,
    // the built-in sticker set's title); none keeps the Russian. Called on the server's threads.
    std::function<std::string(std::string_view russian)> words;
};

// One media object the server keeps: the whole file and what a message shows of it.
struct MediaObject {
    // Its bytes; empty for a file built into the program, which `builtin` shows in place and which is
    // read only when served (a fetched copy holds its bytes).
    std::string bytes;
    std::string mime;
    std::optional<std::string> name;
    std::string kind; // "photo", "video", "video_circle", ...
    std::vector<std::uint32_t> waveform;
    std::optional<double> duration;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::string_view builtin{};

    std::string_view content() const { return bytes.empty() ? builtin : std::string_view(bytes); }
};

class Link : public transport::TicketSource, public transport::Connector {
public:
    // A copy of a kept object (any case of its id), or nothing.
    virtual boost::asio::awaitable<std::optional<MediaObject>> fetch(std::string id) const = 0;
    // Keeps an object under its id (replacing an older one).
    virtual boost::asio::awaitable<void> keep(std::string id, MediaObject object) const = 0;
    // Keeps a made sticker's PNG at the path of its upload link: the file's id, else why it was refused.
    virtual boost::asio::awaitable<std::expected<std::string, std::string>>
    keep_sticker(std::string path, std::string png) const = 0;
};

// Makes the server of one demo core.
using Maker = std::function<std::shared_ptr<Link>(const Options &options)>;

} // namespace wemb_net::demo
