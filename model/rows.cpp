/*
 * Turns JSON records and decoded protobuf messages into the plain structs behind chats, messages,
 * communities, people and stories. JSON is reached through `at` or `Fields`, which answer an
 * absent key with a shared null, so lookups chain freely and the small typed readers turn a
 * missing or mistyped value into none or a default. A reader of a whole record gives none when a
 * part it cannot do without is missing; lesser faults only leave a field empty. Text from peers is
 * commonly cut and many lists stop at a cap, which bounds what one large record can cost. Pictures
 * are carried as prefixed string keys, not as data.
 */
#include "model/rows.hpp"

#include "base/hex.hpp"
#include "base/utf8.hpp"
#include "media/from_proto.hpp"
#include "media/sealed.hpp"
#include "proto/codec.hpp"
#include "proto/rules/attachments.hpp"
#include "proto/rules/folders.hpp"
#include "text/json_number.hpp"
#include "text/refusal.hpp"
#include "text/shown.hpp"
#include "text/url.hpp"

#include <QDateTime>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace wemb::store {

namespace {
// Handed out by reference for absent keys, so it has to live as long as the program does. A
// default-built Json is null, which the typed readers below take as absent.
const Json null_value;
// Largest file size for which `still` gives a key; a file of exactly this size still gets one.
constexpr std::uint64_t kStillLimit = 10'485'760;
} // namespace

// The result refers into `value` or to the shared null, so `value` must outlive it. Because a
// value that is no object also answers null, `at(at(c, "pinned"), "id")` needs no check in
// between.
const Json &at(const Json &value, std::string_view name) {
    if (!value.is_object())
        return null_value;
    // A record has a handful of keys and most names asked for are absent: a walk that compares lengths
    // first rejects those without the tree's string comparisons.
    const auto &object = *value.get_ptr<const Json::object_t *>();
    if (object.size() <= Fields::kSmall) {
        for (const auto &[key, item] : object)
            if (std::string_view(key) == name)
                return item;
        return null_value;
    }
    auto it = object.find(name);
    return it == object.end() ? null_value : it->second;
}

// Collects pointers to the members once, for records that are asked for many names. Only pointers
// and key views are kept, so the record must outlive this object and must not change meanwhile. A
// value that is no object leaves the table empty, and then every lookup gives null.
Fields::Fields(const Json &value) {
    if (!value.is_object())
        return;
    const auto &object = *value.get_ptr<const Json::object_t *>();
    // A record with more members than the table has places is not cut: the whole value is
    // remembered and each lookup goes through `at`.
    if (object.size() > items_.size()) {
        large_ = &value;
        return;
    }
    for (const auto &[key, item] : object)
        items_[count_++] = {key, &item};
}

const Json &Fields::operator[](std::string_view name) const {
    if (large_ != nullptr)
        return at(*large_, name);
    // Lengths are compared first, so most keys that differ are rejected without looking at their
    // characters.
    for (std::size_t i = 0; i < count_; ++i)
        if (items_[i].first.size() == name.size() && items_[i].first == name)
            return *items_[i].second;
    return null_value;
}

std::optional<std::int64_t> number(const Json &value) {
    return wemb::json::number(value);
}

// Narrower than `number`: the type is tested first, so a string or a fraction gives 0 whatever
// `number` would make of it.
std::int64_t integer_or_0(const Json &value) {
    if (!value.is_number_integer())
        return 0;
    return number(value).value_or(0);
}

// The length is passed along, so the view needs no terminating zero and a zero byte inside it does
// not end the text. Qt puts replacement characters where the bytes are not valid UTF-8.
QString qtext(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string utf8(const QString &text) {
    return text.toStdString();
}

namespace {

// `bytes` cut to `limit` characters before they become a QString, ending in the cut mark when anything
// was left out.
QString cut_text(std::string_view bytes, std::size_t limit) {
    // Cutting comes before the conversion, so a huge string costs no more than the part that is
    // kept. The two sizes are in bytes and differ exactly when something was left out; the mark
    // then comes on top of `limit`.
    const std::string_view kept = wemb_base::utf8::first(bytes, limit);
    return kept.size() < bytes.size() ? qtext(kept) + QChar(kCutMark) : qtext(bytes);
}

} // namespace

QString line_text(std::string_view utf8) {
    return cut_text(utf8, kLineCharacters);
}

// For text that others wrote: cut to one line's worth, and empty when the value is no string.
// Where empty and absent must be told apart, `present` is the one to use.
QString words(const Json &value) {
    return value.is_string() ? line_text(value.get_ref<const std::string &>()) : QString();
}

// Uncut, for the user's own drafts and queued texts, where a cut would lose what was written.
QString whole_words(const Json &value) {
    return value.is_string() ? qtext(value.get_ref<const std::string &>()) : QString();
}

// Keeps the first grapheme, not the first code point, so an emoji made of a base and a skin tone
// stays whole, while "ok" becomes "o". The cut to a few code points beforehand bounds the work on
// a long string.
QString emoji_text(std::string_view utf8) {
    const QString start = qtext(wemb_base::utf8::first(utf8, kEmojiCodePoints));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, start);
    const qsizetype end = finder.toNextBoundary();
    // Without a boundary past the start, as with empty input, the short text is returned as it is.
    return end > 0 ? start.left(end) : start;
}

namespace {

// A service record whose names and title, a peer's, are cut to one line's worth.
std::optional<text::Service> service_of(const Json &record) {
    auto service = text::parse_service(record);
    if (!service)
        return service;
    // Cut in place after parsing, so the parser sees the full record and only the stored strings
    // are shortened.
    cut_line(service->title);
    for (auto &[id, name] : service->names)
        cut_line(name);
    return service;
}

} // namespace

// An empty string counts as absent, which lets callers choose a fallback by testing the optional
// alone.
std::optional<QString> present(const Json &value) {
    if (!value.is_string() || value.get_ref<const std::string &>().empty())
        return std::nullopt;
    return words(value);
}

// Only a real JSON true counts; 1 or "true" gives false.
bool flag(const Json &value) {
    return value.is_boolean() && value.get<bool>();
}

// Reads a whole number that fits 32 bits, for times as well as widths, heights and counts.
// Anything outside gives none and does not wrap: 4294967296 is none, not 0.
std::optional<std::uint32_t> seconds(const Json &value) {
    if (!value.is_number_integer())
        return std::nullopt;
    // nlohmann's integer test is true for signed and unsigned storage alike. Reading a large
    // unsigned value as signed would turn it negative, so each kind is read in its own type.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        return v <= std::numeric_limits<std::uint32_t>::max() ? std::optional(static_cast<std::uint32_t>(v))
                                                              : std::nullopt;
    }
    const auto v = value.get<std::int64_t>();
    if (v < 0 || v > std::int64_t{std::numeric_limits<std::uint32_t>::max()})
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// For fields where 0 means "not set", such as a time that never was.
std::optional<std::uint32_t> seconds_nonzero(const Json &value) {
    auto s = seconds(value);
    return s && *s != 0 ? s : std::nullopt;
}

// Never fails: a negative number, a fraction or a value of another type becomes 0.
std::uint64_t index_of(const Json &value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        return v < 0 ? 0 : static_cast<std::uint64_t>(v);
    }
    return 0;
}

