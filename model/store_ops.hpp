// The records of the store's user operations: what an operation takes beyond plain values, what it
// yields to the view that awaits it, and the state a family of operations keeps in the store (the open
// thread and thread list, the pinned bar, shared media and previews, the members column, pictures).
#pragma once

#include "chat-core/core.hpp"
#include "model/rows.hpp"
#include "model/rows_helpers.hpp"
#include "model/store_media.hpp"
#include "ui-tools/clock.hpp"
#include "ui-tools/picture_decode.hpp"

#include <QString>

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace wemb::attach {

// An attachment ready to send (a tray item or a recorded voice message): its upload id (a UUID v4),
// whether it is a photo, and the file the outbox keeps until the core has uploaded it; then what the
// metadata is written from.
struct Prepared {
    std::string upload_id = {};
    bool photo = false;
    // The metadata as already written; empty: into_core writes it from the fields below.
    std::string meta = {};
    std::string bytes = {};
    // A voice message's length; read only when there is a waveform, whose presence makes it a voice.
    std::uint32_t voice_ms = 0;
    std::optional<std::string> waveform = std::nullopt;
    std::optional<std::uint32_t> width = std::nullopt;
    std::optional<std::uint32_t> height = std::nullopt;
    std::string name = {};
    // Set for videos only ("video/mp4", "video/quicktime"), and then with their length.
    std::optional<std::string> mime = std::nullopt;
    std::uint32_t duration_ms = 0;

    // A recorded voice message: its upload id, its M4A file, its length in seconds (as whole milliseconds,
    // rounded and held to what the field can carry) and its waveform.
    static Prepared voice(std::string upload_id, std::string file, double seconds,
                          const std::vector<std::uint8_t> &waveform);

    // The metadata of the upload: compact JSON with its keys in a fixed order.
    std::string core_meta() const;
    wemb_core::chat::CoreAttachment into_core() const;
};

} // namespace wemb::attach

namespace wemb::pictures {

// A decoded picture: 8-bit pixels in the order blue, green, red, alpha, row after row, upright and at
// scale 1; `id` tells pictures apart for the renderer's image cache.
struct Picture {
    std::uint64_t id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgra;
};
using Shared = std::shared_ptr<const Picture>;

// Decodes encoded picture bytes to fit within bound × bound; none when they do not decode, or once
// `stop` is set while it runs. A peer's picture holds what it needs of `budget` while it decodes. Pure,
// safe on any thread.
using Decoder =
    std::function<Shared(const std::string &bytes, std::uint32_t bound, const Stop &stop, Budget *budget)>;
// Hands a picture that is no longer needed to the window, which drops it from its image cache.
using Retire = std::function<void(Shared)>;

} // namespace wemb::pictures

namespace wemb::threads {

enum class Load { Loading, Ready, Failed };

// The thread that is open: its root first, then its messages by ascending id.
struct Open {
    std::vector<store::Message> messages;
    std::optional<Summary> summary;
    std::int64_t chat = 0;
    std::int64_t root = 0;
    Load state = Load::Loading;
    // The server's cursor of the page before the oldest loaded one; none at the thread's start or once
    // the thread keeps all it may.
    std::optional<std::string> older{};
    bool loading_older = false;
};

// The threads of one chat as the threads column shows them: the first of the server's list, and how
// many it held.
struct List {
    std::vector<std::pair<Summary, std::optional<store::Message>>> items;
    std::int64_t chat = 0;
    bool archived = false;
    Load state = Load::Loading;
    std::size_t held = 0;
};

} // namespace wemb::threads

