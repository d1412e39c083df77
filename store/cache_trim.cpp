/*
 * Lists the files of the media cache and deletes those that its limits no longer allow. A trim
 * takes one listing of the kind folders, lets plan_trim choose indexes into it without touching
 * the disk, and then unlinks the files at those indexes. trim_soon runs this on a detached thread
 * after a delay, with trim_pending_ merging the requests that arrive while it waits. The limits
 * are read when the run starts, so a change made during the delay still counts.
 */
#include "store/cache_trim.hpp"

#include <algorithm>
#include <numeric>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wemb::cache {

namespace {

std::chrono::system_clock::time_point modified_of(const struct stat &info) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Closes a directory stream when the scope ends.
struct Dir {
    DIR *dir;
    ~Dir() {
        if (dir != nullptr) {
            ::closedir(dir);
        }
    }
};

} // namespace

std::vector<Entry> list_entries(const std::filesystem::path &root) {
    std::vector<Entry> entries;
    for (Kind kind : all_kinds) {
        const std::filesystem::path folder = root / folder_name(kind);
        const Dir dir{::opendir(folder.c_str())};
        // A folder that cannot be opened, such as one not created yet, adds no entries and does
        // not stop the listing.
        if (dir.dir == nullptr) {
            continue;
        }
        // The descriptor belongs to the stream and is closed with it, so it must not be closed
        // separately.
        const int fd = ::dirfd(dir.dir);
        while (const dirent *item = ::readdir(dir.dir)) {
            const std::string_view name = item->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            struct stat info {};
            // Looked up relative to the open folder and without following links. A file that
            // vanished since readdir fails here and is skipped.
            if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode) ||
                S_ISLNK(info.st_mode)) {
                continue;
            }
            Entry entry;
            entry.path = folder / name;
            entry.size = static_cast<std::uint64_t>(info.st_size);
            entry.modified = modified_of(info);
            entry.part = entry.path.extension() == ".part";
            entry.kind = kind;
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::vector<std::size_t> plan_trim(std::span<const Entry> entries, std::chrono::system_clock::time_point now,
                                   std::uint64_t size_limit, std::uint32_t keep_days) {
    std::vector<std::size_t> doomed;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries[i];
        // Part files are judged by their age alone: they neither count towards the size limit nor
        // fall under the keep-days.
        if (entry.part) {
            // A time after now counts as no age at all.
            if (entry.modified < now && now - entry.modified > abandoned_part_age) {
                doomed.push_back(i);
            }
        } else {
            kept.push_back(i);
        }
    }

    if (keep_days != 0) {
        using namespace std::chrono;
        const auto since_epoch = duration_cast<seconds>(now.time_since_epoch()).count();
        const std::int64_t keep = std::int64_t{keep_days} * 86'400;
        // Compared in seconds first, because a huge day count would overflow the clock's finer
        // ticks when subtracted. The cutoff then rests at the epoch.
        const system_clock::time_point cutoff =
            keep > since_epoch ? system_clock::time_point{} : now - seconds(keep);
        // Expired files leave `kept` here, so they are not listed twice and their sizes do not
        // count below.
        std::erase_if(kept, [&](std::size_t i) {
            if (entries[i].modified < cutoff) {
                doomed.push_back(i);
                return true;
            }
            return false;
        });
    }

    if (size_limit != 0) {
        std::uint64_t total = 0;
        for (std::size_t i : kept) {
            total += entries[i].size;
        }
        std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
            return entries[a].modified < entries[b].modified;
        });
        // Oldest first, until the rest fits: sizes 40, 30 and 50 under a limit of 60 total 120,
        // then 80, then 50, so the first two go.
        for (std::size_t i : kept) {
            if (total <= size_limit) {
                break;
            }
            doomed.push_back(i);
            total -= std::min(total, entries[i].size);
        }
    }
    return doomed;
}

std::vector<Entry> MediaCache::entries() const {
    return list_entries(root_);
}

void MediaCache::erase() {
    // Part files stay, as a download may still be writing to them.
    for (const Entry &entry : entries()) {
        if (!entry.part) {
            ::unlink(entry.path.c_str());
        }
    }
}

void MediaCache::remove(std::string_view key) {
    for (Kind kind : all_kinds) {
        ::unlink(file(kind, key).c_str());
    }
}

void MediaCache::trim_at(std::chrono::system_clock::time_point now) {
    const std::uint64_t limit = size_limit_.load();
    const std::uint32_t days = keep_days_.load();
    const std::vector<Entry> listed = entries();
    for (std::size_t i : plan_trim(listed, now, limit, days)) {
        ::unlink(listed[i].path.c_str()); // a failed deletion still counts as freed
    }
}

void MediaCache::trim_soon() {
    if (trim_pending_.exchange(true)) {
        return; // the pending run will see the newest state
    }
    // The thread holds this reference, so the cache outlives the delay even if its other owners
    // let go.
    std::shared_ptr<MediaCache> self = weak_from_this().lock();
    if (!self) {
        trim_pending_.store(false);
        return;
    }
    try {
        std::thread([self = std::move(self)] {
            ::pthread_setname_np(::pthread_self(), "wemb-cache-trim");
            // The delay gathers the requests of a burst of finished downloads into one run.
            std::this_thread::sleep_for(std::chrono::milliseconds(self->trim_delay_ms_.load()));
            // Cleared before the listing: a request that comes during the trim then starts another
            // run instead of being lost.
            self->trim_pending_.store(false);
            self->trim_at(std::chrono::system_clock::now());
            self->trim_runs_.fetch_add(1);
        }).detach();
    } catch (const std::system_error &) {
        // No thread: this request is lost, but a later one may try again.
        trim_pending_.store(false);
    }
}

} // namespace wemb::cache
