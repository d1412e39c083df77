#pragma once

// Small helpers shared by the engine's source files.

#include "base/log.hpp"
#include "sync/sync_error.hpp"

#include <spdlog/logger.h>

#include <expected>
#include <memory>

namespace wemb_sync::engine::detail {

inline spdlog::logger &log() {
    static auto &logger = *wemb_base::logger("wemb_sync::engine");
    return logger;
}

template <class T> std::expected<T, SyncError> synced(wemb_store::Result<T> r) {
    if (!r)
        return std::unexpected(SyncError::from(r.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*r);
}

} // namespace wemb_sync::engine::detail
