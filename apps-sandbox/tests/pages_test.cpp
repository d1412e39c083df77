#include "apps-sandbox/pages.hpp"

#include <gtest/gtest.h>

namespace wemb_apps_sandbox::window {
namespace {

TEST(JsonString, EscapesWhatCouldEndAScriptOrAString) {
    struct Case {
        std::string text;
        std::string literal;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
        {"</script>", "\"\\u003c/script>\""},
        {"a\nb\tc\x01", "\"a\\u000ab\\u0009c\\u0001\""},
        {"\u2028\u2029", "\"\\u2028\\u2029\""},
        {"Ёжик €", "\"Ёжик €\""},
        {"", "\"\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json_string(c.text), c.literal) << c.text;
}

TEST(Scripts, SetTheFooterButtonsAndShowAPopupAsOneStatement) {
    EXPECT_EQ(script_for(std::nullopt, std::nullopt),
              "window.setButtons({\"main\":null,\"secondary\":null});");
    EXPECT_EQ(script_for(Button{"Go \"now\"", true, false}, std::nullopt),
              "window.setButtons({\"main\":{\"text\":\"Go \\\"now\\\"\",\"enabled\":true,\"progress\":false},"
              "\"secondary\":null});");
    EXPECT_EQ(script_for(Button{"a", false, true}, Button{"b", true, true}),
              "window.setButtons({\"main\":{\"text\":\"a\",\"enabled\":false,\"progress\":true},"
              "\"secondary\":{\"text\":\"b\",\"enabled\":true,\"progress\":true}});");
    EXPECT_EQ(popup_script(Popup{"T", "line\nnext", {}}),
              "window.showPopup({\"title\":\"T\",\"message\":\"line\\u000anext\",\"buttons\":[]});");
    EXPECT_EQ(popup_script(Popup{"", "m", {{"Да", "destructive"}, {"Нет", "cancel"}}}),
              "window.showPopup({\"title\":\"\",\"message\":\"m\",\"buttons\":[{\"text\":\"Да\",\"kind\":"
              "\"destructive\"},{\"text\":\"Нет\",\"kind\":\"cancel\"}]});");
}

TEST(Layout, TakesTheFooterOffTheAppView) {
    EXPECT_EQ(lay_out(320, 480), (Layout{{0, 0, 320, 412}, {0, 412, 320, 68}, {0, 0, 320, 480}}));
    EXPECT_EQ(lay_out(440, 0), (Layout{{0, 0, 440, 0}, {0, -68, 440, 68}, {0, 0, 440, 0}}));
    EXPECT_EQ(bounds(1, 2, 3, -4), (Rect{1, 2, 3, 0}));
}

TEST(PopupAnswer, ReadsOnlyANonNegativeIndex) {
    using Answer = std::optional<std::optional<std::uint64_t>>;
    struct Case {
        const char *text;
        Answer answer;
    } cases[] = {
        {"popup:2", std::optional<std::uint64_t>(2)},
        {"popup:+0", std::optional<std::uint64_t>(0)},
        {"popup:18446744073709551615", std::optional<std::uint64_t>(18446744073709551615ull)},
        {"popup:18446744073709551616", std::optional<std::uint64_t>()},
        {"popup:-1", std::optional<std::uint64_t>()},
        {"popup:", std::optional<std::uint64_t>()},
        {"popup:1x", std::optional<std::uint64_t>()},
        {"main", std::nullopt},
        {"Popup:1", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(popup_answer(c.text), c.answer) << c.text;
}

TEST(Pages, CarryTheColoursAndTheStrictPolicy) {
    const Colours colours{"#101010", "#226CF0", "#FFFFFF", "#202020", "#EEEEEE", "#F0F0F0"};
    for (const auto &page : {footer_page(colours), popup_page(colours)}) {
        EXPECT_TRUE(page.starts_with("<!doctype html>"));
        EXPECT_NE(
            page.find(
                "content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\""),
            std::string::npos);
        EXPECT_NE(page.find("#EEEEEE"), std::string::npos);
    }
    const auto footer = footer_page(colours);
    EXPECT_NE(footer.find("background:#226CF0;color:#FFFFFF"), std::string::npos);
    EXPECT_NE(footer.find("aria-label=\"Ещё\""), std::string::npos);
    EXPECT_NE(popup_page(colours).find("role=\"alertdialog\""), std::string::npos);
}

} // namespace
} // namespace wemb_apps_sandbox::window
