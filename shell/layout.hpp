// What the window shows: the place of the main area, and which centre and right-hand column follow
// from the shell's flags, the store and the viewport's width.
#pragma once

#include "model/rows.hpp"

#include <QString>

#include <cstdint>
#include <optional>

namespace wemb::shell {

// Home, a chat, or a community.
struct Place {
    enum class Kind { Nothing, Chat, Community };
    Kind kind = Kind::Nothing;
    std::int64_t id = 0;

    static Place home() { return {}; }
    static Place chat(std::int64_t id) { return {Kind::Chat, id}; }
    static Place community(std::int64_t id) { return {Kind::Community, id}; }
    bool is_chat(std::int64_t chat) const { return kind == Kind::Chat && id == chat; }
    bool is_community(std::int64_t community) const { return kind == Kind::Community && id == community; }
    bool operator==(const Place &) const = default;
};

enum class Centre { Home, Chat, Stage, Empty };
enum class Column { None, Search, Shared, Person, Members, Thread, Threads };

// The members column shows from this viewport width on.
inline constexpr double kMembersWidth = 1056;

struct LayoutInput {
    Place open;
    std::optional<std::int64_t> section;
    bool stage_shown = false;
    // The voice room's channel, while the user is in a room.
    std::optional<std::int64_t> voice_section;
    bool search_shown = false;
    bool shared_shown = false;
    bool peer_shown = false;
    bool members_shown = true;
    // The members were asked for where the window is narrow: they show at any width.
    bool members_asked = false;
    // The open chat's row, when the store has it.
    const store::Chat *chat = nullptr;
    // The store's open thread and thread list (their conversations) and its loaded community.
    std::optional<std::int64_t> thread_chat;
    std::optional<std::int64_t> thread_list_chat;
    std::optional<std::int64_t> community;
    double width = 0;
};

struct LayoutChoice {
    Centre centre = Centre::Home;
    // The conversation the centre shows (a chat, a channel or the voice room's channel).
    std::int64_t centre_id = 0;
    Column column = Column::None;
    // A new key fades the centre in again.
    QString fade_key;
    bool operator==(const LayoutChoice &) const = default;
};

LayoutChoice choose_layout(const LayoutInput &in);

// The chat keeps at least this much beside a right-hand column.
inline constexpr double kChatLeast = 360;
// The right-hand column's width in a chat column of `room` pixels: its own width while the chat keeps
// kChatLeast beside it, then narrower down to the column's least width, and below that the whole room:
// the chat gives way to the column until the column closes. 0 without a column.
double column_width(Column column, double room);

// The community record the members column of a group chat is drawn from: the chat's id and member count,
// no sections, and one role, "Администраторы", under which the group's admins are listed.
store::Community group_community(const store::Chat &chat);

// The fade key of a place: "home", "chat-<id>", "community-<id>-<section or 0>".
QString fade_key(const Place &open, std::optional<std::int64_t> section);

} // namespace wemb::shell
