// The store's request tasks and background followers: mentions, search, link look-ups, typing, the
// voice player, the network, profile colours, circle loops, composer links, thread refreshes, section
// notices, readers and watched stories.
#include "model/store_ops_detail.hpp"

#include "base/utf8.hpp"
#include "chat-core/runtime.hpp"
#include "net/network.hpp"
#include "proto/codec.hpp"
#include "ui-tools/colors.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace wemb::store {

namespace {
// People offered for a mention. The entry for everyone is added on top of these, so the list can
// be six long.
constexpr std::size_t kMentionList = 5;
// Unread mentions jumped through before the server is asked again.
constexpr std::size_t kMentionJumps = 1000;
// Counted in code points by first_characters, not in QString's UTF-16 units.
constexpr qsizetype kQueryLength = 128;
// People drawn within this time share one colour request.
constexpr auto kColorTick = std::chrono::milliseconds(300);
// The most people in one request. Those left over are picked up by the want_colors call that
// follows each answer.
constexpr std::size_t kColorBatch = 200;
// A loop goes at the first sweep that finds it idle long enough, not at the moment it becomes so:
// last drawn 0.2 s after one sweep, it is 0.8 s idle at the next and stays, then 1.8 s idle at the
// one after and goes.
constexpr auto kSweep = std::chrono::seconds(1);
constexpr auto kLoopIdle = std::chrono::milliseconds(1500);
// Loops fill a 220 px circle.
constexpr std::uint32_t kLoopSide = 320;
// A link in the composer is previewed once typing has rested on it.
constexpr auto kLinkPreviewWait = std::chrono::milliseconds(500);
// Changes to a chat within this time are gathered into one thread refresh.
constexpr auto kThreadWait = std::chrono::milliseconds(400);

// The first n characters (code points) of a text.
QString first_characters(const QString &text, qsizetype n) {
    // units counts UTF-16 units and seen counts characters. For "a", an emoji of two units and "b"
    // with n = 2, units goes to 1 and then 3, so the cut never splits a surrogate pair. A lone
    // surrogate counts as one character.
    qsizetype units = 0, seen = 0;
    while (units < text.size() && seen < n) {
        units +=
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate()
                ? 2
                : 1;
        ++seen;
    }
    return text.left(units);
}

// The address of the first link of a composer text.
std::optional<QString> first_link(const QString &typed) {
    // The link with the smallest start wins, so the order in which the parser lists links doesn't
    // matter.
    const std::string text = typed.toStdString();
    const auto formatting = wemb::format::parse(text, Json(), Json(), Json());
    const wemb::format::Link *first = nullptr;
    for (const auto &link : formatting.links)
        if (!first || link.start < first->start)
            first = &link;
    if (!first)
        return std::nullopt;
    return qtext(first->url);
}
} // namespace

// --- Mentions and search -------------------------------------------------------------------------

void Store::next_mention(std::int64_t chat) {
    // The cached ids serve only while they belong to this chat and its unread count is the one
    // they were asked for. Any change of the count sends the next jump back to the server.
    const Chat *row = lists.find_chat(chat);
    if (!row)
        return;
    if (mention_cache && mention_cache->chat == chat && mention_cache->count == row->unread_mentions &&
        !mention_cache->ids.empty()) {
        // Taken off before the jump, so each call moves on by one; once the ids run out, the next
        // call asks again.
        const auto id = mention_cache->ids.front();
        mention_cache->ids.pop_front();
        jump(chat, id);
        return;
    }
    if (!core)
        return;
    v1::ClientFrame op;
    op.mutable_group_mentions()->set_conversation_id(chat);
    // The count as it is when asking. If it moves before the answer comes, the cache made below no
    // longer matches and isn't used.
    const auto count = row->unread_mentions;
    // The ids are read on the core's thread, as many as the jumps take before asking again.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::deque<std::int64_t> {
        static const wemb_proto::Cap caps[] = {wemb_proto::cap_of<v1::GroupMentionsResult>(
            v1::GroupMentionsResult::kMessageIdsFieldNumber, kMentionJumps)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_group_mentions())
            return {};
        const auto &ids = result->record.group_mentions().message_ids();
        return {ids.begin(), ids.end()};
    };
    request(std::move(op),
            read_there(std::move(read), here<std::deque<std::int64_t>>([this, chat, count](auto ids) {
                           if (ids.empty())
                               return;
                           const auto first = ids.front();
                           // The first id is used at once and only the rest are cached: from 7, 9
                           // and 12 the jump goes to 7, and 9 and 12 wait for the next calls.
                           ids.pop_front();
                           mention_cache = MentionCache{chat, count, std::move(ids)};
                           jump(chat, first);
                           notify();
                       })));
}