namespace {
std::optional<std::int64_t> positive(const Json &value) {
    auto n = number(value);
    return n && *n > 0 ? n : std::nullopt;
}
// Keeps negative numbers, which `positive` drops; only 0 and what is no number count as absent.
std::optional<std::int64_t> nonzero(const Json &value) {
    auto n = number(value);
    return n && *n != 0 ? n : std::nullopt;
}
// A value that is no string equals no text, so an absent "kind" or "role" fails the comparison.
bool is(const Json &value, std::string_view text) {
    return value.is_string() && value.get_ref<const std::string &>() == text;
}
} // namespace

// --- Chat and outbox rows ------------------------------------------------------------------------

std::optional<Chat> chat(const Json &row) {
    // Nearly all of the chat lies under "conversation"; the draft alone lies beside it, on the row
    // itself.
    const Json &c = at(row, "conversation");
    auto id = number(at(c, "id"));
    // The id is the one member a chat cannot do without; everything after it falls back to a
    // default.
    if (!id)
        return std::nullopt;
    Chat out;
    out.id = *id;
    const auto peer_id = nonzero(at(c, "peer_id"));
    out.is_group = is(at(c, "kind"), "group");
    // The peer's id wins, also for a group, while `peer` is set for chats that are no group. With
    // id 7 and peer_id 42 this is 42; with peer_id absent or 0 it is 7.
    out.peer_or_id = peer_id.value_or(*id);
    if (peer_id && !out.is_group)
        out.peer = peer_id;
    out.is_saved = flag(at(c, "is_saved"));
    out.is_muted = flag(at(c, "is_muted"));
    out.is_pinned = flag(at(c, "is_pinned"));
    out.is_archived = flag(at(c, "is_archived"));
    out.marked_unread = flag(at(c, "marked_unread"));
    out.name = words(at(c, "name"));
    out.username = present(at(c, "username"));
    out.last_text = words(at(c, "last_text"));
    out.draft = whole_words(at(row, "draft"));
    out.last_at = seconds_nonzero(at(c, "last_at"));
    out.last_sender_name = present(at(c, "last_sender_name"));
    out.last_sender_id = number(at(c, "last_sender_id")).value_or(0);
    out.last_id = nonzero(at(c, "last_id"));
    out.last_service = service_of(at(c, "last_service"));
    out.peer_read_id = number(at(c, "peer_read_id")).value_or(0);
    out.unread = integer_or_0(at(c, "unread"));
    out.peer_online = flag(at(c, "peer_online"));
    out.peer_seen_at = seconds_nonzero(at(c, "peer_seen_at"));
    // Copies the two presence fields as read from this row, so it has to come after both are set.
    out.listed_presence = {out.peer_seen_at, out.peer_online};
    // A missing or mistyped count leaves the member as it was built, so it is not mistaken for a
    // group of 0.
    if (const Json &n = at(c, "member_count"); n.is_number_integer())
        out.member_count = number(n);
    out.unread_mentions = integer_or_0(at(c, "unread_mentions"));
    out.is_owner = is(at(c, "role"), "owner");
    // An owner is an admin too, so code that asks for admin rights need test only this one.
    out.is_admin = out.is_owner || is(at(c, "role"), "admin");
    out.mobile_account_id = present(at(c, "mobile_account_id"));
    out.photo = present(at(c, "photo"));
    out.auto_delete = seconds_nonzero(at(c, "auto_delete"));
    out.restricted = flag(at(c, "restricted"));
    out.restricted_until = seconds_nonzero(at(c, "restricted_until"));
    out.scheduled_count = seconds(at(c, "scheduled_count")).value_or(0);
    // The pin's id decides: absent or 0 means nothing is pinned, even if a pinned text is there.
    if (auto pin = nonzero(at(at(c, "pinned"), "id")))
        out.pinned = Pin{*pin, words(at(at(c, "pinned"), "text")), false};
    out.pinned_count = integer_or_0(at(c, "pinned_count"));
    out.rights = integer_or_0(at(c, "rights"));
    out.blocked = flag(at(c, "blocked"));
    return out;
}

// A queued send needs its string key and a numeric conversation id. Without either the row is
// none, as it could be tied to no send or to no chat.
std::optional<Queued> queued(const Json &row) {
    const Json &key = at(row, "key");
    if (!key.is_string())
        return std::nullopt;
    auto chat = number(at(row, "conversation_id"));
    if (!chat)
        return std::nullopt;
    Queued q;
    q.key = key.get<std::string>();
    q.conversation_id = *chat;
    const Json &request = at(row, "request");
    const Json &send = at(request, "send");
    q.thread_id = positive(at(send, "thread_id"));
    // The first match decides the text: an album, then a written text, then a photo, then a file.
    // If none matches, as with a sticker alone, the text stays empty.
    if (const Json &album = at(request, "send_album"); album.is_object()) {
        // The user's own texts, whole, as they were written.
        q.text = whole_words(at(album, "text"));
        // An album without a caption is shown by a word, so that its row is not blank.
        if (q.text.isEmpty())
            q.text = text::tr("Альбом");
    } else if (const Json &t = at(send, "text"); t.is_string() && !t.get_ref<const std::string &>().empty()) {
        q.text = whole_words(t);
    } else if (present(at(send, "photo_upload_id"))) {
        q.text = text::tr("Фото");
    } else if (present(at(send, "media_upload_id"))) {
        q.text = text::tr("Файл");
    }
    // Read apart from the text above; a request without a sticker gives none here, since a null
    // reference has neither set nor name.
    q.sticker = sticker(at(send, "sticker"));
    const Json &at_ms = at(row, "queued_at");
    const auto ms = at_ms.is_number_integer() ? number(at_ms) : std::nullopt;
    // The bounds keep the division within 32 bits: 4294967295999 / 1000 is 4294967295, the largest
    // value the field holds. A smaller number than 1 counts as no time.
    if (ms && *ms >= 1 && *ms <= 4'294'967'295'999)
        q.queued_at = static_cast<std::uint32_t>(*ms / 1000);
    else {
        const auto now = QDateTime::currentSecsSinceEpoch();
        // With no usable time in the row, the present moment stands in. A clock outside the 32-bit
        // range gives 0, not a wrapped number.
        q.queued_at = now >= 0 && now <= std::int64_t{std::numeric_limits<std::uint32_t>::max()}
                          ? static_cast<std::uint32_t>(now)
                          : 0;
    }
    q.failed = is(at(row, "status"), "failed");
    // The server's refusal of a send, in the interface's language where the phrase table knows it.
    if (const Json &error = at(row, "error");
        error.is_string() && !error.get_ref<const std::string &>().empty())
        q.error = line_text(i18n::refusal(0, error.get_ref<const std::string &>()));
    // When the phrase lookup yields an empty text, the server's own words are shown, so a refusal
    // does not end up as an empty line.
    if (q.error && q.error->isEmpty())
        q.error = present(at(row, "error"));
    return q;
}

// --- Message cards -------------------------------------------------------------------------------

