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

// Callbacks held weakly: each lives as long as its caller keeps the handle.
class Wakes {
public:
    std::shared_ptr<const void> add(Wake wake) {
        auto kept = std::make_shared<const Wake>(std::move(wake));
        std::erase_if(list_, [](const auto &w) { return w.expired(); });
        list_.push_back(kept);
        return kept;
    }
    // The live ones, to be run once the lock is let go.
    std::vector<std::shared_ptr<const Wake>> live() const {
        std::vector<std::shared_ptr<const Wake>> out;
        for (const auto &w : list_)
            if (auto kept = w.lock())
                out.push_back(std::move(kept));
        return out;
    }

private:
    std::vector<std::weak_ptr<const Wake>> list_;
};

struct State {
    std::mutex mutex;
    std::unordered_map<std::int64_t, std::int32_t> known;
    std::unordered_set<std::int64_t> queued;
    std::deque<std::int64_t> wanted;
    Wakes wakes;
    Wakes changes;
};
State &state() {
    static State s;
    return s;
}

void run(const std::vector<std::shared_ptr<const Wake>> &wakes) {
    for (const auto &wake : wakes)
        (*wake)();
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
                wakes = s.wakes.live();
        }
    }
    // Outside the lock: a wake may take its time.
    run(wakes);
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
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.wakes.add(std::move(wake));
}

std::shared_ptr<const void> on_changed(std::function<void()> wake) {
    auto &s = state();
    std::lock_guard lock(s.mutex);
    return s.changes.add(std::move(wake));
}

void learn(const std::vector<std::pair<std::int64_t, std::int32_t>> &colors) {
    auto &s = state();
    std::vector<std::shared_ptr<const Wake>> wakes;
    {
        std::lock_guard lock(s.mutex);
        bool changed = false;
        for (const auto &[user, color] : colors) {
            auto [it, fresh] = s.known.try_emplace(user, color);
            changed |= fresh || it->second != color;
            it->second = color;
        }
        if (changed)
            wakes = s.changes.live();
    }
    run(wakes);
}

bool answered(const std::vector<std::int64_t> &batch,
              const std::vector<std::pair<std::int64_t, std::int32_t>> &colors) {
    auto &s = state();
    std::unique_lock lock(s.mutex);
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
    if (changed) {
        const auto wakes = s.changes.live();
        lock.unlock();
        run(wakes);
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
    const auto chosen = color && *color < 7 ? std::optional(static_cast<std::int32_t>(*color)) : std::nullopt;
    std::vector<std::shared_ptr<const Wake>> wakes;
    {
        std::lock_guard lock(s.mutex);
        const auto it = s.known.find(me);
        const bool changed = chosen ? it == s.known.end() || it->second != *chosen : it != s.known.end();
        if (chosen)
            s.known[me] = *chosen;
        else if (it != s.known.end())
            s.known.erase(it);
        s.queued.insert(me);
        if (changed)
            wakes = s.changes.live();
    }
    run(wakes);
}

void forget() {
    auto &s = state();
    std::vector<std::shared_ptr<const Wake>> wakes;
    {
        std::lock_guard lock(s.mutex);
        if (!s.known.empty())
            wakes = s.changes.live();
        s.known.clear();
        s.queued.clear();
        s.wanted.clear();
    }
    run(wakes);
}

} // namespace wemb::colors
