/*
 * Turns the loosely typed service record of a chat into a Notice with a definite kind, and offers
 * lookups for names and call results. `read_notice` picks the branch by the record's type string
 * and copies only the fields that belong to that kind. Types it does not recognise, and records
 * lacking a required part, give a default Notice instead of an error, so callers need no failure
 * path.
 */
#include "proto/rules/service_messages.hpp"

namespace wemb_proto::rules::service {

Notice read_notice(const v1::ServiceInfo &info) {
    Notice notice;
    const std::string &type = info.type();
    // Returns a fresh Notice, so nothing already written to `notice` can leak into an unknown
    // result.
    auto unknown = [] { return Notice{}; };
    if (type == "create" || type == "title") {
        notice.kind = type == "create" ? NoticeKind::Create : NoticeKind::Title;
        // A missing title does not spoil the notice; the field just keeps its default.
        if (info.has_title()) {
            notice.title = info.title();
        }
    } else if (type == "add") {
        notice.kind = NoticeKind::Add;
        notice.people.assign(info.users().begin(), info.users().end());
    } else if (type == "remove") {
        if (!info.has_user()) {
            return unknown();
        }
        notice.kind = NoticeKind::Remove;
        notice.people.push_back(info.user());
    } else if (type == "leave") {
        notice.kind = NoticeKind::Leave;
    } else if (type == "join") {
        // How the person joined decides the kind, and any other value makes the whole record
        // unknown. Only a join by request fills `people`.
        if (info.via() == "link") {
            notice.kind = NoticeKind::JoinByLink;
        } else if (info.via() == "request") {
            notice.kind = NoticeKind::JoinByRequest;
            notice.people.assign(info.users().begin(), info.users().end());
        } else {
            return unknown();
        }
    } else if (type == "role") {
        const std::string &role = info.role();
        // The role is checked against a fixed list before it is stored, so `notice.role` never
        // holds a word outside these three.
        if (!info.has_user() || !(role == "member" || role == "admin" || role == "owner")) {
            return unknown();
        }
        notice.kind = NoticeKind::Role;
        notice.people.push_back(info.user());
        notice.role = role;
    } else if (type == "photo") {
        notice.kind = info.removed() ? NoticeKind::PhotoRemoved : NoticeKind::Photo;
    } else if (type == "pin") {
        notice.kind = NoticeKind::Pin;
        if (info.has_message_id()) {
            notice.message_id = info.message_id();
        }
        notice.silent = info.silent();
    } else if (type == "call" || type == "video_chat" || type == "video_chat_end") {
        // All three call types need the call record, since the notice copies it whole.
        if (!info.has_call()) {
            return unknown();
        }
        notice.kind = type == "call"         ? NoticeKind::Call
                      : type == "video_chat" ? NoticeKind::VideoChat
                                             : NoticeKind::VideoChatEnd;
        notice.call = info.call();
    } else {
        return unknown();
    }
    return notice;
}

std::optional<std::string> name_of(const v1::ServiceInfo &info, std::int64_t person) {
    const auto it = info.names().find(person);
    // An empty name is treated like a missing one, so a returned name always has text.
    if (it == info.names().end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second;
}

CallOutcome call_outcome(const v1::CallRecord &call) {
    // Without a reason the duration decides: its presence alone, even with a value of 0, means
    // that people talked.
    if (!call.has_reason()) {
        return call.has_duration() ? CallOutcome::Talked : CallOutcome::Unknown;
    }
    const std::string &reason = call.reason();
    if (reason == "hangup") {
        return CallOutcome::Talked;
    }
    if (reason == "missed") {
        return CallOutcome::Missed;
    }
    if (reason == "declined") {
        return CallOutcome::Declined;
    }
    if (reason == "busy") {
        return CallOutcome::Busy;
    }
    if (reason == "failed") {
        return CallOutcome::Failed;
    }
    // A reason not listed above gives Unknown even if the call has a duration, because the
    // duration is consulted only when there is no reason.
    return CallOutcome::Unknown;
}

} // namespace wemb_proto::rules::service
