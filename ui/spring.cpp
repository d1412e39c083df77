#include "ui/spring.hpp"

#include <cmath>

#include "ui/motion.hpp"

namespace wemb::ui {

Spring::Spring(SpringConfig config, double value) : config_(config), value_(value), target_(value) {}

void Spring::jump(double value) {
    value_ = value;
    target_ = value;
    velocity_ = 0;
}

bool Spring::settled() const {
    return std::abs(value_ - target_) < config_.threshold && std::abs(velocity_) < config_.threshold;
}

bool Spring::step(std::chrono::duration<double> dt) {
    // A spring with no mass or a bad number has nothing to integrate: it rests on its target.
    if (!(config_.mass > 0) || !std::isfinite(config_.stiffness) || !std::isfinite(config_.damping)) {
        jump(target_);
        return false;
    }
    double left = dt.count();
    while (left > 0 && !settled()) {
        const double h = std::min(left, kStep.count());
        // Semi-implicit Euler: the new speed moves the value, which keeps the energy from growing.
        const double force = -config_.stiffness * (value_ - target_) - config_.damping * velocity_;
        velocity_ += force / config_.mass * h;
        value_ += velocity_ * h;
        left -= h;
    }
    if (settled()) {
        jump(target_);
        return false;
    }
    return true;
}

SpringValue::SpringValue(QObject *parent) : SpringValue(motion::on(), parent) {}

SpringValue::SpringValue(bool motion, QObject *parent) : QObject(parent), motion_(motion) {}

void SpringValue::set_target(double target) {
    if (target == spring_.target())
        return;
    spring_.set_target(target);
    Q_EMIT target_changed();
    frames_ = 0;
    if (!motion_ || making_) {
        jump(target);
        return;
    }
    if (!running_) {
        last_ = clock().now();
        set_running(true);
        clock().after(kFrame, this, [this] { tick(); });
    }
}

void SpringValue::jump(double value) {
    const double before = spring_.value();
    const bool target_moved = spring_.target() != value;
    spring_.jump(value);
    if (target_moved)
        Q_EMIT target_changed();
    if (before != value)
        Q_EMIT value_changed();
    set_running(false);
}

void SpringValue::tick() {
    if (!running_)
        return;
    const store::Instant now = clock().now();
    const double before = spring_.value();
    const bool moving = spring_.step(now - last_);
    last_ = now;
    ++frames_;
    if (spring_.value() != before)
        Q_EMIT value_changed();
    if (!moving) {
        set_running(false);
        return;
    }
    clock().after(kFrame, this, [this] { tick(); });
}

void SpringValue::set_running(bool running) {
    if (running == running_)
        return;
    running_ = running;
    Q_EMIT running_changed();
}

void SpringValue::set_config(SpringConfig config) {
    spring_.set_config(config);
    Q_EMIT config_changed();
}

void SpringValue::set_stiffness(double v) {
    auto c = spring_.config();
    c.stiffness = v;
    set_config(c);
}
void SpringValue::set_damping(double v) {
    auto c = spring_.config();
    c.damping = v;
    set_config(c);
}
void SpringValue::set_mass(double v) {
    auto c = spring_.config();
    c.mass = v;
    set_config(c);
}
void SpringValue::set_threshold(double v) {
    auto c = spring_.config();
    c.threshold = v;
    set_config(c);
}

} // namespace wemb::ui
