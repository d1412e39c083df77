// Records a hostile peer sends, made once for the store's test, the window's test and the window's
// benchmark: each maker fills the parts of a message that break a bound; the caller gives the ids.
#pragma once

#include "proto/records.hpp"
#include "runtime/testing/text.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wemb::testing::hostile {

namespace v1 = wemb_proto::v1;

inline constexpr std::size_t kMegabyte = 1 << 20;

// The `i`th of distinct emoji, each one grapheme: the emoticons, then one ideograph each.
inline std::string reaction_emoji(int i) {
    const char32_t code = i < 80 ? U'\U0001F600' + char32_t(i) : U'\U00020000' + char32_t(i);
    std::string out;
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
    return out;
}

// `count` reactions of one person each, reaction_emoji(0), (1), …, after a short text; each emoji
// followed by `tail` when one is given.
inline void reactions(v1::Message &m, int count, const std::string &tail = {}) {
    m.set_text("реакции");
    for (int i = 0; i < count; ++i) {
        auto *r = m.add_reactions();
        r->set_emoji(reaction_emoji(i) + tail);
        r->set_count(1);
    }
}

// A file named `name`.
inline void file_named(v1::Message &m, const std::string &name) {
    auto *media = m.mutable_media();
    media->set_id("m-file");
    media->set_kind("file");
    media->set_name(name);
    media->set_size(1000);
}

// A sticker of set `set` named `name`, standing for `emoji`, which is the message's text as a server
// sends it.
inline void sticker(v1::Message &m, const std::string &set, const std::string &name,
                    const std::string &emoji) {
    m.set_text(emoji);
    auto *s = m.mutable_sticker();
    s->set_set(set);
    s->set_name(name);
    s->set_emoji(emoji);
}

// A poll asking `question`, its first option `first` and `count - 1` short ones after it; a quiz when it
// has an explanation.
inline void poll(v1::Message &m, const std::string &question, const std::string &first, int count,
                 const std::optional<std::string> &explanation = std::nullopt) {
    auto *poll = m.mutable_poll();
    poll->set_question(question);
    if (explanation) {
        poll->set_quiz(true);
        poll->set_explanation(*explanation);
    }
    poll->add_options()->set_text(first);
    for (int i = 1; i < count; ++i)
        poll->add_options()->set_text("вариант " + std::to_string(i));
}

// A voice message of `levels` levels, each `level`.
inline void voice(v1::Message &m, std::size_t levels, std::uint32_t level) {
    auto *media = m.mutable_media();
    media->set_id("m-voice");
    media->set_kind("voice");
    for (std::size_t i = 0; i < levels; ++i)
        media->mutable_metadata()->add_waveform(level);
}

// `count` photo messages of album `album`, ids from `first` on, photo ids "p1", "p2", ...
inline std::vector<v1::Message> album(std::int64_t first, int count, std::int64_t album) {
    std::vector<v1::Message> out;
    for (int i = 0; i < count; ++i) {
        v1::Message m;
        m.set_id(first + i);
        m.set_album_id(album);
        m.set_photo_id("p" + std::to_string(i + 1));
        m.mutable_photo()->set_width(800);
        m.mutable_photo()->set_height(600);
        out.push_back(std::move(m));
    }
    return out;
}

// A text of `count` emoji of the pack.
inline void emoji(v1::Message &m, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i % 2 == 0 ? "😀" : "👍";
    m.set_text(text);
}

// A text under `depth` formatting runs, each inside the one before it, with a hidden spoiler among them.
inline void nested_runs(v1::Message &m, int depth) {
    m.set_text(std::string(std::size_t(2 * depth), 'w'));
    static const char *const kinds[] = {"bold", "italic", "underline", "strikethrough", "spoiler"};
    for (int i = 0; i < depth; ++i) {
        auto *e = m.add_entities();
        e->set_type(kinds[i % 5]);
        e->set_offset(i);
        e->set_length(2 * (depth - i));
    }
}

