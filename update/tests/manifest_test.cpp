/*
 * Tests the path from a manifest's bytes to an accepted release, then the helpers for versions,
 * installer names, digests and keys. Manifests are made by editing a correct ReleaseText, turning
 * it into text and signing exactly that text, so a case can break one thing while the signature
 * stays valid. The result of open() is folded into one Outcome and compared as words. Some cases
 * break two things at once, and the refusal they expect fixes which check comes first.
 */
#include "update/manifest.hpp"
#include "update/tests/support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <variant>

namespace wemb_update::testing {
namespace {

const std::string kFolder = download_folder();

// With the default name the address is valid for open(): it lies directly in the download folder
// and has the platform's ending.
std::string installer_url(const std::string &name = "wemb-0.2.0") {
    return kFolder + name + kSuffix;
}

// What open() should answer: a refusal, a newer release, or nothing newer.
struct Newer {};
// Both tags are empty, so a case can write Newer{} or NotNewer{} in the same column as a Refused
// value.
struct NotNewer {};
using Outcome = std::variant<Refused, Newer, NotNewer>;

// Opened has two layers: the outer one holds either a refusal or an answer, and the inner one is
// empty when the release is not newer. The outer layer has to be tested first, because the inner
// one exists only on success.
Outcome outcome(const Opened &opened) {
    if (!opened)
        return opened.error();
    if (*opened)
        return Newer{};
    return NotNewer{};
}

// Comparing descriptions lets a failed case print readable words. Refusals are told apart by what
// text() returns for them.
std::string describe(const Outcome &o) {
    if (auto *r = std::get_if<Refused>(&o))
        return std::string(text(*r));
    return std::holds_alternative<Newer>(o) ? "newer" : "not newer";
}

TEST(Manifest, ChecksInTheirOrder) {
    Signer signer;
    Signer stranger;
    // The valid address is set before the change runs, so a case may overwrite it like any other
    // field.
    auto release = [](std::function<void(ReleaseText &)> change) {
        ReleaseText r;
        r.url = installer_url();
        change(r);
        return r.text();
    };
    // Signing comes after the change, so an altered release still has a matching signature and
    // gets past that check to the one under test.
    auto signed_by = [&](const Signer &who, std::function<void(ReleaseText &)> change) {
        return envelope(who, release(std::move(change)));
    };
    auto same = [](ReleaseText &) {};
    // Some cases splice this text by hand: substr(1) drops the opening brace so that a second
    // platform key can go in front, and cutting the last character drops the closing brace so that
    // a further key can be appended.
    const std::string good = release(same);
    // A 64-byte signature becomes 88 base64 characters ending in "==", so the case that keeps the
    // first 86 loses just the padding.
    const std::string good_signature = base64(signer.sign(good));
    // The signature is inserted as raw JSON, so callers bring their own quotes; this is how a case
    // can pass the number 12.
    auto with_signature = [&](const std::string &signature) {
        return "{\"signed\":" + nlohmann::json(good).dump() + ",\"signature\":" + signature + "}";
    };
    // The same meaning with other spacing: the signature covers the exact text.
    std::string respaced = good;
    // The space goes right after the opening brace: the text still parses to the same release, but
    // its bytes no longer match good_signature.
    respaced.insert(1, " ");

    // The expected refusals separate form from content. Bad base64 is Unreadable, while 63 bytes
    // encode to 84 clean characters without padding and so get as far as BadSignature. Sizes run
    // from 1 to 536870912, which is 512 MiB; zero and one byte more are both refused.
    struct Case {
        const char *what;
        std::string body;
        Outcome want;
    } cases[] = {
        {"a correct manifest", signed_by(signer, same), Newer{}},
        {"white space around it", " \n\t" + signed_by(signer, same) + "\r\n ", Newer{}},
        {"nothing", "", Refused::Unreadable},
        {"white space only", "  ", Refused::Unreadable},
        {"trailing characters", signed_by(signer, same) + "x", Refused::Unreadable},
        {"two documents", signed_by(signer, same) + signed_by(signer, same), Refused::Unreadable},
        {"no signature", "{\"signed\":" + nlohmann::json(good).dump() + "}", Refused::Unreadable},
        {"signature twice",
         "{\"signed\":" + nlohmann::json(good).dump() + ",\"signature\":\"" + good_signature +
             "\",\"signature\":\"" + good_signature + "\"}",
         Refused::Unreadable},
        {"signature as a number", with_signature("12"), Refused::Unreadable},
        {"an array", "[" + nlohmann::json(good).dump() + "]", Refused::Unreadable},
        {"invalid UTF-8 in a string", "{\"signed\":\"\xff\",\"signature\":\"" + good_signature + "\"}",
         Refused::Unreadable},
        {"signature without its padding", with_signature("\"" + good_signature.substr(0, 86) + "\""),
         Refused::Unreadable},
        {"signature with a space inside",
         with_signature("\"" + good_signature.substr(0, 40) + " " + good_signature.substr(40) + "\""),
         Refused::Unreadable},
        {"signature with spaces and line breaks around",
         with_signature("\" \\n" + good_signature + "\\r\\n \""), Newer{}},
        {"another key's signature", signed_by(stranger, same), Refused::BadSignature},
        {"a signature of 63 bytes", with_signature("\"" + base64(std::string(63, 'x')) + "\""),
         Refused::BadSignature},
        {"re-serialised signed text",
         "{\"signed\":" + nlohmann::json(respaced).dump() + ",\"signature\":\"" + good_signature + "\"}",
         Refused::BadSignature},
        {"signed text that is no JSON", envelope(signer, "release 0.2.0"), Refused::Unreadable},
        {"release key twice",
         envelope(signer, "{\"platform\":\"" + std::string(build::platform) + "\"," + good.substr(1)),
         Refused::Unreadable},
        {"another platform", signed_by(signer, [](ReleaseText &r) { r.platform = "linux-aarch64"; }),
         Refused::OtherPlatform},
        {"another platform before the address",
         signed_by(signer,
                   [](ReleaseText &r) {
                       // Platform and address are both wrong here, and OtherPlatform is expected,
                       // so the platform must be judged before the address.
                       r.platform = "windows-arm64";
                       r.url = "https://elsewhere.test/x" + kSuffix;
                   }),
         Refused::OtherPlatform},
        {"another host",
         signed_by(signer, [](ReleaseText &r) { r.url = "https://evil.test/download/x" + kSuffix; }),
         Refused::OutsideFolder},
        {"a query", signed_by(signer, [](ReleaseText &r) { r.url = installer_url() + "?x=1"; }),
         Refused::OutsideFolder},
        {"another ending", signed_by(signer, [](ReleaseText &r) { r.url = kFolder + "wemb-0.2.0.zip"; }),
         Refused::OutsideFolder},
        {"the address before the size",
         signed_by(signer,
                   [](ReleaseText &r) {
                       // A size of 0 alone gives Unreadable; OutsideFolder here shows that the
                       // address is judged before the size.
                       r.url = "https://evil.test/x" + kSuffix;
                       r.size = "0";
                   }),
         Refused::OutsideFolder},
        {"the largest size", signed_by(signer, [](ReleaseText &r) { r.size = "536870912"; }), Newer{}},
        {"one byte too large", signed_by(signer, [](ReleaseText &r) { r.size = "536870913"; }),
         Refused::Unreadable},
        {"size 0", signed_by(signer, [](ReleaseText &r) { r.size = "0"; }), Refused::Unreadable},
        {"size with a fraction", signed_by(signer, [](ReleaseText &r) { r.size = "10.0"; }),
         Refused::Unreadable},
        {"size as a string", signed_by(signer, [](ReleaseText &r) { r.size = "\"10\""; }),
         Refused::Unreadable},
        {"negative size", signed_by(signer, [](ReleaseText &r) { r.size = "-10"; }), Refused::Unreadable},
        {"upper-case digest", signed_by(signer, [](ReleaseText &r) { r.sha256 = std::string(64, 'A'); }),
         Refused::Unreadable},
        {"short digest", signed_by(signer, [](ReleaseText &r) { r.sha256 = std::string(63, 'a'); }),
         Refused::Unreadable},
        {"notes", signed_by(signer, [](ReleaseText &r) { r.notes = "Исправления"; }), Newer{}},
        {"notes as a number", envelope(signer, good.substr(0, good.size() - 1) + ",\"notes\":5}"),
         Refused::Unreadable},
        {"an unknown key", envelope(signer, good.substr(0, good.size() - 1) + ",\"channel\":{\"a\":[1]}}"),
         Newer{}},
        {"the running version", signed_by(signer, [](ReleaseText &r) { r.version = "0.1.2"; }), NotNewer{}},
        {"an older version", signed_by(signer, [](ReleaseText &r) { r.version = "0.1.1"; }), NotNewer{}},
        {"an unreadable version", signed_by(signer, [](ReleaseText &r) { r.version = "0.2"; }), NotNewer{}},
        {"a bad digest before the version",
         signed_by(signer,
                   [](ReleaseText &r) {
                       // Version 0.0.1 alone would give NotNewer. The bad digest has to win, so a
                       // malformed release is refused even when it is too old to be offered.
                       r.version = "0.0.1";
                       r.sha256 = "x";
                   }),
         Refused::Unreadable},
    };
    for (const auto &c : cases) {
        // The running version is 0.1.2 and ReleaseText defaults to 0.2.0, so an unchanged release
        // counts as newer. The key is always that of signer, which is why a text signed by
        // stranger fails.
        auto got = outcome(open(c.body, signer.key(), "0.1.2"));
        EXPECT_EQ(describe(got), describe(c.want)) << c.what;
    }
}

TEST(Manifest, AcceptedReleaseCarriesItsFields) {
    Signer signer;
    ReleaseText r;
    r.url = installer_url();
    r.size = "4096";
    r.notes = "notes";
    auto opened = open(envelope(signer, r.text()), signer.key(), "0.1.2");
    ASSERT_TRUE(opened && *opened);
    // The first star unwraps the answer and the second the release in it; the assertion above has
    // checked both. The reference points into opened.
    const Release &got = **opened;
    EXPECT_EQ(got.platform, build::platform);
    EXPECT_EQ(got.version, "0.2.0");
    EXPECT_EQ(got.url, installer_url());
    // ReleaseText's default digest, 64 times 'a', passes through unchanged because open() has only
    // the manifest and no installer to compare it with.
    EXPECT_EQ(got.sha256, std::string(64, 'a'));
    EXPECT_EQ(got.size, 4096u);
    EXPECT_EQ(got.notes, "notes");
}

TEST(Manifest, VersionsAreThreeNumbers) {
    using N = std::array<std::uint64_t, 3>;
    // White space around the whole version and leading zeros are accepted, but signs, inner spaces
    // and suffixes are not. 18446744073709551615 is the largest 64-bit value; one more must give
    // nothing instead of wrapping to 0.
    struct Case {
        const char *text;
        std::optional<N> want;
    } cases[] = {
        {"1.2.3", N{1, 2, 3}},
        {" 1.2.3\n", N{1, 2, 3}},
        {"01.002.3", N{1, 2, 3}},
        {"18446744073709551615.0.0", N{18446744073709551615ull, 0, 0}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"v1.2.3", std::nullopt},
        {"1.2.+3", std::nullopt},
        {"1. 2.3", std::nullopt},
        {"1.2.18446744073709551616", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(numbers(c.text), c.want) << c.text;

    // Parts compare as numbers: 10 is above 9, although "0.1.10" sorts before "0.1.9" as text.
    EXPECT_TRUE(newer("0.1.10", "0.1.9"));
    EXPECT_TRUE(newer("1.0.0", "0.99.99"));
    EXPECT_FALSE(newer("1.0.0", "1.0.0"));
    EXPECT_FALSE(newer("0.1.9", "0.1.10"));
    // A version that cannot be read, on either side, makes the answer false, so a malformed
    // version never leads to an update.
    EXPECT_FALSE(newer("2.0", "1.0.0"));
    EXPECT_FALSE(newer("2.0.0", "1.0"));
}

TEST(Manifest, InstallerNameLiesDirectlyInTheFolder) {
    // The folder ends in a slash, so what follows it must be the bare file name.
    const std::string folder = "https://api.test/download/linux/";
    // The address has to start with the folder exactly as written: port 443 or a host in capitals
    // would reach the same server, yet both give nothing. The name needs something before the
    // ending, and a leading dot, a double dot, a slash, an underscore, a percent sign or a
    // non-ASCII letter rules it out.
    struct Case {
        std::string url;
        std::optional<std::string> want;
    } cases[] = {
        {folder + "wemb-0.2.0" + kSuffix, "wemb-0.2.0" + kSuffix},
        {folder + "W1" + kSuffix, "W1" + kSuffix},
        {folder + kSuffix, std::nullopt},
        {folder + ".hidden" + kSuffix, std::nullopt},
        {folder + "a..b" + kSuffix, std::nullopt},
        {folder + "sub/a" + kSuffix, std::nullopt},
        {folder + "a%20b" + kSuffix, std::nullopt},
        {folder + "a" + kSuffix + "?x", std::nullopt},
        {folder + "a" + kSuffix + "#x", std::nullopt},
        {folder + "a_b" + kSuffix, std::nullopt},
        {folder + "ä" + kSuffix, std::nullopt},
        {folder + "a.zip", std::nullopt},
        {folder, std::nullopt},
        {"http://api.test/download/linux/a" + kSuffix, std::nullopt},
        {"https://api.test:443/download/linux/a" + kSuffix, std::nullopt},
        {"https://API.test/download/linux/a" + kSuffix, std::nullopt},
    };
    for (const auto &c : cases) {
        auto got = file_name(c.url, folder);
        EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.want) << c.url;
    }
}

TEST(Manifest, DigestStreamsAndCounts) {
    // The sha256 helper runs through digest(), so these well-known values check the code under
    // test and not a second implementation.
    EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    std::size_t calls = 0;
    // The remaining count lives inside the lambda and shrinks from call to call, while calls is
    // captured by reference so that the test can read it afterwards.
    auto long_reader = [&calls, left = std::size_t{200000}](
                           std::span<char> into) mutable -> std::expected<std::size_t, std::string> {
        ++calls;
        // Once nothing is left this returns 0, which digest() takes as the end of the data.
        std::size_t n = std::min(left, into.size());
        std::fill_n(into.data(), n, 'q');
        left -= n;
        return n;
    };
    auto d = digest(long_reader);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size, 200000u);
    EXPECT_EQ(d->sha256, sha256(std::string(200000, 'q')));
    // Three full reads take 196608 bytes, the fourth returns the remaining 3392 and the fifth
    // returns 0. A short read therefore does not end the stream.
    EXPECT_EQ(calls, 5u); // four 64 KiB reads and the end

    int reads = 0;
    auto failing = [&reads](std::span<char> into) -> std::expected<std::size_t, std::string> {
        // One byte arrives before the error, so digest() must pass the error on instead of
        // returning the hash of what it has read so far.
        if (reads++ == 0) {
            into[0] = 'x';
            return 1;
        }
        return std::unexpected(std::string("Input/output error"));
    };
    auto failed = digest(failing);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Input/output error");
}

TEST(Manifest, KeysAreExactly32Bytes) {
    EXPECT_TRUE(decode_key(build::release_key));
    EXPECT_TRUE(decode_key(base64(std::string(32, '\x01'))));
    EXPECT_FALSE(decode_key(base64(std::string(31, '\x01'))));
    EXPECT_FALSE(decode_key(base64(std::string(33, '\x01'))));
    // Unlike the signature in a manifest, a key may not have white space around it.
    EXPECT_FALSE(decode_key(" " + base64(std::string(32, '\x01'))));
    EXPECT_EQ(release_key(), *decode_key(build::release_key));
}

} // namespace
} // namespace wemb_update::testing
