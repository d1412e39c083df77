// The text and encoding helpers, each against a table of cases.

#include "base/base64.hpp"
#include "base/colour.hpp"
#include "base/files.hpp"
#include "base/hex.hpp"
#include "base/keys.hpp"
#include "base/logged.hpp"
#include "base/percent.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "runtime/tests/support.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace wemb_base {
namespace {

using namespace std::string_literals;

// Rows repeat it once for each sequence that counts as invalid.
const std::string R = "\xEF\xBF\xBD"; // U+FFFD

// One text with what the utf8 functions must say of it. For an invalid text both counts are those
// of its replaced form.
struct Utf8Case {
    std::string text;
    bool valid;
    std::string replaced;    // replace_invalid's result
    std::size_t code_points; // length()
    // A code point above U+FFFF takes two units, so "пр😀" has 3 code points but 1 + 1 + 2 = 4
    // units.
    std::size_t utf16;       // utf16_length()
};

// The rows sit on the edges of the valid ranges. A lead byte whose next byte cannot follow it is
// invalid alone, so "\xE0\x80\xAF" gives three replacements; a proper start that merely ends too
// soon, such as "\xE2\x82", gives one.
TEST(Utf8, ValidityReplacementAndLengths) {
    const std::vector<Utf8Case> cases = {
        {"", true, "", 0, 0},
        {"plain ascii, longer than eight bytes", true, "plain ascii, longer than eight bytes", 36, 36},
        {"\0a"s, true, "\0a"s, 2, 2},
        {"Привет", true, "Привет", 6, 6},
        {"ёж", true, "ёж", 2, 2},
        {"пр😀", true, "пр😀", 3, 4},
        {"€ \xF0\x9F\x98\x80", true, "€ \xF0\x9F\x98\x80", 3, 4},
        {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", 1, 2}, // U+10FFFF
        {"\xED\x9F\xBF", true, "\xED\x9F\xBF", 1, 1},         // U+D7FF
        {"\xEE\x80\x80", true, "\xEE\x80\x80", 1, 1},         // U+E000
        // Overlong forms.
        {"\xC0\xAF", false, R + R, 2, 2},
        {"\xC1\xBF", false, R + R, 2, 2},
        {"\xE0\x80\xAF", false, R + R + R, 3, 3},
        {"\xE0\x9F\xBF", false, R + R + R, 3, 3},
        {"\xF0\x8F\xBF\xBF", false, R + R + R + R, 4, 4},
        // Surrogates.
        {"\xED\xA0\x80", false, R + R + R, 3, 3},
        {"\xED\xBF\xBF", false, R + R + R, 3, 3},
        // Above U+10FFFF, and leads that start nothing.
        {"\xF4\x90\x80\x80", false, R + R + R + R, 4, 4},
        {"\xF5\x80\x80\x80", false, R + R + R + R, 4, 4},
        {"\xFF", false, R, 1, 1},
        {"\x80", false, R, 1, 1},
        // Cut-off sequences are one invalid sequence each.
        {"a\xE2\x82", false, "a" + R, 2, 2},
        {"\xF0\x9F\x98", false, R, 1, 1},
        {"\xE2\x82z", false, R + "z", 2, 2},
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", false, R + "\xF0\x9F\x98\x80", 2, 3},
        {"x\xFFy", false, "x" + R + "y", 3, 3},
    };
    for (const auto &c : cases) {
        // Some texts hold NUL or broken bytes, so the trace prints them escaped.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(utf8::valid(c.text), c.valid);
        EXPECT_EQ(utf8::replace_invalid(c.text), c.replaced);
        // Replacing must leave nothing invalid, also where a cut-off sequence touches a valid one.
        EXPECT_TRUE(utf8::valid(utf8::replace_invalid(c.text)));
        EXPECT_EQ(utf8::length(c.text), c.code_points);
        EXPECT_EQ(utf8::utf16_length(c.text), c.utf16);
        // Asking for as many code points as length counted must give back every byte, so both
        // functions have to count broken sequences alike.
        EXPECT_EQ(utf8::first(c.text, c.code_points), c.text);
    }
    // The count is in code points: two letters here are four bytes.
    EXPECT_EQ(utf8::first("ёжик", 2), "ёж");
    // The literal is split because "\x82b" would read as one longer escape. The cut-off sequence
    // counts as one code point and keeps its bytes; first does not replace them.
    EXPECT_EQ(utf8::first("a\xE2\x82"
                          "b",
                          2),
              "a\xE2\x82");
    EXPECT_EQ(utf8::first("ab", 0), "");
}

TEST(Utf8, Boundaries) {
    const std::string text = "aё€😀"; // 1, 2, 3 and 4 bytes
    std::vector<std::size_t> on;
    // Goes one past the end, since the size itself is a boundary and the offset after it is not.
    for (std::size_t at = 0; at <= text.size() + 1; ++at)
        if (utf8::on_boundary(text, at))
            on.push_back(at);
    // Each offset adds the size of the character before it: 0, 0 + 1, 1 + 2, 3 + 3, 6 + 4.
    EXPECT_EQ(on, (std::vector<std::size_t>{0, 1, 3, 6, 10}));
    EXPECT_TRUE(utf8::on_boundary("", 0));
    EXPECT_FALSE(utf8::on_boundary("", 1));
    EXPECT_FALSE(utf8::on_boundary("\x80", 0)); // a stray continuation byte is inside something
}

TEST(Utf8, DecodesForwardAndBackward) {
    // For next, `at` is where the code point starts; for previous it is where the code point ends.
    // `size` is how far a caller moves on from there.
    struct Case {
        std::string text;
        std::size_t at;
        char32_t value;
        std::size_t size;
        bool valid;
    };
    // The cut-off "\xE2\x82" is passed in one step of 2, the surrogate's lead alone in a step of
    // 1. At the end of the text the size is 0, so a loop has to check for the end itself or it
    // would stand still.
    const std::vector<Case> forward = {
        {"a", 0, U'a', 1, true},
        {"xé", 1, U'é', 2, true},
        {"\xF0\x9F\x98\x80", 0, U'\U0001F600', 4, true},
        {"\xE2\x82", 0, utf8::kReplacement, 2, false},
        {"\xED\xA0\x80", 0, utf8::kReplacement, 1, false},
        {"\xC0\x80", 0, utf8::kReplacement, 1, false},
        {"ab", 2, utf8::kReplacement, 0, false},
    };
    for (const auto &c : forward) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " at " + std::to_string(c.at));
        const auto cp = utf8::next(c.text, c.at);
        EXPECT_EQ(cp.value, c.value);
        EXPECT_EQ(cp.size, c.size);
        EXPECT_EQ(cp.valid, c.valid);
    }
    // Going back, a continuation byte without a lead is a step of one, even when five stand in a
    // row, more than a sequence can hold. At offset 0 there is nothing before, hence size 0.
    const std::vector<Case> backward = {
        {"ab", 2, U'b', 1, true},
        {"aé", 3, U'é', 2, true},
        {"\xF0\x9F\x98\x80", 4, U'\U0001F600', 4, true},
        {"a\x80", 2, utf8::kReplacement, 1, false},
        {"\x80\x80\x80\x80\x80", 5, utf8::kReplacement, 1, false},
        {"a", 0, utf8::kReplacement, 0, false},
    };
    for (const auto &c : backward) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " before " + std::to_string(c.at));
        const auto cp = utf8::previous(c.text, c.at);
        EXPECT_EQ(cp.value, c.value);
        EXPECT_EQ(cp.size, c.size);
        EXPECT_EQ(cp.valid, c.valid);
    }
    std::string out;
    // The last two are a surrogate and a value above U+10FFFF, which UTF-8 cannot hold; append
    // writes U+FFFD for each.
    for (char32_t code : {U'a', U'é', U'€', U'\U0001F600', char32_t(0xD800), char32_t(0x110000)})
        utf8::append(out, code);
    EXPECT_EQ(out, "aé€\xF0\x9F\x98\x80" + R + R);
}

