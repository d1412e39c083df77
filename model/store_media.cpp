#include "model/store_media.hpp"

#include "model/store_text.hpp"

namespace wemb::store {

namespace {

class DemoMedia final : public Media {
public:
    explicit DemoMedia(bridge::CoreHandle core) : core_(std::move(core)) {}
    bool live() const override { return false; }
    void photo(std::string id, bridge::Done<std::expected<std::string, QString>> done) override {
        fetch(std::move(id), text::tr("Не удалось загрузить фото"), std::move(done));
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
    // The demo server takes no sticker uploads.
    void put_sticker(std::string, std::string,
                     bridge::Done<std::expected<std::string, QString>> done) override {
        done(std::unexpected(text::tr("Не удалось загрузить стикер")));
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
        core_->demo_media(std::move(id), [failure, done = std::move(done)](auto outcome) {
            if (outcome && *outcome)
                done(std::move(**outcome));
            else
                done(std::unexpected(failure));
        });
    }
    bridge::CoreHandle core_;
};

class PendingLiveMedia final : public Media {
public:
    bool live() const override { return true; }
    void photo(std::string, bridge::Done<std::expected<std::string, QString>> done) override {
        done(std::unexpected(text::tr("Не удалось загрузить фото")));
    }
    void playable(std::string, bridge::Done<std::expected<std::string, QString>> done) override {
        done(std::unexpected(text::tr("Не удалось скачать файл")));
    }
    void kept(std::string, MediaKind kind, bridge::Done<std::expected<std::string, QString>> done) override {
        done(std::unexpected(kind == MediaKind::Photo ? text::tr("Не удалось загрузить фото")
                                                      : text::tr("Не удалось скачать файл")));
    }
    void fetched(std::string, MediaKind, QString failure,
                 bridge::Done<std::expected<std::string, QString>> done) override {
        done(std::unexpected(std::move(failure)));
    }
    void put_sticker(std::string, std::string,
                     bridge::Done<std::expected<std::string, QString>> done) override {
        done(std::unexpected(text::tr("Не удалось загрузить стикер")));
    }
    void put_photo(std::string, std::int64_t, std::string,
                   bridge::Done<std::expected<void, QString>> done) override {
        done(std::unexpected(text::tr("Не удалось загрузить фото")));
    }
};

} // namespace

std::shared_ptr<Media> demo_media(bridge::CoreHandle core) {
    return std::make_shared<DemoMedia>(std::move(core));
}
std::shared_ptr<Media> live_media(bridge::CoreHandle) {
    return std::make_shared<PendingLiveMedia>();
}

} // namespace wemb::store