// Every name and title of a message that a peer writes, each `name`: the sender, the replied message's
// sender, text and chat, the forwarding sender, and the link preview's site, title and description.
inline void named(v1::Message &m, const std::string &name) {
    m.set_text("https://example.com/ вот ссылка");
    m.set_sender_name(name);
    auto *reply = m.mutable_reply_preview();
    reply->set_id(1);
    reply->set_sender_name(name);
    reply->set_text(name);
    reply->set_conversation_id(99);
    reply->set_conversation_name(name);
    m.set_forward_sender_name(name);
    m.set_forward_text("переслано");
    auto *link = m.mutable_link_preview();
    link->set_url("https://example.com/");
    link->set_site_name(name);
    link->set_title(name);
    link->set_description(name);
}

// --- Pages a hostile server answers with ----------------------------------------------------------

// `count` people from id `first` on, the first named `first_name`, the others "Имя <id>".
template <class List> void people(List &list, std::int64_t first, int count, const std::string &first_name) {
    for (int i = 0; i < count; ++i) {
        auto *p = list.Add();
        p->set_id(first + i);
        p->set_name(i == 0 ? first_name : "Имя " + std::to_string(first + i));
    }
}

// A page of `count` voters of a poll's option that says another page follows.
inline v1::Response voters_page(int count, const std::string &first_name, std::int64_t first = 1000) {
    v1::Response r;
    people(*r.mutable_poll_voters()->mutable_users(), first, count, first_name);
    r.mutable_poll_voters()->set_next_cursor("next");
    r.mutable_poll_voters()->set_count(count);
    return r;
}

// The `count` readers of a message.
inline v1::Response readers(int count, const std::string &first_name) {
    v1::Response r;
    people(*r.mutable_readers()->mutable_readers(), 1000, count, first_name);
    return r;
}

