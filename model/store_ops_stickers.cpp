// Poll voters, the sticker library with its sets and favourites, and the sticker maker's upload.
#include "model/store_ops_detail.hpp"

#include <limits>

namespace wemb::store {

namespace {

constexpr std::string_view kStickerPrefix = "/stickers/upload/";

google::protobuf::Value list_of(const std::vector<QString> &texts) {
    google::protobuf::Value v;
    auto *list = v.mutable_list_value();
    for (const auto &t : texts)
        list->add_values()->set_string_value(utf8(t));
    return v;
}

} // namespace

bool sticker_path(std::string_view path) {
    if (!path.starts_with(kStickerPrefix) || path.size() == kStickerPrefix.size())
        return false;
    return std::all_of(path.begin() + static_cast<std::ptrdiff_t>(kStickerPrefix.size()), path.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_' || c == '-';
                       });
}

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
    request(std::move(op),
            here<bridge::ChatResult<std::string>>([answer](bridge::ChatResult<std::string> reply) {
                auto result = result_or_none(reply);
                if (!result || !result->has_poll_voters()) {
                    answer.complete(std::nullopt);
                    return;
                }
                Voters page;
                for (const auto &p : result->poll_voters().users())
                    page.people.emplace_back(p.id(), qtext(p.name()));
                if (result->poll_voters().has_next_cursor())
                    page.next_cursor = result->poll_voters().next_cursor();
                answer.complete(std::move(page));
            }));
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
    auto held = media;
    auto upload = [](QString text) { return Result<std::string>(std::unexpected(std::move(text))); };
    v1::ClientFrame begin;
    begin.mutable_sticker_upload_begin();
    act(std::move(begin), text::tr("Не удалось загрузить стикер: сервер не ответил"))
        .then(this, [this, out, held, upload, target = std::move(target), png = std::move(png),
                     emoji = std::move(emoji)](ActResult r) mutable {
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
            const auto &link = r->sticker_upload_begin();
            const auto most = static_cast<std::uint64_t>(std::max(link.max_bytes(), 0));
            if (png.size() > most) {
                out.complete(upload(text::tr("Картинка слишком большая")));
                return;
            }
            // The path goes into a URL on the media host: only the expected prefix and plain characters.
            if (!sticker_path(link.path())) {
                out.complete(upload(odd_answer));
                return;
            }
            held->put_sticker(
                link.path(), std::move(png),
                here<Result<std::string>>([this, out, target = std::move(target),
                                           emoji = std::move(emoji)](Result<std::string> file) mutable {
                    if (!file) {
                        out.complete(std::move(file));
                        return;
                    }
                    google::protobuf::Struct sticker = json_request("file", *file);
                    (*sticker.mutable_fields())["emoji"] = list_of(emoji);
                    v1::ClientFrame save;
                    if (const auto *fresh = std::get_if<NewSet>(&target)) {
                        auto object = json_request("title", utf8(fresh->title));
                        auto &stickers = (*object.mutable_fields())["stickers"];
                        *stickers.mutable_list_value()->add_values()->mutable_struct_value() =
                            std::move(sticker);
                        *save.mutable_sticker_set_create() = std::move(object);
                    } else {
                        (*sticker.mutable_fields())["set"].set_string_value(
                            std::get<ExistingSet>(target).name);
                        *save.mutable_sticker_add() = std::move(sticker);
                    }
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
