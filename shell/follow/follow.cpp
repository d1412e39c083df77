// Following the store: a full redraw after a community load, the unread total in the window title,
// the tray and the taskbar badge, and the first channel of an open community; failures and results
// of operations as notes of the window.
#include "shell/follow/follow.hpp"
#include "shell/notify/notify.hpp"

#include "model/store_text.hpp"
#include "shell/entity.hpp"
#include "shell/shell.hpp"
#include "ui/root.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace wemb::shell {

namespace follow {

QString title(std::int64_t total) {
    return total > 0 ? QStringLiteral("(%1) Wemb").arg(total) : QStringLiteral("Wemb");
}

QString unread_line(std::int64_t total) {
    return total > 0 ? store::text::fill("Wemb — непрочитанных: {unread}", {{"unread", total}})
                     : QStringLiteral("Wemb");
}

std::optional<std::int64_t> first_channel(const store::Community &community,
                                          std::optional<std::int64_t> except) {
    for (const auto &s : community.sections)
        if ((s.kind == store::SectionKind::Text || s.kind == store::SectionKind::Feed) && s.id != except)
            return s.id;
    return std::nullopt;
}

QImage badge(int small_icon_width, const QColor &danger, const QColor &background) {
    const int side = std::clamp(small_icon_width, 16, 64);
    QImage image(side, side, QImage::Format_ARGB32);
    const double c = side / 2.0;
    const double outer = c - 0.5;
    const double ring = std::max(side * 0.125, 1.5);
    const double inner = outer - ring;
    const QRgb fill = qRgba(danger.red(), danger.green(), danger.blue(), 255);
    const QRgb edge = qRgba(background.red(), background.green(), background.blue(), 255);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            row[x] = d <= inner ? fill : d <= outer ? edge : 0;
        }
    }
    return image;
}

Sends::Sends(Shell &shell) : QObject(&shell), shell_(shell) {
    connect(&shell.store(), &store::Store::changed, this, &Sends::follow);
    connect(&shell.store(), &store::Store::queued, this, &Sends::queued);
}

Sends &Sends::of(Shell &shell) {
    return entity_of<Sends>(shell);
}

void Sends::follow() {
    std::set<std::string> sending;
    std::set<std::string> told;
    for (const auto &q : shell_.store().lists.queue) {
        if (!q.failed) {
            sending.insert(q.key);
        } else if (told_.contains(q.key)) {
            told.insert(q.key);
        } else if (sending_.contains(q.key)) {
            tell_failed(q);
            told.insert(q.key);
        }
    }
    sending_ = std::move(sending);
    told_ = std::move(told);
}

void Sends::queued(const std::string &key) {
    // The core's word that the entry was queued may come after its row, and a quick refusal with the
    // row's first sight: an entry whose row failed unseen says why now.
    const auto &queue = shell_.store().lists.queue;
    const auto q =
        std::find_if(queue.begin(), queue.end(), [&](const store::Queued &e) { return e.key == key; });
    if (q == queue.end() || !q->failed) {
        sending_.insert(key);
    } else if (!told_.contains(key)) {
        tell_failed(*q);
        told_.insert(key);
    }
}

void Sends::tell_failed(const store::Queued &q) {
    // The server's or the core's own text says why; a generic one stands in without it.
    shell_.on_failure(q.error && !q.error->isEmpty() ? *q.error
                                                     : store::text::tr("Не удалось отправить сообщение."));
}

void Sends::send_again(const std::string &key) {
    told_.erase(key);
    sending_.insert(key);
    shell_.store().send_again(key);
}

StoreFollow::StoreFollow(Shell &shell) : QObject(&shell), shell_(shell) {}

StoreFollow &StoreFollow::of(Shell &shell) {
    return entity_of<StoreFollow>(shell);
}

void StoreFollow::attach_desktop(std::shared_ptr<notify::Notifier> notifier,
                                 std::function<void(std::int64_t total)> badge) {
    shell_.set_desktop(std::move(notifier), std::move(badge));
    if (const auto &set = shell_.context().badge; set && shown_unread_ != 0)
        set(shown_unread_);
}

void StoreFollow::attach_tray(tray::windows::Tray *tray) {
    tray_ = tray;
    show_on_tray();
}

void StoreFollow::show_on_tray() {
    if (tray_ && tray_->count() != shown_unread_)
        tray_->show_unread(shown_unread_, unread_line(shown_unread_));
}

void StoreFollow::follow_store() {
    const store::Store &store = shell_.store();
    if (const auto loads = store.community_revision; loads != seen_changes_) {
        seen_changes_ = loads;
        Q_EMIT shell_.redraw_all();
    }
    const ShellContext &context = shell_.context();
    const std::int64_t total = store.lists.unread_total();
    if (total != shown_unread_) {
        shown_unread_ = total;
        if (context.window)
            context.window->setTitle(title(total));
        show_on_tray();
        if (context.badge)
            context.badge(total);
    }
    const Place &open = shell_.open();
    if (open.kind == Place::Kind::Community && !shell_.section() && store.community &&
        store.community->id == open.id)
        if (auto channel = first_channel(*store.community, shell_.gone_section()))
            shell_.open_section(*channel);
}

} // namespace follow

} // namespace wemb::shell