// A page of `count` messages of chat `chat` found by a search, ids from `first` on, that says another
// page follows: the first written by `first_text` with that text, the others "слово <id>" by "Имя".
inline v1::Response found_page(std::int64_t chat, std::int64_t first, int count,
                               const std::string &first_text) {
    v1::Response r;
    auto &page = *r.mutable_search_messages();
    for (int i = 0; i < count; ++i) {
        auto *m = page.add_messages();
        m->set_id(first + i);
        m->set_conversation_id(chat);
        m->set_sender_id(106);
        m->set_sender_name(i == 0 ? first_text : "Имя");
        m->set_text(i == 0 ? first_text : "слово " + std::to_string(first + i));
        m->set_created_at(1'700'000'000);
    }
    page.set_next_cursor("next");
    return r;
}

// A thread's page: its root `root` in chat `chat` and `count` replies after it.
inline v1::Response thread_page(std::int64_t chat, std::int64_t root, int count) {
    v1::Response r;
    auto &page = *r.mutable_messages();
    for (int i = 0; i <= count; ++i) {
        auto *m = page.add_messages();
        m->set_id(root + i);
        m->set_conversation_id(chat);
        m->set_sender_id(106);
        m->set_created_at(1'700'000'000 + std::uint32_t(i));
        m->set_text(i == 0 ? "корень" : "ответ " + std::to_string(i));
        if (i > 0)
            m->set_thread_id(root);
    }
    return r;
}

// `count` threads of chat `chat`, roots from `first` on, each with its root message; the first titled
// `first_title`, the others "ветка <root>".
inline v1::Response threads_list(std::int64_t chat, std::int64_t first, int count,
                                 const std::string &first_title) {
    v1::Response r;
    auto &list = *r.mutable_threads();
    for (int i = 0; i < count; ++i) {
        auto *t = list.add_threads();
        t->set_conversation_id(chat);
        t->set_root_id(first + i);
        t->set_title(i == 0 ? first_title : "ветка " + std::to_string(first + i));
        t->set_message_count(3);
        t->set_last_at(1'700'000'000);
        t->set_archive_after(86400);
        auto *m = list.add_messages();
        m->set_id(first + i);
        m->set_conversation_id(chat);
        m->set_sender_id(106);
        m->set_text("корень " + std::to_string(i));
        m->set_created_at(1'700'000'000);
    }
    return r;
}

// A page of `count` community members from id 1000 on, the first holding `roles` roles, that says
// another page follows.
inline v1::Response space_members_page(int count, int roles) {
    v1::Response r;
    auto &page = *r.mutable_space_members();
    for (int i = 0; i < count; ++i) {
        auto *m = page.add_members();
        m->set_id(1000 + i);
        m->set_name("у" + std::to_string(i));
        if (i == 0)
            for (int k = 0; k < roles; ++k)
                m->add_roles(k + 1);
    }
    page.set_next_cursor("next");
    return r;
}

// A sticker library of `sets` sets of `stickers` stickers each and `favorites` favourites, the first set's
// title, name and first sticker's emoji `long_text`.
inline v1::Response sticker_library(int sets, int stickers, int favorites, const std::string &long_text) {
    v1::Response r;
    auto &library = *r.mutable_sticker_library();
    for (int k = 0; k < sets; ++k) {
        auto &set = *library.add_sets();
        set.set_set(k == 0 ? long_text : "set-" + std::to_string(k));
        set.set_title(k == 0 ? long_text : "Набор " + std::to_string(k));
        for (int i = 0; i < stickers; ++i) {
            auto &item = *set.add_stickers();
            item.set_id(std::to_string(i));
            item.set_file(std::string(32, 'a'));
            item.add_emoji(k == 0 && i == 0 ? long_text : "😀");
        }
        library.add_archived()->set_set("old-" + std::to_string(k));
    }
    for (int i = 0; i < favorites; ++i) {
        auto &f = *library.add_favorites();
        f.set_set("set-1");
        f.set_id(std::to_string(i));
        f.set_file(std::string(32, 'a'));
    }
    return r;
}

// `count` pinned messages, newest first, ids from `first` down, the newest's text `newest`; every tenth
// pinned for the reader alone.
inline v1::Response pins(std::int64_t first, int count, const std::string &newest) {
    v1::Response r;
    auto &pinned = *r.mutable_pinned_messages();
    for (int i = 0; i < count; ++i) {
        auto &m = *pinned.add_messages();
        m.set_id(first - i);
        m.set_text(i == 0 ? newest : "закреп " + std::to_string(i));
        if (i % 10 == 0)
            pinned.add_only_me(first - i);
    }
    return r;
}

// A page of shared files of `count` messages with ids from `first` on, the first file named `name`, that
// says another page follows.
inline v1::Response shared_files(std::int64_t first, int count, const std::string &name) {
    v1::Response r;
    auto &page = *r.mutable_media();
    for (int i = 0; i < count; ++i) {
        auto &m = *page.add_messages();
        m.set_id(first + i);
        m.set_conversation_id(205);
        m.set_created_at(1'700'000'000);
        file_named(m, i == 0 ? name : "файл-" + std::to_string(i) + ".pdf");
    }
    page.set_next_cursor("next");
    return r;
}

// Community `id` of `sections` text channels each with `overrides` permission overrides, and `roles`
// roles, the first channel and role named `name`; with `people`, a voice channel before them whose call
// lists that many.
inline v1::Response community(std::int64_t id, int sections, int overrides, int roles,
                              const std::string &name, int people = 0) {
    v1::Response r;
    auto &space = *r.mutable_space_get();
    space.set_id(id);
    space.set_title(name);
    // A voice channel first, whose call lists `people` people, the first named `name`.
    if (people > 0) {
        auto &voice = *space.add_sections();
        voice.set_id(id * 10'000);
        voice.set_type("section");
        voice.set_kind("voice");
        voice.set_name("голос");
        auto &call = *voice.mutable_call();
        call.set_id("hostile-voice");
        call.set_kind("voice");
        call.set_state("active");
        call.set_participants(std::uint32_t(people));
        for (int k = 0; k < people; ++k) {
            auto &person = *call.add_people();
            person.set_id(std::to_string(1000 + k));
            person.set_name(k == 0 ? name : "Участник " + std::to_string(k));
        }
    }
    for (int k = 0; k < sections; ++k) {
        auto &s = *space.add_sections();
        s.set_id(id * 10'000 + k + 1);
        s.set_type("section");
        s.set_kind("text");
        s.set_name(k == 0 ? name : "канал-" + std::to_string(k));
        for (int o = 0; o < overrides; ++o) {
            auto &over = *s.add_overrides();
            over.set_target_kind("role");
            over.set_target_id(o + 1);
            over.set_allow(1);
        }
    }
    for (int k = 0; k < roles; ++k) {
        auto &role = *space.add_roles();
        role.set_id(k + 1);
        role.set_name(k == 0 ? name : "роль-" + std::to_string(k));
        role.set_position(k);
        space.add_my_roles(k + 1);
    }
    return r;
}

} // namespace wemb::testing::hostile