// 104 is 14 * 7 + 6, so its own colour is 6. A chosen 2 replaces that, while 7 and -1 lie outside
// the seven and leave it at 6.
TEST(PersonColour, ChosenOfSevenElseTheIdsOwn) {
    const struct {
        std::int64_t id;
        std::optional<std::int32_t> chosen;
        std::int32_t colour;
    } cases[] = {{104, std::nullopt, 6},
                 {105, std::nullopt, 0},
                 {-1, std::nullopt, 6},
                 {-7, std::nullopt, 0},
                 {104, 2, 2},
                 {104, 7, 6},
                 {104, -1, 6},
                 {0, 0, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(wemb_base::person_colour(c.id, c.chosen), c.colour) << c.id;
}

// trim takes Unicode white space off both ends; trim_ascii takes only space, tab, line feed, form
// feed and carriage return, so it keeps "\v" and U+00A0.
TEST(Text, TrimAndCase) {
    struct Case {
        std::string text;
        std::string trimmed;
        std::string trimmed_ascii;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"  a b  ", "a b", "a b"},
        {"\t\n\f\r x \r\n", "x", "x"},
        {"\v x \v", "x", "\v x \v"},
        {"\u00A0\u3000слово\u2028", "слово", "\u00A0\u3000слово\u2028"},
        {"\u200Bx", "\u200Bx", "\u200Bx"}, // zero width space is not white space
        {"\u00a0\u2003 abc \t\n", "abc", "\u00a0\u2003 abc"},
        {" \xFF ", "\xFF", "\xFF"},
        {" \xE3\x80 ", "\xE3\x80", "\xE3\x80"}, // a cut-off U+3000 is not white space
        {" \n ", "", ""},
        {" \t ", "", ""},
        {"\u00a0 привет\u3000\n", "привет", "\u00a0 привет\u3000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(trim(c.text), c.trimmed);
        EXPECT_EQ(trim_ascii(c.text), c.trimmed_ascii);
    }

    // Only the 26 ASCII letters change; the bytes of other letters pass through, which keeps UTF-8
    // text whole.
    EXPECT_EQ(ascii_lower("MiXeD 123 ÄÖ"), "mixed 123 ÄÖ");
    EXPECT_EQ(ascii_upper("MiXeD 123 äö"), "MIXED 123 äö");
    struct Pair {
        std::string a, b;
        bool equal;
    };
    // The lengths must agree too, and case is ignored for ASCII letters only, so "Ä" and "ä"
    // differ.
    for (const auto &p : std::vector<Pair>{{"Host", "hOST", true},
                                           {"", "", true},
                                           {"Ä", "ä", false},
                                           {"abc", "abcd", false},
                                           {"a-b", "a_b", false}}) {
        SCOPED_TRACE(p.a + " ~ " + p.b);
        EXPECT_EQ(equal_ascii_nocase(p.a, p.b), p.equal);
    }
    EXPECT_TRUE(contains_ascii_nocase("Content-Type: Text/HTML", "text/html"));
    // An empty text is found in any other; a longer one than the text searched is not found.
    EXPECT_TRUE(contains_ascii_nocase("abc", ""));
    EXPECT_FALSE(contains_ascii_nocase("ab", "abc"));
    EXPECT_FALSE(contains_ascii_nocase("text/plain", "html"));

    // The characters an HTTP token may hold.
    for (char c : std::string("azAZ09!#$%&'*+-.^_`|~"))
        EXPECT_TRUE(is_token_char(c)) << c;
    // The s suffix keeps what follows the NUL in the string. Bytes from 0x80 up are negative where
    // char is signed and must still be refused.
    for (char c : " \t\r\n\0\x7f\x80\xff\"(),/:;<=>?@[\\]{}"s)
        EXPECT_FALSE(is_token_char(c)) << int(c);
}

TEST(Text, DebugQuoted) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t", R"("\n\r\t")"},
        {"\0x"s, R"("\0x")"},
        {"\x01\x1F\x7F", R"("\u{1}\u{1f}\u{7f}")"},
        {"ключ", R"("ключ")"},
    };
    for (const auto &[text, quoted] : cases)
        EXPECT_EQ(debug_quoted(text), quoted) << quoted;
}

