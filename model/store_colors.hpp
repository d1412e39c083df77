// The process-wide cache of people's profile colours: the colours known, the ids queued so far and
// the ids still to ask, behind one mutex held only while ids are queued, taken or looked up.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace wemb::colors {

// Queues a positive id not queued before; gives the cached colour index, when known.
std::optional<std::int32_t> lookup(std::int64_t user);
// Takes the first ids still to ask (at most n), in the order they were queued.
std::vector<std::int64_t> take(std::size_t n);
// Records the colours the server gave.
void learn(const std::vector<std::pair<std::int64_t, std::int32_t>> &colors);
// Empties the cache.
void forget();

} // namespace wemb::colors
