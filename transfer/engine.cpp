#include "transfer/engine.hpp"

#include "base/library.hpp"
#include "transfer/log.hpp"

#include <dlfcn.h>

namespace wemb::media_engine {

namespace {

struct Library {
    void *handle = nullptr;
    std::string error;
};

// Opened once and kept for the process's life: the objects it made may outlive any user.
const Library &library() {
    static const Library opened = [] {
        Library l;
        auto handle = wemb_base::library::open_beside(WEMB_MEDIA_ENGINE_NAME, WEMB_MEDIA_ENGINE_BUILT);
        if (handle) {
            l.handle = *handle;
        } else {
            l.error = "the media library does not load: " + handle.error();
            media::log().error("{}", l.error);
        }
        return l;
    }();
    return opened;
}

} // namespace

std::expected<void *, std::string> find(const char *name) {
    const Library &l = library();
    if (l.handle == nullptr)
        return std::unexpected(l.error);
    void *found = ::dlsym(l.handle, name);
    if (found == nullptr) {
        const std::string error = "the media library has no " + std::string(name);
        media::log().error("{}", error);
        return std::unexpected(error);
    }
    return found;
}

} // namespace wemb::media_engine

namespace wemb::video {

std::expected<std::unique_ptr<decode::Source>, std::string> decode::Source::open(Input input, bool sound,
                                                                                 std::uint32_t most) {
    auto open = media_engine::entry<media_engine::OpenVideo>(media_engine::kOpenVideo);
    if (!open)
        return std::unexpected(open.error());
    return (*open)(std::move(input), sound, most);
}

std::optional<Probe> probe_input(Input input, std::uint32_t most) {
    auto source = decode::Source::open(std::move(input), false, most);
    if (!source)
        return std::nullopt;
    auto first = (*source)->video();
    if (!first || !std::holds_alternative<Frame>(*first))
        return std::nullopt;
    return Probe{std::get<Frame>(std::move(*first)), (*source)->duration(), (*source)->width(),
                 (*source)->height()};
}

} // namespace wemb::video