TEST(Log, OutsideTextIsEscapedAndCut) {
    // The NUL row gives its length, 7, because a string made from the bare literal would end at
    // the NUL. A backslash is not doubled, so an escape in a record cannot be told from the same
    // characters in the text.
    const struct {
        std::string text;
        // Counted in bytes of the input, not of the escaped output. With limit 3, "ж" starts at
        // byte 2 and is still taken whole, which moves on to 4 and stops; a text that ends exactly
        // at the limit gets no mark.
        std::size_t limit;
        std::string logged;
    } cases[] = {
        {"plain текст 😀", 512, "plain текст 😀"},
        {"a\nb\rc\td", 512, "a\\nb\\rc\\td"},
        {std::string("nul\0x\x1f\x7f", 7), 512, "nul\\u{0}x\\u{1f}\\u{7f}"},
        {"next\u0085line\u009b", 512, "next\\u{85}line\\u{9b}"},
        {"bad\xff\xfe", 512, "bad\uFFFD\uFFFD"},
        {"back\\slash", 512, "back\\slash"},
        {"abcdef", 4, "abcd\u2026 (6 bytes)"},
        // Cut after the character that crosses the limit, never inside it.
        {"ab\u0436cd", 3, "ab\u0436\u2026 (6 bytes)"},
        {"abcd", 4, "abcd"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(logged(c.text, c.limit), c.logged) << c.text;
    }
}

TEST(Base64, EncodesAndDecodesOnlyTheCanonicalForm) {
    // The length modulo 3 sets the padding: one byte left over gives "==", two give "=". The
    // "\xfb" rows reach "+" and "/", the two characters in which the URL alphabet differs.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
        {"\xfb\xff\xbf", "+/+/"},
        {"\0\0"s, "AAA="},
    };
    for (const auto &[plain, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base64::encode(plain), text);
        EXPECT_EQ(base64::decode(text), plain);
    }
    // Besides missing, surplus or misplaced padding, white space and the URL alphabet, two entries
    // have stray bits: 'h' is 33, whose lowest bit should be 0 as in 'g' (32), and '9' is 61 where
    // '8' (60) would be canonical.
    for (const char *bad : {"Zg", "Zg=", "Zh==", "Zm9=", "Zg==Zg==", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v",
                            "====", "Z===", "Zm9vY===", "=Zm9"}) {
        EXPECT_FALSE(base64::decode(bad)) << bad;
    }
}