// The answer is empty when there is no core or the look-up failed; a look-up that found nobody
// gives an empty list instead.
Answer<std::optional<std::vector<Member>>> Store::find_mentions(std::int64_t chat, const QString &typed) {
    Answer<std::optional<std::vector<Member>>> answer;
    if (!core) {
        answer.complete(std::nullopt);
        return answer;
    }
    const Chat *row = lists.find_chat(chat);
    // Everyone can be mentioned only where the server supports it, by an admin of the chat, and
    // when the typed text fits that entry.
    const bool offered =
        lists.connection.has("mention_all") && row && row->is_admin && everyone_offered(typed);
    v1::ClientFrame op;
    op.mutable_group_members()->set_conversation_id(chat);
    if (!typed.isEmpty())
        op.mutable_group_members()->set_query(typed.toStdString());
    // Copied for the reader, which runs on the core's thread and must not touch the store's lists.
    const auto me = lists.connection.user_id;
    // Read on the core's thread, the list cut where it is decoded: one more than shown, as the user may be
    // among them.
    auto read = [me](bridge::ChatResult<std::string> reply) -> std::optional<std::vector<Member>> {
        static const wemb_proto::Cap caps[] = {wemb_proto::cap_of<v1::GroupMembersResult>(
            v1::GroupMembersResult::kMembersFieldNumber, kMentionList + 1)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_group_members())
            return std::nullopt;
        std::vector<Member> out;
        for (const auto &m : result->record.group_members().members()) {
            // Six people may be decoded. If the user is one of them, the other five are kept; if
            // not, the list stops at five and the sixth is dropped.
            if (out.size() == kMentionList)
                break;
            if (me && m.id() == *me)
                continue;
            out.push_back(Member::from(m));
        }
        return out;
    };
    request(std::move(op), read_there(std::move(read),
                                      here<std::optional<std::vector<Member>>>([answer, offered](auto found) {
                                          // Added after the cut, so it takes nobody's place. A
                                          // failed look-up stays a failure and doesn't turn into a
                                          // list with this entry alone.
                                          if (found && offered)
                                              found->insert(found->begin(), Member::everyone());
                                          answer.complete(std::move(found));
                                      })));
    return answer;
}

namespace {
// The words a found message shows: its text, else the forwarded text or the file's name the search
// found it by, so that a hit without a text of its own still shows what matched.
QString found_words(const v1::Message &m) {
    if (!m.text().empty())
        return line_text(m.text());
    if (m.has_forward_text() && !m.forward_text().empty())
        return line_text(m.forward_text());
    if (m.has_media() && m.media().has_name())
        return line_text(m.media().name());
    return {};
}

// A page of hits as it is read on the core's thread: what each hit shows, cut to its line.
struct FoundHit {
    std::int64_t chat = 0;
    std::int64_t message = 0;
    std::int64_t sender = 0;
    // Filled only for a search within one chat; hits of the search over all chats leave it empty
    // and hit_of finds a name another way.
    std::optional<QString> sender_name;
    QString text;
    // As wide as the server sends it; hit_of narrows it to what a Hit holds.
    std::int64_t time = 0;
};
struct FoundPage {
    std::vector<FoundHit> hits;
    std::optional<std::string> cursor;
};

// The page of an answer to search_all (`all`) or search_messages in chat `chat`, cut where it is
// decoded; none for a failure.
std::optional<FoundPage> found_page(const bridge::ChatResult<std::string> &reply, bool all,
                                    std::int64_t chat) {
    // One table serves both kinds of answer, as the kind is known only after decoding.
    static const wemb_proto::Cap caps[] = {
        wemb_proto::cap_of<v1::SearchAllResult>(v1::SearchAllResult::kMessagesFieldNumber, kSearchPage),
        wemb_proto::cap_of<v1::MessagesResult>(v1::MessagesResult::kMessagesFieldNumber, kSearchPage)};
    auto result = capped_result(reply, caps);
    if (!result)
        return std::nullopt;
    const v1::Response &r = result->record;
    FoundPage page;
    // The answer has to be of the kind that was asked for; the other kind counts as a failure.
    if (all && r.has_search_all()) {
        for (const auto &m : r.search_all().messages())
            page.hits.push_back({m.conversation_id(), m.id(), m.sender_id(), std::nullopt,
                                 line_text(m.text()), m.created_at()});
        if (r.search_all().has_next_cursor())
            page.cursor = r.search_all().next_cursor();
    } else if (!all && r.has_search_messages()) {
        // A hit that carries no chat id gets the chat that was searched, so it can still be
        // opened.
        for (const auto &m : r.search_messages().messages())
            page.hits.push_back(
                {m.conversation_id() ? m.conversation_id() : chat, m.id(), m.sender_id(),
                 m.has_sender_name() ? std::optional(line_text(m.sender_name())) : std::nullopt,
                 found_words(m), m.created_at()});
        if (r.search_messages().has_next_cursor())
            page.cursor = r.search_messages().next_cursor();
    } else {
        return std::nullopt;
    }
    return page;
}

// Finishes a hit on the UI thread, where the lists may be read. The name is the user's own label,
// else the sender's name from the server, else the name of a one-to-one chat; in a group without a
// sender name it stays empty.
Hit hit_of(const Lists &lists, std::int64_t chat, std::int64_t message, std::int64_t sender,
           std::optional<QString> sender_name, QString text, std::int64_t time) {
    Hit h;
    h.chat = chat;
    h.message = message;
    h.text = std::move(text);
    // A time that doesn't fit 32 bits becomes 0 instead of wrapping: 2147483647 is kept,
    // 2147483648 and -1 give 0.
    h.time =
        time >= 0 && time <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(time) : 0;
    if (lists.connection.user_id && sender == *lists.connection.user_id) {
        h.name = text::tr("Вы");
        h.mine = true;
    } else if (sender_name && !sender_name->isEmpty()) {
        h.name = *sender_name;
    } else if (const Chat *c = lists.find_chat(chat); c && !c->is_group) {
        h.name = c->name;
    }
    return h;
}
} // namespace