QString FileCard::title() const {
    // The peer's name passes through `visible` before it is shown; the stored `name` stays as it
    // came.
    if (!name.isEmpty())
        return QString::fromStdString(wemb::text::visible(name.toStdString()));
    // With no default case, a compiler that checks switches over enums can report a newly added
    // kind. The empty return below covers a value outside the enum.
    switch (kind) {
    case FileKind::File:
        return text::tr("Файл");
    case FileKind::Video:
        return text::tr("Видео");
    case FileKind::VideoMessage:
        return text::tr("Видеосообщение");
    case FileKind::Voice:
        return text::tr("Голосовое сообщение");
    }
    return {};
}

// Builds the card under a message, or none when there is no web address or neither a title nor a
// site name to head it.
std::optional<LinkCard> link_card(const Json &preview) {
    const Json &url = at(preview, "url");
    if (!url.is_string())
        return std::nullopt;
    const std::string &address = url.get_ref<const std::string &>();
    // Keeps every other scheme from becoming the address of a card.
    if (!address.starts_with("https://") && !address.starts_with("http://"))
        return std::nullopt;
    std::optional<QString> host;
    if (auto parsed = wemb::url::parse(address); parsed && !parsed->host.empty()) {
        std::string h = parsed->host;
        while (h.starts_with("www."))
            h.erase(0, 4);
        if (!h.empty())
            host = line_text(h);
    }
    LinkCard card;
    card.url = qtext(address);
    const auto site_name = present(at(preview, "site_name"));
    // The site's own name is preferred and the host fills in. Later code relies on `site_name`
    // staying apart from `host`, since only a real site name may serve as the title.
    card.site = site_name ? site_name : host;
    if (auto title = present(at(preview, "title")))
        card.title = *title;
    else if (site_name) {
        // Lacking a title, the site name moves up into its place, and `site` is cleared so that
        // the same words are not shown twice.
        card.title = *site_name;
        card.site = std::nullopt;
    } else
        return std::nullopt;
    const Json &photo = at(preview, "photo");
    auto id = present(at(preview, "id"));
    const auto w = at(photo, "width"), h = at(photo, "height");
    // A picture key is given only when the preview has an id and both sides are whole numbers
    // above 0. The key names the preview's id, not the photo's.
    if (id && w.is_number_integer() && h.is_number_integer() && number(w).value_or(0) > 0 &&
        number(h).value_or(0) > 0)
        card.picture = QStringLiteral("link:") + *id;
    card.description = present(at(preview, "description"));
    return card;
}

// Set and name together identify a sticker, so either one missing gives none. The emoji may be
// empty.
std::optional<Sticker> sticker(const Json &ref) {
    auto set = present(at(ref, "set"));
    auto name = present(at(ref, "name"));
    if (!set || !name)
        return std::nullopt;
    Sticker s{*set, *name, words(at(ref, "emoji")), std::nullopt};
    if (const Json &file = at(ref, "file"); file.is_string()) {
        const std::string &f = file.get_ref<const std::string &>();
        // A file id is taken only as exactly 32 hex digits, and lowered so that two spellings of
        // one id compare equal. With any other string the sticker remains, only without a file.
        if (f.size() == 32 && std::all_of(f.begin(), f.end(), wemb_base::hex::is_digit))
            s.file = qtext(f).toLower();
    }
    return s;
}

// None when the question is empty or fewer than two options could be read.
std::optional<Poll> poll(const Json &record) {
    auto question = present(at(record, "question"));
    if (!question)
        return std::nullopt;
    Poll p;
    p.question = cut(*question, kPollQuestion);
    if (const Json &options = at(record, "options"); options.is_array()) {
        // Options past the cap are not read, only counted: with 5 more than the cap,
        // `more_options` is 5.
        const std::size_t kept = std::min(options.size(), kPollOptions);
        for (std::size_t i = 0; i < kept; ++i) {
            const Json &o = options[i];
            p.options.push_back(PollOption{number(at(o, "voters")).value_or(0),
                                           cut(words(at(o, "text")), kPollOption), flag(at(o, "chosen")),
                                           flag(at(o, "correct"))});
        }
        p.more_options = options.size() - kept;
    }
    // Also catches "options" that is missing or no array, since the list is then still empty.
    if (p.options.size() < 2)
        return std::nullopt;
    const Json &anonymous = at(record, "anonymous");
    // Anonymous unless the record says otherwise, while the other flags default to false.
    p.anonymous = anonymous.is_boolean() ? anonymous.get<bool>() : true;
    p.multiple = flag(at(record, "multiple"));
    p.quiz = flag(at(record, "quiz"));
    p.closed = flag(at(record, "closed"));
    p.voted = flag(at(record, "voted"));
    p.results_visible = flag(at(record, "results_visible"));
    p.can_close = flag(at(record, "can_close"));
    if (auto explanation = present(at(record, "explanation")))
        p.explanation = cut(*explanation, kPollExplanation);
    p.total_voters = number(at(record, "total_voters")).value_or(0);
    return p;
}

// Whole percents that add up to 100 whenever there are votes. Each share is rounded down, then the
// missing points go one by one to the options with the largest remainders. Votes 1, 1, 1 give 33
// each, 99 in all, and the first option gets the spare point: 34, 33, 33.
std::vector<int> Poll::percents() const {
    std::vector<std::int64_t> votes;
    std::int64_t total = 0;
    for (const auto &o : options) {
        // Clamped so that 100 times the sum cannot overflow.
        votes.push_back(std::clamp<std::int64_t>(o.voters, 0, std::int64_t(1) << 40));
        total += votes.back();
    }
    std::vector<int> out(votes.size(), 0);
    // With no votes every option stays at 0, and the divisions below never meet a total of 0.
    if (total < 1)
        return out;
    int sum = 0;
    for (std::size_t i = 0; i < votes.size(); ++i) {
        out[i] = int(100 * votes[i] / total);
        sum += out[i];
    }
    std::vector<std::size_t> order(votes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Largest remainder first; the stable sort lets the earlier option win a tie. Votes 1 and 2 of
    // 3 give 33 and 66 with remainders 1 and 2, so the second becomes 67.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return (100 * votes[a]) % total > (100 * votes[b]) % total;
    });
    // The shortfall is smaller than the number of options with a remainder, because each remainder
    // is less than `total`. One pass therefore suffices, and it ends before it reaches options
    // without votes.
    for (std::size_t at = 0; sum < 100 && at < order.size(); ++at, ++sum)
        if (votes[order[at]] >= 1)
            ++out[order[at]];
    return out;
}

// --- Message model -------------------------------------------------------------------------------

std::vector<Reaction> reactions(const Json &list, std::size_t *more) {
    std::vector<Reaction> out;
    // Reset before anything can return, so the caller never reads a stale count. The pointer may
    // be null when the count is not wanted.
    if (more != nullptr)
        *more = 0;
    if (!list.is_array())
        return out;
    for (const auto &r : list) {
        const Json &emoji = at(r, "emoji");
        if (!emoji.is_string() || emoji.get_ref<const std::string &>().empty())
            continue;
        // Once the cap is reached, entries with an emoji are counted, not kept, so a view can tell
        // how many it leaves out.
        if (out.size() == kReactions) {
            if (more != nullptr)
                ++*more;
            continue;
        }
        // Two that are the same emoji once cut are one reaction: the first stands.
        QString one = emoji_text(emoji.get_ref<const std::string &>());
        if (std::any_of(out.begin(), out.end(), [&](const Reaction &kept) { return kept.emoji == one; }))
            continue;
        out.push_back(Reaction{std::move(one), integer_or_0(at(r, "count")), flag(at(r, "me"))});
    }
    return out;
}

