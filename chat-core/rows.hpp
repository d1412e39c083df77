// Row changes as JSON op records and the conversation row of the chat list and the archive.
//
// Op records: {"insert": {"index": N, "row": R}}, {"remove": {"index": N}},
// {"update": {"index": N, "row": R}}, {"reset": [R, ...]}; N a JSON integer.
#pragma once

#include <utility>
#include <variant>

#include "chat-core/error.hpp"
#include "chat-core/json_mapping.hpp"
#include "store/chats.hpp"
#include "store/diff.hpp"

namespace wemb_core::chat {

// The op records of `changes`, one per change and in order, each row written by `encode` (a row ->
// ChatResult<Json>); the first encoding error instead, with no records.
template <class T, class Encode>
ChatResult<Json> operations(wemb_store::diff::Batch<T> changes, Encode &&encode) {
    namespace diff = wemb_store::diff;
    Json out = Json::array();
    for (auto &change : changes) {
        Json record = Json::object();
        if (auto *reset = std::get_if<diff::Reset<T>>(&change)) {
            Json rows = Json::array();
            for (auto &row : reset->rows) {
                auto json = encode(std::move(row));
                if (!json)
                    return std::unexpected(std::move(json).error());
                rows.push_back(std::move(*json));
            }
            record["reset"] = std::move(rows);
        } else if (auto *insert = std::get_if<diff::Insert<T>>(&change)) {
            auto json = encode(std::move(insert->row));
            if (!json)
                return std::unexpected(std::move(json).error());
            record["insert"] = Json{{"index", insert->index}, {"row", std::move(*json)}};
        } else if (auto *update = std::get_if<diff::Update<T>>(&change)) {
            auto json = encode(std::move(update->row));
            if (!json)
                return std::unexpected(std::move(json).error());
            record["update"] = Json{{"index", update->index}, {"row", std::move(*json)}};
        } else if (auto *remove = std::get_if<diff::Remove>(&change)) {
            record["remove"] = Json{{"index", remove->index}};
        }
        out.push_back(std::move(record));
    }
    return out;
}

// {"conversation": the record's JSON, "draft": the local draft or ""}.
ChatResult<Json> chat_row_json(const Schema &schema, const wemb_store::chats::ChatRow &row);

} // namespace wemb_core::chat
