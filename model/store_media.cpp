/*
 * Serves the store's media requests from either a demo core or an account's media service. A
 * request becomes a coroutine of the media facade, which settle starts on the background runtime,
 * and its outcome comes back through done as a value or a failure text. The demo side can also ask
 * its core directly for an object by name. Callbacks may arrive on another thread, so the receiver
 * has to return to its own. Pending steps hold what they need by value or shared ownership, and
 * none refers back to the media object.
 */
#include "model/store_media.hpp"

#include "runtime/background.hpp"
#include "transfer/media.hpp"
#include "ui-tools/text.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace wemb::store {

namespace {

namespace asio = boost::asio;

using Facade = ::wemb::media::Media;

::wemb::cache::Kind cache_kind(MediaKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a kind added later. File leaves the switch for the last return, which also takes a value
    // outside the enum.
    switch (kind) {
    case MediaKind::Photo:
        return ::wemb::cache::Kind::Photo;
    case MediaKind::Video:
        return ::wemb::cache::Kind::Video;
    case MediaKind::VideoMessage:
        return ::wemb::cache::Kind::Circle;
    case MediaKind::Voice:
        return ::wemb::cache::Kind::Voice;
    case MediaKind::File:
        break;
    }
    return ::wemb::cache::Kind::File;
}

QString failure_of(MediaKind kind) {
    return kind == MediaKind::Photo ? text::tr("Не удалось загрузить фото")
                                    : text::tr("Не удалось скачать файл");
}

// Runs one operation of the facade on the background runtime and hands its outcome to done. The
// facade's operations refer to it, so the step keeps it alive; a step that throws still answers, with
// the fallback text.
template <class T>
void settle(std::shared_ptr<const Facade> facade, asio::awaitable<::wemb::media::Outcome<T>> operation,
            QString fallback, bridge::Done<std::expected<T, QString>> done) {
    // Captures nothing and takes everything by value: parameters are moved into the coroutine
    // frame and live until it ends, while captures would sit in this local closure, gone once
    // settle returns.
    auto body = [](std::shared_ptr<const Facade>, asio::awaitable<::wemb::media::Outcome<T>> operation,
                   QString fallback, bridge::Done<std::expected<T, QString>> done) -> asio::awaitable<void> {
        // Filled inside the try but answered after it, so an exception from the callback is not
        // taken for a failed step, which would call done a second time.
        std::optional<::wemb::media::Outcome<T>> outcome;
        try {
            outcome.emplace(co_await std::move(operation));
        } catch (const std::exception &e) {
            spdlog::error("a media step failed: {}", e.what());
        }
        if (!outcome) {
            done(std::unexpected(std::move(fallback)));
        } else if (!*outcome) {
            const auto &why = outcome->error();
            // An error without text takes the fallback too, so the answer is blank only if the
            // caller's fallback was.
            done(std::unexpected(why.empty() ? std::move(fallback) : QString::fromStdString(why)));
        } else if constexpr (std::is_void_v<T>) {
            done({});
        } else {
            done(std::move(**outcome));
        }
    };
    // Returns at once. The operation has not run before this point, as an asio awaitable starts
    // only when awaited; done is called later from the coroutine.
    asio::co_spawn(wemb_runtime::background_runtime().executor(),
                   body(std::move(facade), std::move(operation), std::move(fallback), std::move(done)),
                   asio::detached);
}

// Media of a demo store. The methods not overridden keep the base behaviour: no cache, a save that
// fails with an empty text, and limits and session settings that are ignored.
class DemoMedia final : public Media {
public:
    explicit DemoMedia(bridge::CoreHandle core) : core_(std::move(core)) {
        // Without a real core behind the handle facade_ stays null, which photo checks before
        // using it.
        if (auto real = core_->real())
            facade_ = std::make_shared<const Facade>(::wemb::media::Demo{std::move(*real)});
    }
    bool live() const override { return false; }
    // Keyed pictures (people's faces, group pictures, stories, stickers) are resolved by the media
    // facade as for a live account; anything else is a demo object by its name.
    void photo(std::string id, bridge::Done<std::expected<std::string, QString>> done) override {
        const QString failure = text::tr("Не удалось загрузить фото");
        if (!facade_) {
            fetch(std::move(id), failure, std::move(done));
            return;
        }
        // When the facade can't resolve the id, the same id is asked for as a demo object, and
        // only a failure of that second try reaches the caller. It captures the core, not this, so
        // the DemoMedia may be destroyed meanwhile.
        auto by_name = [core = core_, id, failure,
                        done = std::move(done)](std::expected<std::string, QString> got) {
            if (got)
                done(std::move(got));
            else
                fetch(core, id, failure, done);
        };
        // T is named explicitly because by_name is a lambda, from which the compiler can't deduce
        // the std::function parameter.
        settle<std::string>(facade_, facade_->photo(id), failure, std::move(by_name));
    }
    void playable(std::string key, bridge::Done<std::expected<std::string, QString>> done) override {
        fetch(std::move(key), text::tr("Не удалось скачать файл"), std::move(done));
    }
    void kept(std::string key, MediaKind kind,
              bridge::Done<std::expected<std::string, QString>> done) override {
        fetch(std::move(key),
              kind == MediaKind::Photo ? text::tr("Не удалось загрузить фото")
                                       : text::tr("Не удалось скачать файл"),
              std::move(done));
    }
    void fetched(std::string key, MediaKind, QString failure,
                 bridge::Done<std::expected<std::string, QString>> done) override {
        fetch(std::move(key), std::move(failure), std::move(done));
    }
    // The demo server keeps a made sticker as it keeps photos, and says why when it does not.
    void put_sticker(std::string path, std::string png,
                     bridge::Done<std::expected<std::string, QString>> done) override {
        core_->demo_put_sticker(std::move(path), std::move(png), [done = std::move(done)](auto kept) {
            if (kept)
                done(std::move(*kept));
            else
                done(std::unexpected(QString::fromStdString(kept.error().text())));
        });
    }
    void put_photo(std::string upload_id, std::int64_t, std::string jpeg,
                   bridge::Done<std::expected<void, QString>> done) override {
        core_->demo_put_photo(std::move(upload_id), std::move(jpeg), [done = std::move(done)](auto kept) {
            if (kept)
                done({});
            else
                done(std::unexpected(QString::fromStdString(kept.error().text())));
        });
    }

private:
    void fetch(std::string id, QString failure, bridge::Done<std::expected<std::string, QString>> done) {
        fetch(core_, std::move(id), std::move(failure), std::move(done));
    }
    static void fetch(const bridge::CoreHandle &core, std::string id, QString failure,
                      bridge::Done<std::expected<std::string, QString>> done) {
        core->demo_media(std::move(id), [failure, done = std::move(done)](auto outcome) {
            // Two layers are checked: the request may fail, or succeed without an object of that
            // id. Both give the caller's text, and the core's own error is dropped.
            if (outcome && *outcome)
                done(std::move(**outcome));
            else
                done(std::unexpected(failure));
        });
    }
    bridge::CoreHandle core_;
    std::shared_ptr<const Facade> facade_;
};

// Media of an account. The cache and the session settings are reached directly through server_,
// while transfers go through facade_, built over the same server.
class LiveMedia final : public Media {
public:
    explicit LiveMedia(std::shared_ptr<::wemb::media::Server> server)
        : server_(server), facade_(std::make_shared<const Facade>(::wemb::media::Live{std::move(server)})) {}

