/*
 * Keeps typing and offline marks that run out by time, readies composed words for sending and
 * tracks the watched clip. A mark lives both in its map, by id, and in due_, by expiry, so a
 * change has to touch the two together. typed and went_offline add marks; next_expiry tells when
 * expire has work, and expire reports the chats and users whose marks it dropped. For outgoing
 * words, take empties the buffer, formatted parses the text, and moved shifts the mentions onto
 * the parsed result.
 */
#include "model/rows_helpers.hpp"

#include <algorithm>
#include <limits>

namespace wemb::live {

void Live::typed(std::int64_t chat, std::int64_t user, bool typing, wemb::store::Instant at) {
    auto &users = typists[chat];
    // The due_ entry is found by its exact expiry, so it goes before the map value changes: typing
    // at 10 and again at 13 replaces the entry for 16 with one for 19.
    if (auto it = users.find(user); it != users.end())
        due_.erase({it->second, Typist, chat, user});
    if (typing) {
        users[user] = at + typing_life;
        due_.insert({at + typing_life, Typist, chat, user});
    } else {
        users.erase(user);
    }
    // The lookup above creates the chat's map even for a stop from someone who was not typing.
    if (users.empty())
        typists.erase(chat);
}

void Live::went_offline(std::int64_t user, wemb::store::Instant at) {
    // Overwriting the time first would lose the value by which the previous due_ entry is found.
    back_online(user);
    offline_since[user] = at;
    due_.insert({at + offline_grace, Offline, 0, user});
}

void Live::back_online(std::int64_t user) {
    if (auto it = offline_since.find(user); it != offline_since.end()) {
        due_.erase({it->second + offline_grace, Offline, 0, user});
        offline_since.erase(it);
    }
}

Live::Typing Live::typing_in(std::int64_t chat, wemb::store::Instant now,
                             std::optional<std::int64_t> me) const {
    Typing out;
    const auto it = typists.find(chat);
    if (it == typists.end())
        return out;
    // The two earliest marks, without sorting them all.
    std::pair<wemb::store::Instant, std::int64_t> first{}, second{};
    for (const auto &[user, until] : it->second) {
        if (until <= now || (me && user == *me))
            continue;
        const std::pair mark{until, user};
        // Until two marks are seen, second is a zero placeholder, hence the count checks. With
        // users 5, 7, 9 expiring at 12, 10, 11, the pair goes (5, none), (7, 5), (7, 9).
        if (out.count == 0 || mark < first) {
            second = first;
            first = mark;
        } else if (out.count == 1 || mark < second) {
            second = mark;
        }
        ++out.count;
    }
    out.first = first.second;
    out.second = second.second;
    return out;
}

std::optional<wemb::store::Instant> Live::next_expiry() const {
    if (due_.empty())
        return std::nullopt;
    return due_.begin()->at;
}

Live::Expired Live::expire(wemb::store::Instant now) {
    Expired out;
    while (!due_.empty() && due_.begin()->at <= now) {
        // Copied, as the erase destroys the element.
        const Due d = *due_.begin();
        due_.erase(due_.begin());
        if (d.mark == Typist) {
            auto chat = typists.find(d.chat);
            if (chat == typists.end())
                continue;
            // Only an entry that still matches the map's expiry ends the mark; a stale one is just
            // discarded.
            if (auto user = chat->second.find(d.user); user != chat->second.end() && user->second == d.at) {
                chat->second.erase(user);
                out.chats.insert(d.chat);
                if (chat->second.empty())
                    typists.erase(chat);
            }
        } else if (auto mark = offline_since.find(d.user);
                   mark != offline_since.end() && mark->second + offline_grace == d.at) {
            offline_since.erase(mark);
            out.users.insert(d.user);
        }
    }
    return out;
}

} // namespace wemb::live

namespace wemb::store {

Words Words::take(Words &buffer) {
    Words out;
    out.text = std::exchange(buffer.text, {});
    out.mentions = std::exchange(buffer.mentions, {});
    out.entities = std::exchange(buffer.entities, {});
    out.link_preview = std::exchange(buffer.link_preview, std::nullopt);
    out.no_link_preview = std::exchange(buffer.no_link_preview, false);
    out.reply_to = buffer.reply_to;
    out.reply_chat = buffer.reply_chat;
    out.quote = buffer.quote;
    out.silent = buffer.silent;
    out.thread = buffer.thread;
    return out;
}

v1::Mention mention_record(const Mention &m) {
    v1::Mention out;
    if (m.role)
        out.set_role_id(m.id);
    else
        out.set_user_id(m.id);
    out.set_offset(m.offset);
    out.set_length(m.length);
    return out;
}

Words Words::formatted(Words words, bool markdown) {
    if (!markdown)
        return words;
    // Parsed in its own statement: argument order is unspecified, and the text might be moved away
    // before being read.
    auto walk = wemb::markdown::parse(words.text);
    return moved(std::move(words), std::move(walk));
}

Words Words::moved(Words words, wemb::markdown::Parsed walk) {
    // Without entities the words go out exactly as typed, markdown characters included.
    if (walk.entities.empty())
        return words;
    std::vector<Mention> mentions;
    for (const auto &m : words.mentions) {
        if (m.offset < 0 || m.length < 0)
            continue;
        const auto start = text::byte_offset(words.text, static_cast<std::size_t>(m.offset));
        const auto end = text::byte_offset(words.text, static_cast<std::size_t>(m.offset) + m.length);
        if (!start || !end)
            continue;
        // A mention must lie inside one kept stretch, so its length still holds; otherwise it is
        // dropped while its text stays.
        auto segment = std::find_if(walk.kept.begin(), walk.kept.end(), [&](const wemb::markdown::Kept &k) {
            return k.start <= *start && k.end >= *end;
        });
        if (segment == walk.kept.end())
            continue;
        // With a stretch starting at 6 and output at 2, a mention at byte 7 lands at 7 - 6 + 2 =
        // 3.
        const auto position = *start - segment->start + segment->output;
        const auto units = text::utf16_offset(walk.text, position);
        if (!units)
            continue;
        Mention moved = m;
        moved.offset = static_cast<std::int32_t>(std::min<std::size_t>(
            *units, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
        mentions.push_back(moved);
    }
    // Replaced after the loop, which reads offsets against the old text.
    words.text = std::move(walk.text);
    words.entities = std::move(walk.entities);
    words.mentions = std::move(mentions);
    return words;
}

} // namespace wemb::store

namespace wemb::clips {

// The pointer looks into watched and dies with its value.
const Watching *Clips::watching(std::string_view key) const {
    return watched && watched->key == key ? &*watched : nullptr;
}

void Clips::drop() {
    if (watched && watched->clip && watched->clip->state().failed)
        broken.insert(watched->key);
    watched.reset();
}

} // namespace wemb::clips
