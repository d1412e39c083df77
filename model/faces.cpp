#include "model/faces.hpp"

#include "base/colour.hpp"
#include "ui-tools/colors.hpp"

namespace wemb::people {

std::int32_t colour(std::int64_t id) {
    return wemb_base::person_colour(id, colors::lookup(id));
}

QString name(const store::Store &store, const People *people, std::int64_t person, const QString &given,
             Place place) {
    const auto &community = store.community;
    const bool in_community = place.community && community && community->id == *place.community;
    if (store.lists.connection.user_id && person == *store.lists.connection.user_id) {
        if (in_community && community->nickname && !community->nickname->isEmpty())
            return *community->nickname;
        if (people && people->account() && !people->account()->full_name.isEmpty())
            return people->account()->full_name;
        if (store.name && !store.name->isEmpty())
            return *store.name;
        return given;
    }
    if (place.community) {
        const auto &known = store.member_names;
        if (known.community == *place.community)
            if (auto it = known.names.find(person); it != known.names.end())
                return it->second;
        return given;
    }
    for (const auto *list : {&store.lists.chats, &store.lists.archived})
        for (const auto &chat : *list)
            if (!chat.is_group && !chat.is_saved && chat.peer == person && !chat.name.isEmpty())
                return chat.name;
    return given;
}

Face face(const store::Store &store, const People *people, std::int64_t person, const QString &given,
          Place place) {
    return Face{name(store, people, person, given, place), colour(person)};
}

std::optional<QString> account(const store::Store &store, const People *people, std::int64_t person,
                               const std::optional<QString> &given) {
    if (store.lists.connection.user_id && person == *store.lists.connection.user_id && people &&
        people->account() && !people->account()->id.isEmpty())
        return people->account()->id;
    if (given && !given->isEmpty())
        return given;
    for (const auto *list : {&store.lists.chats, &store.lists.archived})
        for (const auto &chat : *list)
            if (!chat.is_group && !chat.is_saved && chat.peer == person && chat.mobile_account_id &&
                !chat.mobile_account_id->isEmpty())
                return chat.mobile_account_id;
    return std::nullopt;
}

} // namespace wemb::people
