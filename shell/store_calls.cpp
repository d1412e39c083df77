/*
 * Turns the shell's actions into client frames and hands them to the store or its chat core. The
 * sending functions build a frame, fill in the composed words and pass it with its files to one
 * queueing helper, whose answer completes on the UI thread with success or an error text. The
 * community functions go through the store's own request call and handle the reply in a
 * continuation. Without a core, a send fails at once with a text, while the draft, watch and
 * community load quietly do nothing.
 */
#include "shell/store_calls.hpp"

#include "proto/codec.hpp"
#include "proto/rules/common.hpp"

#include <QPointer>
#include <QVariant>

#include <spdlog/spdlog.h>

namespace wemb::attach {

// The last value is 0 for a photo and 1 for any other file.
wemb_core::chat::CoreAttachment Prepared::into_core() const {
    return wemb_core::chat::CoreAttachment{upload_id, meta, bytes, static_cast<std::uint8_t>(photo ? 0 : 1)};
}

} // namespace wemb::attach

namespace wemb::shell::calls {

namespace {

namespace v1 = wemb_proto::v1;
using store::Answer;

// A mention carries one id and a flag. The flag decides whether that id is written as a role or as
// a user, so just one of the two fields is set.
v1::Mention mention_record(const store::Mention &m) {
    v1::Mention out;
    if (m.role)
        out.set_role_id(m.id);
    else
        out.set_user_id(m.id);
    out.set_offset(m.offset);
    out.set_length(m.length);
    return out;
}

// A template because the single send and the album are different message types with the same
// setters. Link preview and silent flags are not handled here; a caller that supports them sets
// them itself.
template <class Request> void put_words(Request &r, const store::Words &words) {
    r.set_text(words.text);
    for (const auto &m : words.mentions)
        *r.add_mentions() = mention_record(m);
    for (const auto &e : words.entities)
        *r.add_entities() = e;
    // Optional parts are written only when present, so a message that answers nothing is not sent
    // with a made-up id of 0.
    if (words.reply_to)
        r.set_reply_to_id(*words.reply_to);
    if (words.reply_chat)
        r.set_reply_to_conversation_id(*words.reply_chat);
    // mutable_quote() creates the quote as soon as it is called, so it must stay inside this check
    // or every message would carry an empty one.
    if (words.quote) {
        r.mutable_quote()->set_text(store::utf8(words.quote->text));
        r.mutable_quote()->set_offset(words.quote->offset);
    }
}

// Reports a failure in both ways at once: the store's signal and an already completed answer. The
// signal comes first because the text is moved away right after it.
Answer<Ack> refused(store::Store &store, QString text) {
    Q_EMIT store.failure(text);
    Answer<Ack> answer;
    answer.complete(std::unexpected(std::move(text)));
    return answer;
}

// Encodes the frame and gives it to the core together with its files. The answer is returned
// before the core has replied; the copy held by the callback completes it later.
Answer<Ack> queue(store::Store &store, v1::ClientFrame op,
                  std::vector<wemb_core::chat::CoreAttachment> files) {
    if (!store.core)
        return refused(store, store::text::tr("Нет соединения"));
    Answer<Ack> answer;
    // The store may be destroyed before the reply arrives. Then only the signal is skipped; the
    // answer is still completed with the error, so whoever waits on it is not left hanging.
    QPointer<store::Store> held(&store);
    // The answer comes back on the UI thread through a guard of its own, which the last copy of the
    // callback releases there.
    auto here = std::make_shared<store::Task>();
    // Must come before the encoding below, since the core gets the encoded bytes and later changes
    // to the frame would not reach it.
    op.set_id(0);
    store.core->enqueue(wemb_proto::encode(op), "{}", std::move(files),
                        [here, held, answer](bridge::ChatResult<std::string> r) {
                            // The result is moved into the posted closure because the callback's
                            // own parameter is gone by the time the posted work runs.
                            here->guard()->post([here, held, answer, r = std::move(r)] {
                                if (r) {
                                    answer.complete({});
                                    return;
                                }
                                const QString text = QString::fromStdString(r.error().text());
                                if (held)
                                    Q_EMIT held->failure(text);
                                answer.complete(std::unexpected(text));
                            });
                        });
    return answer;
}

} // namespace

// Each call makes a new client message id, so calling it again with the same words queues a
// separate message.
Answer<Ack> send(store::Store &store, std::int64_t chat, store::Words words) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    r.set_conversation_id(chat);
    r.set_client_message_id(wemb_proto::rules::new_uuid_v4());
    put_words(r, words);
    if (words.link_preview)
        r.set_link_preview(*words.link_preview);
    if (words.no_link_preview)
        r.set_no_link_preview(true);
    if (words.silent)
        r.set_silent(true);
    return queue(store, std::move(op), {});
}

Answer<Ack> send_attachment(store::Store &store, std::int64_t chat, store::Words words,
                            attach::Prepared attachment) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    r.set_conversation_id(chat);
    r.set_client_message_id(wemb_proto::rules::new_uuid_v4());
    put_words(r, words);
    if (words.silent)
        r.set_silent(true);
    // The upload id goes into the frame and also into the file record queued beside it, so both
    // must come from the same attachment.
    if (attachment.photo)
        r.set_photo_upload_id(attachment.upload_id);
    else
        r.set_media_upload_id(attachment.upload_id);
    return queue(store, std::move(op), {attachment.into_core()});
}

