#include "sync/sync_error.hpp"

namespace wemb_sync::engine {

std::string SyncError::text() const {
    if (auto r = std::get_if<Request>(&value_))
        return r->text;
    if (auto s = std::get_if<Store>(&value_))
        return s->text;
    return std::string(kStoppedText);
}

} // namespace wemb_sync::engine
