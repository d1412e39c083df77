// People and the reader's own settings: finding people, friends, personal chats and blocking, the
// account's privacy, profile colours, and the reader's nickname and notifications in the open community.
#include "model/store_ops_detail.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "proto/rules/common.hpp"
#include "ui-tools/colors.hpp"

namespace wemb::store {

namespace {

// Upper limit on the search text sent to the server. find_people trims before it cuts, so spaces
// at the start never use up part of the limit.
constexpr std::size_t kPeopleQuery = 64;

// Keeps the server's order and any duplicates. With no known own id nobody is left out, so the
// reader may then appear among the rows.
std::vector<Friend> friends_of(const google::protobuf::RepeatedPtrField<v1::Person> &people,
                               std::optional<std::int64_t> me) {
    std::vector<Friend> out;
    for (const auto &p : people)
        if (!me || p.id() != *me)
            out.push_back(Friend::from(p));
    return out;
}

// The people of an answer that lists them, the reader left out, read where the answer arrives: the first
// `keep` of the server's list are decoded and made rows, the others passed over unread. None for a
// failure, a refusal or another answer.
std::optional<std::vector<Friend>> people_of(const bridge::ChatResult<std::string> &reply,
                                             std::optional<std::int64_t> me, std::size_t keep) {
    // The cap counts entries of the server's list, before friends_of leaves the reader out. With
    // keep = 3 and the reader among the first three, two rows come back.
    const wemb_proto::Cap caps[] = {
        wemb_proto::cap_of<v1::UsersResult>(v1::UsersResult::kUsersFieldNumber, keep)};
    auto result = capped_result(reply, caps);
    // An empty optional means that there is no list to show. A list without people is still a
    // success and comes back as an empty vector, so callers must test the optional and not the
    // size.
    if (!result)
        return std::nullopt;
    const v1::Response &r = result->record;
    if (r.has_contacts())
        return friends_of(r.contacts().users(), me);
    if (r.has_search())
        return friends_of(r.search().users(), me);
    return std::nullopt;
}

// Writes a privacy field and gives the change's undo: the old value goes back only while the field
// still holds the value written here, so an older failure never overwrites a newer change.
template <class T> struct Written {
    std::optional<T> Privacy::*field;
    // Optional like the field itself, so undoing a first choice can put back "not known" and not
    // some default.
    std::optional<T> before;
    T value;
    // An unset field equals no written value, so a field cleared in the meantime counts as changed
    // and is left alone.
    bool holds(const Privacy &p) const { return p.*field == value; }
};

} // namespace

Answer<Result<std::vector<Friend>>> Store::find_people(const QString &query) {
    using Found = Result<std::vector<Friend>>;
    // The answer is completed at once with the error, so a caller waiting on it is not left
    // hanging when there is no core.
    if (!core)
        return at_once<Found>(std::unexpected(text::tr("Нет соединения")));
    v1::ClientFrame op;
    op.mutable_search()->set_query(
        std::string(wemb_base::utf8::first(wemb_base::trim(utf8(query)), kPeopleQuery)));
    Answer<Found> out;
    // The reader's id and the fallback text are copied in here because this lambda runs where the
    // answer arrives, away from the UI thread that owns lists. Only the finished rows, or the
    // words to show, cross over through here.
    auto read = [me = lists.connection.user_id, fallback = text::tr("Не удалось найти людей")](
                    bridge::ChatResult<std::string> reply) -> Found {
        if (auto found = people_of(reply, me, kPeopleFound))
            return std::move(*found);
        // A refusal can only be looked for in a reply that arrived. One without text gives way to
        // the fallback, so the error handed on is not blank.
        auto refused = reply ? refusal(*reply) : std::nullopt;
        return std::unexpected(refused && !refused->isEmpty() ? *refused : fallback);
    };
    request(std::move(op),
            read_there(std::move(read), here<Found>([out](Found found) { out.complete(std::move(found)); })));
    return out;
}

// Asks for the contacts, and decodes and sorts them where the answer arrives, so the UI thread
// only swaps the finished list in.
void Store::load_friends() {
    if (!core)
        return;
    v1::ClientFrame op;
    op.mutable_contacts();
    using Sorted = std::optional<std::vector<Friend>>;
    // Own id taken by value for the same reason as in find_people: the store's lists are not read
    // off the UI thread.
    auto read = [me = lists.connection.user_id](bridge::ChatResult<std::string> reply) -> Sorted {
        auto list = people_of(reply, me, kFriendsKept);
        if (!list)
            return std::nullopt;
        std::vector<std::pair<std::string, Friend>> keyed;
        // The lower-case key is made once for each friend and not at each comparison. The name is
        // read before the pair is built, and std::move alone moves nothing, so the key never comes
        // from an emptied friend.
        for (auto &f : *list)
            keyed.emplace_back(wemb_proto::rules::unicode_lower(utf8(f.name)), std::move(f));
        // Stable, so names that differ only in case keep the server's order: "Anna" and "anna"
        // share the key "anna". Keys compare byte by byte, which for UTF-8 is code point order and
        // not a language's own alphabet.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::vector<Friend> sorted;
        for (auto &[key, f] : keyed)
            sorted.push_back(std::move(f));
        return sorted;
    };
    request(std::move(op), read_there(std::move(read), here<Sorted>([this](Sorted sorted) {
                                          // A failed load keeps the friends already shown and
                                          // tells nobody; an empty list from the server does
                                          // replace them.
                                          if (!sorted)
                                              return;
                                          friends = std::move(*sorted);
                                          notify();
                                      })));
}

// Completes with the dialog's id, or with nothing when it could not be opened. Without a core it
// completes empty and emits no failure; a failed request also emits failure with the words to
// show.
Answer<std::optional<std::int64_t>> Store::chat_with(std::int64_t person) {
    using Opened = std::optional<std::int64_t>;
    if (!core)
        return at_once<Opened>(std::nullopt);
    v1::ClientFrame op;
    op.mutable_create()->set_user_id(person);
    Answer<Opened> out;
    // Read where the answer arrives: the UI thread gets the dialog's id or the words to show.
    auto read = [fallback = text::tr("Не удалось открыть диалог")](
                    bridge::ChatResult<std::string> reply) -> Result<std::int64_t> {
        auto answer = read_answer(reply, fallback);
        // Each level is tested before the next is read, because protobuf returns a default record
        // for an absent one and its id would look like a real 0. The error exists only when answer
        // itself is empty; a reply of the wrong shape gets the fallback.
        if (!answer || !answer->has_create() || !answer->create().has_conversation())
            return std::unexpected(answer ? fallback : answer.error());
        return answer->create().conversation().id();
    };
    request(std::move(op),
            read_there(std::move(read), here<Result<std::int64_t>>([this, out](Result<std::int64_t> id) {
                           // The failure is emitted and the views are told before the answer
                           // completes, so whoever awaits it finds the error already announced.
                           if (!id) {
                               Q_EMIT failure(id.error());
                               notify();
                               out.complete(std::nullopt);
                               return;
                           }
                           out.complete(*id);
                       })));
    return out;
}

// One request serves both directions, told apart by the flag. Nothing in the store is changed
// here; the caller learns the outcome from the answer alone.
Answer<Ack> Store::block(std::int64_t person, bool blocked) {
    v1::ClientFrame op;
    op.mutable_block()->set_user_id(person);
    op.mutable_block()->set_blocked(blocked);
    return act_done(std::move(op),
                    blocked ? text::tr("Не удалось заблокировать") : text::tr("Не удалось разблокировать"));
}

// Shows the choice before the server has agreed to it: the visit below fills the request and
// writes the field, notify draws it, and the answer then runs either confirm or undo. Each branch
// must call write once, since both functions are empty until then and calling an empty
// std::function throws.
Answer<Ack> Store::set_privacy(PrivacyChange change) {
    Privacy &p = lists.privacy;
    v1::ClientFrame op;
    // Writes the value now and keeps what undoes it; the server's own value replaces it on success.
    std::function<void(const v1::Response &)> confirm;
    std::function<void()> undo;
    // Takes a pointer to the Privacy member, the new value and a reader that finds the same
    // setting in the response. The value's type must be the one inside the member's optional, or
    // Written will not compile.
    auto write = [&](auto field, auto value, auto read) {
        using T = std::decay_t<decltype(value)>;
        // The old value is copied here, before the next line overwrites it. Undo and confirm share
        // this one record and outlive the call.
        auto written = std::make_shared<Written<T>>(Written<T>{field, p.*field, value});
        p.*field = value;
        // Say presence goes from true to false and the request fails: the field still holds false,
        // so true returns. Had the reader switched it back to true meanwhile, holds would be false
        // and nothing would be touched.
        undo = [this, written] {
            if (written->holds(lists.privacy))
                lists.privacy.*(written->field) = written->before;
        };
        // The same test guards success: a late answer to an older choice must not replace a newer
        // one. A response without the setting leaves the written value standing.
        confirm = [this, written, read](const v1::Response &r) {
            if (!written->holds(lists.privacy))
                return;
            if (auto server = read(r))
                lists.privacy.*(written->field) = *server;
        };
    };
    // An empty string in a response means no value given, so confirm keeps the reader's choice and
    // does not store a blank.
    auto text_of = [](const std::string &s) { return s.empty() ? std::nullopt : std::optional(s); };
    std::visit(
        [&](const auto &c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, PrivacyChange::Presence>) {
                op.mutable_presence_visibility()->set_visible(c.value);
                write(&Privacy::presence, c.value, [](const v1::Response &r) {
                    return r.has_presence_visibility() ? std::optional(r.presence_visibility().visible())
                                                       : std::nullopt;
                });
            } else if constexpr (std::is_same_v<C, PrivacyChange::Name>) {
                // The sense is opposite to presence above: true hides the name here, while true
                // shows the presence there.
                op.mutable_name_visibility()->set_hidden(c.value);
                write(&Privacy::name_hidden, c.value, [](const v1::Response &r) {
                    return r.has_name_visibility() ? std::optional(r.name_visibility().name_hidden())
                                                   : std::nullopt;
                });
            } else if constexpr (std::is_same_v<C, PrivacyChange::Groups>) {
                op.mutable_group_privacy()->set_value(c.value);
                write(&Privacy::groups, c.value, [text_of](const v1::Response &r) {
                    return r.has_group_privacy() ? text_of(r.group_privacy().group_privacy()) : std::nullopt;
                });
            } else if constexpr (std::is_same_v<C, PrivacyChange::Messages>) {
                op.mutable_message_privacy()->set_value(c.value);
                write(&Privacy::messages, c.value, [text_of](const v1::Response &r) {
                    return r.has_message_privacy() ? text_of(r.message_privacy().message_privacy())
                                                   : std::nullopt;
                });
            } else {
                // Takes whatever alternative is left, which is the call setting. A new kind of
                // change needs its own branch above this one, or it would be handled as calls.
                op.mutable_call_privacy()->set_who_can_call(c.value);
                write(&Privacy::calls, c.value, [text_of](const v1::Response &r) {
                    return r.has_call_privacy() ? text_of(r.call_privacy().who_can_call()) : std::nullopt;
                });
            }
        },
        change.change);
    notify();
    Answer<Ack> out;
    act(std::move(op), text::tr("Не удалось сохранить. Попробуйте ещё раз."))
        .then(this, [this, out, confirm, undo](ActResult r) {
            if (!r) {
                undo();
                notify();
                out.complete(std::unexpected(std::move(r.error())));
                return;
            }
            confirm(*r);
            notify();
            out.complete({});
        });
    return out;
}

