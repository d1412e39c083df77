#include "transfer/engine.hpp"

#include "base/library.hpp"
#include "transfer/log.hpp"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace wemb::media_engine {

namespace {

using Clock = std::chrono::steady_clock;

// Libraries under FFmpeg that make objects as they load and never free them (the SRT library one in the
// loading thread's storage, pixman its tables of implementations), lost as they are unloaded: they stay
// once loaded, so that letting FFmpeg go and loading it again loses nothing.
constexpr std::array<std::string_view, 2> kKeptUnder = {"libsrt", "libpixman"};

void keep_what_loses_memory() {
    std::vector<std::string> kept;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *out) {
            const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
            const auto name = path.substr(path.rfind('/') + 1);
            for (const auto prefix : kKeptUnder)
                if (name.starts_with(prefix))
                    static_cast<std::vector<std::string> *>(out)->emplace_back(path);
            return 0;
        },
        &kept);
    // Marked while the loader's list is not being walked.
    for (const auto &path : kept)
        if (void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            ::dlclose(handle);
}

// One library beside the program: opened by the first find, and, unless it stays, closed by its own
// thread once no hold on it has lived for the idle time.
class Opened {
public:
    Opened(const char *name, const char *built, bool stays) : name_(name), built_(built), stays_(stays) {}

    std::expected<std::pair<void *, Hold>, std::string> find(const char *entry) {
        std::lock_guard lock(mutex_);
        // A library that did not load once is missing for good: it is not looked for at each use.
        if (!failed_.empty())
            return std::unexpected(failed_);
        if (handle_ == nullptr) {
            auto handle = wemb_base::library::open_beside(name_, built_);
            if (!handle) {
                failed_ = "the media library does not load: " + handle.error();
                media::log().error("{}", failed_);
                return std::unexpected(failed_);
            }
            handle_ = *handle;
            idle_since_ = Clock::now();
            if (!stays_)
                keep_what_loses_memory();
            if (!stays_ && !watching_) {
                watching_ = true;
                std::thread([this] { watch(); }).detach();
            }
        }
        void *found = ::dlsym(handle_, entry);
        if (found == nullptr) {
            const std::string error = "the media library has no " + std::string(entry);
            media::log().error("{}", error);
            return std::unexpected(error);
        }
        if (stays_)
            return std::pair<void *, Hold>{found, nullptr};
        Hold hold = held_.lock();
        if (!hold) {
            hold = Hold(handle_, [this](const void *) { released(); });
            held_ = hold;
        }
        return std::pair<void *, Hold>{found, std::move(hold)};
    }

    bool loaded() {
        std::lock_guard lock(mutex_);
        return handle_ != nullptr;
    }

    void let_go_after(std::chrono::milliseconds idle) {
        {
            std::lock_guard lock(mutex_);
            idle_ = idle;
        }
        wake_.notify_all();
    }

private:
    void released() {
        {
            std::lock_guard lock(mutex_);
            idle_since_ = Clock::now();
        }
        wake_.notify_all();
    }

    // Closes the library once it has been loaded without a hold for the idle time. What it made holds it,
    // so nothing of its code runs then: a hold's last copy goes as the object that carried it is deleted,
    // and the wait is far longer than the rest of that deletion.
    [[noreturn]] void watch() {
        ::pthread_setname_np(::pthread_self(), "wemb-media-idle");
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return handle_ != nullptr && held_.expired(); });
            const auto until = idle_since_ + idle_;
            if (Clock::now() < until) {
                wake_.wait_until(lock, until);
                continue;
            }
            // The libraries' destructors run as it closes, and may make thread-local blocks of theirs
            // on the thread that closes them: a thread of its own ends with those blocks, where a thread
            // that lives on would keep pointers to blocks freed with their libraries.
            std::thread([handle = handle_] { ::dlclose(handle); }).join();
            handle_ = nullptr;
        }
    }

    const char *name_;
    const char *built_;
    const bool stays_;
    std::mutex mutex_;
    std::condition_variable wake_;
    void *handle_ = nullptr;
    std::string failed_;
    std::weak_ptr<const void> held_;
    Clock::time_point idle_since_;
    std::chrono::milliseconds idle_ = kKeptIdle;
    bool watching_ = false;
};

// The process's two, never destroyed: the watching thread and the holds of late objects use them to the
// end.
Opened &opened(Library library) {
    static Opened &media = *new Opened(WEMB_MEDIA_ENGINE_NAME, WEMB_MEDIA_ENGINE_BUILT, false);
    static Opened &sound = *new Opened(WEMB_SOUND_ENGINE_NAME, WEMB_SOUND_ENGINE_BUILT, true);
    return library == Library::Media ? media : sound;
}

} // namespace

std::expected<std::pair<void *, Hold>, std::string> find(Library library, const char *name) {
    return opened(library).find(name);
}

void let_go_after(std::chrono::milliseconds idle) {
    opened(Library::Media).let_go_after(idle);
}

bool loaded(Library library) {
    return opened(library).loaded();
}

} // namespace wemb::media_engine

namespace wemb::video {

std::expected<std::unique_ptr<decode::Source>, std::string> decode::Source::open(Input input, bool sound,
                                                                                 std::uint32_t most) {
    auto open =
        media_engine::entry<media_engine::OpenVideo>(media_engine::Library::Media, media_engine::kOpenVideo);
    if (!open)
        return std::unexpected(open.error());
    auto source = (*open)(std::move(input), sound, most);
    if (source)
        (*source)->library = std::move(open->hold);
    return source;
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