namespace {

// Fits ranges to a text cut at `end`, which is a byte offset here as in `shown`. Cut at 10, a
// range from 4 to 14 becomes 4 to 10, and one from 10 to 12 goes, as it would cover nothing.
text::Formatting clipped(text::Formatting formatting, std::size_t end) {
    auto clip = [end](auto &ranges) {
        std::erase_if(ranges, [end](const auto &r) { return r.start >= end; });
        for (auto &r : ranges)
            r.end = std::min(r.end, end);
    };
    clip(formatting.runs);
    clip(formatting.links);
    clip(formatting.mentions);
    return formatting;
}

} // namespace

// Limits a text by characters and by line breaks in one walk over its bytes. A text within both
// limits is returned with `whole` unset; a longer one is cut and marked, and its full text and
// formatting go into `whole`.
Shown shown(std::string_view utf8, text::Formatting formatting) {
    std::size_t characters = 0, breaks = 0, at = 0;
    while (at < utf8.size()) {
        const std::size_t line_break = wemb::text::line_break(utf8, at);
        // The limits are tested before the next step, so exactly the allowed number of characters
        // or breaks is kept. A line break counts towards both.
        if (characters == kShownCharacters || (line_break != 0 && breaks == kShownBreaks))
            break;
        if (line_break != 0) {
            ++breaks;
            at += line_break;
        } else {
            // One character: its lead byte and its continuation bytes.
            ++at;
            // Continuation bytes have the form 10xxxxxx. Skipping them keeps a cut from falling
            // inside a character: C3 A9 counts as one. The size test stops a truncated sequence at
            // the end of the text.
            while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
                ++at;
        }
        ++characters;
    }
    if (at >= utf8.size())
        return Shown{qtext(utf8), std::move(formatting), {}};
    Shown out;
    out.text = qtext(utf8.substr(0, at)) + QChar(kCutMark);
    // Has to come before the next line: `clipped` works on a copy, and after that the full
    // formatting is moved into `whole`.
    out.formatting = clipped(formatting, at);
    out.whole.value = std::make_shared<const WholeText>(WholeText{qtext(utf8), std::move(formatting)});
    return out;
}

// The counterpart of the UTF-8 cut for a QString, counting a surrogate pair as one character. With
// limit 2, a letter, an emoji of two units and another letter keep the first three units plus the
// mark. A text of exactly `limit` characters comes back unchanged.
QString cut(const QString &text, std::size_t limit) {
    std::size_t characters = 0;
    for (qsizetype i = 0; i < text.size(); ++characters) {
        if (characters == limit)
            return text.left(i) + QChar(kCutMark);
        // Half a pair standing alone counts as one character, and the bound on `i + 1` keeps the
        // look ahead inside the text.
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    }
    return text;
}

namespace {

// The card of a file that came with a sealed descriptor; `media_card` does the same for plain
// media.
std::optional<FileCard> sealed_card(const wemb::sealed::MediaFile &file) {
    FileCard card;
    QString default_name;
    const auto thumbnail =
        file.thumbnail ? std::optional(QStringLiteral("file:") + qtext(*file.thumbnail)) : std::nullopt;
    // A photo has no card, because `message` puts it into the message's `photo`.
    if (file.kind == "photo")
        return std::nullopt;
    if (file.kind == "voice") {
        card.kind = FileKind::Voice;
        default_name = QStringLiteral("voice.m4a");
        card.picture = thumbnail;
    } else if (file.kind == "video" && file.round) {
        // Tested before the plain video below, which would otherwise take round ones as well.
        card.kind = FileKind::VideoMessage;
        default_name = QStringLiteral("video.mp4");
        card.picture = thumbnail;
    } else if (file.kind == "video") {
        card.kind = FileKind::Video;
        default_name = QStringLiteral("video.mp4");
        // Only a plain video falls back to a still made from the file itself, and `still` refuses
        // that for a file over its limit.
        card.picture = thumbnail ? thumbnail : still(QStringLiteral("file:") + qtext(file.object), file.size);
    } else {
        // A kind not known here is still shown, as an ordinary file.
        card.kind = FileKind::File;
        default_name = QStringLiteral("file");
        card.picture = thumbnail;
    }
    card.id = QStringLiteral("file:") + qtext(file.object);
    card.name = file.name && !file.name->empty() ? line_text(*file.name) : default_name;
    card.size = file.size;
    // Cards hold seconds: 1500 ms becomes 1.5.
    if (file.duration_ms)
        card.duration = static_cast<double>(*file.duration_ms) / 1000.0;
    card.waveform = file.waveform;
    card.width = file.width;
    card.height = file.height;
    return card;
}

// Like `seconds`, but over the full 64-bit range, since files may be larger than 32 bits can tell.
// A negative size is none, not a huge one.
std::optional<std::uint64_t> size_of(const Json &value) {
    if (!value.is_number_integer())
        return std::nullopt;
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    const auto v = value.get<std::int64_t>();
    return v < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(v));
}

// The levels of a voice message as the protocol's rule takes them, else none; the size is checked before
// anything is copied.
std::vector<std::uint8_t> waveform(const Json &levels) {
    // A list of any other length than 64 is refused before its entries are looked at.
    if (!levels.is_array() || levels.size() != 64)
        return {};
    google::protobuf::RepeatedField<std::uint32_t> read;
    for (const auto &level : levels) {
        const auto v = size_of(level);
        // One unusable level voids the whole list, so levels never shift to the wrong place.
        if (!v || *v > std::numeric_limits<std::uint32_t>::max())
            return {};
        read.Add(static_cast<std::uint32_t>(*v));
    }
    const auto usable = wemb_proto::rules::attachments::usable_waveform(read);
    return usable ? std::vector<std::uint8_t>(usable->begin(), usable->end()) : std::vector<std::uint8_t>{};
}

std::optional<FileCard> media_card(const Json &media) {
    auto id = present(at(media, "id"));
    if (!id)
        return std::nullopt;
    FileCard card;
    const Json &kind = at(media, "kind");
    const Json &metadata = at(media, "metadata");
    // Either of two words means a round video, and so does "video" with its "round" flag set.
    // Words not listed here make an ordinary file.
    if (is(kind, "video_note") || is(kind, "round"))
        card.kind = FileKind::VideoMessage;
    else if (is(kind, "voice"))
        card.kind = FileKind::Voice;
    else if (is(kind, "video"))
        card.kind = flag(at(media, "round")) ? FileKind::VideoMessage : FileKind::Video;
    else
        card.kind = FileKind::File;
    card.id = *id;
    card.name = words(at(media, "name"));
    card.size = size_of(at(media, "size"));
    // The size at the top level wins, and the one in the metadata fills in when that is missing or
    // unusable.
    if (!card.size)
        card.size = size_of(at(metadata, "size"));
    card.width = seconds(at(metadata, "width"));
    card.height = seconds(at(metadata, "height"));
    // Checked before any arithmetic: a length a file's descriptor could not carry is none.
    if (const Json &d = at(metadata, "duration"); d.is_number())
        if (const double seconds = d.get<double>(); seconds >= 0 && seconds <= kLongestDuration)
            card.duration = seconds;
    card.waveform = waveform(at(metadata, "waveform"));
    // Other kinds get no picture here. A preview made by the service is preferred; failing that a
    // still is asked for, which needs a known size.
    if (card.kind == FileKind::Video) {
        if (flag(at(metadata, "preview")))
            card.picture = QStringLiteral("preview:") + *id;
        else if (card.size)
            card.picture = still(*id, *card.size);
    }
    return card;
}

} // namespace

