// The messages the formatting benchmarks read: an ordinary one of 4 KB, and a hostile one of 1 MB with
// every kind of list item a sender can pile up (overlapping runs in no order, marked links over the
// whole text, mentions) and a text full of addresses and bare domains.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace wemb::format::bench {

struct Message {
    std::string text;
    nlohmann::json entities = nlohmann::json::array();
    nlohmann::json mentions = nlohmann::json::array();
    nlohmann::json role_mentions = nlohmann::json::array();
};

// UTF-16 units of a text that is ASCII but for the Cyrillic and emoji added below.
inline std::int64_t units(const std::string &text) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

inline Message ordinary() {
    Message m;
    const std::string line =
        "Завтра пара переносится в аудиторию 301, конспекты на https://lms.example.ru/c/42 "
        "и на диске example.org/notes 😀 — не забудьте! ";
    while (m.text.size() < 4000)
        m.text += line;
    const std::int64_t total = units(m.text);
    const char *kinds[] = {"bold", "italic", "underline", "code", "spoiler", "strikethrough"};
    for (int i = 0; i < 12; ++i)
        m.entities.push_back({{"type", kinds[i % 6]}, {"offset", i * 150}, {"length", 20}});
    m.entities.push_back(
        {{"type", "text_link"}, {"offset", 40}, {"length", 10}, {"url", "https://lms.example.ru/c/42"}});
    m.mentions.push_back({{"user_id", 12}, {"offset", 0}, {"length", 6}});
    m.mentions.push_back({{"user_id", 13}, {"offset", total - 8}, {"length", 6}});
    return m;
}

inline Message hostile() {
    Message m;
    const std::string piece = "a http://x.io/p b.cd (c.de) 😀 ";
    while (m.text.size() < 1024 * 1024)
        m.text += piece;
    const std::int64_t total = units(m.text);
    // A fixed sequence of offsets in no order.
    std::uint64_t seed = 1;
    auto random = [&seed](std::int64_t below) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::int64_t((seed >> 33) % std::uint64_t(below));
    };
    const char *kinds[] = {"bold", "italic", "underline", "code", "spoiler", "strikethrough", "blockquote"};
    for (int i = 0; i < 200'000; ++i)
        m.entities.push_back(
            {{"type", kinds[i % 7]}, {"offset", random(total)}, {"length", 1 + random(total / 8)}});
    for (int i = 0; i < 20'000; ++i)
        m.entities.push_back({{"type", "text_link"},
                              {"offset", random(16)},
                              {"length", total},
                              {"url", "https://example.com/" + std::to_string(i)}});
    for (int i = 0; i < 50'000; ++i) {
        m.mentions.push_back({{"user_id", 10 + i}, {"offset", random(total)}, {"length", 1 + random(64)}});
        m.role_mentions.push_back(
            {{"role_id", 1 + i}, {"offset", random(total)}, {"length", 1 + random(64)}});
    }
    return m;
}

} // namespace wemb::format::bench
