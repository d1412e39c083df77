// Putting new messages on their way through the core's outbox, the two actions on a queued message,
// the section notice, drafts, scheduled messages, reports and listened marks.
#include "model/store_ops_detail.hpp"

#include "proto/rules/common.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

namespace wemb::attach {

// Builds a voice message from its recording. The waveform is set even when it has no levels, and
// its presence is what makes core_meta describe a voice message.
Prepared Prepared::voice(std::string upload_id, std::string file, double seconds,
                         const std::vector<std::uint8_t> &waveform) {
    Prepared p;
    p.upload_id = std::move(upload_id);
    p.bytes = std::move(file);
    // NaN would pass through the clamp below unchanged, and converting it to an integer is
    // undefined, so a length that is not finite becomes 0.
    const double ms = std::isfinite(seconds) ? std::round(seconds * 1000.0) : 0.0;
    // Whole milliseconds within the range of 32 bits: 2.3456 seconds gives 2345.6 and is stored as
    // 2346. A negative length becomes 0 and an overlong one stops at the maximum.
    p.voice_ms = static_cast<std::uint32_t>(std::clamp(ms, 0.0, 4294967295.0));
    p.waveform = std::string(waveform.begin(), waveform.end());
    return p;
}

// Describes the upload as JSON. The kind follows from which fields are set, tested in this order:
// a mime type makes a video, a waveform a voice message, and the photo flag decides between photo
// and file. With both mime and waveform set, video wins.
std::string Prepared::core_meta() const {
    nlohmann::ordered_json m;
    // An unknown width or height is written as null, so the key is present either way.
    auto size_of = [](const std::optional<std::uint32_t> &v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    const auto length = static_cast<std::uint64_t>(bytes.size());
    if (mime) {
        m["mime"] = *mime;
        m["kind"] = "video";
        m["name"] = name;
        m["size"] = length;
        m["width"] = size_of(width);
        m["height"] = size_of(height);
        m["duration"] = double(duration_ms) / 1000.0;
    } else if (waveform) {
        m["mime"] = "audio/mp4";
        m["kind"] = "voice";
        m["name"] = "voice.m4a";
        m["size"] = length;
        // Back to seconds as a fraction: 2346 milliseconds become 2.346. Dividing as integers
        // would give 2.
        m["duration"] = double(voice_ms) / 1000.0;
        auto levels = nlohmann::ordered_json::array();
        // Read as unsigned char because plain char may be signed: a level of 200 would otherwise
        // come out as -56.
        for (unsigned char level : *waveform)
            levels.push_back(int(level));
        m["waveform"] = std::move(levels);
    } else {
        m["mime"] = photo ? "image/jpeg" : "application/octet-stream";
        m["kind"] = photo ? "photo" : "file";
        m["name"] = name;
        m["size"] = length;
        m["width"] = size_of(width);
        m["height"] = size_of(height);
    }
    // A name that is not UTF-8 never stops the send: its bad bytes become U+FFFD.
    return m.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

wemb_core::chat::CoreAttachment Prepared::into_core() const {
    // A meta prepared beforehand wins over the one built here. The method is const and copies the
    // bytes, so the Prepared stays whole after the call. The last value is 0 for a photo and 1 for
    // everything else, video and voice included.
    return wemb_core::chat::CoreAttachment{upload_id, meta.empty() ? core_meta() : meta, bytes,
                                           static_cast<std::uint8_t>(photo ? 0 : 1)};
}

} // namespace wemb::attach

namespace wemb::store {

namespace {

// The words' text with its mentions and formatting, as a send and an edit carry them.
template <class Request> void put_text(Request &r, const Words &words) {
    // Kept apart from put_words because an edit takes only this part: it changes text, mentions
    // and formatting, but neither the reply nor the quote.
    r.set_text(words.text);
    for (const auto &m : words.mentions)
        *r.add_mentions() = mention_record(m);
    for (const auto &e : words.entities)
        *r.add_entities() = e;
}

// The words' text, formatting, reply and quote, as every composed request carries them.
template <class Request> void put_words(Request &r, const Words &words) {
    put_text(r, words);
    // Optional fields are set only when given, so the request can tell "no reply" from an id of 0.
    if (words.reply_to)
        r.set_reply_to_id(*words.reply_to);
    if (words.reply_chat)
        r.set_reply_to_conversation_id(*words.reply_chat);
    // The test must come first: mutable_quote creates the quote record by being called, and a
    // message without a quote would then carry an empty one.
    if (words.quote) {
        r.mutable_quote()->set_text(utf8(words.quote->text));
        r.mutable_quote()->set_offset(words.quote->offset);
    }
}

// A send request and an album's item carry an upload the same way.
template <class Request> void put_upload(Request &r, const attach::Prepared &a) {
    // Only one of the two ids is set for an upload. Video, voice and plain files all go under the
    // media id.
    if (a.photo)
        r.set_photo_upload_id(a.upload_id);
    else
        r.set_media_upload_id(a.upload_id);
}

// The common text for sends refused before they reach the outbox: no client id could be made, no
// thread is open, or an album was meant for a thread.
QString no_ids() {
    return text::tr("Не удалось отправить сообщение.");
}

// A send that cannot go is never dropped quietly: Failure shows the text, and the composer that awaits
// the answer can take its words back.
Answer<Ack> refuse(Store &store, QString text) {
    Q_EMIT store.failure(text);
    store.notify();
    return failed(std::move(text));
}

// The start of every single send: the conversation, a fresh client id and, where given, the words with
// their silent mark. False when no id could be made: the caller refuses the send.
bool start_send(v1::SendRequest &r, std::int64_t chat, const Words *words = nullptr) {
    // The id is made before anything is written, so on failure the request is still as the caller
    // passed it.
    auto id = client_id();
    if (!id)
        return false;
    r.set_conversation_id(chat);
    r.set_client_message_id(*id);
    if (words) {
        put_words(r, *words);
        if (words->silent)
            r.set_silent(true);
        if (words->thread)
            r.set_thread_id(*words->thread);
    }
    return true;
}

} // namespace

// Turns the exception of a failed id into an empty optional, so callers can refuse one send and
// need no handler of their own.
std::optional<std::string> client_id() {
    try {
        return wemb_proto::rules::new_uuid_v4();
    } catch (const std::exception &e) {
        spdlog::error("no random id: {}", e.what());
        return std::nullopt;
    }
}

std::optional<std::string> request_hex() {
    auto id = client_id();
    // A UUID has 36 characters, four of them hyphens, which leaves 32 hex digits. An id that could
    // not be made stays empty.
    if (id)
        std::erase(*id, '-');
    return id;
}

// --- The outbox road ---------------------------------------------------------------------------

Answer<Ack> Store::queue_send(v1::ClientFrame op, std::vector<wemb_core::chat::CoreAttachment> attachments) {
    // The last step of every send here that goes by the outbox. The answer succeeds once the core
    // has taken the message into its queue, which does not yet mean that the server has it.
    if (!core)
        return refuse(*this, text::tr("Нет соединения"));
    Answer<Ack> answer;
    // Does what refuse does, but completes the answer already given to the caller and not a new
    // one.
    auto refused = [this, answer](QString text) {
        Q_EMIT failure(text);
        notify();
        answer.complete(std::unexpected(std::move(text)));
    };
    op.set_id(0);
    auto settled =
        here<bridge::ChatResult<std::string>>([this, answer, refused](bridge::ChatResult<std::string> r) {
            // The string of a successful enqueue is announced through queued before the answer
            // completes.
            if (r) {
                Q_EMIT queued(*r);
                answer.complete({});
            } else {
                refused(QString::fromStdString(r.error().text()));
            }
        });
    // Must come before enqueue, whose callback makes the matching end call; begun afterwards, a
    // quick callback could end a write that had not started.
    writes_->begin();
    core->enqueue(wemb_proto::encode(op), "{}", std::move(attachments),
                  [writes = writes_, settled = std::move(settled)](bridge::ChatResult<std::string> r) {
                      // Goes through the callback's own copy of writes_ and not through the store,
                      // and outside settled, so the write is ended whatever becomes of the result.
                      writes->end();
                      settled(std::move(r));
                  });
    return answer;
}

Answer<Ack> Store::send(std::int64_t chat, Words words) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    // Without a client id nothing is queued, and the refusal reaches the composer through the same
    // kind of answer as a success would.
    if (!start_send(r, chat, &words))
        return refuse(*this, no_ids());
    if (words.link_preview)
        r.set_link_preview(*words.link_preview);
    if (words.no_link_preview)
        r.set_no_link_preview(true);
    return queue_send(std::move(op), {});
}

// Goes straight to the server and not through the outbox, so it needs no client id, and without a
// connection it is refused and not kept for later.
Answer<Ack> Store::edit_message(std::int64_t message, const Words &words) {
    if (!core)
        return refuse(*this, text::tr("Нет соединения"));
    v1::ClientFrame op;
    auto &r = *op.mutable_edit();
    r.set_message_id(message);
    put_text(r, words);
    Answer<Ack> answer;
    // Read where the answer arrives: the message it carries back is the core's, not the UI thread's.
    auto read =
        [failure = text::tr("Не удалось изменить сообщение")](bridge::ChatResult<std::string> reply) -> Ack {
        auto result = read_answer(reply, failure);
        if (!result)
            return std::unexpected(std::move(result.error()));
        return {};
    };
    request(std::move(op), read_there(std::move(read), here<Ack>([this, answer](Ack ack) {
                                          if (!ack)
                                              Q_EMIT failure(ack.error());
                                          answer.complete(std::move(ack));
                                      })));
    return answer;
}

// Setting and removing a reaction are the same request; active says which.
void Store::react(std::int64_t message, const QString &emoji, bool active) {
    v1::ClientFrame op;
    auto &r = *op.mutable_react();
    r.set_message_id(message);
    r.set_emoji(utf8(emoji));
    r.set_active(active);
    perform(std::move(op), text::tr("Не удалось поставить реакцию"));
}

void Store::delete_messages(const std::vector<std::int64_t> &messages, bool for_everyone) {
    v1::ClientFrame op;
    auto &r = *op.mutable_delete_messages();
    // All the ids go in one request, so one answer and at most one failure text cover the whole
    // selection.
    for (auto id : messages)
        r.add_message_ids(id);
    r.set_for_everyone(for_everyone);
    perform(std::move(op), text::tr("Не удалось удалить сообщения"));
}

void Store::delete_message(std::int64_t message, bool for_everyone) {
    v1::ClientFrame op;
    // The underscore comes from protobuf, since delete is a C++ keyword.
    auto &r = *op.mutable_delete_();
    r.set_message_id(message);
    r.set_for_everyone(for_everyone);
    perform(std::move(op), text::tr("Не удалось удалить сообщение"));
}

void Store::vote_poll(std::int64_t message, const std::vector<std::int32_t> &options) {
    v1::ClientFrame op;
    auto &r = *op.mutable_vote_poll();
    r.set_message_id(message);
    for (const auto option : options)
        r.add_options(option);
    // An empty choice withdraws the vote: the request then carries no options, and the failure
    // text is picked to match.
    perform(std::move(op),
            text::tr(options.empty() ? "Не удалось отозвать голос" : "Не удалось проголосовать"));
}

void Store::close_poll(std::int64_t message) {
    v1::ClientFrame op;
    op.mutable_close_poll()->set_message_id(message);
    perform(std::move(op), text::tr("Не удалось завершить опрос"));
}

Answer<Ack> Store::send_attachment(std::int64_t chat, Words words, attach::Prepared attachment) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    if (!start_send(r, chat, &words))
        return refuse(*this, no_ids());
    // The request names the upload only by its id; the bytes travel beside it in the attachment,
    // which carries the same id.
    put_upload(r, attachment);
    return queue_send(std::move(op), {attachment.into_core()});
}

// Builds one request with an item for each file. The words belong to the album as a whole and are
// written once, not on each item.
Answer<Ack> Store::send_album(std::int64_t chat, Words words, std::vector<attach::Prepared> attachments) {
    // The album's request names no thread: sent anyway, it would land in the chat instead.
    if (words.thread)
        return refuse(*this, no_ids());
    v1::ClientFrame op;
    auto &r = *op.mutable_send_album();
    r.set_conversation_id(chat);
    std::vector<wemb_core::chat::CoreAttachment> files;
    for (const auto &a : attachments) {
        // Each item gets a client id of its own. If one cannot be made, the whole album is
        // refused; nothing has been queued by then, so no part of it is sent alone.
        auto id = client_id();
        if (!id)
            return refuse(*this, no_ids());
        auto &item = *r.add_items();
        item.set_client_message_id(*id);
        put_upload(item, a);
        // Pushed in the same pass as its item, so the files stand in the order of the items.
        files.push_back(a.into_core());
    }
    put_words(r, words);
    return queue_send(std::move(op), std::move(files));
}

Answer<Ack> Store::send_poll(std::int64_t chat, v1::PollInput poll) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    // Called without words: the poll is the content, and only the conversation and client id are
    // filled in.
    if (!start_send(r, chat))
        return refuse(*this, no_ids());
    *r.mutable_poll() = std::move(poll);
    return queue_send(std::move(op), {});
}

