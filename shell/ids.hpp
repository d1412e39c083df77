// Ids that pass through a view travel as the decimal text C++ writes: a JavaScript number rounds an id
// above 2^53 to a neighbour's.
#pragma once

#include "proto/rules/common.hpp"

#include <QString>

#include <cstdint>
#include <optional>

namespace wemb::shell {

// The id a view handed back; nothing for text that is not one.
inline std::optional<std::int64_t> view_id(const QString &text) {
    return wemb_proto::rules::parse_decimal_id(text.toStdString());
}

} // namespace wemb::shell
