#include "demo/operations/message_family.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace wemb_demo::operations::messages {

void remove_pin(State &state, Id chat, Id message) {
    auto it = state.pins.find(chat);
    if (it == state.pins.end())
        return;
    std::erase_if(it->second, [&](const auto &pin) { return pin.first == message; });
}

bool can_moderate(const State &state, Id chat) {
    constexpr std::int32_t kDeleteOthers = 32;
    auto it = state.groups.find(chat);
    if (it == state.groups.end())
        return false;
    const auto &group = it->second;
    if (group.owner == state.me)
        return true;
    if (auto admin = group.admins.find(state.me); admin != group.admins.end())
        return (admin->second & kDeleteOthers) != 0;
    return (group.member_rights & kDeleteOthers) != 0;
}

v1::Changed deletion_changed(State &state, Id message, Id chat) {
    auto change = state.changed(std::string("deleted"), chat);
    change.set_message_id(message);
    if (state.groups.contains(chat)) {
        const Id pts = state.log(chat, "delete");
        state.events[chat].back().add_message_ids(message);
        change.set_pts(pts);
        change.set_kind("delete");
    }
    return change;
}

bool matches(const v1::Message &message, std::string_view query) {
    if (query.empty())
        return false;
    auto has = [&](std::string_view text) {
        return !text.empty() && state::lower(text).find(query) != std::string::npos;
    };
    if (has(message.text()))
        return true;
    if (message.has_forward_text() && has(message.forward_text()))
        return true;
    return message.has_media() && message.media().has_name() && has(message.media().name());
}

std::optional<std::string> chat_name(const State &state, Id chat) {
    if (const auto *c = state.find_conversation(chat))
        return c->name();
    for (const auto &[id, entry] : state.spaces)
        for (const auto &section : entry.space.sections())
            if (section.id() == chat)
                return "#" + section.name();
    return std::nullopt;
}

bool known_chat(const State &state, Id chat) {
    return state.find_conversation(chat) != nullptr || state.space_of_section(chat).has_value();
}

std::optional<Id> parse_cursor(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    const std::size_t digits = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() <= digits ||
        !std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Id value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {

// Decodes the code point at `i`; malformed bytes count as one non-space unit.
UChar32 next(std::string_view text, std::int32_t &i) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
    return c;
}

} // namespace

std::string trim(std::string_view text) {
    const auto size = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < size) {
        std::int32_t i = begin;
        if (!u_isUWhiteSpace(next(text, i)))
            break;
        begin = i;
    }
    std::int32_t end = size;
    while (end > begin) {
        std::int32_t i = end;
        UChar32 c = 0;
        U8_PREV(text.data(), 0, i, c);
        if (!u_isUWhiteSpace(c))
            break;
        end = i;
    }
    return std::string(text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

std::size_t scalar_count(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace wemb_demo::operations::messages
