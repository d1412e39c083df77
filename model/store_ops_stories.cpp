// The stories feed of the stories strip, one author's stories for the viewer, and a mini-app's card and
// context.
#include "model/store_ops_detail.hpp"

namespace wemb::store {

void Store::load_stories() {
    v1::ClientFrame op;
    op.mutable_stories_feed();
    act(std::move(op), text::tr("Не удалось загрузить истории")).then(this, [this](ActResult r) {
        if (!r || !r->has_stories_feed())
            return;
        stories = stories::authors(r->stories_feed(), lists.connection.user_id);
        notify();
    });
}

Answer<std::optional<std::vector<stories::Item>>> Store::author_stories(std::int64_t author) {
    using Items = std::optional<std::vector<stories::Item>>;
    v1::ClientFrame op;
    *op.mutable_stories_peer() = stories::request({{"user_id", author}});
    Answer<Items> out;
    act(std::move(op), text::tr("Не удалось открыть истории")).then(nullptr, [out](ActResult r) {
        if (!r || !r->has_stories_peer()) {
            out.complete(std::nullopt);
            return;
        }
        std::vector<stories::Item> items;
        for (const auto &s : r->stories_peer().stories())
            items.push_back(stories::item(s));
        out.complete(std::move(items));
    });
    return out;
}

Answer<Ack> Store::set_app_card(std::int64_t message, std::optional<QString> text_now,
                                std::vector<std::string> turn, bool turn_others) {
    v1::ClientFrame op;
    auto &r = *op.mutable_app_card();
    r.set_message_id(message);
    if (text_now)
        r.set_text(utf8(*text_now));
    for (auto &t : turn)
        r.add_turn(std::move(t));
    r.set_turn_others(turn_others);
    return act_done(std::move(op), text::tr("Не удалось обновить карточку"));
}

Answer<Result<v1::AppContextResult>> Store::app_context(std::int64_t message) {
    Answer<Result<v1::AppContextResult>> out;
    const QString unreachable = text::tr("Нет связи с сервером.");
    if (!core) {
        out.complete(std::unexpected(unreachable));
        return out;
    }
    v1::ClientFrame op;
    op.mutable_app_context()->set_message_id(message);
    act(std::move(op), unreachable).then(nullptr, [out](ActResult r) {
        if (!r)
            out.complete(std::unexpected(r.error()));
        else if (!r->has_app_context())
            out.complete(std::unexpected(text::tr("Приложение недоступно.")));
        else
            out.complete(r->app_context());
    });
    return out;
}

} // namespace wemb::store
