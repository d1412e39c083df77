// The rights of a group in the order the administration views show them, the slow-mode and auto-delete
// presets, and the rules of who may grant what. Pure functions; the dialogs' entities read them.
#pragma once

#include "model/rows.hpp"
#include "proto/records.hpp"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::group_admin {

namespace v1 = wemb_proto::v1;

struct Right {
    const char *label;
    std::int32_t bit;
};

// What members may be given, and what an admin may be given, each in its shown order.
inline constexpr std::array<Right, 5> MEMBER_RIGHTS{{{"Отправка сообщений", 1},
                                                     {"Фото, видео и файлы", 2},
                                                     {"Добавление участников", 4},
                                                     {"Закрепление сообщений", 8},
                                                     {"Изменение профиля группы", 16}}};
inline constexpr std::array<Right, 6> ADMIN_RIGHTS{{{"Изменение профиля группы", 16},
                                                    {"Удаление сообщений", 32},
                                                    {"Блокировка пользователей", 64},
                                                    {"Добавление участников", 4},
                                                    {"Закрепление сообщений", 8},
                                                    {"Добавление администраторов", 128}}};

inline constexpr std::int32_t kEditProfile = 16;
inline constexpr std::int32_t kBanUsers = 64;
inline constexpr std::int32_t kAddAdmins = 128;
// Every admin right but appointing admins.
inline constexpr std::int32_t kNewAdminRights = 124;

struct Preset {
    std::uint32_t seconds;
    const char *label;
    // The span that fills the explanation's {span}; empty for off.
    const char *span;
};
inline constexpr std::array<Preset, 7> SLOW_MODES{{{0, "Выключен", ""},
                                                   {10, "10 с", "10 секунд"},
                                                   {30, "30 с", "30 секунд"},
                                                   {60, "1 мин", "минуту"},
                                                   {300, "5 мин", "5 минут"},
                                                   {900, "15 мин", "15 минут"},
                                                   {3600, "1 ч", "час"}}};
inline constexpr std::array<Preset, 4> TIMERS{{{0, "Выключено", ""},
                                               {86400, "1 день", "день"},
                                               {604800, "1 неделя", "неделю"},
                                               {2592000, "1 месяц", "месяц"}}};

// The mask with `bit` set or cleared.
std::int32_t with_bit(std::int32_t mask, std::int32_t bit, bool on);

// The slow mode's and the auto-delete timer's explanations for a value.
QString slow_note(std::uint32_t seconds);
QString timer_note(std::uint32_t seconds);

// The viewing user's standing in a group, read once when a dialog opens.
struct Viewer {
    std::int64_t my_id = 0;
    std::int32_t my_rights = 0;
    bool is_owner = false;
    bool operator==(const Viewer &) const = default;
};
// From the store's row of the chat: rights that do not fit 32 bits, or no row, count as none.
Viewer viewer_of(const store::Chat *row, std::optional<std::int64_t> me);

// What the permissions dialog lets the viewer do.
bool may_change(const Viewer &v);
bool may_moderate(const Viewer &v);
bool may_add_admins(const Viewer &v);

// The rights an admin editor starts with, and those whose switches the viewer may move.
std::int32_t starting_rights(const Viewer &v, const v1::Member &member);
std::int32_t grantable(const Viewer &v);
// Whether the viewer may open the editor of this listed admin.
bool may_edit(const Viewer &v, const v1::Member &member);

// The owner first, then the admins by their lower-cased names (equal keys keep the server's order);
// plain members are left out.
std::vector<v1::Member> admins_of(std::vector<v1::Member> people);
// The picker's candidates: plain members other than the viewer, in the server's order.
std::vector<v1::Member> candidates_of(const std::vector<v1::Member> &people, std::int64_t me);

} // namespace wemb::shell::group_admin
