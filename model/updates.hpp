#pragma once

// The update state of a running installed copy: at most one verified installer waiting, published
// to the views (the settings window offers to restart into it) by the periodic check.

#include "update/ready.hpp"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace wemb::update {

class Updates : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)

public:
    explicit Updates(QObject *parent = nullptr);
    ~Updates() override;

    const std::optional<Ready> &ready() const { return ready_; }
    // The waiting version, empty when nothing waits.
    QString version() const;
    int revision() const { return revision_; }

    // Replaces what waits and notifies; on this object's thread.
    void set(Ready ready);

    // Callable from any thread: hands the Ready to set() on this object's thread, or drops it once
    // this object is gone.
    std::function<void(Ready)> publisher();

    // Starts the checks of `folder` on the background runtime; they publish here and stop when this
    // object goes.
    void keep_checking(std::filesystem::path folder, Pace pace, Site site);

Q_SIGNALS:
    void changed();

private:
    struct Link;
    struct Checks;
    std::shared_ptr<Link> link_;
    std::unique_ptr<Checks> checks_;
    std::optional<Ready> ready_;
    int revision_ = 0;
};

// The UI start-up's step for an installed copy: the global, empty, owned by `context`, and without a
// data folder nothing more; else the checks on the background runtime, the first after `pace.first`.
Updates *start(QObject *context, Pace pace = {}, Site site = Site::built_in());

// An installed copy's hand-over to a waiting installer, while the window shows: the check and the
// hashing (an installer of up to 512 MiB, read twice) run on the background runtime; `done` runs on the
// UI thread with true when the installer was started, and the program then quits for it.
void hand_over_later(std::filesystem::path folder, bool hidden, Site site, std::function<void(bool)> done);

} // namespace wemb::update