// Keeps two independent results, one for all chats and one for a single chat. A new search
// restarts its slot, while `more` adds the next page to it; both end in the same handler below.
void Store::search(bool all, std::int64_t chat, const QString &typed, bool more) {
    // Trimmed and cut before it is compared with the last query, so a trailing space doesn't count
    // as a new search.
    const QString query = first_characters(typed.trimmed(), kQueryLength);
    auto &slot = all ? all_search : chat_search;
    const std::int64_t scope_chat = all ? 0 : chat;
    // Results belong to one chat: searching in another starts from nothing. The search over all
    // chats uses 0 here and so never changes scope.
    if (slot && slot->chat != scope_chat)
        slot.reset();
    if (!slot) {
        slot = Found{};
        slot->chat = scope_chat;
    }
    Found &found = *slot;
    // Without a cursor there is nothing more to read, and while a page is on its way a second
    // request would fetch the same one.
    if (more) {
        if (!found.cursor || found.loading || !core)
            return;
    } else {
        if (!core)
            return;
        // New words clear the old hits at once. The same words again leave them on show until the
        // answer replaces them.
        if (query != found.query) {
            found.hits.clear();
            found.cursor.reset();
            found.full = false;
        }
    }
    // Marks any answer still on its way as outdated. If "ca" was asked as 4 and "cat" as 5, the
    // answer to 4 is dropped whichever comes first. An emptied query also raises it, so late hits
    // don't appear under an empty field.
    ++found.generation;
    found.query = query;
    found.failed = false;
    found.loading = !query.isEmpty();
    notify();
    // Nothing is sent for an empty query; the state set above already shows it as neither loading
    // nor failed.
    if (query.isEmpty())
        return;
    v1::ClientFrame op;
    if (all) {
        auto *r = op.mutable_search_all();
        r->set_query(query.toStdString());
        if (more)
            r->set_cursor(*found.cursor);
    } else {
        auto *r = op.mutable_search_messages();
        r->set_conversation_id(chat);
        r->set_query(query.toStdString());
        if (more)
            r->set_cursor(*found.cursor);
    }
    const auto generation_asked = found.generation;
    // The page is decoded and cut on the core's thread; the UI thread merges what is kept, by a set.
    auto read = [all, scope_chat](bridge::ChatResult<std::string> reply) {
        return found_page(reply, all, scope_chat);
    };
    request(
        std::move(op),
        read_there(std::move(read), here<std::optional<FoundPage>>([this, all, scope_chat, generation_asked,
                                                                    more](std::optional<FoundPage> page) {
                       // Looked up again and not captured by reference, as the slot may have been
                       // reset or given to another chat since the request.
                       auto &slot = all ? all_search : chat_search;
                       if (!slot || slot->chat != scope_chat || slot->generation != generation_asked)
                           return;
                       Found &found = *slot;
                       found.loading = false;
                       if (!page) {
                           found.failed = true;
                           notify();
                           return;
                       }
                       // The hits of a repeated search are dropped only now that their replacement
                       // is here.
                       if (!more) {
                           found.hits.clear();
                           found.full = false;
                       }
                       // Pages can overlap when messages arrive between two requests. A message
                       // already listed is skipped by its id, which also covers repeats within one
                       // page.
                       std::unordered_set<std::int64_t> held;
                       held.reserve(found.hits.size() + page->hits.size());
                       for (const auto &h : found.hits)
                           held.insert(h.message);
                       bool left_out = false;
                       for (auto &f : page->hits) {
                           if (!held.insert(f.message).second)
                               continue;
                           // Comes after the duplicate test, so a repeated hit at the end of a
                           // full list doesn't count as one left out.
                           if (found.hits.size() >= kHitsKept) {
                               left_out = true;
                               break;
                           }
                           found.hits.push_back(hit_of(lists, f.chat, f.message, f.sender,
                                                       std::move(f.sender_name), std::move(f.text), f.time));
                       }
                       // A full list asks for no further page and says that more were found than it shows.
                       const bool further = page->cursor && !page->cursor->empty();
                       const bool full = found.hits.size() >= kHitsKept;
                       // With room for 3 hits, 2 held and 2 new ones in the page, one is added and
                       // one left out, so the cursor is dropped and full is set. A list that fills
                       // up exactly, with no cursor and nothing left out, is not marked full,
                       // since it shows all there is.
                       found.cursor = further && !full ? page->cursor : std::nullopt;
                       found.full = full && (further || left_out);
                       notify();
                   })));
}

