#pragma once

// JSON documents read strictly: one value with only white space around it, valid UTF-8, a bounded
// nesting depth, and no key given twice where the caller says a key must be distinct (elsewhere, as in
// an object used as a map, the last value of a repeated key counts).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wemb_update::json {

using Json = nlohmann::json;

// Whether `key`, given again in the object reached by `path` (the keys from the root), makes the
// document unreadable. Objects inside arrays are never asked about.
using Distinct = std::function<bool(std::span<const std::string> path, std::string_view key)>;

// Nothing for anything but one valid document within `depth` levels of arrays and objects.
std::optional<Json> read(std::string_view text, std::size_t depth, const Distinct &distinct);

// Every key of the root object is distinct; nothing else is checked.
bool root_keys(std::span<const std::string> path, std::string_view key);

// The member `key` of a record, or nothing when absent.
const Json *member(const Json &record, std::string_view key);

} // namespace wemb_update::json
