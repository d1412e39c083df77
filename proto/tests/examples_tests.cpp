// Byte examples of the protocol, one table: each row a record in text form and its bytes, checked in
// both directions, in one, or as a decoding failure with its exact text.
#include <chrono>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/records.hpp"
#include "proto/tests/hex.hpp"

namespace wemb_proto {
namespace {

namespace pb = google::protobuf;
using testing::hex;
using testing::to_hex;

enum class Check {
    Both,    // encoding the value gives the bytes, decoding the bytes gives the value
    Decodes, // the bytes decode to the value; `extra`, when set, is what encoding it again gives
    Encodes, // encoding gives the bytes (a NaN, which equals nothing, or -0, which decodes as 0)
    Fails,   // the bytes do not decode; `extra` is the text after the common prefix
};

struct Example {
    const char *record; // without the package; google.protobuf types in full
    const char *value;  // text format
    const char *bytes;  // hexadecimal
    Check check = Check::Both;
    const char *extra = nullptr;
};

constexpr Check D = Check::Decodes;
constexpr Check E = Check::Encodes;
constexpr Check F = Check::Fails;

// clang-format off
const Example kExamples[] = {
    // Record encoding rules.
    {"Message", "id: 1", "08 01"},
    {"Message", "", ""},
    {"Message", "text: \"\"", ""},
    {"Message", "client_message_id: \"\"", "2A 00"},
    {"Message", "listened: false", "E0 01 00"},
    {"Message", "views: -1", "88 02 FF FF FF FF FF FF FF FF FF 01"},
    {"Message", "views: 5", "88 02 85 80 80 80 10", D, "88 02 05"},
    {"Message", "unsupported {}", "A2 02 00"},
    {"ServiceInfo", "users: [1, 300]", "1A 03 01 AC 02"},
    {"ServiceInfo", "users: [1, 2]", "18 01 18 02", D, "1A 02 01 02"},
    {"ServiceInfo", "users: [1, 2, 3]", "1A 01 01 18 02 1A 01 03", D, "1A 03 01 02 03"},
    {"ServiceInfo", "names { key: 5 value: \"x\" }", "52 05 08 05 12 01 78"},
    {"ServiceInfo", "names { key: 0 value: \"\" }", "52 00"},
    {"ServiceInfo", "names { key: 5 value: \"y\" }", "52 05 08 05 12 01 78 52 05 08 05 12 01 79", D, "52 05 08 05 12 01 79"},
    {"AttachmentMetadata", "duration: 0", "29 00 00 00 00 00 00 00 00"},
    {"AttachmentMetadata", "duration: 1.5", "29 00 00 00 00 00 00 F8 3F"},
    {"AttachmentMetadata", "waveform: [0, 255]", "32 03 00 FF 01"},
    {"SaveDraftResult", "draft_at: -0", "", E},
    {"SaveDraftResult", "draft_at: 0", ""},
    {"SaveDraftResult", "draft_at: nan", "09 00 00 00 00 00 00 F8 7F", E},
    {"PollInput", "options: [\"a\", \"\"]", "12 01 61 12 00"},
    {"Message", "id: 1", "08 01 93 03 08 01 94 03", D, "08 01"},
    {"Message", "", "94 03", F, "unexpected end group tag"},
    {"Message", "", "0F", F, "invalid wire type value: 7"},
    {"Message", "", "00", F, "invalid tag value: 0"},
    {"Message", "", "80 80 80 80 10", F, "invalid key value: 4294967296"},
    {"Message", "", "22 05 61", F, "Message.text: buffer underflow"},
    {"Message", "", "22 01 FF", F, "Message.text: invalid string value: data is not UTF-8 encoded"},
    {"Message", "", "4A 01 08 01", F, "Message.reply_preview: delimited length exceeded"},
    {"Message", "", "08 80", F, "Message.id: invalid varint"},
    {"Message", "", "08 FF FF FF FF FF FF FF FF FF FF 01", F, "Message.id: invalid varint"},
    {"Message", "", "08 FF FF FF FF FF FF FF FF FF 02", F, "Message.id: invalid varint"},
    {"Message", "id: 1", "08 81 80 00", D, "08 01"},
    {"ServiceInfo", "", "50 00", F, "ServiceInfo.names: invalid wire type: Varint (expected LengthDelimited)"},
    {"Message", "id: 2", "08 01 08 02", D, "08 02"},
    {"Message", "reply_preview { id: 2 text: \"a\" entities { type: \"b\" } entities {} }",
     "4A 0A 08 01 1A 01 61 22 03 0A 01 62 4A 04 08 02 22 00", D, "4A 0C 08 02 1A 01 61 22 03 0A 01 62 22 00"},
    {"Message", "", "4A 02 0A 00", F, "ReplyPreview.id: Message.reply_preview: invalid wire type: LengthDelimited (expected Varint)"},

    // Client frame.
    {"ClientFrame", "", ""},
    {"ClientFrame", "id: 5 ping {}", "08 05 1A 00"},
    {"ClientFrame", "identify { capabilities: \"apps\" }", "12 06 1A 04 61 70 70 73"},
    {"ClientFrame", "send {}", "82 01 00"},
    {"ClientFrame", "invite_resolve {}", "D2 04 00"},
    {"ClientFrame", "invite_join {}", "DA 04 00"},
    {"ClientFrame", "stories_feed {}", "A2 06 00"},
    {"ClientFrame", "space_invite_answer {}", "9A 0D 00"},
    {"ClientFrame", "send {}", "1A 00 82 01 00", D},
    {"ClientFrame", "send { conversation_id: 5 text: \"hi\" }", "82 01 02 08 05 82 01 04 12 02 68 69", D, "82 01 06 08 05 12 02 68 69"},
    {"ClientFrame", "ping {}", "28 01 A2 02 00 FA 04 00 F2 07 00 BA 09 00 A2 0D 00 1A 00", D, "1A 00"},
    {"ClientFrame", "", "00", F, "invalid tag value: 0"},
    {"ClientFrame", "", "18 00", F, "ClientFrame.op: invalid wire type: Varint (expected LengthDelimited)"},
    {"ClientFrame", "", "0A 00", F, "ClientFrame.id: invalid wire type: LengthDelimited (expected Varint)"},
    {"ClientFrame", "id: 1", "08 81 80 80 80 10", D, "08 01"},

    // Response, results and errors.
    {"Response", "id: 7 ping {}", "08 07 1A 00"},
    {"Response", "id: 1 read {}", "08 01 A2 01 00"},
    {"Response", "space_invite_answer {}", "9A 0D 00"},
    {"Response", "app_state {}", "22 00"},
    {"Response", "id: 1 error { code: 400 }", "08 01 12 03 08 90 03"},
    {"Response", "error {}", "12 00"},
    {"Error", "code: -1", "08 FF FF FF FF FF FF FF FF FF 01"},
    {"Error", "reason: \"\" retry_after: 0", "1A 00 20 00"},
    {"Response", "", ""},
    {"Response", "send {}", "12 00 82 01 00", D},
    {"Response", "error {}", "82 01 00 12 00", D},
    {"Response", "error { code: 400 message: \"x\" }", "12 03 08 90 03 12 03 12 01 78", D, "12 06 08 90 03 12 01 78"},
    {"Response", "ping {}", "1A 02 08 01", D, "1A 00"},
    {"Response", "ping {}", "28 01 A2 02 00 FA 04 00 F2 07 00 BA 09 00 A2 0D 00 1A 00", D, "1A 00"},
    {"Response", "", "18 00", F, "Response.result: invalid wire type: Varint (expected LengthDelimited)"},
    {"Response", "", "0A 00", F, "Response.id: invalid wire type: LengthDelimited (expected Varint)"},
    {"Response", "id: 1", "08 81 80 80 80 10", D, "08 01"},

    // Server frame.
    {"ServerFrame", "", ""},
    {"ServerFrame", "response {}", "0A 00"},
    {"ServerFrame", "ready {}", "12 00"},
    {"ServerFrame", "changed {}", "1A 00"},
    {"ServerFrame", "typing {}", "22 00"},
    {"ServerFrame", "presence {}", "2A 00"},
    {"ServerFrame", "call {}", "32 00"},
    {"ServerFrame", "reconnect {}", "3A 00"},
    {"ServerFrame", "closed {}", "42 00"},
    {"ServerFrame", "stories {}", "4A 00"},
    {"ServerFrame", "app_present {}", "52 00"},
    {"ServerFrame", "closed {}", "12 00 42 00", D},
    {"ServerFrame", "changed { seq: 2 reader_id: 7 read_id: 9 }", "1A 04 08 01 30 07 1A 04 08 02 38 09", D, "1A 06 08 02 30 07 38 09"},
    {"ServerFrame", "typing {}", "5A 00 58 01 5D 00 00 00 00 22 00", D, "22 00"},
    {"ServerFrame", "", "20 00", F, "ServerFrame.frame: invalid wire type: Varint (expected LengthDelimited)"},
    {"ServerFrame", "", "0A 02 18 00", F, "Response.result: ServerFrame.frame: invalid wire type: Varint (expected LengthDelimited)"},

    // Connection records.
    {"Identify", "ticket: \"\"", "0A 00"},
    {"ServerFrame", "reconnect { after_ms: 1500 }", "3A 03 08 DC 0B"},
    {"ServerFrame", "closed { code: 401 }", "42 03 08 91 03"},
    {"ServerFrame", "closed { code: 0 }", "42 02 08 00"},
    {"ServerFrame", "closed { code: -1 }", "42 0B 08 FF FF FF FF FF FF FF FF FF 01"},
    {"ServerFrame", "ready { media_limits {} }", "12 02 52 00"},

    // Server pushes.
    {"ServerFrame", "typing { conversation_id: 5 user_id: 7 typing: true }", "22 06 08 05 10 07 18 01"},
    {"ServerFrame", "typing { conversation_id: 5 user_id: 7 typing: false }", "22 04 08 05 10 07"},
    {"ServerFrame", "presence { user_id: 7 online: false seen_at: 1700000000 }", "2A 08 08 07 18 80 E2 CF AA 06"},
    {"ServerFrame", "presence { user_id: 7 online: true }", "2A 04 08 07 10 01"},
    {"ServerFrame", "changed { seq: 12 event: \"read\" reader_id: 7 read_id: 100 }", "1A 0C 08 0C 12 04 72 65 61 64 30 07 38 64"},
    {"ServerFrame", "changed { mention: false }", "1A 02 58 00"},
    {"ServerFrame", "call { event: \"ended\" }", "32 07 0A 05 65 6E 64 65 64"},

    // Messages and their parts.
    {"Message", "reactions {}", "7A 00"},
    {"Message", "views: 0", "88 02 00"},
    {"Message", "edited_at: 0 reply_to_id: 0", "38 00 40 00"},
    {"Message", "album_id: 0 expires_at: 0 thread_id: 0", "D0 01 00 D8 01 00 F8 01 00"},
    {"Message", "sender_name: \"\"", "9A 01 00"},
    {"Message", "id: 5", "A8 02 01 08 05", D, "08 05"},
    {"Message", "", "0A 00", F, "Message.id: invalid wire type: LengthDelimited (expected Varint)"},
    {"Message", "", "7A 05 08", F, "Message.reactions: buffer underflow"},
    {"TextEntity", "type: \"bold\" length: 4", "0A 04 62 6F 6C 64 18 04"},
    {"Message", "entities { type: \"bold\" length: 4 }", "BA 01 08 0A 04 62 6F 6C 64 18 04"},
    {"TextEntity", "url: \"\"", "22 00"},
    {"Mention", "role_id: 0", "20 00"},
    {"Message", "mentions {}", "92 01 00"},
    {"TextEntity", "offset: -1", "10 FF FF FF FF FF FF FF FF FF 01"},
    {"TextEntity", "offset: 1", "10 81 80 80 80 10", D, "10 01"},
    {"TextEntity", "", "12 00", F, "TextEntity.offset: invalid wire type: LengthDelimited (expected Varint)"},
    {"Mention", "", "12 00", F, "Mention.offset: invalid wire type: LengthDelimited (expected Varint)"},
    {"Mention", "user_id: 7", "48 01 08 07", D, "08 07"},
    {"Media", "kind: \"video\" round: false", "12 05 76 69 64 65 6F 28 00"},
    {"AttachmentMetadata", "width: 5", "10 85 80 80 80 10", D, "10 05"},
    {"Person", "global: true", "28 02", D, "28 01"},
    {"LinkPreview", "photo {}", "32 00"},
    {"AppRef", "card {}", "22 00"},
    {"StickerRef", "file: \"\"", "22 00"},
    {"StoryRef", "user_id: -1", "08 FF FF FF FF FF FF FF FF FF 01"},
    {"ServiceInfo", "names { key: 7 value: \"A\" }", "52 05 08 07 12 01 41"},
    {"ServiceInfo", "names { key: 5 value: \"\" }", "52 02 08 05"},
    {"ServiceInfo", "names { key: 0 value: \"A\" }", "52 03 12 01 41"},
    {"ServiceInfo", "names { key: 7 value: \"A\" }", "52 05 12 01 41 08 07", D, "52 05 08 07 12 01 41"},
    {"ServiceInfo", "names { key: 7 value: \"A\" }", "52 07 08 07 12 01 41 18 01", D, "52 05 08 07 12 01 41"},
    {"ServiceInfo", "users: [1, 2]", "1A 02 01 02"},
    {"ServiceInfo", "removed: false silent: false", "38 00 48 00"},
    {"ServiceInfo", "call {}", "5A 00"},
    {"CallRecord", "duration: 0", "20 00"},
    {"CallRecord", "video: false", ""},
    {"ThreadInfo", "", ""},
    {"Message", "thread {}", "82 02 00"},
    {"ThreadInfo", "last_at: 0", "38 00"},
    {"ThreadInfo", "archived: true locked: false following: false", "48 01"},
    {"ReplyPreview", "quote: true quote_offset: 0", "28 01 30 00"},
    {"ScheduledMessage", "silent: false", "48 00"},
    {"Poll", "options {}", "72 00"},
    {"Poll", "closes_at: 0", "48 00"},
    {"PollInput", "closes_at: 0", ""},
    {"PollInput", "options: [\"a\", \"\", \"b\"]", "12 01 61 12 00 12 01 62"},
    {"Poll", "recent_voters: [5, 300]", "6A 03 05 AC 02"},
    {"Poll", "recent_voters: [5, 300]", "68 05 68 AC 02", D, "6A 03 05 AC 02"},
    {"Poll", "", ""},
    {"Message", "poll {}", "8A 01 00"},
    {"PollOption", "voters: -1", "10 FF FF FF FF FF FF FF FF FF 01"},
    {"Poll", "options {} options {}", "72 00 72 00"},
    {"UsersResult", "users {}", "0A 00"},
    {"Person", "global: false", "28 00"},
    {"Person", "mobile_account_id: \"\"", "1A 00"},
    {"Person", "id: 7 name: \"Ann\" global: true", "08 07 12 03 41 6E 6E 28 01"},
    {"UsersResult", "users { id: 7 name: \"Ann\" global: true }", "0A 09 08 07 12 03 41 6E 6E 28 01"},
    {"UsersResult", "", "0A 03 12 01 FF", F, "Person.name: UsersResult.users: invalid string value: data is not UTF-8 encoded"},
    {"Person", "id: 7", "48 01 08 07", D, "08 07"},

    // Message operations and media.
    {"SendRequest", "conversation_id: 5 text: \"hi\"", "08 05 12 02 68 69"},
    {"SendRequest", "reply_to_id: 0", "20 00"},
    {"SendRequest", "no_link_preview: false", "70 00"},
    {"SendRequest", "silent: true", "88 01 01"},
    {"SendRequest", "silent: false", "88 01 00"},
    {"SendRequest", "reply_to_story {}", "52 00"},
    {"SendRequest", "app {}", "5A 00"},
    {"SendRequest", "poll {} quote {} sticker {}", "4A 00 82 01 00 92 01 00"},
    {"SendRequest", "", "A8 01 01", D, ""},
    {"MessageResult", "", ""},
    {"DeleteMessagesRequest", "message_ids: [1, 2, 300] for_everyone: true", "0A 04 01 02 AC 02 10 01"},
    {"DeleteMessagesRequest", "message_ids: [1, 2, 300]", "08 01 08 02 08 AC 02", D, "0A 04 01 02 AC 02"},
    {"DeleteMessagesRequest", "", ""},
    {"DeleteRequest", "message_id: 0 for_everyone: true", "10 01"},
    {"DeleteRequest", "message_id: 5 for_everyone: true", "08 05 10 01"},
    {"DeleteRequest", "for_everyone: false", ""},
    {"ReactRequest", "active: false", ""},
    {"EditRequest", "message_id: 3 text: \"\" no_link_preview: false", "08 03 30 00"},
    {"ForwardMessagesRequest", "items {}", "12 00"},
    {"AlbumItem", "photo_upload_id: \"\"", "12 00"},
    {"ClientFrame", "messages {}", "6A 00"},
    {"ClientFrame", "media {}", "72 00"},
    {"ClientFrame", "search_messages {}", "7A 00"},
    {"ClientFrame", "app_context { message_id: 0 }", "92 08 00"},
    {"ClientFrame", "link_preview {}", "9A 08 00"},
    {"Response", "poll_results {}", "9A 05 00"},
    {"Response", "send_album {}", "A2 08 00"},
    {"Response", "forward_messages {}", "AA 08 00"},
    {"MessagesRequest", "message_id: 0", "18 00"},
    {"MessagesRequest", "thread_id: 0", "20 00"},
    {"MessagesRequest", "cursor: \"\"", "12 00"},
    {"MessagesRequest", "conversation_id: 5", "08 05"},
    {"ClientFrame", "messages { conversation_id: 5 }", "6A 02 08 05"},
    {"MessagesRequest", "conversation_id: 5", "48 01 08 05", D, "08 05"},
    {"MediaRequest", "category: \"\"", ""},
    {"MessagesResult", "", ""},
    {"MessagesResult", "next_cursor: \"\"", "12 00"},
    {"Response", "messages {}", "6A 00"},
    {"Response", "link_preview {}", "9A 08 00"},
    {"AppContextResult", "expires_at: 4294967295", "18 FF FF FF FF 0F"},
    {"SearchMessagesRequest", "", "12 01 FF", F, "SearchMessagesRequest.query: invalid string value: data is not UTF-8 encoded"},
    {"ClientFrame", "schedule_message {}", "BA 08 00"},
    {"ClientFrame", "scheduled_messages {}", "C2 08 00"},
    {"ClientFrame", "scheduled_edit {}", "CA 08 00"},
    {"ClientFrame", "scheduled_delete {}", "D2 08 00"},
    {"ClientFrame", "scheduled_send_now {}", "DA 08 00"},
    {"ClientFrame", "thread_create {}", "AA 0C 00"},
    {"ClientFrame", "thread_edit {}", "B2 0C 00"},
    {"ClientFrame", "threads {}", "BA 0C 00"},
    {"ThreadEditRequest", "conversation_id: 5 root_id: 7 following: false", "08 05 10 07 30 00"},
    {"ThreadEditRequest", "conversation_id: 5 root_id: 7", "08 05 10 07"},
    {"ThreadsRequest", "conversation_id: 5", "08 05"},
    {"ThreadsRequest", "conversation_id: 5 archived: false", "08 05 10 00"},
    {"ThreadCreateRequest", "archive_after: 86400", "20 80 A3 05"},
    {"ThreadCreateRequest", "archive_after: 0", "20 00"},
    {"ScheduledIdsRequest", "conversation_id: 5 ids: [1, 2, 300]", "08 05 12 04 01 02 AC 02"},
    {"ScheduledIdsRequest", "conversation_id: 5 ids: [1, 2, 300]", "08 05 10 01 10 02 10 AC 02", D, "08 05 12 04 01 02 AC 02"},
    {"ScheduledIdsRequest", "conversation_id: 1 ids: [5, 300]", "08 01 12 03 05 AC 02"},
    {"ScheduledIdsRequest", "conversation_id: 1 ids: [5, 300]", "08 01 10 05 10 AC 02", D, "08 01 12 03 05 AC 02"},
    {"ScheduledIdsRequest", "conversation_id: 1", "08 01"},
    {"ScheduleMessageRequest", "send_at: 4294967295", "10 FF FF FF FF 0F"},
    {"Response", "scheduled_edit {}", "CA 08 00"},
    {"ScheduledResult", "", ""},
    {"ClientFrame", "vote_poll {}", "82 05 00"},
    {"ClientFrame", "close_poll {}", "8A 05 00"},
    {"ClientFrame", "poll_voters {}", "92 05 00"},
    {"ClientFrame", "poll_results {}", "9A 05 00"},
    {"VotePollRequest", "message_id: 1 options: [0, 2]", "08 01 12 02 00 02"},
    {"ClientFrame", "vote_poll { message_id: 1 options: [0, 2] }", "82 05 06 08 01 12 02 00 02"},
    {"VotePollRequest", "message_id: 1 options: [0, 2]", "08 01 10 00 10 02", D, "08 01 12 02 00 02"},
    {"VotePollRequest", "message_id: 1", "08 01"},
    {"VotePollRequest", "message_id: 0 options: [-1]", "12 0A FF FF FF FF FF FF FF FF FF 01"},
    {"ClientFrame", "", "82 05 07 08 01 15 00 00 00 00", F, "VotePollRequest.options: ClientFrame.op: invalid wire type: ThirtyTwoBit (expected Varint)"},
    {"ServerFrame", "", "0A 08 92 05 05 0A 03 12 01 FF", F, "Person.name: PollVotersResult.users: Response.result: ServerFrame.frame: invalid string value: data is not UTF-8 encoded"},
    {"ClosePollRequest", "message_id: 0", ""},
    {"PollVotersRequest", "message_id: 7", "08 07"},
    {"PollVotersRequest", "message_id: 7 option: 1 cursor: \"50\"", "08 07 10 01 1A 02 35 30"},
    {"PollVotersRequest", "cursor: \"\"", "1A 00"},
    {"PollVotersResult", "", ""},
    {"PollResultsRequest", "conversation_id: 5 message_ids: [10, 11]", "08 05 12 02 0A 0B"},
    {"PollResultsRequest", "message_ids: [1, 300]", "12 03 01 AC 02"},
    {"MediaFile", "name: \"\"", "3A 00"},
    {"MediaFile", "placeholder: \"\"", "72 00"},
    {"MediaFile", "round: false", "60 00"},
    {"MediaFile", "width: 0", "40 00"},
    {"MediaFile", "thumbnail {}", "6A 00"},
    {"MediaFile", "size: 5000000000", "20 80 E4 97 D0 12"},
    {"MediaFile", "size: 0 kind: \"\"", ""},
    {"MediaFile", "object: \"a\" thumbnail { object: \"b\" } placeholder: \"c\"", "0A 01 61 6A 03 0A 01 62 72 01 63"},
    {"MediaFile", "key: \"\\000\\001\\002\\003\\004\\005\\006\\007\\010\\011\\012\\013\\014\\015\\016\\017\"",
     "12 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    {"MediaLimits", "", ""},
    {"Ready", "media_limits {}", "52 00"},
    {"MediaUploadStatusRequest", "numbers: [1, 2, 300]", "12 04 01 02 AC 02"},
    {"MediaUploadStatusRequest", "numbers: [1, 2, 300]", "10 01 10 02 10 AC 02", D, "12 04 01 02 AC 02"},
    {"MediaUploadStatusRequest", "upload_id: \"u\"", "0A 01 75"},
    {"MediaUploadBeginRequest", "purpose: \"\"", "2A 00"},
    {"MediaLink", "headers { key: \"a\" value: \"2\" }", "12 06 0A 01 61 12 01 31 12 06 0A 01 61 12 01 32", D, "12 06 0A 01 61 12 01 32"},
    {"MediaLink", "headers { key: \"a\" value: \"\" }", "12 03 0A 01 61"},
    {"MediaUrlsRequest", "objects: \"\"", "0A 00"},

    // Conversations and account.
    {"Conversation", "pinned {}", "8A 01 00"},
    {"Conversation", "peer_online: false", "C0 01 00"},
    {"Conversation", "member_count: -1", "E0 01 FF FF FF FF FF FF FF FF FF 01"},
    {"ConversationResult", "", ""},
    {"ListResult", "", ""},
    {"PinRequest", "conversation_id: 0 pinned: false", ""},
    {"ClientFrame", "pin {}", "BA 01 00"},
    {"ClientFrame", "read { conversation_id: 5 message_id: 9 }", "A2 01 04 08 05 10 09"},
    {"Response", "block { blocked: false }", "B2 01 00"},
    {"Response", "block { blocked: true }", "B2 01 02 08 01"},
    {"ClientFrame", "auto_delete { conversation_id: 5 seconds: 86400 }", "E2 08 06 08 05 10 80 A3 05"},
    {"AutoDeleteRequest", "seconds: 2592000", "10 80 9A 9E 01"},
    {"AutoDeleteRequest", "seconds: 4294967295", "10 FF FF FF FF 0F"},
    {"AutoDeleteRequest", "seconds: 5", "10 85 80 80 80 10", D, "10 05"},
    {"PinRequest", "", "12 00", F, "PinRequest.pinned: invalid wire type: LengthDelimited (expected Varint)"},
    {"SaveFolderRequest", "folder_id: 0", "08 00"},
    {"Folder", "conversation_ids: 300", "2A 02 AC 02"},
    {"Folder", "conversation_ids: 300", "28 AC 02", D, "2A 02 AC 02"},
    {"FoldersResult", "", ""},
    {"ClientFrame", "save_folder { name: \"A\" conversation_ids: 5 exclude_read: true }", "EA 01 08 12 01 41 1A 01 05 28 01"},
    {"ClientFrame", "save_folder { folder_id: 0 name: \"A\" conversation_ids: 5 exclude_read: true }", "EA 01 0A 08 00 12 01 41 1A 01 05 28 01"},
    {"ClientFrame", "reorder_folders { ids: [3, 1, 2] }", "FA 01 05 0A 03 03 01 02"},
    {"Response", "folders {}", "E2 01 00"},
    {"ClientFrame", "difference { conversation_id: 5 pts: 0 }", "8A 02 02 08 05"},
    {"ClientFrame", "difference { conversation_id: 5 pts: 120 }", "8A 02 04 08 05 10 78"},
    {"ClientFrame", "difference { conversation_id: 5 pts: 10 }", "8A 02 04 08 05 10 0A"},
    {"DifferenceEvent", "message_ids: [1, 2, 300]", "22 04 01 02 AC 02"},
    {"DifferenceEvent", "message_ids: [1, 2, 300]", "20 01 20 02 20 AC 02", D, "22 04 01 02 AC 02"},
    {"DifferenceEvent", "reader_id: 0", "28 00"},
    {"DifferenceEvent", "message {}", "1A 00"},
    {"Response", "save_draft { draft_at: 1700000000.5 }", "EA 08 09 09 00 00 20 40 FC 54 D9 41"},
    {"Response", "save_draft { draft_at: 1.5 }", "EA 08 09 09 00 00 00 00 00 00 F8 3F"},
    {"Response", "save_draft { draft_at: 0 }", "EA 08 00"},
    {"Response", "save_draft { draft_at: -0 }", "EA 08 00", E},
    {"ClientFrame", "search_all {}", "82 02 00"},
    {"ClientFrame", "search_all { cursor: \"\" }", "82 02 02 12 00"},
    {"ClientFrame", "search_all { query: \"ab\" cursor: \"\" }", "82 02 06 0A 02 61 62 12 00"},
    {"ClientFrame", "search_all { query: \"ab\" }", "82 02 04 0A 02 61 62"},
    {"ClientFrame", "voice_listened {}", "F2 08 00"},
    {"FoundMessage", "created_at: 4294967295", "28 FF FF FF FF 0F"},
    {"ClientFrame", "activity_set {}", "8A 09 00"},
    {"ClientFrame", "activity_set { app_id: \"\" }", "8A 09 02 0A 00"},
    {"ClientFrame", "app_card { message_id: 9 }", "92 09 02 08 09"},
    {"ClientFrame", "app_present { conversation_id: 4 }", "9A 09 02 08 04"},
    {"AppCardRequest", "text: \"\"", "12 00"},
    {"AppCardRequest", "turn: [\"a\", \"\"]", "1A 01 61 1A 00"},
    {"ServerFrame", "app_present { conversation_id: 1 message_id: 2 }", "52 04 08 01 10 02"},
    {"ServerFrame", "app_present { conversation_id: 1 message_id: 2 users: [3, 4] }", "52 08 08 01 10 02 1A 02 03 04"},
    {"ServerFrame", "app_present { conversation_id: 1 message_id: 2 users: [3, 4] }", "52 08 08 01 10 02 18 03 18 04", D, "52 08 08 01 10 02 1A 02 03 04"},
    {"Response", "app_present { apps { conversation_id: 1 message_id: 2 users: 3 } }", "9A 09 09 0A 07 08 01 10 02 1A 01 03"},
    {"Response", "app_present {}", "9A 09 00"},
    {"ClientFrame", "typing { conversation_id: 5 typing: true }", "C2 02 04 08 05 10 01"},
    {"ClientFrame", "typing { conversation_id: 5 typing: false }", "C2 02 02 08 05"},
    {"ClientFrame", "profile_color { color: 0 }", "E2 0C 02 08 00"},
    {"ClientFrame", "profile_color {}", "E2 0C 00"},
    {"ClientFrame", "profile_color { color: -1 }", "E2 0C 0B 08 FF FF FF FF FF FF FF FF FF 01"},
    {"ClientFrame", "profile_colors { user_ids: [1, 300] }", "EA 0C 05 0A 03 01 AC 02"},
    {"ClientFrame", "profile_colors { user_ids: [5, 6] }", "EA 0C 04 0A 02 05 06"},
    {"ClientFrame", "profile_colors {}", "EA 0C 00"},
    {"Response", "profile_colors { colors { user_id: 7 color: 0 } }", "EA 0C 04 0A 02 08 07"},
    {"Response", "profile_colors { colors { user_id: 7 color: 3 } }", "EA 0C 06 0A 04 08 07 10 03"},
    {"Response", "profile_colors { colors { user_id: 5 color: 3 } }", "EA 0C 06 0A 04 08 05 10 03"},
    {"Response", "profile_colors {}", "EA 0C 00"},
    {"ProfileColorRequest", "color: 0", "08 00"},
    {"ProfileColorRequest", "", ""},
    {"ClientFrame", "report { message_id: 0 reason: \"spam\" }", "F2 02 08 08 00 1A 04 73 70 61 6D"},
    {"ReportRequest", "message_id: 0", "08 00"},
    {"ClientFrame", "app_state { active: false }", "22 00"},
    {"ClientFrame", "app_state { active: true }", "22 02 08 01"},
    {"Response", "name_visibility { name_hidden: false }", "D2 02 00"},
    {"ClientFrame", "message_privacy { value: \"friends\" }", "FA 08 09 0A 07 66 72 69 65 6E 64 73"},
    {"ClientFrame", "group_privacy { value: \"friends\" }", "DA 02 09 0A 07 66 72 69 65 6E 64 73"},
    {"Response", "report { reported: true }", "F2 02 02 08 01"},
    {"Response", "story_report { reported: true }", "DA 07 02 08 01"},
    {"Response", "sticker_report { reported: true }", "A2 0C 02 08 01"},

    // Groups and invite links.
    {"GroupInfoRequest", "conversation_id: 0", ""},
    {"ClientFrame", "group_info {}", "CA 03 00"},
    {"GroupMembersResult", "members {}", "0A 00"},
    {"GroupMembersRequest", "user_id: 0", "20 00"},
    {"GroupEditRequest", "slow_mode: 0 history_visible: false remove_photo: false", "28 00 38 00 40 00"},
    {"ClientFrame", "restrict_member { conversation_id: 5 user_id: 7 rights: 1 until: 0 }", "DA 03 08 08 05 10 07 18 01 20 00"},
    {"ClientFrame", "group_restricted {}", "E2 03 00"},
    {"ClientFrame", "group_banned {}", "EA 03 00"},
    {"ClientFrame", "group_unban { conversation_id: 5 user_id: 7 }", "F2 03 04 08 05 10 07"},
    {"ClientFrame", "moderate_member { conversation_id: 5 user_id: 7 message_id: 9 delete_all: false action: \"ban\" until: 0 report: true }",
     "FA 03 11 08 05 10 07 18 09 20 00 2A 03 62 61 6E 38 00 40 01"},
    {"Response", "moderate_member { deleted: 1 reported: true }", "FA 03 04 08 01 10 01"},
    {"Response", "moderate_member { deleted: 0 reported: false }", "FA 03 00"},
    {"Response", "group_banned {}", "EA 03 00"},
    {"Response", "group_restricted {}", "E2 03 00"},
    {"RestrictMemberRequest", "until: 0", "20 00"},
    {"RestrictMemberRequest", "rights: -1", "18 FF FF FF FF FF FF FF FF FF 01"},
    {"ClientFrame", "pin_message { conversation_id: 5 message_id: 9 pinned: true }", "92 02 06 08 05 10 09 18 01"},
    {"ClientFrame", "pin_message { conversation_id: 5 message_id: 9 pinned: true silent: true }", "92 02 08 08 05 10 09 18 01 20 01"},
    {"ClientFrame", "pin_message { conversation_id: 5 message_id: 9 pinned: false }", "92 02 04 08 05 10 09"},
    {"ClientFrame", "pin_message { conversation_id: 5 pinned: false all: true }", "92 02 04 08 05 30 01"},
    {"Response", "group_mentions { message_ids: [7, 300] }", "82 04 05 0A 03 07 AC 02"},
    {"Response", "group_mentions {}", "82 04 00"},
    {"Response", "pinned_messages {}", "9A 02 00"},
    {"Response", "readers {}", "8A 04 00"},
    {"PinMessageRequest", "message_id: 0", "10 00"},
    {"PinMessageRequest", "silent: false", "20 00"},
    {"ClientFrame", "invite_save {}", "B2 04 00"},
    {"ClientFrame", "invite_action { conversation_id: 5 action: \"delete_revoked\" }", "BA 04 12 08 05 1A 0E 64 65 6C 65 74 65 5F 72 65 76 6F 6B 65 64"},
    {"ClientFrame", "invite_action { conversation_id: 5 action: \"primary\" }", "BA 04 0B 08 05 1A 07 70 72 69 6D 61 72 79"},
    {"ClientFrame", "invite_action { conversation_id: 5 invite_id: 9 action: \"revoke\" }", "BA 04 0C 08 05 10 09 1A 06 72 65 76 6F 6B 65"},
    {"Response", "invite_action {}", "BA 04 00"},
    {"ClientFrame", "invite_links { conversation_id: 5 }", "C2 04 02 08 05"},
    {"ClientFrame", "invite_links { conversation_id: 5 revoked: false }", "C2 04 04 08 05 10 00"},
    {"ClientFrame", "invite_links { conversation_id: 5 revoked: true }", "C2 04 04 08 05 10 01"},
    {"ClientFrame", "invite_joined { invite_id: 9 }", "CA 04 02 08 09"},
    {"Response", "invite_save { link {} }", "B2 04 02 0A 00"},
    {"Response", "invite_links { links {} links {} }", "C2 04 04 0A 00 0A 00"},
    {"InviteSaveRequest", "expires_at: 0", "20 00"},
    {"InviteSaveRequest", "usage_limit: -1", "28 FF FF FF FF FF FF FF FF FF 01"},
    {"InviteSaveRequest", "expires_at: 4294967295", "20 FF FF FF FF 0F"},
    {"ClientFrame", "invite_resolve { code: \"abc\" }", "D2 04 05 0A 03 61 62 63"},
    {"ClientFrame", "invite_join { code: \"abc\" }", "DA 04 05 0A 03 61 62 63"},
    {"ClientFrame", "invite_resolve { code: \"\" }", "D2 04 00"},
    {"ClientFrame", "join_requests { conversation_id: 5 }", "E2 04 02 08 05"},
    {"ClientFrame", "join_requests { conversation_id: 5 invite_id: 0 }", "E2 04 04 08 05 10 00"},
    {"ClientFrame", "join_request_decide { conversation_id: 5 user_ids: [7, 9] approve: true }", "EA 04 08 08 05 12 02 07 09 20 01"},
    {"ClientFrame", "join_request_decide { conversation_id: 5 all: true approve: true }", "EA 04 06 08 05 18 01 20 01"},
    {"ClientFrame", "join_request_decide { conversation_id: 5 all: true approve: false }", "EA 04 04 08 05 18 01"},
    {"ClientFrame", "join_request_cancel { conversation_id: 5 }", "F2 04 02 08 05"},
    {"Response", "invite_join { conversation_id: 5 state: \"joined\" }", "DA 04 0A 08 05 12 06 6A 6F 69 6E 65 64"},
    {"Response", "join_request_decide { approved: 7 refused: 9 }", "EA 04 06 0A 01 07 12 01 09"},
    {"Response", "join_request_decide {}", "EA 04 00"},
    {"Response", "join_requests { requests { id: 7 requested_at: 0 } }", "E2 04 06 0A 04 08 07 20 00"},
    {"JoinRequestsRequest", "invite_id: 0", "10 00"},
    {"JoinRequest", "requested_at: 4294967295", "20 FF FF FF FF 0F"},
    {"JoinRequestDecideRequest", "all: false", "18 00"},
    {"JoinRequestDecideResult", "", ""},
    {"JoinRequestDecideResult", "approved: [7, 8]", "08 07 08 08", D, "0A 02 07 08"},

    // Stories.
    {"Story", "id: 7 user_id: 3 unavailable: true", "08 07 10 03 C8 01 01"},
    {"Story", "allow: [1, 2]", "AA 01 02 01 02"},
    {"Story", "allow: [1, 2]", "A8 01 01 A8 01 02", D, "AA 01 02 01 02"},
    {"Story", "edited: false", "50 00"},
    {"Story", "except: 1 highlight_ids: 2", "B2 01 01 01 BA 01 01 02"},
    {"StoryEntity", "offset: -1", "10 FF FF FF FF FF FF FF FF FF 01"},
    {"Story", "media {}", "2A 00"},
    {"Story", "id: 1", "E0 01 01 08 01", D, "08 01"},
    {"Story", "media { kind: \"video\" width: 2 }", "2A 07 0A 05 76 69 64 65 6F 2A 02 28 02", D, "2A 09 0A 05 76 69 64 65 6F 28 02"},
    {"StoryArea", "x: -0", "", E},
    {"StoryArea", "x: nan", "11 00 00 00 00 00 00 F8 7F", E},
    {"StoriesFrame", "event: \"story\" user_id: 3 story_id: 9", "0A 05 73 74 6F 72 79 10 03 18 09"},
    {"ServerFrame", "stories { event: \"story\" user_id: 3 story_id: 9 }", "4A 0B 0A 05 73 74 6F 72 79 10 03 18 09"},
    {"StoriesFrame", "story_ids: [5, 6]", "22 02 05 06"},
    {"StoriesFrame", "story_ids: [5, 6]", "20 05 20 06", D, "22 02 05 06"},
    {"HighlightSaveResult", "deleted: true highlight_id: 5", "10 01 18 05"},
    {"Response", "highlight_save { deleted: true highlight_id: 5 }", "9A 07 04 10 01 18 05"},
    {"Response", "highlight_delete {}", "A2 07 00"},
    {"Response", "highlights {}", "8A 07 00"},
    {"Response", "highlight_stories {}", "92 07 00"},
    {"Response", "highlights_reorder {}", "AA 07 00"},
    {"Highlight", "cover_crop {}", "2A 00"},
    {"Highlight", "story_ids: [1, 2, 3]", "38 01 38 02 38 03", D, "3A 03 01 02 03"},
    {"CoverCrop", "x: 10", "09 00 00 00 00 00 00 24 40"},
    {"HighlightsResult", "", ""},
    {"StoryDeleteResult", "", ""},
    {"Response", "story_delete {}", "EA 06 00"},
    {"StoryDeleteResult", "deleted: [1, 300]", "0A 03 01 AC 02"},
};
// clang-format on

std::unique_ptr<pb::Message> new_record(const char *name) {
    const std::string full = std::string(name).find('.') == std::string::npos
                                 ? std::string("brask.chat.v1.") + name
                                 : std::string(name);
    const pb::Descriptor *d = pb::DescriptorPool::generated_pool()->FindMessageTypeByName(full);
    if (d == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<pb::Message>(pb::MessageFactory::generated_factory()->GetPrototype(d)->New());
}

TEST(Examples, EveryByteExampleHolds) {
    int checked = 0;
    for (const Example &e : kExamples) {
        SCOPED_TRACE(std::string(e.record) + " { " + e.value + " } / " + e.bytes);
        auto value = new_record(e.record);
        ASSERT_TRUE(value != nullptr);
        ASSERT_TRUE(pb::TextFormat::ParseFromString(e.value, value.get()));
        const std::string bytes = hex(e.bytes);
        auto decoded = new_record(e.record);
        auto result = decode_into(*decoded, bytes);
        switch (e.check) {
        case Check::Both:
            EXPECT_EQ(to_hex(encode(*value)), to_hex(bytes));
            EXPECT_EQ(encoded_length(*value), bytes.size());
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_TRUE(equal(*decoded, *value)) << debug_text(*decoded);
            break;
        case Check::Decodes:
            ASSERT_TRUE(result) << result.error().text();
            EXPECT_TRUE(equal(*decoded, *value)) << debug_text(*decoded);
            if (e.extra != nullptr) {
                EXPECT_EQ(to_hex(encode(*decoded)), to_hex(hex(e.extra)));
            }
            break;
        case Check::Encodes:
            EXPECT_EQ(to_hex(encode(*value)), to_hex(bytes));
            EXPECT_EQ(encoded_length(*value), bytes.size());
            EXPECT_TRUE(result);
            break;
        case Check::Fails:
            ASSERT_FALSE(result) << debug_text(*decoded);
            EXPECT_EQ(result.error().text(), std::string("failed to decode Protobuf message: ") + e.extra);
            EXPECT_EQ(encode(*decoded), "") << "nothing of a failed decoding is kept";
            break;
        }
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kExamples)));
}

// Examples too long for the table.
TEST(Examples, LongLists) {
    v1::AttachmentMetadata levels;
    std::string packed = hex("32 80 01");
    std::string unpacked;
    for (int i = 0; i < 64; ++i) {
        levels.add_waveform(255);
        packed += hex("FF 01");
        unpacked += hex("30 FF 01");
    }
    EXPECT_EQ(encode(levels), packed);
    EXPECT_EQ(packed.size(), 131u);
    auto back = decode<v1::AttachmentMetadata>(unpacked);
    ASSERT_TRUE(back);
    EXPECT_TRUE(equal(*back, levels));

    v1::MediaFile file;
    std::string small = hex("5A 40");
    std::string separate;
    for (int i = 0; i < 64; ++i) {
        file.add_waveform(static_cast<std::uint32_t>(i * 2));
        small += static_cast<char>(i * 2);
        separate += hex("58") + static_cast<char>(i * 2);
    }
    EXPECT_EQ(encode(file), small);
    EXPECT_EQ(small.size(), 66u);
    auto from_separate = decode<v1::MediaFile>(separate);
    ASSERT_TRUE(from_separate);
    EXPECT_TRUE(equal(*from_separate, file));

    v1::MessagesResult with_one;
    with_one.add_messages();
    v1::Response response;
    *response.mutable_messages() = with_one;
    EXPECT_EQ(to_hex(encode(response)), "6A 02 0A 00");
}

// A google.protobuf.Struct nested until a record lies 100 or 101 levels below the frame.
TEST(Examples, StructNestingBoundary) {
    // ClientFrame (top) > Struct (1) > entry (2) > Value (3) > ListValue (4) > Value (5) > ListValue (6) ...
    // A Value at an odd level n holds a ListValue at n + 1.
    auto frame_with_depth = [](int deepest) {
        v1::ClientFrame frame;
        pb::Value *value = &(*frame.mutable_stories_feed()->mutable_fields())["k"];
        int level = 3;
        while (level + 1 < deepest) {
            value = value->mutable_list_value()->add_values();
            level += 2;
        }
        if (level + 1 == deepest) {
            value->mutable_list_value(); // an empty ListValue at the deepest level
        } else {
            value->set_bool_value(true);
        }
        return frame;
    };
    const v1::ClientFrame at_100 = frame_with_depth(100);
    auto decoded = decode<v1::ClientFrame>(encode(at_100));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_TRUE(equal(*decoded, at_100));

    // A Value at the 101st level, below a ListValue at the 100th.
    auto too_deep = decode<v1::ClientFrame>(encode(frame_with_depth(101)));
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().cause, DecodeCause::RecursionLimitReached);
    EXPECT_NE(too_deep.error().text().find("recursion limit reached"), std::string::npos);
    EXPECT_EQ(too_deep.error().context.front(), (ContextPair{"ListValue", "values"}));
    EXPECT_EQ(too_deep.error().context.back(), (ContextPair{"ClientFrame", "op"}));
    EXPECT_EQ(too_deep.error().context.size(), 100u);
}

// A Struct nested through its maps as deep as a frame allows: each map entry holding a record is looked
// at once, so that the encoding takes time in step with the record's size and not with two to the power
// of its depth.
TEST(Examples, StructNestedThroughItsMapsEncodesInStepWithItsSize) {
    v1::ClientFrame frame;
    pb::Struct *level = frame.mutable_stories_feed();
    // ClientFrame (top) > Struct (1) > entry (2) > Value (3) > Struct (4) > ...
    // The last Struct's entry and value lie two levels below it.
    for (int depth = 1; depth + 3 + 2 <= 100; depth += 3)
        level = (*level->mutable_fields())["k"].mutable_struct_value();
    (*level->mutable_fields())["end"].set_bool_value(true);
    const auto start = std::chrono::steady_clock::now();
    const std::string bytes = encode(frame);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(bytes, frame.SerializeAsString());
    auto decoded = decode<v1::ClientFrame>(bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_TRUE(equal(*decoded, frame));
    // Microseconds; thirty-three levels of doubling took hours.
    EXPECT_LT(std::chrono::duration<double>(took).count(), 1.0);
}

} // namespace
} // namespace wemb_proto
