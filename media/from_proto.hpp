// The attachment JSON of a protocol media record, as stories hand it to the descriptor reader.
#pragma once

#include <nlohmann/json.hpp>

#include "proto/records.hpp"

namespace wemb::sealed::from_proto {

nlohmann::ordered_json json(const wemb_proto::v1::MediaFile &file);

} // namespace wemb::sealed::from_proto