// One frame carries the whole album: three photos give three items, each with its own client
// message id, plus three files in the same order and one shared text. Every entry is written as a
// photo whatever its flag says, so callers must pass photos only.
Answer<Ack> send_album(store::Store &store, std::int64_t chat, store::Words words,
                       std::vector<attach::Prepared> photos) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send_album();
    r.set_conversation_id(chat);
    std::vector<wemb_core::chat::CoreAttachment> files;
    for (const auto &a : photos) {
        auto &item = *r.add_items();
        item.set_client_message_id(wemb_proto::rules::new_uuid_v4());
        item.set_photo_upload_id(a.upload_id);
        files.push_back(a.into_core());
    }
    put_words(r, words);
    return queue(store, std::move(op), std::move(files));
}

// The core's result is ignored, so a draft that could not be saved is not reported.
void save_draft(store::Store &store, std::int64_t chat, const QString &text) {
    if (store.core)
        store.core->draft(chat, store::utf8(text), [](bridge::ChatResult<void>) {});
}

void send_watch(store::Store &store, std::int64_t channel, bool watching) {
    if (!store.core)
        return;
    v1::ClientFrame op;
    op.mutable_section_watch()->set_conversation_id(channel);
    op.mutable_section_watch()->set_watching(watching);
    store.act(std::move(op), QString());
}

void read_all(store::Store &store, std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_read_all()->set_conversation_id(chat);
    store.perform(std::move(op), store::text::tr("Не удалось изменить чат"));
}

namespace {
// Name of a dynamic property on the store that holds the load counter. The writer and the reader
// must use the same name.
constexpr const char *kLoads = "wemb_community_loads";
} // namespace

void load_community(store::Store &store, std::int64_t id) {
    if (!store.core)
        return;
    v1::ClientFrame op;
    op.mutable_space_get()->set_space_id(id);
    QPointer<store::Store> held(&store);
    store.act(std::move(op), store::text::tr("Не удалось загрузить"))
        .then(&store, [held, id](store::ActResult result) {
            if (!held)
                return;
            if (!result) {
                spdlog::warn("space_get: {}", store::utf8(result.error()));
                return;
            }
            // A reply of another kind or for another community is dropped, leaving the loaded
            // community and the counter as they were.
            if (!result->has_space_get() || result->space_get().id() != id)
                return;
            // The community is replaced and the counter raised before notify(), so observers woken
            // by it see both new values.
            held->community = store::Community::from(result->space_get());
            held->setProperty(kLoads, QVariant::fromValue<quint64>(community_loads(*held) + 1));
            held->notify();
        });
}

// Before the first load the property does not exist and its invalid QVariant converts to 0, so the
// first load stores 1.
std::uint64_t community_loads(const store::Store &store) {
    return store.property(kLoads).value<quint64>();
}

// Roles are matched here and members by the server, then both are merged. An empty optional means
// the search could not be made, which differs from an empty list of candidates.
store::Answer<std::optional<std::vector<store::Member>>> find_in_community(store::Store &store,
                                                                           const store::Community &community,
                                                                           const store::Section &channel,
                                                                           const QString &query) {
    store::Answer<std::optional<std::vector<store::Member>>> answer;
    if (!store.core) {
        answer.complete(std::nullopt);
        return answer;
    }
    // Either bit is enough. It permits the everyone entry and also lets roles through that are not
    // marked mentionable.
    const bool rights = (channel.rights & 0x2000) != 0 || (channel.rights & 0x40000000) != 0;
    std::optional<store::Member> everyone;
    if (rights && store::everyone_offered(query))
        everyone = store::Member::everyone();
    std::vector<store::Member> roles;
    const QString lower = query.toLower();
    for (const auto &role : community.roles) {
        // Stops at three matches, so the earliest ones in the community's order win. An empty
        // query is contained in every name and so matches on permission alone.
        if (roles.size() == 3)
            break;
        if (role.name.toLower().contains(lower) && (role.mentionable || rights)) {
            store::Member m;
            // Roles share the member type, so the id is negated to mark them: role 7 becomes
            // member -7, apart from positive user ids.
            m.id = -role.id;
            m.name = role.name;
            roles.push_back(std::move(m));
        }
    }
    v1::ClientFrame op;
    op.mutable_space_members()->set_space_id(community.id);
    if (!query.isEmpty())
        op.mutable_space_members()->set_query(store::utf8(query));
    const auto me = store.lists.connection.user_id;
    store.act(std::move(op), QString()).then(&store, [answer, everyone, roles, me](store::ActResult result) {
        if (!result || !result->has_space_members()) {
            answer.complete(std::nullopt);
            return;
        }
        answer.complete(
            store::community_candidates(everyone, roles, result->space_members().members(), me, 5));
    });
    return answer;
}

// The members column, the shared-items preview and the thread column load through the store's operations of
// their views; the shell starts nothing of its own for them.
std::optional<std::pair<std::int64_t, QString>> member_query(const store::Store &) {
    return std::nullopt;
}

void ask_members(store::Store &, std::int64_t, const QString &) {}

void load_preview(store::Store &, std::int64_t) {}

QImage picture(store::Store &, const std::optional<QString> &) {
    return {};
}

void open_full_photo(store::Store &, const QString &) {}

void close_full_photo(store::Store &) {}

QImage full_photo(const store::Store &, const QString &) {
    return {};
}

void start_members(store::Store &, std::int64_t, bool) {}

void send_in_thread(store::Store &, const QString &) {}

} // namespace wemb::shell::calls
