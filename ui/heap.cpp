#include "ui/heap.hpp"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include <QDirIterator>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QResource>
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

// The object's dynamic section, or null.
const ElfW(Dyn) * dynamic_section(const dl_phdr_info &info) {
    for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i)
        if (info.dlpi_phdr[i].p_type == PT_DYNAMIC)
            return reinterpret_cast<const ElfW(Dyn) *>(info.dlpi_addr + info.dlpi_phdr[i].p_vaddr);
    return nullptr;
}

// An address the dynamic section holds: the loader may have made it absolute in place.
ElfW(Addr) absolute(const dl_phdr_info &info, ElfW(Addr) address) {
    return address < info.dlpi_addr ? info.dlpi_addr + address : address;
}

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
            }
            const ElfW(Dyn) *entry = dynamic_section(*info);
            if (entry == nullptr)
                return 0;
            ElfW(Addr) rela = 0, relr = 0;
            ElfW(Xword) rela_size = 0, relr_size = 0;
            for (; entry->d_tag != DT_NULL; ++entry) {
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
            if (rela != 0)
                found.relocations.push_back({absolute(*info, rela), absolute(*info, rela) + rela_size});
            if (relr != 0)
                found.relocations.push_back({absolute(*info, relr), absolute(*info, relr) + relr_size});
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

// Spans that lie end to end (the compiled files' data, the resources, each after the last but for
// alignment or a length word) are dropped as one, so that the pages they share go too.
void drop_spans(std::span<const std::string_view> spans) {
    const Loaded all = loaded();
    for (const Span span : all.relocations)
        drop(all, span);
    std::vector<Span> sorted;
    sorted.reserve(spans.size());
    for (const auto bytes : spans) {
        const auto from = reinterpret_cast<std::uintptr_t>(bytes.data());
        sorted.push_back({from, from + bytes.size()});
    }
    std::ranges::sort(sorted, {}, &Span::from);
    constexpr std::uintptr_t kJoin = 16;
    std::vector<Span> joined;
    for (const Span span : sorted) {
        if (!joined.empty() && span.from <= joined.back().to + kJoin)
            joined.back().to = std::max(joined.back().to, span.to);
        else
            joined.push_back(span);
    }
    for (const Span span : joined)
        drop(all, span);
}

} // namespace

// The compiled QML files' data of the program and of its own libraries (a build of shared modules), each
// the span of an exported symbol that qmlcachegen names <namespace QmlCacheGeneratedCode>::<file>::qmlData.
// Loading a file turns its data into the engine's own structures; a function of it that runs later reads
// it again, from the file. The system's libraries are not searched: their symbol tables would be read
// whole for nothing.
std::vector<std::string_view> compiled_qml() {
    std::vector<std::string_view> found;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *out) {
            // The program has no name; the kernel's own object no path.
            const std::string_view file = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (!file.empty() &&
                (!file.starts_with('/') || file.starts_with("/usr/") || file.starts_with("/lib")))
                return 0;
            const ElfW(Sym) *symbols = nullptr;
            const char *names = nullptr;
            const std::uint32_t *gnu_hash = nullptr;
            for (const ElfW(Dyn) *entry = dynamic_section(*info); entry != nullptr && entry->d_tag != DT_NULL;
                 ++entry) {
                if (entry->d_tag == DT_SYMTAB)
                    symbols = reinterpret_cast<const ElfW(Sym) *>(absolute(*info, entry->d_un.d_ptr));
                else if (entry->d_tag == DT_STRTAB)
                    names = reinterpret_cast<const char *>(absolute(*info, entry->d_un.d_ptr));
                else if (entry->d_tag == DT_GNU_HASH)
                    gnu_hash = reinterpret_cast<const std::uint32_t *>(absolute(*info, entry->d_un.d_ptr));
            }
            if (symbols == nullptr || names == nullptr || gnu_hash == nullptr)
                return 0;
            // The table's length is not recorded: it ends with the chain that starts last.
            const std::uint32_t buckets = gnu_hash[0], first = gnu_hash[1], bloom_words = gnu_hash[2];
            const auto *bucket = reinterpret_cast<const std::uint32_t *>(
                reinterpret_cast<const ElfW(Addr) *>(gnu_hash + 4) + bloom_words);
            const std::uint32_t *chain = bucket + buckets;
            std::uint32_t last = 0;
            for (std::uint32_t b = 0; b < buckets; ++b)
                last = std::max(last, bucket[b]);
            if (last < first)
                return 0;
            while ((chain[last - first] & 1U) == 0)
                ++last;
            constexpr std::string_view kPrefix = "_ZN21QmlCacheGeneratedCode", kSuffix = "7qmlDataE";
            auto &spans = *static_cast<std::vector<std::string_view> *>(out);
            for (std::uint32_t i = first; i <= last; ++i) {
                const ElfW(Sym) &symbol = symbols[i];
                const std::string_view name(names + symbol.st_name);
                if (symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0 || !name.starts_with(kPrefix) ||
                    !name.ends_with(kSuffix))
                    continue;
                spans.emplace_back(reinterpret_cast<const char *>(info->dlpi_addr + symbol.st_value),
                                   symbol.st_size);
            }
            return 0;
        },
        &found);
    return found;
}

// The program's QML module files as its resources hold them (the source files beside their compiled
// units, and each module's qmldir): the engine reads a qmldir once, as the module is first imported, and
// a compiled file's source not at all, yet both sit beside the data it does read.
std::vector<std::string_view> qml_files() {
    std::vector<std::string_view> found;
    QDirIterator files(QStringLiteral(":/qt/qml"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!path.endsWith(QLatin1String(".qml")) && !path.endsWith(QLatin1String(".js")) &&
            !path.endsWith(QLatin1String("/qmldir")))
            continue;
        const QResource file(path);
        if (file.isValid() && file.data() != nullptr && file.size() > 0)
            found.emplace_back(reinterpret_cast<const char *>(file.data()), std::size_t(file.size()));
    }
    return found;
}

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
    when_at_rest(window, std::chrono::seconds(2), [engine = window.engine(), first = true]() mutable {
        if (engine)
            engine->collectGarbage();
        // By the first rest the start's views and the ones it makes ahead are loaded. The search's own
        // allocations are freed before the trim.
        if (std::exchange(first, false)) {
            std::vector<std::string_view> spans = compiled_qml();
            std::ranges::copy(qml_files(), std::back_inserter(spans));
            drop_spans(spans);
        }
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