Answer<Ack> Store::send_app(std::int64_t chat, std::string app, std::optional<std::string> start) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    if (!start_send(r, chat))
        return refuse(*this, no_ids());
    r.mutable_app()->set_id(std::move(app));
    // Set only when given, so an app opened without a start value is not sent an empty one.
    if (start)
        r.mutable_app()->set_start(std::move(*start));
    return queue_send(std::move(op), {});
}

Answer<Ack> Store::send_sticker_of(std::int64_t chat, std::string set, std::string name,
                                   std::optional<std::int64_t> reply_to, std::optional<std::int64_t> thread) {
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    if (!start_send(r, chat))
        return refuse(*this, no_ids());
    // The reply and the thread are set by hand here, because start_send takes them only from Words
    // and a sticker has none.
    if (reply_to)
        r.set_reply_to_id(*reply_to);
    if (thread)
        r.set_thread_id(*thread);
    r.mutable_sticker()->set_set(std::move(set));
    r.mutable_sticker()->set_name(std::move(name));
    r.mutable_sticker()->set_emoji("");
    return queue_send(std::move(op), {});
}

Answer<Ack> Store::send_in_thread(const QString &typed, std::optional<std::int64_t> reply_to) {
    Words words;
    words.text = utf8(typed);
    words = Words::formatted(std::move(words), lists.connection.has("formatting"));
    // Checked before the thread, so that without a connection the reader is told of that and not
    // given the general text.
    if (!core)
        return refuse(*this, text::tr("Нет соединения"));
    if (!thread)
        return refuse(*this, no_ids());
    v1::ClientFrame op;
    auto &r = *op.mutable_send();
    // No words are passed, since the chat and the thread's root come from the open thread and not
    // from the composer. The text and formatting follow by hand.
    if (!start_send(r, thread->chat))
        return refuse(*this, no_ids());
    r.set_text(words.text);
    for (const auto &e : words.entities)
        *r.add_entities() = e;
    r.set_thread_id(thread->root);
    if (reply_to)
        r.set_reply_to_id(*reply_to);
    return queue_send(std::move(op), {});
}

