// What the store's operation files share: the mapping of a `Store::act` result, the reading of an
// answer that a direct request got, and small request builders.
#pragma once

#include "model/store.hpp"
#include "proto/capped.hpp"
#include "proto/codec.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace wemb::store {

// The items of a repeated field of a record, as a vector.
template <class T> std::vector<T> all(const google::protobuf::RepeatedPtrField<T> &items) {
    return std::vector<T>(items.begin(), items.end());
}
template <class T> std::vector<T> all(const google::protobuf::RepeatedField<T> &items) {
    return std::vector<T>(items.begin(), items.end());
}

// A task that is ready at once.
template <class T> Answer<T> at_once(T value) {
    Answer<T> answer;
    answer.complete(std::move(value));
    return answer;
}

inline Answer<Ack> failed(QString text) {
    return at_once<Ack>(std::unexpected(std::move(text)));
}

// Runs the operation through act and maps its result with read (a result in, a Result<T> out); a
// failure text passes on unchanged.
template <class T, class F> Answer<Result<T>> Store::act_as(v1::ClientFrame op, QString failure, F read) {
    Answer<Result<T>> out;
    act(std::move(op), std::move(failure)).then(nullptr, [out, read = std::move(read)](ActResult result) {
        if (!result)
            out.complete(std::unexpected(std::move(result.error())));
        else
            out.complete(read(*result));
    });
    return out;
}

// What a direct request got: the result, or the text to show (the server's refusal when it carries
// words, else the operation's own text).
inline Result<v1::Response> read_answer(const bridge::ChatResult<std::string> &reply,
                                        const QString &failure) {
    if (!reply)
        return std::unexpected(failure);
    if (auto result = result_of(*reply))
        return std::move(*result);
    if (auto refused = refusal(*reply); refused && !refused->isEmpty())
        return std::unexpected(*refused);
    return std::unexpected(failure);
}

// What an answer says where any answer but a refusal counts: the text to show (the server's refusal when
// it carries words, else `failure`), or none when it was done. For read_there's reader.
inline std::optional<QString> refused_text(const bridge::ChatResult<std::string> &reply,
                                           const QString &failure) {
    if (!reply)
        return failure;
    if (auto refused = refusal(*reply))
        return refused->isEmpty() ? failure : *refused;
    return std::nullopt;
}

// As refused_text, as an action's result.
inline Ack refused_or_done(const bridge::ChatResult<std::string> &reply, const QString &failure) {
    if (auto text = refused_text(reply, failure))
        return std::unexpected(std::move(*text));
    return {};
}

// The result of a direct request, or none for every failure.
inline std::optional<v1::Response> result_or_none(const bridge::ChatResult<std::string> &reply) {
    return reply ? result_of(*reply) : std::nullopt;
}

// Reads an answer on the core's thread where it arrives and hands on only what read made of it (to a
// `Store::here` poster): a server's answer of a hundred megabytes is decoded off the UI thread.
template <class T, class Read>
bridge::Done<bridge::ChatResult<std::string>> read_there(Read read, bridge::Done<T> post) {
    return [read = std::move(read), post = std::move(post)](bridge::ChatResult<std::string> reply) {
        post(read(std::move(reply)));
    };
}

// The result of a direct request's answer decoded under caps: each capped list is cut where the frame is
// decoded, so that a server's page of a million costs its bytes and what the view keeps. Meant for
// read_there's reader, on the core's thread; none for a failure, a refusal or a frame that does not read.
inline std::optional<wemb_proto::Capped<v1::Response>>
capped_result(const bridge::ChatResult<std::string> &reply, std::span<const wemb_proto::Cap> caps) {
    if (!reply)
        return std::nullopt;
    auto frame = wemb_proto::decode_capped<v1::ServerFrame>(*reply, caps);
    if (!frame || !frame->record.has_response())
        return std::nullopt;
    auto &response = *frame->record.mutable_response();
    if (response.result_case() == v1::Response::RESULT_NOT_SET ||
        response.result_case() == v1::Response::kError)
        return std::nullopt;
    return wemb_proto::Capped<v1::Response>{std::move(response), std::move(frame->held)};
}

// What a direct request got under caps, as read_answer reads it: the result with its lists cut, or the
// text to show (the server's refusal when it carries words, else `failure`). For read_there's reader too.
Result<wemb_proto::Capped<v1::Response>> capped_answer(const bridge::ChatResult<std::string> &reply,
                                                       std::span<const wemb_proto::Cap> caps,
                                                       const QString &failure);
// As act_as, but the answer is read where it arrives under caps: each capped list is cut where the frame
// is decoded, so that a server's list of a million costs its bytes and what the view keeps, and read makes
// the result there. A refusal's words or the failure text otherwise. The result is handed on as an
// operation's is, once the core has refreshed after it.
template <class T, class F>
Answer<Result<T>> Store::capped_as(v1::ClientFrame op, QString failure, std::vector<wemb_proto::Cap> caps,
                                   F read) {
    Answer<Result<T>> out;
    if (!core) {
        out.complete(std::unexpected(text::tr("Нет соединения")));
        return out;
    }
    // Kept until the answer settles, as act does: a store that goes first completes it with the failure.
    const std::uint64_t id = ++act_serial_;
    unanswered_.emplace(id, [out, failure] { out.complete(std::unexpected(failure)); });
    auto settle = [this, id, out](Result<T> result) {
        unanswered_.erase(id);
        out.complete(std::move(result));
    };
    auto there = [caps = std::move(caps), failure,
                  read = std::move(read)](bridge::ChatResult<std::string> reply) -> Result<T> {
        auto answer = capped_answer(reply, caps, failure);
        if (!answer)
            return std::unexpected(std::move(answer.error()));
        return read(answer->record);
    };
    request(std::move(op),
            read_there(std::move(there), here<Result<T>>([this, settle](Result<T> result) {
                           if (!result || !core) {
                               settle(std::move(result));
                               return;
                           }
                           core->refresh(here<bridge::ChatResult<void>>(
                               [settle, result = std::move(result)](bridge::ChatResult<void>) mutable {
                                   settle(std::move(result));
                               }));
                       })));
    return out;
}

// The messages of an answer as store rows; a message that does not convert is skipped.
std::vector<Message> converted(const google::protobuf::RepeatedPtrField<v1::Message> &messages,
                               std::size_t limit = static_cast<std::size_t>(-1));

} // namespace wemb::store
