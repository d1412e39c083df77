// Notices of new messages: shown unless the user already looks at that conversation or notices are
// off; a press on one opens its chat or community, its read button marks the chat read, and a reply
// from it is sent and marks the chat read, both without raising the window.
#include "model/store_text.hpp"
#include "shell/notify/notify.hpp"
#include "shell/shell.hpp"

namespace wemb::shell {

void Shell::on_notice(const QString &title, const QString &text, qint64 id, bool community) {
    const bool shown = community ? open_.is_community(id) : open_.is_chat(id);
    const bool active =
        context_.window_active ? context_.window_active() : context_.window && context_.window->isActive();
    if (active && shown)
        return;
    const auto &s = settings();
    if (!s.notifications || !context_.notifier)
        return;
    const QString body = s.previews ? text : store::text::tr("Новое сообщение");
    QPointer<Shell> self(this);
    context_.notifier->show(title, body, !community, [self, id, community](notify::Pressed pressed) {
        // The press waits its turn on the UI thread; after sign-out there is no shell to take it.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, community, pressed] {
                if (self)
                    self->toast_pressed(id, community, pressed);
            },
            Qt::QueuedConnection);
    });
}

void Shell::toast_pressed(qint64 id, bool community, const notify::Pressed &pressed) {
    auto raise = [this] {
        if (context_.raise) {
            context_.raise();
            return;
        }
        if (QQuickWindow *w = context_.window) {
            if (w->windowStates() & Qt::WindowMinimized)
                w->showNormal();
            else
                w->show();
            w->raise();
            w->requestActivate();
        }
    };
    if (community) {
        raise();
        open_community(id);
        return;
    }
    switch (pressed.kind) {
    case notify::Pressed::Kind::Open:
        raise();
        open_chat(id);
        return;
    case notify::Pressed::Kind::Reply: {
        store::Words words;
        words.text = store::utf8(pressed.text);
        store_->send(id, std::move(words));
        [[fallthrough]];
    }
    case notify::Pressed::Kind::Read: {
        store_->set_chat_flag(id, store::ChatFlag::Read, true);
        return;
    }
    }
}

} // namespace wemb::shell
