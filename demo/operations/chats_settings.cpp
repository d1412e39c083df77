/*
 * Changes and reports the per-chat settings (read marks, pins, mutes, archive, drafts), the
 * folders and the account's own preferences, all held in the shared State. handle_settings
 * switches on the frame's case and either calls a helper or answers in place. Operations barred
 * for the saved chat go through one common check first, and every folder operation that succeeds
 * ends by returning the whole folder list. Checks come before changes, so a refused request leaves
 * the state as it was. Reading and deleting a chat also attach a change to their outcome, and
 * typing attaches a push.
 */
#include "demo/operations/message_family.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace wemb_demo::operations::chats {

Outcome handle_settings(State &state, v1::ClientFrame &operation);

namespace {

constexpr std::size_t kMaxFolders = 10;
// Measured with utf8::length after trimming, so a Cyrillic letter does not count as two.
constexpr std::size_t kMaxFolderName = 12;
constexpr std::size_t kMaxFolderChats = 100;
constexpr int kMaxColorQuestions = 200;
// Colours run from 0 to this value inclusive.
constexpr std::int32_t kLastColor = 6;

constexpr std::string_view kNotForSaved = "Это действие недоступно для Избранного.";
constexpr std::string_view kBadFolderName = "Название папки — от 1 до 12 символов.";
constexpr std::string_view kBadFolderSize = "В папке должно быть от 1 до 100 чатов.";
constexpr std::string_view kNoFolder = "Папка не найдена.";
constexpr std::string_view kTooManyFolders = "Можно создать не больше 10 папок.";
constexpr std::string_view kFoldersChanged = "Список папок изменился. Обновите его.";
constexpr std::string_view kNoColor = "Такого цвета нет.";

Outcome no_dialog() {
    return missing(std::string(kNoDialog));
}

// The newest stored message of a chat or section, by id.
std::optional<Id> newest(const State &state, Id chat) {
    std::optional<Id> last;
    for (const auto &m : state.messages)
        if (m.conversation_id() == chat && (!last || m.id() > *last))
            last = m.id();
    return last;
}

// Returns a pointer into the stored space, so writes through it change the state. It is null when
// the space is not in state.spaces or does not hold the section.
v1::SpaceSection *joined_section(State &state, Id space, Id section) {
    auto entry = state.spaces.find(space);
    if (entry == state.spaces.end())
        return nullptr;
    for (auto &s : *entry->second.space.mutable_sections())
        if (s.id() == section)
            return &s;
    return nullptr;
}

// Serves both the read and the read-all operations. An id that is neither a section nor a chat
// gets the same empty answer as a successful read.
Outcome read(State &state, Id chat, Id message, bool all) {
    if (const auto space = state.space_of_section(chat)) {
        // A section's mark only moves forward, and nothing is pushed for it.
        const Id target = all ? newest(state, chat).value_or(0) : message;
        if (auto *section = joined_section(state, *space, chat))
            section->set_read_id(std::max<Id>(section->has_read_id() ? section->read_id() : 0, target));
        return empty(v1::Response::kRead);
    }
    auto *c = state.find_conversation(chat);
    if (!c)
        return empty(v1::Response::kRead);
    // Message id 0 means the same as all for a chat: read up to the newest message. The target is
    // empty only if the chat has no stored messages; then the read mark stays untouched, but the
    // manual unread flag is still cleared.
    const std::optional<Id> target = !all && message != 0 ? std::optional<Id>(message) : newest(state, chat);
    c->set_marked_unread(false);
    if (target)
        c->set_read_id(std::max<Id>(c->has_read_id() ? c->read_id() : 0, *target));
    auto change = state.changed(std::string("read"), chat);
    change.set_reader_id(state.me);
    if (target)
        change.set_read_id(*target);
    state.refresh();
    return empty(v1::Response::kRead).changed(std::move(change));
}

// Sets the flag on the first conversation with this peer. The answer repeats the requested value
// whether or not such a conversation was found.
Outcome block(State &state, const v1::BlockRequest &request) {
    const std::string peer = std::to_string(request.user_id());
    for (auto &c : state.conversations)
        if (c.peer_id() == peer) {
            c.set_blocked(request.blocked());
            break;
        }
    v1::Response r;
    r.mutable_block()->set_blocked(request.blocked());
    return Outcome::of(std::move(r));
}

Outcome pin(State &state, const v1::PinRequest &request) {
    // A section is answered as a success, but nothing is stored for it.
    if (state.space_of_section(request.conversation_id()))
        return empty(v1::Response::kPin);
    auto *c = state.find_conversation(request.conversation_id());
    if (!c)
        return no_dialog();
    c->set_is_pinned(request.pinned());
    return empty(v1::Response::kPin);
}

Outcome mute(State &state, const v1::MuteRequest &request) {
    const Id id = request.conversation_id();
    // The id is tried as a community, then as a section, then as a chat, and the first match takes
    // the flag. Only an id that matches none of them is refused.
    if (auto entry = state.spaces.find(id); entry != state.spaces.end()) {
        entry->second.muted = request.muted();
    } else if (const auto space = state.space_of_section(id)) {
        if (auto *section = joined_section(state, *space, id))
            section->set_is_muted(request.muted());
    } else if (auto *c = state.find_conversation(id)) {
        c->set_is_muted(request.muted());
    } else {
        return no_dialog();
    }
    return empty(v1::Response::kMute);
}

// The chat that a list operation may change: found and not the saved chat.
std::variant<v1::Conversation *, Outcome> changeable(State &state, Id chat) {
    auto *c = state.find_conversation(chat);
    if (!c)
        return no_dialog();
    if (c->is_saved())
        return error(400, std::string(kNotForSaved));
    return c;
}

Outcome delete_conversation(State &state, const v1::DeleteConversationRequest &request) {
    const Id chat = request.conversation_id();
    auto found = changeable(state, chat);
    if (auto *refused = std::get_if<Outcome>(&found))
        return std::move(*refused);
    // Erasing takes an iterator, and passing end() would be undefined, so this step relies on the
    // check above having found the chat.
    const auto at = std::find_if(state.conversations.begin(), state.conversations.end(),
                                 [&](const v1::Conversation &c) { return c.id() == chat; });
    state.conversations.erase(at);
    std::erase_if(state.messages, [&](const v1::Message &m) { return m.conversation_id() == chat; });
    // Removes the chat from every folder, so that no folder keeps an id that save_folder would
    // refuse. A folder can end up empty here, as the minimum of one chat is checked only on
    // saving.
    for (auto &folder : state.folders) {
        auto *ids = folder.mutable_conversation_ids();
        ids->erase(std::remove(ids->begin(), ids->end(), chat), ids->end());
    }
    return empty(v1::Response::kDeleteConversation).changed(state.changed(std::nullopt, chat));
}

Outcome mark_unread(State &state, const v1::MarkUnreadRequest &request) {
    auto found = changeable(state, request.conversation_id());
    if (auto *refused = std::get_if<Outcome>(&found))
        return std::move(*refused);
    // Sets only the manual flag and leaves the read mark alone. Reading the chat clears the flag
    // again.
    std::get<v1::Conversation *>(found)->set_marked_unread(request.unread());
    v1::Response r;
    r.mutable_mark_unread()->set_marked_unread(request.unread());
    return Outcome::of(std::move(r));
}

Outcome archive(State &state, const v1::ArchiveRequest &request) {
    auto found = changeable(state, request.conversation_id());
    if (auto *refused = std::get_if<Outcome>(&found))
        return std::move(*refused);
    auto *c = std::get<v1::Conversation *>(found);
    c->set_is_archived(request.archived());
    // Archiving also unpins the chat. Taking it out of the archive does not bring the pin back.
    if (request.archived())
        c->set_is_pinned(false);
    v1::Response r;
    r.mutable_archive()->set_archived(request.archived());
    return Outcome::of(std::move(r));
}

// Every folder in stored order, as the result member `kind` of a FoldersResult.
Outcome folders(const State &state, v1::Response::ResultCase kind) {
    v1::Response r;
    // Points into r, so the folders must be added before r is moved into the outcome.
    v1::FoldersResult *result = nullptr;
    switch (kind) {
    case v1::Response::kSaveFolder:
        result = r.mutable_save_folder();
        break;
    case v1::Response::kDeleteFolder:
        result = r.mutable_delete_folder();
        break;
    case v1::Response::kReorderFolders:
        result = r.mutable_reorder_folders();
        break;
    default:
        result = r.mutable_folders();
        break;
    }
    for (const auto &folder : state.folders)
        *result->add_folders() = folder;
    return Outcome::of(std::move(r));
}

// Creates a folder when the request has no folder id, otherwise replaces the name, chats and
// filters of the existing one.
Outcome save_folder(State &state, const v1::SaveFolderRequest &request) {
    std::string name(wemb_base::trim(request.name()));
    const std::size_t length = wemb_base::utf8::length(name);
    if (length == 0 || length > kMaxFolderName)
        return error(400, std::string(kBadFolderName));

    // Duplicates are dropped before the size check and the first occurrence keeps its place: 101
    // ids with one repeated become 100 and pass.
    std::vector<Id> ids;
    std::unordered_set<Id> seen;
    for (const Id id : request.conversation_ids())
        if (seen.insert(id).second)
            ids.push_back(id);
    if (ids.empty() || ids.size() > kMaxFolderChats)
        return error(400, std::string(kBadFolderSize));
    // Every chat is checked before a folder is added or touched, so one unknown id refuses the
    // whole request.
    for (const Id id : ids)
        if (!state.find_conversation(id))
            return no_dialog();

    v1::Folder *folder = nullptr;
    if (request.has_folder_id()) {
        const auto at = std::find_if(state.folders.begin(), state.folders.end(),
                                     [&](const v1::Folder &f) { return f.id() == request.folder_id(); });
        if (at == state.folders.end())
            return missing(std::string(kNoFolder));
        folder = &*at;
    } else {
        // The limit applies only to new folders, so an existing one can still be edited when all
        // ten are in use.
        if (state.folders.size() >= kMaxFolders)
            return error(400, std::string(kTooManyFolders));
        // Adding may move the stored folders, so the pointer is taken from the new element and
        // used before the list changes again.
        folder = &state.folders.emplace_back();
        folder->set_id(state.next_id());
    }
    folder->set_name(std::move(name));
    // The new list replaces the old one. Without this the old chats would stay in front of the new
    // ones.
    folder->clear_conversation_ids();
    for (const Id id : ids)
        folder->add_conversation_ids(id);
    folder->set_exclude_muted(request.exclude_muted());
    folder->set_exclude_read(request.exclude_read());
    return folders(state, v1::Response::kSaveFolder);
}

Outcome delete_folder(State &state, const v1::DeleteFolderRequest &request) {
    // An id that matches no folder is not an error: the unchanged list is returned.
    std::erase_if(state.folders, [&](const v1::Folder &f) { return f.id() == request.folder_id(); });
    return folders(state, v1::Response::kDeleteFolder);
}

// Accepts only an order that names every stored folder once, so a client with an outdated list
// gets a conflict and nothing moves. For stored folders 1, 2, 3 the ids 3, 1, 2 give positions 0,
// 1, 2 and that new order.
Outcome reorder_folders(State &state, const v1::ReorderFoldersRequest &request) {
    const auto changed = error(409, std::string(kFoldersChanged));
    if (static_cast<std::size_t>(request.ids_size()) != state.folders.size())
        return changed;
    std::unordered_map<Id, int> position;
    // A repeated id keeps its first position. For stored folders 1, 2, 3 the ids 1, 1, 2 pass the
    // count check but leave 3 without a position, so the loop below refuses them.
    for (int i = 0; i < request.ids_size(); ++i)
        position.try_emplace(request.ids(i), i);
    for (const auto &folder : state.folders)
        if (!position.contains(folder.id()))
            return changed;
    // The loop above has found a position for each folder, so at() cannot throw during the sort.
    std::stable_sort(
        state.folders.begin(), state.folders.end(),
        [&](const v1::Folder &a, const v1::Folder &b) { return position.at(a.id()) < position.at(b.id()); });
    return folders(state, v1::Response::kReorderFolders);
}

// Now in seconds with a fraction. Under a fixed clock the fraction follows the change counter, so
// that successive drafts stay ordered while the clock stands still.
double draft_time(const State &state) {
    if (state.clock)
        return static_cast<double>(*state.clock) + static_cast<double>(state.seq % 1000) / 1000.0;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    const auto ticks =
        std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (ticks < 0)
        return 0;
    // Whole seconds and the remainder are converted apart, because a present-day count of 100 ns
    // ticks is too large for a double to hold exactly. 15,000,000 ticks give 1 + 0.5 = 1.5.
    return static_cast<double>(ticks / 10'000'000) + static_cast<double>(ticks % 10'000'000) / 1e7;
}

Outcome save_draft(State &state, const v1::SaveDraftRequest &request) {
    const double now = draft_time(state);
    auto *c = state.find_conversation(request.conversation_id());
    if (!c)
        return no_dialog();
    std::optional<std::string> draft;
    // Text of nothing but whitespace counts as no draft and clears the stored one. Any other text
    // is kept as sent, with its outer spaces.
    if (!wemb_base::trim(request.text()).empty())
        draft = request.text();
    // Saving the same text again, or clearing a draft that is not there, keeps the old time. A
    // real change, clearing included, stamps a new one.
    const bool same = draft ? c->has_draft() && c->draft() == *draft : !c->has_draft();
    if (!same) {
        if (draft)
            c->set_draft(*draft);
        else
            c->clear_draft();
        c->set_draft_at(now);
    }
    v1::Response r;
    // Zero tells the client that this chat has no recorded draft time.
    r.mutable_save_draft()->set_draft_at(c->has_draft_at() ? c->draft_at() : 0);
    return Outcome::of(std::move(r));
}

Outcome typing(State &state, const v1::TypingRequest &request) {
    auto outcome = empty(v1::Response::kTyping);
    // Only the start of typing is pushed. A request with typing set to false gets the plain answer
    // and no push. The conversation id is passed on without a lookup.
    if (request.typing()) {
        v1::Typing push;
        push.set_conversation_id(request.conversation_id());
        push.set_user_id(state.me);
        push.set_typing(true);
        outcome.typing.push_back(std::move(push));
    }
    return outcome;
}

Outcome profile_color(State &state, const v1::ProfileColorRequest &request) {
    if (request.has_color()) {
        if (request.color() < 0 || request.color() > kLastColor)
            return error(400, std::string(kNoColor));
        state.profile_colors[state.me] = request.color();
    } else {
        // A request without a colour removes the stored entry, and the answer then has no colour
        // either.
        state.profile_colors.erase(state.me);
    }
    v1::Response r;
    auto *result = r.mutable_profile_color();
    if (request.has_color())
        result->set_color(request.color());
    return Outcome::of(std::move(r));
}

Outcome profile_colors(const State &state, const v1::ProfileColorsRequest &request) {
    v1::Response r;
    auto *result = r.mutable_profile_colors();
    // Ids beyond the first 200 are ignored, not refused.
    const int asked = std::min(request.user_ids_size(), kMaxColorQuestions);
    for (int i = 0; i < asked; ++i) {
        const Id user = request.user_ids(i);
        // Users without a stored colour are left out, so the answer can be shorter than the
        // question and must be matched by user id, not by position.
        if (auto it = state.profile_colors.find(user); it != state.profile_colors.end()) {
            auto *color = result->add_colors();
            color->set_user_id(user);
            color->set_color(it->second);
        }
    }
    return Outcome::of(std::move(r));
}

} // namespace

