#pragma once

// A walk over a long vector of large records (a hundred thousand chats) pays one miss to memory a
// record: asking for the record a few places on hides most of them.

#include <cstddef>
#include <vector>

namespace wemb_base {

inline constexpr std::size_t kReadAhead = 8;

// Asks for `member` of the record kReadAhead places after `i`, where that is still before `end`.
template <class T, class M>
inline void read_ahead(const std::vector<T> &records, std::size_t i, std::size_t end, M T::*member) {
    if (i + kReadAhead < end)
        __builtin_prefetch(&(records[i + kReadAhead].*member));
}

} // namespace wemb_base
