// The community rail: each face's targets, title, tooltip and badge; the hover that survives a late
// leave; the springs under a manual clock; and the rail in the window with its ids in order.
#include "shell/rail/rail.hpp"
#include "shell/tests/support.hpp"
#include "text/i18n.hpp"
#include "ui/clock.hpp"

#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace wemb::shell {
namespace {

using testing::connected;
using testing::Json;
using namespace std::chrono_literals;

TEST(Rail, FacesTargetsTitlesAndBadges) {
    struct Case {
        bool selected, hovered, mark;
        rail::Targets targets;
    };
    for (const Case &c : {Case{true, true, true, {40, true}}, Case{false, true, true, {20, true}},
                          Case{false, false, true, {8, false}}, Case{false, false, false, {0, false}}})
        EXPECT_EQ(rail::targets(c.selected, c.hovered, c.mark), c.targets);

    EXPECT_EQ(rail::badge(0), "");
    EXPECT_EQ(rail::badge(1), "1");
    EXPECT_EQ(rail::badge(99), "99");
    EXPECT_EQ(rail::badge(100), "99+");

    store::SpaceRow row;
    row.title = "Физтех";
    EXPECT_EQ(rail::title(row), "Физтех");
    row.unread_mentions = 3;
    EXPECT_EQ(rail::title(row), "Физтех, упоминаний: 3");
    EXPECT_EQ(rail::tooltip(rail::title(row)), "Физтех") << "the count is on the badge only";
    row.title = "Клуб, упоминаний нет";
    EXPECT_EQ(rail::tooltip(rail::title(row)), "Клуб");
    i18n::NOW = i18n::Lang::English;
    row.title = "Club";
    EXPECT_EQ(rail::title(row), "Club, mentions: 3");
    EXPECT_EQ(rail::tooltip(rail::title(row)), "Club");
    i18n::NOW = i18n::Lang::Russian;

    // Moving straight from one face to the next: the first one's late leave keeps the second.
    std::optional<QString> hover;
    hover = rail::hovered(hover, "space-1", true);
    hover = rail::hovered(hover, "space-2", true);
    hover = rail::hovered(hover, "space-1", false);
    EXPECT_EQ(hover, "space-2");
    EXPECT_EQ(rail::hovered(hover, "space-2", false), std::nullopt);
}

TEST(Rail, TheSpringsMoveWithTheClockAndJumpWithoutMotion) {
    store::VirtualClock clock;
    ui::ClockScope scope(clock);
    ui::SpringValue bar(true, nullptr);
    const auto config = rail::indicator_spring(true);
    bar.set_stiffness(config.stiffness);
    bar.set_damping(config.damping);
    bar.set_threshold(config.threshold);
    bar.set_target(40);
    EXPECT_EQ(bar.value(), 0) << "nothing moves before time does";
    clock.advance(ui::SpringValue::kFrame);
    const double first = bar.value();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 40);
    clock.advance(1s);
    EXPECT_DOUBLE_EQ(bar.value(), 40);
    EXPECT_FALSE(bar.running());

    // Without motion the settings are stiff enough to settle within a few frames.
    ui::Spring stiff(rail::shape_spring(false));
    stiff.set_target(1);
    stiff.step(5 * ui::SpringValue::kFrame);
    EXPECT_NEAR(stiff.value(), 1, 0.01);
    ui::SpringValue jump(false, nullptr);
    jump.set_target(1);
    EXPECT_EQ(jump.value(), 1);
}

TEST(Rail, TheRailsFacesInOrderInTheWindow) {
    for (const bool light : {false, true}) {
        testing::Window window({960, 640}, light);
        ShellContext context;
        context.window = window.window();
        auto &h = window.harness;
        QStringList warnings;
        QObject::connect(&h.engine(), &QQmlEngine::warnings, [&](const QList<QQmlError> &list) {
            for (const QQmlError &e : list)
                warnings << e.toString();
        });
        auto offline = std::make_unique<testing::Offline>(context);
        Json batch = connected(1, Json::array());
        batch["spaces"] = Json::array({Json{{"id", "5"}, {"title", "Физтех"}, {"unread_mentions", 150}},
                                       Json{{"id", "6"}, {"title", "Хор"}, {"unread", true}},
                                       Json{{"id", "7"}, {"title", "Клуб"}, {"unread_mentions", 3}}});
        offline->feed(batch);
        Shell &shell = *offline->shell;
        window.show(shell);
        for (const char *id : {"rail", "home", "space-5", "space-6", "space-7", "new-community"})
            ASSERT_NE(h.find(id), nullptr) << id;
        EXPECT_LT(h.find("home")->mapToScene({}).y(), h.find("space-5")->mapToScene({}).y());
        EXPECT_LT(h.find("space-7")->mapToScene({}).y(), h.find("new-community")->mapToScene({}).y());
        EXPECT_TRUE(h.find("space-5-badge")->isVisible());
        EXPECT_FALSE(h.find("space-6-badge")->isVisible());
        EXPECT_EQ(h.find("home-marker")->height(), 40) << "home is selected while nothing is open";
        EXPECT_EQ(h.find("space-6-marker")->height(), 8) << "unread messages";
        EXPECT_EQ(h.find("space-7-marker")->height(), 0);

        ASSERT_TRUE(h.click("space-7"));
        testing::settle();
        EXPECT_EQ(shell.open(), Place::community(7));
        EXPECT_EQ(h.find("space-7-marker")->height(), 40);
        EXPECT_EQ(h.find("home-marker")->height(), 0);
        rail::Rail::of(shell).hovered("space-6", true);
        testing::settle();
        EXPECT_EQ(h.find("space-6-marker")->height(), 20);
        h.screenshot(light ? "rail-light" : "rail-dark");
        ASSERT_TRUE(h.click("home"));
        EXPECT_EQ(shell.open(), Place::home());

        // The list comes again, shorter: the faces let go of wait for deletion while the shell changes.
        batch["spaces"] = Json::array({Json{{"id", "6"}, {"title", "Хор"}}});
        offline->feed(batch);
        rail::Rail::of(shell).hovered("space-6", true);
        testing::settle();
        EXPECT_EQ(h.find("space-5"), nullptr);
        EXPECT_NE(h.find("space-6"), nullptr);
        offline.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    }
}

} // namespace
} // namespace wemb::shell
