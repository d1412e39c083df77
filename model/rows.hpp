// The store's row records and their conversions from the chat core's JSON rows and from protocol
// records. Every conversion is a pure function: a missing key or a value of the wrong kind gives the
// field's default, and only a row whose identifying key cannot be read gives no row.
#pragma once

#include "proto/cut.hpp"
#include "proto/records.hpp"
#include "ui-tools/text.hpp"

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb::store {

using Json = nlohmann::json;
namespace v1 = wemb_proto::v1;

// --- JSON reading rules --------------------------------------------------------------------------

// The member `name` of an object; null for anything else and for a missing member.
const Json &at(const Json &value, std::string_view name);

// The members of one record found once, as `at` finds them, for a reader that asks for dozens of names
// of it, most of them absent: side by side, each ask compares lengths before letters.
class Fields {
public:
    // Records of up to this many members are walked rather than searched, here and by `at`.
    static constexpr std::size_t kSmall = 16;
    explicit Fields(const Json &value);
    const Json &operator[](std::string_view name) const;

private:
    std::array<std::pair<std::string_view, const Json *>, kSmall> items_{};
    std::size_t count_ = 0;
    const Json *large_ = nullptr; // more members than fit: found in the record itself
};
// A JSON integer within the signed 64-bit range, or a string of an optional sign and decimal digits
// whose value fits.
std::optional<std::int64_t> number(const Json &value);
// A JSON integer within the signed 64-bit range, else 0 (strings too).
std::int64_t integer_or_0(const Json &value);
// True only for JSON true.
bool flag(const Json &value);
// A non-negative JSON integer below 2^32.
std::optional<std::uint32_t> seconds(const Json &value);
// As seconds, with 0 as none.
std::optional<std::uint32_t> seconds_nonzero(const Json &value);
// An index of an op record: a non-negative JSON integer, else 0.
std::uint64_t index_of(const Json &value);

QString qtext(std::string_view utf8);
std::string utf8(const QString &text);

// A peer's strings become row text through one cut (line_text below): `words`, `present` and `nonempty`
// read a string of a record through it, and a field that is read whole (a message's text, which the
// timeline cuts by its own bounds, a draft, a community's rules) says so where it is read.

// A JSON string cut as line_text cuts, else the empty text; as `words`, but whole.
QString words(const Json &value);
QString whole_words(const Json &value);
// A non-empty JSON string, cut as `words`.
std::optional<QString> present(const Json &value);

// --- Chat and outbox rows ------------------------------------------------------------------------

struct Pin {
    std::int64_t id = 0;
    QString text;
    bool only_me = false;
    bool operator==(const Pin &) const = default;
};

struct ListedPresence {
    std::optional<std::uint32_t> seen_at;
    bool online = false;
    bool operator==(const ListedPresence &) const = default;
};

struct Chat {
    // What the long walks over a hundred thousand chats read (the listing, Home's people, the unread
    // total) comes first, so that each chat costs them one line of memory, not two.
    std::int64_t id = 0;
    std::int64_t peer_or_id = 0;
    std::optional<std::int64_t> peer;
    bool is_group = false;
    bool is_saved = false;
    bool is_muted = false;
    bool is_pinned = false;
    bool is_archived = false;
    bool marked_unread = false;
    bool peer_online = false;
    std::int64_t unread = 0;
    QString name;
    std::optional<QString> username;
    QString last_text;
    QString draft;
    std::optional<std::uint32_t> last_at;
    std::optional<QString> last_sender_name;
    std::int64_t last_sender_id = 0;
    std::optional<std::int64_t> last_id;
    std::optional<text::Service> last_service;
    std::int64_t peer_read_id = 0;
    std::optional<std::uint32_t> peer_seen_at;
    ListedPresence listed_presence;
    std::optional<std::int64_t> member_count;
    std::int64_t unread_mentions = 0;
    bool is_admin = false;
    bool is_owner = false;
    std::optional<QString> mobile_account_id;
    std::optional<QString> photo;
    std::optional<std::uint32_t> auto_delete;
    bool restricted = false;
    std::optional<std::uint32_t> restricted_until;
    std::uint32_t scheduled_count = 0;
    std::optional<Pin> pinned;
    std::int64_t pinned_count = 0;
    std::int64_t rights = 0;
    bool blocked = false;
    bool operator==(const Chat &) const = default;
};

struct Sticker {
    QString set;
    QString name;
    QString emoji;
    std::optional<QString> file;
    bool operator==(const Sticker &) const = default;
};

struct Queued {
    std::string key;
    std::int64_t conversation_id = 0;
    std::optional<std::int64_t> thread_id;
    QString text;
    std::optional<Sticker> sticker;
    std::uint32_t queued_at = 0;
    bool failed = false;
    // Why the last attempt failed: the server's or the core's text.
    std::optional<QString> error;
    bool operator==(const Queued &) const = default;
};

std::optional<Chat> chat(const Json &row);
// `now` gives the current Unix time for a row whose "queued_at" is unusable.
std::optional<Queued> queued(const Json &row);

// --- Message cards -------------------------------------------------------------------------------

struct LinkCard {
    QString url;
    std::optional<QString> site;
    QString title;
    std::optional<QString> description;
    std::optional<QString> picture;
    bool operator==(const LinkCard &) const = default;
};

enum class FileKind { File, Video, VideoMessage, Voice };

struct FileCard {
    QString id;
    QString name;
    std::vector<std::uint8_t> waveform;
    std::optional<QString> picture;
    std::optional<std::uint64_t> size;
    std::optional<double> duration;
    std::optional<std::uint32_t> width, height;
    FileKind kind = FileKind::File;
    bool operator==(const FileCard &) const = default;

    // The name with its invisible characters written out (they could reorder it), else the kind's word.
    QString title() const;
};

struct PollOption {
    std::int64_t voters = 0;
    QString text;
    bool chosen = false;
    bool correct = false;
    bool operator==(const PollOption &) const = default;
};

// What a received poll may hold, as a poll is made: texts beyond these are cut and end in the cut mark,
// options beyond the last one are left out and counted.
inline constexpr std::size_t kPollOptions = 10;
inline constexpr std::size_t kPollQuestion = 255;
inline constexpr std::size_t kPollOption = 100;
inline constexpr std::size_t kPollExplanation = 200;

struct Poll {
    QString question;
    std::vector<PollOption> options;
    // Options the poll has beyond those kept.
    std::size_t more_options = 0;
    std::optional<QString> explanation;
    std::int64_t total_voters = 0;
    bool anonymous = true;
    bool multiple = false;
    bool quiz = false;
    bool closed = false;
    bool voted = false;
    bool results_visible = false;
    bool can_close = false;
    bool operator==(const Poll &) const = default;

    // Each option's share of the votes in whole percents, rounded by largest remainder so that they
    // add up to 100 once anybody voted (a negative count counts as none).
    std::vector<int> percents() const;
};

std::optional<LinkCard> link_card(const Json &preview);
std::optional<Sticker> sticker(const Json &ref);
std::optional<Poll> poll(const Json &record);

// --- Message model -------------------------------------------------------------------------------

struct Photo {
    std::optional<std::uint32_t> width, height;
    QString id;
    // What the sender says of the file, for the name a save suggests: its name (where given) and its
    // media type.
    QString name = {};
    QString mime = {};
    bool operator==(const Photo &) const = default;
};

struct Reply {
    QString sender_name;
    QString text;
    std::optional<QString> conversation_name;
    std::int64_t id = 0;
    bool quote = false;
    // The chat of the answered message when it is another than the reply's own.
    std::optional<std::int64_t> conversation_id;
    bool operator==(const Reply &) const = default;
};

// The formatting runs, and the mentions, a text keeps: as many as a message is sent with. Each run beyond
// would cost its layout another item, whatever its length.
inline constexpr std::size_t kTextRuns = 100;

// The reactions a message keeps; the rest are counted.
inline constexpr std::size_t kReactions = 20;

struct Reaction {
    QString emoji;
    std::int64_t count = 0;
    bool me = false;
    bool operator==(const Reaction &) const = default;
};

struct Invite {
    QString title;
    std::optional<QString> answer;
    std::int64_t space_id = 0;
    std::int64_t recipient_id = 0;
    bool operator==(const Invite &) const = default;
};

struct AppMessage {
    QString id;
    QString name;
    std::optional<QString> card_text;
    bool your_turn = false;
    bool operator==(const AppMessage &) const = default;
};

enum class Delivery { Sent, Sending, Failed };

// The bounds of a received text in the timeline: at most this many characters and line breaks; a longer
// text is cut and ends in the cut mark, and its whole form is kept for a reader.
inline constexpr std::size_t kShownCharacters = 4096;
inline constexpr std::size_t kShownBreaks = 50;
// What ends a text that was cut.
inline constexpr char16_t kCutMark = char16_t(wemb_proto::kCutMark);

struct WholeText {
    QString text;
    text::Formatting formatting;
    bool operator==(const WholeText &) const = default;
};

// A shared, unchanging value that compares by what it holds: rows copy it freely.
template <class T> struct Kept {
    std::shared_ptr<const T> value;
    explicit operator bool() const { return value != nullptr; }
    const T &operator*() const { return *value; }
    const T *operator->() const { return value.get(); }
    bool operator==(const Kept &other) const {
        return value == other.value || (value && other.value && *value == *other.value);
    }
};

struct Shown {
    QString text;
    text::Formatting formatting;
    // The whole text when `text` is its cut form.
    Kept<WholeText> whole;
};

// `utf8` as the timeline shows it: whole within the bounds, else its first characters up to the bound
// of characters or of line breaks, the formatting cut to them, then the cut mark.
Shown shown(std::string_view utf8, text::Formatting formatting);
// `text` cut to `limit` characters, ending in the cut mark when anything was left out.
QString cut(const QString &text, std::size_t limit);
// A peer's text meant for one line (a chat's last text, a name, a title, a link's description), cut to
// kLineCharacters and ending in the cut mark when anything was left out, as wemb_proto::cut_line cuts.
using wemb_proto::cut_line;
using wemb_proto::cut_lines;
using wemb_proto::kLineCharacters;
QString line_text(std::string_view utf8);

// A reaction is one emoji sequence: the first grapheme cluster of the text's first kEmojiCodePoints code
// points (the longest emoji sequence has 11), with no cut mark.
inline constexpr std::size_t kEmojiCodePoints = 16;
QString emoji_text(std::string_view utf8);

// The longest media a message may say it lasts, in seconds (what a file's descriptor can carry in its
// 32-bit milliseconds); a longer or negative length is none.
inline constexpr double kLongestDuration = 4'294'967.295;

struct Forward {
    QString sender_name;
    QString text;
    text::Formatting formatting;
    // The whole forwarded text when `text` is cut.
    Kept<WholeText> whole;
    bool operator==(const Forward &) const = default;
};

} // namespace wemb::store

