#include "base/text.hpp"
#include "demo/assets.hpp"
#include "demo/operations/links.hpp"
#include "demo/operations/message_send.hpp"
#include "proto/rules/common.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <expected>
#include <limits>
#include <string>
#include <unordered_map>

namespace wemb_demo::operations::messages {

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kStartLimit = 64;
constexpr std::size_t kMinOptions = 2;
constexpr std::size_t kMaxOptions = 10;
constexpr std::string_view kBuiltInSet = "brask";

// The built-in sticker set as the program keeps it, one sticker a line.
constexpr std::string_view kBuiltInStickers = R"({"set": "brask", "title": "Wemb", "stickers": [
{"name": "hello", "emoji": "👋", "title": "Привет"},
{"name": "thanks", "emoji": "🙏", "title": "Спасибо"},
{"name": "laugh", "emoji": "😂", "title": "Ха-ха"},
{"name": "done", "emoji": "✅", "title": "Готово"},
{"name": "hooray", "emoji": "🎉", "title": "Ура"},
{"name": "sad", "emoji": "😢", "title": "Грущу"},
{"name": "waiting", "emoji": "⏳", "title": "Жду"},
{"name": "confused", "emoji": "🤔", "title": "Не понял"},
{"name": "tired", "emoji": "😴", "title": "Устал"},
{"name": "running-late", "emoji": "🏃", "title": "Бегу"},
{"name": "in-class", "emoji": "📚", "title": "На паре"},
{"name": "hug", "emoji": "🤗", "title": "Обнимаю"},
{"name": "bye", "emoji": "\u270C\uFE0F", "title": "Пока"}
]})";

// The emoji of the built-in stickers by exact name, read from the stored text once.
const std::unordered_map<std::string, std::string> &built_in_emoji() {
    static const auto table = [] {
        std::unordered_map<std::string, std::string> emoji;
        const auto json = nlohmann::json::parse(kBuiltInStickers, nullptr, /*allow_exceptions=*/false);
        if (!json.is_object())
            return emoji;
        const auto list = json.find("stickers");
        if (list == json.end() || !list->is_array())
            return emoji;
        for (const auto &sticker : *list) {
            if (!sticker.is_object())
                continue;
            const auto name = sticker.find("name");
            const auto glyph = sticker.find("emoji");
            if (name != sticker.end() && name->is_string() && glyph != sticker.end() && glyph->is_string())
                emoji.emplace(name->get<std::string>(), glyph->get<std::string>());
        }
        return emoji;
    }();
    return table;
}

std::expected<v1::StickerRef, Outcome> resolve_sticker(const State &state, const v1::StickerRef &wanted) {
    v1::StickerRef ref;
    ref.set_set(wanted.set());
    ref.set_name(wanted.name());
    if (wanted.set() == kBuiltInSet) {
        const auto &table = built_in_emoji();
        if (auto it = table.find(wanted.name()); it != table.end()) {
            ref.set_emoji(it->second);
            return ref;
        }
    } else if (auto made = stickers::made(wanted.set(), wanted.name())) {
        ref.set_emoji(made->emoji);
        ref.set_file(made->file);
        return ref;
    }
    for (const auto &set : state.sticker_sets) {
        if (set.set() != wanted.set())
            continue;
        for (const auto &item : set.stickers()) {
            if (item.id() != wanted.name())
                continue;
            ref.set_emoji(item.emoji().empty() ? std::string() : item.emoji(0));
            ref.set_file(item.file());
            return ref;
        }
    }
    return std::unexpected(error(400, "Такого стикера нет."));
}

bool valid_start(std::string_view start) {
    return start.size() <= kStartLimit && std::all_of(start.begin(), start.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
           });
}

