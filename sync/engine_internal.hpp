#pragma once

// Small helpers shared by the engine's source files.

#include "base/log.hpp"
#include "sync/sync_error.hpp"

#include <spdlog/logger.h>

#include <expected>
#include <memory>

namespace wemb_sync::engine::detail {

// Never destroyed: an engine task that still runs while the process exits must not log into a logger
// (and sinks) freed by the exit.
inline spdlog::logger &log() {
    static const auto *const logger =
        new std::shared_ptr<spdlog::logger>(wemb_base::logger("wemb_sync::engine"));
    return **logger;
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
