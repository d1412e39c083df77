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

Answer<Result<v1::StickerSetResult>> Store::sticker_set(const std::string &set) {
    v1::ClientFrame op;
    *op.mutable_sticker_set() = json_request("set", set);
    return act_as<v1::StickerSetResult>(std::move(op), text::tr("Набор недоступен"),
                                        [](const v1::Response &r) -> Result<v1::StickerSetResult> {
                                            if (!r.has_sticker_set())
                                                return std::unexpected(text::tr("Набор недоступен"));
                                            return r.sticker_set();
                                        });
}

Answer<std::optional<std::vector<std::pair<std::string, QString>>>> Store::my_sticker_sets() {
    using Sets = std::optional<std::vector<std::pair<std::string, QString>>>;
    v1::ClientFrame op;
    op.mutable_sticker_sets_mine();
    Answer<Sets> out;
    act(std::move(op), text::tr("Не удалось загрузить наборы")).then(nullptr, [out](ActResult r) {
        if (!r || !r->has_sticker_sets_mine()) {
            out.complete(std::nullopt);
            return;
        }
        std::vector<std::pair<std::string, QString>> sets;
        for (const auto &s : r->sticker_sets_mine().sets())
            sets.emplace_back(s.set(), qtext(s.title()));
        out.complete(std::move(sets));
    });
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
    act(std::move(op), favorite_now ? text::tr("Не удалось убрать из избранного")
                                    : text::tr("Не удалось добавить в избранное"))
        .then(this, [this](ActResult r) {
            if (!r) {
                Q_EMIT failure(r.error());
                return;
            }
            if (!r->has_sticker_favorite())
                return;
            const auto &library = r->sticker_favorite();
            panel_sets.emplace(library.sets().begin(), library.sets().end());
            favorite_stickers.assign(library.favorites().begin(), library.favorites().end());
            notify();
        });
}

void Store::load_sticker_library() {
    if (!lists.connection.has("sticker_sets"))
        return;
    v1::ClientFrame op;
    op.mutable_sticker_library();
    act(std::move(op), text::tr("Не удалось загрузить стикеры")).then(this, [this](ActResult r) {
        if (!r || !r->has_sticker_library())
            return;
        const auto &library = r->sticker_library();
        panel_sets.emplace(library.sets().begin(), library.sets().end());
        favorite_stickers.assign(library.favorites().begin(), library.favorites().end());
        notify();
    });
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
