/*
 * Builds and interprets the records that frame a chat connection, without keeping any state
 * between calls. On the way out, a connection opens with one of the two identify frames, and later
 * operations get their number from `request_frame`. On the way in, server frames are sorted by
 * which union member they hold, `Changed` records by their event and by the fields present.
 * Whatever must survive from one frame to the next, such as the last seq or whether a resume is
 * pending, is passed in by the caller.
 */
#include "proto/envelope.hpp"

#include <algorithm>

#include "proto/codec.hpp"

namespace wemb_proto::envelope {

namespace {

// The shared part of both identify frames, still without a ticket or resume key. The capability
// texts are copied, so the frame does not depend on the span after the call.
v1::ClientFrame identify(std::span<const std::string_view> capabilities) {
    v1::ClientFrame frame;
    frame.set_id(kIdentifyId);
    auto *caps = frame.mutable_identify()->mutable_capabilities();
    caps->Reserve(static_cast<int>(capabilities.size()));
    for (std::string_view capability : capabilities) {
        caps->Add(std::string(capability));
    }
    return frame;
}

} // namespace

v1::ClientFrame request_frame(v1::ClientFrame operation, std::uint32_t id) {
    operation.set_id(id);
    return operation;
}

v1::ClientFrame identify_with_ticket(std::string ticket, std::span<const std::string_view> capabilities) {
    v1::ClientFrame frame = identify(capabilities);
    // `mutable_identify` returns the record that `identify` already filled, so the capabilities
    // stay in place.
    frame.mutable_identify()->set_ticket(std::move(ticket));
    return frame;
}

v1::ClientFrame identify_with_resume(std::string resume, std::span<const std::string_view> capabilities) {
    v1::ClientFrame frame = identify(capabilities);
    frame.mutable_identify()->set_resume(std::move(resume));
    return frame;
}

std::string operation_name(const v1::ClientFrame &frame) {
    // Must come first: without an operation the case is 0, no field has that number, and the
    // lookup below would dereference null.
    if (frame.op_case() == v1::ClientFrame::OP_NOT_SET) {
        return {};
    }
    return upper_camel(v1::ClientFrame::descriptor()->FindFieldByNumber(frame.op_case())->name());
}

const google::protobuf::FieldDescriptor *result_member_for(int op_number) {
    const auto *op = v1::ClientFrame::descriptor()->FindFieldByNumber(op_number);
    // Rejects unknown numbers and also fields outside a union, such as the frame's own `id`, which
    // is not an operation.
    if (op == nullptr || op->real_containing_oneof() == nullptr || op_number == v1::ClientFrame::kIdentify) {
        return nullptr;
    }
    return v1::Response::descriptor()->FindFieldByNumber(op_number);
}

std::string failure_message(const v1::Error &error) {
    return error.message().empty() ? std::string(kRequestFailedText) : error.message();
}

bool is_push(const v1::ServerFrame &frame) {
    switch (frame.frame_case()) {
    case v1::ServerFrame::kChanged:
    case v1::ServerFrame::kTyping:
    case v1::ServerFrame::kPresence:
    case v1::ServerFrame::kCall:
        return true;
    default:
        return false;
    }
}

bool reaches_store(const v1::ServerFrame &frame) {
    if (frame.frame_case() == v1::ServerFrame::kChanged) {
        // Tests presence, not value: a `changed` without the id is still a push but stops here.
        return frame.changed().has_conversation_id();
    }
    return is_push(frame);
}

bool has_feature(const v1::Ready &ready, std::string_view feature) {
    return std::find(ready.features().begin(), ready.features().end(), feature) != ready.features().end();
}

ClosedReaction closed_reaction(const v1::Closed &closed, bool resumed_before_ready) {
    // Outranks the code: a 403 on a resumed connection that never became ready gives FailedResume,
    // while the same 403 otherwise gives StopForGood.
    if (resumed_before_ready) {
        return ClosedReaction::FailedResume;
    }
    switch (closed.code()) { // an absent code reads as 0
    case 400:
    case 401:
    case 403:
        return ClosedReaction::StopForGood;
    default:
        return ClosedReaction::Reconnect;
    }
}

std::string_view closed_reaction_text(ClosedReaction reaction) {
    switch (reaction) {
    case ClosedReaction::FailedResume:
        return kConnectionLostText;
    case ClosedReaction::StopForGood:
        return kAccessClosedText;
    case ClosedReaction::Reconnect:
        return kChatUnavailableText;
    }
    return kChatUnavailableText;
}

// With last 5, seq 6 gives no gap and last 6; seq 8 gives a gap and last 8; a repeated 5 is a gap
// too. With no last yet, any positive seq is accepted without a gap.
SeqStep seq_step(std::optional<std::int64_t> last, std::int64_t seq) {
    if (seq <= 0) {
        return {false, last};
    }
    // Written so that a last seq of INT64_MAX cannot overflow.
    const bool gap = last.has_value() && (*last == INT64_MAX || seq != *last + 1);
    return {gap, seq};
}

ChangedPath changed_path(const v1::Changed &changed) {
    if (!changed.has_event()) {
        return ChangedPath::General;
    }
    const std::string &event = changed.event();
    // The payload is part of the test, so a caller told to apply may read it; a "message" without
    // its record falls through to General.
    if (event == "message" && changed.has_message()) {
        return ChangedPath::ApplyMessage;
    }
    if (event == "read" && changed.has_reader_id() && changed.has_read_id()) {
        return ChangedPath::ApplyRead;
    }
    if (event == "space") {
        return ChangedPath::ReloadList;
    }
    return ChangedPath::General;
}

v1::ServerFrame closed_frame(std::int32_t code, std::string message) {
    v1::ServerFrame frame;
    auto *closed = frame.mutable_closed();
    closed->set_code(code);
    closed->set_message(std::move(message));
    return frame;
}

} // namespace wemb_proto::envelope
