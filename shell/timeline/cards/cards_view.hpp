// The cards of the timeline's bubbles: one entity per shell that hands each bubble the plans of its
// photo or album, link, voice, file, video, video note, sticker, invitation and app cards, its reaction
// chips, hover bar and footer, and runs the cards' own clicks. The poll card has an entity of its own.
#pragma once

#include "model/store.hpp"
#include "shell/timeline/cards/plans.hpp"

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::timeline {

class TimelineView;

// Which cards a message's bubble holds.
struct CardSlots {
    Q_GADGET
    Q_PROPERTY(bool photo MEMBER photo)
    Q_PROPERTY(bool album MEMBER album)
    Q_PROPERTY(bool link MEMBER link)
    Q_PROPERTY(bool voice MEMBER voice)
    Q_PROPERTY(bool file MEMBER file)
    Q_PROPERTY(bool video MEMBER video)
    Q_PROPERTY(bool invite MEMBER invite)
    Q_PROPERTY(bool app MEMBER app)
    Q_PROPERTY(bool poll MEMBER poll)
    Q_PROPERTY(bool reactions MEMBER reactions)
public:
    bool photo = false;
    bool album = false;
    bool link = false;
    bool voice = false;
    bool file = false;
    bool video = false;
    bool invite = false;
    bool app = false;
    bool poll = false;
    bool reactions = false;
    bool operator==(const CardSlots &) const = default;
};
CardSlots card_slots(const store::Message &message);

// What the cards hand to other views; tests set their own.
struct CardHooks {
    // The system's prompt for a new file path: a starting folder (may be empty) and a suggested name in,
    // the chosen path or none out, later, on the UI thread.
    std::function<void(QString folder, QString name, std::function<void(std::optional<QString>)> done)>
        ask_path;
    // The user's Downloads folder, else the profile folder, else empty.
    std::function<QString()> downloads;
    // The message actions' reaction toggle and reply, the thread column, the mini-app window.
    std::function<void(const store::Message &, const QString &emoji)> react;
    std::function<void(const store::Message &, bool mine)> start_reply;
    std::function<void(std::int64_t chat, std::int64_t key)> open_thread;
    std::function<void(std::int64_t message, const QString &app)> open_instance;
    // Unix seconds now.
    std::function<std::uint32_t()> now;
};

class CardsView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each shell has one: Cards.of(shell)")
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)

public:
    // The cards of the chat's timeline, or of the thread column's: a row index is one of that list.
    explicit CardsView(Shell &shell, bool thread = false);
    ~CardsView() override;
    static CardsView *of(Shell &shell);
    static CardsView *of_thread(Shell &shell);

    quint64 revision() const { return revision_; }
    CardHooks hooks;

    std::optional<store::Message> message(int index) const;
    PictureOf pictures() const;

    // The plans of row `index`; `revision` ties the bindings to the store's and the shell's changes.
    Q_INVOKABLE QVariant slots_of(int index, quint64 revision) const;
    Q_INVOKABLE QVariant photo(int index, quint64 revision) const;
    Q_INVOKABLE QVariant album(int index, quint64 revision) const;
    Q_INVOKABLE QVariant link(int index, quint64 revision) const;
    Q_INVOKABLE QVariant voice(int index, quint64 revision) const;
    Q_INVOKABLE QVariant file(int index, quint64 revision) const;
    Q_INVOKABLE QVariant video(int index, quint64 revision) const;
    Q_INVOKABLE QVariant circle(int index, quint64 revision) const;
    Q_INVOKABLE QVariant sticker(int index, quint64 revision) const;
    Q_INVOKABLE QVariant invite(int index, quint64 revision) const;
    Q_INVOKABLE QVariant app(int index, quint64 revision) const;
    Q_INVOKABLE QVariantList reactions(int index, quint64 revision) const;
    Q_INVOKABLE QVariant footer(int index, quint64 revision) const;

    // A ready photo opens full size; a failed one is forgotten so that the store fetches it again.
    Q_INVOKABLE void open_photo(const QString &key);
    Q_INVOKABLE void retry_photo(const QString &key);
    // A photo box no longer shows this photo (it went, or shows another): its download stops if it is
    // still under way.
    Q_INVOKABLE void left_photo(const QString &key);
    Q_INVOKABLE void open_link(int index);
    Q_INVOKABLE void play_voice(int index);
    Q_INVOKABLE void save_file(int index);
    // Asks where to save the file, then has the store write it there.
    void save_file(const store::FileCard &card);
    // The message's photo to a file the user names, as it was sent.
    void save_photo(const store::Message &message);
    Q_INVOKABLE void play_clip(int index);
    // Opens the sheet of a set at once and asks the store for the set; each call asks anew.
    Q_INVOKABLE void open_sticker_set(int index);
    // Joins at once; declining asks first, since the invitation cannot be taken up afterwards.
    Q_INVOKABLE void answer_invite(int index, bool join);
    Q_INVOKABLE void open_invited(int index);
    Q_INVOKABLE void open_app(int index);
    Q_INVOKABLE void react(int index, const QString &emoji);
    Q_INVOKABLE void reply(int index);
    Q_INVOKABLE void open_footer(int index);
    // The poll of row `index`: its card (the polls' revision ties the binding to a pending choice), a
    // click on an option, "Проголосовать", "Результаты".
    Q_INVOKABLE QVariant poll(int index, quint64 revision, quint64 polls_revision) const;
    Q_INVOKABLE void pick_poll(int index, int option);
    Q_INVOKABLE void vote_poll(int index);
    Q_INVOKABLE void show_poll_results(int index);

Q_SIGNALS:
    void changed();

private:
    void notify();
    bool mine(const store::Message &message) const;
    TimelineView *timeline() const;

    QPointer<Shell> shell_;
    bool thread_ = false;
    quint64 revision_ = 0;
};

// The QML door to the shells' card entities.
class Cards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // Of a shell, or of a timeline entity: the thread column's cards for the thread's timeline.
    Q_INVOKABLE wemb::shell::timeline::CardsView *of(QObject *shell) const;
};

} // namespace wemb::shell::timeline
