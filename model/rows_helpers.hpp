// Small rules attached to the store's rows: the typing and presence record, the composer's outgoing
// words with markdown turned into formatting, the privacy change record and the watched clip.
#pragma once

#include "model/rows.hpp"
#include "text/markdown.hpp"
#include "transfer/picture.hpp"
#include "ui-tools/clock.hpp"
#include "ui-tools/players.hpp"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace wemb::live {

struct Presence {
    bool online = false;
    std::optional<std::uint32_t> seen_at;
    bool operator==(const Presence &) const = default;
};

struct Mine {
    std::int64_t chat = 0;
    wemb::store::Instant at;
};

// Who types where and who is present; typing marks and offline marks expire by time.
struct Live {
    // chat id -> user id -> expiry
    std::map<std::int64_t, std::map<std::int64_t, wemb::store::Instant>> typists;
    std::map<std::int64_t, Presence> presences;
    // user id -> when the user was seen going offline
    std::map<std::int64_t, wemb::store::Instant> offline_since;
    std::optional<Mine> mine;

    static constexpr std::chrono::seconds typing_life{6};
    static constexpr std::chrono::seconds offline_grace{5};

    void typed(std::int64_t chat, std::int64_t user, bool typing, wemb::store::Instant at);
    // The user's offline mark: set at `at`, or gone.
    void went_offline(std::int64_t user, wemb::store::Instant at);
    void back_online(std::int64_t user);
    // How many users of the chat, but me, have marks that lie ahead, and the first two in the order of
    // their expiry (ties by id).
    struct Typing {
        std::size_t count = 0;
        std::int64_t first = 0, second = 0;
    };
    Typing typing_in(std::int64_t chat, wemb::store::Instant now, std::optional<std::int64_t> me = {}) const;
    // The earliest instant at which a typing or offline mark runs out.
    std::optional<wemb::store::Instant> next_expiry() const;
    // Drops the marks run out by `now`.
    struct Expired {
        std::set<std::int64_t> chats, users;
    };
    Expired expire(wemb::store::Instant now);

private:
    // Every mark by its expiry, so that the next one and those run out are found without a walk. An entry
    // whose mark went another way than through these calls only wakes the wait early.
    enum Mark : std::uint8_t { Typist, Offline };
    struct Due {
        wemb::store::Instant at;
        Mark mark;
        std::int64_t chat, user;
        auto operator<=>(const Due &) const = default;
    };
    std::set<Due> due_;
};

} // namespace wemb::live

namespace wemb::store {

struct Mention {
    std::int64_t id = 0;
    bool role = false;
    std::int32_t offset = 0; // UTF-16 units
    std::int32_t length = 0;
    bool operator==(const Mention &) const = default;
};

// The mention as a composed request carries it.
v1::Mention mention_record(const Mention &m);

struct Quote {
    QString text;
    std::int32_t offset = 0;
    bool operator==(const Quote &) const = default;
};

struct Words {
    std::string text;
    std::vector<Mention> mentions;
    std::vector<v1::TextEntity> entities;
    std::optional<std::string> link_preview;
    bool no_link_preview = false;
    std::optional<std::int64_t> reply_to;
    std::optional<std::int64_t> reply_chat;
    std::optional<Quote> quote;
    bool silent = false;
    // The root message of the thread the message goes into; unset: the chat itself.
    std::optional<std::int64_t> thread;

    // Empties the buffer's text, mentions, entities and link choice; the reply, quote, silent flag and
    // thread stay.
    static Words take(Words &buffer);
    // The words to send: with markdown on, the text's marks become entities and the mentions move.
    static Words formatted(Words words, bool markdown);
    // The words moved onto a markdown walk of their text.
    static Words moved(Words words, wemb::markdown::Parsed walk);
};

struct PrivacyChange {
    struct Presence {
        bool value;
    };
    struct Name {
        bool value;
    };
    struct Groups {
        std::string value;
    };
    struct Messages {
        std::string value;
    };
    struct Calls {
        std::string value;
    };
    std::variant<Presence, Name, Groups, Messages, Calls> change;
};

} // namespace wemb::store

namespace wemb::clips {

struct Watching {
    std::string key;
    bool round = false;
    std::shared_ptr<video::Clip> clip;
    // When the clip's frame was last shown.
    std::shared_ptr<wemb::store::Instant> shown;
};

struct Clips {
    std::optional<Watching> watched;
    std::optional<std::string> fetching;
    std::int64_t asked = 0;
    // Clips that could not be prepared or did not decode: their cards say so until tried again.
    std::set<std::string> broken;

    const Watching *watching(std::string_view key) const;
    // Ends the watched clip, keeping its key among the broken when it failed.
    void drop();
};

} // namespace wemb::clips