namespace wemb::threads {

struct Summary {
    std::int64_t root = 0;
    QString title;
    std::uint64_t message_count = 0;
    std::uint64_t unread = 0;
    std::optional<std::uint32_t> last_at;
    bool archived = false;
    bool locked = false;
    bool following = false;
    bool operator==(const Summary &) const = default;
};

Summary of_info(const wemb_proto::v1::ThreadInfo &info);

} // namespace wemb::threads

namespace wemb::store {

struct Message {
    std::int64_t id = 0;
    std::int64_t sender_id = 0;
    std::optional<QString> sender_name;
    QString text;
    text::Formatting formatting;
    // The whole text and its formatting when `text` is cut; the reader opens it.
    Kept<WholeText> whole;
    std::uint32_t created_at = 0;
    bool edited = false;
    std::optional<text::Service> service;
    std::optional<Photo> photo;
    std::optional<FileCard> file_card;
    std::optional<Sticker> sticker;
    std::optional<Invite> invite;
    std::optional<AppMessage> app;
    std::optional<std::int64_t> thread_id;
    std::optional<threads::Summary> thread;
    std::optional<std::int64_t> views;
    bool listened = false;
    std::optional<Reply> reply;
    std::optional<Forward> forward;
    std::optional<LinkCard> link_card;
    std::optional<Poll> poll;
    std::optional<std::int64_t> album_id;
    std::vector<Reaction> reactions;
    // Reactions beyond those kept, shown as "+k".
    std::size_t more_reactions = 0;
    std::optional<std::string> key;
    Delivery delivery = Delivery::Sent;
    bool operator==(const Message &) const = default;
};

std::optional<Message> message(const Json &record);
// The reactions of a message record's "reactions" array: the first kReactions of them, and how many
// more there are.
std::vector<Reaction> reactions(const Json &list, std::size_t *more = nullptr);

// --- Community rows ------------------------------------------------------------------------------

struct Notice {
    QString title;
    QString text;
    std::int64_t chat = 0;
    bool operator==(const Notice &) const = default;
};

struct SpaceRow {
    std::int64_t id = 0;
    QString title;
    std::optional<QString> photo;
    bool unread = false;
    std::int64_t unread_mentions = 0;
    bool is_muted = false;
    std::optional<std::uint32_t> last_at;
    std::optional<QString> last_section;
    std::int64_t last_sender_id = 0;
    std::optional<QString> last_sender_name;
    QString last_text;
    bool operator==(const SpaceRow &) const = default;
};

std::optional<SpaceRow> space_row(const Json &row);
std::vector<Notice> space_news(const std::vector<SpaceRow> &rows, const std::vector<SpaceRow> &before,
                               std::optional<std::int64_t> me);

// A chat folder of the batch's "folders" array; `id` 0 for a folder the editor has not saved yet.
struct Folder {
    std::int64_t id = 0;
    QString name;
    std::vector<std::int64_t> conversation_ids;
    bool exclude_muted = false;
    bool exclude_read = false;
    bool operator==(const Folder &) const = default;
};
std::optional<Folder> folder(const Json &row);

using SpacePermissions = std::uint64_t;
inline SpacePermissions permissions(std::int32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
}

struct VoicePerson {
    QString id;
    QString name;
    std::optional<QString> account;
    bool operator==(const VoicePerson &) const = default;
};

struct VoiceCall {
    QString id;
    std::vector<VoicePerson> people;
    std::uint32_t count = 0;
    bool operator==(const VoiceCall &) const = default;

