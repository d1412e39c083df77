// Personal chat folders: building saves and reorders, and which chats a folder shows.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "proto/records.hpp"
#include "proto/rules/common.hpp"

namespace wemb_proto::rules::folders {

constexpr std::size_t kMaxFolders = 10;
constexpr std::size_t kMaxChats = 100;
constexpr std::size_t kMaxNameChars = 12;

// A save: the name trimmed to 1 to 12 characters, the chats counted once each at their first place,
// 1 to 100 of them; a new folder (no `folder_id`) only while the user has fewer than 10.
std::expected<v1::SaveFolderRequest, RuleError>
save_folder(const v1::FoldersResult &current, std::optional<std::int64_t> folder_id, std::string_view name,
            std::span<const std::int64_t> chats, bool exclude_muted, bool exclude_read);

// A reorder names each current folder exactly once.
std::expected<v1::ReorderFoldersRequest, RuleError> reorder(const v1::FoldersResult &current,
                                                            std::span<const std::int64_t> ids);

// The chats that `folder` shows, in the folder's order, among `chats`: chats not in the list are left
// out, muted ones with `exclude_muted`, and read ones (no unread messages and no unread mark) with
// `exclude_read`.
std::vector<const v1::Conversation *> folder_view(const v1::Folder &folder,
                                                  std::span<const v1::Conversation> chats);

} // namespace wemb_proto::rules::folders
