/*
 * Turns chat and community messages into calls on the desktop's notification service and turns the
 * service's signals back into presses for the caller. A notice goes from show() through request()
 * to send(), waiting in a queue until the service has told its capabilities. The id that the
 * service answers with becomes the key under which the press handler is kept. Signals carrying
 * that id are mapped to a Pressed by action() or reply(), and pressed() then hands it to the
 * handler at most once. The launcher count is separate: a broadcast signal that expects no answer.
 */
#include "shell/notify/notify.hpp"

#include "model/store_text.hpp"
#include "platform/system.hpp"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QXmlStreamReader>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace wemb::shell::notify {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The service forgets notices on its own; a service that never says so must not grow this without end.
constexpr std::size_t kRemembered = 256;

} // namespace

// Passes through UTF-8 both ways, so Cyrillic and other non-Latin text comes back unchanged.
QString escaped(const QString &text) {
    return QString::fromStdString(wemb::system::escaped(text.toStdString()));
}

// In Russian this gives "Ответить" as placeholder, "Отправить" as send and "Прочитано" as read. An
// action is recognised by its filled-in arguments value, so the values given to fill must match
// the strings compared in the loop.
Buttons buttons() {
    // The phrase table words the buttons as one block, the toast's own markup; its words are read out of
    // it so that both languages keep exactly those words.
    const QString block =
        store::text::fill("<actions><input id=\"{REPLY}\" type=\"text\" placeHolderContent=\"Ответить\"/>"
                          "<action content=\"Отправить\" arguments=\"{REPLY}\" hint-inputId=\"{REPLY}\"/>"
                          "<action content=\"Прочитано\" arguments=\"{READ}\"/></actions>",
                          {{"REPLY", "reply"}, {"READ", "read"}});
    Buttons out;
    QXmlStreamReader xml(block);
    // atEnd() is also true after a parse error, so a malformed block ends the loop and leaves the
    // words not yet reached empty.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("input"))
            out.placeholder = a.value(QLatin1String("placeHolderContent")).toString();
        else if (xml.name() == QLatin1String("action")) {
            // This is a view into the attributes held by a, which must therefore outlive it.
            const auto args = a.value(QLatin1String("arguments"));
            if (args == QLatin1String("reply"))
                out.send = a.value(QLatin1String("content")).toString();
            else if (args == QLatin1String("read"))
                out.read = a.value(QLatin1String("content")).toString();
        }
    }
    return out;
}

Request request(const QString &title, const QString &body, bool chat, const QStringList &capabilities) {
    Request out;
    // The summary is plain text for every service; the body is markup only where the service says so.
    out.summary = title;
    // With "body-markup" the text "x < y" is sent as "x &lt; y". Without it the entities would be
    // shown to the user literally, so the text goes out untouched.
    out.body = capabilities.contains(QStringLiteral("body-markup")) ? escaped(body) : body;
    // The list alternates key and label, so each append must add two strings. The "default" key
    // stands for a press on the body and needs no label.
    out.actions = {QStringLiteral("default"), QString()};
    out.hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.wemb.desktop"));
    if (!chat)
        return out;
    const Buttons b = buttons();
    if (capabilities.contains(QStringLiteral("inline-reply"))) {
        // The label here is the send button's word; the word "reply" itself travels as the
        // placeholder hint.
        out.actions << QStringLiteral("inline-reply") << b.send;
        out.hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), b.placeholder);
    } else {
        // Without a reply box the reply button opens the chat.
        out.actions << QStringLiteral("reply") << b.placeholder;
    }
    out.actions << QStringLiteral("read") << b.read;
    return out;
}

// Any key but "read", including "default" and "reply", becomes a plain Open.
Pressed action(const QString &key) {
    if (key == QLatin1String("read"))
        return {Pressed::Kind::Read, {}};
    return {};
}

Pressed reply(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    return {Pressed::Kind::Reply, trimmed};
}