    static std::optional<VoiceCall> from_info(const v1::CallInfo &info);
};

struct CommunityRole {
    std::int64_t id = 0;
    QString name;
    std::optional<std::int64_t> color;
    std::int32_t position = 0;
    SpacePermissions permissions = 0;
    bool hoist = false;
    bool mentionable = false;
    bool self_assignable = false;
    bool operator==(const CommunityRole &) const = default;
};

enum class SectionKind { Category, Text, Feed, Voice };

struct Override {
    QString target_kind;
    std::int64_t target_id = 0;
    SpacePermissions allow = 0;
    SpacePermissions deny = 0;
    bool operator==(const Override &) const = default;
};

struct Section {
    std::int64_t id = 0;
    SectionKind kind = SectionKind::Text;
    QString name{};
    std::optional<QString> topic{};
    std::optional<std::int64_t> category{};
    std::optional<QString> notify{};
    SpacePermissions rights = 0;
    bool can_send = false;
    bool unread = false;
    std::int64_t unread_mentions = 0;
    std::uint32_t slow_mode = 0;
    std::uint32_t user_limit = 0;
    bool synced = false;
    bool comments = false;
    std::optional<VoiceCall> call{};
    std::vector<Override> overrides{};
    bool operator==(const Section &) const = default;
};

struct Automod {
    std::vector<std::string> words;
    bool links = false;
    bool invites = false;
    std::uint64_t max_mentions = 0;
    bool operator==(const Automod &) const = default;
};

// What a community keeps of what its server sends, so that one stays within a few megabytes whatever it
// holds: its sections, each one's permission overrides, its roles and the reader's, the automoderation's
// words and the people a voice channel's call lists (its count tells the rest).
inline constexpr std::size_t kSections = 500;
inline constexpr std::size_t kOverrides = 50;
inline constexpr std::size_t kRoles = 250;
inline constexpr std::size_t kAutomodWords = 200;
inline constexpr std::size_t kCallPeople = 10;

struct Community {
    std::int64_t id = 0;
    QString title;
    QString about;
    std::optional<QString> public_name;
    // The version of its photo; none without one.
    std::optional<QString> photo;
    std::optional<QString> nickname;
    bool owner = false;
    std::int64_t member_count = 0;
    SpacePermissions rights = 0;
    std::vector<std::int64_t> my_roles;
    Automod automod;
    std::optional<QString> rules;
    bool rules_accepted = false;
    std::vector<Section> sections;
    std::vector<CommunityRole> roles;
    std::optional<CommunityRole> everyone;
    std::optional<QString> notify;
    bool is_muted = false;
    bool suppress_all = false;
    bool suppress_roles = false;
    bool operator==(const Community &) const = default;

