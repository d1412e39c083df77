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

// `count` reactions of one person each, "e0", "e1", …, after a short text.
inline void reactions(v1::Message &m, int count) {
    m.set_text("реакции");
    for (int i = 0; i < count; ++i) {
        auto *r = m.add_reactions();
        r->set_emoji("e" + std::to_string(i));
        r->set_count(1);
    }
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

} // namespace wemb::testing::hostile
