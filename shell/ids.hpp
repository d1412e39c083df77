// Ids that pass through a view travel as the decimal text C++ writes: a JavaScript number rounds an id
// above 2^53 to a neighbour's.
#pragma once

#include "proto/rules/common.hpp"

#include <QString>

#include <spdlog/spdlog.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace wemb::shell {

// The id as a view carries it. Every id a view shows or hands back goes through here, so that none
// reaches QML as a number by someone's oversight.
inline QString view_text(std::int64_t id) {
    return QString::number(id);
}

// The id a view handed back; nothing for text that is not one, which is a view's fault and is logged.
// Empty text is no id and no fault: a view of no chat yet, such as a chat column made ahead.
inline std::optional<std::int64_t> view_id(const QString &text) {
    auto id = wemb_proto::rules::parse_decimal_id(text.toStdString());
    if (!id && !text.isEmpty())
        spdlog::warn("a view handed back \"{}\" where an id belongs", text.left(40).toStdString());
    return id;
}

// Two ids a view handed back; nothing when either is not one.
inline std::optional<std::pair<std::int64_t, std::int64_t>> view_ids(const QString &first,
                                                                     const QString &second) {
    const auto a = view_id(first);
    const auto b = view_id(second);
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

} // namespace wemb::shell
