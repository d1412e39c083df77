// The picture map: every picture the views draw, downloaded once (at most four at a time), decoded off
// the UI thread within its kind's bound and kept within a memory budget; and the full-size photo. Every
// decode of a peer's picture holds its needs of the one budget of such decodes while it runs, and one
// whose picture left the view stops.
#include "model/store_ops_detail.hpp"

#include "base/handed.hpp"
#include "ui-tools/picture_decode.hpp"

#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace wemb::store {

namespace {

std::atomic<std::uint64_t> picture_ids{1};

std::uint64_t size_of(const pictures::Shared &p) {
    return p ? std::uint64_t{p->width} * p->height * 4 : 0;
}

// Decodes on the pool and hands the outcome to done there.
void decode_off_ui(pictures::Decoder decode, std::string bytes, std::uint32_t bound, pictures::Stop stop,
                   std::function<void(Result<pictures::Shared>)> done) {
    QThreadPool::globalInstance()->start(
        wemb_base::handed([decode = std::move(decode), bytes = std::move(bytes), bound,
                           stop = std::move(stop), done = std::move(done)] {
            auto picture = decode(bytes, bound, stop, &pictures::peer_budget());
            if (picture)
                done(std::move(picture));
            else
                done(std::unexpected(QStringLiteral("a picture that does not decode")));
        }));
}

// Downloads photo `id` and decodes it on the pool within `bound`; `arrived` gets the picture, or why
// there is none. A stop set meanwhile ends the decode.
// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void download_decoded(Media &media, const std::string &id, pictures::Decoder decode, std::uint32_t bound,
                      pictures::Stop stop, std::function<void(Result<pictures::Shared>)> arrived) {
    media.photo(id, [decode = std::move(decode), bound, stop = std::move(stop),
                     arrived = std::move(arrived)](Result<std::string> file) {
        if (!file) {
            arrived(std::unexpected(std::move(file.error())));
            return;
        }
        decode_off_ui(decode, std::move(*file), bound, stop, arrived);
    });
}
#pragma GCC diagnostic pop

} // namespace

pictures::Shared decode_picture(const std::string &bytes, std::uint32_t bound, const pictures::Stop &stop,
                                pictures::Budget *budget) {
    auto image = ::wemb::pictures::decode(bytes, bound, stop, budget);
    if (!image)
        return nullptr;
    auto picture = std::make_shared<pictures::Picture>();
    picture->id = picture_ids.fetch_add(1);
    picture->width = static_cast<std::uint32_t>(image->width());
    picture->height = static_cast<std::uint32_t>(image->height());
    const std::size_t row = std::size_t{picture->width} * 4;
    picture->bgra.resize(row * picture->height);
    for (int y = 0; y < image->height(); ++y)
        std::memcpy(picture->bgra.data() + row * static_cast<std::size_t>(y), image->constScanLine(y), row);
    return picture;
}

std::uint32_t photo_bound(std::string_view id, double face_scale) {
    for (const auto prefix : {"person:", "group:", "link:"})
        if (id.starts_with(prefix))
            return static_cast<std::uint32_t>(std::ceil(128 * std::clamp(face_scale, 1.0, 4.0)));
    for (const auto prefix : {"storyfile:", "story:"})
        if (id.starts_with(prefix))
            return 1600;
    return 800;
}

PhotoState Store::photo(const std::string &id) {
    if (auto it = photos.find(id); it != photos.end()) {
        if (it->second.state == PhotoState::State::Ready && !recent_photos.empty() &&
            recent_photos.back() != id) {
            std::erase(recent_photos, id);
            recent_photos.push_back(id);
        }
        return it->second;
    }
    photos.emplace(id, PhotoState{});
    photo_queue.push_back(id);
    fetch_photos();
    return PhotoState{};
}

void Store::fetch_photos() {
    if (!media)
        return;
    while (photo_downloads < kPhotoDownloads && !photo_queue.empty()) {
        std::string id = std::move(photo_queue.front());
        photo_queue.pop_front();
        ++photo_downloads;
        auto stop = std::make_shared<std::atomic<bool>>(false);
        photo_stops.insert_or_assign(id, stop);
        auto arrived = here<Result<pictures::Shared>>([this, id, stop](Result<pictures::Shared> result) {
            photo_arrived(id, stop, std::move(result));
        });
        download_decoded(*media, id, decode_, photo_bound(id, face_scale_), stop, std::move(arrived));
    }
}

