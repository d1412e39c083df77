// What the window shows of the store's state: the unread total in the title, the tray and the
// taskbar, and the community channel that opens first.
#pragma once

#include "model/rows.hpp"
#include "platform/tray.hpp"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wemb::shell {
class Shell;
namespace notify {
class Notifier;
}
} // namespace wemb::shell

namespace wemb::shell::follow {

// "(12) Wemb", or "Wemb" without unread messages.
QString title(std::int64_t total);
// The tray's and the taskbar's text: "Wemb — непрочитанных: {unread}", or "Wemb".
QString unread_line(std::int64_t total);
// The first text or feed channel of a community, in its order, other than `except`.
std::optional<std::int64_t> first_channel(const store::Community &community,
                                          std::optional<std::int64_t> except = std::nullopt);

// The taskbar badge: a dot of the danger colour in a ring of the background colour, `side` pixels
// square (the small-icon width clamped to 16..64), transparent outside the ring.
QImage badge(int small_icon_width, const QColor &danger, const QColor &background);

// What the window shows of each store change: a full redraw after a community load; the unread total
// in the title, the tray and the taskbar badge; and the first channel of a community opened without
// one. Made when the shell is assembled, and run before the window redraws.
class StoreFollow : public QObject {
    Q_OBJECT

public:
    explicit StoreFollow(Shell &shell);
    static StoreFollow &of(Shell &shell);

    void follow_store();
    // The desktop's notices and taskbar badge, given once the session bus connects (after the shell is
    // made, so that its first frame waits for no bus); an unread total shown before then reaches the
    // badge at once.
    void attach_desktop(std::shared_ptr<notify::Notifier> notifier,
                        std::function<void(std::int64_t total)> badge);
    // The tray icon, given once the program has made it (after the window's first frame and the session
    // bus): it shows the unread total there is then at once, and each later change.
    void attach_tray(tray::windows::Tray *tray);

private:
    void show_on_tray();

    Shell &shell_;
    QPointer<tray::windows::Tray> tray_;
    std::uint64_t seen_changes_ = 0;
    std::int64_t shown_unread_ = 0;
};

// The queue entries of this run on their way: one that fails says why in a toast, once. Made when the
// shell is assembled, so that it sees every entry.
class Sends : public QObject {
    Q_OBJECT

public:
    explicit Sends(Shell &shell);
    static Sends &of(Shell &shell);

    // The store's word that an entry of this run was queued under `key`.
    void queued(const std::string &key);
    // "Отправить снова": the entry is on its way again, so that a second failure says why once more.
    void send_again(const std::string &key);

private:
    void follow();
    void tell_failed(const store::Queued &entry);

    Shell &shell_;
    std::set<std::string> sending_;
    std::set<std::string> told_;
};

} // namespace wemb::shell::follow