// The moment a draft was cleared, with a fraction: from seq under the fixed clock (reproducible),
// else from the system time.
double draft_moment(const State &state) {
    if (state.clock)
        return static_cast<double>(*state.clock) + static_cast<double>(state.seq % 1000) / 1000.0;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

enum class ThreadStep { None, Follow, Create };

// Everything a send needs, found and checked before the world is touched.
struct Plan {
    v1::Conversation *conversation = nullptr;
    std::optional<Id> space;
    std::optional<v1::Message> forwarded;
    const MediaObject *photo = nullptr;
    const MediaObject *media = nullptr;
    std::optional<v1::StickerRef> sticker;
    ThreadStep thread = ThreadStep::None;
    Id thread_author = 0;
    std::optional<v1::ReplyPreview> reply_preview;
    std::string app_title;
};

std::expected<Plan, Outcome> check(State &state, const v1::SendRequest &request) {
    Plan plan;
    const Id chat = request.conversation_id();
    plan.conversation = state.find_conversation(chat);
    plan.space = state.space_of_section(chat);
    if (!plan.conversation && !plan.space)
        return std::unexpected(missing(std::string(kNoChat)));

    if (!plan.conversation && plan.space) {
        // A community known only among the public ones is not checked: its rules are not ours to read.
        if (auto it = state.spaces.find(*plan.space); it != state.spaces.end()) {
            const auto &space = it->second.space;
            // Rules of white space alone are no rules.
            const bool has_rules = space.has_rules() && !wemb_base::trim(space.rules()).empty();
            if (has_rules && !space.rules_accepted() && space.owner_id() != state.me)
                return std::unexpected(error(403, "Сначала примите правила сообщества."));
        }
    }

    if (request.has_forward_message_id())
        if (const auto *source = state.find_message(request.forward_message_id()))
            plan.forwarded = *source;

    if (request.has_photo_upload_id() && !(plan.photo = state.media(request.photo_upload_id())))
        return std::unexpected(error(400, "Вложение не загружено."));
    if (request.has_media_upload_id() && !(plan.media = state.media(request.media_upload_id())))
        return std::unexpected(error(400, "Вложение не загружено."));

    const bool carries = !wemb_base::trim(request.text()).empty() || plan.forwarded || plan.photo ||
                         plan.media || request.has_poll() || request.has_app() || request.has_sticker();
    if (!carries)
        return std::unexpected(error(400, std::string(kEmptyMessage)));

    if (request.has_sticker()) {
        auto sticker = resolve_sticker(state, request.sticker());
        if (!sticker)
            return std::unexpected(std::move(sticker.error()));
        plan.sticker = std::move(*sticker);
    }

    if (request.has_thread_id()) {
        const Id root = request.thread_id();
        if (auto it = state.threads.find(root); it != state.threads.end()) {
            if (it->second.conversation_id != chat)
                return std::unexpected(missing("Ветка не найдена."));
            if (it->second.locked)
                return std::unexpected(error(403, "Ветка закрыта."));
            plan.thread = ThreadStep::Follow;
        } else {
            // Comments open on a post of this chat only: a thread never belongs to another chat
            // than its root.
            const auto *post = state.find_message(root);
            if (!post || post->conversation_id() != chat || !state.commented(root))
                return std::unexpected(missing("Ветка не найдена."));
            plan.thread = ThreadStep::Create;
            plan.thread_author = post->sender_id();
        }
    }

    if (request.has_reply_to_id()) {
        const auto *replied = state.find_message(request.reply_to_id());
        if (!replied)
            return std::unexpected(missing(std::string(kNoMessage)));
        v1::ReplyPreview preview;
        preview.set_id(request.reply_to_id());
        preview.set_sender_name(state.name_of(replied->sender_id()));
        auto across = [&] {
            if (!request.has_reply_to_conversation_id())
                return;
            preview.set_conversation_id(request.reply_to_conversation_id());
            if (auto name = chat_name(state, request.reply_to_conversation_id()))
                preview.set_conversation_name(*name);
        };
        if (request.has_quote()) {
            const std::string &source = !replied->text().empty() ? replied->text() : replied->forward_text();
            const auto &quote = request.quote();
            if (quote.text().empty() || source.find(quote.text()) == std::string::npos)
                return std::unexpected(error(400, "Цитата не найдена в сообщении."));
            preview.set_text(quote.text());
            preview.set_quote(true);
            if (quote.has_offset())
                preview.set_quote_offset(quote.offset());
            across();
            plan.reply_preview = std::move(preview);
        } else if (request.has_reply_to_conversation_id()) {
            preview.set_text(state.preview_text(*replied));
            across();
            plan.reply_preview = std::move(preview);
        }
    }

    if (request.has_poll()) {
        if (!state.groups.contains(chat))
            return std::unexpected(error(400, "Опросы — только в группах."));
        const auto options = static_cast<std::size_t>(request.poll().options_size());
        if (wemb_base::trim(request.poll().question()).empty() || options < kMinOptions ||
            options > kMaxOptions)
            return std::unexpected(error(400, "Нужны вопрос и от 2 до 10 вариантов."));
    }

    if (request.has_app()) {
        auto app = state.apps.find(request.app().id());
        if (app == state.apps.end())
            return std::unexpected(missing("Приложение не открывается."));
        if (request.app().has_start() && !valid_start(request.app().start()))
            return std::unexpected(error(400, "start_param: до 64 символов из латиницы, цифр, _ и -."));
        plan.app_title = app->second;
    }

    if (request.has_reply_to_story()) {
        const bool author =
            plan.conversation && !state.groups.contains(chat) &&
            plan.conversation->peer_id() == std::to_string(request.reply_to_story().user_id());
        if (!author)
            return std::unexpected(error(400, "Ответ на историю отправляется её автору."));
    }
    return plan;
}

v1::Poll make_poll(State &state, const v1::PollInput &input) {
    v1::Poll poll;
    poll.set_id(state.next_poll_id++);
    poll.set_question(std::string(wemb_base::trim(input.question())));
    poll.set_anonymous(!input.public_voters());
    poll.set_multiple(input.multiple());
    poll.set_quiz(input.quiz());
    if (input.has_explanation())
        poll.set_explanation(input.explanation());
    poll.set_total_voters(0);
    poll.set_closed(false);
    if (input.closes_at() != 0)
        poll.set_closes_at(input.closes_at());
    for (const auto &text : input.options()) {
        auto *option = poll.add_options();
        option->set_text(text);
    }
    state::PollState stored;
    stored.poll = poll;
    // Only a quiz has a right answer; an ordinary poll's unset index reads as 0.
    if (input.quiz() && input.correct_option() >= 0)
        stored.correct = input.correct_option();
    stored.creator = state.me;
    state.polls[poll.id()] = std::move(stored);
    return poll;
}

} // namespace