// Finds a community by its public name or an invitation by its code. The error side holds words
// ready to be shown, so the caller needs no text of its own.
Answer<std::expected<v1::Response, QString>> Store::look_up(bool community, const std::string &code) {
    Answer<std::expected<v1::Response, QString>> answer;
    if (!core) {
        answer.complete(std::unexpected(text::tr("Нет соединения")));
        return answer;
    }
    v1::ClientFrame op;
    if (community)
        op.mutable_space_resolve()->set_public_name(code);
    else
        op.mutable_invite_resolve()->set_code(code);
    const QString failure =
        community ? text::tr("Сообщество не найдено") : text::tr("Не удалось открыть приглашение");
    // Decoded where the answer arrives, its sections as many as a preview lists and its strings cut,
    // the description to what a text shows: the UI thread gets the preview, or the words to show.
    using Looked = std::expected<v1::Response, QString>;
    auto read = [community, failure](bridge::ChatResult<std::string> reply) -> Looked {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::SpacePreview>(v1::SpacePreview::kSectionsFieldNumber, kPreviewSections)};
        auto answer = capped_answer(reply, caps, failure);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        auto &r = answer->record;
        // An answer of the other kind, or of neither, counts as not found.
        if (!(community ? r.has_space_resolve() : r.has_invite_resolve()))
            return std::unexpected(failure);
        // The description is taken out before cut_lines runs and put back after it, because it may
        // be longer than the single line the other strings are cut to.
        const auto cut = [](auto &preview) {
            std::string about = std::move(*preview.mutable_about());
            cut_lines(preview);
            // A view into the description itself, so only its size is used once the string is
            // changed. The cut mark is added only when something was cut off, and the cut falls
            // between characters.
            const std::string_view kept = wemb_base::utf8::first(about, kShownCharacters);
            if (kept.size() < about.size()) {
                about.resize(kept.size());
                wemb_base::utf8::append(about, kCutMark);
            }
            preview.set_about(std::move(about));
        };
        if (community)
            cut(*r.mutable_space_resolve());
        else
            cut(*r.mutable_invite_resolve());
        return std::move(r);
    };
    request(std::move(op), read_there(std::move(read), here<Looked>([answer](Looked looked) {
                                          answer.complete(std::move(looked));
                                      })));
    return answer;
}

// --- Typing --------------------------------------------------------------------------------------

void Store::say_typing(std::int64_t chat, bool typing) {
    // Typing is only a hint: it is dropped while the store isn't ready, and nobody looks at the
    // answer.
    if (!core || !lists.connection.has("typing") || !ready)
        return;
    v1::ClientFrame op;
    op.mutable_typing()->set_conversation_id(chat);
    op.mutable_typing()->set_typing(typing);
    request(std::move(op), [](bridge::ChatResult<std::string>) {});
}

