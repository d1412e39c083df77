// Rules of the envelope that the chat connection, the sync engine, the chat core and the demo server
// share: request numbering, the failure text of a refused request, which server frames are pushes and
// where they go, and the reaction to a closed connection. Pure functions over the records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <google/protobuf/descriptor.h>

#include "proto/records.hpp"

namespace wemb_proto::envelope {

// ---- client frames ----------------------------------------------------------------------------------

// The request number of `identify`, the first frame of every connection.
inline constexpr std::uint32_t kIdentifyId = 0;

// The request numbers of one connection: 1, 2, ..., 4294967295, then 1 again; never 0, which belongs
// to `identify`.
class RequestNumbers {
public:
    // Continues after `last_issued`.
    explicit RequestNumbers(std::uint32_t last_issued = 0) : last_(last_issued) {}

    std::uint32_t next() {
        last_ = last_ == UINT32_MAX ? 1 : last_ + 1;
        return last_;
    }

private:
    std::uint32_t last_ = 0;
};

// The frame of a request: `operation` (a frame holding only its member) numbered `id`.
v1::ClientFrame request_frame(v1::ClientFrame operation, std::uint32_t id);

// The first frame of a connection: with the ticket on a first connection, with the resume key of the
// last `ready` on a reconnect; never both.
v1::ClientFrame identify_with_ticket(std::string ticket, std::span<const std::string_view> capabilities);
v1::ClientFrame identify_with_resume(std::string resume, std::span<const std::string_view> capabilities);

// The capabilities that the desktop client announces, in this order; `calls` and `voice_channels`
// follow only when the call-media helper is found.
inline constexpr std::array<std::string_view, 12> kDesktopCapabilities = {
    "apps",  "groups", "resume",          "call_records", "channels", "formatting",
    "polls", "albums", "encrypted_media", "stickers",     "threads",  "stories"};
inline constexpr std::array<std::string_view, 2> kCallCapabilities = {"calls", "voice_channels"};
// What the chat core sends when the embedding application configures no list.
inline constexpr std::array<std::string_view, 12> kDefaultCapabilities = {
    "groups",     "polls",        "calls",       "resume",   "stories",       "apps",
    "formatting", "call_records", "app_present", "channels", "notifications", "stickers"};

// The operation's name for logs, the member name in upper camel case ("Ping", "SearchMessages"); the
// part of the operation's debug text before its first "(". Empty for a frame without an operation.
std::string operation_name(const v1::ClientFrame &frame);

// The member of `Response.result` that answers the operation numbered `op_number`: the one with the
// same number, except for `identify` (2), which `ready` answers; null for a number without operation.
const google::protobuf::FieldDescriptor *result_member_for(int op_number);

// ---- responses --------------------------------------------------------------------------------------

inline constexpr std::string_view kRequestFailedText = "Не удалось выполнить запрос.";

// The failure text of a refused request: the server's message, or kRequestFailedText for an empty one.
std::string failure_message(const v1::Error &error);

// Whether an `error` refuses the request for good (codes 1 to 499); any other code counts like an
// answer that never came.
constexpr bool is_refusal(std::int32_t code) {
    return code >= 1 && code <= 499;
}

// ---- server frames ----------------------------------------------------------------------------------

// The log text of a server frame that does not decode; the connection drops it and stays open.
inline constexpr std::string_view kUnreadableFrameWarning = "an unreadable server frame";

// `changed`, `typing`, `presence` and `call`: passed to the connection's subscribers only while it is
// ready.
bool is_push(const v1::ServerFrame &frame);

// What the user interface's observer hands to its store: `changed` with `conversation_id`, and every
// `typing`, `presence` and `call`.
bool reaches_store(const v1::ServerFrame &frame);

// ---- connection records -----------------------------------------------------------------------------

inline constexpr std::string_view kReadyStatusText = "На связи";
inline constexpr std::string_view kConnectionLostText = "Нет соединения. Переподключаемся…";
inline constexpr std::string_view kAccessClosedText =
    "Доступ к чату закрыт. Переподключитесь или войдите снова.";
inline constexpr std::string_view kChatUnavailableText = "Чат временно недоступен.";
inline constexpr std::string_view kServerClosedWarning = "the server closed the chat";

bool has_feature(const v1::Ready &ready, std::string_view feature);

enum class ClosedReaction {
    FailedResume, // a resumed connection closed before its `ready`: forget the key, new ticket at once
    StopForGood,  // 400, 401, 403: forget the key, no further attempt until started again
    Reconnect,    // any other code or none: try again after the back-off or a `reconnect` delay
};

ClosedReaction closed_reaction(const v1::Closed &closed, bool resumed_before_ready);
// The status text that goes with the reaction.
std::string_view closed_reaction_text(ClosedReaction reaction);

// ---- pushes -----------------------------------------------------------------------------------------

// The sync engine's test of `Changed.seq`: a positive `seq` that does not follow the last one directly
// is a gap and becomes the last one; 0 or below changes nothing.
struct SeqStep {
    bool gap = false;
    std::optional<std::int64_t> last;
};
SeqStep seq_step(std::optional<std::int64_t> last, std::int64_t seq);

enum class ChangedPath {
    ApplyMessage, // "message" holding `message`
    ApplyRead,    // "read" holding `reader_id` and `read_id`
    ReloadList,   // "space": a new message in a section this connection does not show
    General,      // anything else, no `event` included: catch up on the log or reload the list
};
ChangedPath changed_path(const v1::Changed &changed);

// ---- the demo server's answers ----------------------------------------------------------------------

// A client frame that does not decode ends the link with this WebSocket close code and reason.
inline constexpr std::uint16_t kMalformedFrameCloseCode = 1002;
inline constexpr std::string_view kMalformedFrameReason = "некорректный бинарный кадр";
// A client frame without an operation is answered with `closed` 400 and this message.
inline constexpr std::int32_t kEmptyFrameCode = 400;
inline constexpr std::string_view kEmptyFrameMessage = "Пустой кадр.";
// An `identify` with neither a valid ticket nor a resume key of the demo's form.
inline constexpr std::int32_t kInvalidSessionCode = 403;
inline constexpr std::string_view kInvalidSessionMessage = "Демонстрационная сессия недействительна.";

// A server frame holding `closed` with this code and message.
v1::ServerFrame closed_frame(std::int32_t code, std::string message);

// The features that the demo server announces, in ascending byte order.
inline constexpr std::array<std::string_view, 37> kDemoFeatures = {"albums",
                                                                   "app_cards",
                                                                   "app_present",
                                                                   "auto_delete",
                                                                   "call_deafen",
                                                                   "call_history",
                                                                   "calls",
                                                                   "channels",
                                                                   "chat_list",
                                                                   "cloud_drafts",
                                                                   "conversation_media",
                                                                   "conversation_preferences",
                                                                   "events",
                                                                   "folders",
                                                                   "formatting",
                                                                   "groups",
                                                                   "link_previews",
                                                                   "media_apps",
                                                                   "media_links",
                                                                   "mention_all",
                                                                   "message_privacy",
                                                                   "message_selection",
                                                                   "polls",
                                                                   "presence",
                                                                   "profile_colors",
                                                                   "quotes",
                                                                   "reports",
                                                                   "scheduled_messages",
                                                                   "silent_messages",
                                                                   "slow_mode",
                                                                   "sticker_sets",
                                                                   "stickers",
                                                                   "threads",
                                                                   "typing",
                                                                   "usernames",
                                                                   "video_circle",
                                                                   "voice_listened"};

} // namespace wemb_proto::envelope
