#pragma once

// Fixed addresses and names of the demo world.

#include <string_view>

namespace wemb_demo::settings {

// The product's web site; its events page is the site followed by "/events".
inline constexpr std::string_view kWebSite = "https://wemb.app";
inline constexpr std::string_view kWebHost = "wemb.app";
// The product's short links: "<kShortLinks>/join/<code>" and "<kShortLinks>/c/<public name>".
inline constexpr std::string_view kShortLinks = "https://wemb.me";
// Web domains that the link card recognises.
inline constexpr std::string_view kProductDomain = "wemb.app";    // 8 bytes
inline constexpr std::string_view kMakerDomain = "wemb.team";     // 9 bytes
inline constexpr std::string_view kUniversityDomain = "tulm.edu"; // 8 bytes
inline constexpr std::string_view kUniversityName = "Тессарский университет Ульморы";

// The demo ticket, the resume-key prefix and the chat address that no resolver can reach.
inline constexpr std::string_view kDemoTicket = "sandbox";
inline constexpr std::string_view kResumePrefix = "demo-resume-";
inline constexpr std::string_view kChatAddress = "wss://chat.demo.invalid/ws/chat";

// The account's own display name, as the demo world names it everywhere.
inline constexpr std::string_view kMyName = "Демьян";

// The demo mini-app.
inline constexpr std::string_view kAppId = "05XO7sDAiw7QxbUoYSx87A";
inline constexpr std::string_view kAppTitle = "Vuvurari";

} // namespace wemb_demo::settings
