#pragma once

// Delivery of one queued entry: conversion, uploads, the request and its settlement.

#include "net/error.hpp"
#include "net/machine.hpp"
#include "store/outbox.hpp"
#include "sync/send_config.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace wemb_sync::send {

// The logger of the send actor's units ("wemb_sync::send").
spdlog::logger &log();

inline constexpr std::string_view kUnreadableText = "Не удалось прочитать сохранённое сообщение.";
inline constexpr std::string_view kNoUploaderText = "Вложения здесь недоступны.";
// An entry on which the server ended the link several times in a row.
inline constexpr std::string_view kLinkRefusedText = "Сервер разрывает соединение на этом сообщении.";

using Messages = std::vector<wemb_proto::v1::Message>;
using Features = std::vector<std::string>;

// Puts a finished file where the op named the upload (ids compared ignoring ASCII case); false when no
// slot names it.
bool place_file(Op &op, std::string_view upload_id, wemb_proto::v1::MediaFile file);

// The acknowledgement of the op that was sent: the messages it settles, or BadResponse. A result of
// another kind than the op does not settle it, nor does an album or forward answered with no messages.
std::expected<Messages, wemb_net::error::RequestError> sent(const Op &op,
                                                            std::optional<wemb_proto::v1::Response> answer);

// The op as sent, with the fallback of a forward to one send per item where the server lacks
// "message_selection".
asio::awaitable<std::expected<Messages, wemb_net::error::RequestError>>
request_messages(const Context &context, Op op, const Features &features);

// Sets the entry's status and text; whether the row existed.
asio::awaitable<wemb_store::Result<bool>> mark(const Context &context, std::string key,
                                               wemb_store::outbox::OutboxStatus status,
                                               std::optional<std::string> text);
asio::awaitable<wemb_store::Result<bool>> stop(const Context &context, std::string key,
                                               std::optional<std::string> text);

// One run over one entry: true when the entry now waits as "uncertain" (the chat's later entries wait
// too); false when it is settled.
asio::awaitable<wemb_store::Result<bool>> deliver(const Context &context, wemb_store::outbox::Queued entry,
                                                  const Features &features);

} // namespace wemb_sync::send
