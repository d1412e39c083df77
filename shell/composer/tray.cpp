// The attachment tray: files and pictures are prepared off the UI thread, and each call's outcomes join
// the tray in order (at most ten items) or show as failure notices.
#include "model/store_text.hpp"
#include "shell/attach/intake.hpp"
#include "shell/composer/composer.hpp"

#include <QThreadPool>

namespace wemb::shell {

namespace {

// The preparation on the background pool, answering through `done` on the pool's thread.
void in_background(std::function<ShellContext::Prepared()> work,
                   std::function<void(ShellContext::Prepared)> done) {
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] { done(work()); });
}

} // namespace

void composer::Composer::attach(QStringList paths) {
    QPointer<composer::Composer> self(this);
    prepare(std::move(paths), [self](ShellContext::Prepared prepared) {
        if (self)
            self->take_prepared(std::move(prepared));
    });
}

void composer::Composer::prepare(QStringList paths, std::function<void(ShellContext::Prepared)> done) {
    if (paths.isEmpty())
        return;
    // The answer comes on another thread; `done` runs on the UI thread while the shell lives.
    QPointer<composer::Composer> self(this);
    auto guard = life_.guard();
    auto back = [self, guard, done = std::move(done)](ShellContext::Prepared prepared) {
        guard->post([self, done, prepared = std::move(prepared)]() mutable {
            if (self)
                done(std::move(prepared));
        });
    };
    if (shell_.context().prepare)
        shell_.context().prepare(std::move(paths), std::move(back));
    else
        in_background([paths = std::move(paths)] { return attach::take_in(paths); }, std::move(back));
}

void composer::Composer::attach_urls(const QList<QUrl> &urls) {
    QStringList paths;
    for (const auto &url : urls)
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    attach(std::move(paths));
}

void composer::Composer::pasted(const QByteArray &bytes) {
    QPointer<composer::Composer> self(this);
    auto guard = life_.guard();
    in_background([bytes = bytes.toStdString()] { return attach::take_pasted(bytes); },
                  [self, guard](ShellContext::Prepared prepared) {
                      guard->post([self, prepared = std::move(prepared)]() mutable {
                          if (self)
                              self->take_prepared(std::move(prepared));
                      });
                  });
}

void composer::Composer::take_prepared(ShellContext::Prepared prepared) {
    for (auto &p : prepared) {
        if (!p) {
            Q_EMIT shell_.store().failure(p.error());
            continue;
        }
        if (tray_.size() >= kTraySize) {
            Q_EMIT shell_.store().failure(
                store::text::fill("Не больше {TRAY_SIZE} вложений за раз", {{"TRAY_SIZE", int(kTraySize)}}));
            continue;
        }
        tray_.push_back(std::move(*p));
    }
    shell_.repaint();
}

void composer::Composer::choose_files() {
    if (!shell_.context().pick_files)
        return;
    QPointer<composer::Composer> self(this);
    const QString prompt = store::text::tr("Прикрепить");
    shell_.context().pick_files(prompt, ShellContext::Pick::Files, [self](QStringList paths) {
        if (self)
            self->attach(std::move(paths));
    });
}

void composer::Composer::remove_tray(int index) {
    if (index < 0 || std::size_t(index) >= tray_.size())
        return;
    tray_.erase(tray_.begin() + index);
    shell_.repaint();
}

} // namespace wemb::shell