TEST(Hex, EncodesAndDecodes) {
    // The s suffix is needed because the bytes begin with a NUL.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"\x00\x01\x7f\x80\xff"s, "00017f80ff"},
        {"abc", "616263"},
    };
    for (const auto &[bytes, text] : vectors) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hex::encode(bytes), text);
        EXPECT_EQ(hex::decode(text), bytes);
    }
    // Reading takes either case, even mixed, although encode writes lower case only.
    EXPECT_EQ(hex::decode("AbCdEF"), "\xab\xcd\xef");
    // "0", "abc" and " 00" fail for their odd length, "0g" and "0x00" for a character that is no
    // digit; a "0x" prefix is not skipped.
    for (const char *bad : {"0", "abc", "0g", " 00", "0x00"})
        EXPECT_FALSE(hex::decode(bad)) << bad;
    EXPECT_EQ(hex::of_number(0, 4), "0000");
    EXPECT_EQ(hex::of_number(0xBEEF, 8), "0000beef");
    // A 64-bit value has at most 16 digits, so the other 16 places stay zeros.
    EXPECT_EQ(hex::of_number(0x123456789abcdef0, 32), "0000000000000000123456789abcdef0");
    // The lowest digits are kept and the leading 1 is lost.
    EXPECT_EQ(hex::of_number(0x12345, 4), "2345");
    for (unsigned v = 0; v < 16; ++v) {
        EXPECT_EQ(hex::value_of(hex::digit(v)), int(v));
        EXPECT_EQ(hex::value_of(ascii_upper(hex::digit(v))), int(v));
    }
    // Most of these stand directly beside a digit range in ASCII, where a bound wrong by one would
    // show.
    for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'})
        EXPECT_EQ(hex::value_of(c), -1) << c;
}