std::optional<QString> Store::typing_line(const Chat &chat) const {
    // The user's own id is passed along with the current time. What follows picks the wording by
    // count: nothing for none, no name in a one-to-one chat, names for one or two people, and a
    // number from three on.
    const auto typing = live.typing_in(chat.id, clock_->now(), lists.connection.user_id);
    if (typing.count == 0)
        return std::nullopt;
    if (!chat.is_group)
        return text::tr("печатает…");
    auto first_word = [](const QString &name) {
        const auto parts = name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        return parts.isEmpty() ? QString() : parts.front();
    };
    auto name_of = [&](std::int64_t user) {
        // Looks in the places that need no request, cheapest first: the chat's last sender, the
        // loaded history from its newest message, then the loaded members.
        std::optional<QString> found;
        if (chat.last_sender_id == user && chat.last_sender_name)
            found = chat.last_sender_name;
        // The loaded messages may belong to another chat, in which case they are not searched.
        if (!found && lists.history_chat == chat.id)
            for (auto it = lists.messages.rbegin(); it != lists.messages.rend(); ++it)
                if (it->sender_id == user && it->sender_name) {
                    found = it->sender_name;
                    break;
                }
        if (!found && members)
            for (const auto &m : members->list)
                if (m.id == user) {
                    found = m.name;
                    break;
                }
        // A name made of spaces alone gives an empty first word and falls back to the general one,
        // just as a missing name does.
        QString word = found ? first_word(*found) : QString();
        return word.isEmpty() ? text::tr("Участник") : word;
    };
    if (typing.count == 1) {
        const std::string a0 = name_of(typing.first).toStdString();
        return text::fill(wemb::i18n::tr("{a0} печатает…"), {{"a0", a0}});
    }
    if (typing.count == 2) {
        const std::string a0 = name_of(typing.first).toStdString(), a1 = name_of(typing.second).toStdString();
        return text::fill(wemb::i18n::tr("{a0} и {a1} печатают…"), {{"a0", a0}, {"a1", a1}});
    }
    const auto count = typing.count;
    // Worked through: 22 gives last 2 and last_two 22, so the few form is used; 12 gives last 2
    // but last_two 12, so it isn't; 5 fails on its last digit.
    const auto last = count % 10, last_two = count % 100;
    // Russian says "человека" after 2, 3 and 4 (but not 12 to 14); English has one form for all.
    const bool few = !text::english() && last >= 2 && last <= 4 && !(last_two >= 12 && last_two <= 14);
    const std::string people =
        few ? std::string(wemb::i18n::tr("человека")) : std::string(wemb::i18n::tr("человек"));
    return text::fill(wemb::i18n::tr("{count} {a0} печатают…"),
                      {{"count", count}, {"a0", wemb::i18n::Own{people}}});
}

// --- Background followers ------------------------------------------------------------------------

void Store::start_followers(bool watch_network) {
    // The first person queued for a colour wakes the store, from whichever thread drew them.
    color_wake_ = colors::on_wanted([guard = guard_, this] { guard->post([this] { want_colors(); }); });
    // The colour wake-up above is set in either case; only the network watcher is optional.
    if (!watch_network)
        return;
    // The watcher's cell is read on the background runtime; each value reaches the store queued.
    auto reader = std::make_shared<wemb_runtime::WatchReader<wemb::network::Network>>(wemb::network::watch());
    // Reader, guard and store are parameters and not captures. A coroutine copies its parameters
    // into its own frame, while captures live in the lambda object, which is gone once
    // start_followers returns.
    auto follow = [](std::shared_ptr<wemb_runtime::WatchReader<wemb::network::Network>> reader,
                     std::shared_ptr<Guard> guard, Store *store) -> boost::asio::awaitable<void> {
        for (;;) {
            // The current value is sent before the first wait, which gives network_update its
            // starting count without any change having happened.
            const auto value = reader->get();
            // A post that is refused ends the loop, so the follower doesn't go on for a store that
            // no longer takes work. The raw store pointer is used only inside the posted work.
            if (!guard->post([store, value] { store->network_update(value.online, value.changes); }))
                co_return;
            if (!co_await reader->changed())
                co_return;
        }
    };
    // Nobody waits for the follower; it ends by itself when a post is refused or the reader
    // reports no more changes.
    boost::asio::co_spawn(wemb_core::runtime::runtime().executor(), follow(reader, guard_, this),
                          boost::asio::detached);
}

// Runs the voice player's state from its reports. voice_loading covers the time until a clip
// starts and playing the time after it, so Started hands over from one to the other.
void Store::player_update(const player::Update &update) {
    std::visit(
        [this](const auto &u) {
            using T = std::decay_t<decltype(u)>;
            if constexpr (std::is_same_v<T, player::Started>) {
                voice_loading.reset();
                playing = Playing{u.clip, 0.0, false};
            } else if constexpr (std::is_same_v<T, player::Progress>) {
                // A progress report that comes after playback was cleared is ignored and doesn't
                // bring it back.
                if (playing) {
                    playing->position = u.position;
                    playing->paused = u.paused;
                }
            } else if constexpr (std::is_same_v<T, player::Finished>) {
                playing.reset();
            } else {
                // A clip that failed before it started is remembered as broken. A failure in the
                // middle of playing ends the playback and doesn't mark the clip.
                if (voice_loading)
                    voice_broken.insert(*voice_loading);
                voice_loading.reset();
                playing.reset();
                Q_EMIT failure(u.text);
            }
        },
        update);
    notify();
}

void Store::network_update(bool now_online, std::uint64_t changes) {
    // The first value only sets the count: a change seen while offline is consumed, not reported.
    const bool changed = network_changes_ && now_online && changes != *network_changes_;
    // Stored on every call, online or not. If the count goes from 3 to 4 while offline and the
    // device then comes online still at 4, nothing is reported; a move to 5 while online tells the
    // core.
    network_changes_ = changes;
    if (changed && core)
        core->network_changed();
    // The change count alone alters nothing on screen, so only a switch between online and offline
    // redraws.
    if (now_online != online) {
        online = now_online;
        notify();
    }
}