namespace {

// `list` when it holds at most kTextRuns records, else its first ones, kept in `first`.
const Json &runs_of(const Json &list, Json &first) {
    // Bounds how many formatting records are parsed. The result refers either to `list` or to
    // `first`, so both must outlive its use. A value that is no array is passed on for the parser
    // to deal with.
    if (!list.is_array() || list.size() <= kTextRuns)
        return list;
    first = Json(list.begin(), list.begin() + std::ptrdiff_t(kTextRuns));
    return first;
}

} // namespace

// Only a message without a numeric id is dropped. A part that cannot be read leaves its own field
// empty and the rest of the message stands.
std::optional<Message> message(const Json &record) {
    const Fields r(record);
    auto id = number(r["id"]);
    if (!id)
        return std::nullopt;
    Message m;
    m.id = *id;
    m.sender_id = number(r["sender_id"]).value_or(0);
    m.sender_name = present(r["sender_name"]);
    const Json &story = r["story"];
    const Json &text_value = r["text"];
    // A story without words of its own gets a phrase in place of the text. A reply to a story gets
    // none, so its text stays empty.
    if (story.is_object() && !present(text_value)) {
        const Json &kind = at(story, "kind");
        if (is(kind, "mention"))
            m.text = text::tr("📖 Упоминание в истории");
        else if (!is(kind, "reply"))
            m.text = text::tr("📖 История");
    }
    // A view into the record, so nothing is copied until the text has been cut.
    const std::string_view utf8_text =
        text_value.is_string() ? std::string_view(text_value.get_ref<const std::string &>()) : "";
    // One store for each list, because the three references from `runs_of` are all in use during
    // the same call.
    Json entities, mentions, roles;
    auto formatting =
        text::parse_formatting(utf8_text, runs_of(r["entities"], entities), runs_of(r["mentions"], mentions),
                               runs_of(r["role_mentions"], roles));
    // An empty `m.text` means no story phrase was set, so the record's own text is shown.
    if (m.text.isEmpty()) {
        auto s = shown(utf8_text, std::move(formatting));
        m.text = std::move(s.text);
        m.formatting = std::move(s.formatting);
        m.whole = std::move(s.whole);
    } else {
        m.formatting = std::move(formatting);
    }
    m.created_at = seconds(r["created_at"]).value_or(0);
    m.edited = seconds_nonzero(r["edited_at"]).has_value();
    m.service = service_of(r["service"]);
    const Json &file_value = r["file"];
    // A descriptor that does not parse counts as none, and the plain photo and media members are
    // then read in its place.
    const auto file = file_value.is_object() ? wemb::sealed::parse(file_value) : std::nullopt;
    if (file) {
        // The photo is filled here, and `sealed_card` below gives none for the same kind, so one
        // file never appears as both photo and card.
        if (file->kind == "photo")
            m.photo = Photo{file->width, file->height, QStringLiteral("file:") + qtext(file->object),
                            file->name ? line_text(*file->name) : QString(),
                            file->mime ? line_text(*file->mime) : QString()};
        m.file_card = sealed_card(*file);
    } else {
        // The id alone decides whether there is a photo; its sides and type come from a second
        // member and may be missing.
        if (auto photo_id = present(r["photo_id"]))
            m.photo = Photo{seconds(at(r["photo"], "width")), seconds(at(r["photo"], "height")), *photo_id,
                            QString(), words(at(r["photo"], "mime"))};
        m.file_card = media_card(r["media"]);
    }
    m.sticker = sticker(r["sticker"]);
    // Without the id of its space an invitation is left out, whatever its title says.
    if (const Json &invite = r["invite"]; auto space = number(at(invite, "space_id")))
        m.invite = Invite{words(at(invite, "title")), present(at(invite, "answer")), *space,
                          number(at(invite, "recipient_id")).value_or(0)};
    if (const Json &app = r["app"]; auto app_id = present(at(app, "id"))) {
        AppMessage a;
        a.id = *app_id;
        // An app must have an id, but one without a name is shown by a general word.
        a.name = present(at(app, "name")).value_or(text::tr("Приложение"));
        a.card_text = present(at(at(app, "card"), "text"));
        a.your_turn = flag(at(at(app, "card"), "your_turn"));
        m.app = std::move(a);
    }
    m.thread_id = positive(r["thread_id"]);
    // A thread is recognised by its title. The message itself is the root, so its own id is used
    // and none is read from the thread.
    if (const Json &thread = r["thread"]; auto title = present(at(thread, "title"))) {
        threads::Summary s;
        s.title = *title;
        s.root = m.id;
        // `positive` drops negative counts before the cast, which would turn -1 into an enormous
        // number.
        s.message_count = static_cast<std::uint64_t>(positive(at(thread, "message_count")).value_or(0));
        s.unread = static_cast<std::uint64_t>(positive(at(thread, "unread_count")).value_or(0));
        // The range is tested before narrowing, so a time that does not fit is left out and does
        // not wrap.
        if (auto last = number(at(thread, "last_at"));
            last && *last >= 0 && *last <= std::int64_t{std::numeric_limits<std::uint32_t>::max()})
            s.last_at = static_cast<std::uint32_t>(*last);
        s.archived = flag(at(thread, "archived"));
        s.locked = flag(at(thread, "locked"));
        s.following = flag(at(thread, "following"));
        m.thread = std::move(s);
    }
    m.views = positive(r["views"]);
    m.listened = flag(r["listened"]);
    // A quoted message needs an id; its name and text may be empty.
    if (const Json &reply = r["reply_preview"]; auto reply_id = number(at(reply, "id")))
        m.reply = Reply{words(at(reply, "sender_name")),
                        words(at(reply, "text")),
                        present(at(reply, "conversation_name")),
                        *reply_id,
                        flag(at(reply, "quote")),
                        number(at(reply, "conversation_id"))};
    // The name of the first sender marks a forward. Its text is cut and formatted by itself, apart
    // from the message's own text.
    if (auto forward_name = present(r["forward_sender_name"])) {
        const Json &forward_text = r["forward_text"];
        const std::string_view utf8_forward =
            forward_text.is_string() ? std::string_view(forward_text.get_ref<const std::string &>()) : "";
        // `entities` can serve as the store again, since the earlier parse that read from it is
        // done. Mentions and role mentions are passed as null.
        auto s =
            shown(utf8_forward, text::parse_formatting(utf8_forward, runs_of(r["forward_entities"], entities),
                                                       Json(), Json()));
        m.forward = Forward{*forward_name, std::move(s.text), std::move(s.formatting), std::move(s.whole)};
    }
    m.link_card = link_card(r["link_preview"]);
    m.poll = poll(r["poll"]);
    m.album_id = nonzero(r["album_id"]);
    // Fills the list and, through the pointer, the number of reactions left out.
    m.reactions = reactions(r["reactions"], &m.more_reactions);
    return m;
}

} // namespace wemb::store

