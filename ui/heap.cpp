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

// The read-only segments of the program and of each library loaded with it, and the tables the loader
// read to link each one: relocations, symbols, their names, hashes and versions. After the start only
// a lookup reads them again (a library loaded later, a call bound on its first use), and maps back what
// it reads.
struct Loaded {
    std::vector<Span> read_only;
    std::vector<Span> linking;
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

// What an object's dynamic section says: each standard entry by its tag, the GNU hash and symbol
// versions, and whether the loader relocates its code in place.
struct Dynamic {
    ElfW(Addr) at[DT_NUM] = {};
    ElfW(Addr) gnu_hash = 0, versions = 0;
    bool written_code = false;
};

Dynamic dynamic_entries(const dl_phdr_info &info) {
    Dynamic found;
    for (const ElfW(Dyn) *entry = dynamic_section(info); entry != nullptr && entry->d_tag != DT_NULL;
         ++entry) {
        if (entry->d_tag >= 0 && entry->d_tag < DT_NUM)
            found.at[entry->d_tag] = entry->d_un.d_val;
        else if (entry->d_tag == DT_GNU_HASH)
            found.gnu_hash = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_VERSYM)
            found.versions = entry->d_un.d_ptr;
        if (entry->d_tag == DT_TEXTREL || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_TEXTREL)))
            found.written_code = true;
    }
    return found;
}

// The number of symbols of a table that a GNU hash indexes: its length is not recorded, the table ends
// with the chain that starts last. The hash's own end goes to `end`.
std::uint32_t hashed_symbols(const std::uint32_t *gnu_hash, std::uintptr_t *end = nullptr) {
    const std::uint32_t buckets = gnu_hash[0], first = gnu_hash[1], bloom_words = gnu_hash[2];
    const auto *bucket = reinterpret_cast<const std::uint32_t *>(
        reinterpret_cast<const ElfW(Addr) *>(gnu_hash + 4) + bloom_words);
    const std::uint32_t *chain = bucket + buckets;
    std::uint32_t last = 0;
    for (std::uint32_t b = 0; b < buckets; ++b)
        last = std::max(last, bucket[b]);
    if (last < first) {
        if (end != nullptr)
            *end = reinterpret_cast<std::uintptr_t>(chain);
        return first;
    }
    while ((chain[last - first] & 1U) == 0)
        ++last;
    if (end != nullptr)
        *end = reinterpret_cast<std::uintptr_t>(chain + (last - first) + 1);
    return last + 1;
}

Loaded loaded() {
    Loaded found;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *out) {
            // The kernel's own object has no file to map pages back from.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && info->dlpi_name[0] != '/')
                return 0;
            const Dynamic dynamic = dynamic_entries(*info);
            // Code the loader relocated in place is written memory in a read-only segment: none of the
            // object is dropped.
            if (dynamic.written_code)
                return 0;
            auto &found = *static_cast<Loaded *>(out);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && (header.p_flags & PF_W) == 0)
                    found.read_only.push_back({info->dlpi_addr + header.p_vaddr,
                                               info->dlpi_addr + header.p_vaddr + header.p_memsz});
            }
            const auto table = [&](ElfW(Addr) address, std::size_t size) {
                if (address != 0 && size != 0)
                    found.linking.push_back({absolute(*info, address), absolute(*info, address) + size});
            };
            const auto &at = dynamic.at;
            table(at[DT_RELA], at[DT_RELASZ]);
            table(at[DT_RELR], at[DT_RELRSZ]);
            table(at[DT_JMPREL], at[DT_PLTRELSZ]);
            table(at[DT_STRTAB], at[DT_STRSZ]);
            std::uint32_t symbols = 0;
            if (dynamic.gnu_hash != 0) {
                std::uintptr_t end = 0;
                const auto *hash = reinterpret_cast<const std::uint32_t *>(absolute(*info, dynamic.gnu_hash));
                symbols = hashed_symbols(hash, &end);
                table(dynamic.gnu_hash, end - reinterpret_cast<std::uintptr_t>(hash));
            } else if (at[DT_HASH] != 0) {
                const auto *hash = reinterpret_cast<const std::uint32_t *>(absolute(*info, at[DT_HASH]));
                symbols = hash[1];
                table(at[DT_HASH], (2 + std::size_t(hash[0]) + hash[1]) * sizeof(std::uint32_t));
            }
            table(at[DT_SYMTAB], std::size_t(symbols) * sizeof(ElfW(Sym)));
            table(dynamic.versions, std::size_t(symbols) * sizeof(ElfW(Half)));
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
    for (const Span span : all.linking)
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
            const Dynamic dynamic = dynamic_entries(*info);
            if (dynamic.at[DT_SYMTAB] == 0 || dynamic.at[DT_STRTAB] == 0 || dynamic.gnu_hash == 0)
                return 0;
            const auto *symbols = reinterpret_cast<const ElfW(Sym) *>(absolute(*info, dynamic.at[DT_SYMTAB]));
            const auto *names = reinterpret_cast<const char *>(absolute(*info, dynamic.at[DT_STRTAB]));
            const auto *gnu_hash = reinterpret_cast<const std::uint32_t *>(absolute(*info, dynamic.gnu_hash));
            const std::uint32_t first = gnu_hash[1], count = hashed_symbols(gnu_hash);
            constexpr std::string_view kPrefix = "_ZN21QmlCacheGeneratedCode", kSuffix = "7qmlDataE";
            auto &spans = *static_cast<std::vector<std::string_view> *>(out);
            for (std::uint32_t i = first; i < count; ++i) {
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
    // Fixed, so that glibc does not raise them after the first large free (to 32 and 64 MiB at most):
    // a server's frame or a page of megabytes is then a mapping of its own, gone when it is freed, and
    // a thread's arena gives back the free memory above its last allocation beyond 4 MiB, which
    // malloc_trim does not return from any arena but the main one.
    ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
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