    static Community from(v1::Space space);
    std::int32_t my_top() const;
    std::vector<CommunityRole> roles_to_take() const;
    const Section *section(std::int64_t id) const;
    Section *section(std::int64_t id);
};

// --- People rows ---------------------------------------------------------------------------------

struct Member {
    std::int64_t id = 0;
    QString name{};
    std::optional<QString> mobile_account_id{};
    std::optional<QString> username{};
    std::vector<std::int64_t> roles{};
    std::optional<std::uint32_t> timeout_until{};
    bool is_owner = false;
    bool operator==(const Member &) const = default;

    static Member from(v1::SpaceMember member);
    static Member from(v1::Member member);
    // The pseudo-member that mentions everyone.
    static Member everyone();
};

// GCC 12 warns falsely that the unset payload of an empty optional is read when a sort moves a friend
// inline.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct Friend {
    QString name;
    std::optional<QString> username;
    std::optional<QString> mobile_account_id;
    std::int64_t id = 0;
    bool global = false;
    bool operator==(const Friend &) const = default;

    static Friend from(const v1::Person &person);
};
#pragma GCC diagnostic pop

// Whether the text typed after an at sign offers the everyone entry.
bool everyone_offered(const QString &typed);

// The community mention candidates: the everyone entry when given, the known members, then the answer's
// members without `skip`, at most `limit` of those.
std::vector<Member> community_candidates(std::optional<Member> everyone, const std::vector<Member> &known,
                                         const google::protobuf::RepeatedPtrField<v1::SpaceMember> &found,
                                         std::optional<std::int64_t> skip, std::size_t limit);

