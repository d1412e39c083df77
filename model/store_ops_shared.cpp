// The pinned bar's follower of the open chat, a chat's shared media page by page, the shared-items
// preview of a chat's page, and a deleted message leaving them and the caches.
#include "model/store_ops_detail.hpp"

#include "base/handed.hpp"

#include <QThreadPool>

namespace wemb::store {

namespace {
const std::array<std::string, 4> kPreviewCategories = {"media", "files", "voice", "links"};
constexpr std::size_t kPreviewMedia = 4;
// A burst of changes (an album, a send and its echo) asks for the preview once.
constexpr auto kPreviewWait = std::chrono::milliseconds(400);
} // namespace

QString pin_label(const v1::Message &m) {
    if (!m.text().empty())
        return qtext(m.text());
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
    request(std::move(op), here<bridge::ChatResult<std::string>>([this, chat](auto reply) {
                auto result = result_or_none(reply);
                if (!result || !result->has_pinned_messages() || !pins || pins->chat != chat)
                    return;
                const auto &answer = result->pinned_messages();
                std::vector<Pin> list;
                for (const auto &m : answer.messages()) {
                    const bool only_me = std::find(answer.only_me().begin(), answer.only_me().end(),
                                                   m.id()) != answer.only_me().end();
                    list.push_back(Pin{m.id(), pin_label(m), only_me});
                }
                pins->list = std::move(list);
                if (pins->shown >= pins->list.size())
                    pins->shown = 0;
                notify();
            }));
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
            here<bridge::ChatResult<std::string>>([this, chat, category, generation_asked, more](auto reply) {
                if (!shared || shared->chat != chat || shared->category != category ||
                    shared->generation != generation_asked)
                    return;
                shared->loading = false;
                auto result = result_or_none(reply);
                if (!result || !result->has_media()) {
                    shared->failed = true;
                    notify();
                    return;
                }
                if (!more)
                    shared->items.clear();
                for (auto &m : converted(result->media().messages()))
                    shared->items.push_back(std::move(m));
                shared->cursor = result->media().has_next_cursor()
                                     ? std::optional(result->media().next_cursor())
                                     : std::nullopt;
                notify();
            }));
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
        request(
            std::move(op),
            here<bridge::ChatResult<std::string>>([this, chat, category, generation](auto reply) {
                if (!preview || preview->chat != chat || preview->generation != generation)
                    return;
                auto result = result_or_none(reply);
                std::vector<Message> taken;
                if (result && result->has_media())
                    taken = converted(result->media().messages(), category == "media" ? kPreviewMedia : 1);
                // A failed answer to a second load keeps what the first one showed.
                if (!result &&
                    std::find(preview->done.begin(), preview->done.end(), category) != preview->done.end())
                    return;
                if (category == "media") {
                    preview->media = std::move(taken);
                } else {
                    std::erase_if(preview->others,
                                  [&](const auto &other) { return other.first == category; });
                    if (!taken.empty())
                        preview->others.emplace_back(category, std::move(taken.front()));
                }
                if (std::find(preview->done.begin(), preview->done.end(), category) == preview->done.end())
                    preview->done.push_back(category);
                notify();
            }));
    }
}

void Store::preview_chat_changed(std::int64_t chat, const std::string &event) {
    if (!preview || preview->chat != chat || (event != "message" && event != "edited") || preview_refresh)
        return;
    preview_refresh = std::make_unique<Task>();
    preview_refresh->after(*clock_, kPreviewWait, [this, chat] {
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
