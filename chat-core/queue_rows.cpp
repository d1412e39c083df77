#include "chat-core/queue_rows.hpp"

#include "proto/codec.hpp"
#include "proto/records.hpp"

namespace wemb_core::chat {

namespace {
// A text that is not JSON counts as none.
Json parsed_or_null(const std::optional<std::string> &text) {
    if (!text)
        return nullptr;
    Json value = Json::parse(*text, nullptr, false);
    if (value.is_discarded())
        return nullptr;
    return value;
}
} // namespace

Json upload_json(const wemb_store::outbox::Upload &upload) {
    Json out = Json::object();
    out["id"] = upload.id;
    out["kind"] = wemb_store::outbox::text(upload.kind);
    out["file"] = upload.file;
    out["meta"] = parsed_or_null(upload.meta);
    out["done"] = upload.done;
    return out;
}

ChatResult<Json> queue_json(const Schema &schema, const wemb_store::outbox::Queued &row,
                            const std::vector<wemb_store::outbox::Upload> &uploads) {
    Json request = nullptr;
    if (row.request) {
        auto frame = wemb_proto::decode<wemb_proto::v1::ClientFrame>(*row.request);
        if (!frame)
            return std::unexpected(ChatError::from(wemb_store::StoreError::corrupt(frame.error().text())));
        auto json = proto_json(schema, "ClientFrame", *frame);
        if (!json)
            return std::unexpected(std::move(json).error());
        request = std::move(*json);
    }
    Json out = Json::object();
    out["key"] = row.key;
    out["conversation_id"] = std::to_string(row.conversation_id);
    out["format"] = wemb_store::outbox::text(row.format);
    out["status"] = wemb_store::outbox::text(row.status);
    out["error"] = row.error ? Json(*row.error) : Json(nullptr);
    out["queued_at"] = row.queued_at;
    out["request"] = std::move(request);
    out["manifest"] = parsed_or_null(row.manifest);
    Json list = Json::array();
    for (const auto &upload : uploads)
        list.push_back(upload_json(upload));
    out["uploads"] = std::move(list);
    return out;
}

ChatResult<Json> queued_row_json(const UploadsByKey &uploads, const Schema &schema,
                                 const wemb_store::outbox::Queued &row) {
    static const std::vector<wemb_store::outbox::Upload> none;
    auto found = uploads.find(row.key);
    return queue_json(schema, row, found == uploads.end() ? none : found->second);
}

} // namespace wemb_core::chat
