/*
 * Plans the home page and keeps it in step with the store: its people, friend requests, story
 * tiles and headings. Data runs one way: plan_page turns a PageInput into a Page of light
 * PersonRefs, Home::refresh hands their keys and positions to the row models, and a FriendRow is
 * built from a ref through person_of and friend_row. When the people come straight from the direct
 * chats, follow patches the Page from one store batch instead of planning it again, so the order
 * of people and the online prefix must match what plan_page would give. User actions look the row
 * up by key and go to the shell or its people service, mostly through reach and after_people,
 * which guard against a shell that has gone by the time an answer arrives.
 */
#include "shell/home/home.hpp"

#include "base/ahead.hpp"
#include "model/chat_place.hpp"
#include "model/store_text.hpp"
#include "proto/rules/common.hpp"
#include "shell/dialog_files.hpp"
#include "shell/entity.hpp"
#include "shell/faces.hpp"
#include "shell/ids.hpp"
#include "shell/menus.hpp"
#include "shell/shell.hpp"
#include "shell/stories/stories.hpp"
#include "store/diff.hpp"
#include "text/i18n.hpp"
#include "ui/enums.hpp"
#include "ui/palette.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>

namespace wemb::shell::home {

using store::text::fill;

// Turns a text id into a non-negative number by multiplying by 31 and adding each UTF-8 byte,
// starting from 7. For "a" that is 7 * 31 + 97 = 314, and for "ab" 314 * 31 + 98 = 9832. Distinct
// texts can share a key. people_refs and request_roles both use it, so a request and a friend with
// no entry in the store's list get the same face index for one account.
std::int64_t text_key(const QString &text) {
    // Wrapping arithmetic, done unsigned so that the overflow is defined.
    std::uint64_t h = 7;
    // The cast to unsigned char matters: a plain char may be signed, and bytes of non-ASCII text
    // would then be added as negative numbers on some platforms.
    for (const char c : text.toUtf8())
        h = h * 31u + static_cast<unsigned char>(c);
    const auto s = static_cast<std::int64_t>(h);
    // The wrapping absolute value: the smallest value stays itself.
    return s < 0 ? static_cast<std::int64_t>(0 - h) : s;
}

// Presence is known only through a chat, so a friend without one counts as offline.
bool online(const Person &person) {
    return person.chat && person.chat->peer_online;
}

namespace {

bool is_direct(const store::Chat &chat) {
    return !chat.is_group && !chat.is_saved;
}

// Calls `f` with the list and the place of each chat of the list, then of the archive, that is neither a
// group nor the saved one.
template <class F>
void each_direct(const std::vector<store::Chat> &chats, const std::vector<store::Chat> &archived, F f) {
    for (const auto *list : {&chats, &archived})
        for (std::size_t i = 0; i < list->size(); ++i) {
            wemb_base::read_ahead(*list, i, list->size(), &store::Chat::is_group);
            if (is_direct((*list)[i]))
                f(*list, i);
        }
}

// The person of the direct chat at place `at` of `list`.
PersonRef direct_ref(const std::vector<store::Chat> &list, std::size_t at) {
    // The ref keeps the list's address and a position, not a pointer to the chat, so it can be
    // shifted when rows move. The chat's id is stored beside them so that person_of can tell
    // whether the position still fits.
    const store::Chat &chat = list[at];
    PersonRef ref;
    // A chat without a peer gets key 0.
    ref.key = chat.peer.value_or(0);
    ref.list = &list;
    ref.at = at;
    ref.chat = chat.id;
    ref.online = chat.peer_online;
    return ref;
}

} // namespace

// The pointers lead into the caller's two lists and hold only as long as those vectors are not
// changed. Chats of the main list come before archived ones, which reach relies on when it takes
// the first match.
std::vector<const store::Chat *> direct_chats(const std::vector<store::Chat> &chats,
                                              const std::vector<store::Chat> &archived) {
    std::vector<const store::Chat *> out;
    each_direct(chats, archived,
                [&](const std::vector<store::Chat> &list, std::size_t i) { out.push_back(&list[i]); });
    return out;
}

// Chooses the people from the best source there is: the friendship's friends, else the store's
// friends, else the direct chats. The result's order is the order of that source. Only the first
// two set known, which later allows the page to say that there are no friends.
PeopleRefs people_refs(const std::optional<people::Friendship> &friendship,
                       const std::optional<std::vector<store::Friend>> &friends,
                       const std::vector<store::Chat> &chats, const std::vector<store::Chat> &archived) {
    PeopleRefs out;
    const auto with_chat = [&](PersonRef &ref, const store::Chat *chat) {
        if (chat == nullptr)
            return;
        const store::ChatPlace place = store::place_of(chat, chats, archived);
        ref.list = place.list;
        ref.at = place.at;
        ref.chat = chat->id;
        ref.online = chat->peer_online;
    };
    // With neither source loaded the direct chats stand in for friends. known stays false, so
    // plan_page marks the page direct and follow may patch it.
    if (!friendship && !friends) {
        out.people.reserve(chats.size() + archived.size());
        each_direct(chats, archived, [&](const std::vector<store::Chat> &list, std::size_t i) {
            out.people.push_back(direct_ref(list, i));
        });
        return out;
    }
    out.known = true;
    if (friendship) {
        // Joins the two friend lists by account id. emplace keeps the first entry when an account
        // occurs twice, and entries without an account id can't be matched.
        std::unordered_map<QString, std::size_t> by_account;
        if (friends)
            for (std::size_t i = 0; i < friends->size(); ++i)
                if (const auto &account = (*friends)[i].mobile_account_id)
                    by_account.emplace(*account, i);
        out.people.reserve(std::size_t(friendship->friends.size()));
        for (std::size_t i = 0; i < std::size_t(friendship->friends.size()); ++i) {
            const auto &someone = friendship->friends[qsizetype(i)];
            PersonRef ref;
            ref.someone = std::uint32_t(i);
            // A match takes the store's numeric id as its key, which is what chat peers are
            // compared with below. Without a match the key is a hash of the account id, so such a
            // person must not be matched with a chat; the listed checks below see to that.
            if (const auto found = by_account.find(someone.id); found != by_account.end()) {
                ref.listed = std::uint32_t(found->second);
                ref.key = (*friends)[found->second].id;
            } else {
                ref.key = text_key(someone.id);
            }
            out.people.push_back(ref);
        }
    } else {
        out.people.reserve(friends->size());
        for (std::size_t i = 0; i < friends->size(); ++i) {
            PersonRef ref;
            ref.listed = std::uint32_t(i);
            ref.key = (*friends)[i].id;
            out.people.push_back(ref);
        }
    }
    // A person of the store's list has the first direct chat with them. The people's ids are looked up as
    // the chats pass once: a hundred thousand chats cost no map of their own.
    std::unordered_map<std::int64_t, const store::Chat *> chat_of;
    // Several people with one key share one entry. The null value means that no chat was found
    // yet.
    for (const PersonRef &ref : out.people)
        if (ref.listed)
            chat_of.emplace(ref.key, nullptr);
    if (chat_of.empty())
        return out;
    each_direct(chats, archived, [&](const std::vector<store::Chat> &list, std::size_t i) {
        const store::Chat &chat = list[i];
        if (!chat.peer)
            return;
        // The null check makes the first chat win. As each_direct passes the main list first, a
        // chat there is preferred to an archived one with the same peer.
        if (const auto it = chat_of.find(*chat.peer); it != chat_of.end() && it->second == nullptr)
            it->second = &chat;
    });
    // Each listed key was put into the map above, so operator[] adds nothing here. A person whose
    // entry is still null keeps a ref without a chat.
    for (PersonRef &ref : out.people)
        if (ref.listed)
            with_chat(ref, chat_of[ref.key]);
    return out;
}

// Resolves a ref into a full Person at the time a row is needed. Refs hold positions into lists
// that may have changed since, so each position is checked before use, and whatever can't be
// resolved is left empty rather than taken from a neighbour.
Person person_of(const PersonRef &ref, const std::optional<people::Friendship> &friendship,
                 const std::optional<std::vector<store::Friend>> &friends,
                 const std::function<const store::Chat *(std::int64_t)> &find) {
    Person p;
    p.key = ref.key;
    const store::Chat *chat = nullptr;
    if (ref.chat) {
        // The position is trusted only if the chat there still has the remembered id; otherwise
        // the chat is searched by id. If rows were inserted before it, place 5 may now hold
        // another chat, and find then brings the right one.
        if (ref.list && ref.at < ref.list->size() && (*ref.list)[ref.at].id == *ref.chat)
            chat = &(*ref.list)[ref.at];
        else if (find)
            chat = find(*ref.chat);
    }
    if (chat)
        p.chat = *chat;
    const store::Friend *listed =
        ref.listed && friends && *ref.listed < friends->size() ? &(*friends)[*ref.listed] : nullptr;
    // The source that made the ref decides where name and ids come from: friendship first, then
    // the store's list, then the chat. A position beyond the end of its list returns a person with
    // only the key and perhaps the chat.
    if (ref.someone) {
        if (!friendship || *ref.someone >= std::size_t(friendship->friends.size()))
            return p;
        const auto &someone = friendship->friends[qsizetype(*ref.someone)];
        p.name = someone.name;
        p.account_id = someone.id;
        p.username = someone.username;
        if (listed)
            p.user_id = listed->id;
    } else if (ref.listed) {
        if (!listed)
            return p;
        p.user_id = listed->id;
        p.name = listed->name;
        p.username = listed->username;
        p.account_id = listed->mobile_account_id;
    } else if (chat) {
        p.user_id = chat->peer;
        p.name = chat->name;
        p.username = chat->username;
    }
    return p;
}

// With nobody online the total is not mentioned, so zero people and many offline people read the
// same.
QString summary(std::size_t online, std::size_t count) {
    if (online == 0)
        return store::text::tr("Сейчас никого нет в сети");
    return fill("В сети: {online} из {count}",
                {{"online", std::int64_t(online)}, {"count", std::int64_t(count)}});
}

// A chat decides alone: online, then last seen, then a vague "recently". The username is a
// fallback for people without a chat only.
QString subtitle(const Person &person, const text::LocalTime &now) {
    if (person.chat) {
        if (person.chat->peer_online)
            return store::text::tr("в сети");
        if (person.chat->peer_seen_at)
            return QString::fromStdString(text::last_seen(*person.chat->peer_seen_at, now));
        return store::text::tr("был(а) недавно");
    }
    if (!person.username)
        return {};
    // A name that already is the "@username" would be shown twice, so the subtitle is left empty
    // then.
    const QString at = QStringLiteral("@") + *person.username;
    return at == person.name ? QString() : at;
}

FriendRow friend_row(const Person &person, const text::LocalTime &now, bool has_people) {
    return {person, subtitle(person, now), online(person), menu_flags(person, has_people)};
}

// One flag needs a way to write, either a user id or an existing chat. The other needs an account
// id and has_people, because removal goes through the people service by account.
MenuFlags menu_flags(const Person &person, bool has_people) {
    return {person.user_id.has_value() || person.chat.has_value(),
            person.account_id.has_value() && has_people};
}

// Splits at runs of whitespace and skips empty parts, so "  Anna Maria" gives "Anna" despite the
// leading spaces. A blank name gives an empty string.
QString first_word(const QString &name) {
    const auto words = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

// Makes one tile per author in the authors' order. Home::open_story depends on this, as it passes
// on a bare index.
std::vector<StoryTile> story_tiles(const std::vector<stories::Author> &authors) {
    std::vector<StoryTile> out;
    for (const auto &a : authors) {
        StoryTile t;
        t.user_id = a.user_id;
        t.caption = first_word(a.name);
        // Ids are compared, not counted: read up to 5 with the newest at 7 is unseen, and 7 with 7
        // is not.
        t.unseen = a.max_read_id < a.max_id;
        t.label = t.unseen ? fill("Истории: {a0}, есть новые", {{"a0", store::utf8(a.name)}})
                           : fill("Истории: {a0}", {{"a0", store::utf8(a.name)}});
        t.account_id = a.mobile_account_id;
        t.name = a.name;
        out.push_back(std::move(t));
    }
    return out;
}

namespace {

// The page's parts besides its people, and its headings from their counts.
void finish(Page &page, const PageInput &in, bool known, std::size_t people) {
    static const std::vector<stories::Author> no_authors;
    page.stories = story_tiles(in.authors ? *in.authors : no_authors);
    page.summary = summary(page.online.size(), people);
    page.friends_heading =
        people == 0 ? store::text::tr("Друзья") : fill("Друзья · {count}", {{"count", std::int64_t(people)}});
    page.add_friend = in.has_people;
    // An empty list means "no friends" only if a friend list was loaded. A page made from chats
    // never claims it.
    page.empty_state = known && people == 0;
    page.empty_text = in.has_people ? store::text::tr("Добавьте друга по имени или коду.")
                                    : store::text::tr("Друзей пока нет.");
}

} // namespace

// Builds the whole page from nothing. Null pointers in the input count as empty lists or absent
// data.
Page plan_page(const PageInput &in) {
    Page page;
    // A failed page carries only its failure; everything else keeps its defaults, and follow
    // refuses to patch it.
    if (in.failure) {
        page.failure = in.failure;
        return page;
    }
    static const std::optional<people::Friendship> no_friendship;
    static const std::optional<std::vector<store::Friend>> no_friends;
    static const std::vector<store::Chat> no_chats;
    const auto &friendship = in.friendship ? *in.friendship : no_friendship;
    const auto &chats = in.chats ? *in.chats : no_chats, &archived = in.archived ? *in.archived : no_chats;
    auto list = people_refs(friendship, in.friends ? *in.friends : no_friends, chats, archived);
    // The row counts are what follow checks the next batch's positions against, so they must
    // describe the same lists as the refs.
    page.direct = !list.known;
    page.chat_rows = chats.size();
    page.archived_rows = archived.size();

    // Counting first lets the online list be allocated once at its exact size.
    page.online.reserve(std::size_t(
        std::count_if(list.people.begin(), list.people.end(), [](const PersonRef &p) { return online(p); })));
    for (const auto &p : list.people)
        if (online(p))
            page.online.push_back(p);
    finish(page, in, list.known, list.people.size());
    // The rows of each kind stop at kRequestRows, while the counts below keep the full number for
    // the headings.
    if (friendship) {
        page.requests = true;
        for (const auto &s : friendship->incoming)
            if (page.incoming.size() < kRequestRows)
                page.incoming.push_back({s, true});
        for (const auto &s : friendship->outgoing)
            if (page.outgoing.size() < kRequestRows)
                page.outgoing.push_back({s, false});
        page.incoming_count = std::size_t(friendship->incoming.size());
        page.outgoing_count = std::size_t(friendship->outgoing.size());
    }
    // Online people first, each group in list order, arranged in place: a hundred thousand people cost no
    // copy. The offline ones move to the back from the end, those after the last online one staying put,
    // then the online ones fill the front.
    page.friends = std::move(list.people);
    // If nobody or everybody is online, list order is already right and nothing needs moving.
    if (page.online.empty() || page.online.size() == page.friends.size())
        return page;
    // Take A and C online, B and D offline, in the order A B C D. D stays at 3, B is copied to 2,
    // then the online A and C are written over places 0 and 1, giving A C B D. Going from the end
    // means that a place is overwritten only after it was read, or when it held an online person,
    // who is saved in page.online.
    std::size_t back = page.friends.size();
    for (std::size_t i = page.friends.size(); i-- > 0;)
        if (!online(page.friends[i]) && --back != i)
            page.friends[back] = page.friends[i];
    std::copy(page.online.begin(), page.online.end(), page.friends.begin());
    return page;
}

// Applies one batch to a direct page and returns the splices that bring the row models along. An
// empty result means that the batch can't be followed; the page may be partly changed by then, so
// the caller must plan it again, as refresh does.
std::optional<PeopleChanges> follow(Page &page, const PageInput &in, const store::Batched &chats,
                                    const store::Batched &archived) {
    if (!page.direct || page.failure || in.failure || !in.chats || !in.archived)
        return std::nullopt;
    const std::vector<store::Chat> *lists[2] = {in.chats, in.archived};
    const store::Batched *batched[2] = {&chats, &archived};
    std::size_t *rows[2] = {&page.chat_rows, &page.archived_rows};
    auto &people = page.friends;
    // The online people lead the list; each part keeps the chat list's people first, then the archive's,
    // each in their list's order.
    std::size_t online = page.online.size();
    const auto it = [&](std::size_t i) { return people.begin() + std::ptrdiff_t(i); };
    // Binary search within one part, from..to, for the first person whose pair of list and place
    // is not below the given one. It works only while that part is sorted this way, so each step
    // below has to keep the order. The result is an index into the whole list, and equals to if
    // there is none.
    const auto find = [&](std::size_t from, std::size_t to, int list, std::size_t place) {
        const std::pair<int, std::size_t> at{list, place};
        return std::size_t(std::partition_point(it(from), it(to),
                                                [&](const PersonRef &r) {
                                                    return std::pair(r.list == in.archived ? 1 : 0, r.at) <
                                                           at;
                                                }) -
                           people.begin());
    };
    PeopleChanges out;
    // Online people are the prefix of the friends list, so a change there has the same positions
    // in both models and is told to both. A change among the others concerns friends only.
    const auto told = [&](bool leading, PeopleSplice s) {
        if (leading)
            out.online.push_back(s);
        out.friends.push_back(std::move(s));
    };
    // The direct chats of rows b.start..b.end of list l, online ones first.
    const auto read = [&](int l, const store::Stretch &b, std::vector<PersonRef>(&fresh)[2]) {
        for (std::size_t i = b.start; i < b.end; ++i) {
            wemb_base::read_ahead(*lists[l], i, b.end, &store::Chat::is_group);
            if (is_direct((*lists[l])[i])) {
                const PersonRef ref = direct_ref(*lists[l], i);
                fresh[ref.online ? 0 : 1].push_back(ref);
            }
        }
    };
    // An insertion is a splice with an empty range. Each item carries the place it will have as
    // its hint, and the shift tells by how much the hints of later rows grow: three people added
    // at 4 get hints 4, 5 and 6 with a shift of 3.
    const auto items = [](const std::vector<PersonRef> &add, std::size_t at) {
        PeopleSplice s{at, at, {}, std::ptrdiff_t(add.size())};
        for (std::size_t k = 0; k < add.size(); ++k)
            s.items.push_back({add[k].key, at + k});
        return s;
    };
    // The usual later batch: one list's rows replaced where they stand, and nothing else. The people are
    // told as the general way below tells them, but replaced in place: a hundred thousand others are not
    // moved twice.
    int alone = -1;
    for (int l = 0; l < 2; ++l)
        if (!batched[l]->changes->empty() || !batched[l]->brought->empty())
            alone =
                alone == -1 && batched[l]->changes->size() == 1 && batched[l]->brought->size() == 1 ? l : -2;
    const store::Splice *in_place =
        alone >= 0 ? std::get_if<store::Splice>(&batched[alone]->changes->front()) : nullptr;
    if (in_place) {
        const store::Splice &s = *in_place;
        const store::Stretch &b = batched[alone]->brought->front();
        // The short way holds only if the same rows are replaced by the same number of rows and
        // both lists kept their length. Then no other person's place in its list changes, and no
        // at has to be shifted.
        if (s.end - s.start != s.count || b.start != s.start || b.end != s.end || b.start >= b.end ||
            b.end > *rows[alone] || page.chat_rows != in.chats->size() ||
            page.archived_rows != in.archived->size())
            in_place = nullptr;
    }
    if (in_place) {
        const int l = alone;
        const store::Stretch &b = batched[l]->brought->front();
        std::vector<PersonRef> fresh[2];
        read(l, b, fresh);
        std::size_t lo[2], hi[2];
        // All four bounds are taken before anything is changed and refer to the old people list.
        for (int part = 0; part < 2; ++part) {
            const std::size_t from = part == 0 ? 0 : online, to = part == 0 ? online : people.size();
            lo[part] = find(from, to, l, b.start);
            hi[part] = find(from, to, l, b.end);
        }
        // Where the first part's replacement moves the second part's rows.
        const std::ptrdiff_t moved = std::ptrdiff_t(fresh[0].size()) - std::ptrdiff_t(hi[0] - lo[0]);
        // The splices told below are applied one after another, so each is given in the positions
        // left by those before it. Suppose one person at 1 goes offline and belongs at old place 5
        // among the others: gone is 1 and moved is -1, so the removal is told as 1..2 and the
        // insertion at 4.
        const std::size_t gone = hi[0] - lo[0];
        if (hi[0] > lo[0])
            told(true, {lo[0], hi[0], {}, -std::ptrdiff_t(gone)});
        if (hi[1] > lo[1])
            told(false, {lo[1] - gone, hi[1] - gone, {}, -std::ptrdiff_t(hi[1] - lo[1])});
        if (!fresh[0].empty())
            told(true, items(fresh[0], lo[0]));
        if (!fresh[1].empty())
            told(false, items(fresh[1], std::size_t(std::ptrdiff_t(lo[1]) + moved)));
        // The back part goes first, so that lo and hi of the front part still hold. With equal
        // sizes the refs are overwritten and nobody behind them moves.
        for (int part = 1; part >= 0; --part) {
            const auto &add = fresh[part];
            if (add.size() == hi[part] - lo[part]) {
                std::copy(add.begin(), add.end(), it(lo[part]));
            } else {
                people.erase(it(lo[part]), it(hi[part]));
                people.insert(it(lo[part]), add.begin(), add.end());
            }
        }
        online = std::size_t(std::ptrdiff_t(online) + moved);
    }
    // The people whose rows a change replaced leave, those after move; the rows the batch brought are
    // read at the end, where the lists hold them once it is applied.
    for (int l = 0; l < 2 && !in_place; ++l)
        for (const store::ListChange &change : *batched[l]->changes) {
            // Only splices within the rows known so far can be followed; any other kind of change
            // sends the caller back to plan_page.
            const auto *s = std::get_if<store::Splice>(&change);
            if (s == nullptr || s->start > s->end || s->end > *rows[l])
                return std::nullopt;
            // How far the later rows of the list move: rows 4..6 replaced by five rows give 5 - 2
            // = 3, so the chat at row 6 is now at 9.
            const std::ptrdiff_t shift = std::ptrdiff_t(s->count) - std::ptrdiff_t(s->end - s->start);
            for (int part = 0; part < 2; ++part) {
                const std::size_t from = part == 0 ? 0 : online, to = part == 0 ? online : people.size();
                const std::size_t lo = find(from, to, l, s->start), hi = find(from, to, l, s->end);
                // Moves the places of this list's people behind the replaced rows, up to the first
                // person of the next list. The end is found once before the loop, because the
                // search needs places that are not yet half shifted. This also has to come before
                // the erase, which would make hi point elsewhere.
                if (shift != 0)
                    for (std::size_t i = hi, last = find(from, to, l + 1, 0); i < last; ++i)
                        people[i].at = std::size_t(std::ptrdiff_t(people[i].at) + shift);
                if (hi == lo)
                    continue;
                people.erase(it(lo), it(hi));
                // The boundary has to move at once: the second part's range on the next turn
                // starts from it.
                if (part == 0)
                    online -= hi - lo;
                told(part == 0, {lo, hi, {}, -std::ptrdiff_t(hi - lo)});
            }
            *rows[l] = std::size_t(std::ptrdiff_t(*rows[l]) + shift);
        }
    // After all changes the counted rows must equal the real lists. If they don't, the refs can't
    // be matched to rows and the page is planned again.
    if (page.chat_rows != in.chats->size() || page.archived_rows != in.archived->size())
        return std::nullopt;
    for (int l = 0; l < 2 && !in_place; ++l)
        for (const store::Stretch &b : *batched[l]->brought) {
            // Brought stretches refer to the finished lists, so they are checked against the list
            // sizes and not the old row counts.
            if (b.start > b.end || b.end > lists[l]->size())
                return std::nullopt;
            std::vector<PersonRef> fresh[2];
            read(l, b, fresh);
            for (int part = 0; part < 2; ++part) {
                const auto &add = fresh[part];
                if (add.empty())
                    continue;
                const std::size_t from = part == 0 ? 0 : online, to = part == 0 ? online : people.size();
                // The people of these rows left in the loop above, so the first person at or after
                // b.start marks the place where the new ones keep the part sorted.
                const std::size_t at = find(from, to, l, b.start);
                people.insert(it(at), add.begin(), add.end());
                if (part == 0)
                    online += add.size();
                told(part == 0, items(add, at));
            }
        }
    // A row removed and one brought at its place are told as one replacement, so that a chat changed in
    // place keeps its row.
    for (auto *list : {&out.friends, &out.online}) {
        std::vector<PeopleSplice> merged;
        for (auto &s : *list) {
            // Joins an insertion to the removal right before it at the same start. A removal of
            // 3..4 with shift -1 and one item inserted at 3 with shift 1 become one splice of 3..4
            // with that item and shift 0.
            if (!merged.empty() && merged.back().items.empty() && s.start == s.end &&
                s.start == merged.back().start) {
                merged.back().items = std::move(s.items);
                merged.back().shift += s.shift;
                continue;
            }
            merged.push_back(std::move(s));
        }
        *list = std::move(merged);
    }
    // The online list is a copy of the prefix and has to be renewed before finish, which counts
    // it.
    page.online.assign(people.begin(), it(online));
    finish(page, in, false, people.size());
    return out;
}

// --- The add-friend dialog's state ------------------------------------------------------------------

AddFriend::AddFriend(QObject *parent) : QObject(parent), input_(std::make_unique<TextInput>()) {
    input_->set_placeholder(store::text::tr("Имя или код друга"));
    // Every event of the input draws the dialog again, so that the send button follows the text.
    connect(input_.get(), &TextInput::changed_by_user, this, &AddFriend::changed);
    // shell is set by ask_add_friend after construction, so Enter does nothing on a state that was
    // not attached to one.
    connect(input_.get(), &TextInput::entered, this, [this] {
        if (shell)
            send_request(*shell, *this);
    });
}

AddFriend::~AddFriend() = default;

// Text of spaces alone doesn't count, matching the trimming in send_request.
bool AddFriend::can_send() const {
    return !sending_ && !input_->text().trimmed().isEmpty();
}

// Replaces the error each time, so starting a new request with no error clears the old message.
void AddFriend::set(bool sending, std::optional<QString> error) {
    sending_ = sending;
    error_ = std::move(error);
    Q_EMIT changed();
}

namespace {

// Keeps a people operation's handle alive until its outcome came, and no longer than the shell.
struct Waiting : QObject {
    using QObject::QObject;
    people::Pending<void> task;
};

} // namespace

// Sends the trimmed text as a friend request. Enter and the send button both end here, so the
// checks are made again instead of relying on can_send having been asked.
void send_request(Shell &shell, AddFriend &state) {
    const QString text = state.input()->text().trimmed();
    if (text.isEmpty() || state.sending() || !shell.people())
        return;
    // As a child of the shell the handle outlives a closed dialog, but is destroyed with the shell
    // if no outcome comes.
    auto *waiting = new Waiting(&shell);
    waiting->task = shell.people()->add_friend(text);
    state.set(true, std::nullopt);
    // The dialog and the shell can both go before the answer, so the handler sees them only
    // through pointers that turn null.
    QPointer<AddFriend> dialog_state(&state);
    QPointer<Shell> owner(&shell);
    waiting->task.then([waiting, dialog_state, owner](people::Pending<void>::Outcome outcome) {
        // Deletion is deferred because this handler is running on behalf of the very task that the
        // object holds.
        waiting->deleteLater();
        if (!owner)
            return;
        if (outcome) {
            // After success the state stays sending, which keeps the button off while the dialog
            // closes. The shell is told even if the dialog has already gone.
            if (dialog_state && dialog_state->dialog)
                QMetaObject::invokeMethod(dialog_state->dialog.data(), "close");
            owner->on_done(store::text::tr("Заявка отправлена"));
        } else if (dialog_state) {
            // Ends sending and stores the error, so the user can send the same text again.
            dialog_state->set(false, outcome.error());
        }
    });
}

// --- The page's entity -----------------------------------------------------------------------------

namespace {

// An absent value becomes an empty string and not an invalid QVariant, so the role has one type
// for the view. Home::picture answers an empty key with nothing.
QVariant opt(const std::optional<QString> &v) {
    return v ? QVariant(*v) : QVariant(QString());
}

// The key goes to the view as text and comes back as text to Home::find, which parses it into the
// same number.
FriendRows::Roles friend_roles() {
    return {
        {"key", [](const FriendRow &r) { return QVariant(view_text(r.person.key)); }},
        {"face", [](const FriendRow &r) { return QVariant(theme::person_index(r.person.key)); }},
        {"name", [](const FriendRow &r) { return QVariant(r.person.name); }},
        {"word", [](const FriendRow &r) { return QVariant(first_word(r.person.name)); }},
        {"subtitle", [](const FriendRow &r) { return QVariant(r.subtitle); }},
        {"online", [](const FriendRow &r) { return QVariant(r.online); }},
        {"clickable",
         [](const FriendRow &r) {
             // The same condition under which open_person has something to open: a chat, or a user
             // id to write to.
             return QVariant(r.person.chat.has_value() || r.person.user_id.has_value());
         }},
        {"photo", [](const FriendRow &r) { return opt(store::person_key(r.person.account_id)); }},
    };
}

ui::RowModel<RequestRow>::Roles request_roles() {
    return {
        {"id", [](const RequestRow &r) { return QVariant(r.someone.id); }},
        {"name", [](const RequestRow &r) { return QVariant(r.someone.name); }},
        {"face", [](const RequestRow &r) { return QVariant(theme::person_index(text_key(r.someone.id))); }},
        {"incoming", [](const RequestRow &r) { return QVariant(r.incoming); }},
        {"line",
         [](const RequestRow &r) {
             return QVariant(r.incoming ? store::text::tr("Хочет дружить") : store::text::tr("Ждёт ответа"));
         }},
        {"photo", [](const RequestRow &r) { return opt(store::person_key(r.someone.id)); }},
        {"acceptTip",
         [](const RequestRow &r) {
             return QVariant(fill("Принять заявку: {name}", {{"name", store::utf8(r.someone.name)}}));
         }},
        {"declineTip",
         [](const RequestRow &r) {
             return QVariant(fill("Отклонить заявку: {name}", {{"name", store::utf8(r.someone.name)}}));
         }},
        {"cancelTip",
         [](const RequestRow &r) {
             return QVariant(fill("Отменить заявку: {name}", {{"name", store::utf8(r.someone.name)}}));
         }},
    };
}

ui::RowModel<StoryTile>::Roles story_roles() {
    return {
        {"userId", [](const StoryTile &t) { return QVariant(view_text(t.user_id)); }},
        {"face", [](const StoryTile &t) { return QVariant(theme::person_index(t.user_id)); }},
        {"caption", [](const StoryTile &t) { return QVariant(t.caption); }},
        {"label", [](const StoryTile &t) { return QVariant(t.label); }},
        {"unseen", [](const StoryTile &t) { return QVariant(t.unseen); }},
        {"name", [](const StoryTile &t) { return QVariant(t.name); }},
        {"photo", [](const StoryTile &t) { return opt(store::person_key(t.account_id)); }},
    };
}

} // namespace

Home::Home(Shell &shell)
    : ui::Entity(&shell), shell_(shell), friends_(people_rows(&Page::friends)),
      online_(people_rows(&Page::online)), incoming_(request_roles()), outgoing_(request_roles()),
      stories_(story_roles()) {
    setObjectName(QStringLiteral("home-state"));
    // The shell follows the store: one change of either is one refresh.
    connect(&shell_, &ui::Entity::changed, this, &Home::refresh);
    refresh();
}

Home::~Home() = default;

// Builds one row model over either page_.friends or page_.online, chosen by the member pointer.
// The model holds keys and hints; the first function resolves them into a Person from the current
// page and store, the second turns that into a row.
FriendRows Home::people_rows(std::vector<PersonRef> Page::*list) {
    static const std::optional<people::Friendship> none;
    return FriendRows(
        friend_roles(),
        [this, list](std::int64_t key, std::size_t hint) -> std::optional<Person> {
            const auto &refs = page_.*list;
            // The hint is the person's index in the page's list. It is used only if the key there
            // agrees, so a hint left behind by a change gives no person instead of a wrong one.
            if (hint >= refs.size() || refs[hint].key != key)
                return std::nullopt;
            const store::Store &store = shell_.store();
            return person_of(refs[hint], shell_.people() ? shell_.people()->friends() : none, store.friends,
                             [&store](std::int64_t id) { return store.lists.find_chat(id); });
        },
        [this](std::int64_t key, const Person *person) {
            // A person who can't be resolved gets a row with the key alone, so the row can still
            // be identified.
            if (person == nullptr) {
                FriendRow empty;
                empty.person.key = key;
                return empty;
            }
            return friend_row(*person, text::LocalTime::now(), world_.has_people);
        });
}

Home &Home::of(Shell &shell) {
    return entity_of<Home>(shell);
}

Home *Homes::of(QObject *shell) const {
    return entity_for_qml(shell, &Home::of);
}

// Brings the page and its row models up to the store in the cheapest way that applies: follow one
// batch, keep the people and redo the headings, or plan everything.
void Home::refresh() {
    // A hidden page is made again when it shows: the store's changes meanwhile cost it nothing.
    if (shell_.layout().centre != Centre::Home) {
        // Without the snapshot the next visible refresh can't take either short way, which is
        // needed because batches may have passed in the meantime.
        seen_.reset();
        return;
    }
    const store::Store &store = shell_.store();
    const store::Lists &lists = store.lists;
    static const std::optional<people::Friendship> none;
    PageInput in;
    if (store.link.state == store::Link::State::Failed)
        in.failure = store.link.failure;
    in.friendship = shell_.people() ? &shell_.people()->friends() : &none;
    in.friends = &store.friends;
    in.chats = &lists.chats;
    in.archived = &lists.archived;
    in.authors = &store.stories;
    in.has_people = shell_.people() != nullptr;
    // The people follow one batch's changes in place, or stay when no batch came; anything else plans the
    // page afresh.
    const Seen seen{lists.chat_batches, store.presences_laid,  lists.chats.data(),
                    lists.chats.size(), lists.archived.data(), lists.archived.size()};
    std::optional<PeopleChanges> changes;
    // The short ways need a page made from chats and still no friend list. A new presence count
    // rules them out, because people may have gone on or offline without a batch saying so.
    if (seen_ && page_.direct && !*in.friendship && !*in.friends && seen.presences == seen_->presences) {
        // follow applies exactly one batch. From 8 to 9 it can be used; from 8 to 10 one batch was
        // missed, and the page is planned anew.
        if (seen.batches == seen_->batches + 1)
            changes = follow(page_, in, {&lists.chats_changed, &lists.chats_brought},
                             {&lists.archived_changed, &lists.archived_brought});
        else if (seen == *seen_ && !in.failure) {
            // The people stay; the rest of the page (the stories, the headings) is made again.
            changes.emplace();
            finish(page_, in, false, page_.friends.size());
        }
    }
    seen_ = seen;

    const text::LocalTime now = text::LocalTime::now();
    // What row texts depend on besides the people: the time in whole minutes, the i18n value and
    // has_people. Second 179 is minute 2 and second 180 is minute 3, so within a minute this part
    // stays equal.
    const World world{now.unix / 60, int(wemb::i18n::NOW.load()), in.has_people};
    const bool remake = world != world_;
    // Set before the rows are touched, because the row builder in people_rows reads has_people
    // from world_.
    world_ = world;
    if (changes) {
        // The splices have to be applied in their order, as each one's positions assume that those
        // before it were done.
        const auto splice = [remake](FriendRows &rows, const std::vector<PeopleSplice> &list) {
            for (const PeopleSplice &s : list)
                rows.splice(s.start, s.end - s.start, s.items, s.shift);
            rows.restamp(remake);
        };
        splice(friends_, changes->friends);
        splice(online_, changes->online);
    } else {
        page_ = plan_page(in);
        const auto set = [remake](FriendRows &rows, const std::vector<PersonRef> &refs) {
            std::vector<FriendRows::Item> items = rows.room();
            items.reserve(refs.size());
            // The index stored with each key is the hint that people_rows later uses to find the
            // ref, so it must be the position in this same list.
            for (std::size_t i = 0; i < refs.size(); ++i)
                items.push_back({refs[i].key, i});
            rows.set(std::move(items), remake);
        };
        set(friends_, page_.friends);
        set(online_, page_.online);
    }
    auto request_key = [](const RequestRow &r) { return r.someone.id.toStdString(); };
    incoming_.take(page_.incoming, request_key);
    outgoing_.take(page_.outgoing, request_key);
    stories_.take(page_.stories, [](const StoryTile &t) { return t.user_id; });
    // Comes last, when the page and its row models agree with each other.
    notify();
}

// Copies the page's state into plain values for the view. The request headings show the full
// counts, so they can name more requests than there are rows.
HomePlan Home::view() const {
    const Page &p = page_;
    return {
        .failed = p.failure.has_value(),
        .failure = p.failure.value_or(QString()),
        .stories = !p.stories.empty(),
        .summary = p.summary,
        .online = !p.online.empty(),
        .incoming = !p.incoming.empty(),
        .incoming_heading = fill("Заявки · {a0}", {{"a0", std::int64_t(p.incoming_count)}}),
        .outgoing = !p.outgoing.empty(),
        .outgoing_heading = fill("Отправленные · {a0}", {{"a0", std::int64_t(p.outgoing_count)}}),
        .requests_margin = !p.incoming.empty() || !p.outgoing.empty(),
        .friends_heading = p.friends_heading,
        .add_friend = p.add_friend,
        .empty_state = p.empty_state,
        .empty_text = p.empty_text,
    };
}

// Parses the view's text key and scans the friends by key, fetching a row only on a match. Text
// that is no decimal id finds nothing. The pointer leads into friends_, so it is for use at once
// and not for keeping over a refresh.
const FriendRow *Home::find(const QString &text) const {
    const auto key = wemb_proto::rules::parse_decimal_id(text.toStdString());
    if (!key)
        return nullptr;
    for (std::size_t i = 0; i < friends_.size(); ++i)
        if (friends_.key(i) == *key)
            return &friends_.row(i);
    return nullptr;
}

void Home::open_person(const QString &key) {
    const FriendRow *row = find(key);
    if (row == nullptr)
        return;
    // An existing chat is opened directly. With only a user id write_to has to find or request the
    // chat first, and with neither nothing happens.
    if (row->person.chat)
        shell_.open_chat(row->person.chat->id);
    else if (row->person.user_id)
        write_to(shell_, *row->person.user_id);
}

// Takes effect through the reload of friends in after_people; there is no notice on success.
void Home::accept(const QString &id) {
    if (auto *people = shell_.people())
        after_people(shell_, people->accept(id), std::nullopt);
}

void Home::remove_request(const QString &id) {
    if (auto *people = shell_.people())
        after_people(shell_, people->remove(id), std::nullopt);
}

void Home::open_story(int index) {
    // Tiles are made one per author in the store's order, so the tile's index is also the
    // author's.
    stories::Stories::of(shell_).open_at(index);
}

QVariantList Home::friend_menu(const QString &key) const {
    const FriendRow *row = find(key);
    std::vector<menus::Entry> out;
    // The row may have left the list between the click and this call; the menu is empty then.
    if (row == nullptr)
        return {};
    if (row->flags.may_write)
        out.push_back(menus::menu_item(QStringLiteral("friend-write"), store::text::tr("Написать"),
                                       QStringLiteral("message-circle"), FriendAction::Write));
    if (row->flags.may_remove) {
        auto remove = menus::menu_item(QStringLiteral("friend-remove"), store::text::tr("Удалить из друзей"),
                                       QStringLiteral("user-minus"), FriendAction::Remove);
        remove.kind = menus::Entry::Kind::Destructive;
        out.push_back(std::move(remove));
    }
    return ui::menu_entries(out);
}

void Home::chosen(int action, const QString &key) {
    const FriendRow *row = find(key);
    // The number comes from QML, so it is turned into a FriendAction first, and one that fits none
    // is ignored. The row is looked up again because the list may have changed while the menu was
    // open.
    const auto chosen = ui::enum_of<FriendAction>(action);
    if (row == nullptr || !chosen)
        return;
    switch (*chosen) {
    case FriendAction::Write:
        return open_person(key);
    case FriendAction::Remove:
        if (row->person.account_id)
            ask_remove_friend(*row->person.account_id, row->person.name);
        return;
    }
}

// Gives every home dialog this entity under the name "home", so that it can call back. The
// properties are taken by value to allow the insertion.
QObject *Home::open_dialog(const QString &file, QVariantMap properties) {
    properties.insert(QStringLiteral("home"), QVariant::fromValue(this));
    // The namespace is needed: inside the class the plain name would find this method.
    return shell::open_dialog(shell_.window(), components_, QStringLiteral("home"), file, properties);
}

AddFriend *Home::ask_add_friend() {
    if (!shell_.people())
        return nullptr;
    // The state goes with its dialog; a request still running when it closes completes without it.
    auto state = std::make_unique<AddFriend>();
    state->shell = &shell_;
    // The state has no parent yet and is handed to QML. Explicit C++ ownership keeps the engine's
    // garbage collector from deleting it.
    QQmlEngine::setObjectOwnership(state.get(), QQmlEngine::CppOwnership);
    QObject *dialog = open_dialog(QStringLiteral("AddFriendDialog.qml"),
                                  {{QStringLiteral("adding"), QVariant::fromValue(state.get())}});
    // If no dialog was made, the unique_ptr still owns the state and deletes it here.
    if (dialog == nullptr)
        return nullptr;
    state->dialog = dialog;
    // From here the dialog deletes the state. The release below belongs to it: without it the
    // state would be deleted at return while the dialog still uses it.
    state->setParent(dialog);
    state->input()->focus();
    return state.release();
}

void Home::send(AddFriend *state) {
    if (state != nullptr)
        send_request(shell_, *state);
}

void Home::close_dialog() {
    if (auto *root = ui::RootItem::of(shell_.window()))
        root->dialogs()->close_top();
}

// Only asks. The account travels with the dialog as a property, and the removal itself is done in
// confirmed.
void Home::ask_remove_friend(const QString &account, const QString &name) {
    open_dialog(QStringLiteral("RemoveFriendDialog.qml"),
                {{QStringLiteral("account"), account},
                 {QStringLiteral("text"),
                  fill("{name} больше не сможет отмечаться вместе с вами.", {{"name", store::utf8(name)}})}});
}

void Home::confirmed(const QString &account) {
    // The dialog closes before the removal starts, so a failure is reported through the shell and
    // not in the dialog.
    close_dialog();
    if (auto *people = shell_.people())
        after_people(shell_, people->remove(account), std::nullopt);
}

void write_to(Shell &shell, qint64 person) {
    reach(shell, person, {});
}

// Opens the direct chat with a person, asking the store for one if the lists have none. The
// callback runs after the chat was opened; it is not called if no chat was obtained or the ask was
// dropped.
void reach(Shell &shell, std::int64_t person, std::function<void()> opened) {
    const store::Store &store = shell.store();
    // Main chats are searched before archived ones. A chat without a peer never equals the person,
    // since an empty optional differs from any value.
    for (const store::Chat *chat : direct_chats(store.lists.chats, store.lists.archived))
        if (chat->peer == person) {
            shell.open_chat(chat->id);
            if (opened)
                opened();
            return;
        }
    // One request at a time: further asks wait for its answer.
    if (shell.writing_to)
        return;
    // Marks the request as running before it starts; the handler below clears it.
    shell.writing_to = person;
    QPointer<Shell> self(&shell);
    shell.store().chat_with(person).then(
        &shell, [self, opened = std::move(opened)](std::optional<std::int64_t> chat) {
            if (!self)
                return;
            // Cleared whether or not a chat came, or else later asks would all be turned away.
            self->writing_to.reset();
            if (chat) {
                self->open_chat(*chat);
                if (opened)
                    opened();
            }
            self->repaint();
        });
    shell.repaint();
}

// Watches a people operation, reports its outcome to the shell and reloads the friends. The notice
// is shown on success only, and passing none makes success silent.
void after_people(Shell &shell, people::Pending<void> task, std::optional<QString> notice) {
    QPointer<QQuickWindow> window(shell.window());
    // Remembers whether there was a window at the start. A null pointer later then means that it
    // was closed, and the outcome is dropped; a shell that never had a window still gets its
    // outcome.
    const bool windowed = !window.isNull();
    QPointer<Shell> self(&shell);
    shell.watch<void>(std::move(task),
                      [self, window, windowed, notice](people::Pending<void>::Outcome outcome) {
                          if (!self || (windowed && !window))
                              return;
                          if (!outcome)
                              self->on_failure(outcome.error());
                          else if (notice)
                              self->on_done(*notice);
                          // Runs after failure as well as success, so the list shows what really
                          // holds now.
                          self->store().load_friends();
                      });
}

QVariant Home::picture(const QString &key) const {
    // Rows without a photo key pass an empty string from opt, and the view gets an invalid
    // QVariant for it.
    if (key.isEmpty())
        return {};
    const QImage image = shell_.picture(key);
    return faces::view_image(image);
}

} // namespace wemb::shell::home
