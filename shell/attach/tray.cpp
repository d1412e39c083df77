// The attachment tray: files and pictures are prepared off the UI thread, and each call's outcomes join
// the tray in order (at most ten items) or show as failure notices.
#include "model/store_text.hpp"
#include "shell/attach/intake.hpp"
#include "shell/shell.hpp"

#include <QThreadPool>

namespace wemb::shell {

namespace {

// The preparation on the background pool, answering through `done` on the pool's thread.
void in_background(std::function<ShellContext::Prepared()> work,
                   std::function<void(ShellContext::Prepared)> done) {
    QThreadPool::globalInstance()->start([work = std::move(work), done = std::move(done)] { done(work()); });
}

} // namespace

void Shell::attach(QStringList paths) {
    if (paths.isEmpty())
        return;
    // The answer comes on another thread; the tray is filled on the UI thread while the shell lives.
    QPointer<Shell> self(this);
    auto guard = life_.guard();
    auto done = [self, guard](ShellContext::Prepared prepared) {
        guard->post([self, prepared = std::move(prepared)]() mutable {
            if (self)
                self->take_prepared(std::move(prepared));
        });
    };
    if (context_.prepare)
        context_.prepare(std::move(paths), std::move(done));
    else
        in_background([paths = std::move(paths)] { return attach::take_in(paths); }, std::move(done));
}

void Shell::attach_urls(const QList<QUrl> &urls) {
    QStringList paths;
    for (const auto &url : urls)
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    attach(std::move(paths));
}

void Shell::pasted(const QByteArray &bytes) {
    QPointer<Shell> self(this);
    auto guard = life_.guard();
    in_background([bytes = bytes.toStdString()] { return attach::take_pasted(bytes); },
                  [self, guard](ShellContext::Prepared prepared) {
                      guard->post([self, prepared = std::move(prepared)]() mutable {
                          if (self)
                              self->take_prepared(std::move(prepared));
                      });
                  });
}

void Shell::take_prepared(ShellContext::Prepared prepared) {
    for (auto &p : prepared) {
        if (!p) {
            Q_EMIT store_->failure(p.error());
            continue;
        }
        if (tray_.size() >= kTraySize) {
            Q_EMIT store_->failure(
                store::text::fill("Не больше {TRAY_SIZE} вложений за раз", {{"TRAY_SIZE", int(kTraySize)}}));
            continue;
        }
        tray_.push_back(std::move(*p));
    }
    notify();
}

void Shell::choose_files() {
    if (!context_.pick_files)
        return;
    QPointer<Shell> self(this);
    context_.pick_files(store::text::tr("Прикрепить"), [self](QStringList paths) {
        if (self)
            self->attach(std::move(paths));
    });
}

void Shell::remove_tray(int index) {
    if (index < 0 || std::size_t(index) >= tray_.size())
        return;
    tray_.erase(tray_.begin() + index);
    notify();
}

} // namespace wemb::shell