void Store::load_call_privacy() {
    // The same request as the one that changes the setting, here with who_can_call left unset to
    // read it.
    v1::ClientFrame op;
    op.mutable_call_privacy();
    // A choice made while the read was on its way is newer than what the read brings back.
    act(std::move(op), text::tr("Не удалось загрузить настройки звонков"))
        .then(this, [this, asked = lists.privacy.calls](ActResult r) {
            // The value at the time of asking is compared with the present one. If calls was unset
            // then and the reader has picked something since, the two differ and the reply is
            // dropped. A failure is passed over as well, leaving the setting as it was.
            if (!r || !r->has_call_privacy() || lists.privacy.calls != asked)
                return;
            const auto &who = r->call_privacy().who_can_call();
            lists.privacy.calls = who.empty() ? std::nullopt : std::optional(who);
            notify();
        });
}

// Applies the colour only after the server accepts it, unlike set_privacy, so a failure has
// nothing to undo.
Answer<Ack> Store::set_profile_color(std::optional<std::uint32_t> color) {
    const auto me = lists.connection.user_id;
    if (!me)
        return failed(text::tr("Нет соединения"));
    v1::ClientFrame op;
    auto &r = *op.mutable_profile_color();
    // The record's field is a signed 32-bit number, so 0x7FFFFFFF is the largest colour it can
    // carry. With no colour chosen the field stays unset.
    if (color && *color < (1u << 31))
        r.set_color(static_cast<std::int32_t>(*color));
    Answer<Ack> out;
    act(std::move(op), text::tr("Не удалось сменить цвет"))
        .then(this, [this, out, me, color](ActResult result) {
            if (!result) {
                out.complete(std::unexpected(std::move(result.error())));
                return;
            }
            // Uses the id captured at the call, so the colour goes to the account that asked for
            // it even if the connection's user has changed since.
            colors::set_own(*me, color);
            notify();
            out.complete({});
        });
    return out;
}

