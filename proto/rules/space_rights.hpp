// The bits of a community rights mask. On the wire a mask is a signed 32-bit value; no right lies
// above bit 30, so every bit below widens to the client's 64-bit masks unchanged.
#pragma once

#include <cstdint>

namespace wemb_proto::rules::rights {

inline constexpr std::int32_t kSendMessages = 0x1;
inline constexpr std::int32_t kAttachFiles = 0x2;
inline constexpr std::int32_t kInvitePeople = 0x4;
inline constexpr std::int32_t kPinMessages = 0x8;
inline constexpr std::int32_t kManageChannels = 0x10;
inline constexpr std::int32_t kManageMessages = 0x20;
inline constexpr std::int32_t kKickBanTimeOut = 0x40;
inline constexpr std::int32_t kManageRoles = 0x80;
inline constexpr std::int32_t kManageVoice = 0x100;
inline constexpr std::int32_t kViewChannels = 0x200;
inline constexpr std::int32_t kAddReactions = 0x400;
inline constexpr std::int32_t kWriteInThreads = 0x800;
// Tested by the message view beside the administrator right; no editor offers it.
inline constexpr std::int32_t kStartThreads = 0x1000;
inline constexpr std::int32_t kMentionEveryone = 0x2000;
inline constexpr std::int32_t kJoinVoice = 0x4000;
inline constexpr std::int32_t kSpeak = 0x8000;
inline constexpr std::int32_t kCameraAndScreen = 0x10000;
inline constexpr std::int32_t kLaunchApps = 0x20000;
inline constexpr std::int32_t kEditCommunity = 0x40000;
inline constexpr std::int32_t kViewAuditLog = 0x80000;
// Every right in every channel; channel overrides do not apply to it.
inline constexpr std::int32_t kAdministrator = 0x40000000;

} // namespace wemb_proto::rules::rights
