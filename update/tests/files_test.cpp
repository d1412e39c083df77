/*
 * Checks which texts json::read accepts and how files::replace_file treats the disk when it
 * succeeds and when it fails. The JSON test hands the reader a predicate that decides where a
 * repeated key is an error, then probes the depth limit with generated nesting. The file test
 * works inside a temporary folder and counts its entries after the calls, so a leftover file would
 * show up as a wrong count.
 */
#include "update/files.hpp"
#include "update/json.hpp"
#include "update/tests/support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace wemb_update::testing {
namespace {

namespace fs = std::filesystem;

// The struct starts zeroed, so a failed stat yields mode 0 and the comparison fails instead of
// reading garbage.
mode_t mode_of(const fs::path &p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// Two levels give "[[]]".
std::string nested(std::size_t levels) {
    return std::string(levels, '[') + std::string(levels, ']');
}

TEST(StrictJson, RepeatedKeysAreRefusedOnlyInRecords) {
    // Records: the root and the object under "key"; everything else is a map or ignored.
    auto is_record = [](std::span<const std::string> path, std::string_view) {
        return path.empty() || (path.size() == 1 && path[0] == "key");
    };
    auto reads = [&](std::string_view text) { return json::read(text, 128, is_record).has_value(); };
    EXPECT_TRUE(reads(R"({"a":1,"key":{"x":1},"map":{"k":1,"k":2}})"));
    EXPECT_FALSE(reads(R"({"a":1,"a":1})"));
    EXPECT_FALSE(reads(R"({"key":{"x":1,"x":2}})"));
    EXPECT_TRUE(reads(R"({"list":[{"x":1,"x":2}]})"));
    // The predicate also sees the key itself, so a single name can be exempted even in the root
    // object.
    EXPECT_TRUE(
        json::read(R"({"only":1,"only":2})", 128, [](auto, std::string_view k) { return k != "only"; }));
    // Where repeats are allowed, the last value wins.
    EXPECT_EQ((*json::read(R"({"map":{"k":1,"k":2}})", 128, is_record))["map"]["k"], 2);

    EXPECT_TRUE(reads(" {} "));
    EXPECT_FALSE(reads("{} {}"));
    EXPECT_FALSE(reads("\xEF\xBB\xBF{}")); // a byte-order mark is no JSON
    EXPECT_FALSE(reads("{\"a\":\"\xC0\xAF\"}"));
    EXPECT_FALSE(reads("{\"a\":1e400}"));
    EXPECT_FALSE(reads(""));

    EXPECT_TRUE(reads(nested(128)));
    EXPECT_FALSE(reads(nested(129)));
    // Objects and arrays count towards the same limit: one object around 128 arrays makes 129
    // levels.
    EXPECT_FALSE(reads("{\"a\":" + nested(128) + "}"));
    // 240 KB of objects 40,000 deep: refused at once (it took 4 GB and half a minute).
    std::string deep;
    for (int i = 0; i < 40'000; ++i)
        deep += "{\"a\":";
    deep += "1" + std::string(40'000, '}');
    EXPECT_FALSE(reads(deep));
}

TEST(Files, ReplaceWritesWholeFilesAndLeavesNoTemporaryOne) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    ASSERT_TRUE(files::replace_file(file, "first"));
    ASSERT_TRUE(files::replace_file(file, "second, longer"));
    EXPECT_EQ(file_bytes(file), "second, longer");
    EXPECT_EQ(mode_of(file), 0600u);
    std::size_t entries = 0;
    for ([[maybe_unused]] auto &e : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // A folder in the file's place: the rename fails and nothing is left behind.
    fs::create_directory(dir / "taken");
    write_file(dir / "taken" / "inner", "x");
    auto failed = files::replace_file(dir / "taken", "bytes");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    entries = 0;
    for ([[maybe_unused]] auto &e : fs::directory_iterator(dir.path()))
        ++entries;
    // The two entries are settings.json and taken; the iterator does not descend, so taken/inner
    // is not counted.
    EXPECT_EQ(entries, 2u);
    EXPECT_FALSE(files::replace_file(dir / "missing" / "file", "x"));
}

} // namespace
} // namespace wemb_update::testing
