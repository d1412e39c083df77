#pragma once

// Making a sticker: the upload place from the chat server, the PNG put at the media endpoint (or,
// with the demo server, into its store), then the save into a new set or one of the reader's own.

#include "http/client.hpp"
#include "net/client.hpp"
#include "net/demo.hpp"

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace wemb_core::stickers {

struct NewSet {
    std::string title;
};
struct OwnSet {
    std::string set;
};
using Target = std::variant<NewSet, OwnSet>;

// The media endpoint: its base address (no trailing "/") and the HTTP client that reaches it.
struct MediaEndpoint {
    std::shared_ptr<wemb_http::Http> http;
    std::string base;
};
// Where the picture goes: the media endpoint, or the demo server's store.
using PictureStore = std::variant<MediaEndpoint, std::shared_ptr<wemb_net::demo::Link>>;

// The title of the set that got the sticker, or the text to show.
boost::asio::awaitable<std::expected<std::string, std::string>> make(wemb_net::client::ChatClient chat,
                                                                     PictureStore store, std::string png,
                                                                     std::vector<std::string> emoji,
                                                                     Target target);

} // namespace wemb_core::stickers
