/*
 * Checks how parse_command_line turns arguments into LaunchOptions, comparing whole structs so
 * that a field set by mistake also fails a case. An argument that is unknown or badly formed
 * leaves the defaults when it stands alone. Repeated options are tested apart, since a bad value
 * there can clear an earlier good one or leave it, depending on how it is bad.
 */
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wemb {
namespace {

LaunchOptions parse(std::initializer_list<std::string_view> args) {
    return parse_command_line(std::vector<std::string_view>(args));
}

TEST(CommandLine, NoArgumentsLeaveEverythingEmpty) {
    EXPECT_EQ(parse({}), LaunchOptions{});
}

TEST(CommandLine, SingleArguments) {
    using Size = std::pair<float, float>;
    struct Case {
        std::string_view arg;
        LaunchOptions want;
    };
    // Starts from a default LaunchOptions and changes one field, so the comparison below also
    // covers the fields that should stay untouched.
    auto with = [](auto change) {
        LaunchOptions o;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"--select=+42", with([](auto &o) { o.select = 42; })},
        {"--select=-0", with([](auto &o) { o.select = 0; })},
        {"--select=", {}},
        {"--select=+", {}},
        {"--select=4x", {}},
        {"--select= 4", {}},
        {"--select=9223372036854775807", with([](auto &o) { o.select = 9223372036854775807; })},
        {"--select=9223372036854775808", {}},
        {"--select=-9223372036854775808",
         with([](auto &o) { o.select = std::numeric_limits<std::int64_t>::min(); })},
        {"--size=1280x800", with([](auto &o) {
             o.size = Size{1280, 800};
         })},
        {"--size=1280.5x720", with([](auto &o) {
             o.size = Size{1280.5f, 720};
         })},
        {"--size=+1e3x-2.5", with([](auto &o) {
             o.size = Size{1000, -2.5f};
         })},
        {"--size=1280X800", {}},
        {"--size=axb", {}},
        {"--size=1x2x3", {}},
        {"--size=x", {}},
        {"--size=++1x1", {}},
        {"--api=", with([](auto &o) { o.api = ""; })},
        {"--api=https://x.test", with([](auto &o) { o.api = "https://x.test"; })},
        {"--theme=light", with([](auto &o) { o.light = true; })},
        {"--theme=LIGHT", {}},
        {"--theme=dark", {}},
        {"--tray", with([](auto &o) { o.tray = true; })},
        {"--tray=1", {}},
        {"-tray", {}},
        {"--Tray", {}},
        {"--hidden", with([](auto &o) { o.hidden = true; })},
        {"--demo", with([](auto &o) { o.demo = true; })},
        {"--attach=", with([](auto &o) { o.attach = {""}; })},
        {"file.txt", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse({c.arg}), c.want) << c.arg;
}

TEST(CommandLine, InfinitiesAndNotANumberAreSizes) {
    auto inf = parse({"--size=infx-inf"}).size;
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(inf->first) && inf->first > 0);
    EXPECT_TRUE(std::isinf(inf->second) && inf->second < 0);
    // NaN never equals itself, so the table's EXPECT_EQ could not check it. 1e39 is above the
    // largest float, about 3.4e38, and becomes infinity.
    auto nan = parse({"--size=NaNx1e39"}).size;
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(nan->first));
    EXPECT_TRUE(std::isinf(nan->second));
}

TEST(CommandLine, TheLastOneDecides) {
    // A later value that does not parse clears the earlier number.
    EXPECT_FALSE(parse({"--select=5", "--select=x"}).select);
    EXPECT_EQ(parse({"--select=x", "--select=5"}).select, 5);
    // 10X30 has no lowercase x and leaves 10x20 in place, whereas axb in the next check has one
    // and clears the size.
    EXPECT_EQ(parse({"--size=10x20", "--size=10X30"}).size, (std::pair<float, float>{10, 20}));
    EXPECT_FALSE(parse({"--size=10x20", "--size=axb"}).size);
    EXPECT_EQ(parse({"--api=a", "--api=b"}).api, "b");
    // --attach gathers where the others replace: three arguments give three paths in order, the
    // empty one included.
    EXPECT_EQ(parse({"--attach=a", "--attach=", "--attach=b"}).attach,
              (std::vector<std::filesystem::path>{"a", "", "b"}));
}

TEST(CommandLine, ReadsArgvAfterTheProgram) {
    // Writable arrays, because argv holds char pointers and a string literal does not convert to
    // one.
    char program[] = "wemb-desktop", tray[] = "--tray", select[] = "--select=7";
    char *argv[] = {program, tray, select, nullptr};
    auto o = parse_command_line(3, argv);
    EXPECT_TRUE(o.tray);
    EXPECT_EQ(o.select, 7);
}

} // namespace
} // namespace wemb