// One colour request runs at a time, and only on a ready connection whose server supports it.
// want_colors and ask_colors both test this, as it can change during the wait between them.
bool Store::can_ask_colors() const {
    return !colors_pending && media && media->live() && ready && lists.connection.has("profile_colors") &&
           core;
}

void Store::want_colors() {
    // One wait gathers the people drawn in a tick; nothing waits while nothing can be asked.
    if (color_timer_ || !can_ask_colors() || !colors::wanted())
        return;
    color_timer_ = std::make_unique<Task>();
    color_timer_->after(*clock_, kColorTick, [this] {
        // Cleared first, because want_colors starts nothing while a wait is set.
        color_timer_.reset();
        ask_colors();
    });
}

void Store::ask_colors() {
    if (!can_ask_colors())
        return;
    auto ids = colors::take(kColorBatch);
    if (ids.empty())
        return;
    // Holds further requests back until the answer; the handler below clears it on both paths, or
    // no colour would be asked for again.
    colors_pending = true;
    v1::ClientFrame op;
    for (auto id : ids)
        op.mutable_profile_colors()->add_user_ids(id);
    // Read where the answer arrives: the UI thread gets only the colours of the people it asked about,
    // at most one each, however long the server's list.
    using Learned = std::optional<std::vector<std::pair<std::int64_t, std::int32_t>>>;
    // The reader gets its own set for quick look-ups on the core's thread, while the handler keeps
    // the list of ids to settle them afterwards.
    auto read = [asked = std::unordered_set<std::int64_t>(ids.begin(), ids.end())](
                    bridge::ChatResult<std::string> reply) -> Learned {
        auto result = result_or_none(reply);
        if (!result || !result->has_profile_colors())
            return std::nullopt;
        std::vector<std::pair<std::int64_t, std::int32_t>> learned;
        std::unordered_set<std::int64_t> given;
        // Ids that weren't asked for and repeats are skipped, the first colour winning: having
        // asked for 1 and 2, an answer for 2, 2 and 9 yields one entry for 2.
        for (const auto &c : result->profile_colors().colors())
            if (asked.contains(c.user_id()) && given.insert(c.user_id()).second)
                learned.emplace_back(c.user_id(), c.color());
        return learned;
    };
    request(std::move(op), read_there(std::move(read), here<Learned>([this, ids](Learned learned) {
                                          colors_pending = false;
                                          if (!learned) {
                                              // The people of a failed request are handed back
                                              // before want_colors looks at what is still wanted,
                                              // so they can be part of the next round.
                                              colors::unask(ids);
                                              want_colors();
                                              return;
                                          }
                                          if (colors::answered(ids, *learned))
                                              notify();
                                          want_colors();
                                      })));
}

// --- Circle loops --------------------------------------------------------------------------------

void Store::circle_loop(const std::string &id) {
    // An id sits in one of the three sets at a time: pending, then either loaded or failed.
    // Drawing code can therefore call this on every frame and cause one request; an id in
    // loops_failed is not tried again.
    if (loops.contains(id) || loops_pending.contains(id) || loops_failed.contains(id) || !media)
        return;
    loops_pending.insert(id);
    media->playable(
        id, here<std::expected<std::string, QString>>([this, id](std::expected<std::string, QString> file) {
            // An id taken out of the pending set meanwhile is no longer wanted, and its file is
            // ignored.
            if (!loops_pending.contains(id))
                return;
            loops_pending.erase(id);
            if (!file) {
                loops_failed.insert(id);
                notify();
                return;
            }
            auto clip = clip_player_(std::move(*file), video::Settings{kLoopSide, 0.0f, false, true});
            // Without the desktop's animations a loop shows its first frame and stands.
            if (clip && !animations_())
                clip->pause(true);
            // Stamped with the present time, so a new loop has the full idle time to be drawn once
            // before a sweep may remove it. The stamp is shared through a pointer, and loop_drawn
            // writes to it without touching the entry.
            loops[id] = Loop{std::move(clip), std::make_shared<Instant>(clock_->now())};
            // At most one chain of sweeps runs; while loops remain, sweep sets the next wait
            // itself.
            if (!sweeping) {
                sweeping = true;
                wait(kSweep, [this] { sweep(); });
            }
            notify();
        }));
}

void Store::loop_drawn(const std::string &media) {
    // Tells sweep that the loop is still on screen. An id without a loop, such as one still
    // loading, is ignored.
    if (auto found = loops.find(media); found != loops.end())
        *found->second.shown = clock_->now();
}

void Store::sweep() {
    const auto now = clock_->now();
    std::erase_if(loops, [&](const auto &entry) {
        const Instant shown = *entry.second.shown;
        // A stamp later than `now` counts as fresh, and its loop is kept.
        return shown <= now && now - shown >= kLoopIdle;
    });
    // With no loops left the chain ends and the flag falls, which lets circle_loop start a new
    // one.
    sweeping = !loops.empty();
    if (sweeping)
        wait(kSweep, [this] { sweep(); });
}

