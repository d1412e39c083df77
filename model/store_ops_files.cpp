// Clips and voice messages played from their file cards, one thing at a time, and files saved to a
// path the user chose.
#include "model/store_ops_detail.hpp"

#include "base/handed.hpp"
#include "transfer/media.hpp"

#include <QThreadPool>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace wemb::store {

namespace {

// Plays one clip or voice message at a time and saves files to a chosen path. Starting either kind
// stops the other and replaces the pending key, then asks `media` for the content. Each callback
// compares its own key with the pending one, so a late answer to a replaced request changes
// nothing. A save runs apart from playback: the bytes reach the disk first, then the download mark
// is set on the pool, and only then is the key taken out of `saving`.
constexpr std::uint32_t kRoundSide = 640;
constexpr std::uint32_t kClipSide = 1920;
// Zone 3 is the Internet zone in the Windows format of this mark.
constexpr std::string_view kZoneMark = "[ZoneTransfer]\r\nZoneId=3\r\n";

// Runs a blocking step on the pool.
void blocking(std::function<void()> step) {
    QThreadPool::globalInstance()->start(wemb_base::handed(std::move(step)));
}

} // namespace

// The switch has no default, so a compiler can warn when a new card kind is left unmapped; a value
// outside the enum falls through to File.
MediaKind media_kind(FileKind card) {
    switch (card) {
    case FileKind::Video:
        return MediaKind::Video;
    case FileKind::VideoMessage:
        return MediaKind::VideoMessage;
    case FileKind::Voice:
        return MediaKind::Voice;
    case FileKind::File:
        break;
    }
    return MediaKind::File;
}

// Flags of 0 create the attribute or replace an old one. A failure, as on a file system without
// user attributes, is only logged: the file itself is already saved.
void mark_downloaded(const std::filesystem::path &target) {
    if (::setxattr(target.c_str(), "user.Zone.Identifier", kZoneMark.data(), kZoneMark.size(), 0) != 0)
        spdlog::error("wemb::system: cannot mark {} as downloaded: {}", target.string(),
                      std::strerror(errno));
}

void Store::play_clip(const Message &message) {
    if (!message.file_card)
        return;
    const auto &card = *message.file_card;
    const std::string key = utf8(card.id);
    // A second press on the open clip toggles it instead of loading it again.
    if (clips.watched && clips.watched->key == key) {
        if (clips.watched->clip)
            clips.watched->clip->toggle();
        notify();
        return;
    }
    voice_(player::Stop{});
    playing.reset();
    voice_loading.reset();
    clips.drop();
    clips.broken.erase(key);
    if (card.kind == FileKind::VideoMessage)
        mark_listened(message);
    // By now the other playback is stopped, so without `media` the views still have to be told.
    if (!media) {
        clips.fetching.reset();
        notify();
        return;
    }
    clips.fetching = key;
    clips.asked = message.id;
    notify();
    const bool round = card.kind == FileKind::VideoMessage;
    media->playable(
        key, media_kind(card.kind), here<Result<std::string>>([this, key, round](Result<std::string> input) {
            // Closing the clip or starting another changed the pending key. After two presses on a
            // clip still loading, the first answer clears the key and the second is dropped here.
            if (clips.fetching != key)
                return;
            clips.fetching.reset();
            if (!input) {
                // The key stays among the broken ones until the next attempt to play it erases it.
                clips.broken.insert(key);
                Q_EMIT failure(input.error());
                notify();
                return;
            }
            auto clip = clip_player_(std::move(*input),
                                     video::Settings{round ? kRoundSide : kClipSide, 1.0f, true, false});
            clips.watched = clips::Watching{key, round, std::move(clip), std::make_shared<Instant>()};
            notify();
        }));
}

// Clearing the pending key also makes play_clip's callback ignore an answer still on its way.
void Store::close_clip() {
    if (!clips.watched && !clips.fetching)
        return;
    clips.drop();
    clips.fetching.reset();
    notify();
}

void Store::play_voice(const Message &message) {
    if (!message.file_card)
        return;
    const std::string key = utf8(message.file_card->id);
    if (playing && playing->clip == key) {
        voice_(player::Toggle{});
        return;
    }
    // Checked before anything is stopped, so without `media` the current playback goes on.
    if (!media)
        return;
    voice_broken.erase(key);
    voice_loading = key;
    voice_(player::Stop{});
    playing.reset();
    clips.drop();
    clips.fetching.reset();
    notify();
    mark_listened(message);
    media->kept(key, MediaKind::Voice, here<Result<std::string>>([this, key](Result<std::string> file) {
                    if (voice_loading != key)
                        return;
                    if (file) {
                        // The key stays pending until the player reports that it started.
                        voice_(player::Play{std::move(*file), key});
                        return;
                    }
                    voice_loading.reset();
                    Q_EMIT failure(file.error());
                    notify();
                }));
}

// The player is told to stop in either case; the views hear of it only when there was state to
// clear.
void Store::stop_voice() {
    voice_(player::Stop{});
    if (playing || voice_loading) {
        playing.reset();
        voice_loading.reset();
        notify();
    }
}

// GCC 12 warns falsely that the unset payload of an empty optional, expected or variant is read once
// it is moved inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void Store::save_file(std::filesystem::path target, const std::string &key, MediaKind kind) {
    if (!media)
        return;
    saving.insert(key);
    notify();
    // The one end of each path below, for success and failure alike, so the key cannot stay in
    // `saving` once an outcome arrives.
    auto finished = here<Ack>([this, key](Ack outcome) {
        saving.erase(key);
        if (!outcome)
            Q_EMIT failure(outcome.error());
        notify();
    });
    // Only a saved file gets the mark, and a failed mark still ends as a successful save.
    auto marked = [finished, target](Ack outcome) {
        if (!outcome) {
            finished(std::move(outcome));
            return;
        }
        blocking([finished, target] {
            mark_downloaded(target);
            finished({});
        });
    };
    if (media->cached()) {
        media->save(key, kind, target, [marked](Ack saved) {
            // An empty error text would show the user a blank failure, so it gets words here.
            if (!saved && saved.error().isEmpty())
                saved = std::unexpected(text::tr("Не удалось сохранить файл"));
            marked(std::move(saved));
        });
        return;
    }
    media->fetched(key, kind, text::tr("Не удалось скачать файл"),
                   [marked, target](Result<std::string> file) {
                       if (!file) {
                           marked(std::unexpected(std::move(file.error())));
                           return;
                       }
                       // The callback gets the whole file in memory; writing it would block the
                       // calling thread, so it goes to the pool.
                       blocking([marked, target, bytes = std::move(*file)] {
                           marked(::wemb::media::save_bytes(bytes, target)
                                      ? Ack()
                                      : Ack(std::unexpected(text::tr("Не удалось сохранить файл"))));
                       });
                   });
}
#pragma GCC diagnostic pop

} // namespace wemb::store
