#pragma once

// The whole demo world as one text, for the checks that a refused request changes nothing: every
// member of the state, with the unordered ones in key order, so that two equal worlds give equal texts
// and any edit (a message's text, a member list, a counter) gives another.

#include "demo/media.hpp"
#include "demo/state.hpp"
#include "proto/codec.hpp"

#include <algorithm>
#include <chrono>
#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace wemb_demo::testing {

namespace detail {

struct Print {
    std::string out;

    void put(const std::string &text) {
        out += std::to_string(text.size());
        out += '"';
        out += text;
    }
    void put(bool value) { out += value ? 'T' : 'F'; }
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool>) void put(T value) {
        out += std::to_string(value);
        out += ',';
    }
    template <class Rep, class Period> void put(std::chrono::duration<Rep, Period> d) { put(d.count()); }
    template <class T>
    requires std::derived_from<T, google::protobuf::Message>
    void put(const T &record) { put(wemb_proto::encode(record)); }
    template <class A, class B> void put(const std::pair<A, B> &p) {
        put(p.first);
        put(p.second);
    }
    template <class T> void put(const std::optional<T> &value) {
        if (!value) {
            out += '-';
            return;
        }
        out += '+';
        put(*value);
    }
    template <class T> void put(const std::vector<T> &list) { sequence(list); }
    template <class T> void put(const std::set<T> &set) { sequence(set); }
    // A key holding an empty list reads as no key: a lookup that makes one changes nothing a client
    // can see.
    template <class V> static bool blank(const V &value) {
        if constexpr (requires { value.empty(); })
            return value.empty();
        return false;
    }
    template <class K, class V> void put(const std::map<K, V> &map) {
        out += '[';
        for (const auto &[key, value] : map)
            if (!blank(value)) {
                put(key);
                put(value);
            }
        out += ']';
    }
    template <class K, class V> void put(const std::unordered_map<K, V> &map) {
        std::vector<std::pair<K, const V *>> sorted;
        for (const auto &[key, value] : map)
            if (!blank(value))
                sorted.emplace_back(key, &value);
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        out += '{';
        for (const auto &[key, value] : sorted) {
            put(key);
            put(*value);
        }
        out += '}';
    }
    template <class T> void put(const std::unordered_set<T> &set) {
        put(std::set<T>(set.begin(), set.end()));
    }

    void put(const state::GroupState &g) {
        all(g.members, g.admins, g.appointed, g.about, g.banned, g.restricted, g.photo, g.join_requests,
            g.owner, g.member_rights, g.history_visible);
    }
    void put(const state::PollState &p) { all(p.poll, p.votes, p.correct, p.creator); }
    void put(const state::ThreadState &t) {
        all(t.title, t.followers, t.read_id, t.conversation_id, t.created_by, t.archive_after, t.archived,
            t.locked);
    }
    void put(const state::SpaceEntry &e) {
        all(e.space, e.members, e.member_roles, e.nicknames, e.timeouts, e.banned, e.audit, e.muted);
    }
    void put(const state::ReplyRule &r) { all(r.replies, r.next, r.read_first); }
    void put(const MediaObject &m) {
        all(std::string(m.content()), m.mime, m.name, m.kind, m.waveform, m.duration, m.width, m.height);
    }

    template <class List> void sequence(const List &list) {
        out += '[';
        for (const auto &item : list)
            put(item);
        out += ']';
    }
    template <class... T> void all(const T &...members) {
        out += '(';
        (put(members), ...);
        out += ')';
    }
};

} // namespace detail

// Live links (`links`, `next_link`) are the server's connections, not its world, and stay out.
inline std::string fingerprint(const state::State &s) {
    detail::Print p;
    p.all(s.people, s.conversations, s.messages, s.folders, s.profile_colors, s.groups, s.polls, s.threads,
          s.pins, s.client_ids, s.group_requests, s.space_requests, s.invite_links, s.scheduled,
          s.reply_rules, s.replied, s.events, s.spaces, s.public_spaces, s.watched, s.calls, s.uploads,
          s.sticker_library, s.sticker_favorites, s.story_seen, s.sticker_sets, s.apps, s.group_privacy,
          s.message_privacy, s.call_privacy, s.me, s.clock, s.answer_delay, s.read_delay, s.reply_delay,
          s.last_message_id, s.next_poll_id, s.seq, s.presence_visible, s.name_hidden,
          static_cast<int>(s.scenario));
    return std::move(p.out);
}

} // namespace wemb_demo::testing