// The given chat is where the messages go; each item names the original by its id.
Answer<Ack> Store::forward(std::int64_t chat, std::vector<std::int64_t> messages) {
    v1::ClientFrame op;
    auto &r = *op.mutable_forward_messages();
    r.set_conversation_id(chat);
    for (auto m : messages) {
        // A client id for each copy, as each becomes a message of its own. One that cannot be made
        // refuses the whole forward before anything is queued.
        auto id = client_id();
        if (!id)
            return refuse(*this, no_ids());
        auto &item = *r.add_items();
        item.set_message_id(m);
        item.set_client_message_id(*id);
    }
    return queue_send(std::move(op), {});
}

// Asks the core to try a queued message again, found by its key. Success says nothing here; only a
// failure is shown.
void Store::send_again(std::string key) {
    if (!core)
        return;
    core->retry(std::move(key), here<bridge::ChatResult<void>>([this](bridge::ChatResult<void> r) {
                    if (!r)
                        Q_EMIT failure(QString::fromStdString(r.error().text()));
                }));
}

void Store::take_back(std::string key) {
    if (!core)
        return;
    core->remove(std::move(key), here<bridge::ChatResult<void>>([this](bridge::ChatResult<void> r) {
                     if (!r)
                         Q_EMIT failure(QString::fromStdString(r.error().text()));
                 }));
}

