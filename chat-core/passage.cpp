#include "chat-core/core.hpp"

#include "proto/codec.hpp"
#include "store/chats.hpp"
#include "store/connection.hpp"
#include "store/messages.hpp"

namespace wemb_core::chat {

using Op = v1::ClientFrame::OpCase;
using Result = v1::Response::ResultCase;

namespace {

// Operations after which the chat list is not fetched again: they change nothing on the server.
bool read_only(Op op) {
    switch (op) {
    case Op::kPing:
    case Op::kSearch:
    case Op::kMessages:
    case Op::kSearchMessages:
    case Op::kSearchAll:
    case Op::kPinnedMessages:
    case Op::kTyping:
    case Op::kContacts:
    case Op::kGroupInfo:
    case Op::kGroupMembers:
    case Op::kCallJoin:
    // The list itself was just taken whole.
    case Op::kList:
    case Op::kFolders:
    case Op::kCallActive:
    case Op::kStoriesFeed:
    case Op::kStoriesPeer:
        return true;
    default:
        return false;
    }
}

std::string request_text(const wemb_net::error::RequestError &error) {
    using E = wemb_net::error::RequestError;
    if (error.is<E::NotConnected>())
        return "Дождитесь подключения к чату.";
    if (error.is<E::Interrupted>())
        return "Соединение прервано. Подтверждение не получено.";
    if (error.is<E::NoAck>())
        return "Нет подтверждения от сервера. Можно повторить отправку.";
    if (error.is<E::Stopped>())
        return "Чат остановлен.";
    return "Некорректный ответ сервера.";
}

std::string encoded_response(std::uint32_t id, std::optional<v1::Response> result) {
    v1::ServerFrame frame;
    auto *response = frame.mutable_response();
    if (result)
        *response = std::move(*result);
    response->set_id(id);
    return wemb_proto::encode(frame);
}

// Changes the stored record of one chat, keeping its archived and pinned columns in step.
wemb_store::Result<void> update_conversation(wemb_store::Connection &conn, std::int64_t chat,
                                             const std::function<void(v1::Conversation &)> &change) {
    auto stored = WEMB_TRY(wemb_store::chats::get(conn, chat));
    if (!stored)
        return {};
    change(*stored);
    auto stmt = WEMB_TRY(
        conn.prepare("UPDATE conversations SET archived = ?2, pinned = ?3, data = ?4 WHERE id = ?1"));
    const auto data = wemb_proto::encode(*stored);
    WEMB_CHECK(stmt.bind(chat, stored->is_archived(), stored->is_pinned(), wemb_store::Blob{data}));
    WEMB_TRY(stmt.step());
    return {};
}

wemb_store::Result<void> write_result(wemb_store::Connection &conn, const v1::ClientFrame &op,
                                      const std::optional<v1::Response> &result) {
    namespace chats = wemb_store::chats;
    namespace messages = wemb_store::messages;
    if (!result)
        return {};
    switch (result->result_case()) {
    case Result::kList: {
        return chats::replace_list(conn, result->list().conversations());
    }
    case Result::kCreate:
        if (result->create().has_conversation())
            return chats::upsert(conn, result->create().conversation());
        return {};
    case Result::kGroupCreate:
        if (result->group_create().has_conversation())
            return chats::upsert(conn, result->group_create().conversation());
        return {};
    case Result::kMessages:
        // Pages by cursor and thread pages are kept; a page around one message is not.
        if (op.op_case() == Op::kMessages && !op.messages().has_message_id()) {
            const auto &got = result->messages().messages();
            const std::vector<v1::Message> page(got.begin(), got.end());
            return messages::save(conn, page);
        }
        return {};
    case Result::kDelete:
        // The answer holds the message as it was before: it leaves the store rather than returning to it.
        if (result->delete_().has_message()) {
            const auto &gone = result->delete_().message();
            const std::int64_t id = gone.id();
            return messages::remove(conn, gone.conversation_id(), std::span(&id, 1));
        }
        return {};
    case Result::kSend:
    case Result::kEdit:
    case Result::kReact:
    case Result::kVotePoll:
    case Result::kClosePoll: {
        const v1::MessageResult *message = nullptr;
        switch (result->result_case()) {
        case Result::kSend:
            message = &result->send();
            break;
        case Result::kEdit:
            message = &result->edit();
            break;
        case Result::kReact:
            message = &result->react();
            break;
        case Result::kVotePoll:
            message = &result->vote_poll();
            break;
        default:
            message = &result->close_poll();
            break;
        }
        if (message->has_message())
            return messages::save(conn, std::span(&message->message(), 1));
        return {};
    }
    case Result::kPin:
        if (op.op_case() == Op::kPin) {
            const bool pinned = op.pin().pinned();
            return update_conversation(conn, op.pin().conversation_id(),
                                       [pinned](v1::Conversation &c) { c.set_is_pinned(pinned); });
        }
        return {};
    case Result::kMute:
        if (op.op_case() == Op::kMute) {
            const bool muted = op.mute().muted();
            return update_conversation(conn, op.mute().conversation_id(),
                                       [muted](v1::Conversation &c) { c.set_is_muted(muted); });
        }
        return {};
    case Result::kMarkUnread:
        if (op.op_case() == Op::kMarkUnread) {
            const bool unread = result->mark_unread().marked_unread();
            return update_conversation(conn, op.mark_unread().conversation_id(),
                                       [unread](v1::Conversation &c) { c.set_marked_unread(unread); });
        }
        return {};
    case Result::kArchive:
        if (op.op_case() == Op::kArchive) {
            const bool archived = result->archive().archived();
            return update_conversation(conn, op.archive().conversation_id(), [archived](v1::Conversation &c) {
                c.set_is_archived(archived);
                if (archived)
                    c.set_is_pinned(false);
            });
        }
        return {};
    case Result::kDeleteConversation:
        if (op.op_case() == Op::kDeleteConversation)
            return chats::remove(conn, op.delete_conversation().conversation_id());
        return {};
    default:
        return {};
    }
}

} // namespace

asio::awaitable<ChatResult<std::string>> ChatCore::request(std::string frame) const {
    co_return co_await on_core(request_on_runtime(std::move(frame)));
}

asio::awaitable<ChatResult<std::string>> ChatCore::request_on_runtime(std::string bytes) const {
    auto frame = wemb_proto::decode<v1::ClientFrame>(bytes);
    if (!frame)
        co_return std::unexpected(ChatError("Некорректный кадр: " + frame.error().text()));
    if (frame->op_case() == Op::OP_NOT_SET)
        co_return std::unexpected(ChatError("В кадре нет операции."));
    const auto kind = frame->op_case();
    if (kind == Op::kSend || kind == Op::kSendAlbum || kind == Op::kForwardMessages)
        co_return std::unexpected(ChatError("Отправка сообщений идёт через очередь ядра."));
    // The connection identifies itself once per link; the server never answers a second one.
    if (kind == Op::kIdentify)
        co_return std::unexpected(ChatError("Вход в чат выполняет само соединение."));
    const std::uint32_t id = frame->id();
    v1::ClientFrame kept = *frame;
    auto answer = co_await client_.request(std::move(*frame));
    if (!answer) {
        if (const auto *refusal = answer.error().server()) {
            v1::Response response;
            auto *error = response.mutable_error();
            error->set_code(refusal->code());
            error->set_message(refusal->message());
            co_return encoded_response(id, std::move(response));
        }
        co_return std::unexpected(ChatError(request_text(answer.error()), true));
    }
    auto stored = co_await persist_result(std::move(kept), std::move(*answer));
    if (!stored)
        co_return std::unexpected(stored.error());
    if (!read_only(kind))
        sync_.list_soon();
    observer_->changed();
    co_return encoded_response(id, std::move(*stored));
}

asio::awaitable<ChatResult<std::optional<v1::Response>>>
ChatCore::persist_result(v1::ClientFrame op, std::optional<v1::Response> answer) const {
    // The job owns the answer while it writes and gives it back.
    auto job = [op = std::move(op), answer = std::move(answer)](
                   wemb_store::Connection &conn) mutable -> wemb_store::Result<std::optional<v1::Response>> {
        if (auto written = write_result(conn, op, answer); !written)
            return std::unexpected(std::move(written).error());
        return std::move(answer);
    };
    auto written = co_await store_.write(*runtime::pool(), std::move(job));
    if (!written)
        co_return std::unexpected(ChatError::from(written.error()));
    std::optional<v1::Response> result = std::move(*written);
    if (!result)
        co_return std::move(result);
    const Schema &s = chat::schema();
    std::lock_guard lock(extras_->mutex);
    auto &extras = extras_->value;
    switch (result->result_case()) {
    case Result::kList:
        extras.spaces = spaces_json(s, result->list().spaces());
        break;
    case Result::kFolders:
        extras.folders = folders_json(s, result->folders().folders());
        break;
    case Result::kSaveFolder:
        extras.folders = folders_json(s, result->save_folder().folders());
        break;
    case Result::kDeleteFolder:
        extras.folders = folders_json(s, result->delete_folder().folders());
        break;
    case Result::kReorderFolders:
        extras.folders = folders_json(s, result->reorder_folders().folders());
        break;
    case Result::kCallActive:
        extras.calls = kept_calls(result->call_active().calls());
        break;
    default:
        break;
    }
    co_return std::move(result);
}

} // namespace wemb_core::chat
