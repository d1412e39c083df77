// The pages a start reads once leave the resident set and read the same after; memory the program
// writes is never dropped.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <QQuickItem>
#include <gtest/gtest.h>

#include "ui/heap.hpp"
#include "ui/testing/harness.hpp"

namespace wemb::heap {
namespace {

constexpr std::size_t kSize = 64 * 1024;

// Whether the page that holds `at` is mapped into the process now.
bool resident(const void *at) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    std::uint64_t entry = 0;
    const auto read = ::pread(fd, &entry, sizeof entry,
                              static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / page * sizeof entry));
    ::close(fd);
    EXPECT_EQ(read, static_cast<ssize_t>(sizeof entry));
    return (entry >> 63) & 1;
}

// Read through a volatile pointer, so that the compiler cannot fold the constant table's sum.
unsigned sum(const unsigned char *bytes) {
    const volatile unsigned char *at = bytes;
    unsigned total = 0;
    for (std::size_t i = 0; i < kSize; ++i)
        total = total * 31 + at[i];
    return total;
}

std::string_view span(const unsigned char *bytes) {
    return {reinterpret_cast<const char *>(bytes), kSize};
}

constexpr std::array<unsigned char, kSize> kConstant = [] {
    std::array<unsigned char, kSize> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    return bytes;
}();
alignas(kSize) constexpr std::array<unsigned char, kSize> kPaged = kConstant;
std::array<unsigned char, kSize> written;

TEST(Heap, ReadOnceBytesLeaveTheResidentSetAndReadTheSame) {
    const unsigned before = sum(kConstant.data());
    const unsigned char *middle = kConstant.data() + kSize / 2;
    ASSERT_TRUE(resident(middle));
    drop_read_once({span(kConstant.data())});
    EXPECT_FALSE(resident(middle));
    EXPECT_EQ(sum(kConstant.data()), before);
    EXPECT_TRUE(resident(middle));
}

// Data laid end to end (compiled files, resources) shares pages: the page under both spans goes too.
TEST(Heap, SpansEndToEndGiveBackThePageTheyShare) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ASSERT_LE(3 * page, kSize);
    const unsigned before = sum(kPaged.data());
    const char *bytes = reinterpret_cast<const char *>(kPaged.data());
    const std::string_view first(bytes, page + 100), second(bytes + page + 104, kSize - page - 104);
    const unsigned char *shared = kPaged.data() + page + 50;
    ASSERT_TRUE(resident(shared));
    drop_read_once({second, first});
    EXPECT_FALSE(resident(shared));
    EXPECT_FALSE(resident(kPaged.data()));
    EXPECT_EQ(sum(kPaged.data()), before);
}

TEST(Heap, WrittenMemoryIsKept) {
    written.fill(0x5a);
    std::array<unsigned char, kSize> stack{};
    stack.fill(0xa5);
    drop_read_once({span(written.data()), span(stack.data())});
    EXPECT_TRUE(resident(written.data() + kSize / 2));
    for (std::size_t i = 0; i < kSize; ++i) {
        ASSERT_EQ(written[i], 0x5a) << i;
        ASSERT_EQ(stack[i], 0xa5) << i;
    }
}

// The pages of a library's first segment, which holds the tables the loader links it by, that are
// mapped now.
std::size_t linking_pages_mapped(std::string_view library) {
    struct Search {
        std::string_view library;
        std::uintptr_t from = 0, to = 0;
    } search{library};
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *out) {
            auto &search = *static_cast<Search *>(out);
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, search.library.data()) == nullptr)
                return 0;
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD && header.p_offset == 0 &&
                    (header.p_flags & (PF_W | PF_X)) == 0) {
                    search.from = info->dlpi_addr + header.p_vaddr;
                    search.to = search.from + header.p_memsz;
                    return 1;
                }
            }
            return 0;
        },
        &search);
    EXPECT_NE(search.from, 0u) << library;
    std::size_t mapped = 0;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (std::uintptr_t at = search.from & ~(page - 1); at < search.to; at += page)
        mapped += resident(reinterpret_cast<const void *>(at)) ? 1 : 0;
    return mapped;
}

// The loader's tables leave the resident set, and a lookup made after reads them back from the file.
TEST(Heap, LinkingTablesLeaveAndALaterLookupStillLinks) {
    const std::size_t before = linking_pages_mapped("libQt6Core.so");
    ASSERT_GT(before, 8u);
    drop_read_once({});
    EXPECT_LT(linking_pages_mapped("libQt6Core.so"), before / 2);
    using Version = const char *(*)();
    const auto version = reinterpret_cast<Version>(::dlsym(RTLD_DEFAULT, "qVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), QT_VERSION_STR);
    // A library loaded now binds its calls into the core through the tables just dropped.
    void *later = ::dlopen("libQt6Concurrent.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(later, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(later, "_ZN12QtConcurrent16BlockSizeManager13timeAfterUserEv"), nullptr);
    ::dlclose(later);
}

// Views still load and work once the compiled QML files' data and the module files have left the
// resident set: what the engine reads of them again (a qmldir, a function's code) maps back from the file.
TEST(Heap, QmlDataLeavesTheResidentSetAndViewsStillLoadAndWork) {
    const auto units = compiled_qml();
    ASSERT_GT(units.size(), 20u);
    const std::string_view *largest = &units.front();
    for (const auto &unit : units) {
        EXPECT_TRUE(unit.starts_with("qv4cdata"));
        if (unit.size() > largest->size())
            largest = &unit;
    }
    ASSERT_GT(largest->size(), 3 * 4096u);
    const auto files = qml_files();
    ASSERT_GT(files.size(), 20u);
    EXPECT_TRUE(
        std::ranges::any_of(files, [](std::string_view file) { return file.starts_with("module Wemb.Ui"); }));

    // Every whole page of the compiled files' data, each mapped now whether or not a load read it.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::vector<const volatile unsigned char *> pages;
    for (const auto &unit : units) {
        const auto from = reinterpret_cast<std::uintptr_t>(unit.data());
        for (auto at = (from + page - 1) & ~(page - 1); at + page <= from + unit.size(); at += page)
            pages.push_back(reinterpret_cast<const volatile unsigned char *>(at));
    }
    ASSERT_FALSE(pages.empty());
    unsigned read = 0;
    for (const auto *at : pages)
        read += *at;
    (void)read;
    for (const auto &span : units)
        drop_read_once({span});
    for (const auto &span : files)
        drop_read_once({span});
    // The kernel maps a page that a read faults in back with the pages cached beside it, so a later read
    // near the data (the library's other constants) brings some of it back: some, not all, stay out.
    const auto gone = std::ranges::count_if(
        pages, [](const auto *at) { return !resident(const_cast<const unsigned char *>(at)); });
    EXPECT_GT(gone, 0) << "of " << pages.size() << " pages";

    ui::testing::Harness harness;
    ASSERT_TRUE(harness.load(R"(
import QtQuick
import Wemb.Ui
Item {
    id: root
    property bool want: false
    readonly property bool made: later.made !== null
    LaterPopup { id: later; wanted: root.want; owner: root; popup: Component { Item {} } }
    Pressable { objectName: "pressable"; width: 40; height: 20 }
}
)",
                             {}, {200, 100}));
    QQuickItem *root = harness.root();
    ASSERT_NE(root, nullptr);
    root->setProperty("want", true);
    EXPECT_TRUE(root->property("made").toBool());
    EXPECT_NE(harness.find(QStringLiteral("pressable")), nullptr);
}

} // namespace
} // namespace wemb::heap
