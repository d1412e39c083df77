/*
 * Builds a fixed set of JPEG and PNG files into the program's read-only data and hands them out by
 * key. WEMB_PICTURE makes two symbols for a file, one at its first byte and one just past its
 * last, and each lookup function pairs keys with the bytes between such symbols. The views point
 * into the program itself, so they stay valid for the whole run and nobody frees them. The bytes
 * are the files as stored, still encoded.
 */
#include "transfer/pictures.hpp"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

// The files are assembled into the program as they are (WEMB_TRANSFER_ASSETS names their folder).
#define WEMB_PICTURE(name, file)                                                                             \
    asm(".pushsection .rodata\n.balign 16\n.global " #name "\n" #name ":\n.incbin \"" WEMB_TRANSFER_ASSETS   \
        "/" file "\"\n.global " #name "_end\n" #name "_end:\n.popsection\n");                                \
    extern "C" const char name[];                                                                            \
    extern "C" const char name##_end[];

// Each use defines two global symbols outside the namespaces, so a name may appear only once in
// the whole program.
WEMB_PICTURE(wemb_picture_person105, "person105.jpg")
WEMB_PICTURE(wemb_picture_person104, "person104.jpg")
WEMB_PICTURE(wemb_picture_group, "group.jpg")
WEMB_PICTURE(wemb_picture_games, "games.jpg")
WEMB_PICTURE(wemb_picture_club, "club.jpg")
WEMB_PICTURE(wemb_picture_sticker1, "sticker1.png")
WEMB_PICTURE(wemb_picture_sticker2, "sticker2.png")
WEMB_PICTURE(wemb_picture_sticker3, "sticker3.png")
WEMB_PICTURE(wemb_picture_sticker4, "sticker4.png")
WEMB_PICTURE(wemb_picture_story1, "story1.jpg")
WEMB_PICTURE(wemb_picture_story2, "story2.jpg")
WEMB_PICTURE(wemb_picture_story3, "story3.jpg")
WEMB_PICTURE(wemb_picture_story4, "story4.jpg")
WEMB_PICTURE(wemb_picture_story5, "story5.jpg")
WEMB_PICTURE(wemb_picture_story6, "story6.jpg")

namespace wemb::media::pictures {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// The end label follows the last byte directly, so a file of 5,000 bytes gives a view of 5,000. No
// terminating zero is added: use the length, never a C string call.
std::string_view span_of(const char *begin, const char *end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

// An exact, case-sensitive scan; the tables hold at most six entries. The result shares the
// embedded bytes and copies none.
std::optional<std::string_view> find(std::span<const Entry> entries, std::string_view name) {
    for (const auto &[key, bytes] : entries) {
        if (key == name) {
            return bytes;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> person(std::string_view id) {
    // The distance between two linker symbols is no compile-time constant, so the table is built
    // on the first call; concurrent first callers wait for it.
    static const std::array<Entry, 2> entries = {
        Entry{"105", span_of(wemb_picture_person105, wemb_picture_person105_end)},
        Entry{"104", span_of(wemb_picture_person104, wemb_picture_person104_end)},
    };
    return find(entries, id);
}

std::optional<std::string_view> group(std::string_view version) {
    static const std::array<Entry, 3> entries = {
        Entry{"demo-group", span_of(wemb_picture_group, wemb_picture_group_end)},
        Entry{"demo-games", span_of(wemb_picture_games, wemb_picture_games_end)},
        Entry{"demo-club", span_of(wemb_picture_club, wemb_picture_club_end)},
    };
    return find(entries, version);
}

std::optional<std::string_view> sticker(std::string_view file_id) {
    // The ids differ only in their last digit, and an id in upper case is not found.
    static const std::array<Entry, 4> entries = {
        Entry{"5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e61", span_of(wemb_picture_sticker1, wemb_picture_sticker1_end)},
        Entry{"5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e62", span_of(wemb_picture_sticker2, wemb_picture_sticker2_end)},
        Entry{"5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e63", span_of(wemb_picture_sticker3, wemb_picture_sticker3_end)},
        Entry{"5a1c0e9b2d7f4a6c8e3b1d0f9a2c4e64", span_of(wemb_picture_sticker4, wemb_picture_sticker4_end)},
    };
    return find(entries, file_id);
}

// Keys are compared as text, not as numbers: "1" is found, "01" and "7" are not.
std::optional<std::string_view> story(std::string_view key) {
    static const std::array<Entry, 6> entries = {
        Entry{"1", span_of(wemb_picture_story1, wemb_picture_story1_end)},
        Entry{"2", span_of(wemb_picture_story2, wemb_picture_story2_end)},
        Entry{"3", span_of(wemb_picture_story3, wemb_picture_story3_end)},
        Entry{"4", span_of(wemb_picture_story4, wemb_picture_story4_end)},
        Entry{"5", span_of(wemb_picture_story5, wemb_picture_story5_end)},
        Entry{"6", span_of(wemb_picture_story6, wemb_picture_story6_end)},
    };
    return find(entries, key);
}

} // namespace wemb::media::pictures
