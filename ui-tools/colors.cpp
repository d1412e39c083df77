#include "ui-tools/colors.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace wemb::colors {

namespace {
using Wake = std::function<void()>;

struct State {
    std::mutex mutex;
    std::unordered_map<std::int64_t, std::int32_t> known;
    std::unordered_set<std::int64_t> queued;
    std::deque<std::int64_t> wanted;
    std::vector<std::weak_ptr<const Wake>> wakes;
};
State &state() {
    static State s;
    return s;
}
} // namespace

std::optional<std::int32_t> lookup(std::int64_t user) {
    auto &s = state();
    std::vector<std::shared_ptr<const Wake>> wakes;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.known.find(user); it != s.known.end())
            return it->second;
        if (user > 0 && s.queued.insert(user).second) {
            s.wanted.push_back(user);
            if (s.wanted.size() == 1)
                for (const auto &w : s.wakes)
                    if (auto live = w.lock())
                        wakes.push_back(std::move(live));
        }
    }
    // Outside the lock: a wake may take its time.
    for (const auto &wake : wakes)
        (*wake)();
    return std::nullopt;
}

std::vector<std::int64_t> take(std::size_t n) {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    const auto count = std::min(n, s.wanted.size());
    std::vector<std::int64_t> out(s.wanted.begin(), s.wanted.begin() + static_cast<std::ptrdiff_t>(count));
    s.wanted.erase(s.wanted.begin(), s.wanted.begin() + static_cast<std::ptrdiff_t>(count));
    return out;
}

bool wanted() {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return !s.wanted.empty();
}

std::shared_ptr<const void> on_wanted(std::function<void()> wake) {
    auto kept = std::make_shared<const Wake>(std::move(wake));
    auto &s = state();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.wakes, [](const auto &w) { return w.expired(); });
    s.wakes.push_back(kept);
    return kept;
}

void learn(const std::vector<std::pair<std::int64_t, std::int32_t>> &colors) {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    for (const auto &[user, color] : colors)
        s.known[user] = color;
}

bool answered(const std::vector<std::int64_t> &batch,
              const std::vector<std::pair<std::int64_t, std::int32_t>> &colors) {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    bool changed = false;
    for (auto id : batch) {
        const auto given =
            std::find_if(colors.begin(), colors.end(), [id](const auto &c) { return c.first == id; });
        if (given != colors.end() && given->second >= 0 && given->second <= 6) {
            auto [it, fresh] = s.known.try_emplace(id, given->second);
            changed |= fresh || it->second != given->second;
            it->second = given->second;
        } else {
            changed |= s.known.erase(id) > 0;
        }
    }
    return changed;
}

void unask(const std::vector<std::int64_t> &batch) {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    for (auto id : batch)
        s.queued.erase(id);
}

void set_own(std::int64_t me, std::optional<std::uint32_t> color) {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    if (color && *color < 7)
        s.known[me] = static_cast<std::int32_t>(*color);
    else
        s.known.erase(me);
    s.queued.insert(me);
}

void forget() {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    s.known.clear();
    s.queued.clear();
    s.wanted.clear();
}

} // namespace wemb::colors
