#include <cmath>
#include <gtest/gtest.h>

#include "ui/clock.hpp"
#include "ui/spring.hpp"

namespace wemb::ui {
namespace {

// The frame at which a critically damped spring released at distance 1 from rest first has both its
// distance and its speed under the threshold, from the closed form x(t) = (1 + wt) e^(-wt).
int closed_form_frames(double stiffness, double mass, double threshold) {
    const double w = std::sqrt(stiffness / mass);
    const double frame = double(SpringValue::kFrame.count()) / 1000;
    for (int n = 1; n < 10000; ++n) {
        const double t = n * frame;
        const double x = (1 + w * t) * std::exp(-w * t);
        const double v = w * w * t * std::exp(-w * t);
        if (x < threshold && v < threshold)
            return n;
    }
    return -1;
}

TEST(Spring, SettlesUnderTheVirtualClockInTheFramesTheClosedFormGives) {
    struct Case {
        double stiffness;
        double mass;
        double threshold;
    };
    for (const Case c : {Case{170, 1, 0.01}, Case{400, 1, 0.001}, Case{100, 2, 0.01}}) {
        store::VirtualClock manual;
        ClockScope scope(manual);
        SpringValue spring(true, nullptr);
        spring.set_stiffness(c.stiffness);
        spring.set_mass(c.mass);
        spring.set_damping(2 * std::sqrt(c.stiffness * c.mass)); // critical
        spring.set_threshold(c.threshold);
        spring.jump(0);
        spring.set_target(1);
        ASSERT_TRUE(spring.running());
        int frames = 0;
        double last = 0;
        while (spring.running() && frames < 1000) {
            manual.advance(SpringValue::kFrame);
            ++frames;
            EXPECT_GE(spring.value(), last) << "a critically damped spring never turns back";
            EXPECT_LE(spring.value(), 1.0);
            last = spring.value();
        }
        const int expected = closed_form_frames(c.stiffness, c.mass, c.threshold);
        EXPECT_NEAR(frames, expected, 1) << c.stiffness << " " << c.mass;
        EXPECT_EQ(spring.frames(), frames);
        EXPECT_EQ(spring.value(), 1.0);
        EXPECT_EQ(manual.waiting(), 0u);
    }
}

TEST(Spring, AnUnderdampedSpringOvershootsThenRestsOnItsTarget) {
    Spring spring(SpringConfig{.stiffness = 300, .damping = 8, .mass = 1, .threshold = 0.001}, 0);
    spring.set_target(10);
    double most = 0;
    int steps = 0;
    while (spring.step(std::chrono::milliseconds(16)) && steps < 10000) {
        most = std::max(most, spring.value());
        ++steps;
    }
    EXPECT_GT(most, 10.5);
    EXPECT_EQ(spring.value(), 10.0);
    EXPECT_EQ(spring.velocity(), 0.0);
}

TEST(Spring, WithoutMotionTheValueJumpsAndNoFrameRuns) {
    store::VirtualClock manual;
    ClockScope scope(manual);
    SpringValue spring(false, nullptr);
    spring.set_target(42);
    EXPECT_EQ(spring.value(), 42.0);
    EXPECT_FALSE(spring.running());
    EXPECT_EQ(manual.waiting(), 0u);
}

TEST(Spring, ABadMassRestsOnTheTargetInsteadOfDividingByZero) {
    Spring spring(SpringConfig{.mass = 0}, 0);
    spring.set_target(5);
    EXPECT_FALSE(spring.step(std::chrono::milliseconds(16)));
    EXPECT_EQ(spring.value(), 5.0);
}

} // namespace
} // namespace wemb::ui