void Store::send_watch(std::optional<std::int64_t> chat, bool watching) {
    // Remembered before the check for a core, so the store knows the watched section even when no
    // notice can be sent. A stop clears it only for the section being watched: after watching 5
    // and then 7, a late stop for 5 leaves 7 in place.
    if (watching)
        watched_section = chat;
    else if (watched_section == chat)
        watched_section.reset();
    if (!core || !chat)
        return;
    v1::ClientFrame op;
    op.mutable_section_watch()->set_conversation_id(*chat);
    op.mutable_section_watch()->set_watching(watching);
    // The notice is sent without waiting for its outcome; a failure is neither shown nor retried
    // here.
    request(std::move(op), [](bridge::ChatResult<std::string>) {});
}

// --- Drafts, scheduled messages, reports, listened marks ---------------------------------------

void Store::save_draft(std::int64_t chat, const QString &text_now) {
    if (!core)
        return;
    // Paired with the end call in the callback, which runs for success and failure alike, so a
    // draft that could not be saved does not leave a write open.
    writes_->begin();
    core->draft(chat, utf8(text_now), [writes = writes_](bridge::ChatResult<void>) { writes->end(); });
}

Answer<Ack> Store::act_done(v1::ClientFrame op, QString failure_text) {
    Answer<Ack> out;
    // Reduces an answer with a response to plain success or failure. The callback touches nothing
    // but out, so it captures no store and is given no owner.
    act(std::move(op), std::move(failure_text)).then(nullptr, [out](ActResult r) {
        if (r)
            out.complete({});
        else
            out.complete(std::unexpected(std::move(r.error())));
    });
    return out;
}

