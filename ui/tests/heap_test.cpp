// The pages a start reads once leave the resident set and read the same after; memory the program
// writes is never dropped.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "ui/heap.hpp"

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

} // namespace
} // namespace wemb::heap
