// The store's media facade: where pictures and clips come from. A demo store reads the demo server's
// media through its core; an account's store takes the media service's facade (made by the media
// transfer layer) through the same interface.
#pragma once

#include "model/store_core.hpp"

#include <QString>

#include <expected>
#include <memory>
#include <string>

namespace wemb::store {

class Media {
public:
    virtual ~Media() = default;
    // True for the media service of an account, false for the demo's.
    virtual bool live() const = 0;
    // The encoded file of a picture id, or a short failure text; done runs once, on any thread.
    virtual void photo(std::string id, bridge::Done<std::expected<std::string, QString>> done) = 0;
    // The bytes of a clip's file, or a failure text.
    virtual void playable(std::string key, bridge::Done<std::expected<std::string, QString>> done) = 0;
    // What the session allows: sealed uploads, and the media hosts that may be fetched from.
    virtual void session(bool sealed_uploads, const std::vector<std::string> &hosts) {
        (void)sealed_uploads;
        (void)hosts;
    }
};

// The demo server's media through a demo core.
std::shared_ptr<Media> demo_media(bridge::CoreHandle core);
// An account's media until the media transfer layer provides its facade: it knows it is live and
// fetches nothing.
std::shared_ptr<Media> live_media(bridge::CoreHandle core);

} // namespace wemb::store