Answer<Ack> Store::schedule(std::int64_t chat, Words words, std::uint32_t send_at) {
    v1::ClientFrame op;
    auto &r = *op.mutable_schedule_message();
    // The scheduled message is an ordinary send request nested in this one, so it gets its own
    // client id and the words as usual. A missing id is reported only through the answer, without
    // the failure signal that refuse would emit.
    if (!start_send(*r.mutable_message(), chat, &words))
        return failed(text::tr("Не удалось запланировать сообщение."));
    r.set_send_at(send_at);
    return act_done(std::move(op), text::tr("Не удалось запланировать сообщение."));
}

Answer<Result<std::vector<v1::ScheduledMessage>>> Store::scheduled_messages(std::int64_t chat) {
    v1::ClientFrame op;
    op.mutable_scheduled_messages()->set_conversation_id(chat);
    // The cap limits how many messages of the list are kept. An answer of another kind is turned
    // into an error, so it cannot pass for an empty schedule.
    return capped_as<std::vector<v1::ScheduledMessage>>(
        std::move(op), text::tr("Не удалось загрузить отложенные сообщения."),
        {wemb_proto::cap_of<v1::ScheduledListResult>(v1::ScheduledListResult::kMessagesFieldNumber,
                                                     kScheduledKept)},
        [](const v1::Response &r) -> Result<std::vector<v1::ScheduledMessage>> {
            if (!r.has_scheduled_messages())
                return std::unexpected(text::tr("Не удалось загрузить отложенные сообщения."));
            const auto &list = r.scheduled_messages().messages();
            // Copied out, because the list belongs to the response, which is only lent to this
            // function.
            return std::vector<v1::ScheduledMessage>(list.begin(), list.end());
        });
}

Answer<Ack> Store::reschedule(std::int64_t chat, std::int64_t message, std::uint32_t send_at) {
    v1::ClientFrame op;
    auto &r = *op.mutable_scheduled_edit();
    r.set_conversation_id(chat);
    r.set_message_id(message);
    r.set_send_at(send_at);
    return act_done(std::move(op), text::tr("Не удалось изменить время."));
}

Answer<Ack> Store::scheduled_now_or_never(std::int64_t chat, std::int64_t message, bool now) {
    v1::ClientFrame op;
    // Both requests share one record type, so one reference serves either. Only the chosen side is
    // evaluated, and that call is what selects the request's kind.
    auto &r = now ? *op.mutable_scheduled_send_now() : *op.mutable_scheduled_delete();
    r.set_conversation_id(chat);
    r.add_ids(message);
    return act_done(std::move(op), now ? text::tr("Не удалось отправить сообщение.")
                                       : text::tr("Не удалось удалить сообщение."));
}

void Store::complain(std::optional<std::int64_t> message, std::optional<std::int64_t> chat,
                     const std::string &reason) {
    if (!core)
        return;
    v1::ClientFrame op;
    auto &r = *op.mutable_report();
    // The message takes precedence: when both are given, the chat is left out of the report.
    if (message)
        r.set_message_id(*message);
    else if (chat)
        r.set_conversation_id(*chat);
    r.set_reason(reason);
    // Read where the answer arrives: the UI thread gets only what to say.
    auto read = [failure = text::tr("Не удалось отправить жалобу"),
                 sent = text::tr("Жалоба отправлена. Её рассмотрят в течение суток.")](
                    bridge::ChatResult<std::string> reply) -> Result<QString> {
        auto answer = read_answer(reply, failure);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        // A report the server did not take is not reported as sent.
        if (!answer->has_report() || !answer->report().reported())
            return std::unexpected(failure);
        return sent;
    };
    // Both outcomes end in a signal, done or failure, since the caller gets no answer to wait for.
    request(std::move(op), read_there(std::move(read), here<Result<QString>>([this](Result<QString> said) {
                                          if (said)
                                              Q_EMIT done(*said);
                                          else
                                              Q_EMIT failure(said.error());
                                      })));
}

void Store::mark_listened(const Message &message) {
    // Nothing is sent for the reader's own message, for one already marked, or for id 0, which
    // names no message to the server. The own id is tested for presence before it is read.
    if ((lists.connection.user_id && message.sender_id == *lists.connection.user_id) || message.listened ||
        message.id == 0 || !core)
        return;
    v1::ClientFrame op;
    op.mutable_voice_listened()->set_message_id(message.id);
    // Sent without regard to the outcome. The message passed in is const, so its listened mark is
    // not changed here.
    request(std::move(op), [](bridge::ChatResult<std::string>) {});
}

} // namespace wemb::store
