// Springs: a damped harmonic oscillator moved in small fixed steps, and a QML value that follows its
// target with one, driven by the clock in force at the frame rate.
#pragma once

#include <chrono>

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "ui/clock.hpp"

namespace wemb::ui {

struct SpringConfig {
    double stiffness = 170;
    double damping = 26;
    double mass = 1;
    // The spring rests once both its distance to the target and its speed are below this.
    double threshold = 0.01;
};

class Spring {
public:
    explicit Spring(SpringConfig config = {}, double value = 0);

    // Steps of integration; a frame is cut into as many as it needs.
    static constexpr std::chrono::duration<double> kStep{0.001};

    void set_target(double target) { target_ = target; }
    // Puts the spring at rest on `value`.
    void jump(double value);
    // Moves the spring on by `dt`; returns whether it still moves. At rest it sits exactly on its target.
    bool step(std::chrono::duration<double> dt);

    double value() const { return value_; }
    double velocity() const { return velocity_; }
    double target() const { return target_; }
    bool settled() const;
    const SpringConfig &config() const { return config_; }
    void set_config(const SpringConfig &config) { config_ = config; }

private:
    SpringConfig config_;
    double value_;
    double velocity_ = 0;
    double target_;
};

// `SpringValue { target: open ? 1 : 0 }`: `value` follows the target; without motion it jumps. The
// target a QML item is made with is where the value starts, not a move.
class SpringValue : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(double target READ target WRITE set_target NOTIFY target_changed)
    Q_PROPERTY(double value READ value NOTIFY value_changed)
    Q_PROPERTY(bool running READ running NOTIFY running_changed)
    Q_PROPERTY(double stiffness READ stiffness WRITE set_stiffness NOTIFY config_changed)
    Q_PROPERTY(double damping READ damping WRITE set_damping NOTIFY config_changed)
    Q_PROPERTY(double mass READ mass WRITE set_mass NOTIFY config_changed)
    Q_PROPERTY(double threshold READ threshold WRITE set_threshold NOTIFY config_changed)

public:
    static constexpr Millis kFrame{16};

    explicit SpringValue(QObject *parent = nullptr);
    // With `motion` false the value jumps to each target (the motion switch decides by default).
    SpringValue(bool motion, QObject *parent);

    double target() const { return spring_.target(); }
    void set_target(double target);
    double value() const { return spring_.value(); }
    bool running() const { return running_; }
    // Frames run since the last change of target.
    int frames() const { return frames_; }
    // Jumps to `value` and rests there.
    Q_INVOKABLE void jump(double value);

    double stiffness() const { return spring_.config().stiffness; }
    double damping() const { return spring_.config().damping; }
    double mass() const { return spring_.config().mass; }
    double threshold() const { return spring_.config().threshold; }
    void set_stiffness(double v);
    void set_damping(double v);
    void set_mass(double v);
    void set_threshold(double v);

    void classBegin() override { making_ = true; }
    void componentComplete() override { making_ = false; }

Q_SIGNALS:
    void target_changed();
    void value_changed();
    void running_changed();
    void config_changed();

private:
    void set_config(SpringConfig config);
    void tick();
    void set_running(bool running);

    Spring spring_;
    bool motion_;
    bool making_ = false;
    bool running_ = false;
    int frames_ = 0;
    store::Instant last_{};
};

} // namespace wemb::ui