// --- Links, threads, sections, readers, stories --------------------------------------------------

void Store::compose_link(std::int64_t chat, const QString &text_typed) {
    // Follows the first link of the composer text. A link goes through three steps: it is stored
    // without a card, asked for after a pause, and given its card when the answer comes, each step
    // checking that the link is still the current one.
    if (!lists.connection.has("link_previews"))
        return;
    const auto url = first_link(text_typed);
    // Typing around an unchanged link neither loses its card nor starts another request.
    if (composer_link && composer_link->chat == chat && url && *url == composer_link->url)
        return;
    if (!url) {
        if (composer_link) {
            composer_link.reset();
            notify();
        }
        return;
    }
    // Stored before the wait, since the wait and the answer both compare with it to learn whether
    // the link still stands.
    composer_link = ComposerLink{*url, std::nullopt, chat, false};
    notify();
    if (!core)
        return;
    const QString u = *url;
    // An earlier wait isn't cancelled; it wakes and finds another link. When an address grows by
    // one letter within the 500 ms, the first wait sees a different url and asks nothing, and only
    // the second sends a request.
    wait(kLinkPreviewWait, [this, u, chat] {
        if (!composer_link || composer_link->chat != chat || composer_link->url != u || !core)
            return;
        v1::ClientFrame op;
        op.mutable_link_preview()->set_url(u.toStdString());
        request(std::move(op), here<bridge::ChatResult<std::string>>([this, u, chat](auto reply) {
                    auto result = reply ? result_of(*reply) : std::nullopt;
                    if (!result || !result->has_link_preview())
                        return;
                    std::optional<LinkCard> card;
                    // An answer without a preview leaves the card empty and still reaches the
                    // composer, so an answered link differs from one that failed only by the
                    // redraw.
                    if (result->link_preview().has_preview()) {
                        const auto &p = result->link_preview().preview();
                        // link_card reads its card from JSON, so the record is rewritten in that
                        // form, with null for each field the server left out.
                        Json j;
                        j["id"] = p.id();
                        j["url"] = p.url();
                        j["site_name"] = p.has_site_name() ? Json(p.site_name()) : Json(nullptr);
                        j["title"] = p.has_title() ? Json(p.title()) : Json(nullptr);
                        j["description"] = p.has_description() ? Json(p.description()) : Json(nullptr);
                        j["photo"] = p.has_photo()
                                         ? Json{{"width", p.photo().width()}, {"height", p.photo().height()}}
                                         : Json(nullptr);
                        card = link_card(j);
                    }
                    // The text may have changed while the request was on its way; a card for
                    // another link or chat is dropped.
                    if (composer_link && composer_link->chat == chat && composer_link->url == u) {
                        composer_link->card = std::move(card);
                        notify();
                    }
                }));
    });
}

// Refreshes what is shown of a chat's threads: the open thread, the thread list, or the summaries
// under root messages when the chat is a text or feed section of the open community. Other chats
// are ignored.
void Store::thread_chat_changed(std::int64_t chat) {
    bool of_interest = (thread && thread->chat == chat) || (thread_list && thread_list->chat == chat);
    if (!of_interest && lists.history_chat == chat && community)
        if (const Section *s = community->section(chat))
            of_interest = s->kind == SectionKind::Text || s->kind == SectionKind::Feed;
    if (!of_interest || thread_refresh)
        return;
    thread_refresh = std::make_unique<Task>();
    thread_refresh->after(*clock_, kThreadWait, [this, chat] {
        // Cleared before loading, so a change that comes while the answers are on their way can
        // start another refresh.
        thread_refresh.reset();
        // Tested again after the wait, in which the thread or the list may have been closed or
        // replaced.
        if (thread && thread->chat == chat)
            load_thread();
        if (thread_list && thread_list->chat == chat) {
            // Listing threads closes the open one; a refresh of the shown list keeps it open.
            auto open_thread = std::move(thread);
            load_threads(chat, thread_list->archived);
            thread = std::move(open_thread);
        } else if (core) {
            // Without a list on show, the threads are still asked for, because the summaries under
            // the root messages come from them.
            v1::ClientFrame op;
            op.mutable_threads()->set_conversation_id(chat);
            // The summaries are read where the answer arrives, as many as a thread list keeps.
            using Summaries = std::vector<threads::Summary>;
            auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<Summaries> {
                // The root messages are cut to none, as only the summaries are used here.
                static const wemb_proto::Cap caps[] = {
                    wemb_proto::cap_of<v1::ThreadsResult>(v1::ThreadsResult::kThreadsFieldNumber,
                                                          kThreadsKept),
                    wemb_proto::cap_of<v1::ThreadsResult>(v1::ThreadsResult::kMessagesFieldNumber, 0)};
                auto result = capped_result(reply, caps);
                if (!result || !result->record.has_threads())
                    return std::nullopt;
                Summaries out;
                out.reserve(std::size_t(result->record.threads().threads_size()));
                for (const auto &info : result->record.threads().threads())
                    out.push_back(threads::of_info(info));
                return out;
            };
            request(std::move(op),
                    read_there(std::move(read),
                               here<std::optional<Summaries>>([this](std::optional<Summaries> found) {
                                   if (!found)
                                       return;
                                   // std::move is only a cast, so the root is still there to serve
                                   // as the key before the assignment takes the contents. Threads
                                   // the answer doesn't mention keep the summary they had.
                                   for (auto &summary : *found)
                                       thread_summaries[summary.root] = std::move(summary);
                                   notify();
                               })));
        }
    });
}

