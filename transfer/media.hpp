// The media facade of a store: pictures by key, whole files and playable video through the media cache,
// saved copies, and the uploads of chat photos and stickers. Live over the account's media record, or
// Demo over a chat core whose server is the demo server. Every network step runs on the background
// runtime and every disk step on the media pool; the facade's operations only wait for them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "chat-core/core.hpp"
#include "store/media_cache.hpp"
#include "transfer/picture.hpp"
#include "transfer/server.hpp"

namespace wemb::media {

struct Live {
    std::shared_ptr<Server> server;
};
struct Demo {
    wemb_core::chat::ChatCore core;
};

class Media {
public:
    explicit Media(Live live) : variant_(std::move(live)) {}
    explicit Media(Demo demo) : variant_(std::move(demo)) {}

    // The encoded bytes of a picture by its key ("link:", "person:", "group:", "file:", a UUID,
    // "storyfile:", "story:", "sticker:", "preview:", "still:").
    asio::awaitable<Outcome<std::string>> photo(std::string key) const;

    // An object's bytes from the service, not through the cache.
    asio::awaitable<Outcome<std::string>> fetched(std::string key, std::string failure,
                                                  wemb::cache::Kind kind) const;
    // The object present in the cache and opened there; a download that is running is joined.
    asio::awaitable<Outcome<wemb::cache::Opened>> arrive(std::shared_ptr<wemb::cache::MediaCache> cache,
                                                         std::string key, std::string failure,
                                                         wemb::cache::Kind kind) const;
    // The object's whole bytes, through the cache where there is one.
    asio::awaitable<Outcome<std::string>> kept(std::string key, wemb::cache::Kind kind) const;
    asio::awaitable<Outcome<std::string>> file(std::string key, wemb::cache::Kind kind) const {
        return kept(std::move(key), kind);
    }
    // What the video player reads: the opened cache object, or the fetched bytes.
    asio::awaitable<Outcome<wemb::video::Input>> playable(std::string key, wemb::cache::Kind kind) const;
    // A copy at the target path; through the cache it is written beside the target first and moved
    // over it once whole.
    asio::awaitable<Outcome<void>> save(std::string key, std::filesystem::path target,
                                        wemb::cache::Kind kind) const;

    asio::awaitable<Outcome<void>> put_photo(std::string photo_id, std::int64_t conversation,
                                             std::string picture) const;
    asio::awaitable<Outcome<std::string>> put_sticker(std::string path, std::string picture) const;

    const Live *live() const { return std::get_if<Live>(&variant_); }
    const Demo *demo() const { return std::get_if<Demo>(&variant_); }

private:
    asio::awaitable<Outcome<std::string>> from_demo(std::string name, std::string failure) const;

    std::variant<Live, Demo> variant_;
};

// The sticker file id of a reference: exactly 32 hexadecimal digits, lower-cased.
std::optional<std::string> sticker_file_id(std::string_view reference);

// The part file a save writes before it moves onto the target: the extension becomes "wemb-part".
std::filesystem::path part_path(const std::filesystem::path &target);

// Writes the opened object to the target through a part file that is created anew (never an existing
// one) and renamed over the target once whole; true on success. Blocking.
bool save_opened(wemb::cache::Opened &opened, const std::filesystem::path &target);
// The same for bytes in memory. The one writer of saved files: the part file, and so the file, is the
// user's alone (0600).
bool save_bytes(std::string_view bytes, const std::filesystem::path &target);

} // namespace wemb::media

namespace wemb::stickers {

// A sticker reference's file id: exactly 32 hexadecimal digits, lower-cased.
inline std::optional<std::string> file_id(std::string_view reference) {
    return wemb::media::sticker_file_id(reference);
}

} // namespace wemb::stickers