struct Hit {
    QString name;
    QString text;
    std::int64_t message = 0;
    std::int64_t chat = 0;
    std::int32_t time = 0;
    bool mine = false;
    bool operator==(const Hit &) const = default;
};

struct Found {
    QString query;
    std::vector<Hit> hits;
    std::optional<std::string> cursor;
    std::int64_t chat = 0;
    std::uint64_t generation = 0;
    bool loading = false;
    bool failed = false;
    // The hits reached their cap with more found than they hold.
    bool full = false;
};

struct Privacy {
    std::optional<bool> presence;
    std::optional<bool> name_hidden;
    std::optional<std::string> groups;
    std::optional<std::string> messages;
    std::optional<std::string> calls;
    bool operator==(const Privacy &) const = default;
};

// --- Requests and picture keys -------------------------------------------------------------------

// The response's result when the bytes are a response frame with a result other than error.
std::optional<v1::Response> result_of(std::string_view answer);
// The refusal to show when the bytes are a response frame whose result is error: the server's words, or in
// another language their translation or the phrase of their code (empty: the caller's text stands in).
std::optional<QString> refusal(std::string_view answer);
// A structure with one string entry.
google::protobuf::Struct json_request(const std::string &key, const std::string &value);

std::optional<QString> still(const QString &media_key, std::uint64_t size);
std::optional<QString> person_key(const std::optional<QString> &photo);
std::optional<QString> group_key(std::int64_t chat, const std::optional<QString> &photo);

} // namespace wemb::store

namespace wemb::stories {

struct Item {
    std::int64_t id = 0;
    std::uint32_t date = 0;
    std::optional<QString> caption;
    std::optional<QString> picture;
    bool video = false;
    bool gone = false;
    bool operator==(const Item &) const = default;
};

// The stories of one author the viewer keeps, the first in the feed's order.
inline constexpr std::size_t kAuthorStories = 100;

struct Author {
    std::int64_t user_id = 0;
    QString name;
    std::optional<QString> mobile_account_id;
    std::vector<Item> items;
    std::int64_t max_id = 0;
    std::int64_t max_read_id = 0;
    bool operator==(const Author &) const = default;
};

google::protobuf::Struct request(const std::vector<std::pair<std::string, std::int64_t>> &entries,
                                 std::optional<std::pair<std::string, std::vector<std::int64_t>>> list = {});
std::vector<Author> authors(const wemb_proto::v1::StoriesFeedResult &feed, std::optional<std::int64_t> me);
Item item(const wemb_proto::v1::Story &story);

} // namespace wemb::stories
