/*
 * Finds the live queries that read one of the given tables and re-runs them. Both steps work on
 * strong pointers collected by alive, so the list's lock is released before an observer runs. A
 * poisoned list yields no observers, so nothing is refreshed.
 */
#include "store/live.hpp"

#include <algorithm>

namespace wemb_store::live {

std::vector<std::shared_ptr<Refresh>> Registry::alive() {
    auto list = list_.lock();
    if (list.poisoned())
        return {};
    std::erase_if(*list, [](const std::weak_ptr<Refresh> &entry) { return entry.expired(); });
    std::vector<std::shared_ptr<Refresh>> out;
    out.reserve(list->size());
    for (const auto &entry : *list) {
        // The last owner may let go between the pruning and this call, so the pointer can still be
        // null.
        if (auto strong = entry.lock())
            out.push_back(std::move(strong));
    }
    return out;
}

namespace {
bool reads_any(const Refresh &observer, const TableSet &tables) {
    return std::ranges::any_of(observer.tables(), [&](std::string_view t) { return tables.contains(t); });
}
} // namespace

bool Registry::watching(const TableSet &tables) {
    if (tables.empty())
        return false;
    for (const auto &observer : alive()) {
        if (reads_any(*observer, tables))
            return true;
    }
    return false;
}

void Registry::refresh(Connection &conn, const TableSet &tables) {
    if (tables.empty())
        return;
    for (const auto &observer : alive()) {
        if (reads_any(*observer, tables))
            observer->refresh(conn);
    }
}

std::size_t Registry::entries() {
    auto list = list_.lock();
    return list->size();
}

} // namespace wemb_store::live
