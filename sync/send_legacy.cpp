/*
 * Converts the JSON manifests of imported queue rows into the requests the queue sends, and reads
 * attachment files back for upload. read parses the manifest and gives it to a Reader, whose phone
 * or desktop method builds the op while upload collects the attachments it finds; op and uploads
 * then leave together. The first error ends the conversion with a text for the user, and nothing
 * partial is returned. The metadata links the two halves: Reader::upload records how a file is
 * encoded, and read_upload decodes it accordingly.
 */
#include "sync/send_legacy.hpp"

#include "base/base64.hpp"
#include "base/text.hpp"

#include "sync/send_admission.hpp"
#include "sync/send_delivery.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

namespace wemb_sync::legacy {

namespace {

inline constexpr std::string_view kLostFileText = "Вложение не сохранилось. Прикрепите файл заново.";

namespace fs = std::filesystem;
namespace outbox = wemb_store::outbox;
namespace v1 = wemb_proto::v1;
using Json = nlohmann::ordered_json;

inline constexpr std::string_view kBadLinkText = "Повреждена ссылка сообщения.";

// The error is user text and is handed up unchanged from the helper that found it.
template <class T> using Got = std::expected<T, std::string>;

std::unexpected<std::string> unreadable() {
    return std::unexpected(std::string(send::kUnreadableText));
}
std::unexpected<std::string> bad_link() {
    return std::unexpected(std::string(kBadLinkText));
}
std::unexpected<std::string> lost_file() {
    return std::unexpected(std::string(kLostFileText));
}

// The pointer refers into the object and is valid only while that object lives unchanged. A value
// that is not an object has no members, so the search gives null for it.
const Json *member(const Json &object, std::string_view name) {
    auto it = object.find(std::string(name));
    return it == object.end() ? nullptr : &*it;
}

// Missing and null alike.
bool absent(const Json *value) {
    return value == nullptr || value->is_null();
}

std::optional<std::string> text(const Json &object, std::string_view name) {
    const Json *value = member(object, name);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

const Json *object_member(const Json &object, std::string_view name) {
    const Json *value = member(object, name);
    return value != nullptr && value->is_object() ? value : nullptr;
}

// Elements that are not objects are dropped without an error. A missing member gives nothing while
// an empty array gives an empty list; phone and desktop treat that difference in different ways.
// The pointers refer into the manifest.
std::optional<std::vector<const Json *>> objects(const Json &object, std::string_view name) {
    const Json *value = member(object, name);
    if (value == nullptr || !value->is_array())
        return std::nullopt;
    std::vector<const Json *> out;
    for (const auto &element : *value)
        if (element.is_object())
            out.push_back(&element);
    return out;
}

// Reads an id exactly or not at all: 42, "42" and "+42" give 42 and "-7" gives -7, while 42.0, "4
// 2" and a value above the int64 maximum give nothing. Saturating or rounding, as integer does,
// would name a different message or user.
std::optional<std::int64_t> id(const Json *value) {
    if (value == nullptr)
        return std::nullopt;
    // The library also answers true to is_number_integer for unsigned values, so this test has to
    // come first or the range check would be skipped.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (!value->is_string())
        return std::nullopt;
    std::string_view s = value->get_ref<const std::string &>();
    std::string_view digits = s;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    // After one sign only digits may follow. Without this, "+-5" would lose its plus and then
    // parse as -5. It also ensures that the string is not empty when its first character is read
    // below.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // from_chars takes the minus sign itself, never a plus.
    const char *first = s.front() == '-' ? s.data() : digits.data();
    std::int64_t out = 0;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), out);
    // Catches a run of digits too long for int64, such as "9223372036854775808".
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return out;
}

std::optional<std::int64_t> id(const Json &object, std::string_view name) {
    return id(member(object, name));
}

// Truncated toward zero, saturated; nothing when the member is not a number.
std::optional<std::int64_t> integer(const Json &object, std::string_view name) {
    const Json *value = member(object, name);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto least = std::numeric_limits<std::int64_t>::min();
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(largest) ? largest : static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    // Fractions are cut off, so 2.9 gives 2 and -2.9 gives -2. Casting a double outside the int64
    // range is undefined, so the tests below settle those cases before the cast.
    const double v = std::trunc(value->get<double>());
    if (std::isnan(v))
        return 0;
    // This bound is 2 to the power of 63, which a double holds exactly; the int64 maximum, one
    // less, has no exact double.
    if (v >= 9223372036854775808.0)
        return largest;
    if (v <= -9223372036854775808.0)
        return least;
    return static_cast<std::int64_t>(v);
}

// Refuses instead of wrapping: 3000000000 gives nothing, not a negative number.
std::optional<std::int32_t> in_int32(std::optional<std::int64_t> v) {
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

// Does not fail: a missing, non-numeric or too large value becomes 0. For 1e30, integer saturates
// to the int64 maximum, in_int32 refuses that, and the result is 0.
std::int32_t offset(const Json &object, std::string_view name) {
    return in_int32(integer(object, name)).value_or(0);
}

bool flag(const Json &object, std::string_view name) {
    const Json *value = member(object, name);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Candidate file names in order of preference, the client key before the upload id: "a" and "b"
// give "a.data", then "b.data". Reader::upload takes the first one that passes its checks.
std::vector<std::string> data_names(std::string_view first, const std::optional<std::string> &second) {
    std::vector<std::string> names{std::string(first) + ".data"};
    if (second)
        names.push_back(*second + ".data");
    return names;
}

// Tidies the poll instead of refusing it: texts are trimmed, and options that are blank or not
// strings are dropped.
v1::PollInput poll(const Json &object) {
    v1::PollInput out;
    out.set_question(std::string(wemb_base::trim(text(object, "question").value_or(""))));
    const bool quiz = flag(object, "quiz");
    std::optional<std::int64_t> correct;
    // For a quiz, a missing or negative index counts as 0. For other polls it stays unset, so no
    // option is marked below.
    if (quiz)
        correct = std::max<std::int64_t>(integer(object, "correct_option").value_or(0), 0);
    if (const Json *options = member(object, "options"); options != nullptr && options->is_array()) {
        std::int64_t position = 0;
        for (const auto &option : *options) {
            if (option.is_string()) {
                std::string kept(wemb_base::trim(option.get_ref<const std::string &>()));
                if (!kept.empty()) {
                    // Translates the manifest's index into one among the kept options. With "A", a
                    // blank and "B" and a correct index of 2, the blank is skipped, one option is
                    // kept when "B" arrives, and the index becomes 1. An index that points at a
                    // dropped option leaves the field unset.
                    if (correct && *correct == position)
                        out.set_correct_option(out.options_size());
                    out.add_options(std::move(kept));
                }
            }
            // Dropped options count too, because the manifest's index refers to the list as it was
            // stored.
            ++position;
        }
    }
    out.set_quiz(quiz);
    // The quiz flag wins: a manifest with both flags gives a quiz with a single choice.
    out.set_multiple(!quiz && flag(object, "multiple"));
    out.set_public_voters(flag(object, "public_voters"));
    if (quiz) {
        if (std::string explanation(wemb_base::trim(text(object, "explanation").value_or("")));
            !explanation.empty())
            out.set_explanation(std::move(explanation));
    }
    // The request field is an unsigned 32-bit number. A time outside its range is left out, not
    // clamped.
    if (auto closes = integer(object, "closes_at"); closes && *closes >= 0 && *closes <= 4294967295LL)
        out.set_closes_at(static_cast<std::uint32_t>(*closes));
    return out;
}

// Lenient on purpose of display only: a missing type becomes blank text and a bad offset or length
// becomes 0, and the message is still converted.
template <class List> void entities(const Json &object, List &out) {
    for (const Json *element : objects(object, "entities").value_or(std::vector<const Json *>{})) {
        auto *entity = out.Add();
        entity->set_type(text(*element, "type").value_or(""));
        entity->set_offset(offset(*element, "offset"));
        entity->set_length(offset(*element, "length"));
        if (auto url = text(*element, "url"))
            entity->set_url(std::move(*url));
        if (auto language = text(*element, "language"); language && !language->empty())
            entity->set_language(std::move(*language));
    }
}

// Stricter than entities: an element that names neither a role nor a user fails the whole
// conversion. When both ids are readable the role wins, and the user id is set to 0.
template <class List> Got<void> mentions(const Json &object, List &out) {
    for (const Json *element : objects(object, "mentions").value_or(std::vector<const Json *>{})) {
        v1::Mention mention;
        if (auto role = id(*element, "role_id")) {
            mention.set_role_id(*role);
            mention.set_user_id(0);
        } else if (auto user = id(*element, "user_id")) {
            mention.set_user_id(*user);
        } else {
            return unreadable();
        }
        mention.set_offset(offset(*element, "offset"));
        mention.set_length(offset(*element, "length"));
        *out.Add() = std::move(mention);
    }
    return {};
}

// Sets a member in place when the object has it, else appends it.
void put(Json &object, std::string_view name, Json value) {
    object[std::string(name)] = std::move(value);
}

// Holds the reply links until the kind of request is known; into then writes them to a send or an
// album, which share these setters. Links that are not set leave the request's fields untouched.
struct Reply {
    std::optional<std::int64_t> to;
    std::optional<std::int64_t> conversation;
    std::optional<v1::QuoteInput> quote;

    template <class Request> void into(Request &request) const {
        if (to)
            request.set_reply_to_id(*to);
        if (conversation)
            request.set_reply_to_conversation_id(*conversation);
        if (quote)
            *request.mutable_quote() = *quote;
    }
};

// Converts a single row. It keeps views into the row and a reference to the folder path, so both
// must outlive it. Call phone or desktop once, then take_uploads if that succeeded.
class Reader {
public:
    Reader(const outbox::Queued &row, const fs::path &folder)
        : key_(row.key), folder_(folder), conversation_id_(row.conversation_id),
          files_(row.files ? std::optional<std::string_view>(*row.files) : std::nullopt) {}

    Got<send::Op> phone(const Json &manifest);
    Got<send::Op> desktop(const Json &manifest);

    // Moves the list out, so it is meant to be called once. After a failed conversion the list may
    // hold the attachments found before the error, and read does not take it then.
    std::vector<outbox::Upload> take_uploads() { return std::move(uploads_); }

private:
    Got<std::string> upload(const std::optional<std::string> &upload_id, outbox::UploadKind kind,
                            const std::vector<std::string> &candidates, Json description,
                            std::string_view format, std::string_view encoding);
    Got<send::Op> forwards(std::vector<v1::ForwardItem> items) const;
    bool plain_file(const std::string &relative) const;

    std::vector<outbox::Upload> uploads_;
    std::string_view key_;
    const fs::path &folder_;
    std::int64_t conversation_id_;
    // Name of the entry's own folder below the outbox folder. Without it, an attachment named by
    // the manifest counts as lost.
    std::optional<std::string_view> files_;
};

// A regular file inside a real folder; links are not followed, so a file outside the outbox is never
// sent.
bool Reader::plain_file(const std::string &relative) const {
    // symlink_status describes a link itself, not its target, so a link fails the type test. The
    // folder is tested as well as the file, since a linked folder could hold regular files. files_
    // must be set, which upload checks first.
    std::error_code ec;
    const auto entry_folder = fs::symlink_status(folder_ / std::string(*files_), ec);
    if (ec || !fs::is_directory(entry_folder))
        return false;
    const auto file = fs::symlink_status(folder_ / relative, ec);
    return !ec && fs::is_regular_file(file);
}

// Returns the upload id for the request's field and, as a side effect, adds the attachment to
// uploads_. A missing or empty id means a broken manifest; a missing folder or file means a lost
// attachment, which the user is asked to attach again.
Got<std::string> Reader::upload(const std::optional<std::string> &upload_id, outbox::UploadKind kind,
                                const std::vector<std::string> &candidates, Json description,
                                std::string_view format, std::string_view encoding) {
    if (!upload_id || upload_id->empty())
        return unreadable();
    if (!files_)
        return lost_file();
    for (const auto &candidate : candidates) {
        std::string relative = std::string(*files_) + "/" + candidate;
        // Desktop names are built from strings in the manifest, so a name such as "../x" must be
        // turned down before the disk is looked at. A candidate that fails is skipped and the next
        // one is tried.
        if (!send::inside(*files_, relative) || !plain_file(relative))
            continue;
        // Set after the description was copied from the manifest, so these values replace members
        // of the same name there. read_upload depends on the encoding.
        put(description, "format", std::string(format));
        put(description, "encoding", std::string(encoding));
        outbox::Upload found;
        found.id = *upload_id;
        found.kind = kind;
        found.file = std::move(relative);
        // Under its default handler dump throws on invalid UTF-8; this one writes a replacement
        // character instead.
        found.meta = description.dump(-1, ' ', false, Json::error_handler_t::replace);
        found.done = false;
        uploads_.push_back(std::move(found));
        return *upload_id;
    }
    return lost_file();
}

Got<send::Op> Reader::forwards(std::vector<v1::ForwardItem> items) const {
    // The first item must carry the row's key, because deliver looks up an already delivered
    // message by that key.
    if (items.empty() || items.front().client_message_id() != key_)
        return unreadable();
    send::Op op;
    auto *request = op.mutable_forward_messages();
    request->set_conversation_id(conversation_id_);
    for (auto &item : items)
        *request->add_items() = std::move(item);
    return op;
}

// The album array is looked at before forwards, and a single send is what remains. The presence of
// an array is enough to choose its branch, so an empty one ends as unreadable and not as a plain
// send.
Got<send::Op> Reader::phone(const Json &manifest) {
    std::string message_text = text(manifest, "text").value_or("");

    Reply reply;
    // Null means no reply, but a link that is present and unreadable is an error, since dropping
    // it would turn a reply into an ordinary message. The quote and the other chat are read only
    // along with a reply target.
    if (const Json *to = member(manifest, "reply_to_id"); !absent(to)) {
        reply.to = id(to);
        if (!reply.to)
            return bad_link();
        if (const Json *quote = object_member(manifest, "quote")) {
            v1::QuoteInput input;
            input.set_text(text(*quote, "text").value_or(""));
            // An offset that does not fit is left unset here, unlike those of entities, which fall
            // back to 0.
            if (auto at = in_int32(integer(*quote, "offset")))
                input.set_offset(*at);
            reply.quote = std::move(input);
        }
        if (const Json *chat = member(manifest, "reply_to_conversation_id"); !absent(chat)) {
            reply.conversation = id(chat);
            if (!reply.conversation)
                return bad_link();
        }
    }

    if (auto album = objects(manifest, "album")) {
        send::Op op;
        auto *request = op.mutable_send_album();
        int n = 0;
        for (const Json *element : *album) {
            // Files are found by position: the first element's is "album-0.txt" for a photo and
            // "album-0.bin" for other media. Both kinds share the counter.
            const std::string name = "album-" + std::to_string(n++);
            auto item_key = text(*element, "key");
            if (!item_key)
                return unreadable();
            v1::AlbumItem item;
            item.set_client_message_id(std::move(*item_key));
            if (const Json *photo = object_member(*element, "photo")) {
                Json description = *photo;
                // The size stands beside the photo in the manifest, so it is copied into the
                // description to reach the upload's metadata.
                if (const Json *width = member(*element, "width"))
                    put(description, "width", *width);
                if (const Json *height = member(*element, "height"))
                    put(description, "height", *height);
                auto got = upload(text(*photo, "id"), outbox::UploadKind::Photo, {name + ".txt"},
                                  std::move(description), "phone", "base64");
                if (!got)
                    return std::unexpected(std::move(got).error());
                item.set_photo_upload_id(std::move(*got));
            } else if (const Json *media = object_member(*element, "media")) {
                auto got = upload(text(*media, "id"), outbox::UploadKind::Media, {name + ".bin"}, *media,
                                  "phone", "binary");
                if (!got)
                    return std::unexpected(std::move(got).error());
                item.set_media_upload_id(std::move(*got));
            } else {
                return unreadable();
            }
            *request->add_items() = std::move(item);
        }
        // The test for an empty list must come first, as there is no item 0 to read then. The
        // first item's key must equal the row's, as in forwards.
        if (request->items().empty() || request->items(0).client_message_id() != key_)
            return unreadable();
        if (auto named = mentions(manifest, *request->mutable_mentions()); !named)
            return std::unexpected(std::move(named).error());
        entities(manifest, *request->mutable_entities());
        request->set_conversation_id(conversation_id_);
        request->set_text(std::move(message_text));
        reply.into(*request);
        return op;
    }

    if (auto listed = objects(manifest, "forwards")) {
        std::vector<v1::ForwardItem> items;
        for (const Json *element : *listed) {
            auto message = id(*element, "message_id");
            if (!message)
                return bad_link();
            auto copy = text(*element, "key");
            if (!copy)
                return unreadable();
            v1::ForwardItem item;
            item.set_message_id(*message);
            item.set_client_message_id(std::move(*copy));
            items.push_back(std::move(item));
        }
        // Only the items and the chat go into a forward; the text and reply read above are not
        // carried over.
        return forwards(std::move(items));
    }

    send::Op op;
    auto *request = op.mutable_send();
    if (const Json *forwarded = member(manifest, "forward_message_id"); !absent(forwarded)) {
        auto message = id(forwarded);
        if (!message)
            return bad_link();
        request->set_forward_message_id(*message);
    }
    if (auto named = mentions(manifest, *request->mutable_mentions()); !named)
        return std::unexpected(std::move(named).error());
    entities(manifest, *request->mutable_entities());
    if (auto link = text(manifest, "link_preview"))
        request->set_link_preview(std::move(*link));
    if (flag(manifest, "no_link_preview"))
        request->set_no_link_preview(true);
    if (flag(manifest, "silent"))
        request->set_silent(true);
    if (const Json *object = object_member(manifest, "poll")) {
        *request->mutable_poll() = poll(*object);
        // The text is put into the request only at the end, so clearing it here makes the poll go
        // without it. The app and the sticker below do the same.
        message_text.clear();
    }
    if (const Json *object = object_member(manifest, "app")) {
        auto app = text(*object, "id");
        if (!app)
            return unreadable();
        request->mutable_app()->set_id(std::move(*app));
        if (auto start = text(*object, "start"))
            request->mutable_app()->set_start(std::move(*start));
        message_text.clear();
    }
    if (const Json *object = object_member(manifest, "sticker")) {
        auto set = text(*object, "set");
        if (!set)
            return unreadable();
        auto name = text(*object, "name");
        if (!name)
            return unreadable();
        request->mutable_sticker()->set_set(std::move(*set));
        request->mutable_sticker()->set_name(std::move(*name));
        message_text.clear();
    }
    if (const Json *object = object_member(manifest, "reply_to_story")) {
        auto user = id(*object, "user_id");
        auto story = id(*object, "story_id");
        // A story is named by both ids, so half a pair refuses the entry.
        if (!user || !story)
            return bad_link();
        request->mutable_reply_to_story()->set_user_id(*user);
        request->mutable_reply_to_story()->set_story_id(*story);
    }
    // A phone photo is stored as base64 text and other media as raw bytes; the last argument
    // records which, so that read_upload knows whether to decode.
    if (const Json *photo = object_member(manifest, "photo")) {
        auto got =
            upload(text(*photo, "id"), outbox::UploadKind::Photo, {"photo.txt"}, *photo, "phone", "base64");
        if (!got)
            return std::unexpected(std::move(got).error());
        request->set_photo_upload_id(std::move(*got));
    }
    if (const Json *media = object_member(manifest, "media")) {
        auto got =
            upload(text(*media, "id"), outbox::UploadKind::Media, {"media.bin"}, *media, "phone", "binary");
        if (!got)
            return std::unexpected(std::move(got).error());
        request->set_media_upload_id(std::move(*got));
    }
    request->set_conversation_id(conversation_id_);
    request->set_text(std::move(message_text));
    // The key is taken from the row, so a single send needs no comparison with a key in the
    // manifest.
    request->set_client_message_id(std::string(key_));
    reply.into(*request);
    return op;
}

// Looks at forwards before the album, the reverse of phone, and takes an empty array for a missing
// one, so a manifest with both lists empty becomes a single send. Attachments of both kinds are
// stored as base64 here.
Got<send::Op> Reader::desktop(const Json &manifest) {
    std::string message_text = text(manifest, "text").value_or("");
    std::optional<std::int64_t> reply_to;
    if (const Json *reply = object_member(manifest, "replyTo")) {
        // An object without a readable id is an error, while null or a value of another type
        // counts as no reply.
        reply_to = id(*reply, "id");
        if (!reply_to)
            return bad_link();
    }

    if (auto listed = objects(manifest, "forwards"); listed && !listed->empty()) {
        std::vector<v1::ForwardItem> items;
        for (const Json *element : *listed) {
            auto message = id(*element, "messageId");
            if (!message)
                return bad_link();
            auto copy = text(*element, "clientMessageId");
            if (!copy)
                return unreadable();
            v1::ForwardItem item;
            item.set_message_id(*message);
            item.set_client_message_id(std::move(*copy));
            items.push_back(std::move(item));
        }
        return forwards(std::move(items));
    }

    if (auto album = objects(manifest, "album"); album && !album->empty()) {
        send::Op op;
        auto *request = op.mutable_send_album();
        for (const Json *element : *album) {
            auto item_key = text(*element, "clientMessageId");
            const Json *attachment = object_member(*element, "attachment");
            if (!item_key || attachment == nullptr)
                return unreadable();
            const auto upload_id = text(*element, "uploadId");
            // The names are built from the item's key before that key is moved into the request
            // below.
            auto got = upload(upload_id, outbox::UploadKind::Photo, data_names(*item_key, upload_id),
                              *attachment, "desktop", "base64");
            if (!got)
                return std::unexpected(std::move(got).error());
            auto *item = request->add_items();
            item->set_client_message_id(std::move(*item_key));
            item->set_photo_upload_id(std::move(*got));
        }
        // There is an item 0 here: the branch needs at least one element, and each element either
        // adds an item or ends the conversion.
        if (request->items(0).client_message_id() != key_)
            return unreadable();
        request->set_conversation_id(conversation_id_);
        request->set_text(std::move(message_text));
        if (reply_to)
            request->set_reply_to_id(*reply_to);
        return op;
    }

    send::Op op;
    auto *request = op.mutable_send();
    request->set_conversation_id(conversation_id_);
    request->set_text(std::move(message_text));
    request->set_client_message_id(std::string(key_));
    if (reply_to)
        request->set_reply_to_id(*reply_to);
    if (const Json *attachment = object_member(manifest, "attachment")) {
        // A kind other than exactly "photo", or none at all, makes the attachment media.
        const bool photo = text(*attachment, "kind") == std::optional<std::string>("photo");
        // For a single send the upload id stands at the top of the manifest, not inside the
        // attachment.
        const auto upload_id = text(manifest, "uploadId");
        auto got = upload(upload_id, photo ? outbox::UploadKind::Photo : outbox::UploadKind::Media,
                          data_names(key_, upload_id), *attachment, "desktop", "base64");
        if (!got)
            return std::unexpected(std::move(got).error());
        if (photo)
            request->set_photo_upload_id(std::move(*got));
        else
            request->set_media_upload_id(std::move(*got));
    }
    return op;
}

} // namespace

std::expected<Converted, std::string> read(const wemb_store::outbox::Queued &row,
                                           const std::filesystem::path &folder) {
    if (!row.manifest)
        return unreadable();
    // The parser's own message is never shown: the user sees one text for any broken manifest.
    const Json manifest = Json::parse(*row.manifest, nullptr, false);
    // With exceptions turned off, a syntax error gives a discarded value. Valid JSON that is not
    // an object, such as a list, is refused with it.
    if (manifest.is_discarded() || !manifest.is_object())
        return unreadable();
    Reader reader(row, folder);
    // Starts as an error, so a row in the Core format, for which the switch does nothing, comes
    // out as unreadable.
    Got<send::Op> op = unreadable();
    switch (row.format) {
    case outbox::OutboxFormat::Phone:
        op = reader.phone(manifest);
        break;
    case outbox::OutboxFormat::Desktop:
        op = reader.desktop(manifest);
        break;
    case outbox::OutboxFormat::Core:
        break;
    }
    if (!op)
        return std::unexpected(std::move(op).error());
    return Converted{std::move(*op), reader.take_uploads()};
}

// Loads the whole file into memory. A file that cannot be opened gives a retry, as a later run may
// find it; base64 that does not decode is final, as the same bytes would fail again.
std::expected<std::string, send::UploadError> read_upload(const std::filesystem::path &path,
                                                          const std::optional<std::string> &meta) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected(send::UploadError::retry(std::strerror(errno)));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return std::unexpected(send::UploadError::retry(std::strerror(errno)));
    std::string bytes = std::move(buffer).str();
    // Decoding needs an explicit "base64" in the metadata. With none, or with metadata that does
    // not parse, the bytes are returned as stored.
    bool base64 = false;
    if (meta) {
        auto parsed = nlohmann::json::parse(*meta, nullptr, false);
        if (parsed.is_object()) {
            auto it = parsed.find("encoding");
            base64 = it != parsed.end() && it->is_string() && it->get<std::string>() == "base64";
        }
    }
    if (!base64)
        return bytes;
    // Whitespace around the text, such as a newline at the end of the file, is not part of the
    // encoded data.
    auto decoded = wemb_base::base64::decode(wemb_base::trim_ascii(bytes));
    if (!decoded)
        return std::unexpected(send::UploadError::final_(std::string(kLostFileText)));
    return std::move(*decoded);
}

} // namespace wemb_sync::legacy
