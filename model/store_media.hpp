// The store's media facade: where pictures and clips come from. A demo store reads the demo server's
// media through its core; an account's store goes through the account's media service, its storage
// links and its media cache, behind the same interface.
#pragma once

#include "model/store_core.hpp"
#include "store/media_cache.hpp"

#include <QString>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace wemb::media {
class Server;
}

namespace wemb::store {

// The media kinds of the media layer, in its order.
enum class MediaKind { Photo, Video, VideoMessage, Voice, File };

class Media {
public:
    virtual ~Media() = default;
    // True for the media service of an account, false for the demo's.
    virtual bool live() const = 0;
    // The encoded file of a picture id, or a short failure text; done runs once, on any thread.
    virtual void photo(std::string id, bridge::Done<std::expected<std::string, QString>> done) = 0;
    // The bytes of a clip's file, or a failure text.
    virtual void playable(std::string key, bridge::Done<std::expected<std::string, QString>> done) = 0;
    virtual void playable(std::string key, MediaKind kind,
                          bridge::Done<std::expected<std::string, QString>> done) {
        (void)kind;
        playable(std::move(key), std::move(done));
    }
    // A file's whole bytes, from the media cache where it is kept there, else downloaded.
    virtual void kept(std::string key, MediaKind kind,
                      bridge::Done<std::expected<std::string, QString>> done) = 0;
    // Whether files pass through a media cache on this computer.
    virtual bool cached() const { return false; }
    // That cache, for measuring and clearing it; none without one.
    virtual std::shared_ptr<cache::MediaCache> cache() const { return nullptr; }
    // With a media cache: the file is brought into the cache and copied from there to the target, through a
    // part file beside it that is renamed over it once whole.
    virtual void save(std::string key, MediaKind kind, std::filesystem::path target,
                      bridge::Done<std::expected<void, QString>> done) {
        (void)key, (void)kind, (void)target;
        done(std::unexpected(QString()));
    }
    // A file's bytes downloaded without the cache, or the failure text.
    virtual void fetched(std::string key, MediaKind kind, QString failure,
                         bridge::Done<std::expected<std::string, QString>> done) = 0;
    // Puts a sticker's PNG at the one-off upload path; yields the file id.
    virtual void put_sticker(std::string path, std::string png,
                             bridge::Done<std::expected<std::string, QString>> done) = 0;
    // Uploads a group or community photo under a fresh upload id.
    virtual void put_photo(std::string upload_id, std::int64_t chat, std::string jpeg,
                           bridge::Done<std::expected<void, QString>> done) = 0;
    // With a media cache: the user's size limit and days to keep (0 for none), then a trim soon.
    virtual void keep_within(std::uint64_t bytes, std::uint32_t days) {
        (void)bytes;
        (void)days;
    }
    // What the session allows: sealed uploads, and the media hosts that may be fetched from.
    virtual void session(bool sealed_uploads, const std::vector<std::string> &hosts) {
        (void)sealed_uploads;
        (void)hosts;
    }
};

// The demo server's media through a demo core.
std::shared_ptr<Media> demo_media(bridge::CoreHandle core);
// An account's media over its media service; every step runs on the background runtime and the media
// pool, and done is called from there.
std::shared_ptr<Media> live_media(std::shared_ptr<wemb::media::Server> server);

} // namespace wemb::store
