// Desktop notifications of new messages over the session bus's notification service
// (org.freedesktop.Notifications): a body press, the "read" button and, where the service offers it, an
// inline reply; and the unread count on the program's launcher entry.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::notify {

// What the user did with a shown notification.
struct Pressed {
    // Open: the body was pressed, or what came back cannot be read, or a reply was blank.
    enum class Kind { Open, Read, Reply };
    Kind kind = Kind::Open;
    // The reply, trimmed and never empty, for Reply.
    QString text;
    bool operator==(const Pressed &) const = default;
};

// The text with "&", "<", ">", '"' and "'" written as entities, "&" first so that nothing is escaped twice.
QString escaped(const QString &text);

// A chat notice's buttons as the phrase table words them: the reply box's placeholder, its send button
// and the read button, in the language in force.
struct Buttons {
    QString placeholder;
    QString send;
    QString read;
    bool operator==(const Buttons &) const = default;
};
Buttons buttons();

// What the service is asked to show.
struct Request {
    QString summary;
    QString body;
    // Action keys and labels, in pairs, in their order.
    QStringList actions;
    QVariantMap hints;
};
// A notice's request for a service with these capabilities: the body escaped where the service reads
// markup; for a chat the body press, the reply (inline where the service offers it) and the read
// button; for a community only the body press.
Request request(const QString &title, const QString &body, bool chat, const QStringList &capabilities);

// The press that an action key of a shown notice stands for.
Pressed action(const QString &key);
// The press of an inline reply: the trimmed text, or Open when nothing is left.
Pressed reply(const QString &text);

// The notification service of a session bus. Shows notices and reports each press once, on the UI
// thread; a failure is logged and the notice dropped.
class Notifier : public QObject {
    Q_OBJECT

public:
    explicit Notifier(QDBusConnection bus, QObject *parent = nullptr);

    void show(const QString &title, const QString &body, bool chat, std::function<void(Pressed)> press);

private Q_SLOTS:
    void action_invoked(uint id, const QString &key);
    void replied(uint id, const QString &text);
    void closed(uint id, uint reason);

private:
    struct Waiting {
        QString title;
        QString body;
        bool chat;
        std::function<void(Pressed)> press;
    };
    void send(Waiting notice);
    void pressed(uint id, Pressed what);

    QDBusConnection bus_;
    // The service's capabilities, once it has told them; notices wait for them.
    std::optional<QStringList> capabilities_;
    std::deque<Waiting> waiting_;
    // The press handlers of the notices the service still shows, oldest first.
    std::map<uint, std::function<void(Pressed)>> shown_;
};

// The unread count on the launcher entry of the program's desktop file (the launcher-entry signal of
// the session bus); hidden at 0.
class Launcher {
public:
    explicit Launcher(QDBusConnection bus, QString desktop_id = QStringLiteral("org.wemb.desktop.desktop"));
    void count(std::int64_t total);

private:
    QDBusConnection bus_;
    QString uri_;
};

// A new message that deserves a notice (of a chat, or of a community), and what the user did with it.
void on_notice(Shell &shell, const QString &title, const QString &text, qint64 id, bool community);
void toast_pressed(Shell &shell, qint64 id, bool community, const Pressed &pressed);

} // namespace wemb::shell::notify
