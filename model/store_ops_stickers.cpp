// Poll voters, the sticker library with its sets and favourites, and the sticker maker's upload.
#include "model/store_ops_detail.hpp"

#include "proto/rules/sticker_ops.hpp"

#include <limits>

namespace wemb::store {

namespace sticker_rules = wemb_proto::rules::stickers;

std::optional<Answer<std::optional<Store::Voters>>>
Store::poll_voters(std::int64_t message, std::size_t option, std::optional<std::string> cursor) {
    if (!core || option > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    v1::ClientFrame op;
    auto &r = *op.mutable_poll_voters();
    r.set_message_id(message);
    r.set_option(static_cast<std::int32_t>(option));
    if (cursor)
        r.set_cursor(std::move(*cursor));
    Answer<std::optional<Voters>> answer;
    // A page of voters is cut where it is decoded, off the UI thread, with the names cut to their line.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<Voters> {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::PollVotersResult>(v1::PollVotersResult::kUsersFieldNumber, kVotersPage)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_poll_voters())
            return std::nullopt;
        const auto &voters = result->record.poll_voters();
        Voters page;
        page.people.reserve(std::size_t(voters.users_size()));
        for (const auto &p : voters.users())
            page.people.emplace_back(p.id(), line_text(p.name()));
        if (voters.has_next_cursor())
            page.next_cursor = voters.next_cursor();
        return page;
    };
    request(std::move(op),
            read_there(std::move(read), here<std::optional<Voters>>([answer](std::optional<Voters> page) {
                           answer.complete(std::move(page));
                       })));
    return answer;
}

namespace {

using wemb_proto::cap_of;

// The sticker answers as far as the panel, the set's sheet and the maker's choice of set keep them: each
// set's stickers as many as a set holds, each sticker's emoji, the library's sets (the first cap, whose
// count tells the sets left out) and favourites; the archived sets, and the stickers of the sets the
// maker only names, are passed over unread.
std::span<const wemb_proto::Cap> sticker_caps() {
    static const wemb_proto::Cap caps[] = {
        cap_of<v1::StickerLibraryResult>(v1::StickerLibraryResult::kSetsFieldNumber, kStickerSets),
        cap_of<v1::StickerLibraryResult>(v1::StickerLibraryResult::kArchivedFieldNumber, 0),
        cap_of<v1::StickerLibraryResult>(v1::StickerLibraryResult::kFavoritesFieldNumber, kFavoriteStickers),
        cap_of<v1::StickerSetResult>(v1::StickerSetResult::kStickersFieldNumber, kSetStickers),
        cap_of<v1::StickerItem>(v1::StickerItem::kEmojiFieldNumber, kStickerEmoji),
        cap_of<v1::StickerFavorite>(v1::StickerFavorite::kEmojiFieldNumber, kStickerEmoji),
        cap_of<v1::StickerSetsResult>(v1::StickerSetsResult::kSetsFieldNumber, kStickerSets)};
    return caps;
}
std::span<const wemb_proto::Cap> named_sets_caps() {
    static const wemb_proto::Cap caps[] = {
        cap_of<v1::StickerSetsResult>(v1::StickerSetsResult::kSetsFieldNumber, kStickerSets),
        cap_of<v1::StickerSetResult>(v1::StickerSetResult::kStickersFieldNumber, 0)};
    return caps;
}

// The library of a sticker_library or sticker_favorite answer, read where it arrives: the kept sets and
// favourites with their strings cut to a line, and the count of the sets left out.
struct Library {
    std::vector<v1::StickerSetResult> sets;
    std::vector<v1::StickerFavorite> favorites;
    std::size_t left = 0;
};
Result<Library> library_of(const bridge::ChatResult<std::string> &reply, const QString &failure) {
    auto capped = capped_answer(reply, sticker_caps(), failure);
    if (!capped)
        return std::unexpected(std::move(capped.error()));
    v1::Response *answer = &capped->record;
    v1::StickerLibraryResult *library = answer->has_sticker_library()    ? answer->mutable_sticker_library()
                                        : answer->has_sticker_favorite() ? answer->mutable_sticker_favorite()
                                                                         : nullptr;
    if (library == nullptr)
        return std::unexpected(failure);
    cut_lines(*library);
    Library out;
    out.sets.assign(std::make_move_iterator(library->mutable_sets()->begin()),
                    std::make_move_iterator(library->mutable_sets()->end()));
    out.favorites.assign(std::make_move_iterator(library->mutable_favorites()->begin()),
                         std::make_move_iterator(library->mutable_favorites()->end()));
    const std::size_t held = capped->held.empty() ? 0 : capped->held[0];
    out.left = held > out.sets.size() ? held - out.sets.size() : 0;
    return out;
}

} // namespace

void Store::take_library(std::vector<v1::StickerSetResult> sets, std::vector<v1::StickerFavorite> favorites,
                         std::size_t left) {
    panel_sets = std::move(sets);
    favorite_stickers = std::move(favorites);
    panel_sets_left = left;
    notify();
}

Answer<Result<v1::StickerSetResult>> Store::sticker_set(const std::string &set) {
    using Sheet = Result<v1::StickerSetResult>;
    if (!core)
        return at_once<Sheet>(std::unexpected(text::tr("Нет соединения")));
    v1::ClientFrame op;
    *op.mutable_sticker_set() = json_request("set", set);
    Answer<Sheet> out;
    auto read = [](bridge::ChatResult<std::string> reply) -> Sheet {
        const QString failure = text::tr("Набор недоступен");
        auto answer = capped_answer(reply, sticker_caps(), failure);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        if (!answer->record.has_sticker_set())
            return std::unexpected(failure);
        cut_lines(*answer->record.mutable_sticker_set());
        return std::move(*answer->record.mutable_sticker_set());
    };
    request(std::move(op),
            read_there(std::move(read), here<Sheet>([out](Sheet sheet) { out.complete(std::move(sheet)); })));
    return out;
}

Answer<std::optional<std::vector<std::pair<std::string, QString>>>> Store::my_sticker_sets() {
    using Sets = std::optional<std::vector<std::pair<std::string, QString>>>;
    if (!core)
        return at_once<Sets>(std::nullopt);
    v1::ClientFrame op;
    op.mutable_sticker_sets_mine();
    Answer<Sets> out;
    auto read = [](bridge::ChatResult<std::string> reply) -> Sets {
        auto result = capped_result(reply, named_sets_caps());
        if (!result || !result->record.has_sticker_sets_mine())
            return std::nullopt;
        std::vector<std::pair<std::string, QString>> sets;
        // The set's name goes back to the server as it came; its title is shown.
        for (const auto &s : result->record.sticker_sets_mine().sets())
            sets.emplace_back(s.set(), line_text(s.title()));
        return sets;
    };
    request(std::move(op),
            read_there(std::move(read), here<Sets>([out](Sets sets) { out.complete(std::move(sets)); })));
    return out;
}

Answer<Ack> Store::keep_sticker_set(const std::string &set, bool keep) {
    v1::ClientFrame op;
    if (keep)
        *op.mutable_sticker_library_add() = json_request("set", set);
    else
        *op.mutable_sticker_library_remove() = json_request("set", set);
    Answer<Ack> out;
    act(std::move(op), keep ? text::tr("Не удалось добавить набор") : text::tr("Не удалось убрать набор"))
        .then(this, [this, out](ActResult r) {
            if (!r) {
                out.complete(std::unexpected(std::move(r.error())));
                return;
            }
            load_sticker_library();
            out.complete({});
        });
    return out;
}

void Store::favorite_sticker(const std::string &sticker, bool favorite_now) {
    v1::ClientFrame op;
    auto request_object = json_request("sticker", sticker);
    (*request_object.mutable_fields())["on"].set_bool_value(!favorite_now);
    *op.mutable_sticker_favorite() = std::move(request_object);
    if (!core) {
        Q_EMIT failure(text::tr("Нет соединения"));
        return;
    }
    const QString failed = favorite_now ? text::tr("Не удалось убрать из избранного")
                                        : text::tr("Не удалось добавить в избранное");
    request(std::move(op),
            read_there([failed](bridge::ChatResult<std::string> reply) { return library_of(reply, failed); },
                       here<Result<Library>>([this](Result<Library> library) {
                           if (!library) {
                               Q_EMIT failure(library.error());
                               return;
                           }
                           take_library(std::move(library->sets), std::move(library->favorites),
                                        library->left);
                       })));
}

void Store::load_sticker_library() {
    if (!lists.connection.has("sticker_sets") || !core)
        return;
    v1::ClientFrame op;
    op.mutable_sticker_library();
    // A failed load leaves the panel as it was.
    request(std::move(op),
            read_there([](bridge::ChatResult<std::string> reply) { return library_of(reply, QString()); },
                       here<Result<Library>>([this](Result<Library> library) {
                           if (library)
                               take_library(std::move(library->sets), std::move(library->favorites),
                                            library->left);
                       })));
}

// --- The sticker maker's upload ----------------------------------------------------------------

Answer<Result<std::string>> Store::make_sticker(StickerTarget target, std::string png,
                                                std::vector<QString> emoji) {
    Answer<Result<std::string>> out;
    if (!media) {
        out.complete(std::unexpected(text::tr("Нет соединения")));
        return out;
    }
    std::vector<std::string> words;
    for (const auto &one : emoji)
        words.push_back(utf8(one));
    if (!sticker_rules::check_emoji(words)) {
        out.complete(std::unexpected(text::tr("У стикера — от 1 до 3 эмодзи.")));
        return out;
    }
    auto held = media;
    auto upload = [](QString text) { return Result<std::string>(std::unexpected(std::move(text))); };
    v1::ClientFrame begin;
    begin.mutable_sticker_upload_begin();
    act(std::move(begin), text::tr("Не удалось загрузить стикер: сервер не ответил"))
        .then(this, [this, out, held, upload, target = std::move(target), png = std::move(png),
                     words = std::move(words)](ActResult r) mutable {
            // Every failure says why: the server's refusal, or what was wrong with its answer.
            const QString odd_answer = text::tr("Не удалось загрузить стикер: некорректный ответ сервера");
            if (!r) {
                out.complete(upload(std::move(r.error())));
                return;
            }
            if (!r->has_sticker_upload_begin()) {
                out.complete(upload(odd_answer));
                return;
            }
            // The path goes into a URL on the media host: a link of another shape is a wrong answer.
            const auto &link = r->sticker_upload_begin();
            if (auto checked = sticker_rules::check_upload(link, png.size()); !checked) {
                out.complete(upload(checked.error().text == sticker_rules::kPictureTooLarge
                                        ? text::tr("Картинка слишком большая")
                                        : odd_answer));
                return;
            }
            held->put_sticker(
                link.path(), std::move(png),
                here<Result<std::string>>([this, out, odd_answer, target = std::move(target),
                                           words = std::move(words)](Result<std::string> file) mutable {
                    if (!file) {
                        out.complete(std::move(file));
                        return;
                    }
                    const auto *fresh = std::get_if<NewSet>(&target);
                    auto request =
                        fresh ? sticker_rules::set_create_request(utf8(fresh->title), *file, words)
                              : sticker_rules::add_request(std::get<ExistingSet>(target).name, *file, words);
                    // The emoji passed their check: only a file name the media host did not give fails.
                    if (!request) {
                        out.complete(std::unexpected(odd_answer));
                        return;
                    }
                    v1::ClientFrame save;
                    if (fresh)
                        *save.mutable_sticker_set_create() = std::move(*request);
                    else
                        *save.mutable_sticker_add() = std::move(*request);
                    act(std::move(save), text::tr("Не удалось сохранить стикер: сервер не ответил"))
                        .then(this, [this, out](ActResult r) {
                            if (!r) {
                                out.complete(std::unexpected(std::move(r.error())));
                                return;
                            }
                            const v1::StickerSetResult *set = r->has_sticker_set_create()
                                                                  ? &r->sticker_set_create()
                                                              : r->has_sticker_add() ? &r->sticker_add()
                                                                                     : nullptr;
                            if (!set) {
                                out.complete(std::unexpected(
                                    text::tr("Не удалось сохранить стикер: некорректный ответ сервера")));
                                return;
                            }
                            // The title, which the user gave and reads: the set's id is the server's.
                            const std::string title = set->title();
                            load_sticker_library();
                            out.complete(title);
                        });
                }));
        });
    return out;
}

} // namespace wemb::store
