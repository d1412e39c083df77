// What the multi-select bar does with the selected messages: the text it copies, whether it may forward
// them, and the choices of the bulk deletion.
#pragma once

#include "model/lists.hpp"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::shell::messages {

// The group right to delete the messages of others.
inline constexpr std::int64_t kDeleteRight = 0x20;

// One message: its copied text alone; several: "name, [dd.mm.yyyy hh:mm]" over each body, an empty
// line between them. `chat` is the open chat's row, when the chat list has it.
QString copied_text(const std::vector<store::Message> &selected, const store::Chat *chat,
                    std::optional<std::int64_t> me);

// Forwarding needs a message and no poll that shows its voters.
bool may_forward(const std::vector<store::Message> &selected);

struct DeleteChoice {
    QString here;
    bool everywhere = false;
    bool operator==(const DeleteChoice &) const = default;
};
DeleteChoice delete_choice(const store::Chat &chat, const std::vector<store::Message> &selected,
                           std::optional<std::int64_t> me);

} // namespace wemb::shell::messages
