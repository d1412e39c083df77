/*
 * Builds checked folder requests from the user's input and picks the chats a folder shows. Saving
 * and reordering are judged against the folder list passed in as current, so their answer is only
 * as fresh as that list. The first broken rule ends the work with a RuleError, and a request is
 * returned only when every check has passed. Nothing is stored or sent here.
 */
#include "proto/rules/folders.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace wemb_proto::rules::folders {

namespace {
std::unexpected<RuleError> refuse(std::string text) {
    return std::unexpected(RuleError{std::move(text)});
}
} // namespace

std::expected<v1::SaveFolderRequest, RuleError>
save_folder(const v1::FoldersResult &current, std::optional<std::int64_t> folder_id, std::string_view name,
            std::span<const std::int64_t> chats, bool exclude_muted, bool exclude_read) {
    v1::SaveFolderRequest request;
    request.set_name(std::string(wemb_base::trim(name)));
    // Measured after the trim, so outer white space does not use up the 12 characters.
    const std::size_t chars = wemb_base::utf8::length(request.name());
    if (chars < 1 || chars > kMaxNameChars) {
        return refuse("a folder's name takes 1 to 12 characters");
    }
    std::unordered_set<std::int64_t> seen;
    for (const std::int64_t id : chats) {
        // insert reports false for an id already seen, so {7, 9, 7} is sent as 7, 9.
        if (seen.insert(id).second) {
            request.add_conversation_ids(id);
        }
    }
    // The limit applies to the distinct chats: 101 ids with one repeated still pass as 100.
    if (request.conversation_ids().empty() || request.conversation_ids_size() > static_cast<int>(kMaxChats)) {
        return refuse("a folder holds 1 to 100 chats");
    }
    if (folder_id) {
        const bool known = std::any_of(current.folders().begin(), current.folders().end(),
                                       [&](const v1::Folder &f) { return f.id() == *folder_id; });
        if (!known) {
            return refuse("no such folder");
        }
        request.set_folder_id(*folder_id);
    } else if (static_cast<std::size_t>(current.folders_size()) >= kMaxFolders) {
        // Only a new folder gets here, so a user who already has 10 can still edit one of them.
        return refuse("at most 10 folders");
    }
    request.set_exclude_muted(exclude_muted);
    request.set_exclude_read(exclude_read);
    return request;
}

std::expected<v1::ReorderFoldersRequest, RuleError> reorder(const v1::FoldersResult &current,
                                                            std::span<const std::int64_t> ids) {
    std::unordered_set<std::int64_t> existing;
    for (const auto &folder : current.folders()) {
        existing.insert(folder.id());
    }
    std::unordered_set<std::int64_t> named;
    for (const std::int64_t id : ids) {
        // An unknown id is refused before it reaches named, which therefore stays a subset of
        // existing.
        if (!existing.contains(id) || !named.insert(id).second) {
            return refuse("a new order names each folder once");
        }
    }
    // Given that subset, equal sizes mean equal sets. With folders 1, 2 and 3, the order 3, 1
    // gives 2 against 3 and is refused.
    if (named.size() != existing.size()) {
        return refuse("a new order names each folder once");
    }
    v1::ReorderFoldersRequest request;
    for (const std::int64_t id : ids) {
        request.add_ids(id);
    }
    return request;
}

std::vector<const v1::Conversation *> folder_view(const v1::Folder &folder,
                                                  std::span<const v1::Conversation> chats) {
    // Maps ids to the caller's own records, so the pointers returned are valid only as long as the
    // storage behind chats.
    std::unordered_map<std::int64_t, const v1::Conversation *> by_id;
    for (const auto &chat : chats) {
        by_id.emplace(chat.id(), &chat);
    }
    std::vector<const v1::Conversation *> out;
    std::unordered_set<std::int64_t> shown;
    for (const std::int64_t id : folder.conversation_ids()) {
        const auto it = by_id.find(id);
        // A chat the folder names twice is shown once, at its first place.
        if (it == by_id.end() || !shown.insert(id).second) {
            continue;
        }
        const v1::Conversation &chat = *it->second;
        if (folder.exclude_muted() && chat.is_muted()) {
            continue;
        }
        // A chat marked unread stays visible even when its unread count is 0.
        if (folder.exclude_read() && chat.unread() <= 0 && !chat.marked_unread()) {
            continue;
        }
        out.push_back(&chat);
    }
    return out;
}

} // namespace wemb_proto::rules::folders