// Shows the new setting at once and puts the old one back if the server refuses, so the switch
// doesn't wait for the network.
void Store::notify_section(std::int64_t section, std::optional<QString> setting) {
    if (!core || !community)
        return;
    Section *s = community->section(section);
    if (!s)
        return;
    // Copied before it is overwritten; the handler needs it to undo the change.
    auto old = s->notify;
    s->notify = setting;
    notify();
    v1::ClientFrame op;
    op.mutable_section_notify()->set_conversation_id(section);
    // No setting leaves the field unset in the request, which differs from sending an empty one.
    if (setting)
        op.mutable_section_notify()->set_notify(setting->toStdString());
    // Read where the answer arrives: only a refusal's words come over.
    auto read = [failure = text::tr("Не удалось изменить уведомления")](
                    bridge::ChatResult<std::string> reply) { return refused_text(reply, failure); };
    request(std::move(op),
            read_there(std::move(read),
                       here<std::optional<QString>>([this, section, old](std::optional<QString> failed) {
                           if (!failed)
                               return;
                           // The community may have been closed or reloaded since, so the section
                           // is looked up again and the earlier pointer isn't used. The refusal is
                           // reported even when the section is gone.
                           if (community)
                               if (Section *s = community->section(section))
                                   s->notify = old;
                           Q_EMIT failure(*failed);
                           notify();
                       })));
}

// The answer is empty when there is no core or the read failed, and otherwise holds the people
// kept and how many there are in all.
Answer<std::optional<Store::ReadersPage>> Store::readers(std::int64_t message) {
    Answer<std::optional<ReadersPage>> answer;
    if (!core) {
        answer.complete(std::nullopt);
        return answer;
    }
    v1::ClientFrame op;
    op.mutable_readers()->set_message_id(message);
    // The list has no pages: what the popup keeps of it is cut where it is decoded, and counted.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<ReadersPage> {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::ReadersResult>(v1::ReadersResult::kReadersFieldNumber, kReadersKept)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_readers())
            return std::nullopt;
        ReadersPage page;
        page.people.reserve(std::size_t(result->record.readers().readers_size()));
        for (const auto &p : result->record.readers().readers())
            page.people.emplace_back(p.id(), line_text(p.name()));
        // The count is of the whole list, not of what was kept: if 100 of 300 readers are kept,
        // people has 100 and count is 300.
        page.count = std::max(result->held[0], page.people.size());
        return page;
    };
    request(std::move(op), read_there(std::move(read), here<std::optional<ReadersPage>>(
                                                           [answer](std::optional<ReadersPage> page) {
                                                               answer.complete(std::move(page));
                                                           })));
    return answer;
}

// Marks a story as seen here first and then tells the server, so the author's ring changes without
// waiting for an answer.
void Store::watched(std::int64_t user, std::int64_t story) {
    if (!core)
        return;
    for (auto &a : stories)
        if (a.user_id == user) {
            // The mark only moves up: watching story 5 again when 8 is already read changes
            // nothing on screen, though the requests below are still sent.
            if (story > a.max_read_id) {
                a.max_read_id = story;
                notify();
            }
            break;
        }
    v1::ClientFrame view;
    *view.mutable_stories_view() =
        stories::request({{"user_id", user}}, std::pair{std::string("ids"), std::vector{story}});
    v1::ClientFrame read;
    *read.mutable_stories_read() = stories::request({{"user_id", user}, {"max_id", story}});
    // The answer's handler uses this copy and not the store's member, so it needs nothing from the
    // store when it runs.
    auto held = core;
    auto second = std::make_shared<std::string>(wemb_proto::encode(read));
    view.set_id(0);
    // The read mark goes out once the view has been answered, whatever that answer was, so the two
    // reach the server in this order. Neither result is looked at.
    held->request(wemb_proto::encode(view), [held, second](bridge::ChatResult<std::string>) {
        held->request(*second, [](bridge::ChatResult<std::string>) {});
    });
}

} // namespace wemb::store
