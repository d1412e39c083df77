// Reading a service notice: which event it is and the facts its type fills. The wording is the
// interface's; this only says what happened, to whom and what is missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/records.hpp"

namespace wemb_proto::rules::service {

enum class NoticeKind {
    Create,
    Add,
    Remove,
    Leave,
    JoinByLink,
    JoinByRequest,
    Role,
    Title,
    Photo,
    PhotoRemoved,
    Pin,
    Call,
    VideoChat,
    VideoChatEnd,
    Unknown
};

enum class CallOutcome { Talked, Missed, Declined, Busy, Failed, Unknown };

struct Notice {
    NoticeKind kind = NoticeKind::Unknown;
    std::vector<std::int64_t> people;       // "add", "join" by request, or the one person of "remove"/"role"
    std::optional<std::string> title;       // "create", "title"
    std::optional<std::string> role;        // "role": "member", "admin" or "owner"
    std::optional<std::int64_t> message_id; // "pin"
    bool silent = false;                    // "pin"
    std::optional<v1::CallRecord> call;     // "call", "video_chat", "video_chat_end"
};

// The notice of `info`; a type outside the table, or one whose required facts are missing (a "role"
// without `user` or with an unknown role, a "remove" without `user`, a "join" with an unknown `via`),
// reads as Unknown so that the interface shows a neutral line instead of a wrong one.
Notice read_notice(const v1::ServiceInfo &info);

// The name under which this reader may see `person`, from the notice's `names`; nothing when it is
// missing (the interface then counts such people).
std::optional<std::string> name_of(const v1::ServiceInfo &info, std::int64_t person);

// How a personal call ended; a call without a reason that has a duration took place.
CallOutcome call_outcome(const v1::CallRecord &call);

} // namespace wemb_proto::rules::service
