// The stories feed of the stories strip, one author's stories for the viewer, and a mini-app's card and
// context.
#include "model/store_ops_detail.hpp"

namespace wemb::store {

namespace {

// What the strip and the viewer keep of a feed or of one author's ring, cut where the answer is decoded.
const wemb_proto::Cap kStoryCaps[] = {
    wemb_proto::cap_of<v1::StoriesFeedResult>(v1::StoriesFeedResult::kPeersFieldNumber, kStoryAuthors),
    wemb_proto::cap_of<v1::StoriesFeedResult>(v1::StoriesFeedResult::kUsersFieldNumber, kStoryPeople),
    wemb_proto::cap_of<v1::StoryPeer>(v1::StoryPeer::kStoriesFieldNumber, kStoriesKept),
    wemb_proto::cap_of<v1::StoriesPeerResult>(v1::StoriesPeerResult::kStoriesFieldNumber, kStoriesKept),
    wemb_proto::cap_of<v1::StoriesPeerResult>(v1::StoriesPeerResult::kUsersFieldNumber, kStoryPeople),
};

} // namespace

void Store::load_stories() {
    if (!core)
        return;
    v1::ClientFrame op;
    op.mutable_stories_feed();
    using Authors = std::optional<std::vector<stories::Author>>;
    auto read = [me = lists.connection.user_id](bridge::ChatResult<std::string> reply) -> Authors {
        auto result = capped_result(reply, kStoryCaps);
        if (!result || !result->record.has_stories_feed())
            return std::nullopt;
        return stories::authors(result->record.stories_feed(), me);
    };
    // A read changes nothing the core keeps: no refresh follows it, which would ask for the whole chat
    // list again.
    request(std::move(op), read_there(std::move(read), here<Authors>([this](Authors authors) {
                                          if (!authors)
                                              return;
                                          stories = std::move(*authors);
                                          notify();
                                      })));
}

Answer<std::optional<std::vector<stories::Item>>> Store::author_stories(std::int64_t author) {
    using Items = std::optional<std::vector<stories::Item>>;
    if (!core)
        return at_once<Items>(std::nullopt);
    v1::ClientFrame op;
    *op.mutable_stories_peer() = stories::request({{"user_id", author}});
    Answer<Items> out;
    auto read = [](bridge::ChatResult<std::string> reply) -> Items {
        auto result = capped_result(reply, kStoryCaps);
        if (!result || !result->record.has_stories_peer())
            return std::nullopt;
        std::vector<stories::Item> items;
        for (const auto &s : result->record.stories_peer().stories())
            items.push_back(stories::item(s));
        return items;
    };
    // A read, as the feed is: no refresh after it.
    request(std::move(op),
            read_there(std::move(read), here<Items>([out](Items items) { out.complete(std::move(items)); })));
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