v1::Message new_message(State &state, Id chat) {
    v1::Message m;
    m.set_id(state.next_id());
    m.set_conversation_id(chat);
    m.set_sender_id(state.me);
    m.set_created_at(state.now());
    return m;
}

void copy_forwarded(const State &state, v1::Message &message, const v1::Message &source) {
    message.set_forward_sender_name(source.has_forward_sender_name() ? source.forward_sender_name()
                                                                     : state.name_of(source.sender_id()));
    if (source.has_forward_text()) {
        message.set_forward_text(source.forward_text());
        *message.mutable_forward_entities() = source.forward_entities();
    } else {
        message.set_forward_text(source.text());
        *message.mutable_forward_entities() = source.entities();
    }
    if (source.has_photo_id())
        message.set_photo_id(source.photo_id());
    if (source.has_photo())
        *message.mutable_photo() = source.photo();
    if (source.has_media())
        *message.mutable_media() = source.media();
    if (source.has_app())
        *message.mutable_app() = source.app();
    if (source.has_sticker())
        *message.mutable_sticker() = source.sticker();
}

void attach_photo(v1::Message &message, std::string_view upload_id, const MediaObject &upload) {
    message.set_photo_id(wemb_proto::rules::unicode_lower(upload_id));
    *message.mutable_photo() = attachment_metadata(upload);
}

v1::Message publish(State &state, Outcome &outcome, v1::Message message) {
    auto shown = state.enriched(state.append(std::move(message)));
    outcome.changed(state.changed(std::string("message"), shown.conversation_id(), &shown));
    return shown;
}