TEST(Percent, EncodesTheCallersSetAndDecodesWhatItCan) {
    // Tells which bytes to escape: all but ASCII letters and digits. The test against 0x80 comes
    // first so that the locale isalnum follows cannot let a higher byte through.
    const auto letters = [](unsigned char c) { return !(c < 0x80 && std::isalnum(c)); };
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"abcXYZ019", "abcXYZ019"},
        {"a b/c", "a%20b%2Fc"},
        {"\x00\x7f\x80\xff"s, "%00%7F%80%FF"},
        {"ё", "%D1%91"},
    };
    for (const auto &[plain, text] : vectors) {
        SCOPED_TRACE(text);
        // Starts with text in it to show that append_encoded adds to the string and does not
        // replace it.
        std::string out = "x=";
        percent::append_encoded(out, plain, letters);
        EXPECT_EQ(out, "x=" + text);
        EXPECT_EQ(percent::decode(text), plain);
    }
    // In "%%41" the first "%" has no digits after it and stays, then "%41" becomes "A". In "%2541"
    // the "%" that comes out of "%25" is not joined with the "41" behind it. "+" is no space here.
    const std::vector<std::pair<std::string, std::string>> decoded = {
        {"%d1%91", "ё"}, {"%", "%"},     {"%4", "%4"}, {"%4g", "%4g"},   {"%%41", "%A"},
        {"a%41", "aA"},  {"%41%", "A%"}, {"+", "+"},   {"%2541", "%41"}, {"%G1%41", "%G1A"},
    };
    for (const auto &[text, plain] : decoded)
        EXPECT_EQ(percent::decode(text), plain) << text;
}

namespace fs = std::filesystem;

