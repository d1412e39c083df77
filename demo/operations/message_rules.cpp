/*
 * Answers the questions the message handlers share: who may delete, which chats exist, whether a
 * message matches, what a cursor says. Only remove_pin and deletion_changed alter the state, and
 * neither calls refresh; that is left to the caller.
 */
#include "demo/operations/message_family.hpp"

#include "proto/rules/common.hpp"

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
    // An admin entry decides alone: without the bit the answer is no, even if member_rights has
    // it. The mask tests one bit, so rights of 33 pass (33 & 32 = 32) and 31 do not.
    if (auto admin = group.admins.find(state.me); admin != group.admins.end())
        return (admin->second & kDeleteOthers) != 0;
    return (group.member_rights & kDeleteOthers) != 0;
}

v1::Changed deletion_changed(State &state, Id message, Id chat) {
    auto change = state.changed(std::string("deleted"), chat);
    change.set_message_id(message);
    if (state.groups.contains(chat)) {
        const Id pts = state.log(chat, "delete");
        // log must run first, because back() is taken to be the entry it has just written for this
        // chat.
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
        return !text.empty() && wemb_proto::rules::unicode_lower(text).find(query) != std::string::npos;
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
    // from_chars accepts no plus sign, so it was dropped above. A minus after it is no longer a
    // sign: "+-5" is refused while "-5" passes.
    const std::size_t digits = !plus && !text.empty() && text.front() == '-' ? 1 : 0;
    if (text.size() <= digits ||
        !std::all_of(text.begin() + digits, text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Id value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A string of digits can still be too large for Id; from_chars then reports an error and the
    // cursor counts as absent.
    if (ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace wemb_demo::operations::messages
