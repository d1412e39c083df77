#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "text/i18n.hpp"
#include "ui-tools/colors.hpp"
#include "ui/parts.hpp"
#include "ui/theme.hpp"

#include <functional>

namespace wemb::ui {
namespace {

TEST(PersonColours, FollowTheIdUnlessChosenAndQueueEachPositiveIdOnce) {
    colors::forget();
    const auto light = theme::Palette::light();
    EXPECT_EQ(light.person(8), light.people[1]);
    EXPECT_EQ(light.person(1), light.people[1]);
    EXPECT_EQ(light.person(0), light.people[0]);
    EXPECT_EQ(light.person(-1), light.people[6]);
    EXPECT_EQ(light.person(-7), light.people[0]);
    light.person(8);
    // Ids of 0 and below are never asked about; 8 is asked once.
    EXPECT_EQ(colors::take(10), (std::vector<std::int64_t>{8, 1}));

    // A chosen colour wins over the id's own; one outside the seven counts as none.
    colors::learn({{8, 4}, {15, 9}});
    EXPECT_EQ(light.person(8), light.people[4]);
    EXPECT_EQ(light.person(15), light.people[1]);
    EXPECT_EQ(theme::Palette::dark().person(8), theme::Palette::dark().people[4]);

    colors::forget();
    EXPECT_EQ(light.person(8), light.people[1]);
    EXPECT_EQ(colors::take(10), (std::vector<std::int64_t>{8}));
}

TEST(PersonColours, OnlyARealChangeTellsTheWatchers) {
    colors::forget();
    int told = 0;
    auto watch = colors::on_changed([&] { ++told; });
    const struct {
        const char *what;
        std::function<void()> change;
        int tells;
    } steps[] = {
        {"a first own colour", [] { colors::set_own(3, 5); }, 1},
        {"the same again", [] { colors::set_own(3, 5); }, 0},
        {"an answer with the same colour",
         [] {
             colors::answered({3}, {{3, 5}});
         },
         0},
        {"an answer with another",
         [] {
             colors::answered({3}, {{3, 2}});
         },
         1},
        {"a colour outside the seven, as none", [] { colors::set_own(3, 9); }, 1},
        {"none again", [] { colors::set_own(3, std::nullopt); }, 0},
        {"learned colours",
         [] {
             colors::learn({{4, 1}, {5, 6}});
         },
         1},
        {"learned again",
         [] {
             colors::learn({{4, 1}});
         },
         0},
        {"all forgotten", [] { colors::forget(); }, 1},
        {"nothing left to forget", [] { colors::forget(); }, 0},
    };
    for (const auto &step : steps) {
        told = 0;
        step.change();
        EXPECT_EQ(told, step.tells) << step.what;
    }
    watch.reset();
    colors::set_own(3, 1);
    EXPECT_EQ(told, 0) << "a dropped handle hears nothing";
    colors::forget();
}

TEST(Initials, TakeTwoWordsLettersOrDigitsWithTheFullUpperCase) {
    const std::pair<const char *, const char *> cases[] = {
        {"анна петрова", "АП"}, {"  (Bob) 2nd", "B2"},     {"Ω", "Ω"},
        {"ß x", "SSX"},         {"!!! ???", ""},           {"", ""},
        {"a b c", "AB"},        {"Jean-Luc Picard", "JP"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(initials(QString::fromUtf8(name)), QString::fromUtf8(expected)) << name;
}

TEST(Theme, InitInstallsTheVariantAndTheBaseTextSize) {
    EXPECT_FALSE(theme::current());
    // Before any install the widgets draw dark.
    EXPECT_EQ(Theme::instance().colors()->danger(), QColor("#FF6B6B"));

    theme::init(true, 1.125);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 18);
    EXPECT_EQ(QGuiApplication::font().family(), QStringLiteral("Golos Text"));
    ASSERT_TRUE(theme::current());
    EXPECT_EQ(*theme::current(), theme::Palette::light());
    EXPECT_EQ(palette(), theme::Palette::light());
    EXPECT_EQ(Theme::instance().colors()->surface(), QColor("#F9FAFC"));
    EXPECT_DOUBLE_EQ(Theme::instance().rem(1), 18);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor("#F9FAFC"));

    theme::init(false, 0.875);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 14);
    EXPECT_EQ(*theme::current(), theme::Palette::dark());
    EXPECT_EQ(Theme::instance().colors()->incomingBubble(), QColor("#272D38"));
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), QColor("#1D2129"));

    // The settings drive the singleton's setters.
    Theme::instance().set_scale(1.25);
    EXPECT_EQ(QGuiApplication::font().pixelSize(), 20);
    Theme::instance().set_light(true);
    EXPECT_TRUE(Theme::instance().light());
    EXPECT_EQ(*theme::current(), theme::Palette::light());
}

TEST(Palette, TranslucencyOnlyTouchesTheWindowColour) {
    const auto plain = theme::Palette::light(false);
    const auto mica = theme::Palette::light(true);
    EXPECT_NEAR(mica.window.alphaF(), 0.7, 0.003);
    EXPECT_NEAR(theme::Palette::dark(true).window.alphaF(), 0.78, 0.003);
    EXPECT_FLOAT_EQ(plain.window.alphaF(), 1.0f);
    auto same = mica;
    same.window = plain.window;
    EXPECT_EQ(same, plain);
    EXPECT_NEAR(plain.line.alphaF(), 0.08, 0.003);
}

TEST(Parts, TextSizeSegmentsAndReportReasons) {
    EXPECT_EQ(parts::text_scale(45), 1.125);
    EXPECT_EQ(parts::text_scale(35), 0.875);
    EXPECT_FALSE(parts::text_scale(42));
    EXPECT_FALSE(parts::text_scale(0));

    auto reasons = parts::report_reasons();
    ASSERT_EQ(reasons.size(), 6u);
    EXPECT_STREQ(reasons[1].id, "fraud");
    EXPECT_EQ(reasons[1].label, QStringLiteral("Обман или сбор паролей"));
    i18n::NOW = i18n::Lang::English;
    reasons = parts::report_reasons();
    i18n::NOW = i18n::Lang::Russian;
    EXPECT_STREQ(reasons[0].id, "spam");
    EXPECT_EQ(reasons[0].label, QStringLiteral("Spam"));
    EXPECT_STREQ(reasons[5].id, "other");
    EXPECT_NE(reasons[5].label, QStringLiteral("Другое"));
}

} // namespace
} // namespace wemb::ui