// lstat looks at a link itself, not its target. A missing path gives 0, which no row expects, so
// it shows as a failure.
mode_t mode_of(const fs::path &p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

void write_file(const fs::path &p, const std::string &bytes, mode_t mode) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are written
    // before the mode may forbid writing.
    std::ofstream(p) << bytes;
    // Sets exactly this mode; the one the file was created with depends on the umask.
    fs::permissions(p, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

// A file that cannot be opened also reads as empty.
std::string bytes_of(const fs::path &p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One starting state for the folder and the file tests, built in a fresh temporary folder.
struct PrivateCase {
    std::string name;
    std::function<fs::path(const fs::path &dir)> arrange; // gives the path to make private
    std::errc refused;                                    // errc{} for a success
    // Rows that are refused list what stood in the way, to show that its mode was not touched.
    std::vector<std::pair<std::string, mode_t>> modes;    // afterwards, relative to the folder
};

// The umask is the process's: each case runs with the one it names and the old one comes back.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    // Runs also when a failed ASSERT returns from the test early, so the mask does not leak into
    // the next test.
    ~Umask() { ::umask(old); }
    mode_t old;
};

TEST(Files, FoldersArePrivateAndAnOpenOneIsClosed) {
    const std::vector<PrivateCase> cases = {
        {"missing, each level new",
         [](const fs::path &d) { return d / "a" / "b" / "c"; },
         {},
         {{"a", 0700}, {"a/b", 0700}, {"a/b/c", 0700}}},
        {"there, open to others",
         [](const fs::path &d) {
             // Only the folder asked for is narrowed, from 0777 to 0700; its parent was there and
             // keeps 0755.
             fs::create_directories(d / "up" / "open");
             fs::permissions(d / "up", static_cast<fs::perms>(0755), fs::perm_options::replace);
             fs::permissions(d / "up" / "open", static_cast<fs::perms>(0777), fs::perm_options::replace);
             return d / "up" / "open";
         },
         {},
         {{"up", 0755}, {"up/open", 0700}}},
        {"there, owner unable to write",
         [](const fs::path &d) {
             // The mode is set exactly, so it is also widened where the owner lacks a bit: 0500
             // becomes 0700.
             fs::create_directory(d / "shut");
             fs::permissions(d / "shut", static_cast<fs::perms>(0500), fs::perm_options::replace);
             return d / "shut";
         },
         {},
         {{"shut", 0700}}},
        {"a link to a folder is followed",
         [](const fs::path &d) {
             // The link counts as an ancestor that exists, so its target keeps 0755 and only
             // "inner" is made, inside the target.
             fs::create_directory(d / "real");
             fs::permissions(d / "real", static_cast<fs::perms>(0755), fs::perm_options::replace);
             fs::create_directory_symlink(d / "real", d / "link");
             return d / "link" / "inner";
         },
         {},
         {{"real", 0755}, {"real/inner", 0700}}},
        {"a trailing separator", [](const fs::path &d) { return d / "t" / ""; }, {}, {{"t", 0700}}},
        {"a file in the way",
         [](const fs::path &d) {
             // Neither "file/sub" nor "file" is a folder, so both are tried; mkdir on "file"
             // reports EEXIST, and since no folder is there the call ends with that error before
             // it reaches "sub".
             write_file(d / "file", "x", 0644);
             return d / "file" / "sub";
         },
         std::errc::file_exists,
         {{"file", 0644}}},
        {"a file in its place",
         [](const fs::path &d) {
             write_file(d / "file", "x", 0644);
             return d / "file";
         },
         std::errc::file_exists,
         {{"file", 0644}}},
    };
    // Under 0277 mkdir(0700) yields 0500, in which the next level could not be made; the rows pass
    // only because each new folder gets its chmod at once.
    for (mode_t mask : {mode_t{022}, mode_t{0277}}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name + ", umask " + std::to_string(mask));
            wemb_runtime::testing::TempDir dir;
            // Arranged before the mask changes, or the fixtures would themselves be made without
            // the owner's write bit.
            const fs::path folder = c.arrange(dir.path());
            // Declared after `dir`, so the old mask is back before the temporary folder goes.
            const Umask umask(mask);
            auto made = files::make_private_folder(folder);
            if (c.refused == std::errc{}) {
                EXPECT_TRUE(made) << made.error().message();
                EXPECT_TRUE(files::make_private_folder(folder)); // twice is the same
            } else {
                ASSERT_FALSE(made);
                // Error codes are equal only when category and number both match, so this also
                // holds the functions to the generic category.
                EXPECT_EQ(made.error(), std::make_error_code(c.refused));
            }
            for (const auto &[relative, mode] : c.modes)
                EXPECT_EQ(mode_of(dir / relative), mode) << relative;
        }
    }
    // An empty path succeeds without making anything.
    EXPECT_TRUE(files::make_private_folder({}));
}

TEST(Files, AFileIsReadWholeOrNotAtAll) {
    wemb_runtime::testing::TempDir dir;
    // The length is given to keep the NUL; "\r\n" must come back unchanged.
    const std::string bytes("a\0b\r\n", 5);
    write_file(dir.path() / "kept", bytes, 0600);
    write_file(dir.path() / "closed", "secret", 0000);
    fs::create_directory(dir.path() / "folder");
    EXPECT_EQ(files::read_file(dir.path() / "kept"), bytes);
    EXPECT_EQ(files::read_file(dir.path() / "missing"), std::nullopt);
    EXPECT_EQ(files::read_file(dir.path() / "folder"), std::nullopt) << "a folder in the file's place";
    // Root may read a file whatever its mode, so the check would fail there.
    if (::geteuid() != 0) {
        EXPECT_EQ(files::read_file(dir.path() / "closed"), std::nullopt);
    }
}

