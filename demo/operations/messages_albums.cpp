// Messages made other than by a single send: albums, forwards of selected messages and the
// auto-delete notice.
#include "demo/operations/message_family.hpp"

#include "base/text.hpp"
#include "proto/rules/common.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace wemb_demo::operations::messages {

namespace {

constexpr std::string_view kAlbumSize = "В альбоме от 2 до 10 фото и видео.";
// Given when a named upload is not in the store. An item that names no upload, or two, gets the
// album size text instead.
constexpr std::string_view kNoUpload = "Вложение не загружено.";
constexpr std::string_view kForwardSize = "Можно переслать от 1 до 100 сообщений.";
constexpr std::string_view kBadTimer = "Автоудаление: выключено, 1 день, 1 неделя или 1 месяц.";
constexpr int kAlbumMin = 2;
constexpr int kAlbumMax = 10;
constexpr int kForwardMax = 100;

// An empty client id is no key: it would make every later request without one a repeat.
void set_client_id(v1::Message &m, const std::string &client_id) {
    if (!client_id.empty())
        m.set_client_message_id(client_id);
}

// Finds the message an earlier request made under this client id. Null means that the id is empty,
// was never used, or names a message that no longer exists; the callers then create a new message.
const v1::Message *by_client_id(const State &state, const std::string &client_id) {
    if (client_id.empty())
        return nullptr;
    auto it = state.client_ids.find(client_id);
    return it == state.client_ids.end() ? nullptr : state.find_message(it->second);
}

// Takes messages that are already enriched and moves them into the response field chosen by the
// member pointer. The list is used up by this.
v1::Response messages_result(v1::MessagesResult *(v1::Response::*member)(), std::vector<v1::Message> list) {
    v1::Response r;
    auto *result = (r.*member)();
    for (auto &m : list)
        *result->add_messages() = std::move(m);
    return r;
}

// Stores a new message and announces it; gives what the reader receives.
v1::Message post(State &state, Outcome &out, v1::Message message) {
    // The message has to be stored before it is announced, because the push and the return value
    // are both built from the enriched stored message. The pushes in the outcome therefore follow
    // the order of the post calls.
    auto shown = state.enriched(state.append(std::move(message)));
    out.changed(state.changed(std::string("message"), shown.conversation_id(), &shown));
    return shown;
}

// Makes one message per item, tied together by a shared album id. All checks come before the first
// post, so a refused request stores nothing and sends no push.
Outcome send_album(State &state, v1::SendAlbumRequest request) {
    const auto &items = request.items();
    if (items.size() < kAlbumMin || items.size() > kAlbumMax)
        return error(400, std::string(kAlbumSize));

    // A repeat answers with the messages the request's client ids name, and nothing else.
    if (by_client_id(state, items[0].client_message_id())) {
        std::vector<v1::Message> found;
        std::vector<Id> ids;
        // Items whose client id is not found are skipped, and a message named by two items is
        // listed once, so the answer can be shorter than the request. No push is added here.
        for (const auto &item : items)
            if (const auto *m = by_client_id(state, item.client_message_id());
                m && std::find(ids.begin(), ids.end(), m->id()) == ids.end()) {
                ids.push_back(m->id());
                found.push_back(state.enriched(*m));
            }
        return Outcome::of(messages_result(&v1::Response::mutable_send_album, std::move(found)));
    }

    const Id chat = request.conversation_id();
    if (!known_chat(state, chat))
        return missing(std::string(kNoChat));
    // Each item must name exactly one upload. The two flags are equal both when neither is set and
    // when both are, so one comparison refuses both cases.
    for (const auto &item : items)
        if (item.has_photo_upload_id() == item.has_media_upload_id())
            return error(400, std::string(kAlbumSize));
    // The loop that builds the messages dereferences state.media without a test and relies on this
    // check having passed for each item.
    for (const auto &item : items)
        if (!state.media(item.has_photo_upload_id() ? item.photo_upload_id() : item.media_upload_id()))
            return error(400, std::string(kNoUpload));

    // Read from the counter before the loop draws any ids, and then the same for all items.
    const Id album = state.last_message_id + 1;
    Outcome out;
    std::vector<v1::Message> made;
    for (int i = 0; i < items.size(); ++i) {
        const auto &item = items[i];
        v1::Message m;
        // Each item draws its own id, so the messages keep the order of the request.
        m.set_id(state.next_id());
        m.set_conversation_id(chat);
        m.set_sender_id(state.me);
        m.set_created_at(state.now());
        set_client_id(m, item.client_message_id());
        m.set_album_id(album);
        if (i == 0) {
            // The caption and the reply belong to the first item alone.
            m.set_text(std::string(wemb_base::trim(request.text())));
            *m.mutable_mentions() = request.mentions();
            *m.mutable_entities() = request.entities();
            if (request.has_reply_to_id())
                m.set_reply_to_id(request.reply_to_id());
        }
        if (item.has_photo_upload_id()) {
            const auto *upload = state.media(item.photo_upload_id());
            // The id is stored in lower case, while the lookup above uses the spelling of the
            // request.
            m.set_photo_id(wemb_proto::rules::unicode_lower(item.photo_upload_id()));
            *m.mutable_photo() = attachment_metadata(*upload);
        } else {
            const auto *upload = state.media(item.media_upload_id());
            auto *media = m.mutable_media();
            media->set_id(wemb_proto::rules::unicode_lower(item.media_upload_id()));
            // Whatever comes in as a media upload is marked as a video in an album; this kind is
            // what puts it in the default category of shared media.
            media->set_kind("video");
            if (upload->name)
                media->set_name(*upload->name);
            media->set_size(recorded_size(*upload));
            *media->mutable_metadata() = attachment_metadata(*upload);
        }
        made.push_back(post(state, out, std::move(m)));
    }
    // The response is set last, since post has been adding pushes to the same outcome all along.
    out.response = messages_result(&v1::Response::mutable_send_album, std::move(made));
    return out;
}

// Copies the selected messages into the chat in the order of the items. A first pass checks that
// each source exists and counts the sources per album; only the second pass stores anything, so
// one unknown id refuses the whole request.
Outcome forward(State &state, const v1::ForwardMessagesRequest &request) {
    const auto &items = request.items();
    if (items.empty() || items.size() > kForwardMax)
        return error(400, std::string(kForwardSize));
    const Id chat = request.conversation_id();
    if (!known_chat(state, chat))
        return missing(std::string(kNoChat));
    std::map<Id, int> selected; // album id to the number of its selected sources
    for (const auto &item : items) {
        const auto *source = state.find_message(item.message_id());
        if (!source)
            return missing(std::string(kNoMessage));
        // The counts must be complete before copying starts: the first copy already needs to know
        // whether a second one from its album will follow.
        if (source->has_album_id())
            ++selected[source->album_id()];
    }

    // Sources of one album stay one album when at least two of them are forwarded.
    std::map<Id, Id> albums; // source album id to the copies' album id
    Outcome out;
    std::vector<v1::Message> copies;
    for (const auto &item : items) {
        // A repeated item gives the message made earlier and announces it again, unlike a repeated
        // album, which sends no push. The other items of the request are still copied.
        if (const auto *repeat = by_client_id(state, item.client_message_id())) {
            auto shown = state.enriched(*repeat);
            out.changed(state.changed(std::string("message"), shown.conversation_id(), &shown));
            copies.push_back(std::move(shown));
            continue;
        }
        // The first pass proved that the source exists, and nothing in this loop deletes messages.
        // The copy takes all it needs from this reference before post adds to the stored messages.
        const v1::Message &source = *state.find_message(item.message_id());
        v1::Message copy;
        copy.set_id(state.next_id());
        copy.set_conversation_id(chat);
        copy.set_sender_id(state.me);
        copy.set_created_at(state.now());
        set_client_id(copy, item.client_message_id());
        // The first copy from an album lends its own id as the new album id, and try_emplace
        // returns that same id for the later ones. If two sources of album 50 become copies 900
        // and 901, both get album id 900. A single source from an album becomes a plain message.
        if (source.has_album_id() && selected[source.album_id()] >= 2)
            copy.set_album_id(albums.try_emplace(source.album_id(), copy.id()).first->second);
        // A forward of a forward names the first author and keeps the first text.
        copy.set_forward_sender_name(source.has_forward_sender_name() ? source.forward_sender_name()
                                                                      : state.name_of(source.sender_id()));
        // The words go into forward_text and text stays unset. The entities must come from the
        // same field as the words, since they describe that text.
        copy.set_forward_text(source.has_forward_text() ? source.forward_text() : source.text());
        *copy.mutable_forward_entities() =
            source.has_forward_text() ? source.forward_entities() : source.entities();
        if (source.has_media())
            *copy.mutable_media() = source.media();
        if (source.has_photo_id())
            copy.set_photo_id(source.photo_id());
        if (source.has_photo())
            *copy.mutable_photo() = source.photo();
        if (source.has_app())
            *copy.mutable_app() = source.app();
        if (source.has_sticker())
            *copy.mutable_sticker() = source.sticker();
        copies.push_back(post(state, out, std::move(copy)));
    }
    out.response = messages_result(&v1::Response::mutable_forward_messages, std::move(copies));
    return out;
}

// Sets or clears the dialog's timer and posts a notice about it in the chat. No message is deleted
// here.
Outcome auto_delete(State &state, const v1::AutoDeleteRequest &request) {
    static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kNotices = {{
        {0, "⏱ Автоудаление сообщений выключено"},
        {86400, "⏱ Автоудаление сообщений: 1 день"},
        {604800, "⏱ Автоудаление сообщений: 1 неделя"},
        {2592000, "⏱ Автоудаление сообщений: 1 месяц"},
    }};
    const auto notice = std::find_if(kNotices.begin(), kNotices.end(),
                                     [&](const auto &n) { return n.first == request.seconds(); });
    // Only the four listed values are accepted, so 3600 is refused even though it lies between two
    // of them.
    if (notice == kNotices.end())
        return error(400, std::string(kBadTimer));
    // Looks for a conversation only, so a community section, which known_chat would accept, is
    // reported as missing.
    auto *c = state.find_conversation(request.conversation_id());
    if (!c)
        return missing(std::string(kNoDialog));
    // Off is stored as an absent field, not as zero.
    if (request.seconds() == 0)
        c->clear_auto_delete();
    else
        c->set_auto_delete(request.seconds());

    v1::Message m;
    m.set_id(state.next_id());
    m.set_conversation_id(request.conversation_id());
    m.set_sender_id(state.me);
    m.set_created_at(state.now());
    m.set_text(std::string(notice->second));
    // The empty response has to exist first, because post appends the notice's push to it.
    Outcome out = empty(v1::Response::kAutoDelete);
    post(state, out, std::move(m));
    return out;
}

} // namespace

Outcome handle_albums(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kSendAlbum:
        return send_album(state, std::move(*operation.mutable_send_album()));
    case Op::kForwardMessages:
        return forward(state, operation.forward_messages());
    case Op::kAutoDelete:
        return auto_delete(state, operation.auto_delete());
    default:
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::messages