// Everything here is asynchronous, so construction does not wait for the service. Both the
// watchers and their callbacks are tied to this object, so no answer arrives after it is
// destroyed.
Notifier::Notifier(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus)) {
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(action_invoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationReplied"), this,
                 SLOT(replied(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(closed(uint, uint)));
    auto *watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, "GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> answer = *w;
        if (answer.isError())
            spdlog::error("notifications: {}", answer.error().message().toStdString());
        // An error counts as a service with no capabilities: bodies go out unescaped and chats get
        // the plain reply button. The value must be set before the loop below, because send()
        // dereferences it.
        capabilities_ = answer.isError() ? QStringList{} : answer.value();
        // The queue is emptied before sending, and the notices leave in the order they were shown.
        for (auto &n : std::exchange(waiting_, {}))
            send(std::move(n));
    });
}

void Notifier::show(const QString &title, const QString &body, bool chat,
                    std::function<void(Pressed)> press) {
    Waiting notice{title, body, chat, std::move(press)};
    if (!capabilities_) {
        waiting_.push_back(std::move(notice));
        return;
    }
    send(std::move(notice));
}

void Notifier::send(Waiting notice) {
    const Request r = request(notice.title, notice.body, notice.chat, *capabilities_);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Notify");
    // The casts fix the D-Bus argument types, which must match the method's signature. The zero
    // asks for a new notice instead of replacing an old one, and -1 leaves the display time to the
    // service.
    call << QStringLiteral("Wemb") << uint(0) << QStringLiteral("org.wemb.desktop") << r.summary << r.body
         << r.actions << r.hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, press = std::move(notice.press)](QDBusPendingCallWatcher *w) mutable {
                w->deleteLater();
                QDBusPendingReply<uint> answer = *w;
                // On failure there is no id to store, so the handler is dropped without being
                // called.
                if (answer.isError()) {
                    spdlog::error("notifications: {}", answer.error().message().toStdString());
                    return;
                }
                // The map is ordered by id, so the first entry is the lowest one. With ids 1 to
                // 256 stored, the answer 257 drops 1, and a later press on notice 1 is ignored.
                if (shown_.size() >= kRemembered)
                    shown_.erase(shown_.begin());
                shown_[answer.value()] = std::move(press);
            });
}

void Notifier::pressed(uint id, Pressed what) {
    const auto it = shown_.find(id);
    if (it == shown_.end())
        return;
    // A press ends the notice: the service closes it, and a second signal for it does nothing.
    auto press = std::move(it->second);
    shown_.erase(it);
    if (press)
        press(std::move(what));
}

// Passing "inline-reply" on would map it to Open and use up the entry, and the text in the reply
// signal would then find no handler.
void Notifier::action_invoked(uint id, const QString &key) {
    // The reply box reports through its own signal.
    if (key == QLatin1String("inline-reply"))
        return;
    pressed(id, action(key));
}

void Notifier::replied(uint id, const QString &text) {
    pressed(id, reply(text));
}

// Forgets the handler uncalled, whatever the reason for closing. An id that is unknown or was
// already pressed is simply not found.
void Notifier::closed(uint id, uint) {
    shown_.erase(id);
}

Launcher::Launcher(QDBusConnection bus, QString desktop_id)
    : bus_(std::move(bus)), uri_(QStringLiteral("application://") + desktop_id) {}

// A total of 3 sends count 3 and visible true; 0 or a negative total sends count 0 and visible
// false.
void Launcher::count(std::int64_t total) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/wemb/desktop/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    // The count is wrapped as qint64 so that it travels as a 64-bit integer whatever type
    // std::int64_t is on the platform.
    QVariantMap properties{
        {QStringLiteral("count"), QVariant::fromValue<qint64>(std::max<std::int64_t>(total, 0))},
        {QStringLiteral("count-visible"), total > 0}};
    signal << uri_ << properties;
    // A signal has no reply, so this catches only a failure to send, not the absence of a
    // listener.
    if (!bus_.send(signal))
        spdlog::error("launcher count: {}", bus_.lastError().message().toStdString());
}

} // namespace wemb::shell::notify
