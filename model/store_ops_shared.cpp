// The pinned bar's follower of the open chat, a chat's shared media page by page, the shared-items
// preview of a chat's page, and a deleted message leaving them and the caches.
#include "model/store_ops_detail.hpp"

#include "base/handed.hpp"
#include "text/refusal.hpp"

#include <QThreadPool>

#include <unordered_set>

namespace wemb::store {

namespace {
const std::array<std::string, 4> kPreviewCategories = {"media", "files", "voice", "links"};
constexpr std::size_t kPreviewMedia = 4;
// A burst of changes (an album, a send and its echo) asks for the preview once.
constexpr auto kSharedPreviewWait = std::chrono::milliseconds(400);
} // namespace

Result<wemb_proto::Capped<v1::Response>> capped_answer(const bridge::ChatResult<std::string> &reply,
                                                       std::span<const wemb_proto::Cap> caps,
                                                       const QString &failure) {
    if (!reply)
        return std::unexpected(failure);
    auto frame = wemb_proto::decode_capped<v1::ServerFrame>(*reply, caps);
    if (!frame || !frame->record.has_response() ||
        frame->record.response().result_case() == v1::Response::RESULT_NOT_SET)
        return std::unexpected(failure);
    auto &response = *frame->record.mutable_response();
    if (response.has_error()) {
        const QString refused = line_text(i18n::refusal(response.error().code(), response.error().message()));
        return std::unexpected(refused.isEmpty() ? failure : refused);
    }
    return wemb_proto::Capped<v1::Response>{std::move(response), std::move(frame->held)};
}

namespace {

struct SharedPage {
    std::vector<Message> items;
    std::optional<std::string> cursor;
};

// A page of shared items made into rows where the answer arrives: its first `keep` messages, the others
// never decoded; none for an answer that is not such a page.
std::optional<SharedPage> shared_page(const bridge::ChatResult<std::string> &reply,
                                      std::size_t keep = kSharedPage) {
    static const wemb_proto::Cap caps[] = {
        wemb_proto::cap_of<v1::MessagesResult>(v1::MessagesResult::kMessagesFieldNumber, kSharedPage)};
    auto capped = capped_result(reply, caps);
    const v1::Response *result = capped ? &capped->record : nullptr;
    if (!result || !result->has_media())
        return std::nullopt;
    SharedPage page;
    page.items = converted(result->media().messages(), keep);
    // An item is addressed by its id: one without is left out.
    std::erase_if(page.items, [](const Message &m) { return m.id == 0; });
    if (result->media().has_next_cursor() && !result->media().next_cursor().empty())
        page.cursor = result->media().next_cursor();
    return page;
}

} // namespace

QString pin_label(const v1::Message &m) {
    if (!m.text().empty())
        return line_text(m.text());
    if (m.has_poll())
        return text::tr("Опрос");
    if (!m.has_media())
        return text::tr("Сообщение");
    const auto &kind = m.media().kind();
    if (kind == "photo")
        return text::tr("Фото");
    if (kind == "video")
        return m.media().has_round() && m.media().round() ? text::tr("Видеосообщение") : text::tr("Видео");
    if (kind == "round" || kind == "video_note")
        return text::tr("Видеосообщение");
    if (kind == "voice")
        return text::tr("Голосовое сообщение");
    return text::tr("Файл");
}

void Store::follow_pins() {
    const Chat *row = open_chat ? lists.find_chat(*open_chat) : nullptr;
    if (!row || row->pinned_count == 0) {
        pins.reset();
        return;
    }
    const std::int64_t chat = *open_chat;
    const auto count = row->pinned_count;
    const auto top = row->pinned ? std::optional(row->pinned->id) : std::nullopt;
    if (pins && pins->chat == chat) {
        if (pins->top == top && pins->count == count)
            return;
        pins->top = top;
        pins->count = count;
    } else {
        pins = Pins{top, count, {}, chat, 0};
        if (row->pinned)
            pins->list.push_back(*row->pinned);
    }
    if (!core)
        return;
    v1::ClientFrame op;
    op.mutable_pinned_messages()->set_conversation_id(chat);
    // The pins are read where the answer arrives, as many as the bar keeps.
    auto read = [](bridge::ChatResult<std::string> reply) -> std::optional<std::vector<Pin>> {
        static const wemb_proto::Cap caps[] = {
            wemb_proto::cap_of<v1::PinnedMessagesResult>(v1::PinnedMessagesResult::kMessagesFieldNumber,
                                                         kPins),
            wemb_proto::cap_of<v1::PinnedMessagesResult>(v1::PinnedMessagesResult::kOnlyMeFieldNumber,
                                                         kPinsOnlyMe)};
        auto result = capped_result(reply, caps);
        if (!result || !result->record.has_pinned_messages())
            return std::nullopt;
        const auto &answer = result->record.pinned_messages();
        std::vector<Pin> list;
        for (const auto &m : answer.messages())
            list.push_back(Pin{m.id(), pin_label(m), false});
        // Each id the server lists is looked up among the kept pins, by their ids in order.
        std::vector<std::pair<std::int64_t, std::size_t>> ids;
        for (std::size_t i = 0; i < list.size(); ++i)
            ids.emplace_back(list[i].id, i);
        std::sort(ids.begin(), ids.end());
        for (const auto id : answer.only_me())
            for (auto it = std::lower_bound(ids.begin(), ids.end(), std::pair{id, std::size_t{0}});
                 it != ids.end() && it->first == id; ++it)
                list[it->second].only_me = true;
        return list;
    };
    request(std::move(op),
            read_there(std::move(read), here<std::optional<std::vector<Pin>>>(
                                            [this, chat](std::optional<std::vector<Pin>> list) {
                                                if (!list || !pins || pins->chat != chat)
                                                    return;
                                                pins->list = std::move(*list);
                                                if (pins->shown >= pins->list.size())
                                                    pins->shown = 0;
                                                notify();
                                            })));
}

void Store::load_shared(std::int64_t chat, const std::string &category, bool more) {
    if (!core)
        return;
    if (!shared || shared->chat != chat || shared->category != category) {
        shared = Shared{{}, std::nullopt, category, chat, 0, false, false};
        if (more)
            return;
    } else if (more && (!shared->cursor || shared->loading)) {
        return;
    }
    const auto generation_asked = ++shared->generation;
    shared->loading = true;
    shared->failed = false;
    notify();
    v1::ClientFrame op;
    auto &r = *op.mutable_media();
    r.set_conversation_id(chat);
    r.set_category(category);
    if (more)
        r.set_cursor(*shared->cursor);
    request(std::move(op),
            read_there([](bridge::ChatResult<std::string> reply) { return shared_page(reply); },
                       here<std::optional<SharedPage>>(
                           [this, chat, category, generation_asked, more](std::optional<SharedPage> page) {
                               if (!shared || shared->chat != chat || shared->category != category ||
                                   shared->generation != generation_asked)
                                   return;
                               shared->loading = false;
                               if (!page) {
                                   shared->failed = true;
                                   notify();
                                   return;
                               }
                               if (!more)
                                   shared->items.clear();
                               // An item a later page brings again is kept once, where it came first.
                               std::unordered_set<std::int64_t> kept;
                               for (const auto &m : shared->items)
                                   kept.insert(m.id);
                               for (auto &m : page->items) {
                                   if (shared->items.size() == kSharedItems)
                                       break;
                                   if (kept.insert(m.id).second)
                                       shared->items.push_back(std::move(m));
                               }
                               shared->cursor = shared->items.size() < kSharedItems ? std::move(page->cursor)
                                                                                    : std::nullopt;
                               notify();
                           })));
}

void Store::load_preview(std::int64_t chat, bool again) {
    if (!core)
        return;
    const std::uint64_t generation = preview ? preview->generation + 1 : 1;
    if (again && preview && preview->chat == chat) {
        preview->generation = generation;
    } else {
        preview = Preview{{}, {}, {}, chat, generation};
        notify();
    }
    for (const auto &category : kPreviewCategories) {
        v1::ClientFrame op;
        op.mutable_media()->set_conversation_id(chat);
        op.mutable_media()->set_category(category);
        const std::size_t keep = category == "media" ? kPreviewMedia : 1;
        // Read where the answer arrives, as many items as the preview shows; none for a failed answer.
        auto read = [keep](bridge::ChatResult<std::string> reply) -> std::optional<std::vector<Message>> {
            auto page = shared_page(reply, keep);
            if (!page)
                return std::nullopt;
            return std::move(page->items);
        };
        request(std::move(op),
                read_there(
                    std::move(read),
                    here<std::optional<std::vector<Message>>>(
                        [this, chat, category, generation](std::optional<std::vector<Message>> result) {
                            if (!preview || preview->chat != chat || preview->generation != generation)
                                return;
                            // A failed answer to a second load keeps what the first one showed.
                            if (!result && std::find(preview->done.begin(), preview->done.end(), category) !=
                                               preview->done.end())
                                return;
                            std::vector<Message> taken = result ? std::move(*result) : std::vector<Message>{};
                            if (category == "media") {
                                preview->media = std::move(taken);
                            } else {
                                std::erase_if(preview->others,
                                              [&](const auto &other) { return other.first == category; });
                                if (!taken.empty())
                                    preview->others.emplace_back(category, std::move(taken.front()));
                            }
                            if (std::find(preview->done.begin(), preview->done.end(), category) ==
                                preview->done.end())
                                preview->done.push_back(category);
                            notify();
                        })));
    }
}

void Store::preview_chat_changed(std::int64_t chat, const std::string &event) {
    if (!preview || preview->chat != chat || (event != "message" && event != "edited") || preview_refresh)
        return;
    preview_refresh = std::make_unique<Task>();
    preview_refresh->after(*clock_, kSharedPreviewWait, [this, chat] {
        preview_refresh.reset();
        if (preview && preview->chat == chat)
            load_preview(chat, true);
    });
}

void Store::message_deleted(std::int64_t chat, std::int64_t message) {
    std::vector<std::string> keys;
    auto take_keys = [&](const Message &m) {
        if (m.id != message)
            return false;
        if (m.photo)
            keys.push_back(utf8(m.photo->id));
        if (m.file_card) {
            keys.push_back(utf8(m.file_card->id));
            if (m.file_card->picture)
                keys.push_back(utf8(*m.file_card->picture));
        }
        return true;
    };
    bool shown = false;
    if (lists.history_chat == chat)
        for (const auto &m : lists.messages)
            shown = take_keys(m) || shown;
    if (shared && shared->chat == chat)
        std::erase_if(shared->items, take_keys);
    if (preview && preview->chat == chat) {
        std::erase_if(preview->media, take_keys);
        std::erase_if(preview->others, [&](const auto &other) { return take_keys(other.second); });
    }
    if (thread && thread->chat == chat)
        std::erase_if(thread->messages, take_keys);
    for (auto *found : {&chat_search, &all_search})
        if (*found)
            std::erase_if((*found)->hits,
                          [&](const Hit &hit) { return hit.message == message && hit.chat == chat; });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::erase_if(keys, [](const std::string &key) { return key.empty(); });
    // A row still drawn would fetch its pictures again: they go with the row.
    auto &waiting = deleted_media[message];
    waiting.insert(waiting.end(), keys.begin(), keys.end());
    if (!shown)
        forget_deleted_media();
    notify();
}

void Store::forget_deleted_media() {
    std::vector<std::string> keys;
    for (auto it = deleted_media.begin(); it != deleted_media.end();) {
        const bool shown = std::any_of(lists.messages.begin(), lists.messages.end(),
                                       [&](const Message &m) { return m.id == it->first; });
        if (shown) {
            ++it;
            continue;
        }
        keys.insert(keys.end(), it->second.begin(), it->second.end());
        it = deleted_media.erase(it);
    }
    if (keys.empty())
        return;
    QStringList gone;
    for (const auto &key : keys) {
        forget_photo(key);
        if (full_photo && full_photo->id == key)
            close_full_photo();
        gone.push_back(qtext(key));
    }
    if (auto cache = media ? media->cache() : nullptr)
        QThreadPool::globalInstance()->start(wemb_base::handed([cache, keys] {
            for (const auto &key : keys)
                cache->remove(key);
        }));
    Q_EMIT media_gone(gone);
}

} // namespace wemb::store