namespace wemb::threads {

// The same summary as `message` builds from JSON, here from the protocol's record. Counts are
// signed there, so negative ones are raised to 0 before they become unsigned.
Summary of_info(const wemb_proto::v1::ThreadInfo &info) {
    Summary s;
    s.root = info.root_id();
    s.title = wemb::store::line_text(info.title());
    s.message_count = static_cast<std::uint64_t>(std::max(info.message_count(), 0));
    s.unread = static_cast<std::uint64_t>(std::max(info.unread_count(), 0));
    if (info.has_last_at())
        s.last_at = info.last_at();
    s.archived = info.archived();
    s.locked = info.locked();
    s.following = info.following();
    return s;
}

} // namespace wemb::threads

namespace wemb::store {

// --- Community rows ------------------------------------------------------------------------------

std::optional<SpaceRow> space_row(const Json &row) {
    // As with a chat, only the numeric id is indispensable.
    auto id = number(at(row, "id"));
    if (!id)
        return std::nullopt;
    SpaceRow r;
    r.id = *id;
    r.title = words(at(row, "title"));
    r.photo = present(at(row, "photo"));
    r.unread = flag(at(row, "unread"));
    r.unread_mentions = integer_or_0(at(row, "unread_mentions"));
    r.is_muted = flag(at(row, "is_muted"));
    // A time of 0 is kept here, whereas `chat` reads its `last_at` of 0 as absent.
    r.last_at = seconds(at(row, "last_at"));
    r.last_section = present(at(row, "last_section"));
    r.last_sender_id = number(at(row, "last_sender_id")).value_or(0);
    r.last_sender_name = present(at(row, "last_sender_name"));
    r.last_text = words(at(row, "last_text"));
    return r;
}

// Compares the present rows with the earlier ones and gives a notice for each space with something
// new, in the order of `rows`. At most one notice comes from a row, even if both mentions and
// messages have grown.
std::vector<Notice> space_news(const std::vector<SpaceRow> &rows, const std::vector<SpaceRow> &before,
                               std::optional<std::int64_t> me) {
    std::vector<Notice> out;
    for (const auto &row : rows) {
        // Muted spaces are silent, for mentions too, and so is a space whose last message is the
        // user's own. With `me` unknown the second test is skipped.
        if (row.is_muted || (me && *me == row.last_sender_id))
            continue;
        auto old =
            std::find_if(before.begin(), before.end(), [&](const SpaceRow &b) { return b.id == row.id; });
        // A space that was not listed before has nothing to be compared with. An empty `before`,
        // as on a first load, therefore announces nothing.
        if (old == before.end())
            continue;
        const bool mentions = row.unread_mentions > old->unread_mentions;
        // The time must have moved on while the space is unread: from 100 to 101 counts, from 100
        // to 100 does not. An earlier row without a time counts as older.
        const bool later = row.unread && row.last_at && (!old->last_at || *row.last_at > *old->last_at);
        if (!mentions && !later)
            continue;
        Notice n;
        n.title = row.last_section ? row.title + QStringLiteral(" \u00B7 #") + *row.last_section : row.title;
        n.text = row.last_sender_name ? *row.last_sender_name + QStringLiteral(": ") + row.last_text
                                      : row.last_text;
        n.chat = row.id;
        out.push_back(std::move(n));
    }
    return out;
}

std::optional<Folder> folder(const Json &row) {
    auto id = number(at(row, "id"));
    if (!id)
        return std::nullopt;
    Folder f;
    f.id = *id;
    f.name = words(at(row, "name"));
    if (const Json &chats = at(row, "conversation_ids"); chats.is_array()) {
        for (const auto &c : chats) {
            // The cap is on ids kept; entries that are no number are passed over and take no
            // place.
            if (f.conversation_ids.size() == wemb_proto::rules::folders::kMaxChats)
                break;
            if (auto chat = number(c))
                f.conversation_ids.push_back(*chat);
        }
    }
    const Json &muted = at(row, "exclude_muted");
    const Json &read = at(row, "exclude_read");
    f.exclude_muted = muted.is_boolean() && muted.get<bool>();
    f.exclude_read = read.is_boolean() && read.get<bool>();
    return f;
}

// An ended call is treated as no call at all, so callers need no test of the state.
std::optional<VoiceCall> VoiceCall::from_info(const v1::CallInfo &info) {
    if (info.state() == "ended")
        return std::nullopt;
    VoiceCall call;
    call.id = qtext(info.id());
    for (const auto &p : info.people()) {
        if (call.people.size() == kCallPeople)
            break;
        VoicePerson person{qtext(p.id()), line_text(p.name()), std::nullopt};
        if (p.has_mobile_account_id() && !p.mobile_account_id().empty())
            person.account = line_text(p.mobile_account_id());
        call.people.push_back(std::move(person));
    }
    // Taken from the service's figure or from the full list, not from `call.people`, which stops
    // at its cap. The count can thus be larger than the number of people held.
    call.count =
        info.has_participants() ? info.participants() : static_cast<std::uint32_t>(info.people_size());
    return call;
}

namespace {

// A peer's string that is set and not empty, cut to one line.
std::optional<QString> nonempty(bool has, const std::string &value) {
    if (!has || value.empty())
        return std::nullopt;
    return line_text(value);
}

CommunityRole role_of(const v1::SpaceRole &r) {
    CommunityRole role;
    role.id = r.id();
    role.name = line_text(r.name());
    // An unset colour stays unset, so it can be told from a colour whose value is 0.
    if (r.has_color())
        role.color = r.color();
    role.position = r.position();
    role.permissions = permissions(r.permissions());
    role.hoist = r.hoist();
    role.mentionable = r.mentionable();
    role.self_assignable = r.self_assignable();
    return role;
}

SectionKind kind_of(const v1::SpaceSection &s) {
    // The type is tested before the kind, so a category stays one whatever its kind says. A kind
    // that is missing or unknown makes a text section.
    if (s.type() == "category")
        return SectionKind::Category;
    if (s.has_kind() && s.kind() == "feed")
        return SectionKind::Feed;
    if (s.has_kind() && s.kind() == "voice")
        return SectionKind::Voice;
    return SectionKind::Text;
}

Section section_of(const v1::SpaceSection &s) {
    Section out;
    out.id = s.id();
    out.kind = kind_of(s);
    out.name = line_text(s.name());
    out.topic = nonempty(s.has_topic(), s.topic());
    // An id of 0 means the section lies in no category, the same as an unset one.
    if (s.has_category_id() && s.category_id() != 0)
        out.category = s.category_id();
    out.notify = nonempty(s.has_notify(), s.notify());
    out.rights = permissions(s.rights());
    // Sending is the lowest bit of the rights, so `out.rights` must be set first.
    out.can_send = (out.rights & 0x1) != 0;
    // Unread when the last message's id is above the last one read: 12 against 9 is, 12 against 12
    // is not. An unset id counts as 0, so a section with no messages is read.
    out.unread = (s.has_last_id() ? s.last_id() : 0) > (s.has_read_id() ? s.read_id() : 0);
    out.unread_mentions = s.unread_mentions();
    out.slow_mode = s.slow_mode();
    out.user_limit = s.user_limit();
    out.synced = s.synced();
    out.comments = s.comments();
    // The field stays empty for a call that has ended, as `from_info` gives none then.
    if (s.has_call())
        out.call = VoiceCall::from_info(s.call());
    for (const auto &o : s.overrides()) {
        if (out.overrides.size() == kOverrides)
            break;
        // The two kinds there are share their text; any other is the peer's, cut.
        const QString kind = o.target_kind() == "role"     ? QStringLiteral("role")
                             : o.target_kind() == "member" ? QStringLiteral("member")
                                                           : line_text(o.target_kind());
        out.overrides.push_back(Override{kind, o.target_id(), permissions(o.allow()), permissions(o.deny())});
    }
    return out;
}

} // namespace

// Builds the whole community from the protocol's record, which says how the user stands in it too.
// Sections, roles, overrides and filter words each stop at a cap, so a huge record is shortened,
// not refused.
Community Community::from(v1::Space space) {
    Community c;
    c.id = space.id();
    c.title = line_text(space.title());
    // Kept whole, as are the rules below, while titles and names are cut to one line.
    c.about = qtext(space.about());
    c.public_name = nonempty(space.has_public_name(), space.public_name());
    c.photo = nonempty(space.has_photo(), space.photo());
    c.nickname = nonempty(space.has_nickname(), space.nickname());
    c.owner = space.role() == "owner";
    c.member_count = space.member_count();
    c.rights = permissions(space.rights());
    // The smaller of the two counts keeps the end of the range inside the list when there are
    // fewer roles than the cap.
    c.my_roles.assign(space.my_roles().begin(),
                      space.my_roles().begin() + std::min<int>(space.my_roles_size(), int(kRoles)));
    if (space.has_automod()) {
        const auto &a = space.automod();
        for (const auto &word : a.words()) {
            if (c.automod.words.size() == kAutomodWords)
                break;
            c.automod.words.push_back(word);
            cut_line(c.automod.words.back());
        }
        c.automod.links = a.links();
        c.automod.invites = a.invites();
        // A negative limit becomes 0 before the cast to unsigned.
        c.automod.max_mentions = static_cast<std::uint64_t>(std::max(a.max_mentions(), 0));
    }
    // Rules of nothing but blanks count as none. The trimming is only for this test; the text is
    // stored as it came.
    if (space.has_rules() && !qtext(space.rules()).trimmed().isEmpty())
        c.rules = qtext(space.rules());
    // Owners and admins count as having accepted, so they are not asked to.
    c.rules_accepted = space.rules_accepted() || space.role() == "owner" || space.role() == "admin";
    for (const auto &s : space.sections()) {
        if (c.sections.size() == kSections)
            break;
        c.sections.push_back(section_of(s));
    }
    for (const auto &r : space.roles()) {
        if (c.roles.size() == kRoles)
            break;
        c.roles.push_back(role_of(r));
    }
    // The rights of everyone are held as a role that borrows the space's own id. It is kept
    // outside `roles`, so `my_top` and `roles_to_take` do not meet it.
    if (space.has_everyone()) {
        CommunityRole e;
        e.id = space.id();
        e.name = text::tr("@все");
        e.permissions = permissions(space.everyone().permissions());
        c.everyone = std::move(e);
    }
    c.notify = nonempty(space.has_notify(), space.notify());
    c.is_muted = space.is_muted();
    c.suppress_all = space.suppress_all();
    c.suppress_roles = space.suppress_roles();
    return c;
}

// The highest position among the user's roles, with an owner above every other. Ids in `my_roles`
// that have no entry in `roles` are ignored.
std::int32_t Community::my_top() const {
    if (owner)
        return std::numeric_limits<std::int32_t>::max();
    // Starts from none and not from 0, so negative positions survive: a single role at -2 gives
    // -2, while no role at all gives 0.
    std::optional<std::int32_t> top;
    for (const auto &role : roles)
        if (std::find(my_roles.begin(), my_roles.end(), role.id) != my_roles.end())
            top = top ? std::max(*top, role.position) : role.position;
    return top.value_or(0);
}

// Copies in the order of `roles`. Roles the user already holds are included.
std::vector<CommunityRole> Community::roles_to_take() const {
    std::vector<CommunityRole> out;
    std::copy_if(roles.begin(), roles.end(), std::back_inserter(out),
                 [](const CommunityRole &r) { return r.self_assignable; });
    return out;
}

// Null when no section has the id. The pointer leads into `sections` and is no longer valid once
// that list grows or is replaced.
const Section *Community::section(std::int64_t id) const {
    auto it = std::find_if(sections.begin(), sections.end(), [&](const Section &s) { return s.id == id; });
    return it == sections.end() ? nullptr : &*it;
}

Section *Community::section(std::int64_t id) {
    // Shares the search above. Dropping const is allowed here because this overload runs only on
    // an object that is not const.
    return const_cast<Section *>(std::as_const(*this).section(id));
}

// --- People rows ---------------------------------------------------------------------------------

Member Member::from(v1::SpaceMember member) {
    Member m;
    m.id = member.id();
    m.name = line_text(member.name());
    m.username = nonempty(member.has_username(), member.username());
    m.mobile_account_id = nonempty(member.has_mobile_account_id(), member.mobile_account_id());
    m.roles.assign(member.roles().begin(), member.roles().end());
    if (member.has_timeout_until())
        m.timeout_until = member.timeout_until();
    m.is_owner = member.role() == "owner";
    return m;
}

Member Member::from(v1::Member member) {
    Member m;
    m.id = member.id();
    m.name = line_text(member.name());
    // This record is not asked whether the id is set, so only an empty string makes it none.
    m.mobile_account_id = nonempty(true, member.mobile_account_id());
    m.username = nonempty(member.has_username(), member.username());
    // No role ids are read for this kind of member. An owner or admin is marked by the single id
    // -1 and a plain member by an empty list.
    if (member.role() == "owner" || member.role() == "admin")
        m.roles = {-1};
    m.is_owner = member.role() == "owner";
    return m;
}

// An entry that stands for all members at once, with id 0 and no account. `community_candidates`
// puts it first when it is given.
Member Member::everyone() {
    Member m;
    m.id = 0;
    m.name = text::tr("Все участники");
    m.username = text::tr("все");
    return m;
}

Friend Friend::from(const v1::Person &person) {
    Friend f;
    f.id = person.id();
    f.name = line_text(person.name());
    f.username = nonempty(person.has_username(), person.username());
    f.mobile_account_id = nonempty(person.has_mobile_account_id(), person.mobile_account_id());
    f.global = person.has_global() && person.global();
    return f;
}

// Tells whether what was typed so far could be the start of a word for everyone, in any letter
// case. Nothing typed yet is the start of both words, so the entry is offered at once.
bool everyone_offered(const QString &typed) {
    const QString lower = typed.toLower();
    if (lower.toUcs4().size() > 4)
        return false;
    // The longer form covers the shorter one too, since "все" is its beginning.
    if (QStringLiteral("всем").startsWith(lower))
        return true;
    // "al" matches, "alle" does not. The length is in bytes, which equals letters for this Latin
    // word.
    return lower.toUtf8().size() <= 3 && QStringLiteral("all").startsWith(lower);
}

// The order is everyone, then the known members, then those found by the search.
std::vector<Member> community_candidates(std::optional<Member> everyone, const std::vector<Member> &known,
                                         const google::protobuf::RepeatedPtrField<v1::SpaceMember> &found,
                                         std::optional<std::int64_t> skip, std::size_t limit) {
    std::vector<Member> out;
    if (everyone)
        out.push_back(std::move(*everyone));
    out.insert(out.end(), known.begin(), known.end());
    std::size_t taken = 0;
    for (const auto &m : found) {
        // Only found members that are added count towards the limit; the skipped one takes no
        // place. With limit 2, skip 5 and found 5, 6, 7, the result holds 6 and 7.
        if (taken == limit)
            break;
        if (skip && m.id() == *skip)
            continue;
        out.push_back(Member::from(m));
        ++taken;
    }
    return out;
}

// --- Requests and picture keys -------------------------------------------------------------------

std::optional<v1::Response> result_of(std::string_view answer) {
    // Bytes that do not decode, a frame that is no response, an empty result and an error all give
    // none. To learn the reason for an error, the same bytes go to `refusal`.
    auto frame = wemb_proto::decode<v1::ServerFrame>(answer);
    if (!frame || !frame->has_response())
        return std::nullopt;
    auto &response = *frame->mutable_response();
    if (response.result_case() == v1::Response::RESULT_NOT_SET ||
        response.result_case() == v1::Response::kError)
        return std::nullopt;
    // Moved, not copied: an answer may hold megabytes.
    return std::move(response);
}

// The other half of `result_of`: it gives a text only for an answer that is an error, and none for
// a success or for bytes that do not decode.
std::optional<QString> refusal(std::string_view answer) {
    auto frame = wemb_proto::decode<v1::ServerFrame>(answer);
    if (!frame || !frame->has_response() || frame->response().result_case() != v1::Response::kError)
        return std::nullopt;
    const auto &error = frame->response().error();
    // A sentence for the user, shown on a toast or a line of a view: a server's megabyte is cut there.
    return line_text(i18n::refusal(error.code(), error.message()));
}

google::protobuf::Struct json_request(const std::string &key, const std::string &value) {
    google::protobuf::Struct s;
    (*s.mutable_fields())[key].set_string_value(value);
    return s;
}

// Only makes the key under which a still is asked for. A key "file:ab" with size 10485760 gives
// "still:file:ab"; one byte more gives none.
std::optional<QString> still(const QString &media_key, std::uint64_t size) {
    if (size > kStillLimit)
        return std::nullopt;
    return QStringLiteral("still:") + media_key;
}

std::optional<QString> person_key(const std::optional<QString> &photo) {
    if (!photo)
        return std::nullopt;
    return QStringLiteral("person:") + *photo;
}

// The chat's id is part of the key, so one photo id used in two groups gives two keys: chat 12
// with photo "p" is "group:12:p".
std::optional<QString> group_key(std::int64_t chat, const std::optional<QString> &photo) {
    if (!photo)
        return std::nullopt;
    return QStringLiteral("group:") + QString::number(chat) + QLatin1Char(':') + *photo;
}

} // namespace wemb::store

