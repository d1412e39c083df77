/*
 * Takes one queued entry from its stored row to a settled or waiting state. deliver drives the run
 * in a fixed order: obtain the request bytes, look for the message among those already stored,
 * mark the entry as sending, run the unfinished uploads, then send and record the outcome. The
 * store carries progress between runs, so a finished upload is written down before the next step
 * and a later run resumes after it. Delivery problems end up as the entry's status and text, while
 * a store error is returned to the caller.
 */
#include "sync/send_delivery.hpp"

#include "base/text.hpp"

#include "base/log.hpp"
#include "base/logged.hpp"
#include "proto/codec.hpp"
#include "proto/envelope.hpp"
#include "proto/rules/sending.hpp"
#include "store/messages.hpp"
#include "sync/engine.hpp"
#include "sync/send_legacy.hpp"

#include <spdlog/logger.h>

namespace wemb_sync::send {

namespace outbox = wemb_store::outbox;
using wemb_net::error::RequestError;
using wemb_store::Result;
using wemb_store::StoreError;

spdlog::logger &log() {
    // A task still running at the process's exit must not log into freed sinks.
    static auto &logger = *wemb_base::logger("wemb_sync::send");
    return logger;
}

namespace {

// Slot is a send request or an album item, which share these accessors. The presence checks keep
// an unset field, which protobuf reads as its default value, out of the comparison.
template <class Slot> bool names(const Slot &slot, std::string_view id) {
    return (slot.has_photo_upload_id() && wemb_base::equal_ascii_nocase(slot.photo_upload_id(), id)) ||
           (slot.has_media_upload_id() && wemb_base::equal_ascii_nocase(slot.media_upload_id(), id));
}

// Both ids are cleared first, so the slot does not carry a file beside the upload id it replaces.
template <class Slot> void fill(Slot &slot, wemb_proto::v1::MediaFile file) {
    slot.clear_photo_upload_id();
    slot.clear_media_upload_id();
    *slot.mutable_file() = std::move(file);
}

Op one_send(const wemb_proto::v1::SendRequest &request) {
    Op op;
    *op.mutable_send() = request;
    return op;
}

// Takes a copy, so that resetting the id leaves the caller's op alone; deliver goes on using its
// op after an upload has been stored.
std::string encode_frame(Op op) {
    op.set_id(0);
    return wemb_proto::encode(op);
}

} // namespace

// The first album item that matches takes the file and ends the search, since the file is moved
// into it. A forward has no upload slots and gives false.
bool place_file(Op &op, std::string_view upload_id, wemb_proto::v1::MediaFile file) {
    if (op.has_send()) {
        if (!names(op.send(), upload_id))
            return false;
        fill(*op.mutable_send(), std::move(file));
        return true;
    }
    if (op.has_send_album()) {
        for (auto &item : *op.mutable_send_album()->mutable_items()) {
            if (names(item, upload_id)) {
                fill(item, std::move(file));
                return true;
            }
        }
    }
    return false;
}

std::expected<Messages, RequestError> sent(const Op &op, std::optional<wemb_proto::v1::Response> answer) {
    if (!answer)
        return std::unexpected(RequestError(RequestError::BadResponse{}));
    if (op.has_send() && answer->has_send() && answer->send().has_message())
        return Messages{answer->send().message()};
    const wemb_proto::v1::MessagesResult *many = nullptr;
    if (op.has_send_album() && answer->has_send_album())
        many = &answer->send_album();
    else if (op.has_forward_messages() && answer->has_forward_messages())
        many = &answer->forward_messages();
    // The pointer is still null when the answer's kind differs from the op's, so this one test
    // covers both a mismatch and an empty list.
    if (!many || many->messages().empty())
        return std::unexpected(RequestError(RequestError::BadResponse{}));
    return Messages(many->messages().begin(), many->messages().end());
}

// The fallback waits for each answer before it sends the next item. The first failure is returned
// without the messages gathered so far, so the caller gets either the whole forward or an error.
asio::awaitable<std::expected<Messages, RequestError>> request_messages(const Context &context, Op op,
                                                                        const Features &features) {
    const bool selection = std::find(features.begin(), features.end(), "message_selection") != features.end();
    if (op.has_forward_messages() && !selection) {
        Messages all;
        for (const auto &request : wemb_proto::rules::sending::forward_one_by_one(op.forward_messages())) {
            // Wrapped as a send op of its own, the item gets the wait of a single send and its
            // answer is checked as a send, not as a forward.
            auto item = one_send(request);
            auto answer = co_await context.client.request_within(item, context.config.timeout(item));
            if (!answer)
                co_return std::unexpected(std::move(answer).error());
            auto got = sent(item, std::move(*answer));
            if (!got)
                co_return std::unexpected(std::move(got).error());
            all.insert(all.end(), got->begin(), got->end());
        }
        co_return all;
    }
    auto answer = co_await context.client.request_within(op, context.config.timeout(op));
    if (!answer)
        co_return std::unexpected(std::move(answer).error());
    co_return sent(op, std::move(*answer));
}

asio::awaitable<Result<bool>> mark(const Context &context, std::string key, outbox::OutboxStatus status,
                                   std::optional<std::string> text) {
    auto step1 = [key = std::move(key), status, text = std::move(text)](wemb_store::Connection &conn) {
        return outbox::set_status(conn, key, status, text);
    };
    co_return co_await context.store.write(*context.pool, std::move(step1));
}

// Passes on what mark reports, so an entry deleted in the meantime gives false and does not count
// as waiting.
asio::awaitable<Result<bool>> stop(const Context &context, std::string key, std::optional<std::string> text) {
    co_return co_await mark(context, std::move(key), outbox::OutboxStatus::Uncertain, std::move(text));
}

asio::awaitable<Result<bool>> deliver(const Context &context, outbox::Queued entry,
                                      const Features &features) {
    // Every database step gets its own copies: a step runs to its end on the pool even when this run
    // is abandoned at its await, after the run's frame is gone.
    const std::string key = entry.key;
    // Gives false even when the row is already gone, because a failed entry does not hold back the
    // later ones of its chat. It captures by reference and so must be awaited while deliver's
    // frame is alive.
    auto fail_with = [&](std::string text) -> asio::awaitable<Result<bool>> {
        auto marked = co_await mark(context, key, outbox::OutboxStatus::Failed, std::move(text));
        if (!marked)
            co_return std::unexpected(std::move(marked).error());
        co_return false;
    };

    // An imported entry is converted once; its request and uploads are committed together.
    std::string bytes;
    if (entry.request) {
        bytes = std::move(*entry.request);
    } else {
        auto converted = legacy::read(entry, context.config.folder);
        if (!converted)
            co_return co_await fail_with(std::move(converted).error());
        bytes = encode_frame(std::move(converted->first));
        // The bytes are copied into the step, not moved, because the decoding below reads them
        // too.
        auto step2 = [key, bytes, uploads = std::move(converted->second)](wemb_store::Connection &conn) {
            return outbox::set_request(conn, key, bytes, uploads);
        };
        auto stored = co_await context.store.write(*context.pool, std::move(step2));
        if (!stored)
            co_return std::unexpected(std::move(stored).error());
    }

    // Stored and freshly converted requests meet here and pass the same check. An empty buffer is
    // a valid protobuf message, so a successful decode alone does not prove that an op is present.
    auto decoded = wemb_proto::decode<Op>(std::string_view(bytes));
    if (!decoded || decoded->op_case() == Op::OP_NOT_SET)
        co_return co_await fail_with(std::string(kUnreadableText));
    Op op = std::move(*decoded);

    // The lookup comes before anything is sent, so a message that already reached the store is not
    // requested a second time.
    auto step3 = [key](wemb_store::Connection &conn) {
        return wemb_store::messages::by_client_id(conn, key);
    };
    auto known = co_await context.store.read(*context.pool, std::move(step3));
    if (!known)
        co_return std::unexpected(std::move(known).error());
    if (*known) {
        // Delivered before: its acknowledgement was lost, or the message came back through sync.
        auto step4 = [key](wemb_store::Connection &conn) { return outbox::remove(conn, key); };
        auto removed = co_await context.store.write(*context.pool, std::move(step4));
        if (!removed)
            co_return std::unexpected(std::move(removed).error());
        co_return false;
    }

    auto sending = co_await mark(context, key, outbox::OutboxStatus::Sending, std::nullopt);
    if (!sending)
        co_return std::unexpected(std::move(sending).error());
    // The status write doubles as a check that the row still exists: if it was deleted, the run
    // ends before an upload starts.
    if (!*sending)
        co_return false;

    // Read from the store, not from the conversion above, so that uploads finished in an earlier
    // run show up as done and are skipped.
    auto step5 = [key](wemb_store::Connection &conn) { return outbox::uploads(conn, key); };
    auto uploads = co_await context.store.read(*context.pool, std::move(step5));
    if (!uploads)
        co_return std::unexpected(std::move(uploads).error());
    for (const auto &upload : *uploads) {
        if (upload.done)
            continue;
        // Tested only for an upload that is still pending, so an entry without one is sent even
        // where no uploader exists.
        if (!context.uploader)
            co_return co_await fail_with(std::string(kNoUploaderText));
        UploadJob job{
            key,        upload.id, context.config.folder / upload.file, upload.meta, entry.conversation_id,
            upload.kind};
        auto result = co_await context.uploader->upload(std::move(job));
        if (!result) {
            // A retry parks the entry as uncertain. Uploads finished before this one keep their
            // done mark, so the next run starts again at this one.
            if (result.error().is_retry()) {
                co_return co_await stop(context, key, result.error().text());
            }
            co_return co_await fail_with(result.error().text());
        }
        Result<void> done;
        if (*result) {
            if (!place_file(op, upload.id, std::move(**result)))
                co_return co_await fail_with(std::string(kUnreadableText));
            // The rewritten request and the done mark belong in one step. With the mark alone, a
            // later run would skip the upload and send the old upload id in place of the file.
            auto step6 = [key, id = upload.id,
                          request = encode_frame(op)](wemb_store::Connection &conn) -> Result<void> {
                if (auto replaced = outbox::replace_request(conn, key, request); !replaced)
                    return replaced;
                return outbox::upload_done(conn, key, id);
            };
            done = co_await context.store.write(*context.pool, std::move(step6));
        } else {
            auto step7 = [key, id = upload.id](wemb_store::Connection &conn) {
                return outbox::upload_done(conn, key, id);
            };
            done = co_await context.store.write(*context.pool, std::move(step7));
        }
        if (!done)
            co_return std::unexpected(std::move(done).error());
    }

    // The entry may have been deleted while the uploads ran; this last look keeps a removed
    // message from being sent.
    auto step8 = [key](wemb_store::Connection &conn) { return outbox::get(conn, key); };
    auto still = co_await context.store.read(*context.pool, std::move(step8));
    if (!still)
        co_return std::unexpected(std::move(still).error());
    if (!*still)
        co_return false;

    auto answer = co_await request_messages(context, op, features);
    if (!answer && answer.error().is<RequestError::Interrupted>()) {
        // The link ended while the request was on its way. A server that ends the link on a frame it
        // refuses would get this one on every link: after a few in a row the entry fails instead, and
        // waits for the user.
        if (context.breaks->add(key) >= kLinkBreaks) {
            // Cleared so that a later attempt with the same key counts from zero instead of
            // failing at its first break.
            context.breaks->forget(key);
            log().warn("the link ended on a send every time; it failed links={}", kLinkBreaks);
            co_return co_await fail_with(std::string(kLinkRefusedText));
        }
    } else if (!answer && (answer.error().is<RequestError::NotConnected>() ||
                           answer.error().is<RequestError::Stopped>())) {
        // Nothing reached the server: the count goes on.
    } else {
        // The request ended in some other way than by a lost link, so the breaks are no longer in
        // a row.
        context.breaks->forget(key);
    }
    if (answer) {
        // Saving and removing share one step: removing the entry without saving its messages would
        // leave no local trace of what was sent.
        auto step9 = [key, messages = std::move(*answer)](wemb_store::Connection &conn) -> Result<void> {
            if (auto saved = wemb_store::messages::save(conn, messages); !saved)
                return saved;
            WEMB_TRY(outbox::remove(conn, key));
            for (const auto &message : messages)
                WEMB_TRY(wemb_sync::engine::bump(conn, message));
            return {};
        };
        auto saved = co_await context.store.write(*context.pool, std::move(step9));
        if (!saved)
            co_return std::unexpected(std::move(saved).error());
        co_return false;
    }
    const auto &error = answer.error();
    // Only a refusal code fails the entry for good. Other errors, including an interrupted link
    // below the limit and a server error with a different code, leave it waiting as uncertain.
    if (const auto *server = error.server(); server && wemb_proto::envelope::is_refusal(server->code()))
        co_return co_await fail_with(error.to_string());
    log().info("no answer to a send; it waits for the connection error=\"{}\"",
               wemb_base::logged(error.to_string()));
    co_return co_await stop(context, key, error.to_string());
}

} // namespace wemb_sync::send
