#include "ui/heap.hpp"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>

namespace wemb::heap {

namespace {

struct Span {
    std::uintptr_t from = 0, to = 0;
};

// The read-only segments of the program and of each library loaded with it, and their relocation
// tables, which the loader read while loading each one and nothing reads after.
struct Loaded {
    std::vector<Span> read_only;
    std::vector<Span> relocations;
};

Loaded loaded() {
    Loaded found;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *out) {
            auto &found = *static_cast<Loaded *>(out);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && (header.p_flags & PF_W) == 0)
                    found.read_only.push_back({info->dlpi_addr + header.p_vaddr,
                                               info->dlpi_addr + header.p_vaddr + header.p_memsz});
                if (header.p_type != PT_DYNAMIC)
                    continue;
                ElfW(Addr) rela = 0, relr = 0;
                ElfW(Xword) rela_size = 0, relr_size = 0;
                for (const auto *entry =
                         reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + header.p_vaddr);
                     entry->d_tag != DT_NULL; ++entry) {
                    switch (entry->d_tag) {
                    case DT_RELA:
                        rela = entry->d_un.d_ptr;
                        break;
                    case DT_RELASZ:
                        rela_size = entry->d_un.d_val;
                        break;
                    case DT_RELR:
                        relr = entry->d_un.d_ptr;
                        break;
                    case DT_RELRSZ:
                        relr_size = entry->d_un.d_val;
                        break;
                    default:
                        break;
                    }
                }
                // The loader may have made the addresses absolute in place.
                auto at = [info](ElfW(Addr) address) {
                    return address < info->dlpi_addr ? info->dlpi_addr + address : address;
                };
                if (rela != 0)
                    found.relocations.push_back({at(rela), at(rela) + rela_size});
                if (relr != 0)
                    found.relocations.push_back({at(relr), at(relr) + relr_size});
            }
            return 0;
        },
        &found);
    return found;
}

// The whole pages of the span inside a read-only segment leave the resident set; the file
// still holds them, and a later read maps them again. Writable memory is never touched: dropping a
// page written since the load would lose the write.
void drop(const Loaded &loaded, Span span) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const Span segment : loaded.read_only) {
        const std::uintptr_t from = (std::max(span.from, segment.from) + page - 1) & ~(page - 1);
        const std::uintptr_t to = std::min(span.to, segment.to) & ~(page - 1);
        if (to > from)
            (void)::madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED);
    }
}

void drop_spans(std::span<const std::string_view> spans) {
    const Loaded all = loaded();
    for (const Span span : all.relocations)
        drop(all, span);
    for (const auto bytes : spans) {
        const auto from = reinterpret_cast<std::uintptr_t>(bytes.data());
        drop(all, {from, from + bytes.size()});
    }
}

} // namespace

void drop_read_once(std::initializer_list<std::string_view> read_once) {
    drop_spans({read_once.begin(), read_once.size()});
}

void limit_arenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

void when_at_rest(QQuickWindow &window, std::chrono::milliseconds rest, std::function<void()> act) {
    auto *timer = new QTimer(&window);
    timer->setSingleShot(true);
    timer->setInterval(rest);
    QObject::connect(timer, &QTimer::timeout, timer, std::move(act));
    // Emitted on the render thread with the threaded loop: the timer restarts on its own thread.
    QObject::connect(&window, &QQuickWindow::frameSwapped, timer, qOverload<>(&QTimer::start),
                     Qt::QueuedConnection);
}

void trim_at_rest(QQuickView &window) {
    when_at_rest(window, std::chrono::seconds(2), [engine = window.engine()] {
        if (engine)
            engine->collectGarbage();
        ::malloc_trim(0);
    });
}

void drop_after_first_frame(QQuickWindow &window, std::initializer_list<std::string_view> read_once) {
    std::vector<std::string_view> spans(read_once);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window, spans = std::move(spans)] {
            // The chats the first frame lets in load right after it; one second covers them.
            QTimer::singleShot(std::chrono::seconds(1), &window, [spans] { drop_spans(spans); });
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

} // namespace wemb::heap