    bool live() const override { return true; }
    void photo(std::string id, bridge::Done<std::expected<std::string, QString>> done) override {
        settle(facade_, facade_->photo(std::move(id)), text::tr("Не удалось загрузить фото"),
               std::move(done));
    }
    // Looping circles.
    void playable(std::string key, bridge::Done<std::expected<std::string, QString>> done) override {
        playable(std::move(key), MediaKind::VideoMessage, std::move(done));
    }
    // The clip player takes whole bytes: they come through the cache like any kept file.
    void playable(std::string key, MediaKind kind,
                  bridge::Done<std::expected<std::string, QString>> done) override {
        kept(std::move(key), kind, std::move(done));
    }
    void kept(std::string key, MediaKind kind,
              bridge::Done<std::expected<std::string, QString>> done) override {
        settle(facade_, facade_->kept(std::move(key), cache_kind(kind)), failure_of(kind), std::move(done));
    }
    bool cached() const override { return server_->cache() != nullptr; }
    std::shared_ptr<cache::MediaCache> cache() const override { return server_->cache(); }
    void save(std::string key, MediaKind kind, std::filesystem::path target,
              bridge::Done<std::expected<void, QString>> done) override {
        settle(facade_, facade_->save(std::move(key), std::move(target), cache_kind(kind)),
               text::tr("Не удалось сохранить файл"), std::move(done));
    }
    void fetched(std::string key, MediaKind kind, QString failure,
                 bridge::Done<std::expected<std::string, QString>> done) override {
        // Built before the settle call because failure is used twice: C++ leaves the order within
        // one argument list open, so the move could come before toStdString and leave it an
        // emptied text.
        auto operation = facade_->fetched(std::move(key), failure.toStdString(), cache_kind(kind));
        settle(facade_, std::move(operation), std::move(failure), std::move(done));
    }
    void put_sticker(std::string path, std::string png,
                     bridge::Done<std::expected<std::string, QString>> done) override {
        settle(facade_, facade_->put_sticker(std::move(path), std::move(png)),
               text::tr("Не удалось загрузить стикер"), std::move(done));
    }
    void put_photo(std::string upload_id, std::int64_t chat, std::string jpeg,
                   bridge::Done<std::expected<void, QString>> done) override {
        settle(facade_, facade_->put_photo(std::move(upload_id), chat, std::move(jpeg)),
               text::tr("Не удалось загрузить фото"), std::move(done));
    }
    void keep_within(std::uint64_t bytes, std::uint32_t days) override {
        // Both limits are set before the trim is asked for, so that it works to the new values.
        // Without a cache the settings are dropped, not remembered here.
        if (const auto &cache = server_->cache()) {
            cache->set_size_limit(bytes);
            cache->set_keep_days(days);
            cache->trim_soon();
        }
    }
    void session(bool sealed_uploads, const std::vector<std::string> &hosts) override {
        server_->set_encrypted(sealed_uploads);
        server_->set_hosts(hosts);
    }

private:
    // Must stay declared before facade_: members are initialised in declaration order, and the
    // constructor copies the pointer here before moving it into the facade. In the other order
    // this one would be null.
    std::shared_ptr<::wemb::media::Server> server_;
    std::shared_ptr<const Facade> facade_;
};

} // namespace

std::shared_ptr<Media> demo_media(bridge::CoreHandle core) {
    return std::make_shared<DemoMedia>(std::move(core));
}
std::shared_ptr<Media> live_media(std::shared_ptr<::wemb::media::Server> server) {
    return std::make_shared<LiveMedia>(std::move(server));
}

} // namespace wemb::store
