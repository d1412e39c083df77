// The process-wide cache of people's profile colours: the colours known, the ids queued so far and
// the ids still to ask, behind one mutex held only while ids are queued, taken or looked up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wemb::colors {

// Queues a positive id not queued before; gives the cached colour index, when known.
std::optional<std::int32_t> lookup(std::int64_t user);
// Takes the first ids still to ask (at most n), in the order they were queued.
std::vector<std::int64_t> take(std::size_t n);
// Whether some id is still to ask.
bool wanted();
// Until the handle is dropped, `wake` runs whenever an id is queued while none was still to ask, on the
// thread that queued it.
std::shared_ptr<const void> on_wanted(std::function<void()> wake);
// Until the handle is dropped, `wake` runs whenever a known colour comes, changes or goes, on the thread
// that changed it and outside the lock.
std::shared_ptr<const void> on_changed(std::function<void()> wake);
// Records the colours the server gave.
void learn(const std::vector<std::pair<std::int64_t, std::int32_t>> &colors);
// The answer to one batch: each id of the batch takes the colour given for it (0 to 6), or loses its
// chosen colour; true when a colour changed.
bool answered(const std::vector<std::int64_t> &batch,
              const std::vector<std::pair<std::int64_t, std::int32_t>> &colors);
// A batch whose answer failed: its ids are queued again the next time they are drawn.
void unask(const std::vector<std::int64_t> &batch);
// The reader's own colour after a change: the index when below 7, else the colour counted from the id.
void set_own(std::int64_t me, std::optional<std::uint32_t> color);
// Empties the cache.
void forget();

} // namespace wemb::colors
