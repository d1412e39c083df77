// The entities of the side columns beside a chat: the view that hands the columns their plans (the
// thread, the threads list, the search results and the shared media), the new-thread dialog's draft and
// the readers popup's state.
#pragma once

#include "shell/input.hpp"
#include "shell/threads/plans.hpp"
#include "ui/rows.hpp"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::threads {

class SideView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("each shell has one: SideViews.of(shell)")
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)
    // The lists the columns draw, by their rows' keys (role "key"): a list view makes only the rows in
    // sight, and a page that arrives inserts its rows without remaking the others. A row's plan comes
    // from its index.
    Q_PROPERTY(QObject *hitRows READ hit_rows CONSTANT)
    Q_PROPERTY(QObject *entryRows READ entry_rows CONSTANT)
    Q_PROPERTY(QObject *threadRows READ thread_rows CONSTANT)
    // The shared column's items (role "plan", a SharedItem), changed row by row as the store's change.
    Q_PROPERTY(QObject *sharedItems READ shared_items CONSTANT)

public:
    explicit SideView(Shell &shell);
    static SideView *of(Shell &shell);

    quint64 revision() const { return revision_; }
    QObject *hit_rows() { return &hits_; }
    QObject *entry_rows() { return &entries_; }
    QObject *thread_rows() { return &thread_rows_; }
    // Unix seconds now.
    std::function<std::uint32_t()> now;

    ThreadPlan thread_plan() const;
    ThreadsPlan threads_plan() const;
    ThreadEntry entry_plan(std::size_t index) const;
    SearchPlan search_plan() const;
    HitPlan hit_plan(std::size_t index) const;
    SharedPlan shared_plan() const;
    SharedItem item_plan(std::size_t index) const;
    QObject *shared_items() { return &shared_items_; }

    // The plans for QML; `revision` ties the bindings to the store's and the shell's changes.
    Q_INVOKABLE QVariant thread(quint64 revision) const;
    // The strip over the thread's composer of the reply it holds (a composer::ComposingPlan).
    Q_INVOKABLE QVariant thread_reply(quint64 revision) const;
    Q_INVOKABLE QVariant threads(quint64 revision) const;
    Q_INVOKABLE QVariant entry(int index, quint64 revision) const;
    Q_INVOKABLE QVariant search(quint64 revision) const;
    Q_INVOKABLE QVariant hit(int index, quint64 revision) const;
    Q_INVOKABLE QVariant shared(quint64 revision) const;
    Q_INVOKABLE QVariantList tabs(quint64 revision) const;
    Q_INVOKABLE QVariant item(int index, quint64 revision) const;
    // A tile's photo once the store has it; null until then.
    Q_INVOKABLE QImage tile(const QString &photo, quint64 revision) const;
    // The thread row's tab selected: its archived flag equals the loaded list's.
    Q_INVOKABLE bool tab_selected(bool archived, quint64 revision) const;

Q_SIGNALS:
    void changed();

private:
    void notify();
    // Brings the lists' rows in line with the store.
    void follow_lists();
    // Brings the shared items' model in line with the store when its items changed.
    void follow_shared();
    text::LocalTime local_now() const;

    QPointer<Shell> shell_;
    quint64 revision_ = 0;
    ui::RowModel<qint64> hits_;
    ui::RowModel<qint64> entries_;
    ui::RowModel<QString> thread_rows_;
    ui::RowModel<SharedItem> shared_items_;
    // What the model was last made from: the chat, kind, page generation, count and end ids.
    std::tuple<std::int64_t, SharedKind, std::uint64_t, std::size_t, std::int64_t, std::int64_t>
        shared_made_{};
};

// The QML door to the shells' side views.
class SideViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE wemb::shell::threads::SideView *of(QObject *shell) const;
};

// The new-thread dialog's draft: the chat and message, the title input and the last failure.
class NewThread : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell opens the dialog")
    Q_PROPERTY(wemb::shell::TextInput *title READ title CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    NewThread(Shell &shell, std::int64_t chat, std::int64_t message, const QString &text);

    TextInput *title() { return &title_; }
    QString error() const { return error_.value_or(QString()); }
    std::int64_t chat() const { return chat_; }
    std::int64_t message() const { return message_; }

    // "Создать ветку": nothing for a blank title; else the store creates the thread, and the dialog
    // closes on success or shows the failure.
    Q_INVOKABLE void create();

Q_SIGNALS:
    void changed();
    // The thread is made: the dialog closes.
    void finished();

private:
    QPointer<Shell> shell_;
    std::int64_t chat_ = 0;
    std::int64_t message_ = 0;
    TextInput title_;
    std::optional<QString> error_;
};

// Who read a message: loading, the people in the server's order, or a failure. A server's list longer
// than the store keeps is counted in the title and told under the people kept.
class Readers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shell opens the popup")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)

public:
    enum class State { Loading, Loaded, Failed };
    using People = std::vector<std::pair<std::int64_t, QString>>;

    explicit Readers(QObject *parent = nullptr);

    State state() const { return state_; }
    const People &people() const { return people_; }
    // The people kept, and how many the server listed (no fewer than those kept).
    void arrived(std::optional<People> people, std::size_t listed = 0);

    QString title() const;
    // The one line in place of the list: loading, nobody yet, or the failure; empty with a list.
    QString line() const;
    // "Показаны 1000 из 100000" under a list the store cut; empty otherwise.
    QString footer() const;
    int count() const { return int(people_.size()); }
    Q_INVOKABLE int person(int index) const;
    Q_INVOKABLE QString name(int index) const;
    // The reader's photo, the one every view shows for them, once `face_of` (the shell's) finds it;
    // `revision` (the shell's) ties the binding to the photo's arrival.
    Q_INVOKABLE QVariant picture(int index, quint64 revision) const;
    std::function<QImage(std::int64_t)> face_of;

Q_SIGNALS:
    void changed();

private:
    State state_ = State::Loading;
    People people_;
    std::size_t listed_ = 0;
};

} // namespace wemb::shell::threads