Outcome send(State &state, v1::SendRequest request) {
    if (request.client_message_id().empty())
        return error(400, std::string(kEmptyMessage));
    if (auto it = state.client_ids.find(request.client_message_id()); it != state.client_ids.end()) {
        const auto *sent = state.find_message(it->second);
        if (!sent)
            return missing("Сообщение уже удалено.");
        v1::Response r;
        *r.mutable_send()->mutable_message() = state.enriched(*sent);
        return Outcome::of(std::move(r));
    }

    // Every check runs first: a refused send leaves the draft, the threads and the counters as they were.
    auto checked = check(state, request);
    if (!checked)
        return std::move(checked.error());
    Plan plan = std::move(*checked);
    const Id chat = request.conversation_id();

    if (plan.conversation && plan.conversation->has_draft()) {
        plan.conversation->clear_draft();
        plan.conversation->set_draft_at(draft_moment(state));
    }

    if (plan.thread != ThreadStep::None) {
        auto &thread = state.threads[request.thread_id()];
        if (plan.thread == ThreadStep::Create)
            thread = state::ThreadState{"Комментарии",      {}, std::nullopt, chat,
                                        plan.thread_author, 0,  false,        false};
        thread.archived = false;
        thread.followers.insert(state.me);
    }

    v1::Message m = new_message(state, chat);
    m.set_text(request.text());
    m.set_client_message_id(request.client_message_id());
    *m.mutable_mentions() = request.mentions();
    *m.mutable_entities() = request.entities();
    if (request.has_reply_to_id())
        m.set_reply_to_id(request.reply_to_id());
    if (request.has_thread_id())
        m.set_thread_id(request.thread_id());
    if (plan.reply_preview)
        *m.mutable_reply_preview() = std::move(*plan.reply_preview);
    if (plan.forwarded)
        copy_forwarded(state, m, *plan.forwarded);
    if (plan.sticker) {
        m.set_text(plan.sticker->emoji());
        *m.mutable_sticker() = std::move(*plan.sticker);
    }
    if (plan.photo)
        attach_photo(m, request.photo_upload_id(), *plan.photo);
    if (plan.media) {
        const auto &upload = *plan.media;
        const bool round = upload.kind == "video_circle";
        auto *media = m.mutable_media();
        media->set_id(wemb_proto::rules::unicode_lower(request.media_upload_id()));
        media->set_kind(round ? "video" : upload.kind);
        if (upload.name)
            media->set_name(*upload.name);
        media->set_size(recorded_size(upload));
        if (round)
            media->set_round(true);
        *media->mutable_metadata() = attachment_metadata(upload);
        if (round || upload.kind == "voice")
            m.set_listened(false);
    }
    if (!m.has_photo_id() && !m.has_media() && !m.has_sticker() && !request.no_link_preview()) {
        auto link = request.has_link_preview() ? std::optional<std::string>(request.link_preview())
                                               : first_link(m.text());
        if (link)
            *m.mutable_link_preview() = link_card(*link);
    }
    if (request.has_poll()) {
        *m.mutable_poll() = make_poll(state, request.poll());
        m.set_text(m.poll().question());
    }
    if (request.has_app()) {
        auto *app = m.mutable_app();
        app->set_id(request.app().id());
        app->set_name(plan.app_title);
        if (request.app().has_start())
            app->set_start(request.app().start());
        m.set_text(plan.app_title);
    }
    if (request.has_reply_to_story()) {
        auto *story = m.mutable_story();
        story->set_user_id(request.reply_to_story().user_id());
        story->set_story_id(request.reply_to_story().story_id());
        story->set_kind("reply");
    }
    if (plan.conversation && plan.conversation->has_auto_delete())
        m.set_expires_at(static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t{m.created_at()} + plan.conversation->auto_delete(), kU32Max)));

    Outcome outcome;
    auto shown = publish(state, outcome, std::move(m));
    const Id id = shown.id();
    v1::Response r;
    *r.mutable_send()->mutable_message() = std::move(shown);
    outcome.response = std::move(r);

    // The conversation pointer is still good: appending refreshes entries but never adds or removes one.
    if (plan.conversation && !plan.conversation->has_kind() && !plan.conversation->is_saved())
        outcome.effects.push_back(Effect{Effect::Read{chat, id}});
    if (state.reply_rules.contains(chat))
        outcome.effects.push_back(Effect{Effect::Reply{chat, id}});
    if (plan.space)
        outcome.effects.push_back(
            Effect{Effect::SpaceReply{*plan.space, chat, request.has_thread_id() ? request.thread_id() : 0}});
    return outcome;
}

} // namespace wemb_demo::operations::messages