Answer<Ack> Store::set_nickname(const QString &nickname) {
    const auto id = community ? community->id : 0;
    v1::ClientFrame op;
    op.mutable_space_edit()->set_space_id(id);
    op.mutable_space_edit()->set_nickname(utf8(nickname));
    Answer<Ack> out;
    change_community(std::move(op), text::tr("Не удалось изменить ник"))
        .then(this, [this, out, id](Ack done) {
            // The members are started again only after a success, with the id from the time of the
            // call and not that of a community opened since. done is tested before the next step
            // moves it away.
            if (done)
                start_members(id, false);
            out.complete(std::move(done));
        });
    return out;
}

// Works like set_privacy on the open community: write, notify, send, and undo on failure. Success
// needs no further step, because the written value already stands.
void Store::change_hearing(HearingChange change) {
    if (!community)
        return;
    const auto id = community->id;
    v1::ClientFrame op;
    // What the change wrote, and how to put the old value back while the written one still holds.
    std::function<bool(const Community &)> holds;
    std::function<void(Community &)> undo;
    std::visit(
        [&](const auto &c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, HearingChange::Notify>) {
                // The old value must be copied before the write below, or undo would put the new
                // one back.
                const auto before = community->notify;
                const auto value = qtext(c.value);
                community->notify = value;
                holds = [value](const Community &k) { return k.notify == value; };
                undo = [before](Community &k) { k.notify = before; };
                op.mutable_space_edit()->set_space_id(id);
                op.mutable_space_edit()->set_notify(c.value);
            } else if constexpr (std::is_same_v<C, HearingChange::Muted>) {
                const auto before = community->is_muted;
                community->is_muted = c.value;
                holds = [v = c.value](const Community &k) { return k.is_muted == v; };
                undo = [before](Community &k) { k.is_muted = before; };
                // Muting goes out as a mute request that names the community's id as a
                // conversation. The other three changes are edits of the space.
                op.mutable_mute()->set_conversation_id(id);
                op.mutable_mute()->set_muted(c.value);
            } else if constexpr (std::is_same_v<C, HearingChange::SuppressAll>) {
                const auto before = community->suppress_all;
                community->suppress_all = c.value;
                holds = [v = c.value](const Community &k) { return k.suppress_all == v; };
                undo = [before](Community &k) { k.suppress_all = before; };
                op.mutable_space_edit()->set_space_id(id);
                op.mutable_space_edit()->set_suppress_all(c.value);
            } else {
                const auto before = community->suppress_roles;
                community->suppress_roles = c.value;
                holds = [v = c.value](const Community &k) { return k.suppress_roles == v; };
                undo = [before](Community &k) { k.suppress_roles = before; };
                op.mutable_space_edit()->set_space_id(id);
                op.mutable_space_edit()->set_suppress_roles(c.value);
            }
        },
        change.change);
    notify();
    act(std::move(op), text::tr("Не удалось изменить уведомления"))
        .then(this, [this, id, holds, undo](ActResult r) {
            // The order matters: community must be known to exist before its id is read, and the
            // id must match before holds looks at it. Another community that happens to hold the
            // same value is thus never rolled back.
            if (r || !community || community->id != id || !holds(*community))
                return;
            undo(*community);
            notify();
        });
}

} // namespace wemb::store
