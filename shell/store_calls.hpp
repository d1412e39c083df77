// The store operations the shell runs: sending (plain, with an attachment, albums), drafts, channel
// watching and community loads. Each behaves as the store's own operation of that name: a send the
// core refuses raises the store's Failure and yields the text, so the composer can take its words back.
#pragma once

#include "chat-core/core.hpp"
#include "model/store.hpp"

#include <QImage>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace wemb::attach {

// An attachment the composer has prepared: its upload id, whether it is a photo, and the file the
// outbox keeps until the core has uploaded it.
struct Prepared {
    std::string upload_id;
    bool photo = false;
    std::string meta;
    std::string bytes;

    wemb_core::chat::CoreAttachment into_core() const;
};

} // namespace wemb::attach

namespace wemb::shell::calls {

using Ack = std::expected<void, QString>;

store::Answer<Ack> send(store::Store &store, std::int64_t chat, store::Words words);
store::Answer<Ack> send_attachment(store::Store &store, std::int64_t chat, store::Words words,
                                   attach::Prepared attachment);
store::Answer<Ack> send_album(store::Store &store, std::int64_t chat, store::Words words,
                              std::vector<attach::Prepared> photos);
void save_draft(store::Store &store, std::int64_t chat, const QString &text);
void send_watch(store::Store &store, std::int64_t channel, bool watching);
// Marks every message of a chat read.
void read_all(store::Store &store, std::int64_t chat);
// Loads a community's channels, roles and rights into the store; each load raises community_loads.
void load_community(store::Store &store, std::int64_t id);
std::uint64_t community_loads(const store::Store &store);
// The mention candidates of a community text channel; none without a chat core.
store::Answer<std::optional<std::vector<store::Member>>> find_in_community(store::Store &store,
                                                                           const store::Community &community,
                                                                           const store::Section &channel,
                                                                           const QString &query);
// The shared-items preview of a chat's page and the first page of the members column.
void load_preview(store::Store &store, std::int64_t chat);
void start_members(store::Store &store, std::int64_t id, bool group);
// A picture of the store's picture map when it is ready (the store fetches a new key); null otherwise.
QImage picture(store::Store &store, const std::optional<QString> &key);
// The store's full-size photo: opened (its file fetched and decoded) and released.
void open_full_photo(store::Store &store, const QString &key);
void close_full_photo(store::Store &store);
// The decoded full-size photo when it is the one of `key`; null otherwise.
QImage full_photo(const store::Store &store, const QString &key);
// The members column's list: the chat or community it was loaded for and its query, when loaded.
std::optional<std::pair<std::int64_t, QString>> member_query(const store::Store &store);
void ask_members(store::Store &store, std::int64_t id, const QString &query);
// Sends a text into the thread open in the thread column.
void send_in_thread(store::Store &store, const QString &text);

} // namespace wemb::shell::calls
