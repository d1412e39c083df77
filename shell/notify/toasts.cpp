// Notices of new messages: shown unless the user already looks at that conversation or notices are
// off; a press on one opens its chat or community, its read button marks the chat read, and a reply
// from it is sent and marks the chat read, both without raising the window.
#include "model/store_text.hpp"
#include "shell/notify/notify.hpp"
#include "shell/shell.hpp"

namespace wemb::shell::notify {

void on_notice(Shell &shell, const QString &title, const QString &text, qint64 id, bool community) {
    const Place &open = shell.open();
    const ShellContext &context = shell.context();
    const bool shown = community ? open.is_community(id) : open.is_chat(id);
    const bool active =
        context.window_active ? context.window_active() : context.window && context.window->isActive();
    if (active && shown)
        return;
    const auto &s = shell.settings();
    if (!s.notifications || !context.notifier)
        return;
    const QString body = s.previews ? text : store::text::tr("Новое сообщение");
    QPointer<Shell> self(&shell);
    context.notifier->show(title, body, !community, [self, id, community](Pressed pressed) {
        // The press waits its turn on the UI thread; after sign-out there is no shell to take it.
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, id, community, pressed] {
                if (self)
                    toast_pressed(*self, id, community, pressed);
            },
            Qt::QueuedConnection);
    });
}

void toast_pressed(Shell &shell, qint64 id, bool community, const Pressed &pressed) {
    auto raise = [&shell] {
        const ShellContext &context = shell.context();
        if (context.raise) {
            context.raise();
            return;
        }
        if (QQuickWindow *w = context.window) {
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
        shell.open_community(id);
        return;
    }
    switch (pressed.kind) {
    case Pressed::Kind::Open:
        raise();
        shell.open_chat(id);
        return;
    case Pressed::Kind::Reply: {
        store::Words words;
        words.text = store::utf8(pressed.text);
        shell.store().send(id, std::move(words));
        [[fallthrough]];
    }
    case Pressed::Kind::Read: {
        shell.store().set_chat_flag(id, store::ChatFlag::Read, true);
        return;
    }
    }
}

} // namespace wemb::shell::notify