void Store::photo_arrived(std::string id, const pictures::Stop &stop, Result<pictures::Shared> result) {
    if (photo_downloads > 0)
        --photo_downloads;
    // Only the latest download of the id counts: one stopped, or followed by another, is dropped.
    const auto own = photo_stops.find(id);
    const bool current = own != photo_stops.end() && own->second == stop;
    if (current)
        photo_stops.erase(own);
    auto it = photos.find(id);
    if (!current || it == photos.end() || it->second.state != PhotoState::State::Loading) {
        if (result && *result)
            retire_(std::move(*result));
        fetch_photos();
        return;
    }
    if (result) {
        photo_bytes += size_of(*result);
        recent_photos.push_back(id);
        it->second = PhotoState{PhotoState::State::Ready, std::move(*result)};
    } else {
        spdlog::info("{}: {}", id, utf8(result.error()));
        it->second = PhotoState{PhotoState::State::Failed, nullptr};
    }
    // The picture stored last always stays, even alone above the budget.
    while (photo_bytes > kPhotoBudget && recent_photos.size() >= 2)
        forget_photo(std::string(recent_photos.front()));
    fetch_photos();
    // Each telling plans every view's rows again, and an album's photos arrive in quick succession.
    if (!photo_news_due) {
        photo_news_due = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                photo_news_due = false;
                notify();
            },
            Qt::QueuedConnection);
    }
}

void Store::forget_photo(const std::string &id) {
    if (auto it = photos.find(id); it != photos.end()) {
        if (it->second.state == PhotoState::State::Loading)
            stop_photo(id);
        if (it->second.state == PhotoState::State::Ready) {
            const auto size = size_of(it->second.picture);
            photo_bytes = photo_bytes > size ? photo_bytes - size : 0;
            retire_(std::move(it->second.picture));
        }
        photos.erase(it);
    }
    std::erase(recent_photos, id);
}

void Store::stop_photo(const std::string &id) {
    if (auto stop = photo_stops.find(id); stop != photo_stops.end()) {
        stop->second->store(true);
        photo_stops.erase(stop);
        // A decode waiting for the budget looks at its stop.
        pictures::peer_budget().wake();
    }
}

void Store::stop_photos() {
    for (auto &[id, stop] : photo_stops)
        stop->store(true);
    photo_stops.clear();
    pictures::peer_budget().wake();
}

void Store::photo_left(const std::string &id) {
    const auto it = photos.find(id);
    if (it == photos.end() || it->second.state != PhotoState::State::Loading)
        return;
    photos.erase(it);
    std::erase(photo_queue, id);
    stop_photo(id);
    // Another view that draws it asks for it again, once the view that left is done going.
    QMetaObject::invokeMethod(
        this, [this] { notify(); }, Qt::QueuedConnection);
}

void Store::took_photo(const std::string &id, const std::optional<std::string> &bytes) {
    forget_photo(id);
    // A key recorded as failed is known to have no picture: it is not fetched.
    PhotoState state{PhotoState::State::Failed, nullptr};
    if (bytes)
        if (auto picture = decode_(*bytes, photo_bound(id, face_scale_), nullptr, nullptr)) {
            photo_bytes += size_of(picture);
            recent_photos.push_back(id);
            state = PhotoState{PhotoState::State::Ready, std::move(picture)};
        }
    photos.insert_or_assign(id, std::move(state));
    notify();
}

void Store::drop_photos() {
    std::vector<std::string> ready(recent_photos.begin(), recent_photos.end());
    for (const auto &id : ready)
        forget_photo(id);
    stop_photos();
    photos.clear();
    recent_photos.clear();
    photo_bytes = 0;
    close_full_photo();
}

std::optional<Answer<Result<std::string>>> Store::photo_file(const std::string &id) {
    if (!media)
        return std::nullopt;
    Answer<Result<std::string>> answer;
    media->photo(id, here<Result<std::string>>(
                         [answer](Result<std::string> file) { answer.complete(std::move(file)); }));
    return answer;
}

std::optional<Answer<Result<pictures::Shared>>> Store::photo_picture(const std::string &id,
                                                                     std::uint32_t bound) {
    if (!media)
        return std::nullopt;
    Answer<Result<pictures::Shared>> answer;
    auto arrived = here<Result<pictures::Shared>>(
        [answer](Result<pictures::Shared> picture) { answer.complete(std::move(picture)); });
    download_decoded(*media, id, decode_, bound, nullptr, std::move(arrived));
    return answer;
}

void Store::open_full_photo(const std::string &id) {
    close_full_photo();
    if (!media)
        return;
    full_photo = FullPhoto{id, nullptr};
    auto arrived = here<Result<pictures::Shared>>([this, id](Result<pictures::Shared> result) {
        if (!result || !*result) {
            if (full_photo && full_photo->id == id && !full_photo->picture) {
                full_photo->failed = true;
                notify();
            }
            return;
        }
        if (full_photo && full_photo->id == id) {
            if (auto before = std::exchange(full_photo->picture, std::move(*result)))
                retire_(std::move(before));
            notify();
        } else {
            retire_(std::move(*result));
        }
    });
    download_decoded(*media, id, decode_, kFullPhotoBound, nullptr, std::move(arrived));
}

void Store::close_full_photo() {
    if (auto open = std::exchange(full_photo, std::nullopt); open && open->picture)
        retire_(std::move(open->picture));
}

} // namespace wemb::store
