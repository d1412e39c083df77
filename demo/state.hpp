#pragma once

// The whole demo world as plain data, with the helpers that keep its derived fields consistent.
// Every caller holds the server's lock; nothing here locks or waits.

#include "demo/media.hpp"
#include "net/demo.hpp"
#include "net/transport.hpp"
#include "proto/records.hpp"
#include "runtime/channel.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace wemb_demo {

using DemoScenario = wemb_net::demo::Scenario;

} // namespace wemb_demo

namespace wemb_demo::state {

namespace v1 = wemb_proto::v1;
using Id = std::int64_t;
using Duration = std::chrono::nanoseconds;
using LinkSender = wemb_runtime::Sender<wemb_net::transport::Incoming>;

struct GroupState {
    std::vector<Id> members;
    std::map<Id, std::int32_t> admins;
    std::set<Id> appointed;
    std::string about;
    std::map<Id, std::optional<std::uint32_t>> banned;
    std::map<Id, std::pair<std::int32_t, std::optional<std::uint32_t>>> restricted;
    std::optional<std::string> photo;
    std::vector<v1::JoinRequest> join_requests;
    Id owner = 0;
    std::int32_t member_rights = 15;
    bool history_visible = true;
};

struct PollState {
    v1::Poll poll;
    std::map<Id, std::set<std::int32_t>> votes;
    std::optional<std::int32_t> correct;
    Id creator = 0;
};

struct ThreadState {
    std::string title;
    std::set<Id> followers;
    std::optional<Id> read_id;
    Id conversation_id = 0;
    Id created_by = 0;
    std::uint32_t archive_after = 0;
    bool archived = false;
    bool locked = false;
};

struct SpaceEntry {
    v1::Space space;
    std::vector<Id> members;
    std::map<Id, std::vector<Id>> member_roles;
    std::map<Id, std::string> nicknames;
    std::map<Id, std::uint32_t> timeouts;
    std::map<Id, std::optional<std::uint32_t>> banned;
    std::vector<v1::SpaceAuditEntry> audit;
    bool muted = false;

    // Appends an audit entry by the account (named as the account), about the person `target` (id and name)
    // where given, and returns it.
    v1::SpaceAuditEntry log(Id actor, std::uint32_t time, std::string action,
                            std::optional<std::pair<std::string, std::string>> detail = std::nullopt,
                            std::optional<std::pair<Id, std::string>> target = std::nullopt);
};

// What a moderator turned off for people of one call, by user id: it stays off on all of their devices,
// also after they leave and come back, until the moderator gives it back.
struct Silenced {
    std::set<Id> microphone;
    std::set<Id> sound;
};

struct ReplyRule {
    std::vector<std::string> replies;
    std::uint64_t next = 0;
    bool read_first = false;
};

struct State {
    std::map<Id, v1::Person> people;
    std::vector<v1::Conversation> conversations;
    std::vector<v1::Message> messages;
    std::vector<v1::Folder> folders;
    std::map<Id, std::int32_t> profile_colors;
    std::unordered_map<Id, GroupState> groups;
    std::unordered_map<Id, PollState> polls;
    std::map<Id, ThreadState> threads;
    std::unordered_map<Id, std::vector<std::pair<Id, bool>>> pins;
    std::unordered_map<std::string, Id> client_ids;
    std::unordered_map<std::string, Id> group_requests;
    std::unordered_map<std::string, Id> space_requests;
    std::unordered_map<Id, std::vector<v1::InviteLink>> invite_links;
    std::vector<v1::ScheduledMessage> scheduled;
    std::unordered_map<Id, ReplyRule> reply_rules;
    std::unordered_set<Id> replied;
    std::unordered_map<Id, std::vector<v1::DifferenceEvent>> events;
    std::map<Id, SpaceEntry> spaces;
    std::map<std::string, SpaceEntry> public_spaces;
    std::unordered_set<Id> watched;
    std::map<std::string, v1::CallInfo> calls;
    std::map<std::string, Silenced> silenced;
    std::unordered_map<std::string, MediaObject> uploads;
    std::vector<std::string> sticker_library;
    std::vector<std::pair<std::string, std::string>> sticker_favorites;
    std::unordered_map<Id, Id> story_seen;
    std::vector<v1::StickerSetResult> sticker_sets;
    std::unordered_map<std::string, std::string> apps;
    std::unordered_map<std::uint64_t, LinkSender> links;
    std::string group_privacy;
    std::string message_privacy;
    std::string call_privacy;
    Id me = 0;
    std::optional<std::uint32_t> clock;
    Duration answer_delay{};
    Duration read_delay{};
    Duration reply_delay{};
    Id last_message_id = 0;
    Id next_poll_id = 1;
    std::uint64_t seq = 0;
    std::uint64_t next_link = 0;
    bool presence_visible = true;
    bool name_hidden = false;
    DemoScenario scenario = DemoScenario::Normal;
    std::function<std::string(std::string_view russian)> words;

    // A text the server makes for the reader, in the reader's words.
    std::string say(std::string_view russian) const;
    // The demo time: the fixed clock, else the system time in whole seconds.
    std::uint32_t now() const;
    // "Ты" for the account, the person's name, or "Пользователь".
    std::string name_of(Id user) const;
    // The one-line preview of chat lists, pinned bars and replies.
    std::string preview_text(const v1::Message &message) const;
    // The community (joined or public) that has this section.
    std::optional<Id> space_of_section(Id section) const;
    // The joined community that has this section, for its audit log.
    SpaceEntry *joined_space_of_section(Id section);
    // The community as the account sees it.
    v1::Space space_view(const SpaceEntry &entry) const;
    // Whether the message is a post of a commented feed of a joined community.
    bool commented(Id message) const;
    // Appends to the chat's change log; returns the new pts.
    Id log(Id chat, std::string kind, const v1::Message *message = nullptr);
    // The record of one change push; takes the next seq and, with a message, logs it.
    v1::Changed changed(std::optional<std::string> kind, std::optional<Id> chat,
                        const v1::Message *message = nullptr);
    // Stores a new message and rebuilds the chat list.
    const v1::Message &append(v1::Message message);
    // Rebuilds the derived fields of every chat list entry.
    void refresh();
    // A stored message as a reader receives it.
    v1::Message enriched(const v1::Message &message) const;
    // A stored media object; the id is lower-cased before the look-up.
    const MediaObject *media(std::string_view id) const;
    // Stores a media object under its lower-cased id, so that media() finds it by any case.
    void store_media(std::string_view id, MediaObject upload);

    // Look-ups used all over the handlers.
    v1::Message *find_message(Id id);
    const v1::Message *find_message(Id id) const;
    v1::Conversation *find_conversation(Id id);
    const v1::Conversation *find_conversation(Id id) const;
    // Raises the counter and gives its new value.
    Id next_id() { return ++last_message_id; }
};

// Now minus a span, saturating at 0.
std::uint32_t before(std::uint32_t now, std::uint32_t span);
// The number of UTF-16 code units of a UTF-8 text.
std::int32_t utf16_length(std::string_view text);

} // namespace wemb_demo::state

namespace wemb_demo::operations::threads {
// The thread of a root message as readers see it.
std::optional<wemb_proto::v1::ThreadInfo> info(const state::State &state, state::Id root);
} // namespace wemb_demo::operations::threads