TEST(Files, FilesArePrivateAndKeepTheirBytes) {
    const std::vector<PrivateCase> cases = {
        {"missing", [](const fs::path &d) { return d / "db"; }, {}, {{"db", 0600}}},
        {"there, open to others",
         [](const fs::path &d) {
             write_file(d / "db", "kept", 0644);
             return d / "db";
         },
         {},
         {{"db", 0600}}},
        {"there, read-only",
         [](const fs::path &d) {
             // Read-only becomes 0600: the owner gains the write bit and the bytes stay.
             write_file(d / "db", "kept", 0400);
             return d / "db";
         },
         {},
         {{"db", 0600}}},
        {"a link in its place",
         [](const fs::path &d) {
             // chmod would go through the link, so the target's unchanged 0644 shows that the link
             // was refused first.
             write_file(d / "target", "kept", 0644);
             fs::create_symlink(d / "target", d / "db");
             return d / "db";
         },
         std::errc::too_many_symbolic_link_levels,
         {{"target", 0644}}},
        {"a folder in its place",
         [](const fs::path &d) {
             // lstat finds a folder, which is refused with EISDIR before any mode is set.
             fs::create_directory(d / "db");
             return d / "db";
         },
         std::errc::is_a_directory,
         {}},
        {"no folder",
         [](const fs::path &d) { return d / "none" / "db"; },
         std::errc::no_such_file_or_directory,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        wemb_runtime::testing::TempDir dir;
        const fs::path file = c.arrange(dir.path());
        // Empty for a missing file too, which matches the empty file that is then made.
        const std::string before = fs::is_regular_file(file) ? bytes_of(file) : "";
        // Open with 0600 gives 0400 under this mask, so a new file needs set_mode to reach 0600.
        const Umask umask(0277);
        auto made = files::make_private_file(file);
        if (c.refused == std::errc{}) {
            EXPECT_TRUE(made) << made.error().message();
            EXPECT_EQ(bytes_of(file), before);
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error(), std::make_error_code(c.refused));
        }
        for (const auto &[relative, mode] : c.modes)
            EXPECT_EQ(mode_of(dir / relative), mode) << relative;
    }
}