// Takes the operations that handle did not recognise, so its default case is the last stop for a
// frame. Each preference case stores the new value first and then builds its answer from the
// state, not from the request.
Outcome handle_settings(State &state, v1::ClientFrame &operation) {
    using Op = v1::ClientFrame::OpCase;
    switch (operation.op_case()) {
    case Op::kRead:
        return read(state, operation.read().conversation_id(), operation.read().message_id(), false);
    case Op::kReadAll:
        return read(state, operation.read_all().conversation_id(), 0, true);
    case Op::kBlock:
        return block(state, operation.block());
    case Op::kPin:
        return pin(state, operation.pin());
    case Op::kMute:
        return mute(state, operation.mute());
    case Op::kDeleteConversation:
        return delete_conversation(state, operation.delete_conversation());
    case Op::kMarkUnread:
        return mark_unread(state, operation.mark_unread());
    case Op::kArchive:
        return archive(state, operation.archive());
    case Op::kFolders:
        return folders(state, v1::Response::kFolders);
    case Op::kSaveFolder:
        return save_folder(state, operation.save_folder());
    case Op::kDeleteFolder:
        return delete_folder(state, operation.delete_folder());
    case Op::kReorderFolders:
        return reorder_folders(state, operation.reorder_folders());
    case Op::kSaveDraft:
        return save_draft(state, operation.save_draft());
    case Op::kTyping:
        return typing(state, operation.typing());
    case Op::kPresenceVisibility: {
        state.presence_visible = operation.presence_visibility().visible();
        v1::Response r;
        // Read back through privacy after the store above. In the opposite order the answer would
        // show the previous setting.
        r.mutable_presence_visibility()->set_visible(privacy(state).presence_visible);
        return Outcome::of(std::move(r));
    }
    case Op::kNameVisibility: {
        state.name_hidden = operation.name_visibility().hidden();
        v1::Response r;
        r.mutable_name_visibility()->set_name_hidden(privacy(state).name_hidden);
        return Outcome::of(std::move(r));
    }
    case Op::kGroupPrivacy: {
        state.group_privacy = operation.group_privacy().value();
        v1::Response r;
        r.mutable_group_privacy()->set_group_privacy(state.group_privacy);
        return Outcome::of(std::move(r));
    }
    case Op::kMessagePrivacy: {
        state.message_privacy = operation.message_privacy().value();
        v1::Response r;
        r.mutable_message_privacy()->set_message_privacy(privacy(state).message_privacy);
        return Outcome::of(std::move(r));
    }
    // Push registration, its removal, reports and activity are only acknowledged: these cases
    // change nothing in the state.
    case Op::kRegisterPush:
        return empty(v1::Response::kRegisterPush);
    case Op::kUnregisterPush:
        return empty(v1::Response::kUnregisterPush);
    case Op::kReport: {
        v1::Response r;
        r.mutable_report()->set_reported(true);
        return Outcome::of(std::move(r));
    }
    case Op::kActivitySet:
        return empty(v1::Response::kActivitySet);
    case Op::kProfileColor:
        return profile_color(state, operation.profile_color());
    case Op::kProfileColors:
        return profile_colors(state, operation.profile_colors());
    default:
        // Not an operation of this family.
        return error(400, std::string(kNotOffered));
    }
}

} // namespace wemb_demo::operations::chats