namespace wemb::stories {

// Ids travel as decimal strings, because a number in a protobuf Struct is a double and loses whole
// numbers beyond 2^53. A list under a key that `entries` also uses replaces that entry.
google::protobuf::Struct request(const std::vector<std::pair<std::string, std::int64_t>> &entries,
                                 std::optional<std::pair<std::string, std::vector<std::int64_t>>> list) {
    google::protobuf::Struct s;
    auto &fields = *s.mutable_fields();
    for (const auto &[key, value] : entries)
        fields[key].set_string_value(std::to_string(value));
    if (list) {
        auto &value = fields[list->first];
        value.Clear();
        // Called even when there are no ids, so an empty list is sent as a list and not as an
        // unset value.
        auto *items = value.mutable_list_value();
        for (auto id : list->second)
            items->add_values()->set_string_value(std::to_string(id));
    }
    return s;
}

Item item(const wemb_proto::v1::Story &story) {
    Item out;
    out.id = story.id();
    out.date = story.has_date() ? story.date() : 0;
    // Either mark is enough; the rest of the story is read all the same.
    out.gone = (story.has_unavailable() && story.unavailable()) || (story.has_deleted() && story.deleted());
    if (story.has_caption()) {
        // Drawn under the story as a message's text is, to the same length.
        const QString caption =
            wemb::store::cut_text(story.caption(), wemb::store::kShownCharacters).trimmed();
        // Trimmed after the cut, and a caption of blanks alone counts as none.
        if (!caption.isEmpty())
            out.caption = caption;
    }
    if (!story.has_media())
        return out;
    const auto &media = story.media();
    out.video = media.kind() == "video";
    // A sealed file takes precedence over the links. Every way out of this branch returns, so a
    // file without a usable picture does not fall back to them.
    if (media.has_file() && !media.file().object().empty()) {
        auto parsed = wemb::sealed::parse(wemb::sealed::from_proto::json(media.file()));
        if (!parsed)
            return out;
        // A photo is its own picture, but a video's object is the film, so its thumbnail is
        // needed; without one there is no picture.
        std::optional<std::string> object = out.video ? parsed->thumbnail : std::optional(parsed->object);
        if (!object)
            return out;
        // The key is made from the canonical form, so different spellings of one id lead to the
        // same picture. An id without such a form gives none.
        if (auto uuid = wemb::sealed::canonical_uuid(*object))
            out.picture = QStringLiteral("storyfile:") + wemb::store::qtext(*uuid);
        return out;
    }
    const std::string &link = out.video ? media.poster() : media.url();
    // The prefix is 11 characters long, so "demo-story:sea" becomes "story:sea". Any other link
    // leaves the story without a picture.
    if (link.starts_with("demo-story:"))
        out.picture = QStringLiteral("story:") + wemb::store::qtext(std::string_view(link).substr(11));
    return out;
}

// Authors in the feed's order, without the user's own stories when `me` is known.
std::vector<Author> authors(const wemb_proto::v1::StoriesFeedResult &feed, std::optional<std::int64_t> me) {
    std::vector<Author> out;
    // Each author's person found by id once, not by a walk over the people for every author.
    std::unordered_map<std::int64_t, const wemb_proto::v1::Person *> people;
    // The map holds pointers into `feed`, which stays untouched for the whole call. `emplace`
    // keeps the first person if an id comes twice.
    for (const auto &u : feed.users())
        people.emplace(u.id(), &u);
    for (const auto &peer : feed.peers()) {
        if (me && peer.user_id() == *me)
            continue;
        const auto found = people.find(peer.user_id());
        // An author whose person is not in the feed has no name to show and is left out.
        if (found == people.end())
            continue;
        const auto *person = found->second;
        Author a;
        a.user_id = peer.user_id();
        a.name = wemb::store::line_text(person->name());
        if (person->has_mobile_account_id())
            a.mobile_account_id = wemb::store::line_text(person->mobile_account_id());
        for (const auto &s : peer.stories()) {
            if (a.items.size() == kAuthorStories)
                break;
            a.items.push_back(item(s));
        }
        // The service's own figures, not worked out from `a.items`, which may have been stopped at
        // its cap. Unset ones become 0.
        a.max_id = peer.has_max_id() ? peer.max_id() : 0;
        a.max_read_id = peer.has_max_read_id() ? peer.max_read_id() : 0;
        out.push_back(std::move(a));
    }
    return out;
}

} // namespace wemb::stories