TEST(Files, ASharedObjectPassesOverNamesOthersHoldAndIsPrivate) {
    // The process id keeps test programs that run at the same time off each other's names.
    const std::string prefix = "/wemb-test-shared-" + std::to_string(::getpid()) + "-";
    auto path_of = [&](std::uint32_t n) { return prefix + std::to_string(n); };
    // Names 0-2 are held (left by a process with the same id, say) and keep what they hold.
    for (std::uint32_t n = 0; n < 3; ++n) {
        const int fd = ::shm_open(path_of(n).c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
        ASSERT_GE(fd, 0);
        // The size and the mode 0644 mark these objects; the checks below would see it if one had
        // been truncated or changed.
        ASSERT_EQ(::ftruncate(fd, 100), 0);
        ::close(fd);
    }
    std::atomic<std::uint32_t> next{0};
    // With no bits masked, 0600 can only come from the mode given to shm_open.
    const Umask umask(0);
    auto made = files::make_private_shared(path_of, next);
    ASSERT_TRUE(made) << made.error().message();
    // Tries 0, 1 and 2 meet EEXIST, and the fourth takes number 3.
    EXPECT_EQ(made->number, 3u);
    EXPECT_EQ(made->path, path_of(3));
    struct stat st {};
    ASSERT_EQ(::fstat(made->fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A new object has no size yet; the caller has to set it before mapping.
    EXPECT_EQ(st.st_size, 0);
    ::close(made->fd);
    for (std::uint32_t n = 0; n < 3; ++n) {
        // Linux shows shared-memory objects as files in /dev/shm, and the name brings its own
        // slash.
        ASSERT_EQ(::stat(("/dev/shm" + path_of(n)).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 100) << n;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << n;
    }
    // Every name held: a clear error after a bounded number of tries, not a loop.
    auto held = files::make_private_shared([&](std::uint32_t) { return path_of(0); }, next);
    ASSERT_FALSE(held);
    // All 64 tries got the same held name, and the EEXIST of the last one is returned.
    EXPECT_EQ(held.error(), std::make_error_code(std::errc::file_exists));
    // A name shm_open refuses is an error of its own.
    auto bad = files::make_private_shared([](std::uint32_t) { return std::string("/a/b"); }, next);
    ASSERT_FALSE(bad);
    // Any errno but EEXIST ends the loop at the first try and is passed on as it is.
    EXPECT_NE(bad.error(), std::make_error_code(std::errc::file_exists));
    // Shared memory outlives the process, so the three held names and the new one are removed
    // here.
    for (std::uint32_t n = 0; n < 4; ++n)
        ::shm_unlink(path_of(n).c_str());
}

TEST(Keys, VirtualKeyCodesAndKeysymsMapBothWaysWithTheirXNames) {
    struct Case {
        std::uint32_t code;
        std::uint32_t keysym;
        const char *name;
    };
    // The rows take both ends of the digits and of the function keys: 135 is 23 past 112, so F24
    // is 0xffbe + 23 = 0xffd5.
    const Case cases[] = {
        {'M', 0x6d, "M"},
        {'0', 0x30, "0"},
        {'9', 0x39, "9"},
        {9, 0xff09, "Tab"},
        {32, 0x20, "space"},
        {33, 0xff55, "Page_Up"},
        {34, 0xff56, "Page_Down"},
        {35, 0xff57, "End"},
        {36, 0xff50, "Home"},
        {45, 0xff63, "Insert"},
        {46, 0xffff, "Delete"},
        {192, 0x60, "grave"},
        {112, 0xffbe, "F1"},
        {119, 0xffc5, "F8"},
        {135, 0xffd5, "F24"},
        {0x60, 0xffb0, "KP_0"},
        {0x0D, 0xff0d, "Return"},
        {0x1B, 0xff1b, "Escape"},
        {0x11, 0xffe3, "Control_L"},
        {0xA1, 0xffe2, "Shift_R"},
        {0xBA, 0x3b, "semicolon"},
    };
    // Each row must survive both directions, so a code that shares its keysym with an earlier one,
    // such as 0xA0, cannot be listed: it would come back as 0x10.
    for (const auto &c : cases) {
        EXPECT_EQ(keys::keysym(c.code), c.keysym) << c.name;
        EXPECT_EQ(keys::code_of(c.keysym), c.code) << c.name;
        EXPECT_EQ(keys::x_name(c.code), c.name);
    }
    // A letter of either case is its capital's key; the left Control's symbol is the generic Control's
    // key; codes (the mouse buttons among them) and keysyms outside the table have nothing.
    EXPECT_EQ(keys::code_of('M'), 'M');
    EXPECT_EQ(keys::code_of(0xffe3), 0x11u);
    // 0x6C is a gap between keypad keys and 136 the first code after F24.
    for (std::uint32_t code : std::initializer_list<std::uint32_t>{0, 4, 5, 6, 7, 0x6C, 136, 0x0411, 0xFF}) {
        EXPECT_EQ(keys::keysym(code), std::nullopt) << code;
        EXPECT_EQ(keys::x_name(code), std::nullopt) << code;
    }
    // 0xffbd and 0xffd6 lie directly before F1 and after F24.
    for (std::uint32_t sym : {0xffd6u, 0xffbdu, 0x20acu, 0xfe03u})
        EXPECT_EQ(keys::code_of(sym), std::nullopt) << sym;
}

} // namespace
} // namespace wemb_base