namespace wemb::store {

template <class T> using Result = std::expected<T, QString>;
// An operation whose success carries nothing.
using Ack = std::expected<void, QString>;

// What the sticker panel keeps of the library a server sends: its first sets, each with as many stickers
// as a set may hold and their emoji, and the favourites; the archived sets are not read. The sets left
// out are counted.
inline constexpr std::size_t kStickerSets = 100;
inline constexpr std::size_t kSetStickers = 120;
inline constexpr std::size_t kStickerEmoji = 3;
inline constexpr std::size_t kFavoriteStickers = 120;

// The invite links of a group its editor lists, in each of its two lists.
inline constexpr std::size_t kInviteLinks = 100;

// The pins of a chat the pinned bar keeps and cycles through, the newest; the ids a server says are
// pinned for the reader alone are read as far as a hundred times that.
inline constexpr std::size_t kPins = 100;
inline constexpr std::size_t kPinsOnlyMe = 100 * kPins;

// A page of a chat's shared items keeps what a page of the protocol's is for, and the column what
// ten such pages show; after them it offers no further page.
inline constexpr std::size_t kSharedPage = 100;
inline constexpr std::size_t kSharedItems = 1000;

// The pinned messages of one chat for the pinned bar.
struct Pins {
    std::optional<std::int64_t> top;
    std::int64_t count = 0;
    std::vector<Pin> list;
    std::int64_t chat = 0;
    std::size_t shown = 0;
};

// The pages of one category of a chat's shared items.
struct Shared {
    std::vector<Message> items;
    std::optional<std::string> cursor;
    std::string category;
    std::int64_t chat = 0;
    std::uint64_t generation = 0;
    bool loading = false;
    bool failed = false;
};

// The shared-items block of a chat's page: the first photos and videos and the first file, voice
// message and link.
struct Preview {
    std::vector<Message> media;
    std::vector<std::pair<std::string, Message>> others;
    std::vector<std::string> done;
    std::int64_t chat = 0;
    // The load the answers belong to: those of an earlier one are dropped.
    std::uint64_t generation = 0;
};

// What the members column's list takes of a page and keeps in all; a server's longer pages are cut, and
// a list that is full asks for no further page (a search finds the others).
inline constexpr std::size_t kMembersPage = 200;
inline constexpr std::size_t kMembersKept = 1000;
// The roles one member's record keeps.
inline constexpr std::size_t kMemberRoles = 256;

// The same for the other lists a server pages or sends whole: what one answer brings into view, and what
// a view keeps once its pages add up; a list that is full asks for no further page. The counts of
// what was left out are kept beside them where a view shows one.
inline constexpr std::size_t kVotersPage = 100;
inline constexpr std::size_t kVotersKept = 500;
inline constexpr std::size_t kSearchPage = 100;
inline constexpr std::size_t kHitsKept = 1000;
inline constexpr std::size_t kReadersKept = 1000;
inline constexpr std::size_t kThreadPage = 200;
inline constexpr std::size_t kThreadKept = 1000;
inline constexpr std::size_t kThreadsKept = 200;
// The friends list and a people search, which the server sends whole; the stories strip's authors, the
// people its feed names, and one author's stories.
inline constexpr std::size_t kFriendsKept = 1000;
inline constexpr std::size_t kPeopleFound = 100;
inline constexpr std::size_t kStoryAuthors = 100;
inline constexpr std::size_t kStoryPeople = 1000;
inline constexpr std::size_t kStoriesKept = 100;
// The lists of a group's administration dialogs, which the server sends whole: its invite links, who
// joined by one, its banned and restricted members, its join requests; a community's banned people.
inline constexpr std::size_t kAdminListKept = 200;
// The messages a chat holds to send later, which the server sends whole.
inline constexpr std::size_t kScheduledKept = 200;
// The sections a community's preview lists before joining, which the server sends whole.
inline constexpr std::size_t kPreviewSections = 100;
// The relays a call's room is reached through, and the addresses of each.
inline constexpr std::size_t kRelaysKept = 8;

// The names the members of one community go by there (the nickname, else the name), from every page of
// its members that came: a search or a reload of the members column changes no name shown elsewhere. At
// most kMemberNamesKept people; those past it keep the name the message or row gives.
inline constexpr std::size_t kMemberNamesKept = 4 * kMembersKept;
struct MemberNames {
    std::int64_t community = 0;
    std::unordered_map<std::int64_t, QString> names;
};

// The members column's list.
struct Members {
    QString query;
    std::vector<Member> list;
    std::optional<std::string> cursor;
    std::int64_t conversation_id = 0;
    std::uint64_t generation = 0;
    bool loading = false;
    bool failed = false;
    bool group = false;
};

// One member as a mini-app sees it.
struct AppMember {
    QString name;
    std::optional<QString> mobile_account_id;
    bool me = false;
    bool operator==(const AppMember &) const = default;
};
using AppPage = std::pair<std::vector<AppMember>, std::optional<std::string>>;

// What joining by a link did.
struct Joined {
    std::int64_t conversation_id = 0;
    bool community = false;
    bool requested = false;
    bool operator==(const Joined &) const = default;
};

// Where a link leads: a group's invite code, or a community's public name.
struct InviteCode {
    std::string code;
};
struct PublicName {
    std::string name;
};
using LinkTarget = std::variant<InviteCode, PublicName>;

// The sanction of a moderation: none, a ban, or a restriction keeping these rights.
struct Ban {};
struct Restriction {
    std::int32_t rights = 0;
};
using Sanction = std::variant<std::monostate, Ban, Restriction>;

// Where a made sticker goes: a new set with this title, or the user's set of this name.
struct NewSet {
    QString title;
};
struct ExistingSet {
    std::string name;
};
using StickerTarget = std::variant<NewSet, ExistingSet>;

// One change of the reader's notification settings in the open community.
struct HearingChange {
    struct Notify {
        std::string value;
    };
    struct Muted {
        bool value;
    };
    struct SuppressAll {
        bool value;
    };
    struct SuppressRoles {
        bool value;
    };
    std::variant<Notify, Muted, SuppressAll, SuppressRoles> change;
};

// The media kind a file card asks of the media layer.
MediaKind media_kind(FileKind card);

// The route step of a call join: the room address as the process-wide route reaches it (waiting a
// little for a choice in progress) and whether the route goes another way than the direct one.
using Router =
    std::function<void(std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>>)>;
Router default_routed();

// The photo open in the full-size viewer, with its picture once decoded.
struct FullPhoto {
    std::string id;
    pictures::Shared picture;
    // Its download or decoding failed: no full-size picture will come.
    bool failed = false;
};

// A picture of the picture map: waiting or downloading, decoded, or failed.
struct PhotoState {
    enum class State { Loading, Ready, Failed } state = State::Loading;
    pictures::Shared picture;
};

// The store's own decoder: any format the image library reads, turned upright by its EXIF orientation
// and shrunk to the bound.
pictures::Shared decode_picture(const std::string &bytes, std::uint32_t bound,
                                const pictures::Stop &stop = nullptr, pictures::Budget *budget = nullptr);

// The decode bound of a photo id, in pixels. Faces are drawn at most 112 points wide, so they decode to
// 128 points at `face_scale` device pixels per point (at least 1, at most 4).
std::uint32_t photo_bound(std::string_view id, double face_scale);
inline constexpr std::uint32_t kFullPhotoBound = 2560;
inline constexpr std::uint64_t kPhotoBudget = 24ull * 1024 * 1024;
inline constexpr std::uint64_t kPhotoDownloads = 4;

// The label of a pinned message in the pinned bar, cut to a line.
QString pin_label(const v1::Message &message);

// A signed 64-bit decimal with an optional sign, as call identities and ids in texts are written.
std::optional<std::int64_t> decimal_id(std::string_view text);

// A fresh version 4 UUID, 36 lower-case characters with hyphens; none when the random source fails.
std::optional<std::string> client_id();
// The same as 32 lower-case hexadecimal digits.
std::optional<std::string> request_hex();

// Marks a saved file as downloaded from the Internet; a failure is logged only.
void mark_downloaded(const std::filesystem::path &target);

} // namespace wemb::store
